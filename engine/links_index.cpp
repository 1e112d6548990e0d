/*
 * Finds links by URL through two hash tables whose chains run through the links' own IndexHooks_.
 * Insert hashes the whole URL and the URL before its query, stores both hashes in the link and
 * puts it at the head of one chain per table; Search then walks a single chain and compares hashes
 * before URLs. The stored hashes let Resize and Unlink work without reading the URL again. Both
 * tables have the same number of buckets, a power of two, so that a mask picks the bucket.
 */
#include "engine/links_index.h"

#include <algorithm>
#include <cstring>

#include "engine/link.h"
#include "foundation/url_functions.h"

namespace tessarine {
namespace {

// Eight bytes with their ASCII lower-case letters made upper case, all at once.
uint64_t UpperWord(uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low7 = x & ~kHigh;
    // Adding 0x1F sets a byte's top bit from 'a' upward (0x61 + 0x1F = 0x80). The top bits were
    // masked off before, so the largest sum is 0x7F + 0x1F = 0x9E and no byte carries into its
    // neighbour.
    const uint64_t atLeastA = low7 + kOnes * (0x80 - 'a');
    const uint64_t aboveZ = low7 + kOnes * (0x80 - 'z' - 1);
    // Bytes that had a top bit of their own, such as those of UTF-8 sequences, are left alone. The
    // mark 0x80 shifted right by two is 0x20, the bit that separates 'a' from 'A'.
    const uint64_t lower = atLeastA & ~aboveZ & ~x & kHigh;
    return x ^ (lower >> 2);
}

// Mixes `text` into `h` eight bytes at a time, its letters folded when `fold`.
uint64_t MixWords(uint64_t h, std::string_view text, bool fold) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        h = (h ^ (fold ? UpperWord(word) : word)) * kMultiplier;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, text.data() + i, text.size() - i);
    // The tail is padded with zeros, so the length is mixed in as well; otherwise a text ending in
    // a zero byte would hash like the same text without it.
    h = (h ^ (fold ? UpperWord(tail) : tail) ^ (static_cast<uint64_t>(text.size()) << 56)) * kMultiplier;
    h ^= h >> 32;
    return h;
}

// A hash of `url` that agrees with SameURL: the scheme and the server
// without regard to case, the rest with it.
uint32_t URLKeyHash(std::string_view url) {
    const size_t folded = URLCaseFreeLength(url);
    // The folding must cover what SameURL ignores: two equal URLs with different hashes would
    // never meet in Search.
    const uint64_t h = MixWords(0x243F6A8885A308D3ull, url.substr(0, folded), true);
    return static_cast<uint32_t>(MixWords(h, url.substr(folded), false));
}

}  // namespace

int CompareLinkKeys(std::string_view a, std::string_view b) {
    // The parts before "?"/"#" first, so that URLs that differ only in their
    // query sort next to each other; then the whole URLs.
    if (const int c = CompareURLs(LinkKeyWithoutQuery(a), LinkKeyWithoutQuery(b))) return c;
    return CompareURLs(a, b);
}

void TLinksIndex::Link(int mode, TOvelLink& link, uint32_t hash) {
    auto& hooks = link.IndexHooks_;
    TOvelLink*& head = Chains_[mode].Buckets[hash & (Chains_[mode].Buckets.size() - 1)];
    hooks.Hash[mode] = hash;
    hooks.Prev[mode] = nullptr;
    hooks.Next[mode] = head;
    // A null Prev marks the head of a chain; Unlink and Remove rely on it.
    if (head != nullptr) head->IndexHooks_.Prev[mode] = &link;
    head = &link;
}

void TLinksIndex::Unlink(int mode, TOvelLink& link) {
    auto& hooks = link.IndexHooks_;
    if (hooks.Prev[mode] != nullptr) {
        hooks.Prev[mode]->IndexHooks_.Next[mode] = hooks.Next[mode];
    } else {
        // Without a predecessor the link heads its chain, so the bucket itself has to move on to
        // the next link.
        Chains_[mode].Buckets[hooks.Hash[mode] & (Chains_[mode].Buckets.size() - 1)] = hooks.Next[mode];
    }
    if (hooks.Next[mode] != nullptr) hooks.Next[mode]->IndexHooks_.Prev[mode] = hooks.Prev[mode];
    hooks.Next[mode] = hooks.Prev[mode] = nullptr;
}

