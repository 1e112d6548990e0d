#include "testsupport/socks_proxy.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include "testsupport/fixture_server.h"

namespace tessarine::testing {
namespace {

size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

CURLcode FetchThrough(const TSocksProxy& proxy, const std::string& url, const std::string& login,
                      std::string& body) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, ("socks5://127.0.0.1:" + std::to_string(proxy.Port())).c_str());
    if (!login.empty()) curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, login.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return result;
}

TEST(SocksProxy, RelaysAConnectAndRecordsBothDirections) {
    TFixtureServer server;
    server.Route("/page", TFixtureResponse::Html("<p>through</p>"));
    TSocksProxy proxy;
    std::string body;
    ASSERT_EQ(FetchThrough(proxy, server.URL("/page"), "", body), CURLE_OK);
    EXPECT_EQ(body, "<p>through</p>");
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

    std::string body;
    EXPECT_NE(FetchThrough(proxy, server.URL("/"), "alice:wrong", body), CURLE_OK);
    EXPECT_NE(FetchThrough(proxy, server.URL("/"), "", body), CURLE_OK);
    EXPECT_EQ(server.RequestCount(), 0u);

    ASSERT_EQ(FetchThrough(proxy, server.URL("/"), "alice:s3cret", body), CURLE_OK);
    EXPECT_EQ(body, "ok");
    const auto connections = proxy.Connections();
    ASSERT_EQ(connections.size(), 3u);
    EXPECT_TRUE(connections[0].Refused);
    EXPECT_EQ(connections[0].User, "alice");
    EXPECT_TRUE(connections[1].Refused);
    EXPECT_FALSE(connections[2].Refused);
    EXPECT_TRUE(connections[2].Connected);
}

}  // namespace
}  // namespace tessarine::testing
