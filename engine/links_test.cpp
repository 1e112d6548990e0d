/*
 * Checks the link lists through their public calls: adding, deleting, lookup by URL, handlers,
 * text lists and levels, and then the URL index, first by itself and then under a long random run.
 * The LinksLookup tests run once with an index and once without and expect the same positions from
 * both. Links come from MakeLink, which resolves the raw text against a page, so the expected URLs
 * depend on the folder of kPage.
 */
#include "engine/links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/test_util.h"

namespace tessarine {
namespace {

// Relative links resolve against the folder /a/ of this page: "x.htm" becomes /a/x.htm, while
// "/c.htm" stays at the root of the server.
const std::string kPage = "http://www.example.com/a/p.htm";

std::unique_ptr<TOvelLink> MakeLink(const std::string& raw, const std::string& page = kPage) {
    auto link = std::make_unique<TOvelLink>(page);
    link->SetRawLink(raw);
    return link;
}

// Lookups behave the same with and without an index.
class LinksLookup : public ::testing::TestWithParam<bool> {
protected:
    // The tests count on these positions: 0 is absolute, 1 has a query and a fragment, 2 is
    // relative, and 3 is a script link whose URL() is empty.
    LinksLookup() : List(GetParam()) {
        List.Add(MakeLink("http://www.example.com/Dir/Page.htm"));
        List.Add(MakeLink("/cgi/s.php?id=1#top"));
        List.Add(MakeLink("x.htm"));
        List.Add(MakeLink("javascript:go()"));
    }
    TOvelBaseLinks List;
};

// Scheme and server are found in any case; path and query name another
// resource in another case.
TEST_P(LinksLookup, CaseCountsInPathAndQueryOnly) {
    List.Add(MakeLink("http://www.example.com/dir/page.htm"));  // 4: /Dir/Page.htm in lower case
    const struct {
        const char* URL;
        int Mode0;  // IndexOfURL and FindLink(0)
        int Mode1;  // FindLink(1)
    } cases[] = {
        {"http://www.example.com/Dir/Page.htm", 0, 0},
        {"HTTP://WWW.EXAMPLE.COM/Dir/Page.htm", 0, 0},
        {"http://www.example.com/dir/page.htm", 4, 4},
        {"http://www.example.com/DIR/PAGE.HTM", -1, -1},
        {"http://www.example.com/a/x.htm", 2, 2},
        {"http://www.example.com/a/X.htm", -1, -1},
        {"http://www.example.com/cgi/s.php?id=1", 1, 1},
        {"http://WWW.Example.com/cgi/s.php?ID=1", -1, 1},
        {"http://www.example.com/CGI/s.php?id=1", -1, -1},
    };
    // "?ID=1" misses in mode 0, where the case of the query counts, and hits in mode 1, which
    // drops the query before comparing. "/CGI/" misses in both, because the path takes part in
    // both comparisons.
    for (const auto& c : cases) {
        EXPECT_EQ(List.IndexOfURL(c.URL), c.Mode0) << c.URL;
        EXPECT_EQ(List.FindLink(0, c.URL), c.Mode0) << c.URL;
        EXPECT_EQ(List.FindLink(1, c.URL), c.Mode1) << c.URL;
    }
}

TEST_P(LinksLookup, ModeOneIgnoresQueryAndFragment) {
    EXPECT_EQ(List.FindLink(0, "http://www.example.com/cgi/s.php?id=1"), 1);
    EXPECT_EQ(List.FindLink(0, "http://www.example.com/cgi/s.php?id=2"), -1);
    EXPECT_EQ(List.FindLink(1, "http://www.example.com/cgi/s.php?id=2"), 1);
    EXPECT_EQ(List.FindLink(1, "HTTP://WWW.example.com/cgi/s.php"), 1);
    // "s.php3" begins with the stored path and must still miss: the whole part before the query is
    // compared, not a prefix.
    EXPECT_EQ(List.FindLink(1, "http://www.example.com/cgi/s.php3"), -1);
}

TEST_P(LinksLookup, EmptyURLsNeverMatch) {
    EXPECT_EQ(List.Get(3)->URL(), "");
    // The script link at position 3 has an empty URL, so plain string equality would answer 3
    // here.
    EXPECT_EQ(List.FindLink(0, ""), -1);
    // Mode 1 cuts "?x=1" down to nothing, which must not match the empty URL either.
    EXPECT_EQ(List.FindLink(1, "?x=1"), -1);
}

TEST_P(LinksLookup, PositionsFollowDeletionAndChanges) {
    // The links behind the deleted one move down by one, so x.htm goes from 2 to 1.
    List.Delete(0);
    EXPECT_EQ(List.IndexOfURL("http://www.example.com/a/x.htm"), 1);
    // Renaming a link inside the list has to move its index entry too: the old URL stops matching
    // and the new one is found at the same position.
    List.Get(1)->SetRawLink("z.htm");
    EXPECT_EQ(List.IndexOfURL("http://www.example.com/a/x.htm"), -1);
    EXPECT_EQ(List.FindLink(0, "http://www.example.com/a/z.htm"), 1);
    // A new page changes the URL of a relative link although its raw text stays "z.htm": it moves
    // from /a/ to /b/.
    List.Get(1)->SetPage("http://www.example.com/b/p.htm");
    EXPECT_EQ(List.FindLink(0, "http://www.example.com/a/z.htm"), -1);
    EXPECT_EQ(List.FindLink(0, "http://www.example.com/b/z.htm"), 1);
}

TEST_P(LinksLookup, DeleteFirstRemovesTheFrontInOrderAndRenumbersTheRest) {
    std::vector<std::string> removed;
    List.OnLinkRemoved = [&](TOvelBaseLinks&, std::unique_ptr<TOvelLink> link) {
        // The link is already detached from the list when the handler receives it.
        EXPECT_EQ(link->Owner(), nullptr);
        removed.push_back(link->RawLink());
    };
    List.DeleteFirst(2);
    EXPECT_EQ(removed, (std::vector<std::string>{"http://www.example.com/Dir/Page.htm", "/cgi/s.php?id=1#top"}));
    EXPECT_EQ(List.IndexOfURL("http://www.example.com/Dir/Page.htm"), -1);
    // Two links left the front, so x.htm moves from 2 to 0.
    EXPECT_EQ(List.IndexOfURL("http://www.example.com/a/x.htm"), 0);
    EXPECT_EQ(List.Get(1)->RawLink(), "javascript:go()");
    List.DeleteFirst(10);  // more than there are
    EXPECT_EQ(List.Count(), 0);
    // Two links from the first call and the remaining two from the second.
    EXPECT_EQ(removed.size(), 4u);
}

// Bool() supplies false and true, so each TEST_P above runs twice.
INSTANTIATE_TEST_SUITE_P(IndexedOrNot, LinksLookup, ::testing::Bool());

TEST(Links, AddGetDeleteAndBadPositions) {
    TOvelBaseLinks list(false);
    EXPECT_EQ(list.Add(MakeLink("a.htm")), 0);
    EXPECT_EQ(list.Add(MakeLink("b.htm")), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(1)->Owner(), &list);
    // With two links the valid positions are 0 and 1. A position equal to the count and a negative
    // one both throw.
    EXPECT_THROW(list.Get(2), std::out_of_range);
    EXPECT_THROW(list.Delete(-1), std::out_of_range);
    list.Delete(0);
    EXPECT_EQ(list.Get(0)->RawLink(), "b.htm");
    // NewLink appends a link that the list owns and returns a plain pointer to it.
    TOvelLink* added = list.NewLink();
    EXPECT_EQ(added, list.Get(1));
    EXPECT_EQ(Query<IOvelBaseLinks>(&list), static_cast<IOvelBaseLinks*>(&list));
    // Query answers nullptr for an interface the object does not offer; a plain list has no level.
    EXPECT_EQ(Query<IOvelLevelLinks>(&list), nullptr);
}

TEST(Links, RemovedLinkGoesToTheHandler) {
    TOvelBaseLinks list(true);
    std::vector<std::unique_ptr<TOvelLink>> taken;
    list.OnLinkRemoved = [&](TOvelBaseLinks& from, std::unique_ptr<TOvelLink> link) {
        EXPECT_EQ(&from, &list);
        taken.push_back(std::move(link));
    };
    list.Add(MakeLink("a.htm"));
    list.Add(MakeLink("b.htm"));
    list.Add(MakeLink("c.htm"));
    list.Delete(1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]->RawLink(), "b.htm");  // alive: the handler owns it
    EXPECT_EQ(taken[0]->Owner(), nullptr);
    // Changing the URL of a released link must work without the list that used to index it.
    taken[0]->SetRawLink("still usable.htm");
    // Clear passes the remaining links through the same handler, so the number taken goes from one
    // to three.
    list.Clear();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[1]->RawLink(), "a.htm");  // first to last
    EXPECT_EQ(taken[2]->RawLink(), "c.htm");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOfURL("http://www.example.com/a/a.htm"), -1);
}

