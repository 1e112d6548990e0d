#include "server/local_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "engine/stored_page.h"
#include "project/project.h"
#include "testsupport/fixture_server.h"
#include "testsupport/fixture_site.h"
#include "testsupport/http_get.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::HttpGet;
using testing::TFixtureServer;
using testing::TFixtureSite;
using testing::TFixtureSiteShape;
using testing::THttpGetResult;
using testing::TSiteKind;
using testing::TTempDir;

// ------------------------------------------------------------ HTTP clients

// A connection to 127.0.0.1:port, from `source` (another loop-back address) when given.
int Connect(uint16_t port, const char* source = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (source != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;  // the server may close early on a bad request
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

// Everything the server sends until it closes the connection (or 20 s pass).
std::string ReadToClose(int fd) {
    std::string in;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        in.append(buffer, static_cast<size_t>(got));
    }
    return in;
}

// Whether the server has closed `fd` (rather than a read having given up).
bool ClosedByPeer(int fd) {
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// One raw exchange: the bytes are sent as they are, the sending side is shut
// (so that an incomplete request ends), and the answer is read to the close.
std::string RawExchange(uint16_t port, std::string_view request, const char* source = nullptr) {
    const int fd = Connect(port, source);
    if (fd < 0) return "(no connection)";
    SendAll(fd, request);
    ::shutdown(fd, SHUT_WR);
    std::string answer = ReadToClose(fd);
    ::close(fd);
    return answer;
}

int StatusOf(const std::string& answer) {
    if (answer.compare(0, 5, "HTTP/") != 0 || answer.size() < 12) return 0;
    return std::atoi(answer.c_str() + 9);
}

std::string BodyOf(const std::string& answer) {
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// The values of the href and src attributes of a page.
std::vector<std::string> LinkAttributes(const std::string& html) {
    static const std::regex attribute(R"re((?:href|src)="([^"]*)")re", std::regex::icase);
    std::vector<std::string> values;
    for (std::sregex_iterator it(html.begin(), html.end(), attribute), end; it != end; ++it) {
        values.push_back((*it)[1]);
    }
    return values;
}

// ------------------------------------------------------------ the crawled project

// One project crawled from the fixture site, shared by the tests of a program.
class CrawledSite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        State_ = new TState;
        TOvelDownload& engine = State_->Project.Engine();
        engine.ChangeSettings([&](TProjectSettings& s) {
            s.General().SetBaseURL({State_->Site.StartURL()});
            s.General().SetLevelLimit(3);
            s.System().SetThreadsCount(4);
            s.System().SetFetchesPerTick(0);
            s.System().SetRetriesOnFailed(0);
            for (const char* e : {"html", "htm", "php"}) s.FilterTextFiles().FileExtensions().Add(e);
            s.FilterImagesFiles().FileExtensions().Add("png");
            s.FilterImagesFiles().SetFileSizeUsage(ffsSelected);
            s.FilterImagesFiles().FileMaxSize().SetEnabled(true);
            s.FilterImagesFiles().FileMaxSize().SetSize(200);
        });
        engine.Start();
        ASSERT_TRUE(State_->Loop.RunUntil([&] { return engine.State() == edsReady; }, 120s));
        State_->Project.Document().WaitForJobs();
        ASSERT_GT(engine.Ready().Count(), 10);
    }
    static void TearDownTestSuite() {
        delete State_;
        State_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(State_, nullptr);
        Server.SetProject(&Project());
    }

    static TOvelProject& Project() { return State_->Project; }
    static const TFixtureSite& Site() { return State_->Site; }
    static TFixtureServer& Origin() { return State_->Main; }
    static bool Downloaded(const std::string& url) { return Project().Engine().Ready().FindLink(0, url) >= 0; }
    // The first resource of that kind that was downloaded.
    static const testing::TSiteResource& DownloadedOf(TSiteKind kind, bool withQuery = false) {
        for (const testing::TSiteResource& r : Site().Resources()) {
            if (r.Kind == kind && r.HasQuery == withQuery && Downloaded(r.URL)) return r;
        }
        throw std::logic_error("no such resource downloaded");
    }

    void Activate() {
        Server.SetActive(true);
        ASSERT_TRUE(Server.Active());
    }
    void SetTranslation(TLinkTranslation followed, TLinkTranslation unFollowed, bool enabled = true) {
        Project().Engine().ChangeSettings([&](TProjectSettings& s) {
            TOvelLinkTranslation& t = s.LinksTranslation();
            t.SetFollowed(followed);
            t.SetUnFollowed(unFollowed);
            t.SetEnabled(enabled);
        });
        Server.RefreshLinkTranslation();
    }

    TOvelServer Server;

private:
    struct TState {
        TEventLoop Loop;
        TFixtureServer Main;
        TFixtureServer Other;
        TFixtureSite Site{Main, &Other, Shape()};
        TTempDir Cache;
        TOvelProject Project{Loop, Cache.Path().string()};

        static TFixtureSiteShape Shape() {
            TFixtureSiteShape shape;
            shape.SubFolders = 2;
            shape.FolderDepth = 2;
            shape.PagesPerFolder = 3;
            shape.Outside = false;
            return shape;
        }
    };
    static inline TState* State_ = nullptr;
};

TEST_F(CrawledSite, PagesComeWithTheirLinksTranslatedAsTheProjectSays) {
    Activate();
    const std::string base = Server.BaseURLOf();
    const std::string start = Site().StartURL();
    struct TCase {
        TLinkTranslation Followed, UnFollowed;
        bool Enabled;
    };
    for (const TCase& c : {TCase{EltOffline, EltOffline, true}, TCase{EltOffline, eltOnline, true},
                           TCase{eltOnline, eltNone, true}, TCase{EltOffline, EltOffline, false}}) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.Followed, c.UnFollowed, c.Enabled}));
        SetTranslation(c.Followed, c.UnFollowed, c.Enabled);
        const THttpGetResult page = HttpGet(base + start);
        ASSERT_EQ(page.Status, 200);
        EXPECT_EQ(page.ContentType, "text/html");
        EXPECT_EQ(page.Body.find(PlaceholderMark), std::string::npos);
        int downloaded = 0;
        int online = 0;
        for (const std::string& value : LinkAttributes(page.Body)) {
            if (value.rfind("mailto:", 0) == 0) continue;
            const bool served = value.rfind(base, 0) == 0;
            const std::string url = served ? value.substr(base.size()) : value;
            ASSERT_EQ(url.rfind("http://", 0), 0u) << value;  // every stored link is absolute
            const bool isDownloaded = Downloaded(url);
            (isDownloaded ? downloaded : online) += 1;
            const TLinkTranslation expected = isDownloaded ? c.Followed : c.UnFollowed;
            EXPECT_EQ(served, c.Enabled && expected == EltOffline) << value;
            if (served && isDownloaded) {
                // A served link reaches the downloaded copy, not the offline page.
                EXPECT_EQ(HttpGet(value).Body.find("Page not available offline"), std::string::npos) << value;
            }
        }
        EXPECT_GT(downloaded, 3);
        EXPECT_GT(online, 0);  // the missing page, the big picture, the other host
    }
}

