// Running outside programs: the one place the program starts another one
// (help compiler, packer, network manager client, password dialog, desktop
// opener, shut-down). The argument vector goes to the program as it is: no
// shell ever sees it, so no argument can change what runs.
//
// Tests replace the programs through the one seam TProgramRunner: a class
// that starts programs takes a runner, and RunProgram is the real one.
//
// Any thread; the calling thread blocks until the program ends (or until
// the time-out, or only until it has started for a detached run).
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessarine {

// How long RunProgram stays with the program.
enum class TProgramWait {
    UntilEnd,  // waits for it to end (or for the time-out)
    Detach,    // returns once it runs; it is never this process's child for
               // long, so nothing is left to reap, and it outlives the caller
};

struct TProgramRun {
    // The program and its arguments. A program without "/" is looked up in
    // the folders of $PATH (never the current folder).
    std::vector<std::string> Argv{};
    // The folder it runs in; empty: this process's current folder.
    std::string WorkingFolder{};
    // Standard output and standard error collected (standard input then
    // reads nothing); otherwise all three are this process's.
    bool CaptureOutput = false;
    TProgramWait Wait = TProgramWait::UntilEnd;
    // Waiting until the end: after this long the program is killed
    // (TimedOut). Zero: no limit.
    std::chrono::milliseconds Timeout{0};
};

struct TProgramResult {
    // False when the program could not be started (not installed, not
    // executable); StartError then holds the errno value.
    bool Started = false;
    int StartError = 0;
    // The exit code; 128 plus the signal number for a program ended by a
    // signal; -1 when not waited for.
    int ExitCode = -1;
    bool TimedOut = false;
    std::string Output;       // standard output, when captured
    std::string ErrorOutput;  // standard error, when captured
};

using TProgramRunner = std::function<TProgramResult(const TProgramRun& run)>;

// Runs `run` as it says. Never throws for a program that cannot be started:
// the result says so.
TProgramResult RunProgram(const TProgramRun& run);

// Whether `path` is a regular file this process may execute.
bool IsExecutableFile(const std::string& path);

// The full path of an executable file `name` in the folders of $PATH, or
// empty. A `name` with a "/" is taken as a path and checked as it is.
std::string FindProgram(const std::string& name);

// Raised when a program cannot be started; the message is
// "Failed to execute program.  Error Code <errno>".
class ERunProgramError : public std::runtime_error {
public:
    explicit ERunProgramError(int errorCode);
    int ErrorCode() const { return ErrorCode_; }

private:
    int ErrorCode_;
};

// Starts `program` with `arguments` and waits for it to end. A program given
// with a "/" runs in its own folder; one looked up in PATH runs in the
// current folder. Returns the exit code (128 plus the signal number for a
// program ended by a signal). Throws ERunProgramError when the program
// cannot be started.
int RunAndWait(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tessarine
