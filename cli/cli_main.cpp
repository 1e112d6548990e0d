#include <malloc.h>

#include <iostream>

#include "cli/cli.h"
#include "foundation/regional_settings.h"
#include "foundation/thread_stacks.h"

int main(int argc, char** argv) {
    // A crawl runs two short-lived threads per fetch; with the allocator's
    // default of one arena per thread up to eight per core, freed memory is
    // spread over many arenas and the peak grows by a sixth for no speed.
    mallopt(M_ARENA_MAX, 2);
    tessarine::UseCompactThreadStacks();
    // Files written by the desktop program and by this one on the same machine
    // must read each other's dates and numbers.
    tessarine::LoadRegionalSettings();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tessarine::cli::RunCli(args, std::cout, std::cerr);
}
