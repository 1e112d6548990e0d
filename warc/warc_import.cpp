/*
 * Fills a project from a web archive in two phases. The first reads the records in turn, hands
 * each usable body to the document and keeps one entry per URL with its kind and outgoing links.
 * The second needs the full set of entries: it picks the start URL, walks the links breadth first
 * to give every entry a level and a referrer, and then adds the entries to the engine's lists.
 * Problems with single records are collected in the result and do not stop the import.
 */
#include "warc/warc_import.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "engine/connection_info.h"
#include "engine/download_lists.h"
#include "engine/page_analyzer.h"
#include "engine/redirection_page.h"
#include "foundation/ascii_text.h"
#include "foundation/regional_settings.h"
#include "foundation/url_functions.h"
#include "project/project.h"
#include "warc/http_message.h"
#include "warc/warc_reader.h"

namespace tessarine {
namespace {

// The document is given the content of this many bytes at most before the
// import waits for it to store them, so that a large archive is not held in
// memory in the document's queue.
constexpr size_t kMaxUnstoredBytes = size_t{64} << 20;

bool IsWebURL(std::string_view url) {
    // substr shortens its range for short text, so a URL of fewer than seven characters compares
    // unequal and does not throw.
    return SameTextNoCase(url.substr(0, 7), "http://") || SameTextNoCase(url.substr(0, 8), "https://");
}

// The name the project gives a URL (see TOvelLink::URL for absolute links).
std::string ProjectURLOf(std::string_view url) {
    // Captures, revisits and the requested start URL all pass through here, since they are matched
    // by exact text as keys of Entries_.
    const std::string normal = NormalizeURL(url);
    TOvelLink link(normal);
    link.SetRawLink(normal);
    return link.URL();
}

// A link written `raw` on the page `page`, as the project names it.
std::string LinkTarget(const std::string& page, std::string_view raw) {
    TOvelLink link(page);
    if (raw.starts_with("//")) {
        link.SetRawLink(page.substr(0, page.find(':') + 1) + std::string(raw));
    } else {
        link.SetRawLink(raw);
    }
    const std::string& url = link.URL();
    // Empty for targets that are not web URLs, such as "mailto:" links; the caller then records no
    // link.
    return IsWebURL(url) ? NormalizeURL(url) : std::string();
}

int32_t ClampedSize(size_t size) {
    // Links hold 32-bit sizes, so a body of 3 GiB is given as 2147483647 instead of wrapping to a
    // negative number.
    return static_cast<int32_t>(std::min<size_t>(size, std::numeric_limits<int32_t>::max()));
}

bool IsHtml(std::string_view contentType) { return AsciiUpperCase(contentType).find("TEXT/HTML") != std::string::npos; }

// What is remembered of a URL after its content has gone to the document. A URL has one entry
// however often it was captured, and Level stays -1 until the walk reaches it.
struct TImported {
    enum TKind : uint8_t { Downloaded, Redirect, Failed };
    TKind Kind = Downloaded;
    bool Captured = false;  // a capture of the resource itself (or of its redirect) was stored
    bool Page = false;
    // For a page the size of the body before analysis, for a redirect that of the page generated
    // for it.
    int32_t Size = 0;
    double LastModified = 0;
    std::string ContentType;
    std::string Error;               // Failed: the status line
    std::vector<std::string> Links;  // the URLs a page or redirect leads to
    int32_t Level = -1;              // set by the walk
    std::string Referrer;
};

// A capture ready to be stored: the resource's bytes and what is known of it.
struct TCapture {
    // Both times are in days, and 0 means unknown.
    std::string URL;
    std::string Body;
    std::string ContentType;
    double LastModified = 0;
    double Date = 0;
};

// Serves one import, as the reader moves through the archive once. Project and request are held by
// reference and must outlive it.
class TWebArchiveImporter {
public:
    TWebArchiveImporter(TOvelProject& project, const TWebArchiveImport& request)
        : Project_(project), Request_(request), Reader_(request.Archive) {}