TEST(Links, FailingHandlersDoNotStopTheList) {
    TOvelBaseLinks list(true);
    // Both handlers throw, and the calls must still take full effect: Add returns its position and
    // Delete removes the link.
    list.OnLinkAdded = [](TOvelBaseLinks&, TOvelLink&) { throw std::runtime_error("added"); };
    list.OnLinkRemoved = [](TOvelBaseLinks&, std::unique_ptr<TOvelLink>) {
        throw std::runtime_error("removed");
    };
    EXPECT_EQ(list.Add(MakeLink("a.htm")), 0);
    // Source and target are the same list. Only the link present at the start is copied, which
    // gives two links and not an endless copying of copies.
    list.AddCopies(list);
    EXPECT_EQ(list.Count(), 2);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
}

TEST(Links, AddedHandlerMayUseTheList) {
    TOvelBaseLinks list(true);
    std::vector<int> found;
    list.OnLinkAdded = [&](TOvelBaseLinks& l, TOvelLink& link) {
        // The new link must already be findable at its position when the handler runs.
        found.push_back(l.FindLink(0, link.URL()));
        // Adding from inside the handler calls it again. The test for a count of one ends that
        // recursion: the outer call records 0, the nested one records 1 and adds nothing.
        if (l.Count() == 1) l.Add(MakeLink("second.htm"));
    };
    list.Add(MakeLink("first.htm"));
    EXPECT_EQ(found, (std::vector<int>{0, 1}));
    EXPECT_EQ(list.Count(), 2);
}

