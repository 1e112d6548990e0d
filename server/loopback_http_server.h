// TLoopbackHttpServer: the one HTTP/1.1 server of the program, on 127.0.0.1
// only. It hands every request to one handler and sends back what it
// returns. The project server (TOvelServer), the executable export's viewer,
// the command line's sample-site server and the tests' fixture server all
// run on it; each adds only its own answers.
//
// It listens on the loop-back address only, so nothing it serves is reachable
// from the network. The port is the first of a range on which listening
// succeeds (a port held by another program, or below 1024 for an unprivileged
// user, is skipped; port 0: one the system picks). The handler sees the
// request target exactly as sent (not decoded, query included), so that the
// target can be used as a key, and the decoded path beside it.
//
// Requests are answered on the server's connection threads (one per
// connection), several at a time, up to THttpLimits::Connections at once. A
// request body (a form post) is read and dropped before the handler runs.
// Bad requests (a request line or headers over the per-connection memory
// limit, malformed syntax) are answered 4xx by the server library itself and
// never reach the handler. An exception from the handler becomes a 500 reply.
// Connections waiting for a request are shed (server/connection_watch.h), so
// clients that trickle their headers cannot keep others out.
// A reply to HEAD goes out without its body.
//
// Ownership: owns the listening daemon and its threads.
// Threads: Start, Stop and destruction on one thread (the owner's); Running,
// Port, BaseURL and ConnectionCount from any thread. The handler is set at
// construction and runs on connection threads; Stop waits until every
// handler call returned and every reply body was released.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace tessarine {

class TConnectionWatch;

using THttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the handler sees it. Valid only during the handler call:
// the headers are read from the connection when asked for.
class THttpRequest {
public:
    std::string Method;         // as sent: "GET", "HEAD", "POST" ...
    std::string Target;         // the request target as sent: not decoded, query included
    std::string Path;           // the target's path, percent-decoded, without the query
    std::string ClientAddress;  // the peer's address as text ("127.0.0.1")

    // The value of a request header (name without regard to case), empty
    // when absent.
    std::string Header(std::string_view name) const;
    // Every request header, in the order received.
    THttpHeaders Headers() const;

private:
    friend class TLoopbackHttpServer;
    MHD_Connection* Connection_ = nullptr;
};

// A reply body produced piece by piece (a large or slow body).
struct THttpBodyStream {
    // Return values of Read besides a byte count.
    static constexpr long kEnd = -1;   // the body is complete
    static constexpr long kFail = -2;  // break the connection off here
    // Fills up to `max` bytes of the body from `position` into `buffer` and
    // returns how many (more than zero), or kEnd or kFail. Runs on the
    // connection's thread and may block.
    std::function<long(uint64_t position, char* buffer, size_t max)> Read;
    // The length sent as Content-Length; none: chunked, or up to the
    // connection's close for an Http10 reply.
    std::optional<uint64_t> Size;
};

struct THttpReply {
    int Status = 200;
    std::string ContentType;  // no Content-Type header when empty
    // Shared, so that a body kept in a cache goes out without a copy. Null: empty body.
    std::shared_ptr<const std::string> Body;
    // When set, the body comes from it instead of Body.
    std::shared_ptr<THttpBodyStream> Stream;
    THttpHeaders Headers;
    // Close the connection without any answer.
    bool Drop = false;
    // Answer as an HTTP/1.0 server: a stream without a size ends at the close.
    bool Http10 = false;

    static THttpReply Of(int status, std::string contentType, std::string body);
};

enum class THttpStartResult {
    Started,
    NoAdapter,        // the loop-back address cannot be bound at all
    NoPortAvailable,  // listening failed on every port of the range
};

// What the server admits.
struct THttpLimits {
    // Connections at once. As the count reaches it, the connection that has
    // waited longest for a request is closed to make room; new connections
    // are refused only at twice this many (closed ones not yet cleaned up).
    unsigned Connections = 512;
    // Connections waiting to be accepted.
    unsigned ListenBacklog = 256;
    // Idle connections are closed after this many seconds, so that clients
    // that connect and say nothing cannot hold connections for ever.
    unsigned IdleTimeoutSeconds = 30;
    // A connection waiting for a request (new, or kept alive after one) is
    // closed after this long, however steadily it trickles header bytes; and
    // at the cap the one waiting longest makes room for a new one.
    std::chrono::milliseconds HeaderDeadline{5000};
    // Bytes a connection may use for its request line and headers; a longer
    // request is refused by the server library.
    size_t RequestMemory = 32 * 1024;
};

class TLoopbackHttpServer {
public:
    // The version of the HTTP server library loaded at run time ("1.0.1").
    static std::string LibraryVersion();

    using THandler = std::function<THttpReply(const THttpRequest&)>;

    // `serverName` goes out as the Server header of every reply (none when
    // empty).
    TLoopbackHttpServer(std::string serverName, THandler handler, THttpLimits limits = {});
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    // Listens on the first port from `firstPort` to `lastPort` on which
    // listening succeeds (port 0: one the system picks). Stops first when
    // running.
    THttpStartResult Start(uint16_t firstPort, uint16_t lastPort);
    // Stops listening, closes every connection and waits for the handlers.
    void Stop();

    bool Running() const { return Port_.load() != 0; }
    // 0 when not running.
    uint16_t Port() const { return Port_.load(); }
    // "http://127.0.0.1:PORT/"; empty when not running.
    std::string BaseURL() const;
    // TCP connections accepted so far (keep-alive reuse shows as fewer
    // connections than requests).
    size_t ConnectionCount() const { return Connections_.load(); }

private:
    struct TCallbacks;

    // The daemon listening on `port`, or null when that port cannot be used.
    MHD_Daemon* StartOn(uint16_t port);

    const std::string ServerName_;
    const THandler Handler_;
    const THttpLimits Limits_;
    MHD_Daemon* Daemon_ = nullptr;
    std::unique_ptr<TConnectionWatch> Watch_;  // while running; outlives the daemon's threads
    std::atomic<uint16_t> Port_{0};
    std::atomic<size_t> Connections_{0};
};

}  // namespace tessarine
