// TLinksIndex: the links of one list by URL, so that the duplicate test run
// for every link found on every page against several lists costs about the
// same whatever the size of the list.
//
// Two hash tables with chains threaded through the links themselves: one by
// the whole URL (lookup mode 0), one by the URL before its "?" or "#" (mode
// 1), both comparing URLs as SameURL does: scheme and server without regard
// to case, path and query with it. A link is found again in constant time on
// average, inserting and removing cost the same, and memory grows by a few
// bytes per link. The sorted order of the links by URL is still available as
// a snapshot (Entries), for whoever wants to walk them in that order.
//
// The index hashes each link's URL() when it goes in; a link therefore
// leaves the index while its URL changes and comes back after it (TOvelLink
// does this itself).
//
// Not thread-safe on its own: the owning list's lock guards it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tessarine {

class TOvelLink;

class TLinksIndex {
public:
    void Insert(TOvelLink& link);
    // Takes `link` out; nothing happens when it is not in the index.
    void Remove(TOvelLink& link);
    void Clear();

    int Count() const { return static_cast<int>(Count_); }

    // Mode 0: the link whose URL is the same as `url` (SameURL; the
    // earliest in its list when there are several). Mode 1: a link whose URL
    // before "?" and "#" equals that part of `url` (the latest added when
    // there are several). Any other mode counts as 0. nullptr when none.
    TOvelLink* Search(std::string_view url) const { return Search(0, url); }
    TOvelLink* Search(int mode, std::string_view url) const;

    // The indexed links sorted by URL (CompareLinkKeys), equal URLs in list
    // order. A copy: it costs a sort and does not follow later changes.
    std::vector<TOvelLink*> Entries() const;

private:
    // One hash table of the two, its chains running through the links.
    struct TChains {
        std::vector<TOvelLink*> Buckets;  // chain heads; size a power of two
    };

    void Link(int mode, TOvelLink& link, uint32_t hash);
    void Unlink(int mode, TOvelLink& link);
    // Rehashes into `size` buckets (a power of two) per table.
    void Resize(size_t size);

    static constexpr size_t kMinBuckets = 16;

    TChains Chains_[2];
    size_t Count_ = 0;
};

// The index order (CompareURLs): first by the part before "?" or "#", then
// by the whole URL, so that URLs that differ only in query or
// fragment sort next to each other. <0, 0 or >0 like strcmp.
int CompareLinkKeys(std::string_view a, std::string_view b);

// The part of a URL that lookup mode 1 compares: before its first "?" or "#".
inline std::string_view LinkKeyWithoutQuery(std::string_view url) {
    return url.substr(0, url.find_first_of("?#"));
}

}  // namespace tessarine
