// A small read-only web server for one folder, listening on 127.0.0.1 only.
// `tessarine-cli mirror` without a URL serves the sample site that ships with
// the program through it, so that a first mirror works without a network.
//
// Only regular files inside the folder are served: a request path that
// climbs out of it ("..", also percent-encoded) or reaches outside through a
// symbolic link is answered 403, anything missing 404. A folder is answered
// with its "index.html". Query strings are ignored (the file is the same).
//
// Ownership: owns the server and its threads; destruction stops them.
// Threads: construct and destroy on one thread; requests are answered on the
// server's own threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "server/loopback_http_server.h"

namespace tessarine::cli {

class TStaticSite {
public:
    // Serves `folder` on 127.0.0.1:`port` (0: any free port). Throws
    // std::runtime_error naming the folder or the port when it cannot.
    explicit TStaticSite(const std::filesystem::path& folder, uint16_t port = 0);
    ~TStaticSite();
    TStaticSite(const TStaticSite&) = delete;
    TStaticSite& operator=(const TStaticSite&) = delete;

    uint16_t Port() const { return Http_.Port(); }
    // "http://127.0.0.1:PORT" + `path` (which starts with "/").
    std::string URL(const std::string& path = "/") const;

    // The file a request path names, or an empty path when it names nothing
    // that may be served. `status` receives 200, 403 or 404. Public for the tests.
    std::filesystem::path Resolve(const std::string& requestPath, int& status) const;

    // The content type for a file name, by its extension.
    static const char* ContentTypeOf(const std::filesystem::path& file);

private:
    THttpReply Reply(const THttpRequest& request) const;

    std::filesystem::path Root_;  // canonical
    TLoopbackHttpServer Http_;    // last: its threads stop before the rest goes
};

}  // namespace tessarine::cli
