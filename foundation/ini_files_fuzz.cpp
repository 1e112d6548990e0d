// Settings texts come from project files that anyone may hand over: loading
// any bytes must neither crash nor hang, and what the memory store saves must
// load back to the same content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ini_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    tessarine::TOvelMemIniFile store;
    store.LoadFromText(text);
    const std::string saved = store.SaveToText();
    tessarine::TOvelMemIniFile reloaded;
    reloaded.LoadFromText(saved);
    if (reloaded.SaveToText() != saved) std::abort();

    std::vector<std::string> sections;
    store.ReadSections(sections);
    for (const auto& section : sections) {
        std::vector<std::string> names;
        store.ReadSection(section, names);
        for (const auto& name : names) {
            (void)store.ReadInteger(section, name, 0);
            (void)store.ReadDateTime(section, name, 0);
            std::string bytes;
            (void)store.ReadBinaryStream(section, name, bytes);
        }
    }

    tessarine::TOvelQuickIni quick;
    quick.LoadFromStream(text);
    if (!sections.empty()) (void)quick.ReadInteger(sections.front(), "FLevelLimit", 0);
    return 0;
}