TEST_F(CrawledSite, PicturesAndOtherFilesGoOutByteForByteWithTheirStoredType) {
    Activate();
    const testing::TSiteResource& image = DownloadedOf(TSiteKind::Image);
    const THttpGetResult original = HttpGet(image.URL);
    const THttpGetResult served = HttpGet(Server.ServerURLOf(image.URL));
    EXPECT_EQ(served.Status, 200);
    EXPECT_EQ(served.ContentType, "image/png");
    EXPECT_EQ(served.Header("Server"), kOvelServerName);
    EXPECT_EQ(served.Body, original.Body);

    // HEAD: the same headers and length, no body.
    const THttpGetResult head = HttpGet(Server.ServerURLOf(image.URL), {.Method = "HEAD"});
    EXPECT_EQ(head.Status, 200);
    EXPECT_EQ(head.ContentType, "image/png");
    EXPECT_EQ(head.ContentLength, static_cast<int64_t>(original.Body.size()));
    EXPECT_TRUE(head.Body.empty());

    // An address a browser sent with %XX escapes is found as stored.
    const std::string escaped = image.URL.substr(0, image.URL.size() - 5) + "%6F.png";
    EXPECT_EQ(HttpGet(Server.ServerURLOf(escaped)).Body, original.Body);

    // A page with a query string is found under its full address.
    const testing::TSiteResource& query = DownloadedOf(TSiteKind::Page, true);
    const THttpGetResult page = HttpGet(Server.ServerURLOf(query.URL));
    EXPECT_EQ(page.Status, 200);
    EXPECT_NE(page.Body.find("<h1>" + query.Target + "</h1>"), std::string::npos) << page.Body;
}

