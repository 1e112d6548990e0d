/*
 * Drives TOvelDownload through whole crawls of local fixture servers, and through the list and
 * settings operations the front ends call. A crawl test describes a site, applies TCrawlSettings
 * through Configure, calls Start and pumps the event loop until the state is edsReady; only then
 * does it compare the final lists. ExpectedCrawl works out the right result from the site's
 * description alone, so the engine is not checked against itself. The recording document, tree and
 * archive keep the engine's output in memory, and the first two guard their maps with a mutex and
 * hand out copies. The Operations tests use no server and never run the loop, so what they check
 * must have happened by the time a call returns.
 */
#include "engine/download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/bulk_links.h"
#include "engine/connection_info.h"
#include "engine/transfer_share.h"
#include "foundation/ini_files.h"
#include "foundation/url_functions.h"
#include "testsupport/fixture_server.h"
#include "testsupport/fixture_site.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TFixtureSite;
using testing::TFixtureSiteShape;
using testing::TSiteArea;
using testing::TSiteKind;
using testing::TSiteResource;

// An upper bound, not an expected duration: a crawl that never reaches edsReady fails its test
// instead of hanging the run.
constexpr auto kCrawlTimeout = 120s;

// What the document was told, per URL: status, keys and content.
class TRecordingDocument final : public IDownloadDocument {
public:
    // Status stays -1 until SetStatus is called, so an entry made only by a key or content write
    // cannot pass for one with a status. HasContent is kept apart from Content because an empty
    // body is still a saved body.
    struct TEntry {
        int Status = -1;
        std::map<std::string, std::string> Keys;
        std::string Content;
        bool HasContent = false;
    };

    bool IsLoading() const override { return false; }
    void SetStatus(std::string_view url, uint8_t status) override { Entry(url).Status = status; }
    void WriteInteger(std::string_view url, std::string_view key, int32_t value) override {
        Entry(url).Keys[std::string(key)] = std::to_string(value);
    }
    // std::to_string writes six decimals, so 0.5 is kept as "0.500000"; a test that compares such
    // a key must expect that form.
    void WriteFloat(std::string_view url, std::string_view key, double value) override {
        Entry(url).Keys[std::string(key)] = std::to_string(value);
    }
    void WriteString(std::string_view url, std::string_view key, std::string_view value) override {
        Entry(url).Keys[std::string(key)] = std::string(value);
    }
    // The whole body is read out here, during the call, so the recorded content does not depend on
    // what later becomes of the shared buffer.
    void SaveContent(std::string_view url, std::shared_ptr<const TBodyBuffer> content) override {
        TEntry& entry = Entry(url);
        entry.Content = content->ReadAll();
        entry.HasContent = true;
    }
    std::filesystem::path BodyFolder() const override { return {}; }
    // Takes the lock itself instead of going through Entry, which would create the very entry that
    // is to go.
    void DeleteLink(std::string_view url) override {
        std::lock_guard lock(Mutex_);
        Entries_.erase(std::string(url));
    }

    // Returns a copy made under the lock, so a test can iterate over it without holding the mutex.
    std::map<std::string, TEntry> Entries() const {
        std::lock_guard lock(Mutex_);
        return Entries_;
    }

private:
    // Creates the entry on first mention, so one write of any kind makes the URL count as
    // documented. That is what lets a test find URLs the document should not have been told about.
    TEntry& Entry(std::string_view url) {
        std::lock_guard lock(Mutex_);
        return Entries_[std::string(url)];
    }

    mutable std::mutex Mutex_;
    std::map<std::string, TEntry> Entries_;
};

// The URLs a site tree shows: added minus deleted.
class TRecordingTree final : public IDownloadTree {
public:
    // A URL added twice keeps the image of the last call. Since only the final state is kept, an
    // add followed by a delete leaves nothing, which is how a wrong order of the two for a moved
    // link shows up.
    void AddLink(const TOvelLink& link, int image) override {
        std::lock_guard lock(Mutex_);
        Shown_[link.URL()] = image;
    }
    void DeleteLink(const TOvelLink& link) override {
        std::lock_guard lock(Mutex_);
        Shown_.erase(link.URL());
    }
    // The fixed text "tree" stands for the saved tree, so a test can recognise it both in the
    // archive and after loading.
    void SaveToArchive(IDownloadArchiveWriter& archive, std::string_view entry) override {
        archive.Put(entry, "tree");
    }
    // An entry that is absent from the archive leaves Loaded_ empty, replacing whatever an earlier
    // load had put there.
    void LoadFromArchive(IDownloadArchiveReader& archive, std::string_view entry) override {
        Loaded_ = archive.Read(entry).value_or("");
    }
    std::map<std::string, int> Shown() const {
        std::lock_guard lock(Mutex_);
        return Shown_;
    }
    std::string Loaded_;

private:
    mutable std::mutex Mutex_;
    std::map<std::string, int> Shown_;
};

// Writer and reader over one map, so what one engine saves another can load straight away. Put
// replaces an entry of the same name, and Remove of an unknown name does nothing.
class TMemoryArchive final : public IDownloadArchiveWriter, public IDownloadArchiveReader {
public:
    void Remove(std::string_view name) override { Entries.erase(std::string(name)); }
    void Put(std::string_view name, std::string bytes) override { Entries[std::string(name)] = std::move(bytes); }
    std::optional<std::string> Read(std::string_view name) override {
        auto found = Entries.find(std::string(name));
        if (found == Entries.end()) return std::nullopt;
        return found->second;
    }
    std::map<std::string, std::string> Entries;
};

