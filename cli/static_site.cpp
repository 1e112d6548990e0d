/*
 * Answers GET and HEAD requests from one canonical root folder. Requests run Reply on a server
 * thread: Resolve turns the path into a file or a 403 or 404 status, ReadWholeFile loads the
 * bytes, and ContentTypeOf picks the type. Root_ is set before Http_ starts and does not change
 * afterwards, which lets the const methods read it from several threads without a lock.
 */
#include "cli/static_site.h"

#include <stdexcept>
#include <string_view>
#include <system_error>

#include "foundation/ascii_text.h"
#include "foundation/atomic_file.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;

// Whether `path` is `root` or lies below it (both canonical).
bool IsInside(const fs::path& path, const fs::path& root) {
    // Comparing whole components keeps /srv/site2 out of /srv/site, which a plain prefix test of
    // the strings would let in.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

THttpReply Text(int status, std::string text) {
    return THttpReply::Of(status, "text/plain; charset=utf-8", std::move(text));
}

}  // namespace

// The handler captures this before Root_ is filled in; that works because Start is called only
// after Root_ is set.
TStaticSite::TStaticSite(const fs::path& folder, uint16_t port)
    : Http_({}, [this](const THttpRequest& request) { return Reply(request); }) {
    std::error_code error;
    Root_ = fs::canonical(folder, error);
    if (error || !fs::is_directory(Root_, error)) {
        throw std::runtime_error(folder.string() + ": no such folder to serve");
    }
    if (Http_.Start(port, port) != THttpStartResult::Started) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + " to serve " +
                                 Root_.string());
    }
}

TStaticSite::~TStaticSite() { Http_.Stop(); }

THttpReply TStaticSite::Reply(const THttpRequest& request) const {
    if (request.Method != "GET" && request.Method != "HEAD") return Text(405, "Only GET and HEAD\n");
    int status = 404;
    const fs::path file = Resolve(request.Path, status);
    if (file.empty()) return Text(status, status == 403 ? "Forbidden\n" : "Not Found\n");
    std::string bytes;
    if (!ReadWholeFile(file.string(), bytes)) return Text(404, "Not Found\n");
    return THttpReply::Of(200, ContentTypeOf(file), std::move(bytes));
}

std::string TStaticSite::URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

fs::path TStaticSite::Resolve(const std::string& requestPath, int& status) const {
    status = 404;
    fs::path candidate = Root_;
    // The path arrives percent-decoded: ".." here is also "%2e%2e" on the wire.
    size_t start = 0;
    // The path /sub//page.html yields an empty segment, sub, another empty one and page.html, and
    // the empty ones are skipped. After a final slash start equals the size, which substr still
    // accepts.
    while (start <= requestPath.size()) {
        size_t end = requestPath.find('/', start);
        if (end == std::string::npos) end = requestPath.size();
        const std::string_view segment = std::string_view(requestPath).substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") continue;
        // Refusing .. outright means that even /sub/../index.html is answered 403, although it
        // would stay inside the folder.
        if (segment == ".." || segment.find('\\') != std::string_view::npos) {
            status = 403;
            return {};
        }
        candidate /= std::string(segment);
    }
    std::error_code error;
    // The name is added before canonical runs, so a link at index.html is resolved too, and a
    // folder without that file fails there and keeps the 404.
    if (fs::is_directory(candidate, error)) candidate /= "index.html";
    const fs::path real = fs::canonical(candidate, error);
    if (error) return {};
    // A symbolic link may still point outside the folder.
    if (!IsInside(real, Root_)) {
        status = 403;
        return {};
    }
    // A folder that is itself named index.html ends here, with status still 404.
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
    // Only the last extension counts: site.tar.gz gives .gz, which is not listed.
    return "application/octet-stream";
}

}  // namespace tessarine::cli
