#include <malloc.h>

#include <iostream>

#include "cli/cli.h"
#include "foundation/regional_settings.h"
#include "foundation/thread_stacks.h"

#ifdef TESSARINE_JEMALLOC
// Read by jemalloc when the process starts. Two arenas, as memory freed on
// one thread is mostly reused by another (a page fetched on one is freed on
// the main thread); with an arena per core or more the peak grows for no
// speed. Larger per-thread caches keep the crawl's small objects off the
// arenas' locks.
extern "C" {
const char* malloc_conf = "narenas:2,tcache_max:1024";
}
#endif

int main(int argc, char** argv) {
#ifndef TESSARINE_JEMALLOC
    // With the C library's allocator: its default of one arena per thread up
    // to eight per core spreads freed memory over many arenas, and the peak
    // grows by a sixth.
    mallopt(M_ARENA_MAX, 2);
#endif
    tessarine::UseCompactThreadStacks();
    // Files written by the desktop program and by this one on the same machine
    // must read each other's dates and numbers.
    tessarine::LoadRegionalSettings();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tessarine::cli::RunCli(args, std::cout, std::cerr);
}
