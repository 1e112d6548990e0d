// Opening a project file for a command: the one place that turns the
// document's load errors into the messages every command prints.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "foundation/main_loop.h"
#include "project/project.h"

namespace tessarine::cli {

// Opens `fileName` into a new project on `loop`. On failure writes one line
// naming the file and the reason to `err` and returns null.
std::unique_ptr<TOvelProject> OpenProject(const std::string& fileName, IMainLoop& loop, std::ostream& err);

}  // namespace tessarine::cli
