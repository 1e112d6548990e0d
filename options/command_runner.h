// Running an outside tool and collecting what it prints (the network
// manager's command-line client). The argument vector goes to the program
// as it is: no shell sees it, so no argument can change what runs.
//
// Any thread; the calling thread blocks until the program ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tessarine {

struct TCommandResult {
    // False when the program could not be started (for instance not installed).
    bool Started = false;
    // The exit code; 128 plus the signal number for a program ended by a signal.
    int ExitCode = -1;
    std::string Output;       // standard output
    std::string ErrorOutput;  // standard error
};

// Runs `argv[0]` (looked up in PATH when it has no "/") with `argv` as its
// argument vector, standard input from /dev/null, and waits for it.
using TCommandRunner = std::function<TCommandResult(const std::vector<std::string>& argv)>;

TCommandResult RunCommand(const std::vector<std::string>& argv);

}  // namespace tessarine
