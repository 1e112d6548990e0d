/*
 * Copies the help compiler choice and the two plug-in lists between memory and their sections of
 * the options file.
 */
#include "options/html_compiler.h"

#include "options/option_values.h"
#include "settings/settings_encoding.h"

namespace tessarine {

void TOvelHTMLCompiler::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    FileName = store.ReadString(section, "FFileName", "");
    FullSearch = ReadOptionFlag(store, section, "FFullSearch", false);
}

void TOvelHTMLCompiler::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    store.WriteString(section, "FFileName", FileName);
    WriteOptionFlag(store, section, "FFullSearch", FullSearch);
}

void TOvelPluginList::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    // The stored count decides how many numbered keys are asked for; a missing count is passed on
    // as 0.
    Files = ReadIndexedStrings(store, section, "Plugin", store.ReadInteger(section, "Count", 0));
    Disabled = ReadIndexedStrings(store, section, "Disabled", store.ReadInteger(section, "DisabledCount", 0));
}

void TOvelPluginList::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    // Without this, a shorter list would leave higher-numbered keys of the earlier one behind.
    EraseOptionSection(store, section);
    WriteIndexedStrings(store, section, "Count", "Plugin", Files);
    // An empty list writes no count, which reads back as 0.
    if (!Disabled.empty()) WriteIndexedStrings(store, section, "DisabledCount", "Disabled", Disabled);
}

}  // namespace tessarine
