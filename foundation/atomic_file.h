// Whole-file reads and crash-safe whole-file replacement. Any thread; the
// functions share no state.
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

// Replaces the file `path` with `bytes`: writes a temporary file in the same
// folder and renames it over `path`, so a reader sees the old or the new
// content and a failure leaves the old file untouched. `durable` also flushes
// the data to the disk before the rename (and the folder after it), so that
// not even a power cut leaves an empty file; stores written on every small
// change pass false and rely on the rename alone. Keeps the permissions of an
// existing file and writes through a symbolic link to its target. Throws
// std::system_error naming the file on failure.
void WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable = true);

// Reads the whole file into `bytes`. False (and `bytes` empty) when the file
// does not exist; throws std::system_error when it exists but cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace tessarine
