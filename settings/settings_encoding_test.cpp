/*
 * Pins down the text that the settings code writes to a store and the values it reads back, using
 * in-memory ini stores. Some tests call the codec functions directly; others write raw key texts,
 * load them through a settings object and check its getters, or save an object and check the raw
 * texts. The literal key names and bytes are the contract: changing one to make a test pass means
 * that existing project files read differently. Each test, and each row of the tables that load
 * from a store, builds its own store, so no state passes between them.
 */
#include "settings/settings_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/authorizations.h"
#include "foundation/check_strings.h"
#include "foundation/stored_secret.h"
#include "settings/project_settings.h"

namespace tessarine {
namespace {

// Renders a list as one string, in order, so that a single comparison covers count, order, values
// and checked states. A checked "asp" and an unchecked "php" give "asp+ php- "; an empty unchecked
// value gives "- ", and an empty list gives "".
std::string Entries(const TCheckStrings& list) {
    std::string text;
    for (int i = 0; i < list.Count(); ++i) text += list.Get(i).Value() + (list.Get(i).Checked() ? "+" : "-") + " ";
    return text;
}

TEST(SettingsEncoding, CheckListIsWrittenWithTheA4Separator) {
    TCheckStrings list;
    list.Add("asp");
    // A new entry starts checked, so only "php" needs a call; "asp" is expected as "-1" below.
    list.Add("php").SetChecked(false);
    TOvelMemIniFile store;
    WriteCheckStrings(store, "S", "Included", list);
    EXPECT_EQ(store.ReadString("S", "IncludedFilterValues", ""), "asp\xA4php\xA4");
    // The literals are split because a hex escape swallows every hex digit after it: "\xA40" would
    // be one oversized escape instead of the separator followed by "0".
    EXPECT_EQ(store.ReadString("S", "IncludedFilterChecked", ""), "-1\xA4" "0\xA4");

    TCheckStrings back;
    // An entry that must be gone afterwards, which shows that reading replaces the list instead of
    // appending to it.
    back.Add("stale");
    ReadCheckStrings(store, "S", "Included", back);
    EXPECT_EQ(Entries(back), "asp+ php- ");
}

// Values and flags are split separately and then paired by index. In the UTF-8 row the bytes after
// "r" read as separator, D0 A4 (one character), separator, E4 A4 A4 (one character), separator.
// That gives three values for the three flags, although A4 occurs seven times in the text.
TEST(SettingsEncoding, CheckListDecoding) {
    const struct {
        const char* Values;
        const char* Flags;
        const char* Entries;
    } cases[] = {
        {"", "", ""},
        {"asp\xA4php", "-1\xA4" "0", "asp+ php- "},              // missing final separators
        {"a\xA4" "b\xA4" "c\xA4", "1\xA4" "0\xA4" "x\xA4", "a+ b- c- "},  // "1" checks too; other text does not
        {"a\xA4\xA4" "b\xA4", "0\xA4" "0\xA4" "0\xA4", "a- - b- "},        // an empty value stays an entry
        {"a\xA4" "b\xA4" "c\xA4", "0\xA4", "a- b+ c+ "},                  // values without flags are kept, checked
        {"a\xA4", "0\xA4" "-1\xA4" "-1\xA4", "a- "},                      // surplus flags are dropped
        // UTF-8 characters whose bytes include A4 belong to the value.
        {"b\xC3\xA4r\xA4\xD0\xA4\xA4\xE4\xA4\xA4\xA4", "-1\xA4" "0\xA4" "-1\xA4",
         "b\xC3\xA4r+ \xD0\xA4- \xE4\xA4\xA4+ "},
        // A lone lead byte before a separator is not a character: the separator counts.
        {"caf\xE9\xA4php\xA4", "0\xA4" "0\xA4", "caf\xE9- php- "},
    };
    for (const auto& c : cases) {
        TCheckStrings list;
        DecodeCheckStrings(c.Values, c.Flags, list);
        EXPECT_EQ(Entries(list), c.Entries) << c.Values;
    }
}

// The text runs from the lowest bit up, the reverse of a binary literal: "01" sets bit 1, not bit
// 0. In "1x1" the "x" counts as clear, which leaves bits 0 and 2, or 0b101.
TEST(SettingsEncoding, SetTexts) {
    const struct {
        const char* Text;
        uint32_t Tags;
    } cases[] = {
        {"", 0},
        {"1", 1u << eptAnchor},
        {"01", 1u << eptApplet},
        {"1x1", 0b101},
        {"0000000000000000000000001", 0},           // the 25th character (eptUnknown) is never read
        {"1111111111111111111111111111", 0xFFFFFF},  // beyond 24 characters is ignored
    };
    // The size is the last readable member's ordinal plus one, here 24, so ordinals 0 to 23 are
    // read and eptUnknown falls just outside.
    for (const auto& c : cases) EXPECT_EQ(DecodeSetText(c.Text, eptTH + 1), c.Tags) << c.Text;

    EXPECT_EQ(EncodeSetText(0b101, 3), "101");
    TOvelTagsRecognition tags;
    // Asks for all 32 bits, yet the saved text must still have exactly 24 characters.
    tags.SetTagsSensibility(TOvelTagSensibility::FromBits(~0u));
    TOvelMemIniFile store;
    tags.SaveSettings(store, "T", false);
    EXPECT_EQ(store.ReadString("T", "FTagsSensibility", ""), std::string(24, '1'));
    tags.LoadSettings(store, "T", false);
    EXPECT_FALSE(tags.TagsSensibility().Contains(eptUnknown));
    EXPECT_TRUE(tags.TagsSensibility().Contains(eptTH));

    // The object still holds the full set from the load above. A one-character text must clear the
    // other 23 tags, and the deleted key must read as an empty set.
    store.WriteString("T", "FTagsSensibility", "1");
    store.DeleteKey("T", "FRecognition");
    tags.LoadSettings(store, "T", false);
    EXPECT_EQ(tags.TagsSensibility(), TOvelTagSensibility{eptAnchor});
    EXPECT_TRUE(tags.Recognition().Empty());
}

// A present FBaseUrlCount selects the indexed keys, even when its value is 0, negative or
// malformed; only without it is the single FBaseUrl read. That is why no key at all gives one
// empty URL while a count of "0" gives none. With count 3 and only indices 0 and 2 stored, the
// result closes up to two URLs.
TEST(SettingsEncoding, StartUrlForms) {
    const struct {
        const char* Name;
        std::vector<std::pair<const char*, const char*>> Keys;
        std::vector<std::string> Urls;
    } cases[] = {
        {"older single key, empty", {{"FBaseUrl", ""}}, {""}},
        {"older single key", {{"FBaseUrl", "http://old.example/"}}, {"http://old.example/"}},
        {"no key at all", {}, {""}},
        {"count 3 with a hole", {{"FBaseUrlCount", "3"}, {"FBaseUrl0", "http://a/"}, {"FBaseUrl2", "http://c/"}},
         {"http://a/", "http://c/"}},
        {"keys beyond the count are not read", {{"FBaseUrlCount", "1"}, {"FBaseUrl0", "a"}, {"FBaseUrl1", "b"}}, {"a"}},
        {"count wins over the single key", {{"FBaseUrlCount", "0"}, {"FBaseUrl", "x"}}, {}},
        {"negative count", {{"FBaseUrlCount", "-4"}, {"FBaseUrl0", "a"}}, {}},
        {"malformed count reads as 0", {{"FBaseUrlCount", "many"}, {"FBaseUrl0", "a"}}, {}},
        {"case of keys does not matter", {{"fbaseurlcount", "2"}, {"FBASEURL1", "b"}, {"fBaseUrl0", "a"}}, {"a", "b"}},
        {"index with a leading zero is another key", {{"FBaseUrlCount", "2"}, {"FBaseUrl01", "z"}}, {}},
        {"a huge count visits only present keys",
         {{"FBaseUrlCount", "2147483647"}, {"FBaseUrl2000000000", "far"}, {"FBaseUrl3", "near"}},
         {"near", "far"}},
    };
    for (const auto& c : cases) {
        TOvelMemIniFile store;
        // An unrelated key, so the section exists even in the row that stores no URL key.
        store.WriteString("FGeneral", "FLevelLimit", "1");
        for (const auto& [key, value] : c.Keys) store.WriteString("FGeneral", key, value);
        TGeneral general;
        // Must not survive the load, not even in the rows that expect an empty list.
        general.SetBaseURL({"stale"});
        general.LoadSettings(store, "FGeneral", false);
        EXPECT_EQ(general.BaseURL(), c.Urls) << c.Name;
    }
}

// Narrowing to 8 bits wraps: 261 - 256 = 5, 258 - 256 = 2, and -1 becomes 255. Enumerations don't
// wrap: ordinals 7 and -1 lie outside 0 to 6, so both give the missing value tpIdle.
TEST(SettingsEncoding, IntegersEnumerationsAndBooleans) {
    const struct {
        const char* Key;
        const char* Stored;
        int Expected;
    } cases[] = {
        {"FThreadsCount", "261", 5},  // 8-bit fields keep the low 8 bits
        {"FThreadsCount", "-1", 255},
        {"FThreadsCount", "0x0C", 12},
        {"FThreadsCount", "five", 5},  // malformed: the missing value
        {"FRetriesOnFailed", "258", 2},
        {"FThreadsPriority", "6", tpTimeCritical},
        {"FThreadsPriority", "7", tpIdle},  // no such member: the missing value
        {"FThreadsPriority", "-1", tpIdle},
        {"FBuildEmails", "0", 0},
        {"FBuildEmails", "2", 1},  // any non-zero integer is true
        {"FBuildEmails", "yes", 1},
    };
    for (const auto& c : cases) {
        TOvelMemIniFile store;
        store.WriteString("FSystem", c.Key, c.Stored);
        TSystem system;
        system.LoadSettings(store, "FSystem", false);
        // Picks the getter that belongs to the key. The last branch takes every key not named
        // before it, so a row with a new key needs its own branch or it is compared with
        // BuildEmails.
        const int actual = std::string(c.Key) == "FThreadsCount"      ? system.ThreadsCount()
                           : std::string(c.Key) == "FRetriesOnFailed" ? system.RetriesOnFailed()
                           : std::string(c.Key) == "FThreadsPriority" ? static_cast<int>(system.ThreadsPriority())
                                                                      : system.BuildEmails();
        EXPECT_EQ(actual, c.Expected) << c.Key << "=" << c.Stored;
    }
}

TEST(SettingsEncoding, TheProjectPasswordIsKeptAsAVerifierAndOlderFormsAreConverted) {
    TOvelMemIniFile store;
    TGeneral general;
    general.SetPassword("open sesame");
    general.SaveSettings(store, "FGeneral", false);
    // Nothing in the file gives the password back: no stored-secret form,
    // only a salted verifier.
    EXPECT_EQ(store.ReadString("FGeneral", "GUI", "x"), "");
    const std::string verifier = store.ReadString("FGeneral", kPasswordVerifierKey, "");
    // Finding the prefix with a search limited to position 0 is a starts-with test.
    EXPECT_TRUE(verifier.rfind("pbkdf2-sha256$", 0) == 0) << verifier;
    EXPECT_EQ(store.SaveToText().find("open sesame"), std::string::npos);
    // This search, like the Auth2Password check further down, relies on EncodeSecret giving the
    // same text each time for the same password.
    EXPECT_EQ(store.SaveToText().find(EncodeSecret("open sesame")), std::string::npos);
    TGeneral loaded;
    loaded.LoadSettings(store, "FGeneral", false);
    EXPECT_TRUE(loaded.CheckPassword("open sesame"));
    EXPECT_FALSE(loaded.CheckPassword("Open sesame"));

    general.SetPassword("");
    general.SaveSettings(store, "FGeneral", false);
    EXPECT_TRUE(store.ValueExists("FGeneral", "GUI"));
    EXPECT_EQ(store.ReadString("FGeneral", "GUI", "x"), "");
    // The default "x" tells a stored empty text from a missing key: clearing the password writes
    // both keys as empty.
    EXPECT_EQ(store.ReadString("FGeneral", kPasswordVerifierKey, "x"), "");

    // A file of an older version: the password in stored-secret form.
    TOvelMemIniFile older;
    older.WriteString("FGeneral", "GUI", EncodeSecret("old pw"));
    loaded.LoadSettings(older, "FGeneral", false);
    EXPECT_TRUE(loaded.CheckPassword("old pw"));
    // Saving into the same store converts it: the old key is emptied, while the loaded object goes
    // on accepting the password.
    loaded.SaveSettings(older, "FGeneral", false);
    EXPECT_EQ(older.ReadString("FGeneral", "GUI", "x"), "");
    EXPECT_TRUE(loaded.CheckPassword("old pw"));

    store.WriteString("FGeneral", "GUI", "ZZ not hexadecimal");
    store.WriteString("FGeneral", kPasswordVerifierKey, "pbkdf2-sha256$99999999999$00$00");
    general.LoadSettings(store, "FGeneral", false);
    EXPECT_FALSE(general.HasPassword());
    EXPECT_EQ(general.LevelLimit(), 0);  // loading went on
}

TEST(SettingsEncoding, LoginListSections) {
    TAuthorizations list;
    for (int i = 0; i < 3; ++i) {
        TAuthorization& login = list.Add();
        login.SetAddress("http://host" + std::to_string(i) + ".example");
        login.SetUser("user" + std::to_string(i));
        login.SetPassword("pw" + std::to_string(i));
        // Only login 1 is disabled, so a flag stored under the wrong index would show.
        login.SetEnabled(i != 1);
    }
    TOvelMemIniFile store;
    store.WriteString("FHTTPAuth", "Auth7User", "left over from a longer list");
    WriteAuthorizations(store, "FHTTPAuth", list);
    EXPECT_FALSE(store.ValueExists("FHTTPAuth", "Auth7User"));  // the section was erased first
    EXPECT_EQ(store.ReadString("FHTTPAuth", "Count", ""), "3");
    EXPECT_EQ(store.ReadString("FHTTPAuth", "Auth1Enabled", ""), "0");
    EXPECT_EQ(store.ReadString("FHTTPAuth", "Auth2Password", ""), EncodeSecret("pw2"));

    TAuthorizations back;
    // One login too many before the read; a count of 3 and not 4 afterwards shows that the list is
    // cleared first.
    back.Add();
    ReadAuthorizations(store, "FHTTPAuth", back);
    ASSERT_EQ(back.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Get(i).Address(), list.Get(i).Address());
        EXPECT_EQ(back.Get(i).User(), list.Get(i).User());
        EXPECT_EQ(back.Get(i).Password(), list.Get(i).Password());
        EXPECT_EQ(back.Get(i).Enabled(), list.Get(i).Enabled());
    }

    // A damaged count never creates more logins than the section has keys.
    TOvelMemIniFile damaged;
    // The section holds two keys, "Count" itself and "Auth0User", so the count is cut from
    // 2000000000 to 2. The second login has no keys of its own and shows the missing-key defaults.
    damaged.WriteString("FFTPAuth", "Count", "2000000000");
    damaged.WriteString("FFTPAuth", "Auth0User", "only");
    ReadAuthorizations(damaged, "FFTPAuth", back);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Get(0).User(), "only");
    EXPECT_TRUE(back.Get(1).Enabled());  // missing Enabled reads as true
}

}  // namespace
}  // namespace tessarine
