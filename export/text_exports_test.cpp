/*
 * Checks the text exports against an engine filled by hand, with no crawl or network. The fixture
 * restores links with fixed statuses, which puts them in the engine's lists; each test then
 * exports to a file in a temporary folder and compares its bytes exactly. Covered are the choice
 * and order of lists, cancelling midway, a target that cannot be opened, and the reading of mailto
 * links.
 */
#include "export/text_exports.h"

#include <gtest/gtest.h>

#include "foundation/main_loop.h"
#include "testsupport/test_util.h"

namespace tessarine::testing {
namespace {

// A project whose lists are filled by hand: two ready pages, one queued,
// one failed, one ignored link and two e-mail addresses.
class TextExports : public ::testing::Test {
protected:
    // The order of these calls matters: the tests expect each list to give its links back in the
    // order they were added.
    TextExports() {
        File("http://www.site.com/", kStatusReady);
        File("http://www.site.com/a.html", kStatusReady);
        File("http://www.site.com/b.html", kStatusQueue);
        File("http://www.site.com/gone.html", kStatusFailed);
        File("http://www.other.org/", kStatusIgnored);
        Mail("mailto:joe@site.com", 1);
        Mail("mailto:ann@site.com?subject=hi", 2);
    }
    void File(const std::string& url, int32_t status) {
        auto link = std::make_unique<TOvelLink>(url);
        link->SetRawLink(url);
        Engine.AddRestoredLink(std::move(link), status);
    }
    // The link's address is the page it was found on, and the raw text is the mailto form. The
    // e-mail test expects the bare address and that page back.
    void Mail(const std::string& raw, int32_t level) {
        auto link = std::make_unique<TOvelLink>("http://www.site.com/a.html");
        link->SetRawLink(raw);
        link->SetLevel(level);
        Engine.AddRestoredLink(std::move(link), kStatusEmail);
    }
    std::string Target() const { return (Work.Path() / "out.txt").string(); }

    // Engine is built from Loop, so Loop must be declared first and outlive it.
    TEventLoop Loop;
    TOvelDownload Engine{Loop};
    TTempDir Work;
};

TEST_F(TextExports, LinkListsHaveAHeaderPerChosenListInListOrder) {
    struct TCase {
        std::string Lists;
        std::string Expected;
    };
    // The third case names the lists in reverse and in mixed case; the file must still show Ready
    // before Ignored.
    const TCase cases[] = {
        {"ready,queue,failed,ignored",
         "[Links Ready]\n"
         "http://www.site.com/\n"
         "http://www.site.com/a.html\n"
         "[Queue Links]\n"
         "http://www.site.com/b.html\n"
         "[Failed Links]\n"
         "http://www.site.com/gone.html\n"
         "[Ignored Links]\n"
         "http://www.other.org/\n"},
        {"queue", "[Queue Links]\nhttp://www.site.com/b.html\n"},
        {"Ignored,READY",
         "[Links Ready]\nhttp://www.site.com/\nhttp://www.site.com/a.html\n[Ignored Links]\nhttp://www.other.org/\n"},
    };
    // Every case writes to the same file. The output for "queue" is shorter than the one before
    // it, so the exact comparison would show any old text left behind.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lists);
        std::vector<size_t> progress;
        const TTextExportResult result = WriteLinkLists(Engine, ParseLinkExportChoice(c.Lists), Target(),
                                                        [&](size_t written, size_t) { progress.push_back(written); });
        EXPECT_EQ(result.Error, "");
        EXPECT_EQ(ReadFileBytes(Target()), c.Expected);
        // Progress comes once per URL line and not for headers: the first case has nine lines in
        // the file but five calls.
        EXPECT_EQ(progress.size(), result.Lines);
    }
    EXPECT_THROW(ParseLinkExportChoice("ready,emails"), std::invalid_argument);
}

// The callback raises the flag once the first URL is written. It is read before the second, so
// a.html is left out, and so is the whole queue list with its header.
TEST_F(TextExports, CancelKeepsWhatWasWrittenAndFailuresAreSaid) {
    std::atomic<bool> cancel{false};
    const TTextExportResult cancelled = WriteLinkLists(Engine, ParseLinkExportChoice("ready,queue"), Target(),
                                                       [&](size_t written, size_t) { cancel = written == 1; }, &cancel);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_EQ(ReadFileBytes(Target()), "[Links Ready]\nhttp://www.site.com/\n");

    // The folder "missing" is never created here, so opening the file fails for both writers.
    const std::string nowhere = (Work.Path() / "missing" / "out.txt").string();
    EXPECT_NE(WriteLinkLists(Engine, ParseLinkExportChoice("ready"), nowhere).Error, "");
    EXPECT_NE(WriteEmails({"joe@site.com"}, nowhere).Error, "");
}

TEST_F(TextExports, EmailsAreCollectedWithLevelAndPageAndWrittenOneALine) {
    const std::vector<TEmailRow> rows = CollectEmails(Engine);
    // Fatal on purpose: the lines below index rows[1].
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Address, "ann@site.com");
    EXPECT_EQ(rows[1].Level, 2);
    EXPECT_EQ(rows[1].Page, "http://www.site.com/a.html");
    const TTextExportResult result = WriteEmails({rows[0].Address, rows[1].Address}, Target());
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(ReadFileBytes(Target()), "joe@site.com\nann@site.com\n");
}

}  // namespace
}  // namespace tessarine::testing