    TWebArchiveImportResult Run() {
        ReadRecords();
        // A cancelled import ends before any link is added or setting changed; contents already
        // handed to the document are not withdrawn here.
        if (Result_.Cancelled) return Result_;
        // Past this check Order_ has at least one URL, on which StartURL relies for its last
        // choice. The first problem found serves as the reason when there is one.
        if (Order_.empty()) {
            throw std::runtime_error("nothing to import: " +
                                     (Result_.Problems.empty()
                                          ? std::string("the archive holds no captured web resources")
                                          : Result_.Problems.front()));
        }
        ReportUnresolvedRevisits();
        // Throws when a requested start URL was not captured, which must happen before the
        // engine's lists are changed.
        Result_.StartURL = StartURL();
        Walk(Result_.StartURL);
        // The start URL is walked first so that levels count from it. Each URL it does not reach
        // then becomes a root of its own at level 0, so every entry has a level and a referrer
        // when AddLinks runs.
        for (const std::string& url : Order_) Walk(url);
        AddLinks();
        Project_.Engine().ChangeSettings([this](TProjectSettings& settings) {
            settings.General().SetBaseURL({Result_.StartURL});
            settings.General().SetProjectName(WebArchiveBaseName(Request_.Archive));
        });
        return Result_;
    }

private:
    void ReadRecords() {
        for (;;) {
            if (Request_.Cancel != nullptr && Request_.Cancel->load()) {
                Result_.Cancelled = true;
                return;
            }
            if (Request_.Progress) Request_.Progress(Reader_.Position(), Reader_.Size());
            std::optional<TWarcReadRecord> read;
            try {
                read = Reader_.Next();
            } catch (const EWarcFormatError& error) {
                Result_.Problems.push_back(error.what());
                // After damage the reader can get past, reading goes on. Otherwise the import
                // keeps what it has so far and marks the result as incomplete.
                if (error.CanContinue()) continue;
                Result_.Complete = false;
                return;
            }
            if (!read) return;
            ++Result_.Records;
            try {
                ImportRecord(*read);
            } catch (const std::runtime_error& error) {
                Problem(*read, error.what());
            }
        }
    }

    void Problem(const TWarcReadRecord& read, const std::string& why) {
        Result_.Problems.push_back("record at offset " + std::to_string(read.Offset) + " (" +
                                   std::string(read.Record.TargetURI()) + "): " + why);
    }

    void ImportRecord(const TWarcReadRecord& read) {
        const TWarcRecord& record = read.Record;
        const std::string_view type = record.Type();
        const bool resource = type == warc_type::kResource;
        if (type == warc_type::kRevisit && IsWebURL(record.TargetURI())) {
            // Only noted for now, since the capture it refers to may come later in the archive.
            Revisits_.emplace_back(read.Offset, ProjectURLOf(record.TargetURI()));
        }
        if ((type != warc_type::kResponse && !resource) || !IsWebURL(record.TargetURI())) return;
        TCapture capture;
        capture.URL = ProjectURLOf(record.TargetURI());
        // With a date that cannot be parsed Date stays 0, and WriteContent then stores no download
        // time.
        if (const auto date = ParseWarcDate(record.Headers.GetOr("WARC-Date"))) {
            capture.Date = UnixTimeAsDays(std::chrono::system_clock::to_time_t(*date));
        }
        if (resource) {
            // A resource record holds the content itself, without an HTTP head, and its type
            // stands in the record's own headers.
            capture.Body = record.Block;
            capture.ContentType = record.Headers.GetOr("Content-Type");
            Store(std::move(capture));
            return;
        }
        const std::optional<THttpResponseHead> head = ParseHttpResponseHead(record.Block);
        if (!head) throw std::runtime_error("the response record holds no HTTP response");
        const std::string_view body = std::string_view(record.Block).substr(head->BodyOffset);
        const std::optional<std::string_view> location = head->Field("Location");
        // A 3xx answer without a location, such as 304, leads nowhere and is stored as a failure
        // below.
        if (head->Status >= 300 && head->Status < 400 && location && !location->empty()) {
            StoreRedirect(capture.URL, *location, capture.Date);
        } else if (head->Status == 200) {
            // Transfer coding is the outer layer and has to come off first: a gzip body sent in
            // chunks can be unpacked only once the chunk marks are gone. The last argument is the
            // size limit for the unpacked body.
            capture.Body = RemoveContentCoding(
                RemoveTransferCoding(body, head->Field("Transfer-Encoding").value_or("")),
                std::string(head->Field("Content-Encoding").value_or("")), TWarcReader::kDefaultMaxBlock);
            capture.ContentType = std::string(head->Field("Content-Type").value_or(""));
            if (const auto modified = ParseHttpDate(head->Field("Last-Modified").value_or(""))) {
                capture.LastModified = UnixTimeAsDays(*modified);
            }
            Store(std::move(capture));
        } else {
            // Any status other than 200 and the redirects above ends here, 206 included, so a
            // partial body is not taken for the whole file.
            StoreFailure(capture.URL, head->StatusLine());
        }
    }

