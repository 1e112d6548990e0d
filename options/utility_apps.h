// The outside programs the user registers as external browsers, editors and
// viewers, each a list of TOvelUtilityApp kept in a section of its own.
//
// Owned by the options (the options dialog works on copies); main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini_files.h"
#include "foundation/interfaced.h"

namespace tessarine {

class TOvelUtilityApp final : public TObjectInterfaced {
public:
    std::string Caption;
    std::string File;  // path of the program
    uint16_t HotKey = 0;
    uint8_t WindowStyle = 0;
    bool Enabled = false;
};

class TOvelUtilityApps final : public TPersitentInterfaced {
public:
    TOvelUtilityApps() = default;
    TOvelUtilityApps(const TOvelUtilityApps&) = delete;
    TOvelUtilityApps& operator=(const TOvelUtilityApps&) = delete;

    int Count() const { return static_cast<int>(Items_.size()); }
    TOvelUtilityApp& Get(int index) { return *Items_.at(index); }
    const TOvelUtilityApp& Get(int index) const { return *Items_.at(index); }
    TOvelUtilityApp& Add();
    void Delete(int index);
    void Clear() { Items_.clear(); }
    // The first program whose caption equals `caption` without regard to
    // (ASCII) case; nullptr when none.
    TOvelUtilityApp* Find(std::string_view caption);

    // Replaces the list with copies of `source`'s programs.
    void Assign(const TPersitentInterfaced& source) override;

    // "Count_" and, for item i, the keys i + "FCaption", "FEnabled",
    // "FFile", "FHotKey", "FWindowStyle". Writing erases the section first;
    // reading clears the list first. `Enabled` reads true only for 1.
    void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;

private:
    std::vector<std::unique_ptr<TOvelUtilityApp>> Items_;
};

}  // namespace tessarine
