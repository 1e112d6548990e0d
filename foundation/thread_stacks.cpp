/*
 * Sets the process-wide default pthread stack size to 1 MiB for threads created without attributes
 * of their own; if a call fails, the previous default stays.
 */
#include "foundation/thread_stacks.h"

#include <pthread.h>

#include <cstddef>

namespace tessarine {

void UseCompactThreadStacks() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr std::size_t kStackSize = std::size_t{1} << 20;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    if (pthread_attr_setstacksize(&attributes, kStackSize) == 0) pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
#endif
}

}  // namespace tessarine
