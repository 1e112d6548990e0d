// The commands of tessarine-cli. Each lives in its own cli/command_*.cpp and
// is listed, with its options, in the table of cli.cpp. A command returns the
// exit code (0 done, 1 failed, 2 usage) and writes results to `out`, progress
// and errors to `err`.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace tessarine::cli {

struct TCliContext {
    std::ostream& Out;
    std::ostream& Err;
    // The options the command takes (its entry of the table): what it
    // hands to TCommandLine.
    const std::vector<TOptionRule>& Options;
};

using TCommandFunction = int (*)(const std::vector<std::string>& args, TCliContext& context);

struct TCommand {
    const char* Name;
    const char* Synopsis;  // the words after the command name: "FILE.tsw [OPTIONS]"
    const char* Summary;   // what it does, one line
    TCommandFunction Run;
    std::vector<TOptionRule> Options;
};

// The command table, in the order the usage text lists them.
const std::vector<TCommand>& Commands();

}  // namespace tessarine::cli
