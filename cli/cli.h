// The headless front end. RunCli parses the command line, runs one command
// and returns the process exit code: 0 done, 1 failed, 2 usage.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tessarine::cli {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tessarine::cli
