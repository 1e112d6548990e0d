// mirror, resume, info, list and cat called through RunCli, as the program
// runs them, against servers of the test's own on 127.0.0.1.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "cli/cli_test_support.h"
#include "foundation/ascii_text.h"
#include "options/shared_resources.h"
#include "testsupport/fixture_server.h"
#include "testsupport/fixture_site.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;
using testing::RunCliCaptured;
using tessarine::testing::ReadFileBytes;
using tessarine::testing::TFixtureResponse;
using tessarine::testing::TFixtureServer;
using tessarine::testing::WriteFileBytes;

class CrawlCommands : public testing::CliTest {};

// A port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// The URLs `list --status ready` prints.
std::set<std::string> ReadyURLs(const std::string& file) {
    const auto run = RunCliCaptured({"list", file, "--status", "ready"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    std::set<std::string> urls;
    for (const std::string& line : Lines(run.Out)) urls.insert(Fields(line).at(1));
    return urls;
}

// Changes the working folder for the life of the object.
class TScopedWorkingFolder {
public:
    explicit TScopedWorkingFolder(const fs::path& folder) : Old_(fs::current_path()) { fs::current_path(folder); }
    ~TScopedWorkingFolder() { fs::current_path(Old_); }

private:
    fs::path Old_;
};

TEST_F(CrawlCommands, BadInputGivesAOneLineErrorNamingWhatIsWrong) {
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    const std::string existing = File("existing.tsw");
    WriteFileBytes(existing, "keep me");
    const std::string damaged = File("damaged.tsw");
    WriteFileBytes(damaged, std::string("-lh5-") + std::string(200, '\x7f'));
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        int Code;
        std::string Mentions;
    };
    const TCase cases[] = {
        {"unreachable host", {"mirror", unreachable, "-o", File("u.tsw"), "--retries", "0", "--quiet"}, 1,
         unreachable},
        {"URL without scheme", {"mirror", "example.com", "-o", File("s.tsw")}, 2, "example.com"},
        {"password in the URL", {"mirror", "http://ann:s3cret@127.0.0.1:1/x", "-o", File("p.tsw")}, 2,
         "'http://ann:***@127.0.0.1:1/x' holds a password"},
        {"output folder missing", {"mirror", unreachable, "-o", File("missing/out.tsw")}, 1, "missing"},
        {"output exists", {"mirror", unreachable, "-o", existing}, 1, existing},
        {"password file missing", {"mirror", unreachable, "--user", "ann", "--password-file", File("nopw")}, 1,
         File("nopw")},
        {"user without password file", {"mirror", unreachable, "--user", "ann"}, 2, "--password-file"},
        {"threads out of range", {"mirror", unreachable, "--threads", "0"}, 2, "--threads"},
        {"damaged project for info", {"info", damaged}, 1, damaged},
        {"missing project for info", {"info", File("none.tsw")}, 1, File("none.tsw")},
        {"damaged project for list", {"list", damaged}, 1, damaged},
        {"unknown status", {"list", damaged, "--status", "done"}, 2, "done"},
        {"unknown link style", {"cat", damaged, "http://x/", "--links", "raw"}, 2, "raw"},
        {"damaged project to resume", {"resume", damaged}, 1, damaged},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto run = RunCliCaptured(c.Args);
        EXPECT_EQ(run.Code, c.Code) << run.Err;
        const std::vector<std::string> lines = Lines(run.Err);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.Mentions), std::string::npos) << run.Err;
        // A failure and a usage error are one line each.
        EXPECT_EQ(lines.size(), 1u) << run.Err;
        if (c.Code == 2) {
            EXPECT_NE(lines[0].find("--help)"), std::string::npos) << run.Err;
        }
    }
    EXPECT_EQ(RunCliCaptured({"mirror", "http://ann:s3cret@127.0.0.1:1/"}).Err.find("s3cret"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(existing), "keep me");
    EXPECT_FALSE(fs::exists(File("u.tsw"))) << "a mirror that fetched nothing leaves no project file";
}

