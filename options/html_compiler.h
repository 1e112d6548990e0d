// The small sections of the options file: the help compiler used by the
// e-book export ("FHTMLCompiler") and the list of plug-in libraries to load
// at start ("FPlugins").
//
// Owned by the options; main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini_files.h"

namespace tessarine {

class TOvelHTMLCompiler {
public:
    // Path of the help compiler; empty when none was chosen.
    std::string FileName;
    // Search the whole disk for a compiler, not just the usual places.
    bool FullSearch = false;

    // "FFileName" (missing empty) and "FFullSearch" (written 1 or 0, true only for 1).
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;
};

// The plug-in libraries configured for loading, as full paths in load order.
// The plug-in manager loads them; a library that fails to load stays in the
// list, so the file keeps what the user configured.
class TOvelPluginList {
public:
    std::vector<std::string> Files;
    // Libraries the user switched off (listed ones or those of the plug-in
    // folders), as full paths: the manager does not load them.
    std::vector<std::string> Disabled;

    // "Count" and "Plugin" + i, "DisabledCount" and "Disabled" + i. Reading
    // clears the lists first; writing erases the section first.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;
};

}  // namespace tessarine