    // The entry of a URL, made in the order URLs are first met.
    TImported& Entry(const std::string& url) {
        // References to map elements stay valid when the map grows, so callers may hold the result
        // while other entries are added. A URL met again keeps its first place in Order_.
        auto [at, added] = Entries_.try_emplace(url);
        if (added) Order_.push_back(url);
        return at->second;
    }

    void Store(TCapture capture) {
        TImported stored;
        stored.Captured = true;
        // Taken before the body is moved away or analysed.
        stored.Size = ClampedSize(capture.Body.size());
        stored.ContentType = capture.ContentType;
        stored.LastModified = capture.LastModified;
        std::shared_ptr<const std::string> content;
        if (IsHtml(capture.ContentType)) {
            stored.Page = true;
            // Analysis can throw. It runs before Entry is called, so a page that fails leaves no
            // new entry and does not disturb an earlier one.
            content = Analyze(capture.URL, capture.Body, stored.Links);
        } else {
            content = std::make_shared<const std::string>(std::move(capture.Body));
        }
        // A later capture replaces the whole entry, whether that was a failure, a redirect or an
        // older capture.
        Entry(capture.URL) = std::move(stored);
        WriteContent(capture.URL, std::move(content), capture.ContentType, capture.LastModified, capture.Date);
    }

    std::shared_ptr<const std::string> Analyze(const std::string& url, std::string& body,
                                               std::vector<std::string>& links) {
        TOvelHTMLElements analyser;
        analyser.SetPage(url);
        std::string stored = analyser.Analyze(body);
        // An empty result is taken as failure; ReadRecords reports it for this record.
        if (stored.empty()) throw std::runtime_error("the page analysis failed (out of memory)");
        const TOvelLevelLinks& found = analyser.Links();
        for (int i = 0; i < found.Count(); ++i) {
            const std::string& target = found.Get(i)->URL();
            // Normalised because Walk looks these links up among the keys of Entries_.
            if (IsWebURL(target)) links.push_back(NormalizeURL(target));
        }
        return std::make_shared<const std::string>(std::move(stored));
    }

    void StoreRedirect(const std::string& url, std::string_view location, double date) {
        const std::string destination = BrowserSafeURL(location);
        // A redirect is stored as a small page leading to its destination, as the project keeps a
        // file for each ready URL.
        auto content = std::make_shared<const std::string>(RedirectionPage(url, destination));
        TImported& entry = Entry(url);
        // Clears what an earlier capture left, or its page flag and links would mix with those of
        // the redirect.
        entry = TImported{};
        entry.Kind = TImported::Redirect;
        entry.Captured = true;
        entry.ContentType = kOwnPageContentType;
        if (std::string target = LinkTarget(url, destination); !target.empty())
            entry.Links.push_back(std::move(target));
        entry.Size = ClampedSize(content->size());
        WriteContent(url, std::move(content), kOwnPageContentType, 0, date);
    }

    void StoreFailure(const std::string& url, std::string statusLine) {
        TImported& entry = Entry(url);
        // A capture of the resource itself outweighs a failed fetch of it.
        if (entry.Captured) return;
        entry = TImported{};
        entry.Kind = TImported::Failed;
        entry.Error = std::move(statusLine);
    }

    void WriteContent(const std::string& url, std::shared_ptr<const std::string> content,
                      const std::string& contentType, double lastModified, double date) {
        TOvelDocument& document = Project_.Document();
        // Counted before the pointer is moved away. This is the amount handed over since the last
        // wait, not what is still queued, and one large file can take it past the limit by itself.
        Unstored_ += content->size();
        document.SaveSharedContent(url, std::move(content));
        document.WriteString(url, "ContentType", contentType);
        document.WriteFloat(url, "LASTMODIFIED", lastModified);
        // Without a stored time, the export falls back on the project file's time.
        if (date > 0) document.WriteFloat(url, kDownloadedKey, date);
        if (Unstored_ > kMaxUnstoredBytes) {
            document.WaitForJobs();
            Unstored_ = 0;
        }
    }

    void ReportUnresolvedRevisits() {
        for (const auto& [offset, url] : Revisits_) {
            const auto entry = Entries_.find(url);
            // Runs after all records are read, so a capture on either side of the revisit settles
            // it. Only revisits whose URL has no entry or just a failed one are reported.
            if (entry == Entries_.end() || entry->second.Kind == TImported::Failed) {
                Result_.Problems.push_back(
                    "record at offset " + std::to_string(offset) + " (" + url +
                    "): a revisit record (its content is that of another capture); not imported");
            }
        }
    }

