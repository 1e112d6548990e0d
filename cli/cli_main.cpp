#include <malloc.h>

#include <iostream>

#include "cli/cli.h"
#include "foundation/regional_settings.h"
#include "foundation/thread_stacks.h"

#ifdef TESSARINE_JEMALLOC
// Read by jemalloc when the process starts. One arena, as memory freed on
// one thread is mostly reused by another (a page fetched on one is freed on
// the main thread); more arenas only raised the peak, by 3 MB on a mirror of
// 10,000 pages, for no speed. Larger per-thread caches keep the crawl's
// small objects off the arena's lock, but each keeps at most 32 objects of a
// size (not 200): with twenty threads the fuller caches held a megabyte.
// Freed pages go back to the system after 0.3 s instead of ten, without the
// lazy-free stage in between, so memory the crawl no longer uses does not
// add to the peak of the save; neither change cost speed.
extern "C" {
const char* malloc_conf =
    "narenas:1,tcache_max:1024,tcache_nslots_small_max:32,dirty_decay_ms:300,muzzy_decay_ms:0";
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
