// TContentSearch: the search through the project's downloaded HTML pages for
// the ones whose visible text holds a term. There is no index: every run
// reads every stored HTML page through the document, in the order of the
// downloaded list, and reports the hits in that order (search/page_examiner.h
// says how one page is examined).
//
// A run (a pass) takes a copy of the list's URLs, then for each link whose
// stored "ContentType" contains "TEXT/HTML" (any case): raises
// OnSearchProgress on the main thread and waits for it (its `cancel` ends the
// pass after this page), reads the page and examines it (failures skip the
// page), and hands a hit to the main thread, which appends it to Hits() and
// raises OnSearchHit. When the pass ends the search is idle again and raises
// OnSearchEnd; Cancel ends it early too. Either way the hits found so far stay.
//
// Progress is raised for the first page and then at most every
// ProgressInterval (50 ms by default, 0 for every page): each event costs the
// pass a round trip through the main loop, which would otherwise take longer
// than reading a page, and a progress box cannot show more anyway.
//
// The pass has two threads: one reads the pages (the document decompresses
// them under its lock) and raises the progress, the other examines them in
// the same order, so reading and examining overlap.
//
// Ownership: the search owns its worker threads; the list, the document and
// the main loop outlive it. Freeing the search stops a running pass and waits
// for it, without raising OnSearchEnd.
//
// Threads: everything on the main thread (the thread of `mainLoop`) except
// Cancel, which any thread may call. The events run on the main thread; set
// them while the search is idle. The pass reads the list under its read lock
// (only to copy the URLs) and the document through its reads, which any
// thread may use.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/links.h"
#include "foundation/main_loop.h"
#include "document/document.h"
#include "search/page_text.h"
#include "search/search_thread.h"

namespace tessarine {

struct TSearchHit {
    std::string Title;    // the page's title, or "no title"
    std::string URL;      // the link's URL
    std::string Snippet;  // from the match to the end of its text piece, at most 250 characters
};

// The page as a progress box shows it: in full below 40 characters,
// otherwise its first 18 characters, "...." and its last 18.
std::string ProgressPageText(std::string_view page);

class TContentSearch {
public:
    using TNotifyEvent = std::function<void(TContentSearch& sender)>;
    // `percent`: pages before this one over all links of the list, rounded;
    // `page`: the URL about to be examined.
    using TProgressEvent = std::function<void(TContentSearch& sender, uint8_t percent, const std::string& page, bool& cancel)>;
    using THitEvent = std::function<void(TContentSearch& sender, const TSearchHit& hit)>;

    // `pages`: the downloaded links; `document`: their stored content.
    TContentSearch(IMainLoop& mainLoop, const TOvelBaseLinks& pages, IOvelDocument& document);
    ~TContentSearch();
    TContentSearch(const TContentSearch&) = delete;
    TContentSearch& operator=(const TContentSearch&) = delete;

    // Starts a pass for `term`: clears the hits, raises OnSearchBegin. False,
    // changing nothing, while a pass runs.
    bool Start(const std::string& term);
    // Any thread: ends the running pass after the current page.
    void Cancel() { Thread_.Terminate(); }
    bool Idle() const { return !Thread_.Running(); }

    // The term of the last pass.
    const std::string& Term() const { return Term_; }
    // The hits of the last pass so far, in list order.
    const std::vector<TSearchHit>& Hits() const { return Hits_; }
    // Any thread: pages of the last pass whose stored content could not be
    // read (they were skipped, so the hits may be incomplete).
    size_t UnreadablePages() const { return Unreadable_.load(std::memory_order_relaxed); }

    // Options of the next pass. Case sensitive: the term is matched exactly
    // instead of through Unicode case folding. ProcessText and ProcessTitle
    // switch the reading of the visible text (without it nothing is found)
    // and of the title (without it every hit has "no title").
    bool CaseSensitive() const { return CaseSensitive_; }
    void SetCaseSensitive(bool value) { CaseSensitive_ = value; }
    bool ProcessText() const { return Options_.Text; }
    void SetProcessText(bool value) { Options_.Text = value; }
    bool ProcessTitle() const { return Options_.Title; }
    void SetProcessTitle(bool value) { Options_.Title = value; }
    // The least time between two progress events (0: one for every page).
    std::chrono::milliseconds ProgressInterval() const { return ProgressInterval_; }
    void SetProgressInterval(std::chrono::milliseconds value) { ProgressInterval_ = value; }

    TNotifyEvent OnSearchBegin;
    TProgressEvent OnSearchProgress;
    THitEvent OnSearchHit;
    TNotifyEvent OnSearchEnd;

private:
    // Pages read ahead of their examination.
    static constexpr size_t kReadAhead = 8;

    struct TPassSettings {
        bool CaseSensitive = false;
        TPageTextOptions Options;
        bool ReportProgress = false;  // OnSearchProgress was set when the pass started
        std::chrono::milliseconds ProgressInterval{0};
    };

    struct TLoadedPage {
        std::string URL;
        std::string ContentType;
        std::string Content;
    };

    // The pages read and not yet examined, in list order, handed from the
    // reading thread to the examining one; at most `capacity` at a time.
    class TLoadedPages {
    public:
        explicit TLoadedPages(size_t capacity) : Capacity_(capacity) {}
        // Waits while full.
        void Push(TLoadedPage page);
        // No more pages will come.
        void Close();
        // Waits for a page; false once closed and empty.
        bool Pop(TLoadedPage& page);

    private:
        const size_t Capacity_;
        std::mutex Mutex_;
        std::condition_variable Changed_;
        std::deque<TLoadedPage> Pages_;
        bool Closed_ = false;
    };

    // The pass, on the worker thread: examines what a reading thread of its
    // own loads.
    void Run(const std::string& term, const TPassSettings& settings);
    // The reading thread: every HTML page of `urls`, with the progress events.
    void ReadPages(const std::vector<std::string>& urls, const TPassSettings& settings, TLoadedPages& loaded);
    // Reading thread: OnSearchProgress on the main thread; true to go on.
    bool Progress(uint8_t percent, const std::string& page);

    const TOvelBaseLinks& Pages_;
    IOvelDocument& Document_;
    std::string Term_;
    std::vector<TSearchHit> Hits_;
    std::atomic<size_t> Unreadable_{0};
    bool CaseSensitive_ = false;
    TPageTextOptions Options_;
    std::chrono::milliseconds ProgressInterval_{50};
    TSearchThread Thread_;  // last: freed (and joined) first
};

}  // namespace tessarine
