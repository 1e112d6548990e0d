// Web archives on the command line: a site mirrored with --warc, the archive
// read back by an outside reader (the warcio package, run with node) and
// imported into a new project; a WACZ export checked with Python's own zip
// and gzip; an archive written by GNU Wget imported and exported as a folder
// that browses offline; damaged archives reported with their offsets.
#include <filesystem>
#include <map>
#include <set>

#include "cli/cli_test_support.h"
#include "cli/open_project.h"
#include "foundation/run_program.h"
#include "warc/cdxj_index.h"
#include "warc/warc_reader.h"
#include "testsupport/fixture_server.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;
using tessarine::testing::ReadFileBytes;
using tessarine::testing::TestDataDir;
using tessarine::testing::TFixtureResponse;
using tessarine::testing::TFixtureServer;
using tessarine::testing::TTempDir;
using tessarine::testing::WriteFileBytes;
using testing::RunCliCaptured;
using testing::TScopedEnv;

// A final line break adds no empty entry, but empty lines in between are kept: "a\n\nb\n" gives a,
// an empty string and b. Empty text gives an empty vector.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The fixed seed gives the same bytes on every run. The unsigned product wraps at 32 bits, and the
// top byte is used because the low bits of such a generator repeat after short periods. The first
// state is 3554416254, whose top byte is 211.
std::string Binary(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// A small site with the cases a recording meets: a compressed style sheet,
// a chunked binary file, a redirect, a missing page, nested folders.
void RouteSite(TFixtureServer& server) {
    server.Route("/",
                 TFixtureResponse::Html(
                     "<html><head><title>Archive test</title><link rel=stylesheet href=\"style.css\"></head><body>"
                     "<a href=\"page.html\">page</a> <a href=\"moved.php\">moved</a> <a href=\"missing.html\">x</a>"
                     "<a href=\"data.bin\">data</a> <img src=\"pic.png\"> <a href=\"sub/index.html\">sub</a>"
                     "</body></html>"));
    TFixtureResponse css =
        TFixtureResponse::Text("text/css", "body { color: #333; }\n" + std::string(4000, ' ') + "/**/");
    css.Gzip = true;
    server.Route("/style.css", css);
    TFixtureResponse data = TFixtureResponse::Text("application/octet-stream", Binary(200000));
    data.Chunked = true;
    server.Route("/data.bin", data);
    // The hex escape ends at P, which is not a hex digit, so the literal starts with the byte 0x89
    // followed by PNG, the signature of that format.
    server.Route("/pic.png", TFixtureResponse::Text("image/png", "\x89PNG\r\n\x1a\n" + Binary(3000)));
    server.Route("/page.html",
                 TFixtureResponse::Html("<title>Page</title><a href=\"/\">home</a> <img src=\"pic.png\">"));
    server.Route("/sub/index.html", TFixtureResponse::Html("<title>Sub</title><a href=\"../page.html\">up</a>"));
    // No page links to /page2.html, so this redirect is the only way a crawl gets there.
    server.Route("/moved.php", TFixtureResponse::Redirect(302, "/page2.html"));
    server.Route("/page2.html", TFixtureResponse::Html("<title>Moved here</title><p>second page</p>"));
    server.Route("/missing.html", TFixtureResponse::NotFound());
}

// Runs an outside program to its end (at most two minutes); its standard
// output and standard error together.
struct TOutsideRun {
    int ExitCode = -1;
    std::string Output;
};
TOutsideRun RunOutside(std::vector<std::string> argv) {
    const TProgramResult result = RunProgram(
        {.Argv = std::move(argv), .CaptureOutput = true, .Timeout = std::chrono::minutes(2)});
    // Standard error follows the whole of standard output, so the order of lines between the two
    // streams is lost.
    return {result.ExitCode, result.Output + result.ErrorOutput};
}

// Runs the list command and maps the URL in the second tab-separated column to the type in the
// fifth. at() throws when a line has fewer than five columns, so a shorter line ends the test with
// an exception instead of a wrong entry.
std::map<std::string, std::string> ReadyTypes(const std::string& file) {
    const auto run = RunCliCaptured({"list", file, "--status", "ready"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    std::map<std::string, std::string> types;
    for (const std::string& line : SplitLines(run.Out)) {
        std::vector<std::string> fields;
        for (size_t at = 0;;) {
            const size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        types[fields.at(1)] = fields.at(4);
    }
    return types;
}

std::string Cat(const std::string& file, const std::string& url) {
    // As a user reads it: a style sheet of a crawl is kept in the stored form
    // with placeholders, an imported one as it came.
    const auto run = RunCliCaptured({"cat", file, url, "--links", "online"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    return run.Out;
}

// The site mirrored once with --warc, for all the tests of the suite.
class WebArchiveCommands : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the environment variables and the
    // two file paths are made from Home, so it must come first, and it goes last.
    struct TShared {
        TTempDir Home;
        TScopedEnv Config{"XDG_CONFIG_HOME", (Home / "config").string()};
        TScopedEnv Cache{"XDG_CACHE_HOME", (Home / "cache").string()};
        TFixtureServer Server;
        std::string Project = (Home / "site.tsw").string();
        std::string Archive = (Home / "site.warc.gz").string();
    };
    // Static, because googletest builds a new fixture object for each test while SetUpTestSuite
    // runs once. The tests read these files and put their own results into Work, which is new for
    // each of them.
    static inline std::unique_ptr<TShared> Shared;

    static void SetUpTestSuite() {
        Shared = std::make_unique<TShared>();
        RouteSite(Shared->Server);
        const auto run =
            RunCliCaptured({"mirror", Shared->Server.URL("/"), "-o", Shared->Project, "--warc", Shared->Archive,
                            "--threads", "4", "--fetches-per-tick", "0", "--retries", "0"});
        ASSERT_EQ(run.Code, 0) << run.Out << run.Err;
        ASSERT_NE(run.Out.find("Recorded "), std::string::npos) << run.Out;
    }
    static void TearDownTestSuite() { Shared.reset(); }

    TTempDir Work;
    std::string File(const std::string& name) const { return (Work / name).string(); }
};

TEST_F(WebArchiveCommands, RecordedArchiveChecksOutInAnOutsideReader) {
    if (!fs::exists(TESSARINE_NODE) ||
        !fs::exists(fs::path(TESSARINE_WARCIO_DIR) / "node_modules/warcio/package.json")) {
        GTEST_SKIP() << "node or the warcio package is not installed (the npm registry could not be reached when the "
                        "build was configured)";
    }
    const auto check = RunOutside(
        {TESSARINE_NODE, (TestDataDir() / "warc/check_warc.cjs").string(), TESSARINE_WARCIO_DIR, Shared->Archive});
    ASSERT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_NE(check.Output.find("digests ok "), std::string::npos);

    // One response per fetched URL: each downloaded one, and the missing page.
    std::map<std::string, int> responses;
    std::map<std::string, std::string> placeOf;  // "OFFSET LENGTH" of each response, as the reader saw it
    for (const std::string& line : SplitLines(check.Output)) {
        // "response " is 9 characters long, so the search from index 9 finds the space after the
        // second field, and what follows is the URL. Counting, instead of collecting a set,
        // reveals a URL recorded twice.
        if (line.starts_with("response ")) ++responses[line.substr(line.find(' ', 9) + 1)];
        if (line.starts_with("record ") && line.find(" response ") != std::string::npos) {
            const size_t type = line.find(" response ");
            // "record " has 7 characters and " response " has 10, so "record 512 900 response URL"
            // stores "512 900" under URL.
            placeOf[line.substr(type + 10)] = line.substr(7, type - 7);
        }
    }
    std::map<std::string, std::string> types = ReadyTypes(Shared->Project);
    // The nine routes less the missing page make eight: the redirect counts as a file of its own
    // beside its target.
    ASSERT_EQ(types.size(), 8u);
    // operator[] adds a URL that was not found, with a count of 0. That fails this check, so the
    // size compared below is unaffected whenever these checks pass.
    for (const auto& [url, type] : types) EXPECT_EQ(responses[url], 1) << url;
    EXPECT_EQ(responses[Shared->Server.URL("/missing.html")], 1);
    EXPECT_EQ(responses.size(), types.size() + 1);

    // The index beside the archive points where the outside reader found each response.
    const std::vector<std::string> index = SplitLines(ReadFileBytes(CdxjPathFor(Shared->Archive)));
    EXPECT_EQ(index.size(), responses.size());
    // Readers of a CDXJ index can look up a URL by binary search, which needs the lines in byte
    // order.
    EXPECT_TRUE(std::is_sorted(index.begin(), index.end()));
    for (const std::string& line : index) {
        const auto field = [&](const std::string& name) {
            // Two quotes around the name, a colon, a space and the opening quote make five
            // characters: for url the value starts 3 + 5 = 8 characters after the match.
            const size_t at = line.find("\"" + name + "\": \"") + name.size() + 5;
            return line.substr(at, line.find('"', at) - at);
        };
        EXPECT_EQ(placeOf[field("url")], field("offset") + " " + field("length")) << line;
    }
}

TEST_F(WebArchiveCommands, RecordedArchiveImportsAsTheSameProject) {
    const auto run = RunCliCaptured({"import", Shared->Archive, "-o", File("again.tsw")});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_NE(run.Out.find("Imported 8 files"), std::string::npos) << run.Out;
    const std::map<std::string, std::string> crawled = ReadyTypes(Shared->Project);
    const std::map<std::string, std::string> imported = ReadyTypes(File("again.tsw"));
    // Only the URLs are compared, since equality of the two maps would also demand the same type
    // text for each.
    std::set<std::string> crawledURLs, importedURLs;
    for (const auto& [url, type] : crawled) crawledURLs.insert(url);
    for (const auto& [url, type] : imported) importedURLs.insert(url);
    EXPECT_EQ(importedURLs, crawledURLs);
    int compared = 0;
    for (const auto& [url, type] : crawled) {
        // Of the eight files, the five with an HTML type are passed over, the redirect among them;
        // the others must read the same from both projects.
        if (type.starts_with("text/html")) continue;
        EXPECT_EQ(Cat(File("again.tsw"), url), Cat(Shared->Project, url)) << url;
        ++compared;
    }
    EXPECT_EQ(compared, 3);  // the style sheet (sent compressed), the chunked file, the image

    // The crawl's project remembers its archive, so that resume records into it.
    TEventLoop loop;
    std::ostringstream err;
    std::unique_ptr<TOvelProject> project = OpenProject(Shared->Project, loop, err);
    ASSERT_TRUE(project) << err.str();
    EXPECT_EQ(project->Engine().ReadSettings(
                  [](const TProjectSettings& settings) { return settings.General().WebArchive(); }),
              Shared->Archive);
}

TEST_F(WebArchiveCommands, ExportedPackageChecksOutInPython) {
    const auto wacz = RunCliCaptured({"export", Shared->Project, "--to", "wacz", File("site.wacz")});
    ASSERT_EQ(wacz.Code, 0) << wacz.Err;
    const auto check = RunOutside({"python3", (TestDataDir() / "warc/check_wacz.py").string(), File("site.wacz")});
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // The four pages are /, /page.html, /page2.html and /sub/index.html; the redirect, the style
    // sheet, the image and the binary file make up the eight.
    EXPECT_NE(check.Output.find("ok: 3 files, 8 index lines, 4 pages"), std::string::npos) << check.Output;

    const auto warc = RunCliCaptured({"export", Shared->Project, "--to", "warc", File("site.warc")});
    ASSERT_EQ(warc.Code, 0) << warc.Err;
    EXPECT_NE(warc.Out.find("Exported 8 files (4 pages)"), std::string::npos) << warc.Out;
    TWarcReader reader(File("site.warc"));
    // The comparison below adds 1 for a resource record and 0 for another kind, so records that
    // describe the archive itself do not disturb the count.
    int resources = 0;
    while (std::optional<TWarcReadRecord> read = reader.Next()) resources += read->Record.Type() == "resource";
    EXPECT_EQ(resources, 8);
    EXPECT_TRUE(fs::exists(File("site.cdxj")));
}

TEST_F(WebArchiveCommands, ArchiveOfGnuWgetImportsAndItsFolderExportBrowsesOffline) {
    if (!fs::exists("/usr/bin/wget")) GTEST_SKIP() << "wget is not installed";
    const auto wget = RunOutside({"/usr/bin/wget", "--recursive", "--level=5", "--no-verbose", "--directory-prefix",
                                  File("wget"), "--warc-file", File("wget"), Shared->Server.URL("/")});
    // The exit status of wget is not checked, because it is nonzero after an error answer from the
    // server, and /missing.html gives a 404 here.
    ASSERT_TRUE(fs::exists(File("wget.warc.gz"))) << wget.Output;
    const auto import = RunCliCaptured({"import", File("wget.warc.gz"), "-o", File("wget.tsw")});
    ASSERT_EQ(import.Code, 0) << import.Err;
    EXPECT_NE(import.Out.find("Imported 8 files"), std::string::npos) << import.Out;
    const auto folder = RunCliCaptured({"export", File("wget.tsw"), "--to", "folder", File("offline")});
    ASSERT_EQ(folder.Code, 0) << folder.Err;
    const auto links = RunOutside(
        {"python3", (TestDataDir().parent_path() / "bench/check_exported_links.py").string(), File("offline")});
    EXPECT_EQ(links.ExitCode, 0) << links.Output;
    // The leading space keeps a count such as 10 broken from matching.
    EXPECT_NE(links.Output.find(" 0 broken"), std::string::npos) << links.Output;
}

TEST_F(WebArchiveCommands, DamagedArchivesAreReportedWithTheOffsetOfTheBadRecord) {
    // The recorded archive cut inside its last record.
    TWarcReader reader(Shared->Archive);
    uint64_t last = 0;
    while (std::optional<TWarcReadRecord> read = reader.Next()) last = read->Offset;
    const std::string whole = ReadFileBytes(Shared->Archive);
    // With last at 1000 and a size of 1400 the cut falls at 1200, so the earlier records stay
    // whole and only the final one is damaged.
    WriteFileBytes(Work / "cut.warc.gz", whole.substr(0, last + (whole.size() - last) / 2));
    WriteFileBytes(Work / "notes.warc", "Shopping list: milk, bread\n");

    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Message;
        // Whether the project file must exist afterwards: an archive with a damaged end still
        // leaves a project of what could be read, though the exit code is 1, while the other
        // failures leave none.
        bool Written;
    } cases[] = {
        {"cut short",
         {"import", File("cut.warc.gz"), "-o", File("cut.tsw")},
         "record at offset " + std::to_string(last) + ": the gzip member is cut short",
         true},
        {"no archive",
         {"import", File("notes.warc"), "-o", File("notes.tsw")},
         "nothing to import: record at offset 0: no record starts here",
         false},
        {"start not captured",
         {"import", Shared->Archive, "-o", File("start.tsw"), "--start", "http://elsewhere.test/"},
         "the start URL http://elsewhere.test/ was not captured",
         false},
        {"no file",
         {"import", File("missing.warc.gz"), "-o", File("missing.tsw")},
         "missing.warc.gz: no such file",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto run = RunCliCaptured(c.Args);
        EXPECT_EQ(run.Code, 1);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        // Args[3] is the value after -o in all four cases, so a new case must keep this order.
        EXPECT_EQ(fs::exists(c.Args[3]), c.Written);
    }
    // The records before the cut were kept: the start page is listed in the partial project.
    EXPECT_NE(RunCliCaptured({"list", File("cut.tsw")}).Out.find(Shared->Server.URL("/")), std::string::npos);
}

}  // namespace
}  // namespace tessarine::cli
