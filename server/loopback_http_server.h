// TLoopbackHttpServer: a small HTTP/1.1 server on 127.0.0.1 that hands every
// request to one handler and sends back what it returns. It is the transport
// under the project server (TOvelServer) and is meant to be reused by anything
// else that serves pages to a browser on this machine (the executable
// export's viewer stub).
//
// It listens on the loop-back address only, so nothing it serves is reachable
// from the network. The port is the first of a range on which listening
// succeeds (a port held by another program, or below 1024 for an unprivileged
// user, is skipped). The handler sees the request target exactly as sent (not
// decoded, query included), so that the target can be used as a key.
//
// Requests are answered on the server's connection threads (one per
// connection), several at a time. A request body (a form post) is read and
// dropped before the handler runs. Bad requests (a request line over the
// per-connection memory limit, malformed syntax) are answered 4xx by the
// server library itself and never reach the handler. An exception from the
// handler becomes a 500 reply.
//
// Ownership: owns the listening daemon and its threads.
// Threads: Start, Stop and destruction on one thread (the owner's); Running,
// Port and BaseURL from any thread. The handler is set at construction and
// runs on connection threads; Stop waits until every handler call returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace tessarine {

struct THttpRequest {
    std::string Method;         // as sent: "GET", "HEAD", "POST" ...
    std::string Target;         // the request target as sent: not decoded, query included
    std::string Referer;        // the Referer header, empty when absent
    std::string ClientAddress;  // the peer's address as text ("127.0.0.1")
};

struct THttpReply {
    int Status = 200;
    std::string ContentType;  // no Content-Type header when empty
    // Shared, so that a body kept in a cache goes out without a copy. Null: empty body.
    std::shared_ptr<const std::string> Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    // Close the connection without any answer.
    bool Drop = false;

    static THttpReply Of(int status, std::string contentType, std::string body);
};

enum class THttpStartResult {
    Started,
    NoAdapter,        // the loop-back address cannot be bound at all
    NoPortAvailable,  // listening failed on every port of the range
};

class TLoopbackHttpServer {
public:
    using THandler = std::function<THttpReply(const THttpRequest&)>;

    // `serverName` goes out as the Server header of every reply.
    TLoopbackHttpServer(std::string serverName, THandler handler);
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

    // Connections are refused above this many at once.
    static constexpr unsigned kConnectionLimit = 512;

private:
    struct TCallbacks;

    // The daemon listening on `port`, or null when that port cannot be used.
    MHD_Daemon* StartOn(uint16_t port);

    const std::string ServerName_;
    const THandler Handler_;
    MHD_Daemon* Daemon_ = nullptr;
    std::atomic<uint16_t> Port_{0};
};

}  // namespace tessarine
