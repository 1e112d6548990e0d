// One HEAD check against the fixture server: the options' proxy, and the
// request the checker sends.
#include "checker/http_checker.h"

#include <gtest/gtest.h>

#include "testsupport/fixture_server.h"
#include "testsupport/socks_proxy.h"

namespace tessarine {
namespace {

using testing::TFixtureRequest;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TSocksProxy;

// The size stands for what the project stored at download time; the checker compares it with the
// length the server announces, and that length decides alone. No last-modified time is set here.
TOvelLink LinkTo(const TFixtureServer& server, const std::string& raw, int32_t size) {
    TOvelLink link(server.URL("/"));
    link.SetRawLink(raw);
    link.SetSize(size);
    return link;
}

// One row of the proxy test: the version put into the settings, and whether the request must then
// show up at the proxy.
struct TProxyCase {
    const char* Name;
    TSocksVersion Version;
    bool ThroughProxy;
};

class CheckerProxy : public ::testing::TestWithParam<TProxyCase> {};

// Only a proxy with a SOCKS version is used; the login goes to it.
TEST_P(CheckerProxy, GoesThroughTheSocksProxyOfTheOptions) {
    TFixtureServer server;
    server.Route("/file.txt", TFixtureResponse::Text("text/plain", "12345"));
    TSocksProxy proxy;
    proxy.RequireLogin("ann", "secret");
    TCheckSettings settings;
    // Address, port and login are the same in both cases, so the version alone decides whether the
    // proxy is used.
    settings.Proxy = {GetParam().Version, "127.0.0.1", proxy.Port(), "ann", "secret"};
    THTTPChecker checker(settings);
    // The stored size 5 equals the five bytes of "12345", so the expected state is csUnchanged.
    TUnCheckedLink link(LinkTo(server, "file.txt", 5), csChecking);
    EXPECT_FALSE(checker.Check(link));
    // Check returns false for a failed request as well, so only the state proves that the server
    // was reached and the file found the same.
    EXPECT_EQ(link.State(), csUnchanged);
    EXPECT_EQ(proxy.ConnectionCount(), GetParam().ThroughProxy ? 1u : 0u);
    EXPECT_EQ(server.RequestCount("/file.txt"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckerProxy,
                         ::testing::Values(TProxyCase{"Socks5", svSocks5, true},
                                           TProxyCase{"NoSocksVersion", svNoSocks, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(HTTPChecker, SendsOneHeadRequestWithBlanksEncodedAndTheUserAgent) {
    TFixtureServer server;
    server.Route("/a%20file.txt", TFixtureResponse::Text("text/plain", "1234567"));
    TCheckSettings settings;
    settings.UserAgent = "Checker/1.0";
    THTTPChecker checker(settings);
    // Stored size 3 against the seven bytes served: the lengths differ, so Check reports a change.
    TUnCheckedLink link(LinkTo(server, "a file.txt", 3), csChecking);
    EXPECT_TRUE(checker.Check(link));
    EXPECT_EQ(link.State(), csChanged);
    const std::vector<TFixtureRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "HEAD");
    EXPECT_EQ(requests[0].Target, "/a%20file.txt");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Checker/1.0");
}

// A request that gets no answer leaves the status at 0, and only 404 gives csNotFound, so the link
// ends as csError.
TEST(HTTPChecker, UnreachableServerIsAnError) {
    // Port 1 on the loop-back address: nothing listens there.
    TOvelLink target("http://127.0.0.1:1/");
    target.SetRawLink("file.txt");
    THTTPChecker checker(TCheckSettings{});
    TUnCheckedLink link(target, csChecking);
    EXPECT_FALSE(checker.Check(link));
    EXPECT_EQ(link.State(), csError);
}

}  // namespace
}  // namespace tessarine
