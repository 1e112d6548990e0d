// A section of the options file kept by another part of the program (the
// browser integration, the drop-target window, the image viewer). The
// options read and write it in its place in the file; until the part
// supplies its object, its section stays in the file as it is.
//
// Main thread only, like the options.
#pragma once

#include <string_view>

#include "foundation/ini_files.h"

namespace tessarine {

class IOptionsSection {
public:
    virtual ~IOptionsSection() = default;
    virtual void LoadSettings(IOvelCustomIniFile& store, std::string_view section) = 0;
    virtual void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const = 0;
};

}  // namespace tessarine
