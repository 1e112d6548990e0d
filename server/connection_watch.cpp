#include "server/connection_watch.h"

#include <sys/socket.h>

#include <algorithm>

namespace tessarine {

TConnectionWatch::TConnectionWatch(std::chrono::milliseconds headerDeadline, size_t cap)
    : Deadline_(headerDeadline), Cap_(cap), Watchdog_([this] { Watch(); }) {}

TConnectionWatch::~TConnectionWatch() {
    {
        std::lock_guard lock(Mutex_);
        Stopping_ = true;
    }
    Wake_.notify_all();
    Watchdog_.join();
}

void TConnectionWatch::Opened(const void* key, int fd) {
    std::lock_guard lock(Mutex_);
    Entries_[key] = TEntry{fd, false, false, std::chrono::steady_clock::now()};
    // Past its cap the server accepts no more connections; one slot is kept
    // free by closing a waiting connection as the last but one arrives. The
    // newcomer itself is spared: it has had no time to send its request.
    if (Cap_ > 0 && Entries_.size() + 1 >= Cap_) ShedOneLocked(key);
}

void TConnectionWatch::RequestBegun(const void* key) {
    std::lock_guard lock(Mutex_);
    if (auto found = Entries_.find(key); found != Entries_.end()) found->second.Busy = true;
}

void TConnectionWatch::RequestDone(const void* key) {
    std::lock_guard lock(Mutex_);
    if (auto found = Entries_.find(key); found != Entries_.end()) {
        found->second.Busy = false;
        found->second.Served = true;
        found->second.Since = std::chrono::steady_clock::now();
    }
}

void TConnectionWatch::Closed(const void* key) {
    std::lock_guard lock(Mutex_);
    Entries_.erase(key);
}

bool TConnectionWatch::ShedOneLocked(const void* spared) {
    TEntry* victim = nullptr;
    for (auto& [key, entry] : Entries_) {
        if (entry.Busy || entry.Fd < 0 || key == spared) continue;
        const bool before = victim == nullptr || (entry.Served && !victim->Served) ||
                            (entry.Served == victim->Served && entry.Since < victim->Since);
        if (before) victim = &entry;
    }
    if (victim == nullptr) return false;
    ::shutdown(victim->Fd, SHUT_RDWR);
    victim->Fd = -1;  // shut once; the entry goes when the server reports the close
    return true;
}

void TConnectionWatch::Watch() {
    std::unique_lock lock(Mutex_);
    const auto step = std::min<std::chrono::milliseconds>(Deadline_ / 4 + std::chrono::milliseconds(1),
                                                          std::chrono::seconds(1));
    while (!Wake_.wait_for(lock, step, [this] { return Stopping_; })) {
        const auto expired = std::chrono::steady_clock::now() - Deadline_;
        for (auto& [key, entry] : Entries_) {
            if (entry.Busy || entry.Fd < 0 || entry.Since > expired) continue;
            ::shutdown(entry.Fd, SHUT_RDWR);
            entry.Fd = -1;
        }
    }
}

}  // namespace tessarine
