// The eight link lists of one download engine and the lock that keeps a
// link in exactly one of them while it moves.
//
// Ownership: owned by the engine (TOvelDownload); each list owns its links.
//
// Threads: every list locks itself (engine/links.h). Every change of these
// lists but NewLinks is made under `MoveLock`: by whoever moves a link from
// one list to another (the dispatch on the main thread, the fetch outcomes
// on worker threads), by the filter thread while it judges one link and
// files it, and by anyone else who adds or removes links. So a link is never
// seen in no list by the duplicate test, nothing is queued twice, and the
// event of a link's insertion is always queued before that of its removal.
// Lock order: the thread manager's lock, then MoveLock, then the rules lock
// of TLinkAcceptance, then a list's own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "engine/links.h"

namespace tessarine {

// The document status of a link in each list.
enum TOvelDocLinkStatus : uint8_t {
    kStatusReady = 0,
    kStatusQueue = 1,
    kStatusFailed = 2,
    kStatusIgnored = 3,
    kStatusEmail = 4,
    kStatusReserved = 6,
};

// The document key of a downloaded link's download time (days since
// 1899-12-30, UTC, as its "LASTMODIFIED").
inline constexpr std::string_view kDownloadedKey = "DOWNLOADED";

struct TOvelDownloadLists {
    TOvelBaseLinks Ready{true};      // downloaded links
    TOvelBaseLinks Working{false};   // links being fetched
    TOvelBaseLinks Queue{true};      // accepted links waiting, first in first out
    TOvelBaseLinks Failed{true};     // links whose fetch failed
    TOvelBaseLinks Emails{true};     // mail addresses
    TOvelBaseLinks Ignored{true};    // rejected links with their Reason
    TOvelBaseLinks NewLinks{false};  // links found, not yet judged
    TOvelBaseLinks Reserved{true};   // links the document restores with status 6

    std::recursive_mutex MoveLock;
};

}  // namespace tessarine
