// Writing a new project file from the command line: the checks made before
// any work (so that a crawl or an import is not done for nothing) and the
// save with its progress.
//
// Main thread only.
#pragma once

#include <filesystem>

#include "cli/progress.h"
#include "project/project.h"

namespace tessarine::cli {

// Throws std::runtime_error when the project file could not be written
// later: its folder is missing or not writable, or the file exists and may
// not be replaced.
void CheckOutputFile(const std::filesystem::path& output, bool mayReplace);

// Saves the project as `output`, showing the progress. Throws
// std::runtime_error when it could not be saved.
void SaveProjectAs(TOvelProject& project, const std::filesystem::path& output, TProgressLine& progress);

}  // namespace tessarine::cli