TEST(Links, AddCopies) {
    TOvelBaseLinks source(false);
    source.Add(MakeLink("a.htm"));
    source.Add(MakeLink("http://www.example.org/"));
    source.Get(0)->SetSize(10);
    TOvelBaseLinks target(true);
    // Added before the handler is set, so only the two copies are announced; they land at
    // positions 1 and 2.
    target.Add(MakeLink("z.htm"));
    int announced = 0;
    target.OnLinkAdded = [&](TOvelBaseLinks&, TOvelLink& link) {
        EXPECT_EQ(link.Owner(), &target);
        ++announced;
    };
    target.AddCopies(source);
    EXPECT_EQ(announced, 2);
    ASSERT_EQ(target.Count(), 3);
    // The target holds objects of its own with the properties carried over, here the size of 10,
    // and the source keeps its links.
    EXPECT_NE(target.Get(1), source.Get(0));
    EXPECT_EQ(target.Get(1)->Size(), 10);
    EXPECT_EQ(target.IndexOfURL("HTTP://WWW.EXAMPLE.ORG/"), 2);
    EXPECT_EQ(source.Count(), 2);
}

TEST(Links, LoadFromStrings) {
    TOvelBaseLinks list(true);
    list.Add(MakeLink("old.htm"));
    // Without a page, the empty line and the bare schemes are dropped, so two of the six lines
    // remain. The earlier "old.htm" is replaced, and the first link has its own URL as its page.
    list.LoadFromStrings({"http://", "", "http://www.example.com/", "ftp://", "https://", "https://a.b.c/x"},
                         "", 0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0)->Page(), "http://www.example.com/");
    EXPECT_EQ(list.Get(0)->URL(), "http://www.example.com/");
    EXPECT_EQ(list.Get(1)->URL(), "https://a.b.c/x");

    // The second load replaces the first again; its last argument becomes the level of the links.
    list.LoadFromStrings({"x.htm", "", "/y.htm"}, kPage, 4);
    ASSERT_EQ(list.Count(), 3);  // with a page, empty lines are links too
    EXPECT_EQ(list.Get(0)->URL(), "http://www.example.com/a/x.htm");
    EXPECT_EQ(list.Get(1)->URL(), "");
    EXPECT_EQ(list.Get(2)->URL(), "http://www.example.com/y.htm");
    EXPECT_EQ(list.Get(2)->Level(), 4);
}

