// The project update against a fixture server: a project crawled from it,
// the server's files changed, the update run and its results applied.
#include "checker/document_updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "checker/update_results.h"
#include "engine/download.h"
#include "project/project.h"
#include "testsupport/fixture_server.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TFixtureRequest;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TTempDir;

constexpr const char* kOldDate = "Mon, 01 Jun 2026 10:00:00 GMT";
constexpr const char* kNewDate = "Tue, 02 Jun 2026 11:30:00 GMT";

TFixtureResponse File(std::string body, const char* date = kOldDate) {
    TFixtureResponse response = TFixtureResponse::Text("text/plain", std::move(body));
    if (date != nullptr) response.Headers.emplace_back("Last-Modified", date);
    return response;
}

TFixtureResponse Chunked(TFixtureResponse response) {
    response.Chunked = true;
    return response;
}

TFixtureResponse WithStatus(int status) {
    TFixtureResponse response = TFixtureResponse::Text("text/html", "<html><body>trouble</body></html>");
    response.Status = status;
    return response;
}

// One file of the site: how it is served at the crawl and at the check, and
// what the check makes of it.
struct TFileCase {
    const char* Path;
    TFixtureResponse AtCrawl;
    TFixtureResponse AtCheck;
    std::optional<TCheckAction> Expected;  // none: unchanged, no result
};

std::vector<TFileCase> FileCases(const TFixtureServer& server) {
    return {
        {"/length.txt", File("old body"), File("a longer new body"), caModified},
        {"/gone.txt", File("gone soon"), TFixtureResponse::NotFound(), caMovedOrDeleted},
        {"/broken.txt", File("breaks"), WithStatus(500), caCheckError},
        // The length decides when the server announces one.
        {"/redated.txt", File("same size"), File("SAME SIZE", kNewDate), std::nullopt},
        {"/same.txt", File("unchanged"), File("unchanged"), std::nullopt},
        // Without a length, the last-modified time decides.
        {"/chunked-same.txt", Chunked(File("chunks")), Chunked(File("chunks, longer now")), std::nullopt},
        {"/chunked-redated.txt", Chunked(File("chunks")), Chunked(File("chunks", kNewDate)), caModified},
        {"/chunked-undated.txt", Chunked(File("chunks")), Chunked(File("chunks", nullptr)), caModified},
        // A redirect is followed to the file it names.
        {"/moved.txt", File("moves"), TFixtureResponse::Redirect(301, server.URL("/moved-here.txt")), std::nullopt},
    };
}

constexpr const char* kFtpURL = "ftp://127.0.0.1:1/file.txt";

class ProjectUpdate : public ::testing::Test {
protected:
    TEventLoop Loop;
    TFixtureServer Server;
    TTempDir Cache;
    std::vector<TFileCase> Cases = FileCases(Server);
    std::atomic<bool> Changed{false};

    // Serves the site (index linking every file) as it is at the crawl and,
    // once Changed is set, at the check.
    void ServeSite() {
        std::string index = "<html><body>";
        for (const TFileCase& file : Cases) {
            index += std::string("<a href=\"") + (file.Path + 1) + "\">x</a>";
            Server.Route(file.Path, [this, &file](const TFixtureRequest&) {
                return Changed ? file.AtCheck : file.AtCrawl;
            });
        }
        Server.Route("/index.html", TFixtureResponse::Html(index + "</body></html>"));
        Server.Route("/moved-here.txt", File("moves"));
    }

    void Crawl(TOvelProject& project) {
        TOvelDownload& engine = project.Engine();
        engine.ChangeSettings([&](TProjectSettings& s) {
            s.General().SetBaseURL({Server.URL("/index.html")});
            s.General().SetLevelLimit(1);
            s.System().SetThreadsCount(3);
            s.System().SetFetchesPerTick(0);
            s.System().SetRetriesOnFailed(0);
            s.FilterTextFiles().FileExtensions().Add("txt");
        });
        engine.Start();
        ASSERT_TRUE(Loop.RunUntil([&] { return engine.State() == edsReady; }, 60s));
        ASSERT_EQ(engine.Ready().Count(), static_cast<int>(Cases.size()) + 1);
        // An FTP file of the project: never checked.
        auto ftp = std::make_unique<TOvelLink>(kFtpURL);
        ftp->SetRawLink(kFtpURL);
        engine.AddRestoredLink(std::move(ftp), kStatusReady);
    }

    // Runs the update to its end; the states it went through.
    std::vector<TThreadManagerState> Run(TDocumentUpdater& updater) {
        std::vector<TThreadManagerState> states;
        updater.OnState = [&](TDocumentUpdater&, TThreadManagerState state) { states.push_back(state); };
        updater.Start();
        EXPECT_TRUE(Loop.RunUntil([&] { return updater.State() == TMSDone; }, 60s));
        return states;
    }
};

std::map<std::string, TCheckAction> ResultsOf(TCheckedLinks& results) {
    std::map<std::string, TCheckAction> found;
    for (int i = 0; i < results.Count(); ++i) found[results.Get(i)->Link().URL()] = results.Get(i)->Action();
    return found;
}

