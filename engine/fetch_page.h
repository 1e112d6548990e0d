// TOvelPage: one fetch in progress. It holds the link being fetched, an HTTP
// connection, an FTP connection and the analyser of the fetched HTML, records
// the outcome (PageState) and hands the result to OnPageDone: the stored form
// of an analysed HTML page, the body of anything else, or the page written
// in its place (redirection, "Page Ignored").
//
// Ownership: the thread manager creates a page per fetch and frees it on the
// main thread once its end has been reported; the page owns its link copy,
// its connections and its analyser. Destroying a page aborts whatever still
// runs and waits for it; handlers are then no longer called. A page must not
// be destroyed from one of its own handlers.
//
// Threads: Start, SetPriority, Abort, Wait and the destructor on the main
// thread. OnPageDone runs on the thread that finished the work (a connection
// thread or the content thread). The members under "for the connections"
// are called by the connections' worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/ftp_connection.h"
#include "engine/http_connection.h"
#include "engine/link.h"
#include "engine/page_analyzer.h"
#include "foundation/body_buffer.h"
#include "settings/settings_types.h"

namespace tessarine {

class TOvelTransferShare;

// The outcome of a fetch (stored as one byte).
enum TOvelPageState : uint8_t {
    epsNone = 0,
    epsDone = 1,
    epsIgnored = 2,
    epsRedirected = 3,
    epsAborted = 4,
    epsFailed = 5,
};

class TOvelPage {
public:
    // `stream` is the content for the document; the handler may move it away.
    using TPageDoneEvent = std::function<void(TOvelPage& page, TBodyBuffer& stream, TOvelLink& link)>;

    // The largest HTML page or style sheet that is analysed: the analyser
    // needs the whole text in memory, and its stored form beside it. A larger
    // one is kept as it came, unanalysed, like any other file: a hostile
    // server's endless "page" must not take the machine's memory.
    static constexpr uint64_t kLargestAnalysedPage = uint64_t{64} << 20;

    // `share` (may be null) goes to both connections.
    explicit TOvelPage(std::shared_ptr<TOvelTransferShare> share = nullptr);
    ~TOvelPage();
    TOvelPage(const TOvelPage&) = delete;
    TOvelPage& operator=(const TOvelPage&) = delete;

    // Takes a copy of `link` when neither connection runs and no analysis
    // runs: its URL and level, and the URL as the analyser's base (the
    // analyser gives the links it finds level + 1). The caller then starts
    // Connection(). False when the page is busy.
    bool Start(const TOvelLink& link);
    // For both connections and the analyser; also while they run.
    void SetPriority(TThreadPriority priority);
    TThreadPriority Priority() const { return Priority_; }
    // Aborts the HTTP connection when it runs, else the FTP connection when
    // it runs, else the analysis. The page then completes as aborted.
    void Abort();
    // A connection or the analysis is busy.
    bool Running() const;
    // Waits until the connections and the analysis have ended.
    void Wait();

    TOvelPageState PageState() const { return State_.load(std::memory_order_acquire); }
    TOvelLink& Link() { return *Link_; }
    const std::string& URL() const { return URL_; }
    int32_t Level() const { return Level_; }

    // Whether the URL is fetched by FTP (an ftp:// URL); every other URL
    // goes by HTTP. The one place that chooses between the two.
    bool FetchesByFTP() const;
    // The connection that fetches the URL: FTP() or HTTP().
    TOvelConnection& Connection();

    TOvelHTTPConnection& HTTP() { return HTTP_; }
    TOvelFTPConnection& FTP() { return FTP_; }
    TOvelContent& Content() { return Content_; }

    TPageDoneEvent OnPageDone;

    // For the connections.
    void SetPageState(TOvelPageState state) { State_.store(state, std::memory_order_release); }
    // Hands `stream` to OnPageDone.
    void Complete(TBodyBuffer&& stream);
    void Complete(std::string&& stream) { Complete(TBodyBuffer(std::move(stream))); }
    // Has the analyser turn the HTML `body` (a style sheet when `styleSheet`)
    // into its stored form, which then
    // goes to OnPageDone (an abort requested meanwhile completes as aborted).
    // The last step of a connection's thread: the analysis runs on that
    // thread once the connection's work has returned. A body larger than
    // kLargestAnalysedPage goes to OnPageDone as it is.
    void Analyze(TBodyBuffer&& body, bool styleSheet = false);
    // The aborted notification of a connection or the analyser: state
    // aborted, and `buffer` to OnPageDone.
    void NotifyAborted(TBodyBuffer& buffer);

private:
    void RaisePageDone(TBodyBuffer& stream);

    std::unique_ptr<TOvelLink> Link_;
    std::string URL_;
    int32_t Level_ = 0;
    TThreadPriority Priority_ = tpNormal;
    std::atomic<TOvelPageState> State_{epsNone};
    std::atomic<bool> AbortRequested_{false};
    std::atomic<bool> Closing_{false};  // the destructor runs: no more OnPageDone
    // The analyser is declared before the connections, which hand it their body.
    TOvelContent Content_;
    TOvelHTTPConnection HTTP_;
    TOvelFTPConnection FTP_;
};

}  // namespace tessarine
