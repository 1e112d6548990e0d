// Naming what stands at a path that should be a regular file, so that a
// folder, a pipe or a device given where a file belongs gets a message that
// says so (and is never opened: reading a named pipe waits for a writer).
// Plain function; any thread.
#pragma once

#include <filesystem>
#include <string>

namespace tessarine {

// "a folder", "a named pipe (FIFO)", "a device", "a socket" or "not a
// regular file" for what stands at `path` (links followed); empty for a
// regular file and for a path where nothing is.
std::string NonFileKind(const std::filesystem::path& path);

}  // namespace tessarine
