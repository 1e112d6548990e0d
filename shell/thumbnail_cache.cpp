/*
 * Keeps thumbnails by URL in a hash map, while a list of the same URLs holds the order of use.
 * Lookups and stores move an entry to the list's front, and stores evict from its back. Both
 * containers and the byte total change together under one mutex.
 */
#include "shell/thumbnail_cache.h"

namespace tessarine {

int64_t TThumbnailCache::CostOf(const TOvelThumbImage& entry) {
    return static_cast<int64_t>(entry.Thumbnail.sizeInBytes()) +
           static_cast<int64_t>(entry.Link.size() * 2 + entry.FileName.size() + entry.FormatName.size() +
                                entry.Caption.size() + sizeof(TOvelThumbImage));
}

std::optional<TOvelThumbImage> TThumbnailCache::Find(const std::string& url) {
    std::lock_guard lock(Mutex_);
    const auto found = Entries_.find(url);
    if (found == Entries_.end()) return std::nullopt;
    // splice relinks the existing list node, so the Place iterator kept in the entry stays valid.
    Order_.splice(Order_.begin(), Order_, found->second.Place);
    return found->second.Value;
}

void TThumbnailCache::Put(const TOvelThumbImage& entry) {
    const int64_t cost = CostOf(entry);
    std::lock_guard lock(Mutex_);
    const auto old = Entries_.find(entry.Link);
    // The old entry goes even when its successor is too large to keep, so it cannot be found
    // afterwards.
    if (old != Entries_.end()) {
        Bytes_ -= CostOf(old->second.Value);
        Order_.erase(old->second.Place);
        Entries_.erase(old);
    }
    if (cost > Bound_) return;
    // With a bound of 100, 90 held and a cost of 30, entries go until at most 70 remain.
    while (Bytes_ + cost > Bound_ && !Order_.empty()) {
        const auto last = Entries_.find(Order_.back());
        Bytes_ -= CostOf(last->second.Value);
        Entries_.erase(last);
        Order_.pop_back();
    }
    Order_.push_front(entry.Link);
    Entries_.emplace(entry.Link, TEntry{entry, Order_.begin()});
    Bytes_ += cost;
    Peak_ = std::max(Peak_, Bytes_);
}

void TThumbnailCache::Clear() {
    std::lock_guard lock(Mutex_);
    Entries_.clear();
    Order_.clear();
    Bytes_ = 0;
}

int64_t TThumbnailCache::Bytes() const {
    std::lock_guard lock(Mutex_);
    return Bytes_;
}

size_t TThumbnailCache::Count() const {
    std::lock_guard lock(Mutex_);
    return Entries_.size();
}

int64_t TThumbnailCache::PeakBytes() const {
    std::lock_guard lock(Mutex_);
    return Peak_;
}

}  // namespace tessarine
