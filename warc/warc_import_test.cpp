/*
 * Runs web archive import and export on real files in temporary directories and checks what ends
 * up in a project. A helper writes records through the program's own WARC writer and hands back
 * their offsets, so that a problem named in a result can be matched to the record behind it. The
 * fixture imports into a project, waits for the document's jobs, then reads links, contents and
 * keys back from the engine and the document. Other cases swap in a new project between imports,
 * cancel before the start, or send a project out through the export and in again.
 */
#include "warc/warc_import.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/connection_info.h"
#include "engine/download_lists.h"
#include "engine/stored_page.h"
#include "foundation/regional_settings.h"
#include "project/project.h"
#include "warc/gzip_codec.h"
#include "warc/warc_export.h"
#include "warc/warc_reader.h"
#include "warc/warc_writer.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TTempDir;

// The explicit length keeps the NUL bytes inside the data; built from the bare literal, the string
// would stop at the first of them, after 8 bytes.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR binary \xff\xfe", 27);
// Given to the records added through TArchive::Add, then expected back both as an imported file's
// download time and as the WARC-Date of exported records.
constexpr const char* kDate = "2024-05-06T07:08:09Z";

// Encodes a body as HTTP chunks: two data chunks and the closing chunk of size 0. The body needs
// at least two bytes, since with fewer the first half is empty and its size line would already
// read as the closing chunk. "abcde" gives chunks of 2 and 3 bytes.
std::string Chunked(const std::string& body) {
    const size_t half = body.size() / 2;
    char size[32];
    std::string out;
    for (const std::string& piece : {body.substr(0, half), body.substr(half)}) {
        // Chunk sizes are hexadecimal: a piece of 26 bytes is announced as "1a".
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Writes a web archive of the given records.
class TArchive {
public:
    // Starts the archive with a warcinfo record, so an archive with nothing added still holds one
    // valid record and record counts are one higher than the number of Add calls.
    explicit TArchive(std::filesystem::path path) : Path_(std::move(path)), Writer_(Path_) {
        TWarcRecord info;
        info.Headers.Set("WARC-Type", "warcinfo");
        info.Block = "software: test\r\n";
        Writer_.Write(info);
    }
    uint64_t Response(const std::string& uri, const std::string& http) {
        return Add("response", uri, http, "application/http; msgtype=response");
    }
    // Returns the offset the writer reports for the record, which tests compare with the offsets
    // in problem messages. Content-Length and WARC-Record-ID are not set here although the reader
    // refuses records without them, so the tests rely on the writer to supply both.
    uint64_t Add(const std::string& type, const std::string& uri, const std::string& block,
                 const std::string& contentType) {
        TWarcRecord record;
        record.Headers.Set("WARC-Type", type);
        record.Headers.Set("WARC-Target-URI", uri);
        record.Headers.Set("WARC-Date", kDate);
        record.Headers.Set("Content-Type", contentType);
        record.Block = block;
        const uint64_t offset = Writer_.Write(record).Offset;
        // Flushed after each record so that the file on disk can be imported, or its size taken,
        // while this object still holds the writer open.
        Writer_.Flush();
        return offset;
    }
    void AppendBytes(const std::string& bytes) {
        // The file is read back and rewritten with the extra bytes, so what the writer still
        // buffers has to reach it first.
        Writer_.Flush();
        testing::WriteFileBytes(Path_, testing::ReadFileBytes(Path_) + bytes);
    }
    const std::filesystem::path& Path() const { return Path_; }

private:
    // Declared before Writer_ because the constructor moves its argument into Path_ and then opens
    // the writer from Path_; in the other order the writer would get an empty, unconstructed path.
    std::filesystem::path Path_;
    TWarcWriter Writer_;
};

// Project is built from Loop and Cache and declared after them, so it is also destroyed before
// them. Tests that import more than once replace it, as an import expects a new project.
class WebArchiveImport : public ::testing::Test {
protected:
    TEventLoop Loop;
    TTempDir Cache;
    TTempDir Work;
    std::unique_ptr<TOvelProject> Project = std::make_unique<TOvelProject>(Loop, Cache.Path().string());

    TWebArchiveImportResult Import(const std::filesystem::path& archive, const std::string& start = {}) {
        TWebArchiveImport request;
        request.Archive = archive;
        request.StartURL = start;
        TWebArchiveImportResult result = ImportWebArchive(*Project, request);
        // The document works through jobs of its own; waiting here lets the tests read contents
        // and keys right after the call.
        Project->Document().WaitForJobs();
        return result;
    }
    std::string Content(const std::string& url) {
        std::string bytes;
        // An EXPECT, not an ASSERT, because ASSERT cannot be used in a function that returns a
        // value; on failure the URL is printed and the test goes on with whatever was loaded.
        EXPECT_EQ(Project->Document().LoadContent(url, bytes), kDocOk) << url;
        return bytes;
    }
    std::string Text(const std::string& url, const char* key) {
        std::string value;
        Project->Document().ReadString(url, key, value);
        return value;
    }
    // A set makes comparisons independent of list order; a URL listed twice would count once,
    // which is why the counts in the result are checked separately.
    static std::set<std::string> URLs(const TOvelBaseLinks& list) {
        const std::vector<std::string> urls = list.TextList(tlkURL);
        return {urls.begin(), urls.end()};
    }
    TOvelLink& Ready(const std::string& url) {
        const int at = Project->Engine().Ready().IndexOfURL(url);
        EXPECT_GE(at, 0) << url;
        // When the URL is missing, the expectation above has already failed and the first ready
        // link stands in, so that the index is not negative.
        return *Project->Engine().Ready().Get(std::max(at, 0));
    }
};

TEST_F(WebArchiveImport, CapturesBecomeAProjectAndEveryOtherRecordIsAccountedFor) {
    TArchive archive(Work / "site.warc.gz");
    const std::string index =
        "<html><head><title>Home</title><link rel=stylesheet href=\"s.css\"></head><body>"
        "<a href=\"page2.html\">2</a> <a href=\"/moved.php\">old</a> <a href=\"missing.html\">gone</a>"
        "<img src=\"img.png\"> <a href=\"notes.txt\">notes</a> <a href=\"mailto:me@site.test\">mail</a>"
        "<a href=\"http://elsewhere.test/\">away</a></body></html>";
    // The home page is gzipped first and chunked afterwards, so the import has to undo the chunks
    // before it can inflate the body.
    std::string gzipped;
    AppendGzipMember(index, gzipped);
    archive.Add("request", "http://www.site.test/", "GET / HTTP/1.1\r\nHost: site.test\r\n\r\n",
                "application/http; msgtype=request");
    // The host is in mixed case on purpose: the start URL and the links are expected in lower case
    // below.
    archive.Response("http://WWW.Site.test/",
                     "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n" +
                         Chunked(gzipped));
    archive.Response("http://www.site.test/moved.php", "HTTP/1.1 301 Moved Permanently\r\nLocation: /new.html\r\n\r\n");
    archive.Response("http://www.site.test/new.html",
                     "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>new</p>");
    archive.Response("http://www.site.test/missing.html",
                     "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\nnope");
    archive.Response("http://www.site.test/img.png",
                     "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                     "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n" +
                         kPng);
    // A failed fetch after a whole capture of the same URL: it must neither replace the image nor
    // add a failed link, which keeps Failed at 1.
    archive.Response("http://www.site.test/img.png", "HTTP/1.1 500 Internal Server Error\r\n\r\n");
    archive.Add("resource", "http://www.site.test/notes.txt", "plain notes", "text/plain");
    archive.Response("http://www.site.test/page2.html",
                     "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nold capture");
    archive.Response("http://www.site.test/page2.html",
                     "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<b>later capture</b>");
    const uint64_t brotli = archive.Response("http://www.site.test/s.css",
                                             "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\n"
                                             "Content-Encoding: br\r\n\r\n\x1b\x03");
    const uint64_t noHttp = archive.Response("http://www.site.test/odd", "not an HTTP message");
    const uint64_t revisit = archive.Add("revisit", "http://www.site.test/copy.html", "HTTP/1.1 200 OK\r\n\r\n",
                                         "application/http; msgtype=response");
    // A response record whose URI is not a web address. It counts among the records read but is
    // expected to cause no problem entry.
    archive.Response("dns:site.test", "20240506070809\r\nsite.test. 300 IN A 127.0.0.1\r\n");
    // Taken before the damaged bytes are appended, so it is the offset at which the cut gzip
    // member starts.
    const uint64_t end = std::filesystem::file_size(archive.Path());
    std::string cut;
    AppendGzipMember("WARC/1.1\r\nWARC-Type: response\r\n" + std::string(4000, 'x'), cut);
    // Without its last 10 bytes the member lacks the whole 8-byte gzip trailer and the end of its
    // compressed data, so the reader meets the end of the file inside it.
    archive.AppendBytes(cut.substr(0, cut.size() - 10));

    const TWebArchiveImportResult result = Import(archive.Path());
    EXPECT_EQ(result.StartURL, "http://www.site.test/");
    EXPECT_FALSE(result.Complete);
    EXPECT_FALSE(result.Cancelled);
    // The warcinfo record and the 14 added ones; the cut member is not counted because no record
    // came out of it.
    EXPECT_EQ(result.Records, 15u);
    // The home page, moved.php, new.html, img.png, notes.txt and page2.html. The two captures of
    // page2.html make one link.
    EXPECT_EQ(result.Downloaded, 6u);
    EXPECT_EQ(result.Pages, 3u);
    EXPECT_EQ(result.Redirects, 1u);
    EXPECT_EQ(result.Failed, 1u);
    // Looks for a problem that begins with the given offset and also contains the given reason, so
    // the order of the problems does not matter.
    const auto has = [&](uint64_t offset, const std::string& why) {
        const std::string start = "record at offset " + std::to_string(offset);
        for (const std::string& problem : result.Problems) {
            if (problem.starts_with(start) && problem.find(why) != std::string::npos) return true;
        }
        return false;
    };
    // Exactly four: the warcinfo, request and dns records and the 500 answer for the image are
    // passed over without an entry, while the revisit record gets one.
    EXPECT_EQ(result.Problems.size(), 4u);
    EXPECT_TRUE(has(brotli, "(http://www.site.test/s.css): the content coding 'br' is not supported"));
    EXPECT_TRUE(has(noHttp, "holds no HTTP response"));
    EXPECT_TRUE(has(revisit, "(http://www.site.test/copy.html): a revisit record"));
    EXPECT_TRUE(has(end, "cut short"));

    TOvelDownload& engine = Project->Engine();
    EXPECT_EQ(engine.StartURLs(), std::vector<std::string>{"http://www.site.test/"});
    EXPECT_EQ(engine.ProjectName(), "site");  // after the archive
    EXPECT_EQ(URLs(engine.Ready()),
              (std::set<std::string>{"http://www.site.test/", "http://www.site.test/moved.php",
                                     "http://www.site.test/new.html", "http://www.site.test/img.png",
                                     "http://www.site.test/notes.txt", "http://www.site.test/page2.html"}));
    EXPECT_EQ(URLs(engine.Failed()), std::set<std::string>{"http://www.site.test/missing.html"});
    EXPECT_EQ(engine.Failed().Get(0)->ErrorText(), "HTTP/1.1 404 Not Found");

    // Files keep their bytes; a later capture replaces an earlier one, a
    // failed fetch does not replace a capture.
    EXPECT_EQ(Content("http://www.site.test/img.png"), kPng);
    EXPECT_EQ(Text("http://www.site.test/img.png", "ContentType"), "image/png");
    EXPECT_EQ(Content("http://www.site.test/notes.txt"), "plain notes");
    EXPECT_NE(Content("http://www.site.test/page2.html").find("later capture"), std::string::npos);
    // Pages are in the stored form, their links resolved.
    const std::string home = Content("http://www.site.test/");
    const TStoredPage page = ReadStoredPage(home);
    ASSERT_TRUE(page.HasHeader);
    const std::set<std::string> links(page.Links.begin(), page.Links.end());
    // s.css is among the links although its capture was refused: links come from the page's
    // markup, whether or not their targets were imported.
    for (const char* link :
         {"http://www.site.test/page2.html", "http://www.site.test/moved.php", "http://www.site.test/img.png",
          "http://www.site.test/notes.txt", "http://www.site.test/s.css"}) {
        EXPECT_TRUE(links.count(link)) << link;
    }
    EXPECT_NE(page.RenderWithLinks().find("href=\"http://www.site.test/page2.html\""), std::string::npos);
    // The redirect is the redirection page the crawl stores.
    EXPECT_EQ(Text("http://www.site.test/moved.php", "ContentType"), kOwnPageContentType);
    const std::string redirect = Content("http://www.site.test/moved.php");
    ASSERT_EQ(ReadStoredPage(redirect).Links.size(), 1u);
    EXPECT_EQ(ReadStoredPage(redirect).Links[0], "http://www.site.test/new.html");

    // Levels and referring pages as a crawl from the start would give them.
    EXPECT_EQ(Ready("http://www.site.test/").Level(), 0);
    EXPECT_EQ(Ready("http://www.site.test/img.png").Level(), 1);
    EXPECT_EQ(Ready("http://www.site.test/img.png").Page(), "http://www.site.test/");
    // The redirection page counts as a step of its own: the start is 0, moved.php is 1 and its
    // target 2.
    EXPECT_EQ(Ready("http://www.site.test/new.html").Level(), 2);
    EXPECT_EQ(Ready("http://www.site.test/new.html").Page(), "http://www.site.test/moved.php");
    EXPECT_EQ(Ready("http://www.site.test/img.png").Size(), static_cast<int32_t>(kPng.size()));
    // The capture's date and the server's last change.
    EXPECT_EQ(DaysAsUnixTime(Project->Document().ReadFloat("http://www.site.test/img.png", kDownloadedKey)),
              std::chrono::system_clock::to_time_t(*ParseWarcDate(kDate)));
    // The Last-Modified header given above, as seconds since 1970.
    EXPECT_EQ(DaysAsUnixTime(Project->Document().ReadFloat("http://www.site.test/img.png", "LASTMODIFIED")), 784111777);
}

TEST_F(WebArchiveImport, StartURLIsChosenOrRefusedAndAnArchiveWithNothingIsRefused) {
    TArchive archive(Work / "a.warc");
    archive.Response("http://www.site.test/style.css", "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\n\r\nb{}");
    archive.Response("http://www.site.test/a.html",
                     "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<a href=b.html>b</a>");
    archive.Response("http://www.site.test/b.html",
                     "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<a href=a.html>a</a>");
    // The style sheet comes first in the archive but is not a page, so the first page after it
    // becomes the start.
    EXPECT_EQ(Import(archive.Path()).StartURL, "http://www.site.test/a.html");
    EXPECT_EQ(Ready("http://www.site.test/style.css").Level(), 0);  // reached from nowhere: counted from itself

    Project = std::make_unique<TOvelProject>(Loop, Cache.Path().string());
    // The asked-for URL is matched in its normal form, so the upper-case host still finds the
    // capture. From b.html the link leads to a.html, which therefore moves to level 1.
    EXPECT_EQ(Import(archive.Path(), "http://WWW.SITE.test/b.html").StartURL, "http://www.site.test/b.html");
    EXPECT_EQ(Ready("http://www.site.test/a.html").Level(), 1);

    Project = std::make_unique<TOvelProject>(Loop, Cache.Path().string());
    EXPECT_THROW(Import(archive.Path(), "http://www.site.test/nowhere.html"), std::runtime_error);

    // Holds just the warcinfo record written by the constructor.
    TArchive empty(Work / "empty.warc.gz");
    Project = std::make_unique<TOvelProject>(Loop, Cache.Path().string());
    EXPECT_THROW(Import(empty.Path()), std::runtime_error);
}

TEST_F(WebArchiveImport, CancelledImportAddsNothing) {
    TArchive archive(Work / "a.warc.gz");
    archive.Response("http://www.site.test/a.html", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nx");
    std::atomic<bool> cancel{true};
    TWebArchiveImport request;
    request.Archive = archive.Path();
    request.Cancel = &cancel;
    // Called directly because the fixture's Import does not pass a cancel flag. The flag is set
    // beforehand, so the import must stop before it adds a link.
    EXPECT_TRUE(ImportWebArchive(*Project, request).Cancelled);
    EXPECT_EQ(Project->Engine().Ready().Count(), 0);
}

// A project exported as a web archive and imported again keeps its files,
// their types and dates, and its pages with their links.
TEST_F(WebArchiveImport, ExportedArchiveImportsAsTheSameProject) {
    // Three captures: a page, a file and a redirect back to the page. The export is therefore
    // expected to write 3 files of which 1 is a page, the redirection page not being counted as
    // one.
    TArchive archive(Work / "site.warc.gz");
    archive.Response("http://www.site.test/",
                     "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
                     "<title>Start &amp; more</title><a href=\"img.png\">i</a> <a href=\"/moved.php\">o</a>");
    archive.Response("http://www.site.test/img.png", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n" + kPng);
    archive.Response("http://www.site.test/moved.php", "HTTP/1.1 302 Found\r\nLocation: http://www.site.test/\r\n\r\n");
    Import(archive.Path());

    for (const TWebArchiveFormat format : {TWebArchiveFormat::Warc, TWebArchiveFormat::Wacz}) {
        const auto destination = Work / (format == TWebArchiveFormat::Warc ? "export.warc.gz" : "export.wacz");
        TWebArchiveExport request;
        request.Destination = destination;
        request.Format = format;
        std::vector<std::string> progress;
        request.Progress = [&](size_t, size_t total, const std::string& url) {
            EXPECT_EQ(total, 3u);
            progress.push_back(url);
        };
        const TWebArchiveExportResult result = ExportWebArchive(*Project, request);
        EXPECT_EQ(result.Files, 3u);
        EXPECT_EQ(result.Pages, 1u);
        EXPECT_TRUE(result.Skipped.empty());
        EXPECT_EQ(progress.size(), 3u);
        EXPECT_TRUE(std::filesystem::exists(destination));
        // No partial file may be left beside a finished export.
        EXPECT_FALSE(std::filesystem::exists(destination.string() + ".part"));
    }
    EXPECT_TRUE(std::filesystem::exists(Work / "export.cdxj"));

    TWarcReader reader(Work / "export.warc.gz");
    std::vector<TWarcRecord> records;
    while (std::optional<TWarcReadRecord> read = reader.Next()) records.push_back(std::move(read->Record));
    // One warcinfo record and one resource record for each of the three files.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].Type(), "warcinfo");
    for (size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Type(), "resource");
        // The capture's date has survived import and export; the time of the export must not take
        // its place.
        EXPECT_EQ(records[i].Headers.GetOr("WARC-Date"), kDate);
    }
    EXPECT_EQ(records[1].Headers.GetOr("Content-Type"), "text/html");
    // As the page was online: its links absolute, nothing of the stored form.
    EXPECT_EQ(records[1].Block,
              "<title>Start &amp; more</title><a href=\"http://www.site.test/img.png\">i</a> "
              "<a href=\"http://www.site.test/moved.php\">o</a>");

    // The second project has its own event loop, and its request names no start URL, so the start
    // is taken from the exported archive.
    TEventLoop loop;
    TOvelProject again(loop, Cache.Path().string());
    TWebArchiveImport request;
    request.Archive = Work / "export.warc.gz";
    const TWebArchiveImportResult result = ImportWebArchive(again, request);
    again.Document().WaitForJobs();
    EXPECT_TRUE(result.Problems.empty());
    EXPECT_EQ(URLs(again.Engine().Ready()), URLs(Project->Engine().Ready()));
    std::string png;
    again.Document().LoadContent("http://www.site.test/img.png", png);
    EXPECT_EQ(png, kPng);
    std::string home;
    again.Document().LoadContent("http://www.site.test/", home);
    const std::string original = Content("http://www.site.test/");
    // Compares the links of the stored pages, since the home page now comes from markup with
    // absolute links while the first import saw relative ones.
    EXPECT_EQ(ReadStoredPage(home).Links, ReadStoredPage(original).Links);
}

TEST_F(WebArchiveImport, CancelledExportLeavesTheDestinationAlone) {
    TArchive archive(Work / "site.warc.gz");
    archive.Response("http://www.site.test/a.txt", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\na");
    Import(archive.Path());
    // Stands for an earlier archive at the destination, whose bytes must survive a cancelled
    // export.
    testing::WriteFileBytes(Work / "keep.warc.gz", "before");
    std::atomic<bool> cancel{true};
    TWebArchiveExport request;
    request.Destination = Work / "keep.warc.gz";
    request.Cancel = &cancel;
    EXPECT_TRUE(ExportWebArchive(*Project, request).Cancelled);
    EXPECT_EQ(testing::ReadFileBytes(Work / "keep.warc.gz"), "before");
    EXPECT_FALSE(std::filesystem::exists(Work / "keep.warc.gz.part"));
}

}  // namespace
}  // namespace tessarine
