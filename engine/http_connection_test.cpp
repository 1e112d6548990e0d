/*
 * Runs fetches against small servers inside the test process and compares two sides of the result:
 * what the harness recorded of the page (state, body, errors, statuses) and what the server logged
 * of the requests. Most tests follow one path: register routes, set retries, time-outs or event
 * answers on a harness, fetch, then read the record once the fetch has ended. Settings have to be
 * in place before the start, since a worker does the transfer while the test waits. Harnesses
 * built on the same transfer share act as one engine with common cookies; a harness built without
 * one stands alone. Two tables at the start and end check pure calculations without a server.
 */
#include "engine/http_connection.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/connection_info.h"
#include "engine/curl_transfer.h"
#include "engine/link_acceptance.h"
#include "engine/redirection_page.h"
#include "engine/stored_page.h"
#include "foundation/format_text.h"
#include "foundation/worker_pool.h"
#include "testsupport/fetch_harness.h"
#include "testsupport/fixture_server.h"
#include "testsupport/socks_proxy.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TFetchHarness;
using testing::TFetchRecord;
using testing::TFixtureRequest;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TPeakMemory;
using testing::kMeasuresMemory;
using namespace std::chrono_literals;

// Starts the URL and returns the record after two waits: one for the harness to report the end,
// one for the page itself, so that nothing still changes the record while it is read. A time-out
// is a non-fatal EXPECT, because a fatal assertion cannot be used in a function that returns a
// value; the caller then gets whatever was recorded so far. The same harness can be passed again
// for another URL, as the tests below do.
TFetchRecord FetchOnce(TFetchHarness& harness, const std::string& url) {
    harness.Start(url);
    EXPECT_TRUE(harness.WaitFinished()) << url;
    harness.Page().Wait();
    return harness.Record();
}

