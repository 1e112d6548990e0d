// How the project settings encode their values in a settings store: the
// typed reads with their missing-key defaults, the indexed string lists, the
// check-string lists with their 0xA4 separator, the "0"/"1" texts of sets,
// passwords in stored-secret form and the site logins. Project files and
// templates written by earlier versions depend on every key name and byte
// here.
//
// Plain functions; the caller serialises access to the store and the objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini_files.h"

namespace tessarine {

class TAuthorization;
class TAuthorizations;
class TCheckStrings;

// Separator after every value and flag of a stored check-string list: the
// byte 0xA4 (the currency sign of the Windows-1252 code page).
inline constexpr char kCheckStringSeparator = '\xA4';

// An integer read into an 8-bit field keeps its low 8 bits ("261" gives 5).
uint8_t ReadByteSetting(IOvelCustomIniFile& store, std::string_view section, std::string_view key,
                        uint8_t missing);

// An enumeration stored as its ordinal; a missing key, or an ordinal outside
// 0 .. last, gives `missing`.
int32_t ReadOrdinalSetting(IOvelCustomIniFile& store, std::string_view section, std::string_view key,
                           int32_t missing, int32_t last);
template <class E>
E ReadEnumSetting(IOvelCustomIniFile& store, std::string_view section, std::string_view key, E missing,
                  E last) {
    return static_cast<E>(ReadOrdinalSetting(store, section, key, static_cast<int32_t>(missing),
                                             static_cast<int32_t>(last)));
}
template <class E>
void WriteEnumSetting(IOvelCustomIniFile& store, std::string_view section, std::string_view key, E value) {
    store.WriteInteger(section, key, static_cast<int32_t>(value));
}

// `countKey` = number of items, then `stem` + i for every item, i from 0.
void WriteIndexedStrings(IOvelCustomIniFile& store, std::string_view section, std::string_view countKey,
                         std::string_view stem, const std::vector<std::string>& items);
// The values of the keys `stem` + i, 0 <= i < count, that exist, in index
// order; missing indices are skipped. Only keys present in the section are
// visited, so a huge count in a damaged file costs nothing.
std::vector<std::string> ReadIndexedStrings(IOvelCustomIniFile& store, std::string_view section,
                                            std::string_view stem, int32_t count);

// Check-string list under `prefix`: prefix + "FilterValues" holds every value
// followed by the separator, prefix + "FilterChecked" "-1" (checked) or "0"
// followed by the separator for every entry.
std::string EncodeCheckValues(const TCheckStrings& list);
std::string EncodeCheckFlags(const TCheckStrings& list);
// Splits a stored text at the separator; the rest after the last separator
// is one more item when not empty. A 0xA4 byte that continues a UTF-8
// character (as in "ä", C3 A4) belongs to the value, so values in the
// program's UTF-8 text survive.
std::vector<std::string> SplitCheckText(std::string_view text);
// Replaces `list` by one entry per stored value; an entry is checked when
// its flag is "-1" or "1", and also when the flags run out before the values
// (a new entry starts checked), so no value is dropped.
void DecodeCheckStrings(std::string_view values, std::string_view flags, TCheckStrings& list);
void WriteCheckStrings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix,
                       const TCheckStrings& list);
void ReadCheckStrings(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix,
                      TCheckStrings& list);
// Makes `dest` hold the values of `source` with their checked states.
void CopyCheckStrings(TCheckStrings& dest, const TCheckStrings& source);

// A set as `size` characters, character k "1" when bit k is set, else "0".
std::string EncodeSetText(uint32_t bits, int size);
// Bit k set when character k exists and is "1"; characters beyond `size` are
// ignored.
uint32_t DecodeSetText(std::string_view text, int size);

// A password under `key` in stored-secret form (empty stays empty). Reading
// a value that cannot be decoded gives the empty password.
void WriteSecretSetting(IOvelCustomIniFile& store, std::string_view section, std::string_view key,
                        std::string_view password);
std::string ReadSecretSetting(IOvelCustomIniFile& store, std::string_view section, std::string_view key);

// One login under `prefix`: prefix + "Address", "Enabled" (missing: true),
// "Password" (stored-secret form) and "User".
void WriteAuthorization(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix,
                        const TAuthorization& login);
void ReadAuthorization(IOvelCustomIniFile& store, std::string_view section, std::string_view prefix,
                       TAuthorization& login);

// A login list in a section of its own: the section is erased first, then
// "Count" and every login under "Auth" + i.
void WriteAuthorizations(IOvelCustomIniFile& store, std::string_view section, const TAuthorizations& list);
// Clears `list` and adds "Count" logins (missing: 0). A count larger than
// the section's number of entries is cut to that number: no file we write
// has more logins than keys.
void ReadAuthorizations(IOvelCustomIniFile& store, std::string_view section, TAuthorizations& list);

}  // namespace tessarine