TEST_F(CrawledSite, AnAddressNotDownloadedGetsTheOfflinePage) {
    Activate();
    const THttpGetResult answer = HttpGet(Server.ServerURLOf(Origin().URL("/docs/never-linked.html?a=1&b=%3C2%3E")));
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.ContentType, "text/html");
    EXPECT_EQ(answer.Header("Server"), kOvelServerName);
    EXPECT_EQ(answer.Body.rfind("<TESSARINE DOCUMENT CONTENT>\r\n<html>\r\n", 0), 0u);
    EXPECT_NE(answer.Body.find("<title>Page not available offline</title>"), std::string::npos);
    // The address is shown and linked, escaped.
    const std::string shown = "http://127.0.0.1:" + std::to_string(Origin().Port()) +
                              "/docs/never-linked.html?a=1&amp;b=%3C2%3E";
    EXPECT_NE(answer.Body.find("<STRONG>" + shown + "</STRONG>"), std::string::npos) << answer.Body;
    EXPECT_NE(answer.Body.find("<A href=\"" + shown + "\">Click here</A>"), std::string::npos);

    // A request for a page that failed (404 at the origin) gets it as well.
    const std::string failed = Origin().URL("/docs/missing.html");
    ASSERT_FALSE(Downloaded(failed));
    EXPECT_NE(HttpGet(Server.ServerURLOf(failed)).Body.find("Page not available offline"), std::string::npos);
}

TEST_F(CrawledSite, RootRelativeRequestsFromServedPagesResolveThroughTheReferer) {
    Activate();
    const testing::TSiteResource& image = DownloadedOf(TSiteKind::Image);
    const std::string referer = Server.ServerURLOf(Site().StartURL());
    const THttpGetResult viaReferer = HttpGet(Server.BaseURLOf() + image.Target.substr(1), {.Referer = referer});
    EXPECT_EQ(viaReferer.ContentType, "image/png");
    EXPECT_EQ(viaReferer.Body, HttpGet(image.URL).Body);

    // Not downloaded: the offline page names the resolved address.
    const THttpGetResult missing = HttpGet(Server.BaseURLOf() + "docs/none.gif", {.Referer = referer});
    EXPECT_NE(missing.Body.find("<STRONG>" + Origin().URL("/docs/none.gif") + "</STRONG>"), std::string::npos);
    // Without a referer from the server, a root-relative request is not resolved.
    const THttpGetResult stray =
        HttpGet(Server.BaseURLOf() + image.Target.substr(1), {.Referer = "http://elsewhere.example/"});
    EXPECT_NE(stray.Body.find("Page not available offline"), std::string::npos);
    // Browsers leave out port 80 in the referer.
    if (Server.Port() == 80) {
        const std::string absolute = "http://127.0.0.1/" + Site().StartURL();
        EXPECT_EQ(HttpGet(Server.BaseURLOf() + image.Target.substr(1), {.Referer = absolute}).Body, viaReferer.Body);
    }
    // A server URL stays what it names, whatever the referer.
    EXPECT_EQ(HttpGet(Server.ServerURLOf(image.URL), {.Referer = referer}).ContentType, "image/png");
}

