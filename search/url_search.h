// TUrlSearch: the search for links whose URL contains a text, across the
// project's ready, queued, failed and ignored lists (in that order).
//
// A run walks the four lists, each under its read lock, and keeps a row for
// every link whose URL contains the text: exactly when case sensitive,
// otherwise with both upper-cased (ASCII). An empty text matches nothing.
// Rows reach the main thread in batches: with every change of the rounded
// percentage (links done over the links of all four lists) and at the end,
// so a run over a huge project queues at most about a hundred tasks.
//
// Ownership: the search owns its worker thread; the engine and the main loop
// outlive it. Freeing it stops a running search and waits for it, without
// raising OnSearchEnd.
//
// Threads: everything on the main thread (the thread of `mainLoop`) except
// Cancel, which any thread may call. The events run on the main thread; set
// them while the search is idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download.h"
#include "foundation/main_loop.h"
#include "search/search_thread.h"

namespace tessarine {

// The lists in the order they are searched; also the row's icon number.
enum TUrlSearchList : uint8_t { uslReady = 0, uslQueue = 1, uslFailed = 2, uslIgnored = 3 };

// "Ready", "Queue", "Failed" or "Ignored".
std::string_view UrlSearchListName(TUrlSearchList list);
// The status text after a search: the count followed by " records found".
std::string RecordsFoundText(size_t count);

// One found link. The row names the link by URL and list rather than holding
// on to it: the engine may move or free the link while the rows are shown.
struct TUrlSearchRow {
    std::string URL;
    TUrlSearchList List = uslReady;
    int32_t Level = 0;
    std::string Page;
};

class TUrlSearch {
public:
    using TNotifyEvent = std::function<void(TUrlSearch& sender)>;
    using TProgressEvent = std::function<void(TUrlSearch& sender, uint8_t percent)>;
    // `first`: the position in Rows() of the first row of the batch.
    using TRowsEvent = std::function<void(TUrlSearch& sender, size_t first)>;

    TUrlSearch(IMainLoop& mainLoop, TOvelDownload& engine);
    ~TUrlSearch();
    TUrlSearch(const TUrlSearch&) = delete;
    TUrlSearch& operator=(const TUrlSearch&) = delete;

    // Starts a search: clears the rows, raises OnSearchBegin. False,
    // changing nothing, while a search runs.
    bool Start(const std::string& text, bool caseSensitive);
    // Any thread: ends the running search at the next link.
    void Cancel() { Thread_.Terminate(); }
    bool Idle() const { return !Thread_.Running(); }

    const std::vector<TUrlSearchRow>& Rows() const { return Rows_; }

    TNotifyEvent OnSearchBegin;
    TProgressEvent OnSearchProgress;
    TRowsEvent OnRowsFound;
    TNotifyEvent OnSearchEnd;

private:
    void Run(const std::string& text, bool caseSensitive);
    // Worker thread: hands `rows` (emptied) and the percentage to the main thread.
    void Deliver(std::vector<TUrlSearchRow>& rows, uint8_t percent);

    TOvelDownload& Engine_;
    std::vector<TUrlSearchRow> Rows_;
    TSearchThread Thread_;  // last: freed (and joined) first
};

}  // namespace tessarine