// Order and repeats are lost in the set: comparisons made with it say which URLs a list holds, not
// where or how often.
std::set<std::string> URLsOf(const TOvelBaseLinks& list) {
    std::set<std::string> urls;
    for (int i = 0; i < list.Count(); ++i) urls.insert(list.Get(i)->URL());
    return urls;
}

// Keyed by URL, so comparing two such maps checks the members of the list and their reasons in one
// step.
std::map<std::string, std::string> ReasonsOf(const TOvelBaseLinks& list) {
    std::map<std::string, std::string> reasons;
    for (int i = 0; i < list.Count(); ++i) reasons[list.Get(i)->URL()] = list.Get(i)->Reason();
    return reasons;
}

// An aggregate that tests fill by position, as in {rule, level, mode}, so the order of the first
// three fields matters. FetchesPerTick 0 fills all free slots at once, which keeps the larger
// crawls short; the engine's own default of 1 is set explicitly where pace is tested.
struct TCrawlSettings {
    TOvelDirRules DirectoryRule = edrOnlyStartingDirectory;
    int32_t LevelLimit = 3;
    TOvelRecognitionMode Mode = erAggresive;
    uint8_t Threads = 8;
    int32_t FetchesPerTick = 0;
};

// A project set up the way the crawl tests expect: the usual extension
// lists, a 200 KB bound on images, redirects followed, no retries.
void ConfigureSettings(TProjectSettings& s, const std::string& start, const TCrawlSettings& settings) {
    s.General().SetBaseURL({start});
    s.General().SetLevelLimit(settings.LevelLimit);
    s.System().SetThreadsCount(settings.Threads);
    s.System().SetFetchesPerTick(settings.FetchesPerTick);
    s.System().SetRetriesOnFailed(0);
    s.System().SetThreadsPriority(tpNormal);
    s.System().SetConnectionTimeout(30);
    for (const char* e : {"html", "htm", "php", "txt"}) s.FilterTextFiles().FileExtensions().Add(e);
    for (const char* e : {"png", "gif", "jpg"}) s.FilterImagesFiles().FileExtensions().Add(e);
    s.FilterArchiveFiles().FileExtensions().Add("zip");
    s.FilterImagesFiles().SetFileSizeUsage(ffsSelected);
    s.FilterImagesFiles().FileMaxSize().SetEnabled(true);
    s.FilterImagesFiles().FileMaxSize().SetSize(200);
    // The set is read, extended and written back whole, so the tags that are already on stay on
    // and only eptRedirect is added.
    TOvelTagSensibility tags = s.TagsRecognition().TagsSensibility();
    tags.Include(eptRedirect);
    s.TagsRecognition().SetTagsSensibility(tags);
    s.TagsRecognition().SetRecognitionMode(settings.Mode);
    s.DirectoryRules().SetDirectoryRules(settings.DirectoryRule);
    // The keyword lists are filled only for this rule. They match what ExpectedCrawl assumes for
    // it: the Docs area passes, while Private, Blog and the other host are refused with
    // kReasonDirectoryKeywords.
    if (settings.DirectoryRule == edrKeywords) {
        s.DirectoryRules().SetEnabled(true);
        s.DirectoryRules().IncludedKeywords().Add("docs");
        s.DirectoryRules().ExcludedKeywords().Add("private");
    }
}

// Makes all the settings in a single ChangeSettings call, so the engine takes them as one change.
// Tests call it before Start and may follow it with further changes of their own.
void Configure(TOvelDownload& engine, const std::string& start, const TCrawlSettings& settings) {
    engine.ChangeSettings([&](TProjectSettings& s) { ConfigureSettings(s, start, settings); });
}

// What a crawl of the fixture site must end with, worked out from the
// site's description: a breadth-first walk that names each resource once.
struct TExpectedCrawl {
    std::set<std::string> Ready, Failed, Emails;
    std::map<std::string, std::string> Ignored;  // URL -> reason
};

