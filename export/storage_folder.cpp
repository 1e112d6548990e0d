// The folder target: every file under the destination folder at its local
// name, the bookmarks page with its pictures, "autorun.inf" for the start
// page, "index.html" that leads a browser to the start pages, and the
// program's icon.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "export/bookmarks_page.h"
#include "export/deploy_manager.h"
#include "export/outside_programs.h"
#include "export/storage.h"
#include "foundation/html_escape.h"
#include "options/shared_resources.h"

namespace tessarine {
namespace {

constexpr std::string_view kRootIndexName = "index.html";

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// A descriptor closed when it goes out of scope.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : Fd_(fd) {}
    ~TDescriptor() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return Fd_; }

private:
    int Fd_;
};

bool IsLinkAt(int folder, const char* name) {
    struct stat info {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The folder `name` inside `parent`, made when missing. A link in its place
// (to a folder or not) is replaced by a real folder, never followed: the
// export writes only beneath its destination.
int OpenSubfolder(int parent, const char* name) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int fd = ::openat(parent, name, kFlags);
    if (fd >= 0) return fd;
    if (errno == ELOOP || errno == ENOTDIR) {
        if (!IsLinkAt(parent, name) || ::unlinkat(parent, name, 0) != 0) return -1;
    } else if (errno != ENOENT) {
        return -1;
    }
    if (::mkdirat(parent, name, 0755) != 0 && errno != EEXIST) return -1;
    return ::openat(parent, name, kFlags);
}

// The destination itself, which the user chose (a link to it is theirs to
// make), made with its parents when missing.
int OpenDestination(const std::string& folder) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const int fd = ::open(folder.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return ::open(folder.c_str(), kFlags);
}

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes `bytes` to `localName` ("/"-separated) beneath `destination`,
// making the folders on the way. Every step below the destination is opened
// relative to the one before and without following links, so a link placed
// inside the destination (by an earlier export, or by anyone) can never
// carry a write outside it; a link in the way is replaced.
bool WriteWholeFile(const std::string& destination, std::string_view localName, std::string_view bytes) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= localName.size();) {
        const size_t slash = std::min(localName.find('/', start), localName.size());
        std::string part(localName.substr(start, slash - start));
        if (part == "." || part == "..") return false;
        if (!part.empty()) parts.push_back(std::move(part));
        start = slash + 1;
    }
    if (parts.empty()) return false;
    auto folder = std::make_unique<TDescriptor>(OpenDestination(destination));
    for (size_t i = 0; i + 1 < parts.size() && folder->Get() >= 0; ++i) {
        folder = std::make_unique<TDescriptor>(OpenSubfolder(folder->Get(), parts[i].c_str()));
    }
    if (folder->Get() < 0) return false;
    const char* name = parts.back().c_str();
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(folder->Get(), name, kFlags, 0644);
    if (fd < 0 && errno == ELOOP && ::unlinkat(folder->Get(), name, 0) == 0) {
        fd = ::openat(folder->Get(), name, kFlags, 0644);
    }
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes);
    return ::close(fd) == 0 && written;
}

// The page at the root of the export that a browser opens first: with one
// start page it leads there at once (and links to it for a browser that
// does not follow the refresh); with several it lists them.
std::string RootIndexPage(const TDeployRunSettings& run, const TOvelDepFiles& files) {
    std::vector<std::pair<std::string, std::string>> starts;  // href, URL
    for (const std::string& url : run.StartURLs) {
        const int index = files.IndexOfURL(url);
        if (index >= 0) starts.emplace_back(LocalNameHref(files.Get(index).LocalName), url);
    }
    if (starts.empty() && files.StartIndex >= 0) {
        const TOvelDepFile& start = files.Get(files.StartIndex);
        starts.emplace_back(LocalNameHref(start.LocalName), start.URL);
    }
    if (starts.empty()) return {};
    const std::string title = EscapeHTML(run.ProjectName);
    std::vector<std::string> lines = {"<!DOCTYPE html>", "<html><head><meta charset=\"utf-8\">",
                                      "<title>" + title + "</title>"};
    if (starts.size() == 1) {
        lines.push_back("<meta http-equiv=\"refresh\" content=\"0; url=" + EscapeHTML(starts[0].first) + "\">");
    }
    lines.push_back("</head><body>");
    lines.push_back("<h1>" + title + "</h1>");
    lines.push_back("<ul>");
    for (const auto& [href, url] : starts) {
        lines.push_back("<li><a href=\"" + EscapeHTML(href) + "\">" + EscapeHTML(url) + "</a></li>");
    }
    lines.push_back("</ul>");
    lines.push_back("</body></html>");
    return JoinLines(lines);
}

}  // namespace