TEST_F(CrawlCommands, MirrorWithoutURLCopiesTheSampleSiteThatInfoListAndCatRead) {
    const fs::path sample = fs::path(SharedResourceDir()) / "sample-site";
    ASSERT_TRUE(fs::is_directory(sample));
    TScopedWorkingFolder here(Home.Path());
    const auto mirror = RunCliCaptured({"mirror", "--fetches-per-tick", "0"});
    ASSERT_EQ(mirror.Code, 0) << mirror.Err;
    EXPECT_NE(mirror.Out.find("Done: "), std::string::npos) << mirror.Out;
    ASSERT_TRUE(fs::exists(Home / "sample-site.tsw"));
    // The default template came into the user's templates folder.
    EXPECT_TRUE(fs::exists(Home / "config" / "tessarine" / "Templates" / "Default.ttpl"));

    // Every file of the sample site was downloaded (paths without the query).
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(sample)) {
        if (entry.is_regular_file()) files.insert("/" + fs::relative(entry.path(), sample).string());
    }
    const std::set<std::string> ready = ReadyURLs("sample-site.tsw");
    ASSERT_FALSE(ready.empty());
    const std::string site = ready.begin()->substr(0, ready.begin()->find('/', 7));
    std::set<std::string> paths;
    for (const std::string& url : ready) paths.insert(url.substr(site.size(), url.find('?') - site.size()));
    EXPECT_EQ(paths, files);
    EXPECT_NE(mirror.Out.find("Done: " + std::to_string(ready.size()) + " downloaded"), std::string::npos);

    const auto info = RunCliCaptured({"info", "sample-site.tsw"});
    ASSERT_EQ(info.Code, 0) << info.Err;
    EXPECT_NE(info.Out.find("Name:        Tessarine sample site"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("Start URLs:  " + site + "/index.html"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("Downloaded:  " + std::to_string(ready.size())), std::string::npos) << info.Out;

    const auto stored = RunCliCaptured({"cat", "sample-site.tsw", site + "/docs/guide/options.html", "--links",
                                        "stored"});
    ASSERT_EQ(stored.Code, 0) << stored.Err;
    EXPECT_EQ(stored.Out.rfind("<TESSARINE DOCUMENT LINKS>", 0), 0u);
    const auto online = RunCliCaptured({"cat", "sample-site.tsw", site + "/docs/guide/options.html"});
    EXPECT_NE(online.Out.find("href=\"" + site + "/css/site.css\""), std::string::npos) << online.Out;
    EXPECT_EQ(online.Out.find('\xA4'), std::string::npos);
    const auto offline = RunCliCaptured({"cat", "sample-site.tsw", site + "/docs/guide/options.html", "--links",
                                         "offline"});
    EXPECT_NE(offline.Out.find("href=\"../../css/site.css\""), std::string::npos) << offline.Out;
    EXPECT_NE(offline.Out.find("href=\"getting-started.html#top\""), std::string::npos) << offline.Out;
    EXPECT_NE(offline.Out.find("href=\"mailto:hello@sample.invalid\""), std::string::npos) << offline.Out;
    const auto picture = RunCliCaptured({"cat", "sample-site.tsw", site + "/images/logo.png"});
    EXPECT_EQ(picture.Out, ReadFileBytes(sample / "images" / "logo.png"));
    const auto absent = RunCliCaptured({"cat", "sample-site.tsw", site + "/absent.html"});
    EXPECT_EQ(absent.Code, 1);
    EXPECT_NE(absent.Err.find(site + "/absent.html"), std::string::npos);

    // A second mirror does not replace the file without --force.
    const auto again = RunCliCaptured({"mirror", "--quiet"});
    EXPECT_EQ(again.Code, 1);
    EXPECT_EQ(RunCliCaptured({"mirror", "--quiet", "--force", "--fetches-per-tick", "0"}).Code, 0);
}

TEST_F(CrawlCommands, ListPrintsEveryLinkWithItsStatusAndWhy) {
    TFixtureServer server;
    // The last link carries an escape sequence that would retitle a terminal.
    server.Route("/site/index.html", TFixtureResponse::Html("<a href=\"gone.html\">x</a><a href=\"/other/far.html\">"
                                                            "y</a><a href=\"mailto:ann@example.com\">m</a>"
                                                            "<a href=\"/other/t\x1b]0;owned\x07.html\">t</a>"));
    server.Route("/site/gone.html", TFixtureResponse::NotFound());
    const std::string file = File("list.tsw");
    ASSERT_EQ(RunCliCaptured({"mirror", server.URL("/site/index.html"), "-o", file, "--retries", "0", "--quiet"}).Code,
              0);
    const auto run = RunCliCaptured({"list", file});
    ASSERT_EQ(run.Code, 0) << run.Err;
    std::map<std::string, std::vector<std::string>> byURL;
    for (const std::string& line : Lines(run.Out)) {
        ASSERT_EQ(Fields(line).size(), 6u) << line;
        byURL[Fields(line).at(1)] = Fields(line);
    }
    ASSERT_EQ(byURL.size(), 5u) << run.Out;
    EXPECT_EQ(run.Out.find_first_of("\x1b\x07"), std::string::npos) << "control characters reach the terminal escaped";
    EXPECT_EQ(byURL.count(server.URL("/other/t%1B]0;owned%07.html")), 1u) << run.Out;
    const auto& start = byURL.at(server.URL("/site/index.html"));
    EXPECT_EQ(start[0], "0");
    EXPECT_EQ(start[2], "0");
    EXPECT_EQ(start[4], "text/html");
    const auto& gone = byURL.at(server.URL("/site/gone.html"));
    EXPECT_EQ(gone[0], "2");
    EXPECT_FALSE(gone[5].empty());
    const auto& far = byURL.at(server.URL("/other/far.html"));
    EXPECT_EQ(far[0], "3");
    EXPECT_FALSE(far[5].empty()) << "an ignored link says why";
    EXPECT_EQ(byURL.at("ann@example.com")[0], "4");
    EXPECT_EQ(Lines(RunCliCaptured({"list", file, "--status", "failed"}).Out).size(), 1u);
}

TEST_F(CrawlCommands, LoginIsGivenOnlyToTheStartServer) {
    TFixtureServer start;
    TFixtureServer other;
    start.Route("/index.html", TFixtureResponse::Html("<a href=\"private.html\">p</a><img src=\"" +
                                                       other.URL("/pic.png") + "\">"));
    TFixtureResponse locked = TFixtureResponse::Html("<p>members</p>");
    locked.RequireUser = "ann";
    locked.RequirePassword = "s3cret word";
    start.Route("/private.html", locked);
    TFixtureResponse picture = TFixtureResponse::Text("image/png", "PNG");
    picture.RequireUser = "ann";
    picture.RequirePassword = "s3cret word";
    other.Route("/pic.png", picture);
    WriteFileBytes(File("pw"), "s3cret word\n");

    const std::string with = File("with.tsw");
    const auto run = RunCliCaptured({"mirror", start.URL("/index.html"), "-o", with, "--retries", "0", "--user",
                                     "ann", "--password-file", File("pw"), "--fetches-per-tick", "0"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    const std::set<std::string> ready = ReadyURLs(with);
    EXPECT_TRUE(ready.count(start.URL("/private.html"))) << run.Err;
    EXPECT_FALSE(ready.count(other.URL("/pic.png")));
    ASSERT_GT(other.RequestCount("/pic.png"), 0u) << "the picture on the other server was asked for";
    for (const auto& request : other.Requests()) EXPECT_EQ(request.Header("Authorization"), "");
    EXPECT_NE(run.Err.find(other.URL("") + " asks for a login"), std::string::npos)
        << "the refused login is reported: " << run.Err;
    // The password is not kept in the project file.
    EXPECT_EQ(ReadFileBytes(with).find("s3cret"), std::string::npos);

    const std::string without = File("without.tsw");
    const auto refused = RunCliCaptured({"mirror", start.URL("/index.html"), "-o", without, "--retries", "0",
                                         "--fetches-per-tick", "0"});
    ASSERT_EQ(refused.Code, 0) << refused.Err;
    EXPECT_FALSE(ReadyURLs(without).count(start.URL("/private.html")));
    EXPECT_NE(refused.Err.find("--user NAME --password-file FILE"), std::string::npos) << refused.Err;
}

// Names that differ only in the case of their path or query are different
// resources: each is fetched, stored, read back and exported with its own body.
TEST_F(CrawlCommands, NamesDifferingOnlyInCaseAreSeparateResources) {
    TFixtureServer server;
    server.Route("/site/index.html", TFixtureResponse::Html("<a href=\"Case.html\">A</a><a href=\"case.html\">a</a>"
                                                            "<a href=\"p.html?Q=1\">Q</a><a href=\"p.html?q=1\">q</a>"));
    const std::map<std::string, std::string> bodies = {
        {"/site/Case.html", "<p>upper path</p>"},
        {"/site/case.html", "<p>lower path</p>"},
        {"/site/p.html?Q=1", "<p>upper query</p>"},
        {"/site/p.html?q=1", "<p>lower query</p>"},
    };
    for (const auto& [path, body] : bodies) server.Route(path, TFixtureResponse::Html(body));
    const std::string file = File("case.tsw");
    const auto run = RunCliCaptured({"mirror", server.URL("/site/index.html"), "-o", file, "--quiet",
                                     "--fetches-per-tick", "0"});
    ASSERT_EQ(run.Code, 0) << run.Err;

    // The project was saved and is opened again by each command below.
    const std::set<std::string> ready = ReadyURLs(file);
    for (const auto& [path, body] : bodies) {
        const auto requests = server.Requests();
        const std::string& target = path;  // clang 15 cannot capture a structured binding
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.Target == target; }), 1)
            << path;
        EXPECT_TRUE(ready.count(server.URL(path))) << path;
        const auto cat = RunCliCaptured({"cat", file, server.URL(path)});
        ASSERT_EQ(cat.Code, 0) << path << ": " << cat.Err;
        EXPECT_NE(cat.Out.find(body), std::string::npos) << path << ": " << cat.Out;
    }

    // Exported, each link of the start page leads to a file of its own body.
    const fs::path folder = fs::path(File("case-export"));
    ASSERT_EQ(RunCliCaptured({"export", file, "--to", "folder", folder.string(), "--quiet"}).Code, 0);
    fs::path start;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == "index.html" && entry.path().parent_path().filename() == "site") {
            start = entry.path();
        }
    }
    ASSERT_FALSE(start.empty());
    const std::string page = ReadFileBytes(start);
    std::set<std::string> targets;
    for (const auto& [label, body] : std::map<std::string, std::string>{
             {">A<", "upper path"}, {">a<", "lower path"}, {">Q<", "upper query"}, {">q<", "lower query"}}) {
        const size_t end = page.find(label);
        ASSERT_NE(end, std::string::npos) << page;
        const size_t open = page.rfind("href=\"", end) + 6;
        const std::string href = page.substr(open, page.find('"', open) - open);
        targets.insert(AsciiLowerCase(href));  // distinct even where the file system ignores case
        EXPECT_NE(ReadFileBytes(start.parent_path() / href).find(body), std::string::npos) << href;
    }
    EXPECT_EQ(targets.size(), 4u) << page;
}

