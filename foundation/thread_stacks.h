// The stack size of the threads the process creates from now on.
//
// A crawl starts and joins two threads per fetch. With the default 8 MB
// stacks the C library's cache of free stacks (40 MB) holds only a few, so
// most joins unmap a stack and most starts map one again, and every unmap
// stops all cores to flush their address translations: on two cores that
// was a sixth of the main thread's time. Our threads need far less than
// 1 MB (no deep recursion), so with that size the cache keeps them all.
//
// Call at start-up, before threads are created; any thread. Sanitizer
// builds keep the default (their instrumented frames are much larger).
#pragma once

namespace tessarine {

void UseCompactThreadStacks();

}  // namespace tessarine
