// Opening a project file for a command that reads or resumes it, refusing a
// project that has a password: the command line has no way to ask for it,
// and opening such a project without it would hand its pages to anyone who
// can read the file.
//
// Main thread (the loop's thread).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "foundation/main_loop.h"
#include "project/project.h"

namespace tessarine::cli {

// The project, or null after one line naming the file and the reason on `err`.
std::unique_ptr<TOvelProject> OpenUnprotectedProject(const std::string& fileName, IMainLoop& loop, std::ostream& err);

}  // namespace tessarine::cli
