/*
 * Runs real crawls of a two-page fixture site with the binding attached to the engine as both
 * options and dialer. The fixture replaces the shut-down, terminate and network-manager hooks, so
 * no test touches the machine's own state. One test follows a crawl through a SOCKS proxy to its
 * closing exit question, and the other denies the dial-up line and expects the engine to stop
 * before its first request.
 */
#include "options/download_binding.h"

#include <gtest/gtest.h>

#include "engine/download.h"
#include "options/options_test_env.h"
#include "testsupport/fixture_server.h"
#include "testsupport/socks_proxy.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TSocksProxy;

class DownloadBinding : public ::testing::Test {
protected:
    DownloadBinding() : Options(&Loop, Env.ConfigFolder()), Binding(Options) {
        // A request that gets as far as either action fails the test instead of ending the session
        // or the test process.
        Options.InternetDisconnect().ShutDownSystem = [] { ADD_FAILURE() << "shut-down in a test"; };
        Options.InternetDisconnect().TerminateApplication = [] { ADD_FAILURE() << "terminate in a test"; };
        // Every network-manager call gets a default result without starting a program; a test that
        // needs a dial-up entry installs its own runner.
        Options.InternetDialUp().Dialer().NetworkManager().SetRunner(
            [](const TProgramRun&) { return TProgramResult{}; });
        Server.Route("/", TFixtureResponse::Html("<a href=\"/b.html\">b</a>"));
        Server.Route("/b.html", TFixtureResponse::Html("<p>b</p>"));
    }

    void Bind(TOvelDownload& engine) {
        engine.SetOptions(&Binding);
        engine.SetDialer(&Binding);
        engine.ChangeSettings([&](TProjectSettings& s) {
            s.General().SetBaseURL({Server.URL("/")});
            // One level below the base page is enough to reach b.html, so a full crawl is two
            // requests.
            s.General().SetLevelLimit(1);
        });
    }

    // Declaration order matters: Options is built from Loop and Env, and Binding keeps a reference
    // to Options, so each must come after what it uses and is destroyed before it.
    testing::TOptionsTestEnvironment Env;
    TEventLoop Loop;
    TOvelOptions Options;
    TOptionsDownloadBinding Binding;
    TFixtureServer Server;
};

TEST_F(DownloadBinding, ACrawlGoesThroughTheSocksProxyWithTheAgentAndEndsWithTheExitRequest) {
    TSocksProxy proxy;
    TOvelProxyHTTP& http = Options.ProxyHTTP();
    http.SetVersion(svSocks5);
    http.SetAddress("127.0.0.1");
    http.SetPort(proxy.Port());
    Options.InternetConnection().SetAgentIdentify(EaitPageHarvester);
    Options.InternetDisconnect().SetExitWhenDownloadsComplete(true);
    std::vector<TCountdownKind> asked;
    Options.Questions().Countdown = [&](const TCountdownRequest& request, TOvelCountdown&) {
        // Records which question was asked, so the test can check both the kind and that it came
        // once.
        asked.push_back(request.Kind);
        return false;  // the user cancels
    };

    TOvelDownload engine(Loop);
    Bind(engine);
    engine.Start();
    ASSERT_TRUE(Loop.RunUntil([&] { return engine.State() == edsReady; }, 60s));
    EXPECT_EQ(engine.Ready().Count(), 2);
    ASSERT_EQ(Server.RequestCount(), 2u);
    for (const auto& request : Server.Requests()) EXPECT_EQ(request.Header("User-Agent"), Options.UserAgent());
    size_t relayed = 0;
    for (const auto& connection : proxy.Connections()) {
        EXPECT_EQ(connection.Port, Server.Port());
        // Requests are counted by their "GET " text rather than by connection, because one proxied
        // connection may carry both of them.
        for (size_t at = connection.ClientBytes.find("GET "); at != std::string::npos;
             at = connection.ClientBytes.find("GET ", at + 1)) {
            ++relayed;
        }
    }
    EXPECT_EQ(relayed, 2u);
    // The last download done: the exit request asks (no dial-up entries: nothing to hang up).
    EXPECT_EQ(asked, (std::vector<TCountdownKind>{ckExit}));
}

TEST_F(DownloadBinding, ALostDialUpLinePausesTheDownload) {
    // A dial-up entry that never comes up.
    Options.InternetDialUp().Dialer().NetworkManager().SetRunner([](const TProgramRun& run) {
        const std::vector<std::string>& argv = run.Argv;
        TProgramResult result;
        result.Started = true;
        // Only the "up" command fails, with exit code 4; the others succeed.
        result.ExitCode = argv.size() > 2 && argv[2] == "up" ? 4 : 0;
        // The entry is listed by a plain "show" but not by one ending in "--active", so ISP exists
        // yet is never connected.
        if (argv.size() > 5 && argv[5] == "show" && argv.back() != "--active") result.Output = "ISP\n";
        return result;
    });
    TOvelInternetDial& dial = Options.InternetDialUp();
    dial.SetEnabled(true);
    dial.SetPauseWhenNotConnected(true);
    dial.SetConnection("ISP");
    // No retries and no waiting between them, so the failure arrives well within the 10 s limit
    // below.
    dial.SetRetryBrokenConnection(0);
    dial.SetIntervalBetweenRetries(0);

    TOvelDownload engine(Loop);
    Bind(engine);
    engine.Start();
    EXPECT_TRUE(Loop.RunUntil([&] { return engine.State() == edsReady; }, 10s));
    EXPECT_EQ(engine.CanceledReason(), CRConnection);
    // The site was never contacted: the missing line stopped the crawl before its first fetch.
    EXPECT_EQ(Server.RequestCount(), 0u);
}

}  // namespace
}  // namespace tessarine