// Walks first in, first out, so a resource is met at its smallest level first, and that meeting
// decides its fate. With a level limit of 1, the start page is level 0, its links are level 1 and
// are fetched, and links first seen on those pages are level 2 and end ignored with kReasonLevel.
TExpectedCrawl ExpectedCrawl(const TFixtureSite& site, const TCrawlSettings& settings) {
    TExpectedCrawl expected;
    // Holds what has been met, whatever became of it. An ignored resource is in here too, so a
    // second link to it is not judged again.
    std::set<std::string> known;
    std::deque<std::pair<const TSiteResource*, int>> fetches;
    // What counts as the same resource. In erBasic mode the query and fragment are cut, so
    // "p.html?x=1" and "p.html" are one, and only the one met first is recorded, under its full
    // URL. In the other mode they are two.
    auto key = [&](const std::string& url) {
        return settings.Mode == erBasic ? StripQueryAndFragment(url) : url;
    };
    // Answers with the reason a resource is refused, or with an empty string when it is to be
    // fetched.
    auto verdict = [&](const TSiteResource& r) -> std::string {
        const TOvelDirRules rule = settings.DirectoryRule;
        switch (r.Area) {
            case TSiteArea::Docs:
                return "";
            case TSiteArea::Private:
                return rule == edrKeywords ? std::string(kReasonDirectoryKeywords) : "";
            case TSiteArea::Blog:
            case TSiteArea::OtherHost:
                // A file on the other host is refused whatever the directory rule, so this has to
                // come before the rules are looked at. Pages there are judged like the Blog area:
                // edrAll lets both through.
                if (r.Area == TSiteArea::OtherHost && r.IsFile) return std::string(kReasonBaseServer);
                if (rule == edrOnlyStartingDirectory) return std::string(kReasonDirectory);
                if (rule == edrKeywords) return std::string(kReasonDirectoryKeywords);
                return "";
        }
        return "";
    };
    // The order of the checks decides the outcome. Mail comes before the level, so an address
    // found on a page at the limit is still collected. The level comes before the area, so a link
    // that is both too deep and outside is reported with kReasonLevel.
    auto judge = [&](const TSiteResource& r, int level) {
        if (!known.insert(key(r.URL)).second) return;
        if (r.Kind == TSiteKind::Mail) {
            expected.Emails.insert(r.URL);
            return;
        }
        if (level > settings.LevelLimit) {
            expected.Ignored[r.URL] = std::string(kReasonLevel);
            return;
        }
        const std::string reason = verdict(r);
        if (reason.empty()) {
            fetches.emplace_back(&r, level);
        } else {
            expected.Ignored[r.URL] = reason;
        }
    };
    const TSiteResource& start = site.Resources().front();
    // The start page skips judge, as no rule may refuse it, but it must be marked as known:
    // otherwise a link back to it would have it fetched a second time.
    known.insert(key(start.URL));
    fetches.emplace_back(&start, 0);
    while (!fetches.empty()) {
        const auto [r, level] = fetches.front();
        fetches.pop_front();
        switch (r->Kind) {
            case TSiteKind::Missing:
                expected.Failed.insert(r->URL);
                continue;
            // The image passed the level and area checks and is refused only for its size, so it
            // ends in Ignored and not in Failed.
            case TSiteKind::BigImage:
                expected.Ignored[r->URL] = std::string(kReasonSize);
                continue;
            // The redirecting URL itself ends as ready, and its target is judged one level deeper,
            // like a link. With a limit of 3, a redirect at level 3 has its target at level 4,
            // which is ignored. The target must be a resource of the site, since the result of
            // Find is dereferenced.
            case TSiteKind::Redirect:
                expected.Ready.insert(r->URL);
                judge(*site.Find(r->RedirectTo), level + 1);
                continue;
            default:
                expected.Ready.insert(r->URL);
        }
        for (size_t child : r->Links) judge(site.Resources()[child], level + 1);
    }
    return expected;
}

// The engines are locals of the tests, so they are destroyed before the loop and the servers they
// work with.
class Crawl : public ::testing::Test {
protected:
    TEventLoop Loop;
    TFixtureServer Main;
    TFixtureServer Other;

    // Returns false on a timeout, so callers wrap it in ASSERT_TRUE. It may be called again on the
    // same engine: a second call goes on with what a stop or a failure left behind.
    bool RunToEnd(TOvelDownload& engine, std::chrono::milliseconds timeout = kCrawlTimeout) {
        engine.Start();
        return Loop.RunUntil([&] { return engine.State() == edsReady; }, timeout);
    }
    // Delivers what is still queued (the lists' events of the last changes).
    void Settle(TOvelDownload& engine) {
        Loop.RunUntil([&] { return engine.Synchronizer().Pending() == 0; }, 10s);
    }
};

// Twelve crawls: three directory rules, two level limits and two recognition modes. Each has its
// own engine, document and tree, so nothing carries over from one combination to the next except
// the site.
TEST_F(Crawl, EndsWithTheExpectedListsForEachRuleLevelAndMode) {
    TFixtureSite site(Main, &Other);
    // Guards the test itself: a fixture site that had shrunk would still match its own description
    // but would exercise far less.
    ASSERT_GE(site.PageCount(), 250u);
    for (TOvelDirRules rule : {edrOnlyStartingDirectory, edrAll, edrKeywords}) {
        for (int32_t level : {1, 3}) {
            for (TOvelRecognitionMode mode : {erBasic, erAggresive}) {
                const TCrawlSettings settings{rule, level, mode};
                SCOPED_TRACE("directory rule " + std::to_string(rule) + ", level limit " + std::to_string(level) +
                             ", mode " + std::to_string(mode));
                TOvelDownload engine(Loop);
                TRecordingDocument document;
                TRecordingTree allTree;
                engine.SetDocument(&document);
                engine.SetAllTreeUpdater(&allTree);
                Configure(engine, site.StartURL(), settings);
                std::vector<TOvelState> states;
                // Set before Start, so that the very first change of state is recorded too.
                engine.Events().OnStateChange = [&](TComponentInterfaced&, TOvelState state, TOvelLink*) {
                    states.push_back(state);
                };
                ASSERT_TRUE(RunToEnd(engine));
                // The state can reach edsReady while events of the last list changes are still
                // queued, and the lists, the document and the tree are compared right below.
                Settle(engine);

                const TExpectedCrawl expected = ExpectedCrawl(site, settings);
                EXPECT_EQ(URLsOf(engine.Ready()), expected.Ready);
                EXPECT_EQ(URLsOf(engine.Failed()), expected.Failed);
                EXPECT_EQ(URLsOf(engine.Emails()), expected.Emails);
                EXPECT_EQ(ReasonsOf(engine.Ignored()), expected.Ignored);
                EXPECT_EQ(engine.Queue().Count(), 0);
                EXPECT_EQ(engine.Working().Count(), 0);
                EXPECT_EQ(engine.NewLinks().Count(), 0);
                // Exactly one change into the download and one out of it; a crawl that went idle
                // and resumed midway would add states here.
                EXPECT_EQ(states, (std::vector<TOvelState>{edsDownload, edsReady}));
                for (int i = 0; i < engine.Failed().Count(); ++i) {
                    EXPECT_NE(engine.Failed().Get(i)->ErrorText(), "");
                }

                // The document and the all-links tree follow the lists.
                const auto entries = document.Entries();
                std::set<std::string> documented, shown;
                for (const auto& [url, entry] : entries) documented.insert(url);
                for (const auto& [url, image] : allTree.Shown()) shown.insert(url);
                std::set<std::string> all = expected.Ready;
                all.insert(expected.Failed.begin(), expected.Failed.end());
                for (const auto& [url, reason] : expected.Ignored) all.insert(url);
                // Compared before the e-mail addresses are added to the set, because the tree
                // shows none of them while the document has an entry for them as well.
                EXPECT_EQ(shown, all);
                all.insert(expected.Emails.begin(), expected.Emails.end());
                EXPECT_EQ(documented, all);
                for (const std::string& url : expected.Ready) {
                    const auto& entry = entries.at(url);
                    EXPECT_EQ(entry.Status, kStatusReady) << url;
                    EXPECT_TRUE(entry.HasContent) << url;
                    EXPECT_TRUE(entry.Keys.count("ContentType") && entry.Keys.count("SIZE")) << url;
                }
                for (const auto& [url, reason] : expected.Ignored) {
                    EXPECT_EQ(entries.at(url).Status, kStatusIgnored) << url;
                }
                const std::string start = site.StartURL();
                EXPECT_NE(entries.at(start).Content.find("<TESSARINE DOCUMENT LINKS>"), std::string::npos);
            }
        }
    }
}

