#include "foundation/folder_tree.h"

#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarine {
namespace {

// Empties the folder open as `fd` (which this function closes): files and
// links first, then each subfolder, opened relative to its parent with
// O_NOFOLLOW so that a link is never entered.
bool EmptyFolder(int fd) {
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    std::vector<std::string> subfolders;
    while (dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
        if (errno == EISDIR || errno == EPERM) {
            subfolders.push_back(name);
        } else if (errno != ENOENT) {
            ok = false;
        }
    }
    for (const auto& name : subfolders) {
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
            ok = EmptyFolder(child) && ok;
        } else if (errno != ENOTDIR && errno != ELOOP && errno != ENOENT) {
            ok = false;
            continue;
        }
        // A link or file that replaced the folder meanwhile is removed as such.
        if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
            !(errno == ENOTDIR && ::unlinkat(fd, name.c_str(), 0) == 0)) {
            ok = false;
        }
    }
    ::closedir(folder);
    return ok;
}

}  // namespace

bool DeleteFolderTree(const std::string& path) {
    if (path.empty()) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (S_ISLNK(info.st_mode)) return ::unlink(path.c_str()) == 0;
    if (!S_ISDIR(info.st_mode)) return false;  // a file is not a folder: left alone
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    const bool emptied = EmptyFolder(fd);
    return (::rmdir(path.c_str()) == 0 || errno == ENOENT) && emptied;
}

}  // namespace tessarine
