// The eight link lists of one download engine and the lock that keeps a
// link in exactly one of them while it moves.
//
// Ownership: owned by the engine (TOvelDownload); each list owns its links.
//
// Threads: every list locks itself (engine/links.h), so reading one needs
// no other lock. Every change of these lists but NewLinks is made under
// `MoveLock`: by the engine's operations (the dispatch on the main thread,
// the fetch outcomes on worker threads, the moves and deletions a user
// asks for on any thread), by the filter thread while it judges one link
// and files it, and by the document while it restores the lists. The
// duplicate test holds it too, so it never sees a link in two lists or in
// none, nothing is queued twice, and the event of a link's insertion is
// always queued before that of its removal. NewLinks is appended to by any
// thread and emptied from its front by the filter thread alone.
// The checker's build (./test --clang) holds every access to a guarded list
// to MoveLock; code that only reads reaches the lists through the engine's
// read-only accessors (engine/download.h).
// Lock order: the thread manager's lock, then MoveLock, then the rules lock
// of the settings, then a list's own lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/links.h"
#include "foundation/thread_annotations.h"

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
    // Recursive: a change's handlers run under it on the changing thread and
    // call the collaborators (engine/download_bindings.h), which must not
    // deadlock should one of them come back into an operation of the engine.
    mutable TRecursiveMutex MoveLock;

    TOvelBaseLinks Ready GUARDED_BY(MoveLock){true};      // downloaded links
    TOvelBaseLinks Working GUARDED_BY(MoveLock){false};   // links being fetched
    TOvelBaseLinks Queue GUARDED_BY(MoveLock){true};      // accepted links waiting, first in first out
    TOvelBaseLinks Failed GUARDED_BY(MoveLock){true};     // links whose fetch failed
    TOvelBaseLinks Emails GUARDED_BY(MoveLock){true};     // mail addresses
    TOvelBaseLinks Ignored GUARDED_BY(MoveLock){true};    // rejected links with their Reason
    TOvelBaseLinks NewLinks{false};                       // links found, not yet judged
    TOvelBaseLinks Reserved GUARDED_BY(MoveLock){true};   // links the document restores with status 6
};

}  // namespace tessarine
