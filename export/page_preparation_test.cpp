/*
 * Checks how PrepareContent rewrites the links of a stored page and how IsAbsoluteLinkText judges
 * a link's text. The fixture stores an HTML page, an empty HTML page and a picture and adds them
 * to the export list; the tests then load and prepare one of them by its index and look at the
 * output. The page also links to an address that is not in the list, so exported and unexported
 * targets meet in one document.
 */
#include "export/page_preparation.h"

#include <gtest/gtest.h>

#include "export/export_test_util.h"

namespace tessarine {
namespace {

using testing::StoredPage;
using testing::TFilledDocument;

constexpr const char* kPage = "http://www.example.com/docs/a/page.html";
constexpr const char* kOther = "http://www.example.com/docs/b/other.html";
constexpr const char* kPicture = "http://www.example.com/img/pic.gif";
constexpr const char* kOnline = "http://www.example.com/search.php?q=1&x=2";

class PrepareContentTest : public ::testing::Test {
protected:
    TFilledDocument Store;
    TOvelDepFiles Files;

    void SetUp() override {
        // The page's own bytes hold an A4 A4 pair (the UTF-8 of U+0924 is E0 A4 A4).
        Store.Put(kPage, "text/html; charset=utf-8",
                  StoredPage(kPage, {kOther, kOnline, "mailto:ann@example.com", kPicture},
                             {"<p>\xE0\xA4\xA4</p><a href=\"", "@0", "#top\">o</a><a href=\"", "@1",
                              "\">s</a><a href=\"", "@2", "\">m</a><img src=\"", "@3", "\">"}));
        Store.Put(kOther, "TEXT/HTML", "");
        // The length is given because the bytes hold a NUL: 6 for GIF89a, 2 for the A4 pair, then
        // the NUL and the x make 10. Without it the string would end at the NUL.
        Store.Put(kPicture, "image/gif", std::string("GIF89a\xA4\xA4\0x", 10));
        // The order fixes the indexes the tests use: kPage is 0, kOther 1 and kPicture 2.
        for (const char* url : {kPage, kOther, kPicture}) Files.Add(&Store.Document(), nullptr, url);
    }

    std::string Prepared(int index, const TDeployTranslation& translation = {}) {
        TOvelDepFile& file = Files.Get(index);
        EXPECT_TRUE(file.LoadContent());
        PrepareContent(file, Files, translation);
        return file.Output;
    }
};

TEST_F(PrepareContentTest, LinksExportedFilesRelativelyAndKeepsTheRestOnline) {
    const std::string saved = "<!-- saved from url=\"" + std::string(kPage) + "\" using Tessarine -->\r";
    // The page lies in docs/a, so docs/b is one folder up and img two. The unexported address
    // stays whole, with its & escaped for the attribute.
    EXPECT_EQ(Prepared(0), saved +
                               "<p>\xE0\xA4\xA4</p><a href=\"../b/other.html#top\">o</a>"
                               "<a href=\"http://www.example.com/search.php?q=1&amp;x=2\">s</a>"
                               "<a href=\"mailto:ann@example.com\">m</a><img src=\"../../img/pic.gif\">");
}

TEST_F(PrepareContentTest, TranslationSettingsDecideTheLinks) {
    struct TCase {
        const char* Name;
        bool ResourceMode;
        TDeployTranslation Translation;
        const char* OtherLink;
        const char* PictureLink;
    };
    // In resource mode a link is 2000 plus the index of its target, so kOther at 1 gives 2001 and
    // kPicture at 2 gives 2002.
    const TCase cases[] = {
        {"resource mode numbers the files", true, {}, "2001#top", "2002"},
        {"followed links online", false, {true, eltOnline, eltOnline}, "http://www.example.com/docs/b/other.html#top",
         "http://www.example.com/img/pic.gif"},
        {"translation off", false, {false, EltOffline, EltOffline}, "http://www.example.com/docs/b/other.html#top",
         "http://www.example.com/img/pic.gif"},
        {"unfollowed offline keeps online addresses", false, {true, EltOffline, EltOffline}, "../b/other.html#top",
         "../../img/pic.gif"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one Files, so each must set the mode again or it would keep that of the
        // case before.
        Files.ResourceMode = c.ResourceMode;
        const std::string output = Prepared(0, c.Translation);
        EXPECT_NE(output.find(std::string("href=\"") + c.OtherLink + "\""), std::string::npos) << output;
        EXPECT_NE(output.find(std::string("src=\"") + c.PictureLink + "\""), std::string::npos) << output;
        EXPECT_NE(output.find("search.php?q=1&amp;x=2"), std::string::npos) << output;
    }
}

TEST_F(PrepareContentTest, OtherFilesAndEmptyPagesAreCopiedByteForByte) {
    // The A4 pair and the NUL must survive, and neither file may gain the "saved from" line, not
    // even the empty one that is HTML by type.
    EXPECT_EQ(Prepared(2), std::string("GIF89a\xA4\xA4\0x", 10));
    EXPECT_EQ(Prepared(1), "");
}

TEST(IsAbsoluteLinkText, KnowsTheSchemes) {
    for (const char* text : {"http://a", "HTTPS://a", "ftp://a", "\"http://a\"", "Ftp.example.com/x"}) {
        EXPECT_TRUE(IsAbsoluteLinkText(text)) << text;
    }
    // A scheme alone is not enough (mailto, javascript), and neither is a bare "ftp" prefix, as
    // ftpx shows.
    for (const char* text : {"mailto:a@b", "page.html", "", "javascript:x()", "ftpx://a"}) {
        EXPECT_FALSE(IsAbsoluteLinkText(text)) << text;
    }
}

}  // namespace
}  // namespace tessarine