// Runs four fetches one after another on a single harness, so it also shows that the state, errors
// and body of one fetch do not leak into the record of the next.
TEST(HTTPConnection, OutcomesOfResponses) {
    TFixtureServer server;
    server.Route("/plain.txt", TFixtureResponse::Text("text/plain", "just text"));
    server.Route("/missing.htm", TFixtureResponse::NotFound());
    server.Route("/moved301", TFixtureResponse::Redirect(301, "/new/place.htm"));
    server.Route("/moved302", TFixtureResponse::Redirect(302, server.URL("/other.htm")));
    TFetchHarness harness;

    TFetchRecord plain = FetchOnce(harness, server.URL("/plain.txt"));
    EXPECT_TRUE(plain.PageDone);
    EXPECT_EQ(plain.State, epsDone);
    EXPECT_EQ(plain.Stream, "just text");
    EXPECT_EQ(plain.ContentType, "text/plain");
    // "just text" has nine characters, and the stored size has to agree with them.
    EXPECT_EQ(plain.Size, 9);
    EXPECT_TRUE(plain.Errors.empty());
    EXPECT_TRUE(plain.HasStatus(ecsConnected, "Connected.Waiting to reply ..."));
    EXPECT_TRUE(plain.HasStatus(ecsTransferring, "Transferring from 127.0.0.1"));
    EXPECT_TRUE(plain.HasStatus(ecsTransferComplete, "Done."));

    TFetchRecord missing = FetchOnce(harness, server.URL("/missing.htm"));
    EXPECT_FALSE(missing.PageDone);
    EXPECT_EQ(missing.State, epsFailed);
    // Fatal on purpose: the next lines index the first error, which would be out of range on an
    // empty list.
    ASSERT_EQ(missing.Errors.size(), 1u);
    EXPECT_EQ(missing.Errors[0], "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing.ErrorCodes[0], 0);
    EXPECT_TRUE(missing.HasStatus(ecsError, "Error : HTTP/1.1 404 Not Found"));

    // One Location was sent as a path and the other as a full URL. Both have to come out absolute,
    // so "/new/place.htm" is expected with the server's scheme, host and port in front.
    struct Case { std::string Path; std::string Destination; } redirects[] = {
        {"/moved301", server.URL("/new/place.htm")},
        {"/moved302", server.URL("/other.htm")},
    };
    for (const auto& c : redirects) {
        TFetchRecord moved = FetchOnce(harness, server.URL(c.Path));
        EXPECT_TRUE(moved.PageDone) << c.Path;
        EXPECT_TRUE(moved.Errors.empty()) << c.Path;
        EXPECT_EQ(moved.State, epsRedirected) << c.Path;
        EXPECT_EQ(moved.Redirects, std::vector<std::string>{c.Destination}) << c.Path;
        // The body kept for a redirect is the page generated from source and destination, not what
        // the server sent with the 3xx. Content type and size therefore have to describe that
        // generated page.
        EXPECT_EQ(moved.Stream, RedirectionPage(server.URL(c.Path), c.Destination)) << c.Path;
        EXPECT_EQ(moved.ContentType, "text/html;charset=windows_1258") << c.Path;
        EXPECT_EQ(moved.Size, static_cast<int32_t>(moved.Stream.size())) << c.Path;
    }
    // The transfer never follows a redirect itself.
    EXPECT_EQ(server.RequestCount("/new/place.htm") + server.RequestCount("/other.htm"), 0u);
}

// The limit counts repeats, not requests: with 2 retries the server sees 3 requests, the record
// holds 2 retry statuses, and the error is reported once, after the last attempt. With 0 retries
// the first 500 is already final.
TEST(HTTPConnection, RetriesAFailingURLWithinTheLimit) {
    TFixtureServer server;
    server.Route("/broken", [](const TFixtureRequest&) {
        TFixtureResponse response = TFixtureResponse::Html("oops");
        response.Status = 500;
        return response;
    });
    for (int retries : {0, 2}) {
        // The server outlives both rounds, so its log is cleared to let the request count start
        // from zero for each limit.
        server.ResetRecords();
        TFetchHarness harness;
        harness.Retries = retries;
        TFetchRecord record = FetchOnce(harness, server.URL("/broken"));
        EXPECT_EQ(server.RequestCount("/broken"), static_cast<size_t>(retries + 1));
        EXPECT_EQ(record.CountStatus(ecsRetry), retries);
        // Without retries there is no retry status whose text could be compared, so the first half
        // of the condition lets that round pass.
        EXPECT_TRUE(retries == 0 || record.HasStatus(ecsRetry, "Retrying .."));
        EXPECT_EQ(record.Errors, std::vector<std::string>{"HTTP/1.1 500 Internal Server Error"});
        EXPECT_EQ(record.CountStatus(ecsError), 1);
        EXPECT_EQ(harness.Page().HTTP().Attempts(), retries + 1);
    }
}

// Each status gets its own path and a fresh harness with 2 retries. A final answer therefore shows
// as 1 request and a passing one as 1 + 2 = 3. Among the 5xx answers listed, 501 is the one that
// is not repeated.
TEST(HTTPConnection, OnlyAnswersThatCanChangeAreRetried) {
    struct Case {
        int Status;
        size_t Requests;
    } cases[] = {
        {404, 1}, {410, 1}, {403, 1}, {400, 1}, {501, 1},
        {408, 3}, {429, 3}, {500, 3}, {502, 3}, {503, 3}, {504, 3},
    };
    TFixtureServer server;
    for (const Case& c : cases) {
        const std::string path = "/status" + std::to_string(c.Status);
        // The status is copied into the handler, which the server calls later and from its own
        // side, so the answer does not hang on the loop's reference.
        server.Route(path, [status = c.Status](const TFixtureRequest&) {
            TFixtureResponse response = TFixtureResponse::Html("no");
            response.Status = status;
            return response;
        });
        TFetchHarness harness;
        harness.Retries = 2;
        TFetchRecord record = FetchOnce(harness, server.URL(path));
        EXPECT_EQ(record.State, epsFailed) << c.Status;
        EXPECT_EQ(record.Errors.size(), 1u) << c.Status;
        EXPECT_EQ(server.RequestCount(path), c.Requests) << c.Status;
        // The first request is not a retry, hence one status fewer than requests: 0 for a 404, 2
        // for a 503.
        EXPECT_EQ(record.CountStatus(ecsRetry), static_cast<int>(c.Requests) - 1) << c.Status;
    }
}

// Measures the pause from the server's side, as the time between the arrival of the two requests.
// The first row waits the second it was asked for; in the second row 3600 s is cut to the time-out
// of 1 s, so the gap has to stay below 1 + 5 = 6 s instead of reaching an hour.
TEST(HTTPConnection, RetryAfterSetsThePauseWithinTheTimeout) {
    struct Case {
        int Status;
        std::string RetryAfter;
        int32_t TimeoutSeconds;
        std::chrono::milliseconds AtLeast;
    } cases[] = {
        {429, "1", 20, 900ms},
        {503, "3600", 1, 900ms},  // a wait past the time-out is cut to it
    };
    for (const Case& c : cases) {
        TFixtureServer server;
        // Atomic because the handler runs on the server's threads. The first call finds 0 and
        // answers busy; later calls find more and deliver the body.
        std::atomic<int> answered{0};
        server.Route("/busy", [&](const TFixtureRequest&) {
            if (answered++ > 0) return TFixtureResponse::Text("text/plain", "now");
            TFixtureResponse busy = TFixtureResponse::Text("text/plain", "later");
            busy.Status = c.Status;
            busy.Headers.emplace_back("Retry-After", c.RetryAfter);
            return busy;
        });
        TFetchHarness harness;
        harness.Retries = 1;
        harness.TimeoutSeconds = c.TimeoutSeconds;
        TFetchRecord record = FetchOnce(harness, server.URL("/busy"));
        EXPECT_EQ(record.State, epsDone) << c.Status;
        EXPECT_EQ(record.Stream, "now") << c.Status;
        const auto requests = server.Requests();
        // Fatal, since the gap below needs both requests to exist.
        ASSERT_EQ(requests.size(), 2u) << c.Status;
        const auto gap = requests[1].Arrived - requests[0].Arrived;
        // The lower bound is 900 ms rather than a full second to leave room for the time the first
        // answer needs to reach the client, which counts as part of neither pause nor failure.
        EXPECT_GE(gap, c.AtLeast) << c.Status;
        EXPECT_LT(gap, std::chrono::seconds(c.TimeoutSeconds) + 5s) << c.Status;
    }
}

// Passes the current time in, so the date forms give fixed results: 08:00:30 is 30 s after `now`,
// and a date already past gives 0. A huge number is cut to 86400 s, one day. A result of 0 s means
// "repeat without waiting", while no value means the text could not be used; callers have to keep
// the two apart.
TEST(HTTPConnection, RetryAfterValues) {
    const time_t now = 1'800'000'000;  // 2027-01-15 08:00:00 UTC
    struct Case {
        std::string Value;
        std::optional<std::chrono::seconds> Expected;
    } cases[] = {
        {"1", 1s}, {" 120 ", 120s}, {"0", 0s}, {"99999999999", 86400s},
        {"Fri, 15 Jan 2027 08:00:30 GMT", 30s}, {"Thu, 01 Jan 2015 00:00:00 GMT", 0s},
        {"", std::nullopt}, {"-5", std::nullopt}, {"soon", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RetryAfterWait(c.Value, now), c.Expected) << c.Value;
}

// The ten-minute pause makes the result unambiguous: the fetch can finish within the limits below
// only if the abort wakes the waiting worker.
TEST(HTTPConnection, AbortEndsThePauseBeforeARetry) {
    TFixtureServer server;
    server.Route("/gone", [](const TFixtureRequest&) {
        TFixtureResponse busy = TFixtureResponse::Html("busy");
        busy.Status = 503;
        return busy;
    });
    TFetchHarness harness;
    harness.Retries = 1;
    harness.RetryPause = 10min;
    harness.Start(server.URL("/gone"));
    // The retry status proves that the first attempt has failed and the second is pending.
    // Aborting earlier could hit the request itself and test something else.
    ASSERT_TRUE(testing::WaitFor([&] { return harness.Record().CountStatus(ecsRetry) == 1; }));
    const auto before = std::chrono::steady_clock::now();
    harness.Abort();
    ASSERT_TRUE(harness.WaitFinished(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    TFetchRecord record = harness.Record();
    EXPECT_EQ(record.State, epsAborted);
    EXPECT_EQ(record.Aborts, 1);
    // The 503 had already arrived, yet an aborted fetch reports the abort alone and no error; the
    // single request shows that the second attempt was not sent.
    EXPECT_TRUE(record.Errors.empty());
    EXPECT_EQ(server.RequestCount("/gone"), 1u);
}

// The route is registered in its escaped form, so the fetch succeeds only if the client converts
// the spaces in both the folder and the file name. The second argument of Start is the page the
// link came from, which has to arrive as the Referer.
TEST(HTTPConnection, SendsSpacesAsPercent20AndTheRequestHeaders) {
    TFixtureServer server;
    server.Route("/a%20b/c%20d.txt", TFixtureResponse::Text("text/plain", "spaced"));
    TFetchHarness harness;
    harness.Page().HTTP().SetUserAgent("Tessarine test agent");
    harness.Start(server.URL("/a b/c d.txt"), server.URL("/index.htm"));
    ASSERT_TRUE(harness.WaitFinished());
    EXPECT_EQ(harness.Record().Stream, "spaced");
    ASSERT_EQ(server.Requests().size(), 1u);
    const TFixtureRequest request = server.Requests()[0];
    EXPECT_EQ(request.Target, "/a%20b/c%20d.txt");
    EXPECT_EQ(request.Header("Referer"), server.URL("/index.htm"));
    EXPECT_EQ(request.Header("User-Agent"), "Tessarine test agent");
    EXPECT_EQ(request.Header("Accept").substr(0, 10), "image/gif,");
    // Looks for "gzip" inside the header instead of comparing the whole, as other encodings may be
    // offered beside it.
    EXPECT_NE(request.Header("Accept-Encoding").find("gzip"), std::string::npos);
}

// What is stored for HTML is not the received text but the analysed form with a header and a link
// table, so the record is read back with ReadStoredPage before it is compared. The relative
// "next.htm" has to appear there as an absolute URL, and the two UTF-8 bytes of the accented
// letter have to survive the round trip.
TEST(HTTPConnection, HtmlGoesToTheAnalysisAndKeepsItsContentType) {
    TFixtureServer server;
    server.Route("/page.htm", TFixtureResponse::Text("text/html; charset=utf-8",
                                                     "<html><body><a href=\"next.htm\">caf\xC3\xA9</a></body></html>"));
    TFetchHarness harness;
    TFetchRecord record = FetchOnce(harness, server.URL("/page.htm"));
    EXPECT_EQ(record.State, epsDone);
    EXPECT_EQ(record.ContentType, "text/html; charset=utf-8");
    const TStoredPage stored = ReadStoredPage(record.Stream);
    ASSERT_TRUE(stored.HasHeader);
    EXPECT_EQ(stored.Links, std::vector<std::string>{server.URL("/next.htm")});
    EXPECT_NE(stored.RenderWithLinks().find("caf\xC3\xA9"), std::string::npos);
    EXPECT_EQ(record.AnalyzedLinks, std::vector<std::string>{server.URL("/next.htm")});
}

// The same compressed body is offered plainly and in chunks, because removing the chunk framing
// and decompressing are separate steps that have to work together. The record has to hold the
// 20000 original characters in both cases.
TEST(HTTPConnection, GzipBodiesAreDecoded) {
    TFixtureServer server;
    const std::string text(20000, 'z');
    TFixtureResponse zipped = TFixtureResponse::Text("application/octet-stream", text);
    zipped.Gzip = true;
    server.Route("/zipped.bin", zipped);
    zipped.Chunked = true;
    server.Route("/zipped-chunked.bin", zipped);
    TFetchHarness harness;
    for (const char* path : {"/zipped.bin", "/zipped-chunked.bin"}) {
        TFetchRecord record = FetchOnce(harness, server.URL(path));
        EXPECT_EQ(record.State, epsDone) << path;
        EXPECT_EQ(record.Stream, text) << path;
    }
}

// Covers the two moments at which a body can be refused: when the headers announce its length, and
// while it arrives if they do not. Both end as ignored, which is no error, with a generated page
// in place of the body.
TEST(HTTPConnection, SizeBoundsReplaceARefusedBodyWithTheIgnoredPage) {
    TFixtureServer server;
    const std::string big(300000, 'b');
    server.Route("/big.zip", TFixtureResponse::Text("application/zip", big));
    TFixtureResponse chunked = TFixtureResponse::Text("application/zip", big);
    chunked.Chunked = true;
    server.Route("/big-chunked.zip", chunked);
    server.Route("/small.zip", [&](const TFixtureRequest&) {
        TFixtureResponse response = TFixtureResponse::Text("application/zip", std::string(1000, 's'));
        response.Chunked = true;
        return response;
    });
    constexpr int64_t kBound = 100000;
    TFetchHarness harness;
    // Answers a size check in two ways at once: Accept judges the size known at that moment, and
    // MaxSize gives the bound at which a body of unknown length is to be stopped later.
    harness.SizeAnswer = [&](TOvelSizeCheck& check) {
        check.MaxSize = kBound;
        check.Accept = check.Size <= kBound;
    };

    TFetchRecord announced = FetchOnce(harness, server.URL("/big.zip"));
    EXPECT_EQ(announced.State, epsIgnored);
    EXPECT_TRUE(announced.Errors.empty());
    EXPECT_EQ(announced.Stream, IgnoredPageText(300000, server.URL("/big.zip")));
    // 300000 / 1024 is 292.97, and the text shows 292.9: the figure is cut to one decimal, not
    // rounded.
    EXPECT_NE(announced.Stream.find("because 292.9 Kb is not in the size bounds"), std::string::npos);
    EXPECT_EQ(announced.ContentType, "text/html;charset=windows_1258");
    EXPECT_EQ(announced.Size, static_cast<int32_t>(announced.Stream.size()));
    // An announced length settles the matter in one check, before the body counts.
    ASSERT_EQ(announced.SizeChecks.size(), 1u);
    EXPECT_TRUE(announced.SizeChecks[0].Announced);
    EXPECT_EQ(announced.SizeChecks[0].Size, 300000);

    // Without an announced length the body is stopped once it passes the bound.
    TFetchRecord grown = FetchOnce(harness, server.URL("/big-chunked.zip"));
    EXPECT_EQ(grown.State, epsIgnored);
    EXPECT_TRUE(grown.Errors.empty());
    // Two checks are expected without a length: one at the headers, which passes because nothing
    // exceeds the bound yet, and one once the received bytes pass 100000. The size in the second
    // lies between the bound and 300000, which shows that the transfer was cut short; its exact
    // value depends on how the data arrived, so the ignored page is built from the recorded
    // figure.
    ASSERT_EQ(grown.SizeChecks.size(), 2u);
    EXPECT_FALSE(grown.SizeChecks[0].Announced);
    EXPECT_GT(grown.SizeChecks[1].Size, kBound);
    EXPECT_LT(grown.SizeChecks[1].Size, 300000);
    EXPECT_EQ(grown.Stream, IgnoredPageText(grown.SizeChecks[1].Size, server.URL("/big-chunked.zip")));

    // Below the bound, a body without length is read to its end.
    TFetchRecord small = FetchOnce(harness, server.URL("/small.zip"));
    EXPECT_EQ(small.State, epsDone);
    EXPECT_EQ(small.Stream, std::string(1000, 's'));
}

// Bodies built to hold a fetch or take memory: an endless one stops at the
// filter's bound, a compressed one that expands a thousandfold and more is
// refused as out of bounds, and one that drips a byte at a time fails at the
// request's deadline though it never falls silent for the time-out.
TEST(HTTPConnection, HostileBodiesEndTheFetch) {
    TFixtureServer server;
    TFixtureResponse endless = TFixtureResponse::Text("application/octet-stream", "");
    endless.Endless = true;
    server.Route("/endless.bin", endless);
    TFixtureResponse bomb = TFixtureResponse::Text("application/octet-stream", "");
    // Shifting by 30 gives 8 GiB of expanded data, far more than the memory bound checked below
    // could hide.
    bomb.Generated = uint64_t{8} << 30;
    bomb.GzipZeros = true;
    server.Route("/bomb.bin", bomb);
    TFixtureResponse drip = TFixtureResponse::Text("application/octet-stream", "");
    drip.Endless = true;
    drip.DripEvery = std::chrono::milliseconds(100);
    server.Route("/drip.bin", drip);

    TFetchHarness harness;
    harness.SizeAnswer = [](TOvelSizeCheck& check) {
        // The bound is 8 MiB. An endless body has no length to announce, so the running count is
        // what ends this fetch.
        check.MaxSize = int64_t{8} << 20;
        check.Accept = check.Size <= *check.MaxSize;
    };
    const TFetchRecord endlessRecord = FetchOnce(harness, server.URL("/endless.bin"));
    EXPECT_EQ(endlessRecord.State, epsIgnored);

    harness.SizeAnswer = nullptr;  // any size: only the ratio stops the bomb
    // Created after the endless fetch and just before the compressed one, so that the growth
    // checked below belongs to the latter.
    const TPeakMemory memory;
    const TFetchRecord bombRecord = FetchOnce(harness, server.URL("/bomb.bin"));
    EXPECT_EQ(bombRecord.State, epsIgnored);
    // The reason on the link is the same as for a body refused by the filter, although no filter
    // is set here.
    EXPECT_EQ(harness.Page().Link().Reason(), kReasonSize);
    EXPECT_TRUE(bombRecord.Errors.empty());

    // The bomb is stopped about its first expanded megabyte, not at the
    // gigabytes it would expand to.
    if (kMeasuresMemory) {
        EXPECT_LT(memory.Growth(), size_t{32} << 20);
    }

    // Set just for the last fetch. One byte every 100 ms keeps the connection active, so about ten
    // bytes arrive before the one-second deadline ends the request as a failure.
    harness.DeadlineSeconds = 1;
    const TFetchRecord dripRecord = FetchOnce(harness, server.URL("/drip.bin"));
    EXPECT_EQ(dripRecord.State, epsFailed);
    ASSERT_EQ(dripRecord.Errors.size(), 1u);
    EXPECT_EQ(dripRecord.Errors[0], RequestDeadlineText(1));
}

// A body goes to a file as it arrives: the memory of the process does not
// grow with the body, whether it is a gigabyte of a file or an HTML page too
// large to analyse, and a body in a file is handed on intact.
TEST(HTTPConnection, LargeBodiesAreReceivedIntoAFileWithFlatMemory) {
    // Under a sanitizer the transfer is several times slower and memory
    // figures mean nothing: a smaller body still crosses every bound but one.
    constexpr uint64_t kHuge = kMeasuresMemory ? uint64_t{1} << 30 : uint64_t{96} << 20;
    // One MiB more than the analyser takes, so the page has to be stored as received.
    constexpr uint64_t kPastAnalysis = TOvelPage::kLargestAnalysedPage + (uint64_t{1} << 20);
    // Three times the part a buffer keeps in memory, plus 17 bytes, so the body is in a file and
    // does not end on a multiple of that limit.
    std::string varied(3 * TBodyBuffer::kMemoryLimit + 17, '\0');
    // The term i / 1009 shifts the pattern by one every 1009 bytes, so that blocks at round
    // offsets differ. Byte 0 is 0 and byte 4096 is 4; with i * 7 alone both would be 0, and a
    // swapped or repeated block could go unnoticed.
    for (size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<char>((i * 7 + i / 1009) & 0xFF);

    TFixtureServer server;
    TFixtureResponse huge = TFixtureResponse::Text("application/octet-stream", "");
    huge.Generated = kHuge;
    server.Route("/huge.bin", huge);
    TFixtureResponse page = TFixtureResponse::Html("");
    page.Generated = kPastAnalysis;
    server.Route("/huge.html", page);
    server.Route("/varied.bin", TFixtureResponse::Text("application/octet-stream", varied));

    const struct {
        const char* Path;
        uint64_t Size;
    } cases[] = {{"/huge.bin", kHuge}, {"/huge.html", kPastAnalysis}, {"/varied.bin", varied.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        // A new harness for each case releases the previous body first, so it does not count in
        // the memory measured next.
        TFetchHarness harness;
        const TPeakMemory memory;
        const TFetchRecord record = FetchOnce(harness, server.URL(c.Path));
        EXPECT_EQ(record.State, epsDone);
        EXPECT_TRUE(record.Errors.empty());
        EXPECT_EQ(record.StreamSize, c.Size);
        EXPECT_TRUE(record.StreamInFile);
        if (kMeasuresMemory) {
            // The allowance of 40 MiB is fixed and does not scale with the body: for the body of 1
            // GiB it is about a twenty-fifth of what was received.
            EXPECT_LT(memory.Growth(), size_t{40} << 20);
        }
        // Picks out the one body whose content is known here, by its size; the generated ones are
        // checked by size alone. The comparison sits inside EXPECT_TRUE so that a mismatch does
        // not print both bodies in full.
        if (c.Size == varied.size()) {
            EXPECT_TRUE(record.Stream == varied);
        }
    }

    // A page past the memory part of its buffer but within the analyser's
    // bound is read back from its file and analysed.
    const std::string filler(2 * TBodyBuffer::kMemoryLimit, ' ');
    // The link stands after the filler, so it is found only if the analysis reads past the part of
    // the buffer held in memory.
    server.Route("/long.html", TFixtureResponse::Html("<p>" + filler + "<a href=\"last.html\">x</a>"));
    TFetchHarness harness;
    const TFetchRecord record = FetchOnce(harness, server.URL("/long.html"));
    EXPECT_EQ(record.State, epsDone);
    EXPECT_EQ(record.AnalyzedLinks, std::vector<std::string>{server.URL("/last.html")});
}

// The server announces 5 GiB but sends 100 bytes, so the decision has to come from the announced
// length. It also has to come before the body is judged incomplete, or the fetch would end as a
// failure like the one in the next test. The size exceeds 32 bits, and the ignored page has to
// show it unshortened.
TEST(HTTPConnection, ABodyLargerThanAProjectFileCanHoldIsIgnoredWhateverTheFilterSays) {
    TFixtureServer server;
    TFixtureResponse huge = TFixtureResponse::Text("application/octet-stream", std::string(100, 'h'));
    constexpr uint64_t kHugeSize = uint64_t{5} << 30;
    huge.AnnouncedLength = kHugeSize;
    server.Route("/huge.iso", huge);
    TFetchHarness harness;  // its size filter takes any size
    TFetchRecord record = FetchOnce(harness, server.URL("/huge.iso"));
    EXPECT_EQ(record.State, epsIgnored);
    EXPECT_TRUE(record.Errors.empty());
    EXPECT_EQ(record.Stream, IgnoredPageText(static_cast<int64_t>(kHugeSize), server.URL("/huge.iso")));
}

// 100 of 5000 announced bytes arrive before the connection ends. That counts as a broken transfer,
// which is worth repeating, so one retry gives 2 requests. The error text comes from the transfer
// and not from a status line, so the test asks just that there is one.
TEST(HTTPConnection, AShortBodyIsAFailedAttempt) {
    TFixtureServer server;
    TFixtureResponse shortBody = TFixtureResponse::Text("application/octet-stream", std::string(100, 'x'));
    shortBody.AnnouncedLength = 5000;
    server.Route("/short.bin", shortBody);
    TFetchHarness harness;
    harness.Retries = 1;
    TFetchRecord record = FetchOnce(harness, server.URL("/short.bin"));
    EXPECT_EQ(record.State, epsFailed);
    EXPECT_FALSE(record.PageDone);
    ASSERT_EQ(record.Errors.size(), 1u);
    EXPECT_FALSE(record.Errors[0].empty());
    EXPECT_EQ(server.RequestCount("/short.bin"), 2u);
}

// Login and repeat belong to the same attempt: the first request goes out without credentials, the
// 401 raises the question, and the second carries the answer.
TEST(HTTPConnection, AskedForALoginRepeatsTheRequestWithIt) {
    TFixtureServer server;
    TFixtureResponse secret = TFixtureResponse::Text("text/plain", "the secret");
    secret.RequireUser = "ann";
    secret.RequirePassword = "pw";
    server.Route("/secret.txt", secret);
    TFetchHarness harness;
    harness.Login = [](TOvelAuthentication& authentication, bool& handled) {
        authentication.User = "ann";
        authentication.Password = "pw";
        handled = true;
    };
    TFetchRecord record = FetchOnce(harness, server.URL("/secret.txt"));
    EXPECT_EQ(record.State, epsDone);
    EXPECT_EQ(record.Stream, "the secret");
    EXPECT_EQ(record.Authorizations, 1);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].Header("Authorization").empty());
    // The Basic form is the Base64 of "ann:pw".
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic YW5uOnB3");

    // A login that is refused again is not offered twice within an attempt.
    server.ResetRecords();
    TFetchHarness wrong;
    wrong.Login = [](TOvelAuthentication& authentication, bool& handled) {
        authentication.User = "ann";
        authentication.Password = "wrong";
        handled = true;
    };
    TFetchRecord refused = FetchOnce(wrong, server.URL("/secret.txt"));
    EXPECT_EQ(refused.State, epsFailed);
    EXPECT_EQ(refused.Errors, std::vector<std::string>{"HTTP/1.1 401 Unauthorized"});
    // One request without a login and one with the wrong one. The handler would give the same pair
    // again, but a third request with it is not sent, and a 401 does not start another attempt
    // either.
    EXPECT_EQ(server.RequestCount("/secret.txt"), 2u);
}

// The share stands for the engine: the cookie has to pass from the first harness to the second
// through it, and must not reach a harness with a share of its own.
TEST(HTTPConnection, CookiesOfOneResponseGoWithTheNextRequestOfTheEngine) {
    TFixtureServer server;
    TFixtureResponse setter = TFixtureResponse::Text("text/plain", "set");
    setter.Headers.emplace_back("Set-Cookie", "session=42; Path=/");
    server.Route("/login", setter);
    server.Route("/after", TFixtureResponse::Text("text/plain", "after"));
    auto share = std::make_shared<TOvelTransferShare>();
    TFetchHarness first(share);
    TFetchRecord set = FetchOnce(first, server.URL("/login"));
    ASSERT_EQ(set.Cookies.size(), 1u);
    EXPECT_EQ(set.Cookies[0].NameValue(), "session=42");
    // The header names no Domain, so the cookie is bound to the host that set it.
    EXPECT_EQ(set.Cookies[0].Domain, "127.0.0.1");

    TFetchHarness second(share);  // another fetch of the same engine
    FetchOnce(second, server.URL("/after"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Cookie"), "session=42");
    const auto stored = share->Cookies();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Name, "session");

    // Another engine does not send them.
    TFetchHarness other;
    FetchOnce(other, server.URL("/after"));
    EXPECT_TRUE(server.Requests().back().Header("Cookie").empty());
}

// The file holds one cookie for the server's host and one for another site; the request has to
// carry the first alone. The fields are separated by tabs, and the expiry of 0 marks a cookie
// without an end date, which must not be taken for one that has expired.
TEST(HTTPConnection, ImportsBrowserCookiesForTheHost) {
    TFixtureServer server;
    server.Route("/x.txt", TFixtureResponse::Text("text/plain", "x"));
    testing::TTempDir folder;
    testing::WriteFileBytes(folder / "cookies.txt",
                            "# Netscape HTTP Cookie File\n"
                            "127.0.0.1\tFALSE\t/\tFALSE\t0\tfrom\tbrowser\n"
                            "example.org\tFALSE\t/\tFALSE\t0\tother\tsite\n");
    TFetchHarness harness;
    harness.Page().HTTP().SetUseBrowserCookies(true);
    harness.Page().HTTP().SetBrowserCookieFolder(folder.Path());
    FetchOnce(harness, server.URL("/x.txt"));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Cookie"), "from=browser");
}

// Each harness is destroyed before the next one starts, so a single connection on the server
// proves that it outlives the fetch that opened it. The fallback echoes the path, which ties each
// body to its own request on the reused connection.
TEST(HTTPConnection, KeepAliveReusesOneConnectionAcrossFetches) {
    TFixtureServer server;
    server.SetFallback([](const TFixtureRequest& request) { return TFixtureResponse::Text("text/plain", request.Path); });
    auto share = std::make_shared<TOvelTransferShare>();
    for (int i = 0; i < 10; ++i) {
        TFetchHarness harness(share);
        const std::string path = "/file" + std::to_string(i) + ".txt";
        EXPECT_EQ(FetchOnce(harness, server.URL(path)).Stream, path);
    }
    EXPECT_EQ(server.RequestCount(), 10u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(HTTPConnection, FetchesFromTheHostAsWrittenWhenTheCompletedOneDoesNotResolve) {
    if (HostResolvesNow("www.localhost") || !HostResolvesNow("localhost")) {
        GTEST_SKIP() << "needs localhost to resolve and www.localhost not to";
    }
    TFixtureServer server;
    server.Route("/a.txt", TFixtureResponse::Text("text/plain", "found"));
    const std::string port = std::to_string(server.Port());
    TOvelLink link("http://localhost:" + port + "/index.htm");
    link.SetRawLink("a.txt");
    // The link's identity names a completed host that the page never wrote.
    ASSERT_EQ(link.URL().rfind("http://www.", 0), 0u) << link.URL();
    TFetchHarness harness;
    harness.StartLink(link);
    ASSERT_TRUE(harness.WaitFinished());
    TFetchRecord record = harness.Record();
    EXPECT_EQ(record.State, epsDone);
    EXPECT_EQ(record.Stream, "found");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The Host header shows which name was requested: the one written in the link, although the
    // link's own URL carries the completed one.
    EXPECT_EQ(server.Requests()[0].Header("Host"), "localhost:" + port);
}

// The fixture server plays the proxy and echoes the request target. A client that speaks to a
// proxy sends the whole URL there instead of the path, which is what the body has to show. Names
// under ".invalid" do not resolve, so the fetch can succeed only if the name is left to the proxy.
TEST(HTTPConnection, GoesThroughAnHTTPProxy) {
    TFixtureServer proxy;
    proxy.SetFallback([](const TFixtureRequest& request) { return TFixtureResponse::Text("text/plain", request.Target); });
    TFetchHarness harness;
    harness.Page().HTTP().Socks().Host = "127.0.0.1";
    harness.Page().HTTP().Socks().Port = proxy.Port();
    TFetchRecord record = FetchOnce(harness, "http://site.invalid/dir/file.txt");
    EXPECT_EQ(record.State, epsDone);
    EXPECT_EQ(record.Stream, "http://site.invalid/dir/file.txt");
}

TEST(HTTPConnection, GoesThroughASocks5ProxyWithItsLogin) {
    TFixtureServer server;
    server.Route("/via.txt", TFixtureResponse::Text("text/plain", "through socks"));
    testing::TSocksProxy socks;
    socks.RequireLogin("proxy", "pass");
    // Written with a host name, which the proxy resolves.
    const std::string url = "http://localhost:" + std::to_string(server.Port()) + "/via.txt";
    for (const char* password : {"pass", "wrong"}) {
        TFetchHarness harness;
        harness.Page().HTTP().Socks() = {svSocks5, "127.0.0.1", socks.Port(), "proxy", password};
        TFetchRecord record = FetchOnce(harness, url);
        const bool good = std::string(password) == "pass";
        EXPECT_EQ(record.State, good ? epsDone : epsFailed) << password;
        EXPECT_EQ(record.Stream, good ? "through socks" : "") << password;
    }
    // Both rounds use the same server, so one request in total means that the round with the wrong
    // password was stopped at the proxy.
    EXPECT_EQ(server.RequestCount("/via.txt"), 1u);
    const auto connections = socks.Connections();
    ASSERT_FALSE(connections.empty());
    // The first connection belongs to the round with the right password. Its host is still a name
    // and not an address, so the client passed it on unresolved.
    EXPECT_EQ(connections[0].Host, "localhost");
    EXPECT_EQ(connections[0].User, "proxy");
}

TEST(HTTPConnection, AbortInTheMiddleOfATransferEndsAtOnce) {
    TFixtureServer server;
    TFixtureResponse stalls = TFixtureResponse::Text("application/octet-stream", std::string(200000, 'a'));
    // The server stops after a quarter of the body and keeps the connection open, so without the
    // abort the transfer would wait for the time-out.
    stalls.HangAfterBytes = 50000;
    server.Route("/stalls.bin", stalls);
    TFetchHarness harness;
    harness.Start(server.URL("/stalls.bin"));
    // Waits until progress was reported, so that the abort meets a transfer that is under way and
    // not one still connecting.
    ASSERT_TRUE(testing::WaitFor([&] { return harness.Record().WorkEvents > 0; }));
    const auto before = std::chrono::steady_clock::now();
    harness.Abort();
    ASSERT_TRUE(harness.WaitFinished(10s));
    harness.Page().Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    TFetchRecord record = harness.Record();
    EXPECT_EQ(record.State, epsAborted);
    EXPECT_EQ(record.Aborts, 1);
    EXPECT_TRUE(record.Errors.empty());
}

// The server accepts the request and sends nothing. The time-out of 1 s has to end the wait, with
// generous limits for slow machines. Only a part of the message is compared, as the rest of the
// text belongs to the transfer library.
TEST(HTTPConnection, ASilentServerFailsAfterTheTimeOut) {
    TFixtureServer server;
    TFixtureResponse silent;
    silent.HangUntilStopped = true;
    server.Route("/silent", silent);
    TFetchHarness harness;
    harness.TimeoutSeconds = 1;
    const auto before = std::chrono::steady_clock::now();
    harness.Start(server.URL("/silent"));
    ASSERT_TRUE(harness.WaitFinished(20s));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    TFetchRecord record = harness.Record();
    EXPECT_EQ(record.State, epsFailed);
    ASSERT_EQ(record.Errors.size(), 1u);
    EXPECT_NE(record.Errors[0].find("too slow"), std::string::npos) << record.Errors[0];
}

// Counts directory entries, "." and ".." included, and for "/proc/self/fd" also the descriptor
// opened for the reading itself. These extras are the same in each call, so they cancel out when
// two counts are compared; a single count is not the exact number of threads or files. A folder
// that cannot be opened counts as 0.
size_t CountEntries(const char* folder) {
    size_t count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

TEST(HTTPConnection, HundredParallelFetchesLeaveNoThreadOrHandle) {
    TFixtureServer server;
    server.SetFallback([](const TFixtureRequest& request) {
        TFixtureResponse response = TFixtureResponse::Text("text/plain", std::string(4000, 'p') + request.Path);
        response.Delay = 20ms;  // keeps the fetches overlapping
        return response;
    });
    TWorkerPool& pool = TWorkerPool::Shared();
    // Pooled threads may stay alive after their work, and their number can grow during the test,
    // so they are taken out of both counts. With 12 tasks of which 9 are pooled the base is 3; 43
    // tasks with 40 pooled give 3 again and pass.
    const size_t threadsBefore = CountEntries("/proc/self/task") - pool.ThreadCount();
    const size_t filesBefore = CountEntries("/proc/self/fd") - 2 * TCurlTransfer::SpareMultiHandles();
    {
        auto share = std::make_shared<TOvelTransferShare>();
        std::vector<std::unique_ptr<TFetchHarness>> fetches;
        // Starts all fetches before waiting for the first, which together with the server's delay
        // makes them overlap; the check of MaxConcurrent below confirms that they did.
        for (int i = 0; i < 100; ++i) {
            fetches.push_back(std::make_unique<TFetchHarness>(share));
            fetches.back()->Start(server.URL("/f" + std::to_string(i)));
        }
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(fetches[i]->WaitFinished());
            // The path at the end of each body differs, so data delivered to the wrong fetch would
            // show.
            EXPECT_EQ(fetches[i]->Record().Stream, std::string(4000, 'p') + "/f" + std::to_string(i));
        }
        EXPECT_GT(server.MaxConcurrent(), 1);
    }
    // Pages, transfers and the share are gone: their threads and sockets too
    // (the server's connection threads end once the client has closed).
    // What stays are idle pooled threads and the spare multi handles, with
    // the two sockets of each one's wake-up.
    EXPECT_TRUE(testing::WaitFor([&] {
        // Repeated until it holds, because threads end and sockets close a little after the
        // objects are gone. Requiring all pooled threads to be idle comes first, as a busy one
        // could still hold a descriptor.
        return pool.IdleCount() == pool.ThreadCount() &&
               CountEntries("/proc/self/task") - pool.ThreadCount() <= threadsBefore &&
               CountEntries("/proc/self/fd") - 2 * TCurlTransfer::SpareMultiHandles() <= filesBefore;
    }));
    EXPECT_EQ(server.RequestCount(), 100u);
}

// Row two by hand: 4096 bytes in 2 s are 2048 per second, and the missing 6144 take 3 s. In the
// last row 1 MiB in 62 s leaves 2 MiB for 124 s, shown as "2m 4s ". With no time elapsed there is
// no speed to divide by, and with a total of 0 no remainder, so both give "Unknown". As with
// sizes, 5000 / 1024 = 4.88 is cut to 4.8.
TEST(ConnectionInfo, FiguresAndTexts) {
    struct Case {
        int64_t Total, Milliseconds, Received;
        const char* Speed;
        const char* Remaining;
        const char* Elapsed;
    } cases[] = {
        {2048, 0, 0, "0 Bytes/sec", "Unknown", ""},
        {10240, 2000, 4096, "2.0 Kb/sec", "3s ", "2s "},
        {0, 1000, 5000, "4.8 Kb/sec", "Unknown", "1s "},
        {3 * 1048576, 62000, 1048576, "16.5 Kb/sec", "2m 4s ", "1m 2s "},
    };
    for (const auto& c : cases) {
        TOvelConnectionInfo info(c.Total, c.Milliseconds, c.Received);
        EXPECT_EQ(info.SpeedText(), c.Speed) << c.Milliseconds;
        EXPECT_EQ(info.RemainingText(), c.Remaining) << c.Milliseconds;
        EXPECT_EQ(info.ElapsedText(), c.Elapsed) << c.Milliseconds;
        EXPECT_EQ(info.ReceivedText(), FormatSize(c.Received));
    }
}

}  // namespace
}  // namespace tessarine
