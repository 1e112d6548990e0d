/*
 * Checks how a link turns its page and raw text into a cleaned raw link, a kind, a URL and two
 * path forms, and when these are worked out again. Tables of literal inputs and results drive the
 * first two tests through MakeLink; the later ones change one link step by step. The copy test
 * also puts a link into an indexed list, and the last test reaches a link through its interface.
 */
#include "engine/link.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/links.h"

namespace tessarine {
namespace {

// The query and fragment are there to show that they do not leak into resolved links: "x.htm"
// becomes ".../a/x.htm". Only the "#top" case expects this text back whole.
const std::string kPage = "http://www.example.com/a/p.htm?q=1#f";

std::unique_ptr<TOvelLink> MakeLink(const std::string& page, const std::string& raw) {
    auto link = std::make_unique<TOvelLink>(page);
    link->SetRawLink(raw);
    return link;
}

TEST(Link, RawLinkCleanUp) {
    // One leading "./" is dropped, not all: "././x.htm" keeps its second. The row with control
    // bytes passes the length 8 because the text holds a zero byte, at which a plain literal would
    // end. In the last row the path loses its "./" while the "../c" in the query stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"./page.htm", "page.htm"},
        {"\"page.htm\"", "page.htm"},
        {"\"'page.htm'\"", "page.htm"},
        {"'./x.htm'", "./x.htm"},  // "./" goes before the quotes do
        {"././x.htm", "./x.htm"},
        {"\"", ""},
        {"", ""},
        // Control bytes are encoded once; absolute links lose their dot segments.
        {std::string("x\0y\x01.htm", 8), "x%00y%01.htm"},
        {"x%00y.htm", "x%00y.htm"},
        {"http://www.example.com/rel/k40/../../etc/passwd", "http://www.example.com/etc/passwd/"},
        {"http://www.example.com/a/./b.htm?p=../c", "http://www.example.com/a/b.htm?p=../c"},
    };
    for (const auto& [raw, clean] : cases) {
        EXPECT_EQ(MakeLink(kPage, raw)->RawLink(), clean) << raw;
    }
}

TEST(Link, DerivedValuesByKind) {
    // An empty string here is an expected result and is compared like the others.
    struct Case {
        std::string Raw;
        TOvelLinkKind Kind;
        std::string Url;
        std::string LocalLink;
        std::string ServerPath;
    };
    // From "/a/p.htm", "../b/" climbs out of "/a/" and gives "/b/". An absolute link on the page's
    // host gets a LocalLink ("../b/c.htm"), one on another host gets none. The mail URL loses both
    // its scheme and "?subject=hi". Three quotes clean up to nothing, which counts as lkEmpty.
    const std::vector<Case> cases = {
        {"x.htm", lkRelative, "http://www.example.com/a/x.htm", "x.htm", ""},
        {"../b/", lkRelative, "http://www.example.com/b/", "../b/", ""},
        {"/img/i.gif", lkRootRelative, "http://www.example.com/img/i.gif", "", "/img/i.gif"},
        {"http://www.example.com/b/c.htm", lkAbsolute, "http://www.example.com/b/c.htm", "../b/c.htm",
         "/b/c.htm"},
        {"HTTP://Other.org/Y.htm", lkAbsolute, "HTTP://Other.org/Y.htm", "", "/Y.htm"},
        {"ftp.example.org/f.zip", lkFTP, "ftp.example.org/f.zip", "", ""},
        {"mailto:someone@example.com?subject=hi", lkMail, "someone@example.com", "", ""},
        {"javascript:go('a.htm')", lkScript, "", "", ""},
        {"#top", lkAnchor, kPage, "", ""},
        {"\"\"\"", lkEmpty, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto link = MakeLink(kPage, c.Raw);
        EXPECT_EQ(link->LinkKind(), c.Kind) << c.Raw;
        EXPECT_EQ(link->URL(), c.Url) << c.Raw;
        EXPECT_EQ(link->LocalLink(), c.LocalLink) << c.Raw;
        EXPECT_EQ(link->ServerPath(), c.ServerPath) << c.Raw;
    }
}

// One object is used throughout, so a URL kept from an earlier page or raw link would show. The
// last raw link is absolute, so the kind has to change along with the URL.
TEST(Link, ChangingPageOrRawLinkRecomputesTheURL) {
    auto link = MakeLink("http://www.example.com/a/p.htm", "x.htm");
    EXPECT_EQ(link->URL(), "http://www.example.com/a/x.htm");
    link->SetPage("http://www.example.com/b/p.htm");
    EXPECT_EQ(link->URL(), "http://www.example.com/b/x.htm");
    link->SetRawLink("y.htm");
    EXPECT_EQ(link->URL(), "http://www.example.com/b/y.htm");
    link->SetRawLink("http://www.example.org/");
    EXPECT_EQ(link->LinkKind(), lkAbsolute);
    EXPECT_EQ(link->URL(), "http://www.example.org/");
}

TEST(Link, KindIsSetOnceBothPageAndRawLinkAreKnown) {
    TOvelLink link;
    link.SetRawLink("http://www.example.org/x.htm");
    EXPECT_EQ(link.LinkKind(), lkRelative);  // no page yet: unchanged
    // The page arrives second here, so the kind must be judged from the raw link stored before it.
    link.SetPage("http://www.example.com/");
    EXPECT_EQ(link.LinkKind(), lkAbsolute);
    link.SetRawLink("");
    EXPECT_EQ(link.LinkKind(), lkAbsolute);  // empty raw link: unchanged
}

TEST(Link, CopyTakesEveryFieldButTheList) {
    TOvelBaseLinks list(true);
    int node = 0;
    // The quotes make the copy's raw link show the cleaned text, not what was passed in.
    auto source = MakeLink(kPage, "\"'x.htm'\"");
    source->SetAuxText1("a1");
    source->SetAuxText2("a2");
    source->SetContentType("text/html");
    source->SetErrorText("404");
    source->SetReason("why");
    // 45000.5 has an exact binary form, so comparing with plain equality works.
    source->SetLastModified(45000.5);
    source->SetLevel(3);
    source->SetAuxByte(7);
    source->SetSize(1234);
    source->SetTagKind(eptImage);
    source->SetUserData(&node);
    // Add takes over the link and leaves `source` null, so the checks go through the list's
    // pointer.
    TOvelLink* inList = list.Get(list.Add(std::move(source)));

    const TOvelLink copy(*inList);
    EXPECT_EQ(copy.Owner(), nullptr);
    EXPECT_EQ(copy.Page(), kPage);
    EXPECT_EQ(copy.RawLink(), "x.htm");
    EXPECT_EQ(copy.URL(), inList->URL());
    EXPECT_EQ(copy.AuxText1(), "a1");
    EXPECT_EQ(copy.AuxText2(), "a2");
    EXPECT_EQ(copy.ContentType(), "text/html");
    EXPECT_EQ(copy.ErrorText(), "404");
    EXPECT_EQ(copy.Reason(), "why");
    EXPECT_EQ(copy.LastModified(), 45000.5);
    EXPECT_EQ(copy.Level(), 3);
    EXPECT_EQ(copy.AuxByte(), 7);
    EXPECT_EQ(copy.Size(), 1234);
    EXPECT_EQ(copy.TagKind(), eptImage);
    EXPECT_EQ(copy.UserData(), &node);
    EXPECT_EQ(copy.LinkKind(), lkRelative);
}

TEST(Link, PluginInterface) {
    TOvelLink link(kPage);
    // The interface pointer refers to `link` itself: what is set through one is read back through
    // the other.
    IOvelLink* plugin = Query<IOvelLink>(&link);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(IOvelLink::IID.ToString(), "{C0751B90-D274-5703-89DF-AD15169CAD98}");
    // An interface the object does not implement gives null.
    EXPECT_EQ(Query<IOvelBaseLinks>(&link), nullptr);
    plugin->SetRawLink("./b.htm");
    plugin->SetReason("Ignored");
    EXPECT_EQ(link.RawLink(), "b.htm");
    EXPECT_EQ(plugin->URL(), "http://www.example.com/a/b.htm");
    EXPECT_EQ(link.Reason(), "Ignored");
}

}  // namespace
}  // namespace tessarine