    std::string StartURL() const {
        if (!Request_.StartURL.empty()) {
            const std::string start = ProjectURLOf(Request_.StartURL);
            const auto entry = Entries_.find(start);
            // A failed fetch cannot be the start, as it has no content to begin from.
            if (entry == Entries_.end() || entry->second.Kind == TImported::Failed) {
                throw std::runtime_error("the start URL " + Request_.StartURL + " was not captured in " +
                                         Request_.Archive.string());
            }
            return start;
        }
        // Without a request, the first page or redirect in archive order is the start. Redirects
        // count because a crawl often begins with one. An archive without either starts at its
        // first URL.
        for (const std::string& url : Order_) {
            const TImported& entry = Entries_.at(url);
            if (entry.Page || entry.Kind == TImported::Redirect) return url;
        }
        return Order_.front();
    }

    // Gives the files `root` reaches, and it itself, their levels and
    // referring pages (breadth first), when it has none yet.
    void Walk(const std::string& root) {
        TImported& first = Entries_.at(root);
        if (first.Level >= 0) return;
        first.Level = 0;
        first.Referrer = root;
        // The queue points at strings owned elsewhere: the caller's root and the map's keys.
        // Nothing is inserted into Entries_ during the walk, and `url` stays valid after the pop
        // because it refers to the string, not to the queue's slot.
        std::deque<const std::string*> pending{&root};
        while (!pending.empty()) {
            const std::string& url = *pending.front();
            pending.pop_front();
            const TImported& from = Entries_.at(url);
            for (const std::string& link : from.Links) {
                const auto to = Entries_.find(link);
                // Links out of the archive are skipped, as are URLs that already have a level.
                // This ends the walk when pages link in circles and keeps the first referrer
                // found.
                if (to == Entries_.end() || to->second.Level >= 0) continue;
                // Breadth first gives the shortest path: if the root links to A and B, and A links
                // to B and C, then A and B get level 1 and C level 2.
                to->second.Level = from.Level + 1;
                to->second.Referrer = url;
                pending.push_back(&to->first);
            }
        }
    }

    void AddLinks() {
        TOvelDownload& engine = Project_.Engine();
        for (const std::string& url : Order_) {
            const TImported& entry = Entries_.at(url);
            // The referrer set by Walk serves as the page the link stands on; a root is its own
            // referrer.
            auto link = std::make_unique<TOvelLink>(entry.Referrer);
            link->SetRawLink(url);
            link->SetLevel(entry.Level);
            if (entry.Kind == TImported::Failed) {
                link->SetErrorText(entry.Error);
                // The engine takes ownership of the link, so everything has to be set before this
                // call.
                engine.AddRestoredLink(std::move(link), kStatusFailed);
                ++Result_.Failed;
                continue;
            }
            link->SetSize(entry.Size);
            link->SetContentType(entry.ContentType);
            link->SetLastModified(entry.LastModified);
            engine.AddRestoredLink(std::move(link), kStatusReady);
            // Redirects count as downloaded too, but never as pages, since StoreRedirect leaves
            // Page unset.
            ++Result_.Downloaded;
            if (entry.Page) ++Result_.Pages;
            if (entry.Kind == TImported::Redirect) ++Result_.Redirects;
        }
    }

    TOvelProject& Project_;
    const TWebArchiveImport& Request_;
    TWarcReader Reader_;
    TWebArchiveImportResult Result_;
    // Entries_ and Order_ hold the same URLs: the map for lookup, the list to keep the archive's
    // order, which the map does not.
    std::unordered_map<std::string, TImported> Entries_;
    std::vector<std::string> Order_;
    std::vector<std::pair<uint64_t, std::string>> Revisits_;
    size_t Unstored_ = 0;
};

}  // namespace

std::string WebArchiveBaseName(const std::filesystem::path& archive) {
    std::string name = archive.filename().string();
    // The order matters: "crawl.warc.gz" loses ".gz" and then ".warc", leaving "crawl". A name
    // that is nothing but a suffix is kept, so the result is not empty for a file named ".warc".
    for (std::string_view suffix : {".gz", ".warc"}) {
        if (name.size() > suffix.size() &&
            SameTextNoCase(std::string_view(name).substr(name.size() - suffix.size()), suffix)) {
            name.resize(name.size() - suffix.size());
        }
    }
    return name;
}

TWebArchiveImportResult ImportWebArchive(TOvelProject& project, const TWebArchiveImport& request) {
    return TWebArchiveImporter(project, request).Run();
}

}  // namespace tessarine
