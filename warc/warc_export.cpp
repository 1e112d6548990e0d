/*
 * Turns the files the engine lists as ready into WARC records, written to a part file that becomes
 * the destination or goes into a package. While the records are written, one index line and, for
 * HTML, one page entry are gathered in members, and these are consumed once the writer is closed.
 * The part file's guard removes it on cancel, on an exception, and after a package has been built
 * from it.
 */
#include "warc/warc_export.h"

#include <chrono>
#include <optional>

#include "engine/connection_info.h"
#include "engine/download_lists.h"
#include "engine/stored_page.h"
#include "foundation/ascii_text.h"
#include "foundation/regional_settings.h"
#include "project/project.h"
#include "search/charset_decoder.h"
#include "search/page_text.h"
#include "warc/cdxj_index.h"
#include "warc/crawl_recording.h"
#include "warc/wacz_package.h"
#include "warc/warc_recorder.h"
#include "warc/warc_writer.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;

// Index lines and the package content both get this name, so that the index points at the archive
// inside the package.
constexpr std::string_view kWaczArchiveName = "data.warc.gz";
constexpr std::string_view kSavedFromLine = "<!-- saved from url=";

// A file written beside the destination, removed unless it was moved there.
class TPartFile {
public:
    // A part file left by an interrupted export is removed first; that there is none is no error.
    explicit TPartFile(fs::path path) : Path_(std::move(path)) {
        std::error_code ignored;
        fs::remove(Path_, ignored);
    }
    ~TPartFile() {
        std::error_code ignored;
        if (!Path_.empty()) fs::remove(Path_, ignored);
    }
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    const fs::path& Path() const { return Path_; }
    void MoveTo(const fs::path& destination) {
        // A failed rename throws before the path is cleared, so the destructor still removes the
        // part file.
        fs::rename(Path_, destination);
        Path_.clear();
    }

private:
    fs::path Path_;
};

// A prefix test, so that "text/html; charset=utf-8" counts too.
bool IsHtml(std::string_view contentType) { return AsciiUpperCase(contentType).starts_with("TEXT/HTML"); }

// A stored page as it was online, without the line the analysis adds to it.
std::string OnlineForm(const std::string& content) {
    const TStoredPage page = ReadStoredPage(content);
    // Content without the stored-page header has no links to write back and is returned unchanged.
    if (!page.HasHeader) return content;
    std::string online = page.RenderWithLinks();
    if (online.starts_with(kSavedFromLine)) {
        // The line goes together with its ending, be it "\r\n", "\n" or "\r": for "\r\n" both
        // tests below advance by one. When no line ending follows, the line is the whole text and
        // nothing remains.
        size_t end = online.find_first_of("\r\n");
        if (end != std::string::npos && online[end] == '\r') ++end;
        if (end != std::string::npos && end < online.size() && online[end] == '\n') ++end;
        online.erase(0, end == std::string::npos ? online.size() : end);
    }
    return online;
}

// When the project's files were downloaded, for links that do not say: the
// project file's last change, or now.
std::chrono::system_clock::time_point ProjectFileTime(TOvelDocument& document) {
    std::error_code error;
    const fs::file_time_type changed = fs::last_write_time(document.DocName(), error);
    if (error) return std::chrono::system_clock::now();
    // The file clock may have another epoch and tick length, hence both the conversion and the
    // cast.
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(changed));
}

// Serves one export: Run moves Index_ and Pages_ out at its end. The request is held by reference
// and must outlive the object.
class TWebArchiveExporter {
public:
    TWebArchiveExporter(TOvelProject& project, const TWebArchiveExport& request)
        : Project_(project), Request_(request), FallbackTime_(ProjectFileTime(project.Document())) {}

    TWebArchiveExportResult Run() {
        const bool wacz = Request_.Format == TWebArchiveFormat::Wacz;
        // The suffix is added to the full name ("site.wacz" gives "site.wacz.part"), which keeps
        // the part file in the destination's directory, where a rename can replace the
        // destination.
        TPartFile part(Request_.Destination.string() + ".part");
        const std::string fileName = wacz ? std::string(kWaczArchiveName) : Request_.Destination.filename().string();
        {
            // Compression follows the destination's name, as the part file's own name ends in
            // ".part". This scope closes the writer before the file is packaged or renamed.
            TWarcWriter writer(part.Path(), wacz || IsCompressedWarcName(Request_.Destination));
            const std::string description = "export of " + Project_.Engine().ProjectName();
            TWarcRecord info = WarcinfoRecord(fileName, WarcSoftwareName(), description);
            writer.Write(info);
            if (!WriteFiles(writer, fileName)) {
                Result_.Cancelled = true;
                return Result_;
            }
            writer.Flush();
        }
        if (wacz) {
            // The members are given up here: Index_ is moved and StartPagesFirst moves from
            // Pages_, so neither can be used afterwards.
            TWaczContent content{part.Path(),
                                 fileName,
                                 std::move(Index_),
                                 StartPagesFirst(),
                                 Project_.Engine().ProjectName(),
                                 WarcSoftwareName()};
            WriteWaczPackage(Request_.Destination, content);
        } else {
            // The index comes first: if writing it throws, the archive at the destination has not
            // been touched yet.
            WriteCdxjIndex(std::move(Index_), CdxjPathFor(Request_.Destination));
            part.MoveTo(Request_.Destination);
        }
        return Result_;
    }

private:
    // False when cancelled.
    bool WriteFiles(TWarcWriter& writer, const std::string& fileName) {
        const std::vector<std::string> urls = Project_.Engine().Ready().TextList(tlkURL);
        for (size_t i = 0; i < urls.size(); ++i) {
            // Checked between files only, so a file once begun is written whole before the export
            // stops.
            if (Request_.Cancel != nullptr && Request_.Cancel->load()) return false;
            if (Request_.Progress) Request_.Progress(i, urls.size(), urls[i]);
            WriteFile(writer, fileName, urls[i]);
        }
        return true;
    }

