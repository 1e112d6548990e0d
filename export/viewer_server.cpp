#include "export/viewer_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "export/bookmarks_page.h"
#include "export/ebook_archive.h"
#include "foundation/html_escape.h"

namespace tessarine {
namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

MHD_Result Dispatch(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                    const char*, size_t*, void** state) {
    // The first call only announces the request; the answer comes with the second.
    if (*state == nullptr) {
        *state = cls;
        return MHD_YES;
    }
    auto* server = static_cast<TViewerServer*>(cls);
    TViewerServer::TAnswer answer;
    const bool head = std::strcmp(method, "HEAD") == 0;
    if (!head && std::strcmp(method, "GET") != 0) {
        answer.Status = 405;
        answer.Body = "Method not allowed";
    } else {
        try {
            answer = server->Answer(url != nullptr ? url : "");
        } catch (const std::exception&) {
            answer = {500, "text/plain", "Internal error", {}};
        }
    }
    MHD_Response* response =
        MHD_create_response_from_buffer(answer.Body.size(), answer.Body.data(), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, "Content-Type", answer.ContentType.c_str());
    MHD_add_response_header(response, "Cache-Control", "no-cache");
    if (!answer.Location.empty()) MHD_add_response_header(response, "Location", answer.Location.c_str());
    if (answer.Status == 405) MHD_add_response_header(response, "Allow", "GET, HEAD");
    const MHD_Result queued = MHD_queue_response(connection, answer.Status, response);
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

TViewerServer::TViewerServer(TEbookArchive& archive, uint16_t port, std::string basePath)
    : Archive_(archive), BasePath_(std::move(basePath)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Daemon_ = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, port,
                               nullptr, nullptr, &Dispatch, this, MHD_OPTION_SOCK_ADDR,
                               reinterpret_cast<sockaddr*>(&address), MHD_OPTION_CONNECTION_TIMEOUT, 60u,
                               MHD_OPTION_CONNECTION_LIMIT, 200u, MHD_OPTION_END);
    if (Daemon_ == nullptr) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) +
                                 (port != 0 ? " (is the port in use?)" : ""));
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(Daemon_, MHD_DAEMON_INFO_BIND_PORT);
    Port_ = info != nullptr ? info->port : port;
}

TViewerServer::~TViewerServer() {
    if (Daemon_ != nullptr) MHD_stop_daemon(Daemon_);
}

std::string TViewerServer::BaseURL() const { return "http://127.0.0.1:" + std::to_string(Port_) + BasePath_; }

std::string TViewerServer::StartEntry() {
    const std::string start = std::to_string(Archive_.StartPage());
    if (Archive_.StartPage() >= kEbookResourceBase && Archive_.Read(start)) return start;
    const std::string bookmarks = std::to_string(kBookmarksPageResource);
    if (Archive_.Read(bookmarks)) return bookmarks;
    return {};
}

TViewerServer::TAnswer TViewerServer::Answer(const std::string& path) {
    TAnswer answer;
    answer.Body = "Not found";
    if (path.compare(0, BasePath_.size(), BasePath_) != 0) return answer;
    const std::string name = path.substr(BasePath_.size());
    if (name.empty()) {
        const std::string start = StartEntry();
        if (!start.empty()) {
            answer.Status = 302;
            answer.Location = BasePath_ + start;
            answer.Body.clear();
            return answer;
        }
        // No start page: a list of the pages.
        answer.Status = 200;
        answer.ContentType = "text/html; charset=utf-8";
        answer.Body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + EscapeHTML(Archive_.Title()) +
                      "</title></head><body><h1>" + EscapeHTML(Archive_.Title()) + "</h1><ul>\n";
        for (const std::string& entry : Archive_.FileEntries()) {
            answer.Body += "<li><a href=\"" + entry + "\">" + entry + "</a></li>\n";
        }
        answer.Body += "</ul></body></html>\n";
        return answer;
    }
    if (!AllDigits(name)) return answer;  // "index.dat" and "types.dat" are not for the browser
    std::optional<std::string> bytes = Archive_.Read(name);
    if (!bytes) return answer;
    answer.Status = 200;
    answer.ContentType = Archive_.ContentType(name);
    answer.Body = std::move(*bytes);
    return answer;
}

}  // namespace tessarine
