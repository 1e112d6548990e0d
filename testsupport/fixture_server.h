// An in-process HTTP server for network tests. It listens on 127.0.0.1 on a
// free port, answers from scripted routes and records every request it saw.
// Routes can delay, drop the connection, send short, chunked or
// close-delimited bodies, gzip the body and demand basic authentication.
//
// Thread safety: every method may be called from any thread; handlers run on
// the server's connection threads (one per connection).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/loopback_http_server.h"

namespace tessarine::testing {

struct TFixtureRequest {
    std::string Method;
    std::string Target;  // the request target as sent: path and query, not decoded
    std::string Path;    // Target before "?"
    std::string Query;   // Target after "?" (without it), empty when none
    std::vector<std::pair<std::string, std::string>> Headers;
    std::chrono::steady_clock::time_point Arrived;

    // The value of a request header (name without regard to case), empty when absent.
    std::string Header(const std::string& name) const;
};

struct TFixtureResponse {
    int Status = 200;
    std::string ContentType = "text/html";
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;

    std::chrono::milliseconds Delay{0};  // before the response is sent
    bool HangUntilStopped = false;       // never answer (until the server stops)
    bool Drop = false;                   // close the connection without a response
    bool Chunked = false;                // no Content-Length, chunked transfer encoding
    bool CloseDelimited = false;         // HTTP/1.0 style: no length, body ends at close
    std::optional<uint64_t> AnnouncedLength;  // Content-Length sent; a longer value than the
                                              // body gives a short body and a closed connection
    bool Gzip = false;                   // compress the body, "Content-Encoding: gzip"
    std::optional<size_t> HangAfterBytes;  // send that much of the body (announced whole, or
                                           // chunked), then hang until the server stops
    // A body made as it is sent and never held whole: `Generated` bytes of
    // filler (no end when `Endless`), announced unless compressed or
    // endless. With GzipZeros the filler is zeros sent gzip-compressed, a
    // stream about a thousandth of its expanded size. DripEvery sends one
    // byte per interval (a slow transfer whose progress can be watched).
    std::optional<uint64_t> Generated;
    bool Endless = false;
    bool GzipZeros = false;
    std::chrono::milliseconds DripEvery{0};
    std::string RequireUser;             // when set, basic authentication with these
    std::string RequirePassword;         // credentials, else 401 with a realm

    static TFixtureResponse Html(std::string body) { return Text("text/html", std::move(body)); }
    static TFixtureResponse Text(std::string type, std::string body);
    static TFixtureResponse Redirect(int status, std::string location);
    static TFixtureResponse NotFound();
};

class TFixtureServer {
public:
    using THandler = std::function<TFixtureResponse(const TFixtureRequest&)>;

    TFixtureServer();  // starts listening; throws when it cannot
    ~TFixtureServer();
    TFixtureServer(const TFixtureServer&) = delete;
    TFixtureServer& operator=(const TFixtureServer&) = delete;

    // The port it listens on (kept after Stop).
    uint16_t Port() const { return Port_; }
    // "http://127.0.0.1:PORT" followed by `path` (which should start with "/").
    std::string URL(const std::string& path = "/") const;

    // A route answers requests whose target equals `target` exactly, or whose
    // path equals it when no exact target route exists. Later routes replace
    // earlier ones of the same target.
    void Route(const std::string& target, TFixtureResponse response);
    void Route(const std::string& target, THandler handler);
    // Answers everything no route matches (the default is 404).
    void SetFallback(THandler handler);

    std::vector<TFixtureRequest> Requests() const;
    size_t RequestCount() const;
    size_t RequestCount(const std::string& path) const;  // requests of that path
    // The most requests that were being answered at once: from arrival until
    // the whole response is queued (for a response that hangs halfway, until
    // it ends). A client can never be seen running more requests than it has
    // in flight.
    int MaxConcurrent() const { return MaxConcurrent_.load(); }
    // TCP connections accepted so far (keep-alive reuse shows as fewer
    // connections than requests).
    size_t ConnectionCount() const { return Http_.ConnectionCount(); }
    int Active() const { return Active_.load(); }
    void ResetRecords();

    // Stops listening and releases hanging handlers; called by the destructor.
    void Stop();

private:
    // Counts a request as running while it lives.
    struct TRunning;

    THttpReply Answer(const THttpRequest& request);
    TFixtureResponse Lookup(const TFixtureRequest& request);
    // The reply that sends `response`; `running` goes with a body that hangs.
    THttpReply Reply(const TFixtureResponse& response, std::shared_ptr<TRunning> running);
    // Waits out the response's delay; false when the server stops meanwhile.
    bool WaitDelay(const TFixtureResponse& response);
    // Blocks until the server stops.
    void WaitForStop();
    // Waits `interval`; false when the server stops meanwhile.
    bool Pause(std::chrono::milliseconds interval);
    void Record(const TFixtureRequest& request);
    void Enter();
    void Leave() { --Active_; }

    uint16_t Port_ = 0;
    mutable std::mutex Mutex_;
    std::condition_variable StopSignal_;
    bool Stopping_ = false;
    std::map<std::string, THandler> Routes_;
    THandler Fallback_;
    std::vector<TFixtureRequest> Requests_;
    std::atomic<int> Active_{0};
    std::atomic<int> MaxConcurrent_{0};
    TLoopbackHttpServer Http_;  // last: its threads end before the rest goes
};

}  // namespace tessarine::testing
