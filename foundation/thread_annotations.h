// Clang's thread-safety attributes, and locks that carry them.
//
// The attributes say which lock guards a field and which locks a function
// needs, takes or must not hold; clang checks them at compile time with
// -Wthread-safety (./test --clang). Other compilers see nothing: every macro
// is empty there.
//
// The standard library's mutexes carry no attributes in libstdc++, so a
// field that names its lock uses the wrappers below, and the scoped guards
// below instead of std::lock_guard, std::unique_lock and std::shared_lock.
//
// Threads: each lock may be used from any thread, like the standard one it
// wraps.
#pragma once

#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define THREAD_ANNOTATION(x) __attribute__((x))
#else
#define THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) THREAD_ANNOTATION(pt_guarded_by(lock))
#define ACQUIRED_BEFORE(...) THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(lock) THREAD_ANNOTATION(lock_returned(lock))
#define NO_THREAD_SAFETY_ANALYSIS THREAD_ANNOTATION(no_thread_safety_analysis)

namespace tessarine {

// std::mutex.
class CAPABILITY("mutex") TMutex {
public:
    void lock() ACQUIRE() { Mutex_.lock(); }
    void unlock() RELEASE() { Mutex_.unlock(); }

private:
    std::mutex Mutex_;
};

// std::recursive_mutex. The checker does not model re-entry: code that
// already holds the lock calls a function marked REQUIRES instead of one
// that takes it again.
class CAPABILITY("mutex") TRecursiveMutex {
public:
    void lock() ACQUIRE() { Mutex_.lock(); }
    void unlock() RELEASE() { Mutex_.unlock(); }

private:
    std::recursive_mutex Mutex_;
};

// std::shared_mutex: many readers or one writer.
class CAPABILITY("shared mutex") TSharedMutex {
public:
    void lock() ACQUIRE() { Mutex_.lock(); }
    void unlock() RELEASE() { Mutex_.unlock(); }
    void lock_shared() ACQUIRE_SHARED() { Mutex_.lock_shared(); }
    void unlock_shared() RELEASE_SHARED() { Mutex_.unlock_shared(); }

private:
    std::shared_mutex Mutex_;
};

// Holds `Lock` exclusively for a scope.
template <class Lock>
class SCOPED_CAPABILITY TLockGuard {
public:
    explicit TLockGuard(Lock& lock) ACQUIRE(lock) : Lock_(lock) { Lock_.lock(); }
    ~TLockGuard() RELEASE() { Lock_.unlock(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;

private:
    Lock& Lock_;
};

// Holds `Lock` exclusively for a scope, like std::unique_lock: a
// std::condition_variable_any may let it go while it waits (the checker
// takes it as held throughout).
template <class Lock>
class SCOPED_CAPABILITY TUniqueLock {
public:
    explicit TUniqueLock(Lock& lock) ACQUIRE(lock) : Lock_(lock) { Lock_.lock(); }
    ~TUniqueLock() RELEASE() {
        if (Held_) Lock_.unlock();
    }
    TUniqueLock(const TUniqueLock&) = delete;
    TUniqueLock& operator=(const TUniqueLock&) = delete;
    void lock() ACQUIRE() {
        Lock_.lock();
        Held_ = true;
    }
    void unlock() RELEASE() {
        Held_ = false;
        Lock_.unlock();
    }

private:
    Lock& Lock_;
    bool Held_ = true;
};

// Holds a TSharedMutex for reading for a scope.
class SCOPED_CAPABILITY TSharedLockGuard {
public:
    explicit TSharedLockGuard(TSharedMutex& lock) ACQUIRE_SHARED(lock) : Lock_(lock) { Lock_.lock_shared(); }
    ~TSharedLockGuard() RELEASE() { Lock_.unlock_shared(); }
    TSharedLockGuard(const TSharedLockGuard&) = delete;
    TSharedLockGuard& operator=(const TSharedLockGuard&) = delete;

private:
    TSharedMutex& Lock_;
};

}  // namespace tessarine
