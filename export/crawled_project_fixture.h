// The fixture of the export tests that need a real project: the fixture
// site crawled once per test suite, and managers bound to it that record
// the questions they ask.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "export/deploy_manager.h"
#include "testsupport/fixture_server.h"
#include "testsupport/fixture_site.h"
#include "testsupport/test_util.h"

namespace tessarine::testing {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A project crawled once from the fixture site, shared by the tests.
class CrawledProject : public ::testing::Test {
protected:
    // Tests start only after the crawl has ended and the document's jobs are done, so they read a
    // project at rest.
    static void SetUpTestSuite() {
        Shared = std::make_unique<TShared>();
        TOvelDownload& engine = Shared->Project.Engine();
        engine.ChangeSettings([&](TProjectSettings& s) {
            s.General().SetProjectName("Fixture site");
            s.General().SetBaseURL({Shared->Site.StartURL()});
            s.General().SetLevelLimit(3);
            s.System().SetThreadsCount(8);
            s.System().SetFetchesPerTick(0);
            s.System().SetRetriesOnFailed(0);
            s.System().SetConnectionTimeout(30);
            for (const char* e : {"html", "htm", "txt"}) s.FilterTextFiles().FileExtensions().Add(e);
            for (const char* e : {"png", "gif"}) s.FilterImagesFiles().FileExtensions().Add(e);
            s.FilterImagesFiles().SetFileSizeUsage(ffsSelected);
            s.FilterImagesFiles().FileMaxSize().SetEnabled(true);
            s.FilterImagesFiles().FileMaxSize().SetSize(200);
        });
        engine.Start();
        // The state is checked while the loop runs, because the crawl advances through it; after
        // 120 seconds the wait gives up and the suite's setup fails.
        ASSERT_TRUE(Shared->Loop.RunUntil([&] { return engine.State() == edsReady; }, 120s));
        Shared->Project.Document().WaitForJobs();
        // Guards against a crawl that ended early and would leave the export tests with almost
        // nothing to check.
        ASSERT_GT(engine.Ready().Count(), 100);
    }
    static void TearDownTestSuite() { Shared.reset(); }

    // The order of members matters: the site needs both servers, and the project needs the loop
    // and the cache folder. Destruction runs backwards, so the project goes before everything it
    // was built on.
    struct TShared {
        TEventLoop Loop;
        TFixtureServer Main;
        TFixtureServer Other;
        TFixtureSite Site{Main, &Other};
        TTempDir Cache;
        TOvelProject Project{Loop, Cache.Path().string()};
    };
    static inline std::unique_ptr<TShared> Shared;

    // Not static, so each test gets a folder of its own, while the crawled project is shared.
    TTempDir Work;
    std::vector<TDeployQuestion> Questions;
    // The reply to OK/Cancel questions. It is read when the question is asked, so a test can still
    // change it after calling Manager.
    TDeployAnswer WriteAnswer = edaCancel;

    // A manager for the shared project that records its questions.
    std::unique_ptr<TOvelDeployManager> Manager(TOvelStorageType type, const std::string& destination) {
        auto manager = std::make_unique<TOvelDeployManager>(Shared->Loop);
        manager->SetOvelDownload(&Shared->Project);
        manager->SetStorageType(type);
        manager->SetWorkFolderBase((Work / "cache").string());
        // Holds on to the fixture, so the manager must not ask anything once the test object is
        // gone. Yes/No questions get Yes, and those that are neither Yes/No nor OK/Cancel get OK.
        manager->OnAsk = [this](const TDeployQuestion& question) {
            Questions.push_back(question);
            return question.Buttons == TDeployButtons::YesNo ? edaYes
                   : question.Buttons == TDeployButtons::OKCancel ? WriteAnswer
                                                                   : edaOK;
        };
        // Copies the path, since the manager outlives this call and its reference parameter.
        manager->OnChooseDestination = [destination](const TDeployChooser&) { return std::optional(destination); };
        EXPECT_TRUE(manager->SelectDestination());
        return manager;
    }

    // The end callback refers to a local variable, so a further run of the same manager must come
    // through here again to get a fresh one. A timeout leaves only this helper; the calling test
    // goes on.
    static void Run(TOvelDeployManager& manager) {
        bool ended = false;
        manager.OnEnd = [&](TOvelDeployManager&) { ended = true; };
        manager.Start();
        ASSERT_TRUE(Shared->Loop.RunUntil([&] { return ended; }, 120s));
        EXPECT_TRUE(manager.Idle());
    }

    // A set drops order and repeats, so compare counts separately where duplicates matter.
    static std::set<std::string> URLs(const TOvelDepFiles& files) {
        std::set<std::string> urls;
        for (int i = 0; i < files.Count(); ++i) urls.insert(files.Get(i).URL);
        return urls;
    }

    static std::string Content(const std::string& url) {
        std::string bytes;
        EXPECT_EQ(Shared->Project.Document().LoadContent(url, bytes), kDocOk) << url;
        return bytes;
    }

    // Exports the whole project to a folder and checks it; returns the folder.
    fs::path ExportFolder(std::unique_ptr<TOvelDeployManager>* keep = nullptr) {
        const fs::path folder = Work / "folder";
        auto manager = Manager(estFolder, folder.string());
        Run(*manager);
        EXPECT_TRUE(manager->CurrentStorage().Succeeded);
        EXPECT_EQ(manager->LastError(), "");
        EXPECT_EQ(manager->Files().Count(), Shared->Project.Engine().Ready().Count());
        // Without keep the manager and its file list end here; the exported folder stays until
        // Work is destroyed.
        if (keep != nullptr) *keep = std::move(manager);
        return folder;
    }
};

}  // namespace tessarine::testing
