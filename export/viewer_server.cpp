/*
 * Answers a browser's requests with the entries of an open e-book archive. Each request enters
 * through Reply, which settles the method and adds the cache header, then goes to Answer, which
 * turns the path into an entry name and reads it. A request for the bare base path asks StartEntry
 * for the page to redirect to. The listener runs from the constructor body to the destructor, so
 * the archive must stay alive for that whole span.
 */
#include "export/viewer_server.h"

#include <algorithm>
#include <stdexcept>

#include "export/bookmarks_page.h"
#include "export/ebook_archive.h"
#include "foundation/html_escape.h"

namespace tessarine {
namespace {

// Nine digits at most keep an accepted number at 999999999 or below, which fits a 32-bit int.
// Leading zeros pass, so "007" is looked up as written.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

THttpReply NotFound() { return THttpReply::Of(404, "text/plain", "Not found"); }

// One reader's browser: fewer connections than the project server, and idle
// ones kept for a minute while the reader reads.
constexpr THttpLimits kViewerLimits{.Connections = 200, .IdleTimeoutSeconds = 60};

}  // namespace

TViewerServer::TViewerServer(TEbookArchive& archive, uint16_t port, std::string basePath)
    : Archive_(archive),
      BasePath_(std::move(basePath)),
      Http_({}, [this](const THttpRequest& request) { return Reply(request); }, kViewerLimits) {
    // Listening starts only after the member initialisers, because a request may arrive at once
    // and Reply needs Archive_ and BasePath_.
    if (Http_.Start(port, port) != THttpStartResult::Started) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) +
                                 (port != 0 ? " (is the port in use?)" : ""));
    }
}

TViewerServer::~TViewerServer() { Http_.Stop(); }

std::string TViewerServer::BaseURL() const { return "http://127.0.0.1:" + std::to_string(Port()) + BasePath_; }

THttpReply TViewerServer::Reply(const THttpRequest& request) {
    THttpReply reply;
    if (request.Method != "GET" && request.Method != "HEAD") {
        reply = THttpReply::Of(405, "text/plain", "Method not allowed");
        reply.Headers.emplace_back("Allow", "GET, HEAD");
    } else {
        reply = Answer(request.Path);
    }
    reply.Headers.emplace_back("Cache-Control", "no-cache");
    return reply;
}

std::string TViewerServer::StartEntry() {
    const std::string start = std::to_string(Archive_.StartPage());
    // A start page below kEbookResourceBase is not tried. The bytes read are dropped: the call
    // only tells whether the entry exists.
    if (Archive_.StartPage() >= kEbookResourceBase && Archive_.Read(start)) return start;
    const std::string bookmarks = std::to_string(kBookmarksPageResource);
    if (Archive_.Read(bookmarks)) return bookmarks;
    return {};
}

THttpReply TViewerServer::Answer(const std::string& path) {
    // compare clamps its length, so a path shorter than the base path fails here and substr cannot
    // throw. With the base path "/abc/", "/abc/12" gives "12" and "/abc" gives 404.
    if (path.compare(0, BasePath_.size(), BasePath_) != 0) return NotFound();
    const std::string name = path.substr(BasePath_.size());
    if (name.empty()) {
        const std::string start = StartEntry();
        if (!start.empty()) {
            THttpReply redirect = THttpReply::Of(302, "text/plain", "");
            redirect.Headers.emplace_back("Location", BasePath_ + start);
            return redirect;
        }
        // No start page: a list of the pages.
        std::string list = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                           EscapeHTML(Archive_.Title()) + "</title></head><body><h1>" + EscapeHTML(Archive_.Title()) +
                           "</h1><ul>\n";
        for (const std::string& entry : Archive_.FileEntries()) {
            list += "<li><a href=\"" + entry + "\">" + entry + "</a></li>\n";
        }
        list += "</ul></body></html>\n";
        return THttpReply::Of(200, "text/html; charset=utf-8", std::move(list));
    }
    if (!AllDigits(name)) return NotFound();  // "index.dat" and "types.dat" are not for the browser
    std::optional<std::string> bytes = Archive_.Read(name);
    if (!bytes) return NotFound();
    return THttpReply::Of(200, Archive_.ContentType(name), std::move(*bytes));
}

}  // namespace tessarine