void TOvelStorageFolder::GetDefaultDestination(std::string& path) { DefaultDestinationBesideProject(path, "/"); }

void TOvelStorageFolder::GetOpenCaption(std::string& caption) { caption = deploy_text::OpenFolderCaption(Destination); }

void TOvelStorageFolder::OpenDestination() { OpenWithDesktop(Destination); }

bool TOvelStorageFolder::SelectDestination() {
    if (!Manager.OnChooseDestination) return false;
    TDeployChooser request;
    request.Folder = true;
    request.Title = std::string(deploy_text::kChooseFolder);
    request.InitialPath = Destination;
    const std::optional<std::string> chosen = Manager.OnChooseDestination(request);
    if (!chosen || chosen->empty()) return false;
    const std::string folder = WithSlash(*chosen);
    if (folder == Destination) return false;
    Destination = folder;
    return true;
}

int TOvelStorageFolder::WriteFile(std::string_view bytes, const std::string& localName) {
    return WriteWholeFile(Destination, localName, bytes) ? kWritten : kWriteFailed;
}

void TOvelStorageFolder::SaveFiles() {
    Succeeded = false;
    Destination = WithSlash(Destination);
    const TDeployRunSettings& run = Manager.RunSettings();
    bool answeredCancel = false;
    if (IncludeBookmarks) {
        const std::string page = JoinLines(BuildBookmarksPage(run.Bookmarks, run.ProjectName, *Files, true));
        if (WriteFile(page, std::string(kBookmarksPageName)) != kWritten) {
            answeredCancel = !AskContinue(Destination + std::string(kBookmarksPageName));
        }
        for (const TBookmarkImage& image : BookmarkImages()) {
            if (answeredCancel) break;
            if (WriteFile(image.Bytes, std::string(image.FileName)) != kWritten) {
                answeredCancel = !AskContinue(Destination + std::string(image.FileName));
            }
        }
    }
    Cancelled = false;
    if (!answeredCancel) {
        answeredCancel = !WriteAllFiles([this](const TOvelDepFile& file) { return Destination + file.LocalName; });
    }
    // A run the user broke off at a write question has not succeeded either.
    Succeeded = !IsCancelled() && !answeredCancel;

    if (Files->StartIndex >= 0) {
        std::string start = Files->Get(Files->StartIndex).LocalName;
        std::replace(start.begin(), start.end(), '/', '\\');  // read by Windows
        WriteWholeFile(Destination, "autorun.inf", JoinLines({"[AutoRun]", "Open=" + start, "Icon=tessarine.ico"}));
    }
    // Only a whole export: the index of a cancelled one would lead to pages
    // that were never written.
    if (const std::string index = Succeeded ? RootIndexPage(run, *Files) : std::string(); !index.empty()) {
        WriteWholeFile(Destination, kRootIndexName, index);
    }
    const std::string shared = SharedResourceDir();
    std::error_code error;
    if (!shared.empty() && std::filesystem::is_regular_file(shared + "/icon.ico", error)) {
        std::ifstream icon(shared + "/icon.ico", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(icon)), std::istreambuf_iterator<char>());
        if (icon) WriteWholeFile(Destination, "tessarine.ico", bytes);
    }
}

}  // namespace tessarine
