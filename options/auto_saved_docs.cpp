/*
 * Keeps the remembered file names in a vector in the order they were added, and carries them to
 * and from one settings section as a count plus numbered entries.
 */
#include "options/auto_saved_docs.h"

#include <stdexcept>

#include "options/option_values.h"
#include "settings/settings_encoding.h"

namespace tessarine {

void TAutoSavedDocs::Delete(int index) {
    // Throws for -1 or for Count() itself; later names move down one place, so a caller deleting
    // in a loop should run backwards.
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    Files_.erase(Files_.begin() + index);
}

int TAutoSavedDocs::IndexOf(std::string_view fileName) const {
    for (int i = 0; i < Count(); ++i) {
        if (Files_[i] == fileName) return i;
    }
    return -1;
}

void TAutoSavedDocs::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    Files_ = ReadIndexedStrings(store, section, "File", store.ReadInteger(section, "Count", 0));
}

void TAutoSavedDocs::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    // Without this, saving one name over three would leave the old numbered entries behind.
    EraseOptionSection(store, section);
    WriteIndexedStrings(store, section, "Count", "File", Files_);
}

}  // namespace tessarine
