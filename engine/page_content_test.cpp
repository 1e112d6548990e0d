/*
 * Runs TOvelContent on its own thread and checks which events arrive, in what order and with what
 * results. The handlers run on the content thread and write into a TRecord, while the test thread
 * waits for its Ended flag and then calls Wait to join. Where a test needs to act in the middle of
 * an analysis, a hook on OnLinkAdded holds the content thread at its first link until a stop is
 * requested, so the result does not depend on timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/page_analyzer.h"
#include "engine/stored_page.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::WaitFor;

constexpr std::string_view kPage = "http://www.example.com/dir/page.htm";
// Time allowed for an event; generous, as sanitizer builds on a busy machine
// are slow (a passing test never waits this long).
constexpr auto kPatience = std::chrono::minutes(2);

// Never instantiated. The using declaration only makes the inherited member reachable by name from
// the function below.
class TProbeContent : public TOvelContent {
public:
    using TOvelContent::StopRequested;
};

// Whether the analysis of `content` has been asked to stop. Called through the
// base, so that it may be asked while `content` is being destroyed.
bool Stopping(const TOvelContent& content) {
    // The pointer has the type of the class that declares the member, not of TProbeContent, so it
    // can be applied to a plain TOvelContent without a cast.
    constexpr auto stopRequested = &TProbeContent::StopRequested;
    return (content.*stopRequested)();
}

// What the events of one content reported.
struct TRecord {
    // Guards Events only. Stored and Links are written before Ended becomes true, so they may be
    // read once Ended has been seen.
    std::mutex Mutex;
    std::vector<std::string> Events;
    std::string Stored;
    int Links = -1;
    std::atomic<bool> Ended{false};

    void Add(std::string event) {
        std::lock_guard lock(Mutex);
        Events.push_back(std::move(event));
    }
    std::vector<std::string> Snapshot() {
        std::lock_guard lock(Mutex);
        return Events;
    }
};

// The handlers keep references to the record, so it must outlive the content; the tests declare it
// first for that reason.
void Wire(TOvelContent& content, TRecord& record) {
    content.OnAnalyzeStart = [&] { record.Add("start"); };
    content.OnAnalyzed = [&](TOvelLevelLinks& links) {
        record.Links = links.Count();
        record.Add("analyzed");
    };
    content.OnDone = [&](std::string&& stored) {
        record.Stored = std::move(stored);
        record.Add("done");
        // Must come last: the waiting test reads the other fields as soon as it sees this.
        record.Ended = true;
    };
    content.OnAborted = [&] {
        record.Add("aborted");
        record.Ended = true;
    };
}

// Each link gets a different URL, such as p0.htm and p1.htm, so none is merged and the list grows
// by one per line.
std::string ManyLinks(int count, std::string_view stem) {
    std::string page = "<html><body>\n";
    for (int i = 0; i < count; ++i) page += "<a href=\"" + std::string(stem) + std::to_string(i) + ".htm\">x</a>\n";
    return page;
}

TEST(PageContent, AnalysesOnItsThreadAndHandsOverTheStoredForm) {
    const std::string page = "<a href=\"a.htm\">a</a><img src=\"b.gif\">";
    TOvelHTMLElements reference;
    reference.SetPage(std::string(kPage));
    // The same page analysed directly on the test thread gives the text that the threaded run must
    // match.
    const std::string expected = reference.Analyze(page);

    TRecord record;
    TOvelContent content;
    Wire(content, record);
    std::thread::id eventThread;
    content.OnAnalyzeStart = [&] {
        eventThread = std::this_thread::get_id();
        record.Add("start");
    };
    content.SetPage(std::string(kPage));
    content.SetLevel(2);
    content.Analyze(page);
    ASSERT_TRUE(WaitFor([&] { return record.Ended.load(); }, kPatience));
    // Ended is set inside the last event, but Running turns false only after that event returns.
    // Without the join the next check could fail.
    content.Wait();
    EXPECT_FALSE(content.Running());
    EXPECT_EQ(record.Snapshot(), (std::vector<std::string>{"start", "analyzed", "done"}));
    EXPECT_NE(eventThread, std::this_thread::get_id());
    EXPECT_EQ(record.Stored, expected);
    EXPECT_EQ(record.Links, 2);
    EXPECT_EQ(content.Links().Get(1)->Level(), 2);

    // A new base analyses the kept page again, into an emptied list.
    record.Ended = false;
    content.SetBase("http://www.example.org/");
    ASSERT_TRUE(WaitFor([&] { return record.Ended.load(); }, kPatience));
    content.Wait();
    ASSERT_EQ(content.Links().Count(), 2);
    EXPECT_EQ(content.Links().Get(0)->URL(), "http://www.example.org/a.htm");
    EXPECT_EQ(ReadStoredPage(record.Stored).Links[1], "http://www.example.org/b.gif");
    // The same base changes nothing.
    content.SetBase("http://www.example.org/");
    EXPECT_FALSE(content.Running());
    // Two analyses with three events each; a third one for the unchanged base would have added
    // more.
    EXPECT_EQ(record.Snapshot().size(), 6u);
}

TEST(PageContent, AbortGivesOnAbortedAndNoOutcome) {
    const std::string page = ManyLinks(5000, "p");
    {
        // From an event, before the analysis starts.
        TRecord record;
        TOvelContent content;
        Wire(content, record);
        content.OnAnalyzeStart = [&] {
            record.Add("start");
            content.Abort();
        };
        content.Analyze(page);
        content.Wait();
        // An Abort from the start event comes before the outcome is settled, so neither "analyzed"
        // nor "done" may follow.
        EXPECT_EQ(record.Snapshot(), (std::vector<std::string>{"start", "aborted"}));
        EXPECT_LT(content.Links().Count(), 5000);
    }
    {
        // From another thread, while the analysis runs.
        TRecord record;
        TOvelContent content;
        Wire(content, record);
        std::atomic<bool> inside{false};
        content.Links().OnLinkAdded = [&](TOvelBaseLinks&, TOvelLink&) {
            // Only the first link waits; exchange returns true for the later ones. Seeing `inside`
            // set, the test thread knows that the analysis is under way and can call Abort.
            if (inside.exchange(true)) return;
            EXPECT_TRUE(WaitFor([&] { return Stopping(content); }, kPatience));
        };
        content.Analyze(page);
        ASSERT_TRUE(WaitFor([&] { return inside.load(); }, kPatience));
        content.Abort();
        ASSERT_TRUE(WaitFor([&] { return record.Ended.load(); }, kPatience));
        content.Wait();
        EXPECT_EQ(record.Snapshot(), (std::vector<std::string>{"start", "aborted"}));
        EXPECT_FALSE(content.Running());
        // Once the outcome is out, a late Abort changes nothing, and the
        // next analysis starts afresh.
        content.Abort();
        content.Links().OnLinkAdded = nullptr;
        record.Ended = false;
        content.Analyze("<a href=x.htm>");
        ASSERT_TRUE(WaitFor([&] { return record.Ended.load(); }, kPatience));
        content.Wait();
        EXPECT_EQ(record.Snapshot().back(), "done");
        EXPECT_EQ(content.Links().Count(), 1);
    }
}

// Each analysis adds its links under the program-wide lock, so the links of
// two pages analysed at the same time arrive page after page, never mixed.
TEST(PageContent, TwoAnalysesNeverOverlap) {
    std::mutex mutex;
    std::vector<int> order;
    TRecord records[2];
    TOvelContent contents[2];
    for (int i = 0; i < 2; ++i) {
        Wire(contents[i], records[i]);
        contents[i].Links().OnLinkAdded = [&, i](TOvelBaseLinks&, TOvelLink&) {
            // The hooks of both contents push into one vector from two threads. Between rounds it
            // is cleared without the lock, because both threads have been joined by then.
            std::lock_guard lock(mutex);
            order.push_back(i);
        };
    }
    for (int round = 0; round < 3; ++round) {
        order.clear();
        for (TRecord& record : records) record.Ended = false;
        contents[0].Analyze(ManyLinks(5000, "a"));
        contents[1].Analyze(ManyLinks(5000, "b"));
        ASSERT_TRUE(WaitFor([&] { return records[0].Ended && records[1].Ended; }, kPatience));
        for (TOvelContent& content : contents) content.Wait();
        ASSERT_EQ(order.size(), 10000u);
        size_t switches = 0;
        // Counts the places where neighbouring entries come from different pages. 5000 entries of
        // one page followed by 5000 of the other give exactly 1, whichever page goes first; any
        // mixing gives more.
        for (size_t k = 1; k < order.size(); ++k) switches += order[k] != order[k - 1] ? 1 : 0;
        EXPECT_EQ(switches, 1u);
        EXPECT_EQ(records[0].Snapshot().back(), "done");
        EXPECT_EQ(records[1].Snapshot().back(), "done");
    }
}

TEST(PageContent, DestructionWhileRunningJoins) {
    TRecord record;
    auto content = std::make_unique<TOvelContent>();
    Wire(*content, record);
    std::atomic<bool> inside{false};
    // The hook runs while reset() is destroying the object, when the unique_ptr is already null,
    // so it needs a pointer of its own. The object's members are still there, as the destructor
    // waits for the thread.
    const TOvelContent* probe = content.get();
    content->Links().OnLinkAdded = [&](TOvelBaseLinks&, TOvelLink&) {
        if (inside.exchange(true)) return;
        EXPECT_TRUE(WaitFor([&] { return Stopping(*probe); }, kPatience));
    };
    content->Analyze(ManyLinks(5000, "p"));
    ASSERT_TRUE(WaitFor([&] { return inside.load(); }, kPatience));
    // The destructor's Abort is what releases the waiting hook; reset() returns only after the
    // thread has been joined.
    content.reset();
    // Events not begun when destruction started are not raised.
    EXPECT_EQ(record.Snapshot(), (std::vector<std::string>{"start"}));

    // A second analysis replaces a running one without its events.
    TRecord second;
    TOvelContent replaced;
    Wire(replaced, second);
    std::atomic<bool> blocked{false};
    replaced.Links().OnLinkAdded = [&](TOvelBaseLinks&, TOvelLink&) {
        if (blocked.exchange(true)) return;
        EXPECT_TRUE(WaitFor([&] { return Stopping(replaced); }, kPatience));
    };
    replaced.Analyze(ManyLinks(5000, "p"));
    ASSERT_TRUE(WaitFor([&] { return blocked.load(); }, kPatience));
    replaced.Analyze("<a href=only.htm>");
    ASSERT_TRUE(WaitFor([&] { return second.Ended.load(); }, kPatience));
    replaced.Wait();
    // The first "start" belongs to the replaced analysis, which leaves no "aborted" behind; the
    // other three come from the second one.
    EXPECT_EQ(second.Snapshot(), (std::vector<std::string>{"start", "start", "analyzed", "done"}));
    EXPECT_EQ(ReadStoredPage(second.Stored).Links.size(), 1u);
}

TEST(PageContent, RefusesToStartFromItsOwnEvents) {
    TRecord record;
    TOvelContent content;
    Wire(content, record);
    std::atomic<bool> refused{false};
    // Takes the place of the handler from Wire, so "analyzed" is not recorded here. The exception
    // is caught in the handler to note that it was thrown.
    content.OnAnalyzed = [&](TOvelLevelLinks&) {
        try {
            content.Analyze("x");
        } catch (const std::logic_error&) {
            refused = true;
        }
    };
    content.Analyze("<a href=a.htm>");
    ASSERT_TRUE(WaitFor([&] { return record.Ended.load(); }, kPatience));
    content.Wait();
    EXPECT_TRUE(refused);
    // The refusal comes before Start touches the input or the list, so the running analysis still
    // ends normally.
    EXPECT_EQ(record.Snapshot().back(), "done");
}

}  // namespace
}  // namespace tessarine
