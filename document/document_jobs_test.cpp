// The document's link index and content store: queued writes, reads,
// content that lives in files and members, and hostile content names.
#include "document/document.h"
#include "document/document_working_folder.h"
#include "archive/lha_test_data.h"
#include "testsupport/test_util.h"
#include "foundation/log_sink.h"

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace tessarine {
namespace {

using lha_test::HtmlLikeText;
using lha_test::RandomBytes;
using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

constexpr const char* kUrl = "http://example.org/page.html";

// Each test gets a fresh document whose working folder lies under a temporary directory of its
// own. Writes go through the document's queue, so a test calls WaitForJobs before it checks their
// effect in the index or the store.
class DocumentJobsTest : public ::testing::Test {
protected:
    std::string ContentKey(std::string_view url) {
        std::string name;
        Doc.ReadString(url, "Content", name);
        return name;
    }
    // Starts from a non-empty string so that a load which reports success without touching its
    // output is caught. It also expects kDocOk, so a test of a failing load has to call
    // LoadContent itself.
    std::string Load(std::string_view url) {
        std::string content = "stale";
        EXPECT_EQ(Doc.LoadContent(url, content), kDocOk);
        return content;
    }
    bool SaveTo(const fs::path& file) {
        Doc.SetDocName(file.string());
        return Doc.Save(false);
    }
    // Reads the finished project file on its own, not through the document. Repeated names are
    // kept, so counting a name in the result reveals a member that was written twice.
    std::vector<std::string> MemberNames(const fs::path& file) {
        std::vector<std::string> names;
        const TLhaArchive archive(file);
        for (const TLhaMember& member : archive.Members()) names.push_back(member.Name);
        return names;
    }

    // Must stay declared before Doc: Doc's initializer uses the path, and since members are
    // destroyed in reverse order, the document is gone before its parent directory is.
    TTempDir Temp;
    TOvelDocument Doc{nullptr, nullptr, (Temp / "cache").string()};
};

TEST_F(DocumentJobsTest, ContentNamesAreRecognisedStrictly) {
    // One to ten digits are accepted, and letter case does not matter: 1234567890 has ten digits
    // and passes, while 12345678901 in the next list has eleven and fails.
    for (const char* name : {"tmp0.~tmp", "tmp123456.~tmp", "TMP7.~TMP", "tmp1234567890.~tmp"}) {
        EXPECT_TRUE(IsContentName(name)) << name;
    }
    for (const char* name : {"", "tmp.~tmp", "tmp12345678901.~tmp", "tmp1.~tmp_busy", "../tmp1.~tmp", "tmp1/.~tmp",
                             "/etc/passwd", "tmp-1.~tmp", "xtmp1.~tmp", "tmp1.tmp", "tmp 1.~tmp"}) {
        EXPECT_FALSE(IsContentName(name)) << name;
    }
}

TEST_F(DocumentJobsTest, EmptyUrlDoesNothing) {
    Doc.WriteString("", "Key", "value");
    Doc.WriteInteger("", "Key", 5);
    Doc.WriteFloat("", "Key", 1.5);
    Doc.SetStatus("", 2);
    Doc.SaveContent("", "bytes");
    Doc.DeleteLink("");
    EXPECT_FALSE(Doc.Changed());
    // The status of an empty URL is 6, not the 0 that ReadInteger gives for a value it cannot
    // find.
    EXPECT_EQ(Doc.GetStatus(""), 6);
    EXPECT_EQ(Doc.ReadInteger("", "Key"), 0);
    EXPECT_EQ(Doc.ReadFloat("", "Key"), 0);
    std::string value = "x";
    Doc.ReadString("", "Key", value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(Doc.LoadContent("", value), kDocOk);
    EXPECT_EQ(value, "");
}

TEST_F(DocumentJobsTest, QueuedWritesAreReadBackOnceTheQueueHasRun) {
    Doc.WriteString(kUrl, "PAGE", "http://example.org/");
    Doc.WriteInteger(kUrl, "LEVEL", 3);
    Doc.WriteFloat(kUrl, "LASTMODIFIED", 45000.25);
    Doc.SetStatus(kUrl, 0x82);
    // Checked before the wait, when the runner may not have started yet, so the document has to be
    // marked as changed by the write call itself and not by the job.
    EXPECT_TRUE(Doc.Changed());
    Doc.WaitForJobs();
    std::string page;
    Doc.ReadString(kUrl, "PAGE", page);
    EXPECT_EQ(page, "http://example.org/");
    EXPECT_EQ(Doc.ReadInteger(kUrl, "LEVEL"), 3);
    EXPECT_EQ(Doc.ReadFloat(kUrl, "LASTMODIFIED"), 45000.25);
    // The index keeps the value as written, and the masking happens in GetStatus: 0x82 without
    // 0x80 leaves 2.
    EXPECT_EQ(Doc.ReadInteger(kUrl, "STATUS"), 0x82);
    EXPECT_EQ(Doc.GetStatus(kUrl), 2) << "the top bit is cleared";
    EXPECT_TRUE(Doc.LinkExists(kUrl));
    EXPECT_FALSE(Doc.LinkExists("http://example.org/other"));
    EXPECT_EQ(Doc.ReadInteger("http://example.org/other", "LEVEL"), 0);

    // Later writes of a key win, in queue order.
    for (int i = 0; i < 100; ++i) Doc.WriteInteger(kUrl, "LEVEL", i);
    Doc.WaitForJobs();
    EXPECT_EQ(Doc.ReadInteger(kUrl, "LEVEL"), 99);
    EXPECT_EQ(Doc.Jobs().Pending(), 0u);
    // Polled, not asserted at once: the wait ends when the jobs have run, and the runner may mark
    // itself idle a moment later.
    EXPECT_TRUE(testing::WaitFor([&] { return Doc.Jobs().RunnerIdle(); }));
}

TEST_F(DocumentJobsTest, ReadsDoNotWaitForTheQueue) {
    Doc.WriteString(kUrl, "PAGE", "old");
    Doc.SaveContent(kUrl, "old body");
    Doc.WaitForJobs();
    // Without a main loop, save progress is reported from inside the
    // archive write, while the runner cannot run: a write queued there is
    // still pending when the read right after it runs.
    std::string seen;
    std::string seenBody;
    // The save holds the job lock throughout, and both reads inside this callback take that lock
    // too, so they can finish only if the thread that holds it may enter it again.
    Doc.OnSaveProgress = [&](TOvelDocument&, const std::string&, uint8_t) {
        Doc.WriteString(kUrl, "PAGE", "new");
        Doc.SaveContent(kUrl, "new body");
        Doc.ReadString(kUrl, "PAGE", seen);
        EXPECT_EQ(Doc.LoadContent(kUrl, seenBody), kDocOk);
        Doc.OnSaveProgress = nullptr;
    };
    ASSERT_TRUE(SaveTo(Temp / "project.tsw"));
    EXPECT_EQ(seen, "old");
    EXPECT_EQ(seenBody, "old body");
    EXPECT_TRUE(Doc.Changed()) << "the write came after the save's snapshot";
    Doc.WaitForJobs();
    Doc.ReadString(kUrl, "PAGE", seen);
    EXPECT_EQ(seen, "new");
    EXPECT_EQ(Load(kUrl), "new body");
}

TEST_F(DocumentJobsTest, ContentIsCopiedWhenQueued) {
    std::string buffer = "first body";
    Doc.SaveContent(kUrl, buffer);
    // Changes the same string object while the job may still be queued. A job that had kept a
    // reference to the buffer would store this text.
    buffer.assign("overwritten at once by the worker");
    Doc.WaitForJobs();
    EXPECT_EQ(Load(kUrl), "first body");
    const std::string name = ContentKey(kUrl);
    EXPECT_TRUE(IsContentName(name)) << name;
    EXPECT_FALSE(fs::exists(fs::path(Doc.Folder()) / name)) << "no file per body: the body is in the spool";
    EXPECT_TRUE(fs::exists(fs::path(Doc.Folder()) / kContentSpoolName));
}

TEST_F(DocumentJobsTest, SharedContentIsKeptOnlyUntilStored) {
    auto body = std::make_shared<const std::string>(RandomBytes(300000));
    Doc.SaveSharedContent(kUrl, body);
    Doc.WaitForJobs();
    // The one reference left is the test's own. So the job must have let go of the body by the
    // time the wait returns, not merely have run.
    EXPECT_EQ(body.use_count(), 1) << "a large body must not stay in memory twice";
    EXPECT_EQ(Load(kUrl), *body);
}

// A fetched body held in a file (made in the working folder, as the engine
// makes them) is copied into the spool file to file, reads back whole, and
// goes into the project file at the save.
TEST_F(DocumentJobsTest, ABodyInAFileIsStoredAndSaved) {
    const std::string bytes = RandomBytes(3 * TBodyBuffer::kMemoryLimit + 5, 11);
    TBodyBuffer buffer;
    // Set before the append, because it is the append that exceeds the memory limit and moves the
    // bytes into a file in this folder.
    buffer.SetFolder(Doc.Folder());
    buffer.Append(bytes);
    ASSERT_TRUE(buffer.InFile());
    auto body = std::make_shared<const TBodyBuffer>(std::move(buffer));
    // Queued first, so it is stored first and the file's body does not begin at the start of the
    // spool. Reading both back shows that neither overwrote the other.
    Doc.SaveContent("http://example.org/before.html", "a body in memory before it");
    Doc.SaveSharedContent(kUrl, body);
    Doc.WaitForJobs();
    EXPECT_EQ(body.use_count(), 1) << "the document lets the body's file go once stored";
    EXPECT_EQ(Load(kUrl), bytes);
    EXPECT_EQ(Load("http://example.org/before.html"), "a body in memory before it");

    const fs::path file = Temp / "project.tsw";
    ASSERT_TRUE(SaveTo(file));
    // A second document has its own working folder and spool, so what it loads can only have come
    // from the project file.
    TOvelDocument reopened{nullptr, nullptr, (Temp / "cache").string()};
    ASSERT_TRUE(reopened.Open(file.string()));
    std::string content;
    EXPECT_EQ(reopened.LoadContent(kUrl, content), kDocOk);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two large binary strings.
    EXPECT_TRUE(content == bytes);
}

TEST_F(DocumentJobsTest, ReplacedContentReadsBackAsTheNewContent) {
    const fs::path file = Temp / "project.tsw";
    Doc.SaveContent(kUrl, "old content");
    // Needs no WaitForJobs: a save first waits for the jobs queued before it, so the content
    // queued just above is included.
    ASSERT_TRUE(SaveTo(file));
    const std::string name = ContentKey(kUrl);
    EXPECT_FALSE(fs::exists(fs::path(Doc.Folder()) / name)) << "the content went into the archive";
    EXPECT_EQ(Load(kUrl), "old content");

    // Replaced while it is a member of the working archive.
    const std::string fresh = HtmlLikeText(50000, 9);
    Doc.SaveContent(kUrl, fresh);
    Doc.WaitForJobs();
    // The archive still holds "old content" under this name until the next save, so the read has
    // to prefer the spool.
    EXPECT_EQ(Load(kUrl), fresh);
    EXPECT_EQ(ContentKey(kUrl), name) << "the link keeps its member name";

    // Replaced again before the next save, then saved: one member, new bytes.
    Doc.SaveContent(kUrl, "third");
    Doc.WaitForJobs();
    EXPECT_EQ(Load(kUrl), "third");
    ASSERT_TRUE(SaveTo(file));
    // The save emptied the spool, so this read is served by the rewritten archive.
    EXPECT_EQ(Load(kUrl), "third");
    const auto members = MemberNames(file);
    EXPECT_EQ(std::count(members.begin(), members.end(), name), 1);
    EXPECT_EQ(*TLhaArchive(file).ReadMember(name), "third");
}

TEST_F(DocumentJobsTest, DeleteRemovesContentAndSection) {
    const fs::path file = Temp / "project.tsw";
    const std::string inArchive = "http://example.org/saved";
    const std::string inFolder = "http://example.org/unsaved";
    Doc.SaveContent(inArchive, "saved bytes");
    Doc.SetStatus(inArchive, 0);
    ASSERT_TRUE(SaveTo(file));
    // Noted before the deletion, which removes the section that holds the name. The same goes for
    // the unsaved link's name below.
    const std::string member = ContentKey(inArchive);
    Doc.SaveContent(inFolder, "unsaved bytes");
    Doc.WaitForJobs();
    const std::string pending = ContentKey(inFolder);

    Doc.DeleteLink(inArchive);
    Doc.DeleteLink(inFolder);
    Doc.DeleteLink("http://example.org/unknown");
    Doc.WaitForJobs();
    EXPECT_FALSE(Doc.LinkExists(inArchive));
    EXPECT_FALSE(Doc.LinkExists(inFolder));
    EXPECT_EQ(Load(inArchive), "");
    EXPECT_FALSE(fs::exists(fs::path(Doc.Folder()) / pending));

    // Deleting a link leaves the working archive as it is and just notes the member's name; this
    // save is what drops the member.
    ASSERT_TRUE(SaveTo(file));
    const auto members = MemberNames(file);
    EXPECT_EQ(std::count(members.begin(), members.end(), member), 0) << "the deleted member is gone";
    EXPECT_EQ(std::count(members.begin(), members.end(), pending), 0);
}

TEST_F(DocumentJobsTest, HostileContentNamesNeverReachTheDisk) {
    // A file outside the working folder that a traversing name would hit.
    const fs::path outside = Temp / "cache" / "victim.txt";
    WriteFileBytes(outside, "must stay");
    const fs::path absolute = Temp / "absolute.txt";
    WriteFileBytes(absolute, "must stay too");
    // Relative to the working folder, which lies inside "cache", the first and third names both
    // lead to victim.txt. The third begins with a valid content name, so checking just the start
    // of the string would let it through.
    const std::vector<std::string> names = {"../victim.txt", absolute.string(), "tmp1.~tmp/../../victim.txt",
                                            "..", ""};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string url = "http://example.org/" + std::to_string(i);
        Doc.WriteString(url, "Content", names[i]);
        Doc.WaitForJobs();
        std::string content = "stale";
        // An invalid name counts as no content at all, so the load succeeds with an empty result.
        // A valid name with nothing stored under it is a failure instead.
        EXPECT_EQ(Doc.LoadContent(url, content), kDocOk) << names[i];
        EXPECT_EQ(content, "") << names[i];

        Doc.SaveContent(url, "new body");
        Doc.WaitForJobs();
        EXPECT_TRUE(IsContentName(ContentKey(url))) << names[i];
        EXPECT_EQ(Load(url), "new body");

        // Puts the bad name back, since the save above replaced it with a valid one. The queue
        // keeps its order, so the deletion finds the bad name in the index.
        Doc.WriteString(url, "Content", names[i]);
        Doc.DeleteLink(url);
        Doc.WaitForJobs();
        EXPECT_FALSE(Doc.LinkExists(url));
    }
    EXPECT_EQ(ReadFileBytes(outside), "must stay");
    EXPECT_EQ(ReadFileBytes(absolute), "must stay too");
}

TEST_F(DocumentJobsTest, MissingContentIsAFailedReadWithEmptyContent) {
    // Well formed, but neither the spool nor the archive has content under it.
    Doc.WriteString(kUrl, "Content", "tmp42.~tmp");
    Doc.WaitForJobs();
    std::string content = "stale";
    EXPECT_EQ(Doc.LoadContent(kUrl, content), kDocFailed);
    EXPECT_EQ(content, "");
    // A link without stored content reads as empty, successfully.
    Doc.WriteString("http://example.org/none", "PAGE", "x");
    Doc.WaitForJobs();
    EXPECT_EQ(Load("http://example.org/none"), "");
}

TEST_F(DocumentJobsTest, WorkingFoldersAreSeparateAndRemovedWithTheirDocument) {
    std::string folder;
    {
        TOvelDocument other(nullptr, nullptr, (Temp / "cache").string());
        folder = other.Folder();
        EXPECT_NE(folder, Doc.Folder());
        EXPECT_TRUE(folder.ends_with(".~tmp/"));
        // The folder ends with a slash, so filename() on it would be empty; parent_path() first
        // strips the slash.
        EXPECT_TRUE(fs::path(folder).parent_path().filename().string().starts_with("temp"));
        other.SaveContent(kUrl, RandomBytes(1000));
        // These jobs may still be queued when the scope ends. The queue then drops them and joins
        // its runner, so no job can write into the folder after its removal.
        other.WriteString(kUrl, "PAGE", "x");
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(Doc.Folder()));
}

// A body that cannot be written (here: the disk refuses to let the spool
// grow) is not stored, and the failure reaches the log sink instead of
// vanishing with the queued job.
TEST_F(DocumentJobsTest, AContentWriteThatFailsIsLoggedAndCounted) {
    TLogCapture log;
    const uint64_t before = LoggedErrorCount();
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the file size limit. Ignored, it
    // lets the write fail with an error that the job can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers just the soft limit, which can be raised again without privileges. The body of 1 MiB
    // is sixteen times the 64 KiB allowed.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Doc.SaveContent(kUrl, RandomBytes(1024 * 1024, 7));
    // The write happens on the runner's thread and the limit applies to the whole process, so the
    // job must have finished before the limit is restored.
    Doc.WaitForJobs();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The link must not name content that was not stored, or later loads would fail instead of
    // reading as empty.
    EXPECT_EQ(ContentKey(kUrl), "");
    EXPECT_GT(LoggedErrorCount(), before);
    bool named = false;
    for (const TLogEntry& entry : log.Entries()) named = named || entry.Where == "document: job";
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace tessarine
