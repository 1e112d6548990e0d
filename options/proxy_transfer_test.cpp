#include <gtest/gtest.h>

#include "engine/connection.h"
#include "options/download_binding.h"
#include "options/options.h"
#include "options/options_test_env.h"
#include "testsupport/fixture_server.h"
#include "testsupport/http_get.h"
#include "testsupport/socks_proxy.h"

namespace tessarine {
namespace {

using testing::HttpGet;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::THttpGetOptions;
using testing::THttpGetResult;
using testing::TSocksProxy;

// One transfer set up the way the engine's connections take the options:
// the user agent and the proxy description of the binding, handed to the
// engine's own proxy set-up.
THttpGetResult Fetch(const std::string& url, const std::string& agent, const TOvelSocksInfo& socks) {
    THttpGetOptions options;
    options.UserAgent = agent;
    options.SetUp = [&](CURL* curl) { SetUpCurlProxy(curl, socks); };
    return HttpGet(url, options);
}

TEST(ProxyTransfer, ARequestSetUpFromTheHttpProxyGoesOnlyThroughItWithTheChosenAgent) {
    testing::TOptionsTestEnvironment env;
    TFixtureServer server;
    server.Route("/page", TFixtureResponse::Html("<p>relayed</p>"));
    TSocksProxy proxy;
    proxy.RequireLogin("alice", "s3cret");

    TOvelOptions options(nullptr, env.ConfigFolder());
    TOvelProxyHTTP& http = options.ProxyHTTP();
    http.SetVersion(svSocks5);
    http.SetAddress("127.0.0.1");
    http.SetPort(proxy.Port());
    http.SetUser("alice");
    http.SetPassword("s3cret");
    options.InternetConnection().SetAgentIdentify(EaitTESSARINE);
    TOptionsDownloadBinding binding(options);
    const std::string agent = binding.UserAgent();
    ASSERT_EQ(agent, "Tessarine: Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.0.1) Tessarine/1.0");

    const THttpGetResult relayedPage = Fetch(server.URL("/page"), agent, binding.HTTPProxy());
    ASSERT_EQ(relayedPage.Result, CURLE_OK);
    EXPECT_EQ(relayedPage.Body, "<p>relayed</p>");
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("User-Agent"), agent);
    ASSERT_EQ(proxy.ConnectionCount(), 1u);
    const testing::TSocksConnection relayed = proxy.Connections()[0];
    EXPECT_EQ(relayed.User, "alice");
    EXPECT_EQ(relayed.Host, "127.0.0.1");
    EXPECT_EQ(relayed.Port, server.Port());
    EXPECT_NE(relayed.ClientBytes.find("GET /page HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(relayed.ClientBytes.find("User-Agent: " + agent + "\r\n"), std::string::npos);

    // With the proxy gone the request fails instead of going direct.
    proxy.Stop();
    EXPECT_NE(Fetch(server.URL("/page"), agent, binding.HTTPProxy()).Result, CURLE_OK);
    EXPECT_EQ(server.RequestCount(), 1u);

    // Without a SOCKS version the binding gives no proxy: the request goes direct.
    http.SetVersion(svNoSocks);
    EXPECT_EQ(Fetch(server.URL("/page"), agent, binding.HTTPProxy()).Result, CURLE_OK);
    EXPECT_EQ(server.RequestCount(), 2u);
}

}  // namespace
}  // namespace tessarine
