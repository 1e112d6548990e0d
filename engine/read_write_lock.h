// TReadWriteLock: the many-readers/one-writer lock of a link list.
//
// Any number of threads read at once; a writer excludes everybody else, and
// waiting writers go before new readers so that a steady stream of lookups
// cannot starve them. Both sides are re-entrant: a reader may read again, and
// the writing thread may read and write again on its own thread (list
// handlers run under the write lock and read the list). A thread that holds
// the lock only for reading cannot start writing it: that would deadlock with
// any other reader doing the same, so BeginWrite throws std::logic_error.
//
// Begin/End calls must pair up on the thread that made them; TReadGuard and
// TWriteGuard do that for a scope.
#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

namespace tessarine {

class TReadWriteLock {
public:
    TReadWriteLock();
    ~TReadWriteLock();
    TReadWriteLock(const TReadWriteLock&) = delete;
    TReadWriteLock& operator=(const TReadWriteLock&) = delete;

    void BeginRead();
    void EndRead();
    void BeginWrite();
    void EndWrite();

    // Whether the calling thread holds the lock for writing.
    bool IsWriter() const { return Writer_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    pthread_rwlock_t Lock_;
    // The thread that holds the lock for writing; only that thread sets it
    // to itself, so a relaxed comparison with the calling thread is exact.
    std::atomic<std::thread::id> Writer_{};
    int WriteDepth_ = 0;   // writer thread only
    int WriterReads_ = 0;  // reads begun by the writer thread, writer only
};

class TReadGuard {
public:
    explicit TReadGuard(TReadWriteLock& lock) : Lock_(lock) { Lock_.BeginRead(); }
    ~TReadGuard() { Lock_.EndRead(); }
    TReadGuard(const TReadGuard&) = delete;
    TReadGuard& operator=(const TReadGuard&) = delete;

private:
    TReadWriteLock& Lock_;
};

class TWriteGuard {
public:
    explicit TWriteGuard(TReadWriteLock& lock) : Lock_(lock) { Lock_.BeginWrite(); }
    ~TWriteGuard() { Lock_.EndWrite(); }
    TWriteGuard(const TWriteGuard&) = delete;
    TWriteGuard& operator=(const TWriteGuard&) = delete;

private:
    TReadWriteLock& Lock_;
};

}  // namespace tessarine
