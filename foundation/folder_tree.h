// Removal of a whole folder tree. Any thread.
#pragma once

#include <string>

namespace tessarine {

// Deletes every file of the folder, then every subfolder recursively, then
// the folder itself. Symbolic links are removed as links: nothing outside the
// tree is ever followed or touched, even when a folder is swapped for a link
// while the deletion runs. A `path` that is itself a symbolic link loses only
// the link; a `path` that is a file is left alone (false). True when nothing
// is left at `path` (also when it did not exist).
bool DeleteFolderTree(const std::string& path);

}  // namespace tessarine
