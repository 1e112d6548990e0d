// TRecentProjects: the recent-project list, at most ten full paths of
// project files that exist and are not open, newest first. The main window
// mirrors it in its "Recent Documents" menu and the welcome panel's list;
// it is kept in the options file, section "Recent" ("Count", "File" + i).
//
// Threads: the main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/ini_files.h"

namespace tessarine {

class TRecentProjects {
public:
    static constexpr int kMaxCount = 10;
    static constexpr const char* kSection = "Recent";

    const std::vector<std::string>& Files() const { return Files_; }
    // Puts `path` at the head, dropping the tenth entry to make room; nothing
    // when it is listed already or the file does not exist.
    void Add(const std::string& path);
    // Drops `path` when listed.
    void Remove(const std::string& path);
    // Replaces the entry `from` (same place) by `to`.
    void Rename(const std::string& from, const std::string& to);
    // Reads the section: every listed file that still exists, in order.
    void Load(IOvelCustomIniFile& store);
    // Replaces the section with the list.
    void Save(IOvelCustomIniFile& store) const;

    // Raised after every change of the list.
    std::function<void()> OnChange;

private:
    void Changed();

    std::vector<std::string> Files_;
};

}  // namespace tessarine
