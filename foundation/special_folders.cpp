/*
 * Maps a folder kind to a path in the user's desktop session. SpecialFolder picks the source: an
 * XDG base directory from the environment, or an entry of user-dirs.dirs, which is itself found
 * through the configuration base directory. HomeFolder underlies both, and an empty string travels
 * up as "unknown", so callers test for it before they append a subfolder.
 */
#include "foundation/special_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An XDG base directory: the variable when it holds an absolute path,
// otherwise the home folder followed by `fallback`.
std::string BaseDirectory(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // A relative or empty value is treated as unset.
    if (value != nullptr && value[0] == '/') return WithoutTrailingSlash(value);
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallback;
}

// The folder named by `key` (such as "XDG_DOCUMENTS_DIR") in user-dirs.dirs:
// a quoted "$HOME/..." or absolute path; empty when absent or malformed.
std::string UserDirectory(std::string_view key) {
    const std::string config = BaseDirectory("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return {};
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        std::string_view text = TrimBlanks(line);
        if (text.substr(0, key.size()) != key) continue;
        text = TrimBlanks(text.substr(key.size()));
        // After the key only `="..."` is accepted, which also rejects a longer key with the same
        // beginning. Three characters are the least that hold two separate quotes; for
        // `="$HOME/Docs"` (13) the next line takes 10 from index 2.
        if (text.size() < 3 || text[0] != '=' || text[1] != '"' || text.back() != '"') continue;
        text = text.substr(2, text.size() - 3);
        std::string path;
        if (text.substr(0, 5) == "$HOME") {
            path = HomeFolder() + std::string(text.substr(5));
        } else if (!text.empty() && text.front() == '/') {
            path = text;
        } else {
            continue;
        }
        std::string unescaped;
        for (size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '\\' && i + 1 < path.size()) ++i;
            unescaped += path[i];
        }
        return WithoutTrailingSlash(unescaped);
    }
    return {};
}

std::string Desktop() {
    std::string folder = UserDirectory("XDG_DESKTOP_DIR");
    if (!folder.empty()) return folder;
    const std::string home = HomeFolder();
    std::error_code error;
    // The configured folder is returned unchecked, but this guess must exist; the error_code
    // overload yields false instead of throwing.
    if (!home.empty() && std::filesystem::is_directory(home + "/Desktop", error)) return home + "/Desktop";
    return {};
}

}  // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return WithoutTrailingSlash(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The call returns 0 even when the user has no entry, hence the test of `found`. The strings
    // of the entry live in `buffer`, so the path is copied out before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return WithoutTrailingSlash(found->pw_dir);
    }
    return {};
}

std::string SpecialFolder(int kind) {
    switch (kind) {
        case sfStartMenu:
        case sfPrograms: {
            const std::string data = BaseDirectory("XDG_DATA_HOME", ".local/share");
            // An empty base stays empty, or the result would be "/applications" at the root.
            return data.empty() ? data : data + "/applications";
        }
        case sfDesktopDirectory:
        case sfDesktop:
            return Desktop();
        case sfDocuments: {
            const std::string documents = UserDirectory("XDG_DOCUMENTS_DIR");
            return documents.empty() ? HomeFolder() : documents;
        }
        case sfAppData: {
            const std::string config = BaseDirectory("XDG_CONFIG_HOME", ".config");
            return config.empty() ? config : config + "/tessarine";
        }
        case sfTemplates:
            return UserDirectory("XDG_TEMPLATES_DIR");
        case sfInternetCache: {
            const std::string cache = BaseDirectory("XDG_CACHE_HOME", ".cache");
            return cache.empty() ? cache : cache + "/tessarine";
        }
        default:
            return {};
    }
}

}  // namespace tessarine