    void WriteFile(TWarcWriter& writer, const std::string& fileName, const std::string& url) {
        TOvelDocument& document = Project_.Document();
        std::string content;
        if (document.LoadContent(url, content) != kDocOk) {
            // An unreadable file is reported and left out; the export goes on with the next.
            Result_.Skipped.push_back(url + ": its stored copy cannot be read");
            return;
        }
        std::string contentType;
        document.ReadString(url, "ContentType", contentType);
        const double downloaded = document.ReadFloat(url, kDownloadedKey);
        // A stored time of zero or less counts as unknown. Stored times are in days and are
        // converted to Unix seconds first.
        const auto when =
            downloaded > 0 ? std::chrono::system_clock::from_time_t(DaysAsUnixTime(downloaded)) : FallbackTime_;
        TWarcRecord record;
        record.Headers.Set("WARC-Type", std::string(warc_type::kResource));
        record.Headers.Set("WARC-Target-URI", url);
        record.Headers.Set("WARC-Date", WarcDate(when));
        record.Headers.Set("Content-Type", contentType.empty() ? "application/octet-stream" : contentType);
        const bool page = IsHtml(contentType);
        // Pages are rewritten into a new string, other content is moved unchanged; `content` is
        // not to be read after this.
        record.Block = page ? OnlineForm(content) : std::move(content);
        // Pages of the project's own content type, which the import gives to its redirection
        // pages, are written as records but are neither counted nor listed as pages.
        if (page && contentType != kOwnPageContentType) {
            ++Result_.Pages;
            Pages_.push_back({url, record.Headers.GetOr("WARC-Date"), TitleOf(record.Block, contentType)});
        }
        // The index line needs the record's place in the archive, which is known only after the
        // write.
        const TWarcPlacement placement = writer.Write(record);
        if (std::optional<std::string> line = CdxjLine(record, placement, fileName)) Index_.push_back(std::move(*line));
        ++Result_.Files;
    }

    std::string TitleOf(std::string_view page, std::string_view contentType) {
        std::string scratch;
        // The decoder is handed `scratch` to work with, so it is kept until the text has been
        // extracted.
        Text_.Extract(Decoder_.DecodePage(page, contentType, scratch), {false, true});
        return Text_.Title();
    }

    // The project's start pages, then the other pages.
    std::vector<TWaczPage> StartPagesFirst() {
        std::vector<TWaczPage> ordered;
        // Marks the pages already placed, so that a page matching two start URLs is listed once.
        // With pages A, B, C and the start URL C the result is C, A, B; a start URL without a page
        // adds nothing.
        std::vector<bool> taken(Pages_.size());
        for (const std::string& start : Project_.Engine().StartURLs()) {
            for (size_t i = 0; i < Pages_.size(); ++i) {
                if (!taken[i] && SameTextNoCase(Pages_[i].URL, start)) {
                    ordered.push_back(Pages_[i]);
                    taken[i] = true;
                }
            }
        }
        for (size_t i = 0; i < Pages_.size(); ++i) {
            if (!taken[i]) ordered.push_back(std::move(Pages_[i]));
        }
        return ordered;
    }

    TOvelProject& Project_;
    const TWebArchiveExport& Request_;
    // Taken once, so that all files without a download time get the same date.
    const std::chrono::system_clock::time_point FallbackTime_;
    TWebArchiveExportResult Result_;
    std::vector<std::string> Index_;
    std::vector<TWaczPage> Pages_;
    TCharsetDecoder Decoder_;
    TPageText Text_;
};

}  // namespace

TWebArchiveFormat WebArchiveFormatOf(const std::filesystem::path& destination) {
    // Only the last extension counts, in any letter case: "Site.WACZ" is a package, "site.wacz.gz"
    // a WARC file.
    return SameTextNoCase(destination.extension().string(), ".wacz") ? TWebArchiveFormat::Wacz
                                                                     : TWebArchiveFormat::Warc;
}

TWebArchiveExportResult ExportWebArchive(TOvelProject& project, const TWebArchiveExport& request) {
    return TWebArchiveExporter(project, request).Run();
}

}  // namespace tessarine
