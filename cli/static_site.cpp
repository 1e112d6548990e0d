#include "cli/static_site.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "foundation/ascii_text.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;

// Whether `path` is `root` or lies below it (both canonical).
bool IsInside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

MHD_Result SendText(MHD_Connection* connection, unsigned status, std::string_view text) {
    MHD_Response* response =
        MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, "Content-Type", "text/plain; charset=utf-8");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

struct TStaticSite::TCallbacks {
    static MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char*, size_t*, void** context) {
        // The first call only announces the request; answer on the second.
        static int announced;
        if (*context == nullptr) {
            *context = &announced;
            return MHD_YES;
        }
        const bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
        if (!head && std::strcmp(method, MHD_HTTP_METHOD_GET) != 0) {
            return SendText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Only GET and HEAD\n");
        }
        const auto& site = *static_cast<const TStaticSite*>(cls);
        int status = 404;
        const fs::path file = site.Resolve(url != nullptr ? url : "", status);
        if (file.empty()) return SendText(connection, status, status == 403 ? "Forbidden\n" : "Not Found\n");
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0) ::close(fd);
            return SendText(connection, MHD_HTTP_NOT_FOUND, "Not Found\n");
        }
        // The response owns the descriptor from here on.
        MHD_Response* response = MHD_create_response_from_fd(static_cast<uint64_t>(info.st_size), fd);
        if (response == nullptr) {
            ::close(fd);
            return MHD_NO;
        }
        MHD_add_response_header(response, "Content-Type", ContentTypeOf(file));
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
        MHD_destroy_response(response);
        return queued;
    }
};

TStaticSite::TStaticSite(const fs::path& folder, uint16_t port) {
    std::error_code error;
    Root_ = fs::canonical(folder, error);
    if (error || !fs::is_directory(Root_, error)) {
        throw std::runtime_error(folder.string() + ": no such folder to serve");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Daemon_ = MHD_start_daemon(MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_THREAD_PER_CONNECTION, port, nullptr, nullptr,
                               &TCallbacks::Answer, this,                              //
                               MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),  //
                               MHD_OPTION_CONNECTION_TIMEOUT, 30u,                     //
                               MHD_OPTION_END);
    if (Daemon_ == nullptr) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + " to serve " +
                                 Root_.string());
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(Daemon_, MHD_DAEMON_INFO_BIND_PORT);
    Port_ = info != nullptr ? info->port : 0;
    if (Port_ == 0) {
        MHD_stop_daemon(Daemon_);
        throw std::runtime_error("the server for " + Root_.string() + " has no port");
    }
}

TStaticSite::~TStaticSite() {
    if (Daemon_ != nullptr) MHD_stop_daemon(Daemon_);
}

std::string TStaticSite::URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port_) + path;
}

fs::path TStaticSite::Resolve(const std::string& requestPath, int& status) const {
    status = 404;
    fs::path candidate = Root_;
    // The path arrives percent-decoded: ".." here is also "%2e%2e" on the wire.
    size_t start = 0;
    while (start <= requestPath.size()) {
        size_t end = requestPath.find('/', start);
        if (end == std::string::npos) end = requestPath.size();
        const std::string_view segment = std::string_view(requestPath).substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == ".." || segment.find('\\') != std::string_view::npos) {
            status = 403;
            return {};
        }
        candidate /= std::string(segment);
    }
    std::error_code error;
    if (fs::is_directory(candidate, error)) candidate /= "index.html";
    const fs::path real = fs::canonical(candidate, error);
    if (error) return {};
    // A symbolic link may still point outside the folder.
    if (!IsInside(real, Root_)) {
        status = 403;
        return {};
    }
    if (!fs::is_regular_file(real, error)) return {};
    status = 200;
    return real;
}

const char* TStaticSite::ContentTypeOf(const fs::path& file) {
    static constexpr std::pair<std::string_view, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
        {".css", "text/css"},                  {".js", "text/javascript"},
        {".txt", "text/plain; charset=utf-8"}, {".xml", "application/xml"},
        {".json", "application/json"},         {".png", "image/png"},
        {".gif", "image/gif"},                 {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},               {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},              {".webp", "image/webp"},
        {".pdf", "application/pdf"},           {".zip", "application/zip"},
    };
    const std::string extension = file.extension().string();
    for (const auto& [known, type] : kTypes) {
        if (SameTextNoCase(extension, known)) return type;
    }
    return "application/octet-stream";
}

}  // namespace tessarine::cli