TEST(Links, TextListKeepsFirstOfEachValue) {
    TOvelBaseLinks list(false);
    for (const char* raw :
         {"b.htm", "http://www.example.com/a/b.htm", "/c.htm", "b.htm", "#x", "mailto:m@x.y"}) {
        list.Add(MakeLink(raw));
    }
    // Six links give four URLs: "b.htm" twice and its absolute form share one, and "#x" resolves
    // to the page itself. The mail link contributes its bare address.
    EXPECT_EQ(list.TextList(tlkURL),
              (std::vector<std::string>{"http://www.example.com/a/b.htm", "http://www.example.com/c.htm",
                                        kPage, "m@x.y"}));
    EXPECT_EQ(list.TextList(tlkLocalLink), (std::vector<std::string>{"b.htm"}));
    EXPECT_EQ(list.TextList(tlkServerPath), (std::vector<std::string>{"/a/b.htm", "/c.htm"}));
}

TEST(Links, LevelLinks) {
    TOvelLevelLinks list(true);
    list.Add(MakeLink("a.htm"));
    // SetLevel also reaches the links that are already in the list.
    list.SetLevel(3);
    EXPECT_EQ(list.Get(0)->Level(), 3);
    list.AddWithLevel(MakeLink("b.htm"));
    EXPECT_EQ(list.Get(1)->Level(), 3);
    // Plain Add does not stamp the list's level on the link as AddWithLevel does, so this one
    // stays at 0.
    list.Add(MakeLink("c.htm"));
    EXPECT_EQ(list.Get(2)->Level(), 0);
    IOvelLevelLinks* level = Query<IOvelLevelLinks>(&list);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Level(), 3);
    EXPECT_NE(Query<IOvelBaseLinks>(&list), nullptr);
}

TEST(LinksIndex, OrderKeepsQueriesOfOnePathTogether) {
    // "?" sorts after "/", yet a URL with a query stays next to its path.
    const std::vector<std::string> sorted = {"A", "A#b", "a?Z", "A/B", "a/b?", "AB"};
    // "a?Z" comes before "A/B" because the parts before the query are compared first and "a" is a
    // prefix of "A/B". Comparing whole strings would put "/" (0x2F) ahead of "?" (0x3F). Each pair
    // is tried both ways round, so the sign must flip with the arguments.
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_LT(CompareLinkKeys(sorted[i], sorted[i + 1]), 0) << sorted[i] << " < " << sorted[i + 1];
        EXPECT_GT(CompareLinkKeys(sorted[i + 1], sorted[i]), 0);
    }
    EXPECT_EQ(CompareLinkKeys("http://X/a?q", "HTTP://x/a?q"), 0);
    EXPECT_NE(CompareLinkKeys("http://x/a?Q", "http://x/a?q"), 0);
    EXPECT_NE(CompareLinkKeys("http://x/A?q", "http://x/a?q"), 0);

    std::vector<std::unique_ptr<TOvelLink>> links;
    TLinksIndex index;
    // The links go in unsorted and without a list, so the order checked below comes from Entries
    // alone.
    for (const auto* raw : {"http://h/b", "http://h/a?z=1", "http://h/a/c", "http://h/A", "http://h/a#f"}) {
        links.push_back(MakeLink(raw));
        index.Insert(*links.back());
    }
    std::vector<std::string> order;
    for (const TOvelLink* link : index.Entries()) order.push_back(link->URL());
    // In a path "A" (0x41) sorts before "a" (0x61). "#f" (0x23) precedes "?z=1" (0x3F), and both
    // stay ahead of the longer path /a/c.
    EXPECT_EQ(order, (std::vector<std::string>{"http://h/A", "http://h/a#f", "http://h/a?z=1", "http://h/a/c",
                                               "http://h/b"}));
    index.Remove(*links[1]);
    index.Remove(*links[1]);  // not there any more: nothing happens
    EXPECT_EQ(index.Count(), 4);
    EXPECT_EQ(index.Search(1, "HTTP://H/b?z=2"), links[0].get());
    EXPECT_EQ(index.Search(1, "http://h/B?z=2"), nullptr);
    // The link with "#f" is still indexed, but mode 0 compares the whole URL, so its fragment
    // makes it a different one.
    EXPECT_EQ(index.Search(0, "http://h/a"), nullptr);
    EXPECT_EQ(index.Search(0, "http://H/A"), links[3].get());
    EXPECT_EQ(index.Search(0, "http://h/a?z=1"), nullptr);
}

