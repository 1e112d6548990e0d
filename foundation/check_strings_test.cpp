/*
 * Tests two list classes: the check-marked string list with its text form, lookup, copying and
 * bounds, and the authorizations list with its lookup by address and its copying. Most tests build
 * a small list by hand and compare indexes or values, so the order of the Add calls decides the
 * expected numbers. The tables of cases name the input in the failure message, which tells the
 * failing row apart.
 */
#include "foundation/authorizations.h"
#include "foundation/check_strings.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessarine {
namespace {

// Flattens the list to plain values so that one comparison covers both count and order; check
// marks are not part of it.
std::vector<std::string> Values(const TCheckStrings& list) {
    std::vector<std::string> values;
    for (int i = 0; i < list.Count(); ++i) values.push_back(list.Get(i).Value());
    return values;
}

TEST(CheckStrings, TextSplitsAtSemicolonsAndReadsBackWithATrailingOne) {
    struct TCase {
        const char* Text;
        std::vector<std::string> Values;
        const char* ReadBack;
    };
    // The rows separate an empty text, which gives no entry, from a lone ";", which gives one
    // empty entry. "abc;def" with and without the final ";" must give the same list, and "a;;b"
    // must keep its empty middle value.
    const TCase cases[] = {
        {"", {}, ""},
        {"abc", {"abc"}, "abc;"},
        {"abc;def", {"abc", "def"}, "abc;def;"},
        {"abc;def;", {"abc", "def"}, "abc;def;"},
        {"a;;b", {"a", "", "b"}, "a;;b;"},
        {";", {""}, ";"},
    };
    for (const auto& c : cases) {
        TCheckStrings list;
        // An entry present beforehand shows that SetText replaces the content and does not append
        // to it.
        list.Add("stale");
        list.SetText(c.Text);
        EXPECT_EQ(Values(list), c.Values) << c.Text;
        EXPECT_EQ(list.Text(), c.ReadBack) << c.Text;
        for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(list.Get(i).Checked());
    }
}

TEST(CheckStrings, IndexOfCheckedIgnoresCaseAndUncheckedEntries) {
    TCheckStrings list;
    // Entries 0 and 1 differ only in case and check mark, so the expected index 1 proves that the
    // unchecked one is passed over.
    list.Add("Images").SetChecked(false);
    list.Add("images");
    list.Add("Video");
    EXPECT_EQ(list.IndexOfChecked("IMAGES"), 1);
    EXPECT_EQ(list.IndexOfChecked("video"), 2);
    list.Get(1).SetChecked(false);
    EXPECT_EQ(list.IndexOfChecked("images"), -1);  // present but unchecked
    EXPECT_EQ(list.IndexOfChecked("audio"), -1);

    // The source has entries 0 and 1 unchecked at this point, so finding "images" at 0 in the copy
    // can only come from the marks being set anew.
    TCheckStrings copy;
    copy.Assign(list);
    EXPECT_EQ(Values(copy), Values(list));
    EXPECT_EQ(copy.IndexOfChecked("images"), 0);  // Assign checks every entry

    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    // Two entries are left after the deletion, so 2 is the first index past the end.
    EXPECT_THROW(list.Get(2), std::out_of_range);
    EXPECT_THROW(list.Delete(-1), std::out_of_range);
    // A plain base object is not a TCheckStrings, so Assign hands it to the base class, which
    // throws.
    EXPECT_THROW(copy.Assign(TPersitentInterfaced()), std::invalid_argument);
    EXPECT_EQ(Query<TCheckStrings>(&copy), &copy);
    EXPECT_EQ(Query<TCheckString>(&copy), nullptr);
}

TEST(Authorizations, IndexOfAddressComparesServers) {
    TAuthorizations logins;
    auto add = [&](const char* address, bool enabled) {
        TAuthorization& login = logins.Add();
        login.SetAddress(address);
        login.SetUser("user");
        login.SetEnabled(enabled);
    };
    // The first two logins share an address and differ only in the enabled flag, so the same query
    // must give 0 or 1 depending on EnabledOnly.
    add("http://example.com", false);        // 0
    add("http://example.com", true);         // 1
    add("https://secure.example.org", true); // 2
    add("ftp://files.example.net", true);    // 3

    struct TCase {
        const char* Address;
        bool EnabledOnly;
        int Index;
    };
    const TCase cases[] = {
        {"HTTP://www.example.com/some/page.html", false, 0},  // "www." completed, scheme case
        {"HTTP://www.example.com/some/page.html", true, 1},   // disabled one skipped
        {"http://example.com", true, 1},
        {"https://example.com/", true, -1},                    // the scheme counts
        {"https://SECURE.example.org/a?b", true, 2},
        {"ftp://files.example.net/pub/x.zip", true, 3},
        {"http://other.example.com/", false, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(logins.IndexOfAddress(c.Address, c.EnabledOnly), c.Index) << c.Address;
}

TEST(Authorizations, AssignCopiesAndNothingClears) {
    TAuthorizations logins;
    TAuthorization& login = logins.Add();
    login.SetAddress("http://a.example.com");
    login.SetUser("u");
    login.SetPassword("p");
    login.SetEnabled(true);

    TAuthorizations copy;
    // This entry must be gone after Assign; the count of 1 below would be 2 if the copy were
    // appended.
    copy.Add();
    copy.Assign(logins);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Get(0).Address(), "http://a.example.com");
    EXPECT_EQ(copy.Get(0).Password(), "p");
    EXPECT_TRUE(copy.Get(0).Enabled());
    // Different addresses show that the copy holds its own entry, so clearing it below leaves the
    // source alone.
    EXPECT_NE(&copy.Get(0), &logins.Get(0));

    // Assigning null resets the fields but leaves the entry in the list; only the Delete below
    // removes it.
    copy.Get(0).Assign(nullptr);
    EXPECT_EQ(copy.Get(0).Address(), "");
    EXPECT_EQ(copy.Get(0).User(), "");
    EXPECT_FALSE(copy.Get(0).Enabled());
    copy.Delete(0);
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_THROW(copy.Get(0), std::out_of_range);
}

}  // namespace
}  // namespace tessarine
