/*
 * Keeps the list of paths in memory and moves it to and from its section of an ini store. Changes
 * end in Changed, which raises OnChange if it is set. Add, Remove and Rename stay silent when they
 * have nothing to do, while Load raises it once at its end, even for an empty list.
 */
#include "shell/recent_projects.h"

#include <algorithm>
#include <filesystem>

namespace tessarine {
namespace {

// The error_code overload turns a failed lookup into false instead of an exception. Folders give
// false too.
bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

void TRecentProjects::Add(const std::string& path) {
    if (std::find(Files_.begin(), Files_.end(), path) != Files_.end() || !FileExists(path)) return;
    if (static_cast<int>(Files_.size()) >= kMaxCount) Files_.resize(kMaxCount - 1);
    Files_.insert(Files_.begin(), path);
    Changed();
}

void TRecentProjects::Remove(const std::string& path) {
    const auto found = std::find(Files_.begin(), Files_.end(), path);
    if (found == Files_.end()) return;
    Files_.erase(found);
    Changed();
}

void TRecentProjects::Rename(const std::string& from, const std::string& to) {
    const auto found = std::find(Files_.begin(), Files_.end(), from);
    if (found == Files_.end()) return;
    *found = to;
    Changed();
}

void TRecentProjects::Load(IOvelCustomIniFile& store) {
    Files_.clear();
    const int count = store.ReadInteger(kSection, "Count", 0);
    // The limit counts accepted entries, not those read: with Count 12 and two files gone, the
    // other ten still load.
    for (int i = 0; i < count && static_cast<int>(Files_.size()) < kMaxCount; ++i) {
        const std::string path = store.ReadString(kSection, "File" + std::to_string(i), "");
        if (FileExists(path) && std::find(Files_.begin(), Files_.end(), path) == Files_.end()) Files_.push_back(path);
    }
    Changed();
}

void TRecentProjects::Save(IOvelCustomIniFile& store) const {
    // Without the erase, a list that shrank from five to three would leave File3 and File4 behind.
    if (store.SectionExists(kSection)) store.EraseSection(kSection);
    store.WriteInteger(kSection, "Count", static_cast<int>(Files_.size()));
    for (size_t i = 0; i < Files_.size(); ++i) store.WriteString(kSection, "File" + std::to_string(i), Files_[i]);
}

void TRecentProjects::Changed() {
    if (OnChange) OnChange();
}

}  // namespace tessarine
