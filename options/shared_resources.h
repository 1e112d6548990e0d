// Where the program finds its read-only resources (the shipped templates,
// languages, pictures): $TESSARINE_SHARE_DIR when set, else
// <folder of the executable>/../share/tessarine for an installed program,
// else the source tree's share/ during development.
//
// Any thread; reads the environment and the file system on every call.
#pragma once

#include <string>

namespace tessarine {

// The first of the three folders that exists, without a trailing "/";
// empty when none does.
std::string SharedResourceDir();

}  // namespace tessarine
