#include "engine/engine_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

TEST(EngineThreads, LoginPromptRunsOnTheMainThreadForAWorker) {
    TEventLoop loop;
    TOvelPasswords passwords;  // NewPassAction eaPrompt: an unknown server is asked about
    std::atomic<bool> promptedOnMain{false};
    SetLoginPrompt([&](const std::string& title, const TAuthorizations&) {
        promptedOnMain = loop.IsMainThread();
        TLoginPromptAnswer answer;
        answer.Ok = true;
        answer.User = "ann";
        answer.Password = "secret " + title;
        return answer;
    });
    TOvelAuthentication found;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        found = FindLogin(passwords, &loop, "http://www.site.com/private/", true);
        done = true;
        loop.Post([] {});  // wakes the loop to see it
    });
    ASSERT_TRUE(loop.RunUntil([&] { return done.load(); }, 10s));
    worker.join();
    SetLoginPrompt({});
    EXPECT_TRUE(promptedOnMain);
    EXPECT_EQ(found.User, "ann");
    EXPECT_EQ(found.Password, "secret http://www.site.com");

    // Without prompting the lookup runs where it is asked and finds the
    // default login for nobody: empty.
    EXPECT_EQ(FindLogin(passwords, &loop, "http://www.other.com/", false).User, "");
}

TEST(EngineThreads, WorkThreadReportsItsEndAndIsJoined) {
    TEventLoop loop;
    std::atomic<bool> release{false};
    TOvelFilterThread thread([&] {
        while (!release.load()) std::this_thread::yield();
        throw std::runtime_error("a failing filter still ends");
    }, tpNormal);
    EXPECT_FALSE(thread.Finished());
    loop.Post([&] { release = true; });
    thread.WaitFor(&loop);  // keeps the loop running, which releases the thread
    EXPECT_TRUE(thread.Finished());
}

}  // namespace
}  // namespace tessarine
