// The crawl options reaching the fetches and the rules, seen from a server of
// the test's own on 127.0.0.1: what it was asked, how, and how many at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/cli_test_support.h"
#include "testsupport/fixture_server.h"
#include "testsupport/socks_proxy.h"

namespace tessarine::cli {
namespace {

using namespace std::chrono_literals;
using testing::RunCliCaptured;
using tessarine::testing::TFixtureRequest;
using tessarine::testing::TFixtureResponse;
using tessarine::testing::TFixtureServer;

// A site of `pages` pages linked from its start page, each answered after
// a short delay so that fetches overlap when the crawl runs them side by
// side; also /docs/ and /private/ with a page each.
class CrawlOptions : public testing::CliTest {
protected:
    // More pages than any connection limit used here, so the crawl has enough work waiting to
    // reach its limit.
    static constexpr int kPages = 200;

    void SetUp() override {
        std::string index = "<html><body>";
        for (int i = 0; i < kPages; ++i) index += "<a href=\"/p/" + std::to_string(i) + ".html\">" + std::to_string(i) + "</a>\n";
        index += "<a href=\"/docs/a.html\">docs</a><a href=\"/private/b.html\">private</a></body></html>";
        // Only the start page has a route of its own; the numbered pages, /docs/ and /private/ are
        // answered by the fallback, with its delay.
        Server.Route("/", TFixtureResponse::Html(index));
        Server.SetFallback([](const TFixtureRequest&) {
            TFixtureResponse page = TFixtureResponse::Html("<html><body>page</body></html>");
            page.Delay = 10ms;
            return page;
        });
    }

    // Runs one crawl from the start page with the given options added behind the fixed ones.
    // Repeated calls within a test name the same project file, hence --force.
    testing::TCliRun Mirror(std::vector<std::string> options) {
        std::vector<std::string> args = {"mirror", Server.URL("/"), "-o", File("site.tsw"), "--quiet", "--force"};
        args.insert(args.end(), options.begin(), options.end());
        return RunCliCaptured(args);
    }

    // Counts requests whose path begins with the prefix; a match further along the path does not
    // count. A page fetched twice counts twice, so an exact expected number also catches repeated
    // fetches.
    size_t Requested(const std::string& prefix) const {
        const auto requests = Server.Requests();
        return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [&](const TFixtureRequest& r) {
            return r.Path.rfind(prefix, 0) == 0;
        }));
    }

    TFixtureServer Server;
};

TEST_F(CrawlOptions, ByDefaultSeveralFetchesRunAtOnceButAtMostFourPerServer) {
    const auto run = Mirror({});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(Requested("/p/"), static_cast<size_t>(kPages));
    // Needs the 10 ms delay of the fallback: pages answered at once might never overlap, even with
    // several fetches allowed.
    EXPECT_GT(Server.MaxConcurrent(), 1);
    EXPECT_LE(Server.MaxConcurrent(), 4);
}

TEST_F(CrawlOptions, MaxConnectionsPerServerHoldsAtTheServer) {
    // Twelve threads are far more than two connections, so a maximum of 2 seen at the server comes
    // from the per-server limit and not from a shortage of threads.
    const auto run = Mirror({"--max-connections-per-server", "2", "--threads", "12"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(Requested("/p/"), static_cast<size_t>(kPages));
    EXPECT_LE(Server.MaxConcurrent(), 2);
}

// The start page links to /private/, so the zero is the work of the rule. The counts for /docs/
// and /p/ show that the pattern shuts out nothing else: exclusions without an inclusion leave
// other directories allowed.
TEST_F(CrawlOptions, AnExcludedDirectoryIsNeverRequested) {
    const auto run = Mirror({"--exclude-dir", "private"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(Requested("/private/"), 0u);
    EXPECT_EQ(Requested("/docs/"), 1u);
    EXPECT_EQ(Requested("/p/"), static_cast<size_t>(kPages));
}

TEST_F(CrawlOptions, TheUserAgentReachesTheServer) {
    for (const auto& [option, agent] : std::vector<std::pair<std::string, std::string>>{
             {"Probe/1.0 (test)", "Probe/1.0 (test)"}, {"anonymous", "Anonymous"}}) {
        // Forgets the requests of the previous round, which carried a different agent and would
        // fail the comparison below.
        Server.ResetRecords();
        const auto run = Mirror({"--user-agent", option, "--level", "0"});
        ASSERT_EQ(run.Code, 0) << run.Err;
        const auto requests = Server.Requests();
        // With no requests the loop below would check nothing and the test would pass.
        ASSERT_FALSE(requests.empty());
        for (const TFixtureRequest& request : requests) EXPECT_EQ(request.Header("User-Agent"), agent);
    }
}

TEST_F(CrawlOptions, ACrawlGoesThroughTheSocksProxy) {
    tessarine::testing::TSocksProxy proxy;
    const auto run = Mirror({"--proxy", "socks5://127.0.0.1:" + std::to_string(proxy.Port()), "--level", "0"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(Server.RequestCount("/"), 1u);
    // Guards the access to the first element, which must exist before its port and bytes are read.
    ASSERT_GE(proxy.ConnectionCount(), 1u);
    const auto connections = proxy.Connections();
    // The proxy was asked for the fixture server's port and passed on the request for the start
    // page itself, which proves that the page was not fetched by a direct connection alone.
    EXPECT_EQ(connections[0].Port, Server.Port());
    EXPECT_NE(connections[0].ClientBytes.find("GET / HTTP/1.1"), std::string::npos);
}

}  // namespace
}  // namespace tessarine::cli
