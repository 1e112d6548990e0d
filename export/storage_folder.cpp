// The folder target: every file under the destination folder at its local
// name, the bookmarks page with its pictures, "autorun.inf" for the start
// page, "index.html" that leads a browser to the start pages, and the
// program's icon.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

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

// Writes `bytes` to `path`, replacing a file (or a symbolic link, which is
// never followed) that is there. Missing folders are made when the file
// cannot be created without them.
bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags, 0644);
    if (fd < 0 && (errno == ENOENT || errno == ELOOP)) {
        std::error_code error;
        const std::filesystem::path target(path);
        if (errno == ELOOP) {
            std::filesystem::remove(target, error);
        } else if (target.has_parent_path()) {
            std::filesystem::create_directories(target.parent_path(), error);
        }
        fd = ::open(path.c_str(), kFlags, 0644);
    }
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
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
    return WriteWholeFile(WithSlash(Destination) + localName, bytes) ? kWritten : kWriteFailed;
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
        WriteWholeFile(Destination + "autorun.inf",
                       JoinLines({"[AutoRun]", "Open=" + start, "Icon=tessarine.ico"}));
    }
    // Only a whole export: the index of a cancelled one would lead to pages
    // that were never written.
    if (const std::string index = Succeeded ? RootIndexPage(run, *Files) : std::string(); !index.empty()) {
        WriteWholeFile(Destination + std::string(kRootIndexName), index);
    }
    const std::string shared = SharedResourceDir();
    std::error_code error;
    if (!shared.empty() && std::filesystem::is_regular_file(shared + "/icon.ico", error)) {
        std::filesystem::copy_file(shared + "/icon.ico", Destination + "tessarine.ico",
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
}

}  // namespace tessarine
