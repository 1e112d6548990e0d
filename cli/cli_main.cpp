#include <iostream>

#include "cli/cli.h"
#include "foundation/regional_settings.h"

int main(int argc, char** argv) {
    // Files written by the desktop program and by this one on the same machine
    // must read each other's dates and numbers.
    tessarine::LoadRegionalSettings();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tessarine::cli::RunCli(args, std::cout, std::cerr);
}
