/*
 * Checks TSocksProxy from end to end: real libcurl requests go through it to a local fixture
 * server, and the tests compare the fetched result with the proxy's records. FetchThrough points
 * HttpGet at the proxy by means of the SetUp hook.
 */
#include "testsupport/socks_proxy.h"

#include <gtest/gtest.h>

#include "testsupport/fixture_server.h"
#include "testsupport/http_get.h"

namespace tessarine::testing {
namespace {

// A GET through the proxy, with its login when given.
THttpGetResult FetchThrough(const TSocksProxy& proxy, const std::string& url, const std::string& login = "") {
    THttpGetOptions options;
    options.SetUp = [&](CURL* curl) {
        // Takes effect because SetUp runs after HttpGet's own proxy setting. libcurl copies the
        // string, so the temporary may go.
        curl_easy_setopt(curl, CURLOPT_PROXY, ("socks5://127.0.0.1:" + std::to_string(proxy.Port())).c_str());
        if (!login.empty()) curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, login.c_str());
    };
    return HttpGet(url, options);
}

TEST(SocksProxy, RelaysAConnectAndRecordsBothDirections) {
    TFixtureServer server;
    server.Route("/page", TFixtureResponse::Html("<p>through</p>"));
    TSocksProxy proxy;
    const THttpGetResult fetched = FetchThrough(proxy, server.URL("/page"));
    ASSERT_EQ(fetched.Result, CURLE_OK);
    EXPECT_EQ(fetched.Body, "<p>through</p>");
    // Asserted, not expected, because the next line indexes the first record.
    ASSERT_EQ(proxy.ConnectionCount(), 1u);
    const TSocksConnection connection = proxy.Connections()[0];
    EXPECT_EQ(connection.Host, "127.0.0.1");
    EXPECT_EQ(connection.Port, server.Port());
    EXPECT_TRUE(connection.Connected);
    EXPECT_NE(connection.ClientBytes.find("GET /page HTTP/1.1"), std::string::npos);
    EXPECT_NE(connection.TargetBytes.find("<p>through</p>"), std::string::npos);
}

TEST(SocksProxy, DemandsItsLogin) {
    TFixtureServer server;
    server.Route("/", TFixtureResponse::Html("ok"));
    TSocksProxy proxy;
    proxy.RequireLogin("alice", "s3cret");

    EXPECT_NE(FetchThrough(proxy, server.URL("/"), "alice:wrong").Result, CURLE_OK);
    // Without a login libcurl does not offer the password method, so the refusal comes at the
    // method choice and no user is recorded.
    EXPECT_NE(FetchThrough(proxy, server.URL("/")).Result, CURLE_OK);
    // Neither refused attempt may have reached the target.
    EXPECT_EQ(server.RequestCount(), 0u);

    const THttpGetResult fetched = FetchThrough(proxy, server.URL("/"), "alice:s3cret");
    ASSERT_EQ(fetched.Result, CURLE_OK);
    EXPECT_EQ(fetched.Body, "ok");
    const auto connections = proxy.Connections();
    // Each fetch has its own handle and so its own connection; the fetches run one after another,
    // which fixes the order of the records.
    ASSERT_EQ(connections.size(), 3u);
    EXPECT_TRUE(connections[0].Refused);
    EXPECT_EQ(connections[0].User, "alice");
    EXPECT_TRUE(connections[1].Refused);
    EXPECT_FALSE(connections[2].Refused);
    EXPECT_TRUE(connections[2].Connected);
}

}  // namespace
}  // namespace tessarine::testing