// A site of a dozen pages on one server, for tests of the crawl's pace.
TFixtureSiteShape SmallSite() {
    TFixtureSiteShape shape;
    shape.SubFolders = 2;
    shape.FolderDepth = 1;
    shape.PagesPerFolder = 3;
    // With nothing outside and no special resources, the tests below can expect all the pages in
    // Ready, so Ready().Count() must equal PageCount().
    shape.Outside = false;
    shape.Specials = false;
    return shape;
}

// Compares three records of the same crawl: the order links entered the queue, the order fetches
// started and the order requests reached the server. Only one thread makes that order certain;
// with more, requests could overtake each other.
TEST_F(Crawl, OneThreadFetchesInQueueOrderAtTheDefaultRate) {
    TFixtureSite site(Main, nullptr, SmallSite());
    TOvelDownload engine(Loop);
    TCrawlSettings settings;
    settings.Threads = 1;
    settings.FetchesPerTick = 1;  // the default
    Configure(engine, site.StartURL(), settings);
    ASSERT_EQ(engine.SystemValue(&TSystem::FetchesPerTick), 1);
    std::vector<std::string> queued, started;
    engine.Events().OnNewQueue = [&](TComponentInterfaced&, TOvelBaseLinks&, TOvelLink& link) {
        queued.push_back(link.URL());
    };
    engine.Events().OnStartThread = [&](TComponentInterfaced&, TOvelPage& page, TOvelLink&) {
        started.push_back(page.URL());
    };
    ASSERT_TRUE(RunToEnd(engine));
    Settle(engine);
    EXPECT_EQ(engine.Ready().Count(), static_cast<int>(site.PageCount()));
    EXPECT_EQ(started, queued);
    std::vector<std::string> requested;
    // The server records bare targets, so they are turned back into full URLs before they are
    // compared with the queued ones.
    for (const auto& request : Main.Requests()) requested.push_back(Main.URL(request.Target));
    // Whole sequences are compared, so a repeated or additional request fails the test as well as
    // a wrong order.
    EXPECT_EQ(requested, queued);
    EXPECT_EQ(Main.MaxConcurrent(), 1);
}

TEST_F(Crawl, FillingEveryFreeSlotStartsWithTheDownload) {
    TFixtureSite site(Main, nullptr, SmallSite());
    for (const int32_t perTick : {0, 1}) {
        SCOPED_TRACE(perTick);
        TOvelDownload engine(Loop);
        TCrawlSettings settings;
        settings.FetchesPerTick = perTick;
        Configure(engine, site.StartURL(), settings);
        // Start is called directly, not through RunToEnd, because Working has to be looked at
        // before the loop runs for the first time.
        engine.Start();
        // At one fetch a tick the start page waits for the first tick.
        EXPECT_EQ(engine.Working().Count(), perTick == 0 ? 1 : 0);
        ASSERT_TRUE(Loop.RunUntil([&] { return engine.State() == edsReady; }, kCrawlTimeout));
        EXPECT_EQ(engine.Ready().Count(), static_cast<int>(site.PageCount()));
    }
}

// The fetch and filter threads read the settings under the rules lock while
// the main thread changes them (the thread checker's build reports any
// access that is not).
TEST_F(Crawl, SettingsChangeWhileTheCrawlRuns) {
    TFixtureSite site(Main, nullptr, SmallSite());
    TOvelDownload engine(Loop);
    Configure(engine, site.StartURL(), TCrawlSettings{});
    engine.Start();
    int changes = 0;
    ASSERT_TRUE(Loop.RunUntil(
        [&] {
            // Runs each time RunUntil evaluates its condition. The first round sets 0 fetches a
            // tick, ignored links kept and level 3; the second sets 1, not kept and level 4; then
            // they alternate. The level never drops below 3, so the changes must not cost the
            // crawl a page.
            engine.ChangeSettings([&](TProjectSettings& s) {
                s.System().SetFetchesPerTick(changes % 2);
                s.System().SetBuildIgnored(changes % 2 == 0);
                s.General().SetLevelLimit(3 + changes % 2);
            });
            ++changes;
            return engine.State() == edsReady;
        },
        kCrawlTimeout));
    // At least two rounds, so that both variants of the settings were really applied during the
    // crawl.
    EXPECT_GT(changes, 1);
    EXPECT_EQ(engine.Ready().Count(), static_cast<int>(site.PageCount()));
}

