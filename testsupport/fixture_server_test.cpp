/*
 * Drives the server over real loopback HTTP and checks both ends of each exchange. A test builds
 * its own server, scripts routes on it, fetches them with HttpGet, then compares what the client
 * got, or what the server recorded, with what was scripted. Ports come from the server through
 * URL, so no test depends on a fixed one.
 */
#include "testsupport/fixture_server.h"

#include <gtest/gtest.h>

#include <thread>

#include "testsupport/http_get.h"
#include "testsupport/test_util.h"

namespace tessarine::testing {
namespace {

TEST(FixtureServer, AnswersRoutesAndRecordsRequests) {
    TFixtureServer server;
    server.Route("/a.htm", TFixtureResponse::Html("<p>a</p>"));
    server.Route("/q?x=1", TFixtureResponse::Html("exact"));
    server.Route("/q", TFixtureResponse::Html("path"));

    // The order matters: the checks on requests[0] and requests[1] below index into this sequence.
    // "/q?x=2" has no exact route and so falls back to the "/q" one. An empty Body means the body
    // is not compared.
    struct Case { std::string Target; long Status; std::string Body; } cases[] = {
        {"/a.htm", 200, "<p>a</p>"}, {"/q?x=1", 200, "exact"}, {"/q?x=2", 200, "path"}, {"/none", 404, ""},
    };
    for (const auto& c : cases) {
        const THttpGetResult fetched = HttpGet(server.URL(c.Target));
        EXPECT_EQ(fetched.Result, CURLE_OK) << c.Target;
        EXPECT_EQ(fetched.Status, c.Status) << c.Target;
        if (!c.Body.empty()) {
            EXPECT_EQ(fetched.Body, c.Body) << c.Target;
        }
    }
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].Target, "/q?x=1");
    EXPECT_EQ(requests[1].Query, "x=1");
    EXPECT_EQ(requests[0].Header("host"), "127.0.0.1:" + std::to_string(server.Port()));
    // Counting goes by path, so "/q?x=1" and "/q?x=2" both count although different routes
    // answered them.
    EXPECT_EQ(server.RequestCount("/q"), 2u);
}

TEST(FixtureServer, BodyShapes) {
    TFixtureServer server;
    const std::string body(100000, 'x');
    TFixtureResponse chunked = TFixtureResponse::Html(body);
    chunked.Chunked = true;
    TFixtureResponse closing = TFixtureResponse::Html(body);
    closing.CloseDelimited = true;
    TFixtureResponse gzip = TFixtureResponse::Html(body);
    gzip.Gzip = true;
    TFixtureResponse shortBody = TFixtureResponse::Html("12345");
    shortBody.AnnouncedLength = 50;
    server.Route("/chunked", chunked);
    server.Route("/close", closing);
    server.Route("/gzip", gzip);
    server.Route("/short", shortBody);

    EXPECT_EQ(HttpGet(server.URL("/chunked")).Body, body);
    EXPECT_EQ(HttpGet(server.URL("/close")).Body, body);
    EXPECT_EQ(HttpGet(server.URL("/gzip"), {.Decode = true}).Body, body);
    // Without Decode the client keeps the compressed bytes. 100000 equal characters shrink far
    // below 1000, which shows that gzip really went over the wire.
    EXPECT_LT(HttpGet(server.URL("/gzip")).Body.size(), 1000u);
    const THttpGetResult partial = HttpGet(server.URL("/short"));
    // Five of the 50 announced bytes arrive before the close, so the transfer fails but keeps what
    // it received.
    EXPECT_EQ(partial.Result, CURLE_PARTIAL_FILE);
    EXPECT_EQ(partial.Body, "12345");
}

TEST(FixtureServer, BasicAuthenticationAndDrops) {
    TFixtureServer server;
    TFixtureResponse secret = TFixtureResponse::Html("secret");
    secret.RequireUser = "ann";
    secret.RequirePassword = "pw";
    server.Route("/secret", secret);
    TFixtureResponse drop;
    drop.Drop = true;
    server.Route("/drop", drop);

    EXPECT_EQ(HttpGet(server.URL("/secret")).Status, 401);
    EXPECT_EQ(HttpGet(server.URL("/secret"), {.UserPassword = "ann:wrong"}).Status, 401);
    EXPECT_EQ(HttpGet(server.URL("/secret"), {.UserPassword = "ann:pw"}).Body, "secret");
    EXPECT_NE(HttpGet(server.URL("/drop")).Result, CURLE_OK);
}

TEST(FixtureServer, StopReleasesHangingRequestsAndCountsConcurrency) {
    auto server = std::make_unique<TFixtureServer>();
    TFixtureResponse hang;
    hang.HangUntilStopped = true;
    server->Route("/hang", hang);
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i) clients.emplace_back([&, url = server->URL("/hang")] { HttpGet(url); });
    // Stop must not come before all three requests are being answered, or the counts below would
    // depend on timing.
    ASSERT_TRUE(WaitFor([&] { return server->Active() == 3; }));
    EXPECT_EQ(server->MaxConcurrent(), 3);
    // Stop has to precede the joins: the clients return only once their hanging requests are
    // released.
    server->Stop();
    for (auto& client : clients) client.join();
    EXPECT_EQ(server->RequestCount("/hang"), 3u);
}

}  // namespace
}  // namespace tessarine::testing