// A start URL is kept in the form the project gives every URL, so a page that
// links to itself does not bring the start page in a second time.
TEST_F(CrawlCommands, StartURLIsFetchedOnceUnderTheProjectsNameForIt) {
    TFixtureServer server;
    server.Route("/", TFixtureResponse::Html("<a href=\"/\">home</a><a href=\"a.html\">a</a>"));
    server.Route("/a.html", TFixtureResponse::Html("<a href=\"./\">home</a>"));
    const std::string port = std::to_string(server.Port());
    const std::string file = File("once.tsw");
    // "localhost" has no dot, so its pages' links name it "www.localhost",
    // which curl resolves to the loopback address as well.
    const auto run = RunCliCaptured({"mirror", "HTTP://LocalHost:" + port, "http://localhost:" + port + "/#top", "-o",
                                     file, "--quiet", "--fetches-per-tick", "0"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    const std::string home = "http://www.localhost:" + port + "/";
    EXPECT_EQ(ReadyURLs(file), (std::set<std::string>{home, home + "a.html"}));
    EXPECT_EQ(server.RequestCount("/"), 1u);
    const auto info = RunCliCaptured({"info", file});
    EXPECT_NE(info.Out.find(home), std::string::npos) << info.Out;
}

TEST_F(CrawlCommands, TemplateAndOptionsSetTheCrawl) {
    TFixtureServer server;
    tessarine::testing::TFixtureSiteShape shape;
    shape.Specials = false;
    shape.Outside = false;
    shape.SubFolders = 2;
    shape.FolderDepth = 2;
    shape.PagesPerFolder = 2;
    tessarine::testing::TFixtureSite site(server, nullptr, shape);
    const auto levelOf = [&](int level) {
        std::set<std::string> urls;
        for (const auto& resource : site.Resources()) {
            if (resource.Depth <= level) urls.insert(resource.URL);
        }
        return urls;
    };

    // A template given as a file: its level limit holds.
    std::string shipped = ReadFileBytes(fs::path(SharedResourceDir()) / "templates" / "Default.ttpl");
    const size_t at = shipped.find("FLevelLimit=10");
    ASSERT_NE(at, std::string::npos);
    shipped.replace(at, 14, "FLevelLimit=1");
    WriteFileBytes(File("shallow.ttpl"), shipped);
    const std::string shallow = File("shallow.tsw");
    ASSERT_EQ(RunCliCaptured({"mirror", site.StartURL(), "-o", shallow, "--template", File("shallow.ttpl"), "--quiet",
                              "--fetches-per-tick", "0"})
                  .Code,
              0);
    EXPECT_EQ(ReadyURLs(shallow), levelOf(1));

    // --level wins over the template.
    const std::string deeper = File("deeper.tsw");
    ASSERT_EQ(RunCliCaptured({"mirror", site.StartURL(), "-o", deeper, "--template", File("shallow.ttpl"), "--level",
                              "2", "--quiet", "--fetches-per-tick", "0", "--threads", "3"})
                  .Code,
              0);
    EXPECT_EQ(ReadyURLs(deeper), levelOf(2));
    EXPECT_LE(server.MaxConcurrent(), 3);

    const auto missing = RunCliCaptured({"mirror", site.StartURL(), "-o", File("x.tsw"), "--template", "Nope"});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Err.find("Nope"), std::string::npos);
}

}  // namespace
}  // namespace tessarine::cli
