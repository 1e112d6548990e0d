/*
 * Judges a library by ownership and permission bits, first the file itself and then each folder up
 * to the root, and returns the text of the first objection found.
 */
#include "plugins/plugin_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tessarine {
namespace {

namespace fs = std::filesystem;

bool OwnedBySafeUser(const struct stat& info) { return info.st_uid == ::geteuid() || info.st_uid == 0; }

// Group write alone is enough: mode 0775 counts as writable, 0755 does not.
bool WritableByOthers(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

}  // namespace

std::string PluginFileProblem(const std::string& path) {
    std::error_code error;
    const fs::path file = fs::canonical(path, error);
    if (error) return {};
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    if (!S_ISREG(info.st_mode)) return "\"" + file.string() + "\" is not a regular file";
    if (!OwnedBySafeUser(info)) return "\"" + file.string() + "\" belongs to another user";
    if (WritableByOthers(info)) return "\"" + file.string() + "\" may be changed by other users";
    // The canonical path is absolute and free of links, so parent_path climbs to the root, which
    // is itself examined before the loop ends.
    for (fs::path folder = file.parent_path();; folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &info) != 0) return "the folder \"" + folder.string() + "\" cannot be read";
        if (!OwnedBySafeUser(info)) return "the folder \"" + folder.string() + "\" belongs to another user";
        // A folder of mode 1777 passes through its sticky bit, one of mode 0777 does not.
        if (WritableByOthers(info) && (info.st_mode & S_ISVTX) == 0) {
            return "the folder \"" + folder.string() + "\" may be changed by other users";
        }
        if (folder == folder.root_path()) break;
    }
    return {};
}

}  // namespace tessarine
