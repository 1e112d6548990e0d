/*
 * Converts flags to and from an ini store and removes whole sections from it.
 */
#include "options/option_values.h"

namespace tessarine {

bool ReadOptionFlag(IOvelCustomIniFile& store, std::string_view section, std::string_view key, bool missing) {
    // `missing` is turned into 1 or 0 first, so an absent key passes through the same comparison.
    return store.ReadInteger(section, key, missing ? 1 : 0) == 1;
}

void WriteOptionFlag(IOvelCustomIniFile& store, std::string_view section, std::string_view key, bool value) {
    store.WriteBool(section, key, value);
}

void EraseOptionSection(IOvelCustomIniFile& store, std::string_view section) {
    if (store.SectionExists(section)) store.EraseSection(section);
}

}  // namespace tessarine
