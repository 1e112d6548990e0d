/*
 * Checks the saved form of a link list byte by byte, then a save and reload, then loading of
 * damaged text. The tests build their links through one helper and use lists of their own, so they
 * share no state.
 */
#include "engine/bulk_links.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tessarine {
namespace {

std::unique_ptr<TOvelLink> Link(const std::string& page, const std::string& raw, int level, TOvelPublishedTagsKind tag) {
    auto link = std::make_unique<TOvelLink>(page);
    link->SetRawLink(raw);
    link->SetLevel(level);
    link->SetTagKind(tag);
    return link;
}

// Pins the exact bytes, including the numbers of the tag kinds: 0 for eptAnchor and 17 for
// eptRedirect. A renumbered enumeration would fail here, as it would change the meaning of saved
// files.
TEST(BulkLinks, WritesTheFourFieldsPerLine) {
    TOvelBaseLinks links(false);
    links.Add(Link("http://www.site.com/a/", "b.html", 2, eptAnchor));
    links.Add(Link("http://www.site.com/r.html", "http://other.com/", 1, eptRedirect));
    // The literals are split after a mark where a hex digit follows, because "\xA4b" would be read
    // as one longer escape. Before "http" no split is needed, as h is not a hex digit.
    EXPECT_EQ(SaveBulkLinks(links),
              "2\xA4\xA4" "0\xA4\xA4http://www.site.com/a/\xA4\xA4" "b.html\r\n"
              "1\xA4\xA4" "17\xA4\xA4http://www.site.com/r.html\xA4\xA4http://other.com/\r\n");
    EXPECT_EQ(SaveBulkLinks(TOvelBaseLinks(false)), "");
}

TEST(BulkLinks, ReadsBackWhatItWrote) {
    TOvelBaseLinks saved(false);
    saved.Add(Link("http://www.site.com/a/", "../img/x.png", 3, eptImage));
    saved.Add(Link("http://www.site.com/a/", "odd\xA4\xA4raw", 1, eptAnchor));  // the mark inside the raw link
    saved.Add(Link("http://www.site.com/", "mailto:me@site.com", 1, eptAnchor));
    TOvelBaseLinks loaded(false);
    // Must be gone after loading; otherwise the count below would be 4.
    loaded.Add(Link("http://old/", "stale.html", 0, eptAnchor));
    ASSERT_EQ(LoadBulkLinks(SaveBulkLinks(saved), loaded), 3);
    ASSERT_EQ(loaded.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.Get(i)->Page(), saved.Get(i)->Page());
        EXPECT_EQ(loaded.Get(i)->RawLink(), saved.Get(i)->RawLink());
        EXPECT_EQ(loaded.Get(i)->Level(), saved.Get(i)->Level());
        EXPECT_EQ(loaded.Get(i)->TagKind(), saved.Get(i)->TagKind());
        // The URL is not among the saved fields, so this shows that the reloaded link arrives at
        // the same one.
        EXPECT_EQ(loaded.Get(i)->URL(), saved.Get(i)->URL());
    }
}

// Mixes usable and damaged lines, so a reader that stopped at the first bad line would miss the
// later links.
TEST(BulkLinks, SkipsDamagedLines) {
    TOvelBaseLinks loaded(false);
    const std::string bytes =
        "1\xA4\xA4" "0\xA4\xA4http://s.com/\xA4\xA4" "a.html\r\n"  // good
        "x\xA4\xA4" "0\xA4\xA4http://s.com/\xA4\xA4" "b.html\r\n"  // level not a number
        "1\xA4\xA4" "0\xA4\xA4http://s.com/\r\n"                     // three fields
        "\r\n"
        "2\xA4\xA4" "99\xA4\xA4http://s.com/\xA4\xA4" "c.html\n"     // unknown tag kind, bare LF
        "3\xA4\xA4" "1\xA4\xA4http://s.com/\xA4\xA4" "d.html";       // no line end
    // The first, the fifth and the last line survive; the blank one is not counted.
    EXPECT_EQ(LoadBulkLinks(bytes, loaded), 3);
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Get(0)->RawLink(), "a.html");
    // The number 99 lies beyond the enumeration, which costs the tag kind but not the link.
    EXPECT_EQ(loaded.Get(1)->TagKind(), eptUnknown);
    EXPECT_EQ(loaded.Get(2)->Level(), 3);
    // Empty input adds nothing yet still clears the three links loaded before.
    EXPECT_EQ(LoadBulkLinks("", loaded), 0);
    EXPECT_EQ(loaded.Count(), 0);
}

}  // namespace
}  // namespace tessarine
