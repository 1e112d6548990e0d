/*
 * Builds the list of places where a help compiler may be installed, then walks them and reports
 * what it finds. SearchHelpCompilers looks for one fixed name in each bin folder first and walks
 * the Wine drives afterwards, passing both kinds of result through one TFinder, which drops
 * repeats. The stop flag is polled between folders and between entries of a drive, so a cancelled
 * search still returns the paths found so far. File system errors are swallowed: an unreadable
 * place just yields nothing.
 */
#include "options/compiler_lookup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "foundation/ascii_text.h"

namespace tessarine {
namespace fs = std::filesystem;

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool IsExecutable(const fs::path& file) {
    std::error_code error;
    // The regular-file test comes first because folders normally carry execute permission too.
    return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

// Reports each compiler once, however many places lead to it.
class TFinder {
public:
    TFinder(const TCompilerSearchReport& report) : Report_(report) {}

    void Found(const fs::path& file) {
        std::error_code error;
        // Repeats are recognised by the resolved path, so a link and its target count as one, but
        // the path reported is the one first met. If resolving fails, the path as given serves as
        // the key.
        const fs::path real = fs::weakly_canonical(file, error);
        if (!Seen_.insert(error ? file.string() : real.string()).second) return;
        Paths_.push_back(file.string());
        if (Report_.OnFound) Report_.OnFound(file.string());
    }
    void Folder(const fs::path& folder) {
        if (Report_.OnFolder) Report_.OnFolder(folder.string());
    }
    std::vector<std::string> Take() { return std::move(Paths_); }

private:
    // Held by reference, so the report must outlive the finder.
    const TCompilerSearchReport& Report_;
    std::set<std::string> Seen_;
    std::vector<std::string> Paths_;
};

void SearchDriveC(const fs::path& prefix, TFinder& finder, const std::atomic<bool>& stop) {
    std::error_code error;
    fs::recursive_directory_iterator it(prefix / "drive_c", fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator() && !stop; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        // Kept apart from the loop's error, so one entry that cannot be examined does not end the
        // whole walk.
        std::error_code kind;
        if (entry.is_directory(kind)) {
            finder.Folder(entry.path());
            // Wine links "dosdevices" and some folders back to the whole disk.
            if (entry.is_symlink(kind)) it.disable_recursion_pending();
        } else if (SameTextNoCase(entry.path().filename().string(), "hhc.exe") && entry.is_regular_file(kind)) {
            finder.Found(entry.path());
        }
    }
}

}  // namespace

TCompilerSearchPlaces TCompilerSearchPlaces::ForThisSystem() {
    TCompilerSearchPlaces places;
    const std::string path = Environment("PATH");
    for (size_t start = 0; start <= path.size();) {
        // For "/a::/b" this yields "/a", skips the empty piece at 3, and takes "/b" up to the end
        // of the string; start then becomes 7, past the size of 6, and the loop ends.
        const size_t end = std::min(path.find(':', start), path.size());
        if (end > start) places.PathFolders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    const std::string home = Environment("HOME");
    places.Prefixes = {"/usr", "/usr/local"};
    if (!home.empty()) places.Prefixes.push_back(home + "/.local");
    std::error_code error;
    // A missing /opt sets the error and the loop body is not entered.
    for (fs::directory_iterator it("/opt", error); !error && it != fs::directory_iterator(); it.increment(error)) {
        places.Prefixes.push_back(it->path().string());
    }
    if (const std::string wine = Environment("WINEPREFIX"); !wine.empty()) places.WinePrefixes.push_back(wine);
    if (!home.empty()) places.WinePrefixes.push_back(home + "/.wine");
    return places;
}

std::vector<std::string> SearchHelpCompilers(const TCompilerSearchPlaces& places, const TCompilerSearchReport& report,
                                             const std::atomic<bool>& stop) {
    TFinder finder(report);
    std::vector<fs::path> binFolders(places.PathFolders.begin(), places.PathFolders.end());
    for (const std::string& prefix : places.Prefixes) binFolders.push_back(fs::path(prefix) / "bin");
    for (const fs::path& folder : binFolders) {
        if (stop) break;
        finder.Folder(folder);
        if (IsExecutable(folder / "chmcmd")) finder.Found(folder / "chmcmd");
    }
    for (const std::string& prefix : places.WinePrefixes) {
        if (stop) break;
        SearchDriveC(prefix, finder, stop);
    }
    return finder.Take();
}

std::string ShortenSearchPath(const std::string& path) {
    if (path.size() < 50) return path;
    // 23 + 4 + 23 makes 50, so a path of 50 characters keeps its length and a longer one shrinks
    // to it.
    return path.substr(0, 23) + "...." + path.substr(path.size() - 23);
}

}  // namespace tessarine
