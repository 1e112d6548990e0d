// Running an outside program and waiting for it (help compiler, packer).
// Any thread; the calling thread blocks until the program ends.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tessarine {

// Raised when a program cannot be started; the message is
// "Failed to execute program.  Error Code <errno>".
class ERunProgramError : public std::runtime_error {
public:
    explicit ERunProgramError(int errorCode);
    int ErrorCode() const { return ErrorCode_; }

private:
    int ErrorCode_;
};

// Starts `program` with `arguments` as its argument vector (no shell sees
// them, so no argument can change what runs), in the program's own folder,
// and waits for it to end. A `program` without "/" is looked up in PATH and
// runs in the current folder. Returns the exit code; a program ended by a
// signal gives 128 plus the signal number. Throws ERunProgramError when the
// program cannot be started.
int RunAndWait(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tessarine
