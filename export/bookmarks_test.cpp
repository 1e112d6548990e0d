/*
 * Pins down how bookmarks are saved, collected and exported. The tree tests save a tree, read it
 * back and load damaged data. The BookmarksExport tests fill a document store and a matching list
 * of downloaded URLs, then check which URLs a tree leads to and the exact lines built from it as a
 * page or a contents file. Most of them share SampleTree, so changing its order or captions
 * changes the expected item numbers and lines further down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "export/bookmark_tree.h"
#include "export/bookmarks_page.h"
#include "export/export_test_util.h"

namespace tessarine {
namespace {

using testing::StoredPage;
using testing::TFilledDocument;
using TNode = TOvelBookmarkNode;

constexpr const char* kIntro = "http://www.example.com/intro.html";
constexpr const char* kPicture = "http://www.example.com/pic.png";
constexpr const char* kStyle = "http://www.example.com/site.css";
constexpr const char* kNext = "http://www.example.com/next.html";

// The prefix is what makes a bookmark offline; without it the address is taken as an outside link,
// as with Elsewhere below.
std::string Offline(const std::string& url) { return std::string(kOfflineBookmarkPrefix) + url; }

// Depth first the nodes count Docs 0, Intro 1, Empty 2, Elsewhere 3 and Missing 4, the numbers the
// page test expects. Missing is offline, yet its page is never put among the downloaded ones.
TOvelBookmarkTree SampleTree() {
    TOvelBookmarkTree tree;
    tree.Nodes() = {
        TNode::MakeFolder("Docs", {TNode::MakeBookmark("Intro", Offline(kIntro)),
                                   TNode::MakeFolder("Empty"),
                                   TNode::MakeBookmark("Elsewhere", "http://other.example.org/")}),
        TNode::MakeBookmark("Missing", Offline("http://www.example.com/not-downloaded.html")),
    };
    return tree;
}

// Matches a whole line exactly, wherever it stands, so a test can check one line without fixing
// the rest of the page.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(BookmarkTree, SavedTreeReadsBack) {
    TOvelBookmarkTree tree = SampleTree();
    // Adds a third level and a caption with UTF-8 bytes above 127, so the round trip covers
    // nesting and text outside ASCII.
    tree.Nodes()[0].Children.push_back(TNode::MakeFolder("Deep", {TNode::MakeBookmark("\xC3\xA9t\xC3\xA9", "x")}));
    const std::string stream = tree.SaveToStream();
    // The length is given because the bytes contain zeros; built from the literal alone, the
    // string would end before the first zero, after three bytes.
    EXPECT_EQ(stream.substr(0, 16), std::string("\x45\x20\x56\x00\x54\x00\x02\x00\x20\x00\x46\x20\x02\x00\x00\x00", 16));
    TOvelBookmarkTree read;
    read.LoadFromStream(stream);
    EXPECT_EQ(read.Nodes(), tree.Nodes());

    // A damaged stream is refused and leaves the tree as it was.
    for (size_t cut : {size_t{5}, size_t{20}, stream.size() - 3}) {
        // The cuts fall inside the sixteen bytes checked above, shortly after them, and three
        // bytes before the end, so damage is met both early and when nearly the whole tree has
        // been read.
        EXPECT_THROW(read.LoadFromStream(stream.substr(0, cut)), EBookmarkStreamError) << cut;
        EXPECT_EQ(read.Nodes(), tree.Nodes());
    }
}

TEST(BookmarkTree, DamagedArchiveEntryGivesAnEmptyTree) {
    struct TReader final : IDownloadArchiveReader {
        // Unset stands for an archive without the entry; once set, these bytes are returned for
        // whatever name is asked.
        std::optional<std::string> Bytes;
        std::optional<std::string> Read(std::string_view) override { return Bytes; }
    } archive;
    TOvelBookmarkTree tree = SampleTree();
    // Set beforehand so that the check after the load proves the flag is cleared even when the
    // archive has no entry.
    tree.SetChanged(true);
    tree.LoadFromArchive(archive, "Bookmarks.dat");  // no entry: unchanged
    EXPECT_FALSE(tree.Empty());
    EXPECT_FALSE(tree.Changed());
    archive.Bytes = "not a tree";
    tree.LoadFromArchive(archive, "Bookmarks.dat");
    // Unlike LoadFromStream, which throws and keeps the old nodes, loading a bad entry from an
    // archive drops them and lets no exception out.
    EXPECT_TRUE(tree.Empty());
}

// Store and Downloaded must agree: a URL is looked up in Downloaded, while its content type and
// stored header come from Store.
class BookmarksExport : public ::testing::Test {
protected:
    TFilledDocument Store;
    TDownloadedURLs Downloaded;

    void SetUp() override {
        // The five links are separate cases for the collector: the picture and the style sheet are
        // downloaded resources, kNext is downloaded but HTML, gone.png is not downloaded, and the
        // mailto address is no page at all.
        Store.Put(kIntro, "text/html",
                  StoredPage(kIntro, {kPicture, kNext, kStyle, "http://www.example.com/gone.png", "mailto:a@b.c"},
                             {"<img src=\"", "@0", "\"><a href=\"", "@1", "\">"}));
        Store.Put(kNext, "text/html", StoredPage(kNext, {}, {"next"}));
        Store.Put(kPicture, "image/png", "PNG");
        Store.Put(kStyle, "text/css", "p{}");
        for (const char* url : {kIntro, kNext, kPicture, kStyle}) Downloaded.Add(url);
    }
};

TEST_F(BookmarksExport, OfflineBookmarksBringTheirPagesAndResources) {
    TOvelBookmarkTree tree = SampleTree();
    // The same page again, its address in other case: the engine's lists compare without case.
    tree.Nodes().push_back(TNode::MakeBookmark("Picture", Offline("HTTP://WWW.EXAMPLE.COM/pic.png")));
    // Intro brings itself, then the picture and the style sheet in the order of its header; kNext
    // is left out as HTML. Elsewhere is not offline and Missing is not downloaded. The last
    // bookmark yields the picture again, in the spelling of the downloaded URL rather than its
    // own.
    const std::vector<std::string> expected = {kIntro, kPicture, kStyle, kPicture};
    EXPECT_EQ(CollectOfflineUrls(tree, Downloaded, Store.Document(), true), expected);
    EXPECT_EQ(CollectOfflineUrls(tree, Downloaded, Store.Document(), false),
              (std::vector<std::string>{kIntro, kPicture}));
}

TEST_F(BookmarksExport, PageLinksBookmarksToTheExportedFiles) {
    TOvelDepFiles files;
    // The picture goes in first so that Intro gets index 1, which makes its number in resource
    // mode 2000 + 1 = 2001.
    files.Add(&Store.Document(), nullptr, kPicture);
    files.Add(&Store.Document(), nullptr, kIntro);
    const TOvelBookmarkTree tree = SampleTree();

    std::vector<std::string> page = BuildBookmarksPage(tree, "Site", files, true);
    EXPECT_EQ(page[0], "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">");
    EXPECT_TRUE(HasLine(page, "<TITLE>Site Bookrmarks</TITLE>"));
    EXPECT_TRUE(HasLine(page, "var imgBookOpen  = 'bookopen.gif'"));
    // The arguments are the item's depth-first number, the block it belongs to, its caption and
    // its target. Top-level items go in parentdiv, children of item 0 in div_sub_0, and a folder
    // has the target none.
    EXPECT_TRUE(HasLine(page, "addItem(0, \"parentdiv\", \"Docs\", \"none\");"));
    EXPECT_TRUE(HasLine(page, "addItem(1, \"div_sub_0\", \"Intro\", \"http/www.example.com/intro.html\");"));
    EXPECT_TRUE(HasLine(page, "addItem(2, \"div_sub_0\", \"Empty\", \"none\");"));
    EXPECT_TRUE(HasLine(page, "addItem(3, \"div_sub_0\", \"Elsewhere\", \"http://other.example.org/\");"));
    // With no exported file to link to, the bookmark falls back to its project URL, without the
    // offline prefix.
    EXPECT_TRUE(HasLine(page, "addItem(4, \"parentdiv\", \"Missing\", "
                              "\"http://www.example.com/not-downloaded.html\");"));
    EXPECT_EQ(page.back(), "</HTML>");

    // Only the flag changes; the same list now gives numbers instead of paths, for pictures as
    // well as pages.
    files.ResourceMode = true;
    page = BuildBookmarksPage(tree, "Site", files, true);
    EXPECT_TRUE(HasLine(page, "var imgBookOpen  = '994'"));
    EXPECT_TRUE(HasLine(page, "addItem(1, \"div_sub_0\", \"Intro\", \"2001\");"));
}

TEST_F(BookmarksExport, CaptionsCannotBreakThePage) {
    TOvelBookmarkTree tree;
    // The caption holds a quote, a closing script tag, a backslash, a two-byte character and a
    // four-byte one.
    tree.Nodes() = {TNode::MakeBookmark("a\"b</script><b>\\ \xC3\xA9\xF0\x9F\x93\x96", "javascript:'x'")};
    const std::vector<std::string> page = BuildBookmarksPage(tree, "<Site> & \xC3\xA9", TOvelDepFiles(), true);
    // The title is markup, so it uses decimal character references, where the captions below use
    // script escapes.
    EXPECT_TRUE(HasLine(page, "<TITLE>&#60;Site&#62; &#38; &#233; Bookrmarks</TITLE>"));
    // Script escapes hold 16 bits, so U+1F4D6 needs a surrogate pair: less 0x10000 it is 0xF4D6,
    // whose upper bits give D83D and whose lower ten give DCD6.
    EXPECT_TRUE(HasLine(page, "addItem(0, \"parentdiv\", "
                              "\"a\\u0022b\\u003C/script\\u003E\\u003Cb\\u003E\\u005C \\u00E9\\uD83D\\uDCD6\", "
                              "\"javascript:\\u0027x\\u0027\");"));
    for (const std::string& line : page) {
        // Without the cast, a byte above 127 would be negative where char is signed and would pass
        // the test.
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }))
            << line;
    }
}

TEST_F(BookmarksExport, ContentsFileListsTheTree) {
    TOvelDepFiles files;
    files.Add(&Store.Document(), nullptr, kIntro);
    const std::vector<std::string> contents = BuildBookmarksPage(SampleTree(), "Site", files, false);
    const std::vector<std::string> expected = {
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">",
        "<HTML>",
        "<HEAD>",
        "<meta name=\"GENERATOR\" content=\"Brackenmoor Tessarine\">",
        "<!-- Sitemap 1.0 -->",
        "</HEAD><BODY>",
        "<OBJECT type=\"text/site properties\">",
        "</OBJECT>",
        "<UL>",
        "<LI> <OBJECT type=\"text/sitemap\">",
        "<param name=\"Name\" value=\"Docs\">",
        "</OBJECT>",
        "<UL>",
        "<LI><OBJECT type=\"text/sitemap\">",
        "<param name=\"Name\" value=\"Intro\">",
        "<param name=\"Local\" value=\"http/www.example.com/intro.html\">",
        "</OBJECT>",
        "</UL>",
        "<UL>",
        "<LI> <OBJECT type=\"text/sitemap\">",
        "<param name=\"Name\" value=\"Empty\">",
        "</OBJECT>",
        "</UL>",
        "<UL>",
        "<LI><OBJECT type=\"text/sitemap\">",
        "<param name=\"Name\" value=\"Elsewhere\">",
        "<param name=\"Local\" value=\"http://other.example.org/\">",
        "</OBJECT>",
        "</UL>",
        "</UL>",
        "<UL>",
        "<LI><OBJECT type=\"text/sitemap\">",
        "<param name=\"Name\" value=\"Missing\">",
        "<param name=\"Local\" value=\"http://www.example.com/not-downloaded.html\">",
        "</OBJECT>",
        "</UL>",
        "</UL>",
        "</BODY></HTML>",
    };
    // Compares the whole list, so order and spacing count too: a folder's item has a space after
    // LI and only a Name, a bookmark's has no space and also a Local.
    EXPECT_EQ(contents, expected);
}

TEST(BookmarkImages, AreGifPictures) {
    std::map<int, std::string> names;
    for (const TBookmarkImage& image : BookmarkImages()) {
        EXPECT_EQ(image.Bytes.substr(0, 6), "GIF89a") << image.FileName;
        // A GIF file ends with the trailer byte 0x3B, which is the semicolon.
        EXPECT_EQ(image.Bytes.back(), ';') << image.FileName;
        // Keyed by number, so the order of the pictures in the list does not matter to the
        // comparison.
        names[image.Resource] = std::string(image.FileName);
    }
    EXPECT_EQ(names, (std::map<int, std::string>{
                         {994, "bookopen.gif"}, {995, "book.gif"}, {996, "minus.gif"}, {997, "page.gif"}, {998, "plus.gif"}}));
}

}  // namespace
}  // namespace tessarine
