/*
 * Translates settings values between their in-memory types and the text kept under section and key
 * names in a settings store. The functions come in write and read pairs that must agree on key
 * names, separators and flag texts, so a change to one side needs the same change on the other.
 * List readers rely on the store's own key listing as well as on the stored count, which keeps a
 * wrong count from driving long loops. Check lists are kept as two parallel texts, values and
 * flags, matched by position.
 */
#include "settings/settings_encoding.h"

#include <algorithm>
#include <exception>

#include "foundation/ascii_text.h"
#include "foundation/authorizations.h"
#include "foundation/check_strings.h"
#include "foundation/stored_secret.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

// DecodeCheckStrings compares with its own literals, "-1" and also "1", so a new flag text here
// has to be added there.
constexpr std::string_view kCheckedFlag = "-1";
constexpr std::string_view kUncheckedFlag = "0";

// Copies the prefix into a string first, since two string views cannot be joined with +. "Auth0"
// and "Address" give "Auth0Address".
std::string Key(std::string_view prefix, std::string_view name) {
    std::string key(prefix);
    key += name;
    return key;
}

// The index of a key written as `stem` + decimal index (no sign, no leading
// zero), compared without regard to case like every key; -1 otherwise.
int64_t IndexOfIndexedKey(std::string_view name, std::string_view stem) {
    // The name must be longer than the stem, so a bare stem has no index. "FBaseUrlCount" passes
    // this line with the stem "FBaseUrl" and is turned down at its first non-digit.
    if (name.size() <= stem.size() || !SameTextNoCase(name.substr(0, stem.size()), stem)) return -1;
    const std::string_view digits = name.substr(stem.size());
    // Ten digits hold any int32_t and cannot overflow the int64_t sum. A leading zero is refused
    // because "FBaseUrl01" would count as index 1, but the value is later read under "FBaseUrl1".
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return -1;
    int64_t index = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        index = index * 10 + (c - '0');
    }
    return index;
}

// Length of the UTF-8 character starting at `text[pos]` when it is a lead
// byte followed by all its continuation bytes; 0 otherwise.
size_t Utf8SequenceLength(std::string_view text, size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    // Callers pass a position inside the text, so the subtraction cannot wrap. A character cut off
    // at the end counts as malformed.
    if (text.size() - pos < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if (next < 0x80 || next > 0xBF) return 0;
    }
    return length;
}

}  // namespace

uint8_t ReadByteSetting(IOvelCustomIniFile& store, std::string_view section, std::string_view key,
                        uint8_t missing) {
    // Keeps the low eight bits instead of clamping: 300 becomes 44 and -1 becomes 255.
    return static_cast<uint8_t>(store.ReadInteger(section, key, missing) & 0xFF);
}

int32_t ReadOrdinalSetting(IOvelCustomIniFile& store, std::string_view section, std::string_view key,
                           int32_t missing, int32_t last) {
    const int32_t value = store.ReadInteger(section, key, missing);
    // `last` is itself allowed. A value outside the range falls back to `missing` and is not moved
    // to the nearest limit.
    return (value < 0 || value > last) ? missing : value;
}

void WriteIndexedStrings(IOvelCustomIniFile& store, std::string_view section, std::string_view countKey,
                         std::string_view stem, const std::vector<std::string>& items) {
    // Keys left from a longer earlier list are not erased here; the smaller count makes
    // ReadIndexedStrings ignore them.
    store.WriteInteger(section, countKey, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        store.WriteString(section, Key(stem, std::to_string(i)), items[i]);
    }
}

std::vector<std::string> ReadIndexedStrings(IOvelCustomIniFile& store, std::string_view section,
                                            std::string_view stem, int32_t count) {
    // Starts from the keys that exist rather than probing every index up to `count`. Gaps close
    // up: keys 0 and 2 with a count of 3 give two items.
    std::vector<std::string> names;
    store.ReadSection(section, names);
    std::vector<int64_t> indices;
    for (const std::string& name : names) {
        const int64_t index = IndexOfIndexedKey(name, stem);
        if (index >= 0 && index < count) indices.push_back(index);
    }
    // Sorting by number puts 10 after 9, whatever the order in the section, and unique removes
    // only neighbouring duplicates, so it needs the sorted order.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());

    std::vector<std::string> items;
    items.reserve(indices.size());
    for (int64_t index : indices) {
        items.push_back(store.ReadString(section, Key(stem, std::to_string(index)), "http://"));
    }
    return items;
}

std::string EncodeCheckValues(const TCheckStrings& list) {
    std::string text;
    for (int i = 0; i < list.Count(); ++i) {
        text += list.Get(i).Value();
        // The separator follows every value, the last one too, so that a final empty value is
        // still there after SplitCheckText.
        text += kCheckStringSeparator;
    }
    return text;
}

std::string EncodeCheckFlags(const TCheckStrings& list) {
    std::string text;
    for (int i = 0; i < list.Count(); ++i) {
        text += list.Get(i).Checked() ? kCheckedFlag : kUncheckedFlag;
        text += kCheckStringSeparator;
    }
    return text;
}