TEST_F(ProjectUpdate, FindsChangedVanishedAndFailedFilesAndAppliesThem) {
    ServeSite();
    TOvelProject project(Loop, Cache.Path().string());
    ASSERT_NO_FATAL_FAILURE(Crawl(project));
    TOvelDownload& engine = project.Engine();
    Changed = true;
    Server.ResetRecords();

    TDocumentUpdater updater(Loop);
    updater.SetProject(&engine);
    ASSERT_EQ(updater.UnCheckedLinks().Count(), engine.Ready().Count());
    std::vector<std::string> stateEvents;
    updater.OnUnCheckedState = [&](TDocumentUpdater&, TUnCheckedLink& link) {
        EXPECT_TRUE(Loop.IsMainThread());
        stateEvents.push_back(link.Link().URL());
    };
    int progress = 0;
    updater.OnProgress = [&](TDocumentUpdater& sender) { EXPECT_EQ(sender.Completed(), ++progress); };
    EXPECT_EQ(Run(updater), (std::vector<TThreadManagerState>{TMSBusy, TMSDone}));

    std::map<std::string, TCheckAction> expected;
    for (const TFileCase& file : Cases) {
        if (file.Expected) expected[Server.URL(file.Path)] = *file.Expected;
    }
    EXPECT_EQ(ResultsOf(updater.CheckedLinks()), expected);
    EXPECT_EQ(updater.UnCheckedLinks().Count(), 0);
    EXPECT_EQ(updater.LinksToCheck(), engine.Ready().Count());
    EXPECT_EQ(progress, engine.Ready().Count());
    EXPECT_FALSE(stateEvents.empty());
    // One HEAD per HTTP file (and the redirect's target), never a body, and
    // never a compressed answer.
    for (const TFixtureRequest& request : Server.Requests()) {
        EXPECT_EQ(request.Method, "HEAD") << request.Target;
        EXPECT_EQ(request.Header("Accept-Encoding"), "") << request.Target;
    }
    EXPECT_EQ(Server.RequestCount(), Cases.size() + 2);

    std::map<std::string, std::string> contentBefore;
    for (const TFileCase& file : Cases) {
        project.Document().WaitForJobs();
        project.Document().LoadContent(Server.URL(file.Path), contentBefore[file.Path]);
    }
    EXPECT_EQ(ApplyUpdate(engine, updater.CheckedLinks(), umrOK), TUpdateOutcome::Resumed);
    EXPECT_EQ(updater.CheckedLinks().Count(), 0);
    ASSERT_TRUE(Loop.RunUntil([&] { return engine.State() == edsReady; }, 60s));
    project.Document().WaitForJobs();

    EXPECT_GE(engine.Ready().IndexOfURL(kFtpURL), 0);
    for (const TFileCase& file : Cases) {
        SCOPED_TRACE(file.Path);
        const std::string url = Server.URL(file.Path);
        std::string content;
        project.Document().LoadContent(url, content);
        if (file.Expected == caMovedOrDeleted) {
            EXPECT_LT(engine.Ready().IndexOfURL(url), 0);
            EXPECT_LT(engine.Queue().IndexOfURL(url), 0);
            EXPECT_FALSE(project.Document().LinkExists(url));
            EXPECT_EQ(content, "");
        } else if (file.Expected == caModified) {
            EXPECT_GE(engine.Ready().IndexOfURL(url), 0);
            EXPECT_EQ(content, file.AtCheck.Body);
            EXPECT_EQ(Server.RequestCount(file.Path), 2u);  // HEAD, then GET
        } else {
            EXPECT_GE(engine.Ready().IndexOfURL(url), 0);
            EXPECT_EQ(content, contentBefore[file.Path]);
            EXPECT_EQ(Server.RequestCount(file.Path), 1u);
        }
    }
}

// A project of many downloaded links, checked against a server that counts
// the requests it serves at once.
struct TConcurrencyCase {
    uint8_t ThreadsCount;
    int Links;
    int Allowed;
};

class UpdateConcurrency : public ::testing::TestWithParam<TConcurrencyCase> {};

TEST_P(UpdateConcurrency, NeverRunsMoreChecksThanThreadsCount) {
    const TConcurrencyCase& param = GetParam();
    TEventLoop loop;
    TFixtureServer server;
    // Counted while the handler runs, which lies within the client's
    // request: the server's own count ends only once the connection has
    // been told the response went out, which can be after the client has
    // already sent its next request.
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    server.SetFallback([&](const TFixtureRequest&) {
        const int now = ++inFlight;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(2ms);  // keeps the checks overlapping
        --inFlight;
        return File("body");
    });
    TOvelDownload engine(loop);
    engine.ChangeSettings([&](TProjectSettings& s) {
        s.System().SetThreadsCount(param.ThreadsCount);
        s.System().SetFetchesPerTick(0);
    });
    for (int i = 0; i < param.Links; ++i) {
        auto link = std::make_unique<TOvelLink>(server.URL("/"));
        link->SetRawLink("file" + std::to_string(i) + ".txt");
        link->SetSize(4);
        engine.AddRestoredLink(std::move(link), kStatusReady);
    }
    TDocumentUpdater updater(loop);
    updater.SetProject(&engine);
    updater.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return updater.State() == TMSDone; }, 120s));
    EXPECT_EQ(server.RequestCount(), static_cast<size_t>(param.Links));
    EXPECT_EQ(updater.CheckedLinks().Count(), 0);
    EXPECT_LE(most.load(), param.Allowed);
    EXPECT_GE(most.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateConcurrency,
                         ::testing::Values(TConcurrencyCase{4, 2000, 4}, TConcurrencyCase{0, 20, 1}));