TEST_F(CrawledSite, WhatChangedInTheProjectIsServedNewNeverFromTheCache) {
    Activate();
    const testing::TSiteResource& image = DownloadedOf(TSiteKind::Image);
    const std::string url = Server.ServerURLOf(image.URL);
    const std::string before = HttpGet(url).Body;
    ASSERT_EQ(HttpGet(url).Body, before);  // now from the cache
    Project().Document().SaveContent(image.URL, "new picture bytes");
    EXPECT_EQ(HttpGet(url).Body, "new picture bytes");
    Project().Document().SaveContent(image.URL, before);
    EXPECT_EQ(HttpGet(url).Body, before);

    // A page is rendered anew when a link it names leaves the downloaded list.
    SetTranslation(EltOffline, eltOnline);
    const std::string start = Server.ServerURLOf(Site().StartURL());
    const testing::TSiteResource* child = nullptr;
    for (size_t i : Site().Resources().front().Links) {
        const testing::TSiteResource& r = Site().Resources()[i];
        if (r.Kind == TSiteKind::Page && !r.HasQuery && Downloaded(r.URL)) child = &r;
    }
    ASSERT_NE(child, nullptr);
    EXPECT_NE(HttpGet(start).Body.find('"' + Server.ServerURLOf(child->URL) + '"'), std::string::npos);
    Project().Engine().RemoveLinks({child->URL}, {kStatusReady});
    const std::string after = HttpGet(start).Body;
    EXPECT_EQ(after.find('"' + Server.ServerURLOf(child->URL) + '"'), std::string::npos);
    EXPECT_NE(after.find('"' + child->URL + '"'), std::string::npos);
}

TEST_F(CrawledSite, RequestsFromAnotherAddressAreRefusedUnlessAllowed) {
    Activate();
    const std::string request = "GET /" + Site().StartURL() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string answer = RawExchange(Server.Port(), request, "127.0.0.2");
    if (answer == "(no connection)") GTEST_SKIP() << "127.0.0.2 cannot be bound here";
    EXPECT_EQ(StatusOf(answer), 403);
    EXPECT_EQ(BodyOf(answer),
              "<html><head><title>Access denied</title></head><body><div align=center>Access denied. Only local "
              "access permited !</div></body></html>");

    std::vector<std::string> offered;
    std::mutex offeredMutex;
    Server.SetActive(false);
    Server.OnRemoteConnection = [&](TOvelServer&, bool& applyLocalRule, const std::string& requested,
                                    const std::string& client) {
        std::lock_guard lock(offeredMutex);
        offered.push_back(client + " " + requested);
        applyLocalRule = false;
    };
    Activate();
    EXPECT_EQ(StatusOf(RawExchange(Server.Port(), request, "127.0.0.2")), 200);
    EXPECT_EQ(offered, std::vector<std::string>{"127.0.0.2 " + Site().StartURL()});

    Server.SetActive(false);
    Server.OnRemoteConnection = nullptr;
    Server.SetAllowLocalConnectionOnly(false);
    Activate();
    EXPECT_EQ(StatusOf(RawExchange(Server.Port(), request, "127.0.0.2")), 200);
}

