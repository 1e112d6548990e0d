// TContentCache: the stored bytes of recently served resources, so that a
// page or picture asked for again is not read (and unpacked) from the project
// file once more. Every entry carries the stamp it was read under; the owner
// passes the current stamp with each lookup, and an entry of another stamp
// is stale and dropped. The least recently used entries go first when the
// byte budget is full; a resource over a quarter of the budget is not kept.
//
// Threads: every operation from any thread (one internal lock, held only for
// the map operations). Bytes are shared: a reader keeps its copy alive after
// the entry is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessarine {

struct TServedContent {
    std::shared_ptr<const std::string> Bytes;
    std::string ContentType;
};

class TContentCache {
public:
    explicit TContentCache(size_t capacityBytes);
    TContentCache(const TContentCache&) = delete;
    TContentCache& operator=(const TContentCache&) = delete;

    // The entry of `key` read under `stamp`, or none.
    std::optional<TServedContent> Find(std::string_view key, uint64_t stamp);
    // Keeps `content` for `key` (replacing an entry of that key).
    void Store(std::string_view key, uint64_t stamp, TServedContent content);
    void Clear();

    size_t Count() const;
    size_t UsedBytes() const;

private:
    struct TEntry {
        std::string Key;
        uint64_t Stamp;
        TServedContent Content;
        size_t Cost;
    };
    using TEntries = std::list<TEntry>;

    // Both under Mutex_.
    void Erase(TEntries::iterator entry);
    void EvictToFit(size_t cost);

    const size_t Capacity_;
    mutable std::mutex Mutex_;
    TEntries Entries_;  // most recently used first
    std::unordered_map<std::string_view, TEntries::iterator> Index_;  // keys point into Entries_
    size_t Used_ = 0;
};

}  // namespace tessarine