// The index against a plain model through many inserts, removals and
// renames: block splits and block removal must keep every link findable.
TEST(LinksIndex, MatchesAModelUnderRandomChanges) {
    TOvelBaseLinks list(true);
    // The fixed seed repeats the same steps in every run, so a failure can be reproduced.
    std::mt19937 random(12345);
    // URLs n and n + 1500 differ only in the case of their file name.
    auto url = [&](int n) {
        // Numbers 0 to 2999 give 3000 distinct URLs: the case of the letter and n % 1500 together
        // determine n.
        return "http://www.example.com/d" + std::to_string(n % 97) + (n < 1500 ? "/p" : "/P") +
               std::to_string(n % 1500) + ".htm";
    };
    std::map<std::string, int> model;  // URL -> copies in the list
    auto key = [](const std::string& u) { return u; };
    for (int step = 0; step < 20000; ++step) {
        // Of ten actions six add, two delete and two rename, so the list gains about 0.4 links per
        // step and ends near 8000. With only 3000 URLs many are present several times.
        const int action = static_cast<int>(random() % 10);
        // An empty list forces an addition, because the other branches take a remainder by
        // Count().
        if (action < 6 || list.Count() == 0) {
            const std::string u = url(static_cast<int>(random() % 3000));
            list.Add(MakeLink(u));
            ++model[key(u)];
        } else if (action < 8) {
            const int position = static_cast<int>(random() % static_cast<unsigned>(list.Count()));
            // Copied before the deletion, since the link may be gone afterwards.
            const std::string u = list.Get(position)->URL();
            list.Delete(position);
            // An entry is erased when its last copy goes, so the presence of a key means that at
            // least one link has that URL; the check below depends on it.
            if (--model[key(u)] == 0) model.erase(key(u));
        } else {
            TOvelLink* link = list.Get(static_cast<int>(random() % static_cast<unsigned>(list.Count())));
            // A copy is needed here too, because SetRawLink changes the URL that the model has to
            // count down.
            const std::string before = link->URL();
            const std::string after = url(static_cast<int>(random() % 3000));
            link->SetRawLink(after);
            if (--model[key(before)] == 0) model.erase(key(before));
            ++model[key(after)];
        }
    }
    const auto check = [&] {
        for (int n = 0; n < 3000; ++n) {
            const std::string u = url(n);
            const int position = list.FindLink(0, u);
            // The model keeps no positions, so this compares presence only; the URL of the link
            // found is checked next.
            EXPECT_EQ(position >= 0, model.count(key(u)) == 1) << u;
            if (position >= 0) {
                EXPECT_EQ(key(list.Get(position)->URL()), key(u));
            }
        }
    };
    check();
    // Drained to a few links the index shrinks its tables; filled again it grows.
    while (list.Count() > 5) {
        const std::string u = list.Get(0)->URL();
        // Deleting at the front also renumbers the links that remain, so lookups must follow both
        // the shrinking tables and the moving positions.
        list.Delete(0);
        if (--model[key(u)] == 0) model.erase(key(u));
    }
    check();
    for (int n = 0; n < 500; ++n) {
        // The numbers run from 0 to 2495 in steps of five and so cover both cases of the file
        // name.
        list.Add(MakeLink(url(n * 5)));
        ++model[key(url(n * 5))];
    }
    check();
}

}  // namespace
}  // namespace tessarine
