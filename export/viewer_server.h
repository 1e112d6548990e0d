// The executable e-book's web server: serves the entries of a TEbookArchive
// over HTTP on 127.0.0.1 only. A request names an entry by its number under
// the server's base path ("/" or "/<token>/"); the base path itself is
// answered with a redirection to the start page. Nothing else is served: the
// requested text is only ever looked up as an entry name, never as a path.
//
// Ownership: refers to the archive, which outlives it; owns its listener.
// Threads: the server answers on the listener's connection threads;
// construction and destruction on one thread. Destruction stops the server
// and waits for its threads.
#pragma once

#include <cstdint>
#include <string>

#include "server/loopback_http_server.h"

namespace tessarine {

class TEbookArchive;

class TViewerServer {
public:
    // Listens on 127.0.0.1:`port` (0: a free port the system picks).
    // `basePath` starts and ends with "/". Throws std::runtime_error when it
    // cannot listen.
    TViewerServer(TEbookArchive& archive, uint16_t port, std::string basePath);
    ~TViewerServer();
    TViewerServer(const TViewerServer&) = delete;
    TViewerServer& operator=(const TViewerServer&) = delete;

    uint16_t Port() const { return Http_.Port(); }
    // "http://127.0.0.1:PORT" + the base path.
    std::string BaseURL() const;

    // The answer to a GET of `path` (decoded, without the query); a
    // redirection puts its target in a Location header.
    THttpReply Answer(const std::string& path);

private:
    THttpReply Reply(const THttpRequest& request);
    std::string StartEntry();

    TEbookArchive& Archive_;
    std::string BasePath_;
    TLoopbackHttpServer Http_;  // last: its threads stop before the rest goes
};

}  // namespace tessarine
