// The outside programs the export works with: the viewer stub of the
// executable target, the HTML Help compiler, the optional packer, and the
// desktop's opener for the finished output.
//
// Any thread; reads the environment and the file system on every call.
#pragma once

#include <string>
#include <vector>

#include "foundation/run_program.h"

namespace tessarine {

// The HTML Help compiler used when the options name none: "chmcmd" (Debian's
// fp-utils), else "hhc.exe" or "hhc", from $PATH; empty when there is none.
std::string DefaultHelpCompiler();

// The viewer stub the executable target copies: $TESSARINE_VIEWER when set,
// else "tessarine-viewer" beside this program, one folder up (the build
// tree), in ../lib/tessarine, or in $PATH. Empty when none is found.
std::string FindViewerStub();

// The executable packer ("upx" or "upx-ucl" from $PATH), or empty.
std::string FindPacker();

// Starts `program` (looked up like FindProgram) with `arguments` and does
// not wait for it (a detached RunProgram). False when it cannot be started.
bool LaunchDetached(const std::string& program, const std::vector<std::string>& arguments);

// Opens a file, folder or address with the desktop's handler (xdg-open).
bool OpenWithDesktop(const std::string& target);

}  // namespace tessarine