TEST(UpdateStop, TerminatesRunningChecksWithoutResults) {
    TEventLoop loop;
    TFixtureServer server;
    server.SetFallback([](const TFixtureRequest&) {
        TFixtureResponse response;
        response.HangUntilStopped = true;
        return response;
    });
    TOvelDownload engine(loop);
    engine.ChangeSettings([&](TProjectSettings& s) {
        s.System().SetThreadsCount(3);
        s.System().SetFetchesPerTick(0);
    });
    for (int i = 0; i < 10; ++i) {
        auto link = std::make_unique<TOvelLink>(server.URL("/"));
        link->SetRawLink("hang" + std::to_string(i) + ".txt");
        engine.AddRestoredLink(std::move(link), kStatusReady);
    }
    TDocumentUpdater updater(loop);
    updater.SetProject(&engine);
    std::vector<TThreadManagerState> states;
    updater.OnState = [&](TDocumentUpdater&, TThreadManagerState state) { states.push_back(state); };
    updater.Start();
    ASSERT_TRUE(loop.RunUntil([&] { return server.Active() == 3; }, 10s));
    updater.Stop();
    EXPECT_EQ(states, (std::vector<TThreadManagerState>{TMSBusy, TMSCanceling, TMSCancelled}));
    EXPECT_EQ(updater.CheckedLinks().Count(), 0);
    EXPECT_EQ(updater.Completed(), 3);
    EXPECT_EQ(updater.UnCheckedLinks().Count(), 7);
    // A stopped update does not start again.
    updater.Start();
    EXPECT_EQ(updater.State(), TMSCancelled);
}

// The step after the dialog, without a network: links already in the
// downloaded list and results made by hand.
struct TApplyCase {
    const char* Name;
    TUpdateModalResult Result;
    bool WithResults;
    TUpdateOutcome Outcome;
    int ReadyAfter;  // of 3
    bool Requeued;   // the modified link went back into the queue
};

class ApplyUpdateStep : public ::testing::TestWithParam<TApplyCase> {};

TEST_P(ApplyUpdateStep, ChangesTheProjectOnlyWhenAsked) {
    const TApplyCase& param = GetParam();
    TEventLoop loop;
    TOvelDownload engine(loop);
    // The resumed download fetches from a port where nothing listens; the
    // lists are looked at before the first tick.
    engine.ChangeSettings([&](TProjectSettings& s) { s.General().SetBaseURL({"http://127.0.0.1:1/"}); });
    TCheckedLinks results;
    for (const char* raw : {"changed.txt", "gone.txt", "failed.txt"}) {
        auto link = std::make_unique<TOvelLink>("http://127.0.0.1:1/");
        link->SetRawLink(raw);
        engine.AddRestoredLink(std::move(link), kStatusReady);
    }
    if (param.WithResults) {
        results.Add(*engine.Ready().Get(0)).SetAction(caModified);
        results.Add(*engine.Ready().Get(1)).SetAction(caMovedOrDeleted);
        results.Add(*engine.Ready().Get(2)).SetAction(caCheckError);
    }
    EXPECT_EQ(ApplyUpdate(engine, results, param.Result), param.Outcome);
    EXPECT_EQ(engine.Ready().Count(), param.ReadyAfter);
    const std::string changed = "http://127.0.0.1:1/changed.txt";
    EXPECT_EQ(engine.Queue().IndexOfURL(changed) >= 0 || engine.Working().IndexOfURL(changed) >= 0, param.Requeued);
    EXPECT_EQ(engine.Ready().IndexOfURL("http://127.0.0.1:1/failed.txt") >= 0, true);
    EXPECT_EQ(engine.State() == edsDownload, param.Outcome == TUpdateOutcome::Resumed);
    engine.Stop(CRUser);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyUpdateStep,
    ::testing::Values(TApplyCase{"CancelKeepsAll", umrCancel, true, TUpdateOutcome::Nothing, 3, false},
                      TApplyCase{"OkApplies", umrOK, true, TUpdateOutcome::Resumed, 1, true},
                      TApplyCase{"IgnoreApplies", umrIgnore, true, TUpdateOutcome::Resumed, 1, true},
                      TApplyCase{"OkWithoutResultsTells", umrOK, false, TUpdateOutcome::NoChanges, 3, false},
                      TApplyCase{"IgnoreWithoutResultsIsQuiet", umrIgnore, false, TUpdateOutcome::Nothing, 3, false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tessarine