std::vector<std::string> SplitCheckText(std::string_view text) {
    std::vector<std::string> items;
    std::string current;
    size_t pos = 0;
    while (pos < text.size()) {
        // Well-formed multi-byte characters are copied whole, so none of their bytes is compared
        // with the separator. Any other byte goes through one at a time.
        if (const size_t length = Utf8SequenceLength(text, pos); length > 0) {
            current.append(text.substr(pos, length));
            pos += length;
        } else if (text[pos] == kCheckStringSeparator) {
            items.push_back(std::move(current));
            // A moved-from string has an unspecified content, so it is cleared before the next
            // item is collected.
            current.clear();
            ++pos;
        } else {
            current += text[pos++];
        }
    }
    // Accepts text without a closing separator. After a closing one, `current` is empty and no
    // extra item appears.
    if (!current.empty()) items.push_back(std::move(current));
    return items;
}

void DecodeCheckStrings(std::string_view values, std::string_view flags, TCheckStrings& list) {
    const std::vector<std::string> valueItems = SplitCheckText(values);
    const std::vector<std::string> flagItems = SplitCheckText(flags);
    list.Clear();
    for (size_t i = 0; i < valueItems.size(); ++i) {
        TCheckString& entry = list.Add(valueItems[i]);
        // When there are fewer flags than values, the remaining entries keep the state that Add
        // gave them; surplus flags are ignored.
        if (i < flagItems.size()) entry.SetChecked(flagItems[i] == "-1" || flagItems[i] == "1");
    }
}

void WriteCheckStrings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix,
                       const TCheckStrings& list) {
    store.WriteString(section, Key(prefix, "FilterValues"), EncodeCheckValues(list));
    store.WriteString(section, Key(prefix, "FilterChecked"), EncodeCheckFlags(list));
}

void ReadCheckStrings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix,
                      TCheckStrings& list) {
    // Both keys default to empty text, so a missing list empties `list` instead of leaving its old
    // entries.
    DecodeCheckStrings(store.ReadString(section, Key(prefix, "FilterValues"), ""),
                       store.ReadString(section, Key(prefix, "FilterChecked"), ""), list);
}

void CopyCheckStrings(TCheckStrings& dest, const TCheckStrings& source) {
    // Copying a list onto itself would otherwise clear the source before it is read.
    if (&dest == &source) return;
    dest.Clear();
    for (int i = 0; i < source.Count(); ++i) {
        dest.Add(source.Get(i).Value()).SetChecked(source.Get(i).Checked());
    }
}

std::string EncodeSetText(uint32_t bits, int size) {
    std::string text;
    // Bit 0 comes first: bits 5 with size 4 give "1010". The size must not exceed 32, the width of
    // the shifted value.
    for (int k = 0; k < size; ++k) text += ((bits >> k) & 1u) != 0 ? '1' : '0';
    return text;
}

uint32_t DecodeSetText(std::string_view text, int size) {
    uint32_t bits = 0;
    // Short text leaves the remaining bits clear and characters beyond `size` are ignored, so sets
    // of another length still load. "010" gives 2.
    const size_t used = std::min(text.size(), static_cast<size_t>(size));
    for (size_t k = 0; k < used; ++k) {
        if (text[k] == '1') bits |= 1u << k;
    }
    return bits;
}

void WriteSecretSetting(IOvelCustomIniFile& store, std::string_view section, std::string_view key,
                        std::string_view password) {
    store.WriteString(section, key, EncodeSecret(password));
}

std::string ReadSecretSetting(IOvelCustomIniFile& store, std::string_view section, std::string_view key) {
    try {
        // ReadAuthorization uses this as well, so one undecodable login password comes back empty
        // while the rest of that login still loads.
        return DecodeSecret(store.ReadString(section, key, ""));
    } catch (const std::exception&) {
        LogCaught("settings: decoding the project password");
        return {};  // an undecodable password must not stop the project from loading
    }
}

void WriteAuthorization(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix,
                        const TAuthorization& login) {
    store.WriteString(section, Key(prefix, "Address"), login.Address());
    store.WriteBool(section, Key(prefix, "Enabled"), login.Enabled());
    WriteSecretSetting(store, section, Key(prefix, "Password"), login.Password());
    store.WriteString(section, Key(prefix, "User"), login.User());
}

void ReadAuthorization(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix,
                       TAuthorization& login) {
    login.SetAddress(store.ReadString(section, Key(prefix, "Address"), ""));
    // A login without an Enabled key counts as enabled, unlike a newly created default login.
    login.SetEnabled(store.ReadBool(section, Key(prefix, "Enabled"), true));
    login.SetPassword(ReadSecretSetting(store, section, Key(prefix, "Password")));
    login.SetUser(store.ReadString(section, Key(prefix, "User"), ""));
}

void WriteAuthorizations(IOvelCustomIniFile& store, std::string_view section, const TAuthorizations& list) {
    // Removes the numbered keys of a longer earlier list, along with anything else in the section,
    // before the new count is written.
    if (store.SectionExists(section)) store.EraseSection(section);
    store.WriteInteger(section, "Count", list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        WriteAuthorization(store, section, "Auth" + std::to_string(i), list.Get(i));
    }
}

void ReadAuthorizations(IOvelCustomIniFile& store, std::string_view section, TAuthorizations& list) {
    list.Clear();
    int32_t count = store.ReadInteger(section, "Count", 0);
    if (count <= 0) return;
    std::vector<std::string> names;
    store.ReadSection(section, names);
    // Limits the loop by the number of keys in the section: a stored count of 1000000 beside 9
    // keys gives at most 9 logins.
    count = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(count), names.size()));
    for (int32_t i = 0; i < count; ++i) {
        ReadAuthorization(store, section, "Auth" + std::to_string(i), list.Add());
    }
}

}  // namespace tessarine