void TLinksIndex::Resize(size_t size) {
    // The links are collected first, because Link overwrites the Next pointers that this walk
    // follows.
    std::vector<TOvelLink*> links;
    links.reserve(Count_);
    for (TOvelLink* head : Chains_[0].Buckets) {
        for (TOvelLink* l = head; l != nullptr; l = l->IndexHooks_.Next[0]) links.push_back(l);
    }
    for (auto& chains : Chains_) std::vector<TOvelLink*>(size, nullptr).swap(chains.Buckets);
    for (TOvelLink* l : links) {
        for (int mode = 0; mode < 2; ++mode) Link(mode, *l, l->IndexHooks_.Hash[mode]);
    }
}

void TLinksIndex::Insert(TOvelLink& link) {
    const std::string_view key = link.URL();
    // Keeps at most one link per bucket on average: the 17th link takes 16 buckets to 32. This
    // also creates the first buckets, which Link needs to mask the hash.
    if (Count_ + 1 > Chains_[0].Buckets.size()) Resize(std::max<size_t>(kMinBuckets, Chains_[0].Buckets.size() * 2));
    Link(0, link, URLKeyHash(key));
    Link(1, link, URLKeyHash(LinkKeyWithoutQuery(key)));
    ++Count_;
}

void TLinksIndex::Remove(TOvelLink& link) {
    const auto& buckets = Chains_[0].Buckets;
    const auto& hooks = link.IndexHooks_;
    // A link without a predecessor is indexed only if it heads its bucket. Unlink leaves Prev
    // null, so a second Remove ends here.
    const bool indexed = hooks.Prev[0] != nullptr ||
                         (!buckets.empty() && buckets[hooks.Hash[0] & (buckets.size() - 1)] == &link);
    if (!indexed) return;
    Unlink(0, link);
    Unlink(1, link);
    --Count_;
    // A list that has emptied (the queue at the end of a crawl) gives its
    // tables back, down to half full.
    const size_t size = buckets.size();
    // With 128 buckets the drop to 15 links shrinks the tables to 32. The distance between this
    // limit and the growth limit keeps alternating inserts and removals from resizing every time.
    if (size > kMinBuckets && Count_ < size / 8) Resize(std::max(kMinBuckets, size / 4));
}

void TLinksIndex::Clear() {
    for (TOvelLink* head : Chains_[0].Buckets) {
        for (TOvelLink* l = head; l != nullptr;) {
            // Read before the hooks are wiped. Wiped hooks keep a later Remove from taking an old
            // Prev for membership.
            TOvelLink* next = l->IndexHooks_.Next[0];
            l->IndexHooks_ = {};
            l = next;
        }
    }
    for (auto& chains : Chains_) chains.Buckets.clear();
    Count_ = 0;
}

TOvelLink* TLinksIndex::Search(int mode, std::string_view url) const {
    // An empty index may have no buckets at all, and size() - 1 would then wrap around.
    if (Count_ == 0) return nullptr;
    mode = mode == 1 ? 1 : 0;
    const std::string_view wanted = mode == 1 ? LinkKeyWithoutQuery(url) : url;
    const uint32_t hash = URLKeyHash(wanted);
    const auto& buckets = Chains_[mode].Buckets;
    TOvelLink* found = nullptr;
    for (TOvelLink* l = buckets[hash & (buckets.size() - 1)]; l != nullptr; l = l->IndexHooks_.Next[mode]) {
        if (l->IndexHooks_.Hash[mode] != hash) continue;
        const std::string_view key = mode == 1 ? LinkKeyWithoutQuery(l->URL()) : std::string_view(l->URL());
        if (!SameURL(key, wanted)) continue;
        if (mode == 1) return l;
        // Equal URLs can lie in the chain in any order, so mode 0 walks it to the end and keeps
        // the lowest position.
        if (found == nullptr || l->Position_ < found->Position_) found = l;
    }
    return found;
}

std::vector<TOvelLink*> TLinksIndex::Entries() const {
    std::vector<TOvelLink*> links;
    links.reserve(Count_);
    for (TOvelLink* head : Chains_[0].Buckets) {
        for (TOvelLink* l = head; l != nullptr; l = l->IndexHooks_.Next[0]) links.push_back(l);
    }
    std::sort(links.begin(), links.end(), [](const TOvelLink* a, const TOvelLink* b) {
        const int c = CompareLinkKeys(a->URL(), b->URL());
        return c != 0 ? c < 0 : a->Position_ < b->Position_;
    });
    return links;
}

}  // namespace tessarine
