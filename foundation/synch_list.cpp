/*
 * Hands out one function-local static mutex, constructed on the first call.
 */
#include "foundation/synch_list.h"

namespace tessarine {

std::mutex& SynchListLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace tessarine