TEST_F(Crawl, NeverRunsMoreThanThreadsCountFetches) {
    TFixtureSiteShape shape;
    // The delay holds each response back long enough for requests to overlap; with instant answers
    // the maximum might stay at 1 and the test would prove little.
    shape.Delay = 30ms;
    shape.Specials = false;
    shape.Outside = false;
    shape.FolderDepth = 2;
    TFixtureSite site(Main, nullptr, shape);
    TOvelDownload engine(Loop);
    Configure(engine, site.StartURL(), TCrawlSettings{});
    ASSERT_TRUE(RunToEnd(engine));
    EXPECT_EQ(engine.Ready().Count(), static_cast<int>(site.PageCount()));
    // The upper bound is the Threads default of TCrawlSettings. The lower bound shows that fetches
    // did run side by side, since a purely serial crawl would also satisfy the upper one.
    EXPECT_LE(Main.MaxConcurrent(), 8);
    EXPECT_GE(Main.MaxConcurrent(), 2);
}

TEST_F(Crawl, DamagedThreadsCountStillCrawls) {
    TFixtureSiteShape shape;
    shape.SubFolders = 1;
    shape.FolderDepth = 1;
    shape.PagesPerFolder = 2;
    shape.Outside = false;
    shape.Specials = false;
    TFixtureSite site(Main, nullptr, shape);
    TOvelDownload engine(Loop);
    Configure(engine, site.StartURL(), TCrawlSettings{});
    // What a stored "256" reads back as.
    engine.ChangeSettings([](TProjectSettings& s) { s.System().SetThreadsCount(0); });
    // If a count of 0 meant no slots at all, nothing would ever be fetched and this wait would run
    // out.
    ASSERT_TRUE(RunToEnd(engine, 30s));
    EXPECT_EQ(engine.Ready().Count(), static_cast<int>(site.PageCount()));
    // A count of 0 is taken as one fetch at a time, not as no limit.
    EXPECT_EQ(Main.MaxConcurrent(), 1);
}

TEST_F(Crawl, StopPutsRunningFetchesBackAndStartFinishes) {
    TFixtureSiteShape shape;
    shape.Delay = 150ms;
    shape.Specials = false;
    shape.Outside = false;
    shape.FolderDepth = 2;
    TFixtureSite site(Main, nullptr, shape);
    TOvelDownload engine(Loop);
    TCrawlSettings settings;
    settings.Threads = 4;
    Configure(engine, site.StartURL(), settings);
    engine.Start();
    // Waits for a moment with both finished pages and several running fetches, so that neither of
    // the two sets checked below is empty. The delay of 150 ms and the four threads make such a
    // moment easy to hit.
    ASSERT_TRUE(Loop.RunUntil([&] { return engine.Ready().Count() >= 8 && engine.Working().Count() >= 3; },
                              kCrawlTimeout));
    // Taken before Stop, which empties the Working list at once.
    const std::set<std::string> working = URLsOf(engine.Working());
    engine.Stop(CRUser);
    EXPECT_TRUE(engine.Canceled());
    EXPECT_EQ(engine.CanceledReason(), CRUser);
    EXPECT_EQ(engine.Working().Count(), 0);
    // Stop clears Working immediately, but the state gets back to edsReady only while the loop
    // runs.
    ASSERT_TRUE(Loop.RunUntil([&] { return engine.State() == edsReady; }, 10s));
    const std::set<std::string> queued = URLsOf(engine.Queue());
    // A fetch that was running may have finished around the stop, so its link is accepted in Ready
    // as well as back in the queue; what must not happen is that it is in neither.
    for (const std::string& url : working) {
        EXPECT_TRUE(queued.count(url) || engine.Ready().IndexOfURL(url) >= 0) << url;
    }
    // Stopping the crawl is not skipping a link: none may land in Ignored, or the next Start would
    // leave it out.
    EXPECT_EQ(engine.Ignored().Count(), 0);
    const std::set<std::string> downloaded = URLsOf(engine.Ready());

    ASSERT_TRUE(RunToEnd(engine));
    EXPECT_FALSE(engine.Canceled());
    EXPECT_EQ(engine.Ready().Count(), static_cast<int>(site.PageCount()));
    // Pages finished before the stop must not be fetched again by the second run, so the server
    // has seen each exactly once over both. The substr cuts off the server's own prefix, because
    // RequestCount works on the path.
    for (const std::string& url : downloaded) {
        EXPECT_EQ(Main.RequestCount(url.substr(Main.URL("").size())), 1u) << url;
    }
}

TEST_F(Crawl, UserSkipIgnoresTheLinkEvenWithoutTheIgnoredList) {
    Main.Route("/start.html", TFixtureResponse::Html("<a href=\"slow.html\">slow</a><a href=\"fast.html\">f</a>"));
    TFixtureResponse slow = TFixtureResponse::Html("never");
    // Keeps this fetch in Working for as long as the test needs it, so the skip hits a running
    // fetch.
    slow.HangUntilStopped = true;
    Main.Route("/slow.html", slow);
    Main.Route("/fast.html", TFixtureResponse::Html("fast"));
    TOvelDownload engine(Loop);
    Configure(engine, Main.URL("/start.html"), TCrawlSettings{});
    engine.ChangeSettings([](TProjectSettings& s) { s.System().SetBuildIgnored(false); });
    engine.Start();
    const std::string slowURL = Main.URL("/slow.html");
    // Ready must hold the start page and the fast page first. The slow link is then the only work
    // left, and skipping it is what lets the crawl end.
    ASSERT_TRUE(Loop.RunUntil([&] { return engine.Working().IndexOfURL(slowURL) >= 0 && engine.Ready().Count() == 2; },
                              30s));
    // The index is looked up again for the call and is sure to be valid, since the wait has just
    // seen the link in Working and the loop has not run since.
    engine.AbortLink(*engine.Working().Get(engine.Working().IndexOfURL(slowURL)));
    ASSERT_TRUE(Loop.RunUntil([&] { return engine.State() == edsReady; }, 30s));
    ASSERT_EQ(engine.Ignored().Count(), 1);
    EXPECT_EQ(engine.Ignored().Get(0)->URL(), slowURL);
    EXPECT_EQ(engine.Ignored().Get(0)->Reason(), kReasonSkipped);
}

