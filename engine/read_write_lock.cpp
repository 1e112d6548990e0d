#include "engine/read_write_lock.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tessarine {
namespace {

// The read holds of the calling thread: which locks it reads and how often.
// A thread rarely reads more than two or three lists at once, so a short
// vector searched from the end beats any map.
struct TReadHold {
    const TReadWriteLock* Lock;
    int Count;
};
thread_local std::vector<TReadHold> tReadHolds;

TReadHold* FindHold(const TReadWriteLock* lock) {
    for (auto it = tReadHolds.rbegin(); it != tReadHolds.rend(); ++it) {
        if (it->Lock == lock) return &*it;
    }
    return nullptr;
}

void DropHold(const TReadWriteLock* lock) {
    const auto it = std::find_if(tReadHolds.begin(), tReadHolds.end(),
                                 [lock](const TReadHold& h) { return h.Lock == lock; });
    if (it != tReadHolds.end()) tReadHolds.erase(it);
}

}  // namespace

TReadWriteLock::TReadWriteLock() {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    // Nested reads never reach the system lock (they are counted above), so
    // writer preference cannot deadlock a reader against itself.
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&Lock_, &attributes);
    pthread_rwlockattr_destroy(&attributes);
}

TReadWriteLock::~TReadWriteLock() { pthread_rwlock_destroy(&Lock_); }

void TReadWriteLock::BeginRead() {
    if (IsWriter()) {
        ++WriterReads_;
        return;
    }
    if (TReadHold* hold = FindHold(this)) {
        ++hold->Count;
        return;
    }
    tReadHolds.reserve(tReadHolds.size() + 1);  // may throw: before the lock is taken
    pthread_rwlock_rdlock(&Lock_);
    tReadHolds.push_back({this, 1});
}

void TReadWriteLock::EndRead() {
    if (IsWriter()) {
        if (WriterReads_ > 0) --WriterReads_;
        return;
    }
    TReadHold* hold = FindHold(this);
    if (hold == nullptr) return;  // unpaired EndRead: nothing to release
    if (--hold->Count > 0) return;
    DropHold(this);
    pthread_rwlock_unlock(&Lock_);
}

void TReadWriteLock::BeginWrite() {
    if (IsWriter()) {
        ++WriteDepth_;
        return;
    }
    if (FindHold(this) != nullptr) {
        throw std::logic_error("A thread that reads a link list cannot start writing it");
    }
    pthread_rwlock_wrlock(&Lock_);
    Writer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    WriteDepth_ = 1;
}

void TReadWriteLock::EndWrite() {
    if (!IsWriter()) return;  // unpaired EndWrite
    if (--WriteDepth_ > 0) return;
    const int reads = std::exchange(WriterReads_, 0);
    Writer_.store(std::thread::id(), std::memory_order_relaxed);
    pthread_rwlock_unlock(&Lock_);
    // Reads begun inside the write and not yet ended carry on as plain reads.
    if (reads > 0) {
        tReadHolds.reserve(tReadHolds.size() + 1);
        pthread_rwlock_rdlock(&Lock_);
        tReadHolds.push_back({this, reads});
    }
}

}  // namespace tessarine
