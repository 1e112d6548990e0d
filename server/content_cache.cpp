/*
 * Keeps entries in a list ordered by last use, with a map that finds them by key, and changes both
 * together under the mutex, Used_ being the sum of their costs. Find moves a hit to the front;
 * Store evicts from the back. Erase and EvictToFit take no lock, as their callers hold it.
 */
#include "server/content_cache.h"

namespace tessarine {
namespace {

// Bookkeeping per entry besides its bytes (list node, map node, key).
constexpr size_t kEntryOverhead = 256;

}  // namespace

TContentCache::TContentCache(size_t capacityBytes) : Capacity_(capacityBytes) {}

std::optional<TServedContent> TContentCache::Find(std::string_view key, uint64_t stamp) {
    std::lock_guard lock(Mutex_);
    const auto found = Index_.find(key);
    if (found == Index_.end()) return std::nullopt;
    const TEntries::iterator entry = found->second;
    if (entry->Stamp != stamp) {
        Erase(entry);
        return std::nullopt;
    }
    Entries_.splice(Entries_.begin(), Entries_, entry);
    return entry->Content;
}

void TContentCache::Store(std::string_view key, uint64_t stamp, TServedContent content) {
    const size_t size = content.Bytes ? content.Bytes->size() : 0;
    const size_t cost = size + content.ContentType.size() + key.size() + kEntryOverhead;
    std::lock_guard lock(Mutex_);
    if (const auto found = Index_.find(key); found != Index_.end()) Erase(found->second);
    // The key's old entry is already gone here, so an oversized replacement leaves no outdated
    // one. With a capacity of 33100 the limit is 8275.
    if (cost > Capacity_ / 4) return;
    EvictToFit(cost);
    Entries_.push_front(TEntry{std::string(key), stamp, std::move(content), cost});
    Index_.emplace(Entries_.front().Key, Entries_.begin());
    Used_ += cost;
}

void TContentCache::Clear() {
    std::lock_guard lock(Mutex_);
    Index_.clear();
    Entries_.clear();
    Used_ = 0;
}

size_t TContentCache::Count() const {
    std::lock_guard lock(Mutex_);
    return Entries_.size();
}

size_t TContentCache::UsedBytes() const {
    std::lock_guard lock(Mutex_);
    return Used_;
}

void TContentCache::Erase(TEntries::iterator entry) {
    Used_ -= entry->Cost;
    // The map goes first: its key is a view of the string that dies with the list node.
    Index_.erase(entry->Key);
    Entries_.erase(entry);
}

void TContentCache::EvictToFit(size_t cost) {
    while (!Entries_.empty() && Used_ + cost > Capacity_) Erase(std::prev(Entries_.end()));
}

}  // namespace tessarine
