// How the application options encode their values in "config.dat": Booleans
// are written as "1"/"0" and read back as true only for the integer 1, and a
// list section is erased before it is written again, so that no item of a
// longer earlier list survives.
//
// Plain functions over a store; the caller serialises access to it.
#pragma once

#include <string_view>

#include "foundation/ini_files.h"

namespace tessarine {

// True exactly when the key holds the integer 1 ("0", "2" or "-1" are false);
// a missing key gives `missing`.
bool ReadOptionFlag(IOvelCustomIniFile& store, std::string_view section, std::string_view key, bool missing);
void WriteOptionFlag(IOvelCustomIniFile& store, std::string_view section, std::string_view key, bool value);

// Erases the section when it exists.
void EraseOptionSection(IOvelCustomIniFile& store, std::string_view section);

}  // namespace tessarine