// The directory rule here is edrOnlyStartingDirectory, so the pages on the other server can be
// fetched only if the start URL moves along with the redirect.
TEST_F(Crawl, StartURLMovedToAnotherServerIsReplaced) {
    Main.Route("/", TFixtureResponse::Redirect(302, Other.URL("/home.html")));
    Other.Route("/home.html", TFixtureResponse::Html("<a href=\"page.html\">p</a>"));
    Other.Route("/page.html", TFixtureResponse::Html("page"));
    TOvelDownload engine(Loop);
    Configure(engine, Main.URL("/"), TCrawlSettings{});
    ASSERT_TRUE(RunToEnd(engine));
    EXPECT_EQ(engine.StartURLs(), std::vector<std::string>{Other.URL("/home.html")});
    EXPECT_TRUE(engine.IsStartURL(Other.URL("/home.html")));
    EXPECT_FALSE(engine.IsStartURL(Main.URL("/")));
    // The old address stays in Ready as a fetched link, although it is no longer a start URL.
    EXPECT_EQ(URLsOf(engine.Ready()),
              (std::set<std::string>{Main.URL("/"), Other.URL("/home.html"), Other.URL("/page.html")}));
}

// Two one-dot host names of the test's own on 127.0.0.1: one with no "www."
// name at all, one whose "www." name sends every request to the bare host.
TEST_F(Crawl, FetchesEachServerInTheFormThatAnswers) {
    if (HostResolvesNow("www.intranet.invalid") || HostResolvesNow("intranet.invalid")) {
        GTEST_SKIP() << "the resolver answers for .invalid names";
    }
    const std::string port = std::to_string(Main.Port());
    const std::map<std::string, std::string> pages = {
        {"/index.html", "<a href=\"a.html\">A</a><a href=\"sub/b.html\">B</a>"},
        {"/a.html", "<a href=\"c.html\">C</a>"},
        {"/sub/b.html", "b"},
        {"/c.html", "c"},
    };
    // Expected levels by path alone, because the host in the final URLs may differ from the one
    // the start URL was written with.
    const std::map<std::string, int32_t> levels = {{"/index.html", 0}, {"/a.html", 1}, {"/sub/b.html", 1}, {"/c.html", 2}};
    struct Case {
        std::string Host;
        bool WwwResolves;  // and the start URL is written with it
    } cases[] = {{"intranet.invalid", false}, {"bare.invalid", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Host);
        // The records of the previous host would otherwise be added to the request counts of this
        // one.
        Main.ResetRecords();
        // One server plays both names and tells them apart by the Host header. A fallback is used
        // instead of routes because the answer depends on that header and not just on the path.
        Main.SetFallback([&](const testing::TFixtureRequest& request) {
            if (request.Header("Host").starts_with("www.")) {
                return TFixtureResponse::Redirect(301, "http://" + c.Host + ":" + port + request.Target);
            }
            const auto page = pages.find(request.Path);
            return page == pages.end() ? TFixtureResponse::NotFound() : TFixtureResponse::Html(page->second);
        });
        TOvelDownload engine(Loop);
        std::vector<std::string> names = {c.Host + ":" + port + ":127.0.0.1"};
        if (c.WwwResolves) names.push_back("www." + c.Host + ":" + port + ":127.0.0.1");
        engine.CookieStore().SetFixedAddresses(names);
        Configure(engine, "http://" + std::string(c.WwwResolves ? "www." : "") + c.Host + ":" + port + "/index.html",
                  TCrawlSettings{});
        ASSERT_TRUE(RunToEnd(engine));

        std::map<std::string, int32_t> ready;
        for (int i = 0; i < engine.Ready().Count(); ++i) {
            const TOvelLink& link = *engine.Ready().Get(i);
            const std::string& url = link.URL();
            ready[url.substr(url.find('/', url.find("//") + 2))] = link.Level();
            EXPECT_NE(link.ContentType(), kOwnPageContentType) << link.URL();  // no redirection page
        }
        EXPECT_EQ(ready, levels);
        EXPECT_EQ(engine.Failed().Count(), 0);
        // The "www." name is asked once, for the first answer; then every
        // page costs one request at the bare host.
        size_t atWww = 0;
        std::map<std::string, size_t> atBare;
        for (const auto& request : Main.Requests()) {
            if (request.Header("Host").starts_with("www.")) {
                ++atWww;
            } else {
                ++atBare[request.Path];
            }
        }
        EXPECT_EQ(atWww, c.WwwResolves ? 1u : 0u);
        for (const auto& [path, level] : levels) EXPECT_EQ(atBare[path], 1u) << path;
        // Checked after the loop above, whose lookups would insert a missing path with a count of
        // 0. The sizes then agree only if no path outside the expected ones was requested.
        EXPECT_EQ(atBare.size(), levels.size());
    }
}