TEST_F(CrawledSite, BadRequestsAreAnsweredOrRefusedCleanlyAndServingGoesOn) {
    Activate();
    const uint16_t port = Server.Port();
    const std::string start = Server.ServerURLOf(Site().StartURL());
    const std::string origin = "http://127.0.0.1:" + std::to_string(Origin().Port());
    auto stillServes = [&] { EXPECT_EQ(HttpGet(start).Status, 200); };

    // A request line of 100 KB, and a NUL byte in the target and in a header.
    for (const std::string& request :
         {"GET /" + std::string(100 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
          std::string("GET /http://a/b\0c.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 62),
          std::string("GET / HTTP/1.1\r\nHost: x\r\nX-A: b\0c\r\nConnection: close\r\n\r\n", 55),
          std::string("GET  HTTP/1.1\r\n\r\n"), std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03")}) {
        SCOPED_TRACE(request.substr(0, 40));
        const std::string answer = RawExchange(port, request);
        const int status = StatusOf(answer);
        // Refused (4xx, or closed without a word), or answered with the offline page.
        EXPECT_TRUE(answer.empty() || (status >= 400 && status < 500) ||
                    (status == 200 && BodyOf(answer).find("Page not available offline") != std::string::npos))
            << answer.substr(0, 200);
        stillServes();
    }

    // Dot segments name nothing but a key: never a file of this machine.
    for (const std::string& target :
         {"http://127.0.0.1:" + std::to_string(port) + "/" + origin + "/docs/../../../../../../etc/passwd",
          "/" + origin + "/../../../../../etc/passwd", std::string("/../../../../../../etc/passwd"),
          std::string("/%2e%2e/%2e%2e/%2e%2e/etc/passwd"), std::string("http://127.0.0.1/../../etc/passwd")}) {
        SCOPED_TRACE(target);
        const std::string answer = RawExchange(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const int status = StatusOf(answer);
        EXPECT_TRUE(status == 200 || (status >= 400 && status < 500)) << answer.substr(0, 200);
        EXPECT_EQ(answer.find("root:"), std::string::npos);
        if (status == 200) {
            EXPECT_NE(BodyOf(answer).find("Page not available offline"), std::string::npos);
        }
    }

    // Methods other than GET, HEAD and POST.
    EXPECT_EQ(StatusOf(RawExchange(port, "DELETE /x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), 501);
    // A form post is answered as the page it names.
    const std::string post = RawExchange(port, "POST /" + Site().StartURL() +
                                                   " HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: "
                                                   "close\r\n\r\na=b&c");
    EXPECT_EQ(StatusOf(post), 200);
    EXPECT_EQ(BodyOf(post), HttpGet(start).Body);
    stillServes();
}

TEST_F(CrawledSite, AFloodOfParallelConnectionsIsServed) {
    Activate();
    constexpr int kConnections = 200;
    const std::string expected = HttpGet(Server.ServerURLOf(Site().StartURL())).Body;
    const std::string request = "GET /" + Site().StartURL() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    std::vector<int> sockets;
    for (int i = 0; i < kConnections; ++i) sockets.push_back(Connect(Server.Port()));
    for (int fd : sockets) {
        if (fd >= 0) SendAll(fd, request);
    }
    int served = 0;
    for (int fd : sockets) {
        if (fd < 0) continue;
        const std::string answer = ReadToClose(fd);
        ::close(fd);
        // Each one answered in full, or refused without a partial answer.
        if (answer.empty()) continue;
        EXPECT_EQ(StatusOf(answer), 200);
        EXPECT_EQ(BodyOf(answer), expected);
        ++served;
    }
    // Below the connection limit, nothing is refused.
    EXPECT_EQ(served, kConnections);
    EXPECT_EQ(HttpGet(Server.ServerURLOf(Site().StartURL())).Body, expected);
}

// ------------------------------------------------------------ slow clients

// A connection that trickles its headers is closed at the header deadline,
// and at the connection cap the waiting connections make room, so a client
// that holds many of them cannot keep others out.
TEST(LoopbackServer, ClientsThatTrickleTheirHeadersAreShed) {
    THttpLimits limits;
    limits.Connections = 6;
    limits.HeaderDeadline = 500ms;
    TLoopbackHttpServer server("test", [](const THttpRequest&) { return THttpReply::Of(200, "text/plain", "ok"); },
                               limits);
    ASSERT_EQ(server.Start(0, 0), THttpStartResult::Started);

    // Far more tricklers than the cap: each sends a request line and one
    // header line, and never the end of its headers.
    std::vector<int> tricklers;
    for (unsigned i = 0; i < 3 * limits.Connections; ++i) {
        const int fd = Connect(server.Port());
        ASSERT_GE(fd, 0);
        SendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\n");
        tricklers.push_back(fd);
    }
    EXPECT_EQ(HttpGet(server.BaseURL()).Body, "ok") << "a new client is served";
    // Each trickler is closed (at the cap or at the deadline) without an answer.
    for (int fd : tricklers) {
        EXPECT_EQ(ReadToClose(fd), "");
        EXPECT_TRUE(ClosedByPeer(fd));
        ::close(fd);
    }

    // A kept-alive connection that says nothing more is closed at the deadline too.
    const int kept = Connect(server.Port());
    SendAll(kept, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusOf(ReadToClose(kept)), 200);
    EXPECT_TRUE(ClosedByPeer(kept));
    ::close(kept);
}

// ------------------------------------------------------------ without a crawl

// Listens on 127.0.0.1 on the first port from `first` that is free, and
// holds it while it lives.
class THeldPort {
public:
    explicit THeldPort(uint16_t first) {
        for (uint32_t port = first; port <= 6666; ++port) {
            Fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(Fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(Fd_, 4) == 0) {
                Port_ = static_cast<uint16_t>(port);
                return;
            }
            ::close(Fd_);
        }
        Fd_ = -1;
    }
    ~THeldPort() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    uint16_t Port() const { return Port_; }

private:
    int Fd_ = -1;
    uint16_t Port_ = 0;
};

TEST(ServerPorts, TheFirstPortOnWhichListeningSucceedsIsUsed) {
    TOvelServer server;
    std::vector<TOvelServerError> errors;
    server.OnError = [&](TOvelServer&, TOvelServerError error) { errors.push_back(error); };

    const THeldPort taken(1024);
    ASSERT_NE(taken.Port(), 0);
    server.SetPortRange(taken.Port(), 6666);
    server.SetActive(true);
    ASSERT_TRUE(server.Active());
    EXPECT_GT(server.Port(), taken.Port());
    EXPECT_EQ(server.BaseURLOf(), "http://127.0.0.1:" + std::to_string(server.Port()) + "/");
    EXPECT_EQ(errors, std::vector<TOvelServerError>{eseNoSource});

    // Chosen anew at each activation: freed, the port is taken again.
    server.SetActive(false);
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.BaseURLOf(), "");

    errors.clear();
    server.SetPortRange(taken.Port(), taken.Port());
    server.SetActive(true);
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(errors, (std::vector<TOvelServerError>{eseNoSource, eseNoPortAvailable}));

    // The default range starts at 80.
    TOvelServer defaults;
    defaults.SetActive(true);
    ASSERT_TRUE(defaults.Active());
    EXPECT_GE(defaults.Port(), 80);
    EXPECT_LE(defaults.Port(), 6666);
    // Without a project, connections are closed unanswered.
    EXPECT_EQ(RawExchange(defaults.Port(), "GET /http://a/ HTTP/1.1\r\nHost: x\r\n\r\n"), "");
}

TEST(ServerPorts, ServerURLsAreRecognisedByAddressAndPort) {
    TOvelServer server;
    EXPECT_FALSE(server.IsServerURL("http://127.0.0.1:80/http://www.example.com/"));
    EXPECT_EQ(server.ServerURLOf("http://www.example.com/"), "");
    server.SetActive(true);
    ASSERT_TRUE(server.Active());
    const std::string port = std::to_string(server.Port());
    struct TCase {
        std::string Text;
        bool IsServer;
        std::string ProjectURL;
    };
    for (const TCase& c : std::vector<TCase>{
             {"http://127.0.0.1:" + port + "/http://www.example.com/a.htm?x=1", true, "http://www.example.com/a.htm?x=1"},
             {"HTTP://127.0.0.1:" + port + "/https://www.example.com/", true, "https://www.example.com/"},
             {"127.0.0.1:" + port + "/www.example.com/b.htm", true, "www.example.com/b.htm"},
             {"http://127.0.0.1:" + port, true, ""},
             {"http://127.0.0.1:" + port + "0/x", false, "http://127.0.0.1:" + port + "0/x"},
             {"http://127.0.0.1:1/x", false, "http://127.0.0.1:1/x"},
             {"http://www.example.com/a.htm", false, "http://www.example.com/a.htm"},
         }) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(server.IsServerURL(c.Text), c.IsServer);
        EXPECT_EQ(server.ProjectURLOf(c.Text), c.ProjectURL);
    }
    EXPECT_EQ(server.ServerURLOf("http://www.example.com/"),
              "http://127.0.0.1:" + port + "/http://www.example.com/");
    // Only on port 80 may the port be left out.
    EXPECT_EQ(server.IsServerURL("http://127.0.0.1/http://www.example.com/"), server.Port() == 80);
}

}  // namespace
}  // namespace tessarine
