// Whether a plug-in library may be loaded at all: loading runs its code
// with the user's rights, so only a library that no one but the user (or
// the system's administrator) can have put there or changed is accepted.
//
// The library (after following links) must be a regular file owned by the
// user or by root and not writable by its group or by others, and so must
// every folder above it, except that a folder others may write to is
// accepted when its sticky bit keeps them from replacing what is not theirs
// (/tmp).
//
// Threads: any; the answer reflects the file system at the time of the call.
#pragma once

#include <string>

namespace tessarine {

// Empty when `path` may be loaded; otherwise why not ("... may be changed
// by other users"). A file that does not exist passes: loading it reports
// that it is missing.
std::string PluginFileProblem(const std::string& path);

}  // namespace tessarine
