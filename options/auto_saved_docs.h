// The projects saved on the way out by an automatic exit, remembered in the
// options ("FAutoSaved") and opened again at the next start.
//
// Owned by the options' disconnect settings; main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini_files.h"
#include "foundation/interfaced.h"

namespace tessarine {

class TAutoSavedDocs final : public TObjectInterfaced {
public:
    void Add(std::string fileName) { Files_.push_back(std::move(fileName)); }
    const std::string& Get(int index) const { return Files_.at(index); }
    int Count() const { return static_cast<int>(Files_.size()); }
    void Delete(int index);
    void Clear() { Files_.clear(); }
    // Exact comparison; -1 when absent.
    int IndexOf(std::string_view fileName) const;

    // "Count" and "File" + i. Reading clears the list first; writing erases
    // the section first.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;

private:
    std::vector<std::string> Files_;
};

}  // namespace tessarine
