#include <gtest/gtest.h>

#include <curl/curl.h>

#include "options/download_binding.h"
#include "options/options.h"
#include "options/options_test_env.h"
#include "testsupport/fixture_server.h"
#include "testsupport/socks_proxy.h"

namespace tessarine {
namespace {

using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TSocksProxy;

size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One transfer set up the way the engine's connections take the options:
// the user agent and the SOCKS description of the binding.
CURLcode Fetch(const std::string& url, const std::string& agent, const TOvelSocksInfo& socks, std::string& body) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, socks.Host.c_str());  // "" : never a proxy from the environment
    if (!socks.Host.empty()) {
        long type = CURLPROXY_HTTP;
        if (socks.Version == svSocks4) type = CURLPROXY_SOCKS4;
        if (socks.Version == svSocks4A) type = CURLPROXY_SOCKS4A;
        if (socks.Version == svSocks5) type = CURLPROXY_SOCKS5_HOSTNAME;
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(socks.Port));
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, type);
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, socks.Username.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, socks.Password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return result;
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

    std::string body;
    ASSERT_EQ(Fetch(server.URL("/page"), agent, binding.HTTPProxy(), body), CURLE_OK);
    EXPECT_EQ(body, "<p>relayed</p>");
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
    body.clear();
    EXPECT_NE(Fetch(server.URL("/page"), agent, binding.HTTPProxy(), body), CURLE_OK);
    EXPECT_EQ(server.RequestCount(), 1u);

    // Without a SOCKS version the binding gives no proxy: the request goes direct.
    http.SetVersion(svNoSocks);
    EXPECT_EQ(Fetch(server.URL("/page"), agent, binding.HTTPProxy(), body), CURLE_OK);
    EXPECT_EQ(server.RequestCount(), 2u);
}

}  // namespace
}  // namespace tessarine
