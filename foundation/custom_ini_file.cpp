/*
 * Builds the typed reads and writes of a settings store on three operations that the derived
 * stores supply: ReadString, WriteString and ReadSection. Each write turns its value into text and
 * passes it to WriteString; each read fetches text with an empty default and converts it. The
 * caller's own default comes in only after the conversion fails, which lets a missing entry and an
 * unusable one end the same way. Dates, times and floats go through the regional settings current
 * at the moment of the call.
 */
#include "foundation/ini_files.h"

#include <algorithm>

#include "foundation/ascii_text.h"
#include "foundation/hex_text.h"
#include "foundation/ini_values.h"
#include "foundation/regional_settings.h"

namespace tessarine {
namespace {

using TTextToValue = bool (*)(std::string_view, double&, const TRegionalSettings&);

// A float or date read: an absent, empty or unconvertible value gives the default.
double ReadConverted(IOvelCustomIniFile& store, std::string_view section, std::string_view ident,
                     double defaultValue, TTextToValue convert) {
    // The empty default makes a missing entry look like an empty one, so a single test covers
    // both. The settings are fetched anew on each read, so a text is converted by the rules in
    // force now, not by those in force when it was written.
    const std::string text = store.ReadString(section, ident, "");
    double value = 0;
    if (text.empty() || !convert(text, value, *CurrentRegionalSettings())) return defaultValue;
    return value;
}

}  // namespace

void* TOvelCustomIniFile::QueryInterface(const TGUID& iid) {
    // The cast fixes the type behind the void pointer: both identifiers give the address of the
    // IOvelCustomIniFile part, and a caller must turn it back from exactly that.
    if (iid == IOvelCustomIniFile::IID || iid == IInterface::IID) return static_cast<IOvelCustomIniFile*>(this);
    return nullptr;
}

bool TOvelCustomIniFile::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) {
    // The default travels as 1 or 0, so a text that is not an integer gives the caller's default,
    // while a stored "2" reads as true.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

int32_t TOvelCustomIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t defaultValue) {
    int32_t value = 0;
    return ParseIniInteger(ReadString(section, ident, ""), value) ? value : defaultValue;
}

int32_t TOvelCustomIniFile::ReadBinaryStream(std::string_view section, std::string_view ident,
                                             std::string& stream) {
    // Decoding into a separate string first lets the result count only the new bytes, whatever
    // `stream` held before. A value of "4142ZZ43" appends "AB" and returns 2; a missing entry
    // appends nothing and returns 0.
    const std::string bytes = HexToBytes(ReadString(section, ident, ""));
    stream += bytes;
    return static_cast<int32_t>(bytes.size());
}

double TOvelCustomIniFile::ReadDate(std::string_view section, std::string_view ident, double defaultValue) {
    return ReadConverted(*this, section, ident, defaultValue, &TextToDate);
}

double TOvelCustomIniFile::ReadDateTime(std::string_view section, std::string_view ident, double defaultValue) {
    return ReadConverted(*this, section, ident, defaultValue, &TextToDateTime);
}

double TOvelCustomIniFile::ReadFloat(std::string_view section, std::string_view ident, double defaultValue) {
    return ReadConverted(*this, section, ident, defaultValue, &TextToFloat);
}

double TOvelCustomIniFile::ReadTime(std::string_view section, std::string_view ident, double defaultValue) {
    return ReadConverted(*this, section, ident, defaultValue, &TextToTime);
}

void TOvelCustomIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    // The digits are what ReadBool expects, since it reads through ReadInteger; a word such as
    // "true" would not be read back as an integer.
    WriteString(section, ident, value ? "1" : "0");
}

void TOvelCustomIniFile::WriteInteger(std::string_view section, std::string_view ident, int32_t value) {
    WriteString(section, ident, std::to_string(value));
}

void TOvelCustomIniFile::WriteBinaryStream(std::string_view section, std::string_view ident,
                                           std::string_view stream) {
    // The stored text is twice as long as the data: 3 bytes become 6 characters.
    WriteString(section, ident, BytesToHex(stream));
}

void TOvelCustomIniFile::WriteDate(std::string_view section, std::string_view ident, double value) {
    // This and the other date, time and float writers pair with the reader of the same kind; text
    // and value match only if both run under compatible regional settings.
    WriteString(section, ident, DateToText(value, *CurrentRegionalSettings()));
}

void TOvelCustomIniFile::WriteDateTime(std::string_view section, std::string_view ident, double value) {
    WriteString(section, ident, DateTimeToText(value, *CurrentRegionalSettings()));
}

void TOvelCustomIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
    WriteString(section, ident, FloatToText(value, *CurrentRegionalSettings()));
}

void TOvelCustomIniFile::WriteTime(std::string_view section, std::string_view ident, double value) {
    WriteString(section, ident, TimeToText(value, *CurrentRegionalSettings()));
}

// Decided by entries, not by the header: a section that has a header but no entry lines counts as
// absent. The whole name list is built for the answer, so a store with a faster lookup can
// override this.
bool TOvelCustomIniFile::SectionExists(std::string_view section) {
    std::vector<std::string> names;
    ReadSection(section, names);
    return !names.empty();
}

// Looks at names only, so an entry with an empty value exists here even though the typed reads
// give their default for it.
bool TOvelCustomIniFile::ValueExists(std::string_view section, std::string_view ident) {
    std::vector<std::string> names;
    ReadSection(section, names);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return SameTextNoCase(name, ident); });
}

}  // namespace tessarine