TEST_F(Crawl, FailedStartURLIsQueuedAgainByStart) {
    Main.Route("/index.html", TFixtureResponse::NotFound());
    TOvelDownload engine(Loop);
    Configure(engine, Main.URL("/index.html"), TCrawlSettings{});
    ASSERT_TRUE(RunToEnd(engine));
    ASSERT_EQ(engine.Failed().Count(), 1);
    // The route is replaced between the two runs, so the second Start succeeds only if it really
    // sends a new request for the failed start URL.
    Main.Route("/index.html", TFixtureResponse::Html("back"));
    ASSERT_TRUE(RunToEnd(engine));
    EXPECT_EQ(engine.Failed().Count(), 0);
    EXPECT_EQ(URLsOf(engine.Ready()), std::set<std::string>{Main.URL("/index.html")});
}

TEST_F(Crawl, ExtraDataKeepsUnjudgedLinks) {
    TOvelDownload engine(Loop);
    TRecordingTree ready;
    engine.SetReadyTreeUpdater(&ready);
    TMemoryArchive archive;
    // With no unjudged links, saving must remove this old entry and not just leave it alone;
    // otherwise a later load would bring back links that are no longer waiting.
    archive.Put(kBulkLinksEntry, "stale");
    engine.SaveExtraData(archive);
    EXPECT_EQ(archive.Entries, (std::map<std::string, std::string>{{"ReadyTree.dat", "tree"}}));

    auto link = std::make_unique<TOvelLink>("http://www.site.com/a/");
    link->SetRawLink("b.html");
    link->SetLevel(2);
    // The engine is never started, so the link stays in NewLinks without a verdict.
    engine.AddFoundLink(std::move(link));
    engine.SaveExtraData(archive);
    ASSERT_TRUE(archive.Entries.count("BulkLinks.dat"));

    TOvelDownload reopened(Loop);
    // The tree updater has to be in place before LoadExtraData, which hands it the saved tree.
    reopened.SetReadyTreeUpdater(&ready);
    reopened.LoadExtraData(archive);
    ASSERT_EQ(reopened.NewLinks().Count(), 1);
    EXPECT_EQ(reopened.NewLinks().Get(0)->URL(), "http://www.site.com/a/b.html");
    EXPECT_EQ(reopened.NewLinks().Get(0)->Level(), 2);
    EXPECT_EQ(ready.Loaded_, "tree");
}

TEST_F(Crawl, SettingsCarryTheQuickInfo) {
    TOvelDownload engine(Loop);
    auto restored = [](const char* url) {
        auto link = std::make_unique<TOvelLink>(url);
        // The raw link is the full address itself, so it resolves to the same URL.
        link->SetRawLink(url);
        return link;
    };
    engine.AddRestoredLink(restored("http://www.site.com/a.html"), kStatusReady);
    engine.AddRestoredLink(restored("http://www.site.com/b.html"), kStatusIgnored);
    engine.AddRestoredLink(restored("http://www.site.com/c.html"), kStatusIgnored);
    engine.AddRestoredLink(restored("http://www.site.com/d.html"), 5);  // dropped
    engine.ChangeSettings([](TProjectSettings& s) { s.System().SetFetchesPerTick(4); });
    TOvelMemIniFile store("");
    engine.SaveSettings(store, false);
    // The default of -1 tells a missing key from a count of 0, which matters most for the empty
    // queue below. The link restored with status 5 must not appear in any of these counts.
    EXPECT_EQ(store.ReadInteger("FQuickInfo", "FReadyLinks", -1), 1);
    EXPECT_EQ(store.ReadInteger("FQuickInfo", "FIgnoredLinks", -1), 2);
    EXPECT_EQ(store.ReadInteger("FQuickInfo", "FQueueLinks", -1), 0);
    TOvelDownload reopened(Loop);
    reopened.LoadSettings(store, false);
    EXPECT_EQ(reopened.SystemValue(&TSystem::FetchesPerTick), 4);
}

// The operations the front ends change the lists and the settings with.
class Operations : public ::testing::Test {
protected:
    // Document and tree are attached before any link is restored, so they hear of the restored
    // links too.
    Operations() {
        Engine.SetDocument(&Document);
        Engine.SetAllTreeUpdater(&AllTree);
    }
    // Files a link into a list as a project file would.
    void Restore(const std::string& url, int32_t status) {
        auto link = std::make_unique<TOvelLink>(url);
        link->SetRawLink(url);
        Engine.AddRestoredLink(std::move(link), status);
    }
    std::string A = "http://www.site.com/a.html";
    std::string B = "http://www.site.com/b.html";
    std::string C = "http://www.site.com/c.html";
    // The order of the members matters: Engine is built with Loop, so Loop comes first, and Engine
    // comes last so that it is destroyed before the document and the tree it points to.
    TEventLoop Loop;
    TRecordingDocument Document;
    TRecordingTree AllTree;
    TOvelDownload Engine{Loop};
};

