// tessarine-cli check, through RunCli, on a project mirrored from a server
// of the test's own whose files then change.
#include <atomic>

#include "cli/cli_test_support.h"
#include "testsupport/fixture_server.h"

namespace tessarine::cli {
namespace {

using testing::RunCliCaptured;
using tessarine::testing::TFixtureRequest;
using tessarine::testing::TFixtureResponse;
using tessarine::testing::TFixtureServer;

// Mirrors a small site into Project during SetUp and then flips Changed, so a test body starts
// with stored copies that differ from what Server now answers.
class CheckCommand : public testing::CliTest {
protected:
    TFixtureServer Server;
    // Atomic because the route handlers read it on every request, possibly on another thread than
    // the test's.
    std::atomic<bool> Changed{false};
    std::string Project = File("site.tsw");

    // index.html links four files; once Changed, one grows, one is gone,
    // one fails and one keeps its size under a new date.
    void SetUp() override {
        Server.Route("/index.html", TFixtureResponse::Html("<html><body><a href=\"grows.txt\">a</a>"
                                                           "<a href=\"gone.txt\">b</a><a href=\"fails.txt\">c</a>"
                                                           "<a href=\"redated.txt\">d</a></body></html>"));
        Route("/grows.txt", [](bool changed) { return Text(changed ? "grown body" : "body"); });
        Route("/gone.txt", [](bool changed) { return changed ? TFixtureResponse::NotFound() : Text("here"); });
        Route("/fails.txt", [](bool changed) {
            TFixtureResponse response = Text("fine");
            if (changed) response.Status = 500;
            return response;
        });
        // The body stays at 4 bytes and only a Last-Modified header appears, which check must not
        // report as a change.
        Route("/redated.txt", [](bool changed) {
            TFixtureResponse response = Text("same");
            if (changed) response.Headers.emplace_back("Last-Modified", "Tue, 02 Jun 2026 11:30:00 GMT");
            return response;
        });
        const auto mirror = RunCliCaptured({"mirror", Server.URL("/index.html"), "-o", Project, "--level", "1",
                                            "--fetches-per-tick", "0", "--retries", "0", "--quiet"});
        ASSERT_EQ(mirror.Code, 0) << mirror.Err;
        // Set only once the mirror has finished; any earlier, the project could store the changed
        // answers and check would find no difference.
        Changed = true;
    }

    static TFixtureResponse Text(std::string body) { return TFixtureResponse::Text("text/plain", std::move(body)); }

    template <class Make>
    void Route(const std::string& path, Make make) {
        // The handler outlives this call, so make is copied into it. Changed is loaded per
        // request, which lets one registered route give the mirror the old answer and check the
        // new one.
        Server.Route(path, [this, make](const TFixtureRequest&) { return make(Changed.load()); });
    }

    // Drops the exit code, so a test that expects cat to fail calls RunCliCaptured itself.
    std::string Cat(const std::string& path) { return RunCliCaptured({"cat", Project, Server.URL(path)}).Out; }
};

TEST_F(CheckCommand, ReportsResultsAndLeavesTheProjectAlone) {
    const std::string before = tessarine::testing::ReadFileBytes(Project);
    const auto check = RunCliCaptured({"check", Project, "--quiet"});
    // Findings do not alter the exit code: without --apply, a check that runs to its end returns 0
    // whatever it found.
    ASSERT_EQ(check.Code, 0) << check.Err;
    for (const std::string& line : {"\"" + Server.URL("/grows.txt") + "\" (modified)\n",
                                    "\"" + Server.URL("/gone.txt") + "\" (moved or deleted)\n",
                                    "\"" + Server.URL("/fails.txt") + "\" (error checking file)\n"}) {
        EXPECT_NE(check.Out.find(line), std::string::npos) << line << check.Out;
    }
    EXPECT_EQ(check.Out.find("redated.txt"), std::string::npos) << check.Out;
    EXPECT_EQ(check.Out.find("index.html"), std::string::npos) << check.Out;
    // The five are index.html and its four links; three have a result, and the two unchanged ones
    // show only in the total.
    EXPECT_NE(check.Out.find("Checked 5 files: 1 modified, 1 moved or deleted, 1 error checking file"),
              std::string::npos)
        << check.Out;
    EXPECT_EQ(tessarine::testing::ReadFileBytes(Project), before);
    EXPECT_EQ(Server.RequestCount("/grows.txt"), 2u);  // the mirror's GET and the check's HEAD
}

TEST_F(CheckCommand, ApplyDownloadsModifiedFilesAgainAndDropsVanishedOnes) {
    const auto check = RunCliCaptured({"check", Project, "--apply", "--quiet"});
    ASSERT_EQ(check.Code, 0) << check.Err;
    // Two, not three: the modified and the vanished link are applied, while a check error changes
    // nothing for fails.txt.
    EXPECT_NE(check.Out.find("Updated: 2 links applied"), std::string::npos) << check.Out;

    EXPECT_EQ(Cat("/grows.txt"), "grown body");
    EXPECT_EQ(Cat("/fails.txt"), "fine");
    EXPECT_EQ(Cat("/redated.txt"), "same");
    const auto gone = RunCliCaptured({"cat", Project, Server.URL("/gone.txt")});
    EXPECT_NE(gone.Code, 0);
    const auto ready = RunCliCaptured({"list", Project, "--status", "ready"});
    EXPECT_EQ(ready.Out.find("gone.txt"), std::string::npos) << ready.Out;
    EXPECT_NE(ready.Out.find("grows.txt"), std::string::npos) << ready.Out;

    // Checked again, the updated project only has the failing file left.
    const auto again = RunCliCaptured({"check", Project, "--quiet"});
    EXPECT_NE(again.Out.find("Checked 4 files: 0 modified, 0 moved or deleted, 1 error checking file"),
              std::string::npos)
        << again.Out;
}

TEST_F(CheckCommand, RefusesBadCommandLinesAndMissingFiles) {
    struct TCase {
        std::vector<std::string> Args;
        int Code;
    };
    // Exit 2 stands for usage errors: no project file, two of them, an unknown option. SetUp has
    // made Project, so these fail on the command line alone. The last line is well formed and ends
    // with 1 because its file cannot be opened.
    for (const TCase& c : std::vector<TCase>{{{"check"}, 2},
                                             {{"check", Project, Project}, 2},
                                             {{"check", Project, "--force"}, 2},
                                             {{"check", File("missing.tsw")}, 1}}) {
        EXPECT_EQ(RunCliCaptured(c.Args).Code, c.Code) << c.Args.size();
    }
}

}  // namespace
}  // namespace tessarine::cli