TEST_F(Operations, MovedLinksKeepTheirTreeNodeAndDocumentEntry) {
    struct TCase {
        TOvelDocLinkStatus From, To;
        std::string Reason;
        int Image;  // in the all-links tree afterwards
    };
    const TCase cases[] = {
        {kStatusQueue, kStatusIgnored, "Ignored by user", 4},
        {kStatusFailed, kStatusQueue, "", 2},
        {kStatusReady, kStatusQueue, "", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.To));
        Restore(A, c.From);
        Restore(B, c.From);
        // The result counts the links really moved: A is in the list and C is not, so 1. B is not
        // named and stays where it was.
        EXPECT_EQ(Engine.MoveLinks({A, C}, c.From, c.To, c.Reason), 1);  // C is in no list
        const TOvelBaseLinks& target = c.To == kStatusQueue ? Engine.Queue() : Engine.Ignored();
        ASSERT_GE(target.IndexOfURL(A), 0);
        EXPECT_EQ(target.Get(target.IndexOfURL(A))->Reason(), c.Reason);
        EXPECT_EQ(Engine.MoveLinks({A}, c.From, c.To), 0);  // moved already
        // Out of the old list first: the tree and the document end with
        // the link where it now is, not without it.
        EXPECT_EQ(AllTree.Shown().at(A), c.Image);
        EXPECT_EQ(Document.Entries().at(A).Status, c.To);
        // Returns 2 because A is found in its new list and B in its old one. It also empties the
        // engine, so the next case starts with no links, no tree nodes and no document entries.
        EXPECT_EQ(Engine.RemoveLinks({A, B}, {kStatusReady, kStatusQueue, kStatusFailed, kStatusIgnored}), 2);
        EXPECT_TRUE(AllTree.Shown().empty());
        EXPECT_TRUE(Document.Entries().empty());
    }
    Restore(A, kStatusFailed);
    EXPECT_EQ(Engine.RetryLinks({A}), 1);
    // Index 0, because the loop above left the queue empty and the retried link is the only one in
    // it.
    EXPECT_EQ(Engine.Queue().IndexOfURL(A), 0);
}

TEST_F(Operations, DeletedLinksStayOutOfTheCrawlAndTheStartURLs) {
    Engine.ChangeSettings([&](TProjectSettings& s) { s.General().SetBaseURL({A, "http://site.com/b.html"}); });
    Restore(A, kStatusReady);
    Restore(B, kStatusQueue);
    // Returns the URLs that were in no list, here only C. C is still reserved like the others,
    // which is why three are counted below although just two links were deleted.
    EXPECT_EQ(Engine.DeleteLinks({A, B, C}), std::vector<std::string>{C});
    EXPECT_EQ(Engine.Ready().Count() + Engine.Queue().Count(), 0);
    EXPECT_EQ(Engine.Reserved().Count(), 3);
    // "http://site.com/b.html" names B in project form.
    EXPECT_TRUE(Engine.StartURLs().empty());
    TOvelLink found(B);
    found.SetRawLink(B);
    // B is gone from the lists, so it is the reservation that makes a later find of the same link
    // count as not new.
    EXPECT_FALSE(Engine.IsNewLink(found, true));
    // The count is 1 and not 2: the reserved B is refused even when asked for by name, and only
    // the new folder is queued.
    EXPECT_EQ(Engine.EnqueueURLs({B, "http://www.site.com/d/"}), 1);
    EXPECT_EQ(Engine.Queue().IndexOfURL("http://www.site.com/d/"), 0);
}

TEST_F(Operations, StartURLsAreComparedInProjectForm) {
    Engine.ChangeSettings([](TProjectSettings& s) { s.General().SetBaseURL({"HTTP://Site.com/docs"}); });
    EXPECT_TRUE(Engine.IsStartURL("http://www.site.com/docs/"));
    EXPECT_FALSE(Engine.IsStartURL("http://www.site.com/"));
    // The first address is already there and is not added twice. The list keeps the spelling it
    // was given; the project form serves only for comparing.
    Engine.AddStartURLs({"HTTP://Site.com/docs", "http://www.other.com/"});
    EXPECT_EQ(Engine.StartURLs(), (std::vector<std::string>{"HTTP://Site.com/docs", "http://www.other.com/"}));
    EXPECT_TRUE(Engine.IsStartURL("http://www.other.com/"));
}

// The settings' events come once the change is over, so that their
// handlers may read the settings (inside the change they would wait for
// the rules lock for ever).
TEST_F(Operations, SettingsEventsComeAfterTheChange) {
    std::vector<std::string> seen;
    Engine.OnProjectNameChange = [&](TOvelDownload& sender, const std::string& name) {
        seen.push_back(name + "=" + sender.ProjectName());
    };
    Engine.OnBuildIgnored = [&](TOvelDownload& sender, bool value) {
        // Reads the number of start URLs inside the handler. The "1" expected below shows that the
        // handler sees the finished change, since SetBaseURL is called after SetBuildIgnored.
        seen.push_back(std::string(value ? "ignored on " : "ignored off ") + std::to_string(sender.StartURLs().size()));
    };
    Engine.ChangeSettings([&](TProjectSettings& s) {
        s.General().SetProjectName("First");
        s.System().SetBuildIgnored(false);
        s.General().SetBaseURL({A});
        // Checked inside the change, when two setters that lead to events have already run: the
        // events must be held back until the function returns.
        EXPECT_TRUE(seen.empty());
    });
    // The events arrive in the order of the setters, each once.
    EXPECT_EQ(seen, (std::vector<std::string>{"First=First", "ignored off 1"}));

    // A copy edited apart and written back whole.
    std::unique_ptr<TProjectSettings> copy = Engine.SettingsCopy();
    copy->General().SetProjectName("Second");
    copy->General().SetDescription({"about"});
    // Editing the copy must not reach the engine until CopyFrom writes it back.
    EXPECT_EQ(Engine.ProjectName(), "First");
    Engine.ChangeSettings([&](TProjectSettings& s) { s.CopyFrom(*copy); });
    // Looks for the event anywhere in the list, because writing the settings back whole may raise
    // other events besides the one for the new name.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Second=Second"), seen.end());
    EXPECT_EQ(Engine.ReadSettings([](const TProjectSettings& s) { return s.General().Description(); }),
              std::vector<std::string>{"about"});
}

}  // namespace
}  // namespace tessarine
