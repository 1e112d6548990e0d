/*
 * Links are built from raw text as if found on a page, run through TLinkAcceptance on the test's
 * own thread, and judged by the list they end up in: Queue, Emails, Ignored with its reason, or
 * none. The table test gives each row its own settings and lists, while the other tests work on
 * the fixture's members, which the test framework builds anew for each test. Settings are changed
 * between calls, so the order of statements in a test decides which rules a link meets.
 */
#include "engine/link_acceptance.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessarine {
namespace {

const std::string kStart = "http://www.site.com/docs/index.html";

// Appends in the order given and clears nothing. Tests rely on the resulting positions, for
// example gif at index 1 of the images and an added text extension at index 4.
void SetExtensions(TOvelFileFilters& filter, std::initializer_list<const char*> extensions) {
    for (const char* extension : extensions) filter.FileExtensions().Add(extension);
}

// The settings of a project with the usual extension lists, judged by hand.
class Acceptance : public ::testing::Test {
protected:
    // With the limit at 5, a link of level 5 still passes and one of level 6 does not. The table
    // test does not use these settings and repeats the ones it needs.
    Acceptance() {
        Settings.General().SetBaseURL({kStart});
        Settings.General().SetLevelLimit(5);
        SetExtensions(Settings.FilterTextFiles(), {"html", "htm", "php", "txt"});
        SetExtensions(Settings.FilterImagesFiles(), {"png", "gif", "jpg"});
        SetExtensions(Settings.FilterArchiveFiles(), {"zip"});
        SetExtensions(Settings.FilterAudioFiles(), {"mp3"});
        SetExtensions(Settings.FilterVideoFiles(), {"avi"});
    }

    // The raw text is resolved against the page, so it can be relative, rooted at the server or
    // absolute. The caller owns the result and hands it to a list by moving it. The defaults,
    // level 1 and an anchor tag, pass the level and tag tests, which leaves the URL to decide the
    // outcome.
    static std::unique_ptr<TOvelLink> Found(const std::string& raw, int level = 1,
                                            TOvelPublishedTagsKind tag = eptAnchor,
                                            const std::string& page = kStart) {
        auto link = std::make_unique<TOvelLink>(page);
        link->SetRawLink(raw);
        link->SetLevel(level);
        link->SetTagKind(tag);
        return link;
    }

    // Judges one new link and tells where it went: "Queue", "Emails",
    // "Ignored: <reason>" or "nowhere".
    std::string Judge(std::unique_ptr<TOvelLink> link) {
        // The filter takes the lock again (it is re-entrant) on this thread.
        TLockGuard move(Lists.MoveLock);
        // The counts are taken before the link is added because a test may judge several links
        // against the same lists. Only growth tells where this one went: a second accepted link
        // takes Queue from 1 to 2.
        const int queue = Lists.Queue.Count(), ignored = Lists.Ignored.Count(), emails = Lists.Emails.Count();
        Lists.NewLinks.Add(std::move(link));
        Checker.FilterNewLinks([] { return true; });
        EXPECT_EQ(Lists.NewLinks.Count(), 0);
        if (Lists.Queue.Count() > queue) return "Queue";
        if (Lists.Emails.Count() > emails) return "Emails";
        // The old count is also the index of the entry just appended: with 2 entries before, the
        // new one is at index 2.
        if (Lists.Ignored.Count() > ignored) return "Ignored: " + Lists.Ignored.Get(ignored)->Reason();
        return "nowhere";
    }

    TProjectSettings Settings;
    TOvelDownloadLists Lists;
    TSharedMutex Rules;
    // Has to stay below the three members above. It keeps references to them, and members are
    // constructed in declaration order and destroyed in reverse.
    TLinkAcceptance Checker{Settings, Lists, Rules};
};

TEST_F(Acceptance, RulesAndReasons) {
    using TSetup = std::function<void(TProjectSettings&, TOvelDownloadLists&)>;
    auto none = [](TProjectSettings&, TOvelDownloadLists&) {};
    // Makes a setup that puts a page into Ready, as if it had been fetched already. Only the
    // pointer is captured, so the argument must outlive the table, as a string literal does.
    auto downloaded = [](const char* url) {
        return [url](TProjectSettings&, TOvelDownloadLists& lists) {
            auto link = std::make_unique<TOvelLink>(url);
            link->SetRawLink(url);
            TLockGuard move(lists.MoveLock);
            lists.Ready.Add(std::move(link));
        };
    };
    // Sets the recognition mode, then runs the other setup. Under erBasic item.php?id=2 counts as
    // the known item.php?id=1 and is dropped; under erAggresive the query tells them apart and the
    // link is queued.
    auto mode = [](TOvelRecognitionMode m, TSetup more) {
        return [m, more](TProjectSettings& s, TOvelDownloadLists& l) {
            s.TagsRecognition().SetRecognitionMode(m);
            more(s, l);
        };
    };
    auto startAt = [](const char* url) {
        return [url](TProjectSettings& s, TOvelDownloadLists&) { s.General().SetBaseURL({url}); };
    };
    // Choosing edrKeywords is not enough, since a disabled keyword rule answers elvOk for any
    // text. With it enabled, /docs/api/ passes through docs, /docs/private/ holds both words and
    // is refused because the excluded one wins, and /blog/ is refused for having no included word.
    auto directoryKeywords = [](TProjectSettings& s, TOvelDownloadLists&) {
        s.DirectoryRules().SetDirectoryRules(edrKeywords);
        s.DirectoryRules().SetEnabled(true);
        s.DirectoryRules().IncludedKeywords().Add("docs");
        s.DirectoryRules().ExcludedKeywords().Add("private");
    };
    // Opens the location of text and images before the row's own settings, so that the server
    // rules decide. Under the default location an image on another server is already refused with
    // the base server reason.
    auto textAnySite = [](TSetup more) {
        return [more](TProjectSettings& s, TOvelDownloadLists& l) {
            s.FilterTextFiles().SetFileLocation(fflAySite);
            s.FilterImagesFiles().SetFileLocation(fflAySite);
            more(s, l);
        };
    };
    // These texts are spelled out, not built from the kReason constants, so a change to a
    // constant's wording makes the rows fail.
    const std::string notListed = "Ignored: This file type is not listed into one of the filters area";
    const std::string notBelow = "Ignored: Not on starting directory or below";
    const std::string serverReason = "Ignored: \"Url Filters - Servers Filters - Keywords\"";

    // Link is a function because the table is const and a link must be moved into NewLinks. The
    // loop calls it once per row, after Setup.
    const struct {
        const char* Name;
        TSetup Setup;
        std::function<std::unique_ptr<TOvelLink>()> Link;
        std::string Expected;
    } cases[] = {
        {"page below the start directory", none, [] { return Found("api/ref.html"); }, "Queue"},
        {"directory below the start directory", none, [] { return Found("api/"); }, "Queue"},
        {"page outside the start directory", none, [] { return Found("/blog/post.html"); }, notBelow},
        {"start directory on another server", none, [] { return Found("http://www.other.com/docs/"); }, notBelow},
        {"start directory in another case is another directory", none, [] { return Found("/DOCS/a.html"); },
         notBelow},
        {"start at the root accepts every directory", startAt("http://www.site.com/"),
         [] { return Found("/blog/deep/post.html"); }, "Queue"},
        {"root start still keeps the server", startAt("http://www.site.com/"),
         [] { return Found("http://www.other.com/blog/"); }, notBelow},
        {"query variant of a downloaded page, basic mode",
         mode(erBasic, downloaded("http://www.site.com/docs/item.php?id=1")),
         [] { return Found("item.php?id=2"); }, "nowhere"},
        {"query variant of a downloaded page, aggressive mode",
         mode(erAggresive, downloaded("http://www.site.com/docs/item.php?id=1")),
         [] { return Found("item.php?id=2"); }, "Queue"},
        {"known page is dropped", downloaded("http://www.site.com/docs/a.html"), [] { return Found("a.html"); },
         "nowhere"},
        {"known page named with its server in another case is dropped",
         downloaded("http://www.site.com/docs/a.html"), [] { return Found("HTTP://WWW.Site.COM/docs/a.html"); },
         "nowhere"},
        {"a page whose name differs from a known one only in case is new",
         downloaded("http://www.site.com/docs/a.html"), [] { return Found("A.html"); }, "Queue"},
        {"level above the limit, even with an unknown tag", none,
         [] { return Found("deep.html", 6, eptUnknown); }, "Ignored: Level exceeds the level limit"},
        {"level at the limit", none, [] { return Found("deep.html", 5); }, "Queue"},
        {"redirect tag not followed by default", none, [] { return Found("moved.html", 1, eptRedirect); },
         "Ignored: Tag out of Tags Sensibility list"},
        {"redirect tag followed when enabled",
         [](TProjectSettings& s, TOvelDownloadLists&) {
             // The set is copied, extended and stored back, which keeps the tag kinds already
             // followed. Changing the copy alone would not reach the settings.
             TOvelTagSensibility tags = s.TagsRecognition().TagsSensibility();
             tags.Include(eptRedirect);
             s.TagsRecognition().SetTagsSensibility(tags);
         },
         [] { return Found("moved.html", 1, eptRedirect); }, "Queue"},
        {"category not downloaded",
         [](TProjectSettings& s, TOvelDownloadLists&) { s.FilterVideoFiles().SetDownload(false); },
         [] { return Found("movie.avi"); }, notListed},
        {"checked extensions only",
         [](TProjectSettings& s, TOvelDownloadLists&) {
             // Both steps are needed: ffeSelected makes the check marks count, and index 1 is gif.
             // An unchecked extension is still a known one, so gif is not added to the text
             // category, which would have queued the link.
             s.FilterImagesFiles().SetFileExtensionsUsage(ffeSelected);
             s.FilterImagesFiles().FileExtensions().Get(1).SetChecked(false);
         },
         [] { return Found("anim.gif"); }, notListed},
        {"image on another server", none, [] { return Found("http://cdn.other.com/a.png", 1, eptImage); },
         "Ignored: Downloading only from the base server"},
        {"starting-directory location is a containment",
         [](TProjectSettings& s, TOvelDownloadLists&) {
             // The directory /x/docs/ contains /docs/ without lying below it, which is enough for
             // this location. edrAll keeps the directory rule from refusing the link first.
             s.FilterImagesFiles().SetFileLocation(fflStartingDirectory);
             s.DirectoryRules().SetDirectoryRules(edrAll);
         },
         [] { return Found("/x/docs/a.png", 1, eptImage); }, "Queue"},
        {"starting-directory location refuses another directory",
         [](TProjectSettings& s, TOvelDownloadLists&) {
             // The location test and the directory rule share this reason text. With edrAll set,
             // the refusal comes from the location test.
             s.FilterImagesFiles().SetFileLocation(fflStartingDirectory);
             s.DirectoryRules().SetDirectoryRules(edrAll);
         },
         [] { return Found("/img/a.png", 1, eptImage); }, notBelow},
        {"starting-directory location keeps the case of the directory",
         [](TProjectSettings& s, TOvelDownloadLists&) {
             s.FilterImagesFiles().SetFileLocation(fflStartingDirectory);
             s.DirectoryRules().SetDirectoryRules(edrAll);
         },
         [] { return Found("/x/Docs/a.png", 1, eptImage); }, notBelow},
        {"any-site image on a related host",
         textAnySite([](TProjectSettings& s, TOvelDownloadLists&) {
             s.ServerRules().SetFollowApropiateDomains(true);
         }),
         [] { return Found("http://cdn.site.com/a.png", 1, eptImage); }, "Queue"},
        {"any-site image on an unrelated host",
         textAnySite([](TProjectSettings& s, TOvelDownloadLists&) {
             s.ServerRules().SetFollowApropiateDomains(true);
         }),
         [] { return Found("http://www.elsewhere.org/a.png", 1, eptImage); }, serverReason},
        {"starting protocol refuses HTTPS from an HTTP start",
         textAnySite([](TProjectSettings& s, TOvelDownloadLists&) {
             s.ServerRules().SetServerRules(esrStartingProtocol);
         }),
         [] { return Found("https://www.site.com/docs/secure.html"); }, serverReason},
        {"starting protocol and HTTPS",
         textAnySite([](TProjectSettings& s, TOvelDownloadLists&) {
             // Same link as in the row above. The mode together with the HTTPS flag admits it,
             // although the start URL is HTTP.
             s.ServerRules().SetServerRules(esrStartingProtocolAnd);
             s.ServerRules().SetHTTPS(true);
         }),
         [] { return Found("https://www.site.com/docs/secure.html"); }, "Queue"},
        {"server keywords",
         textAnySite([](TProjectSettings& s, TOvelDownloadLists&) {
             s.ServerRules().SetEnabled(true);
             s.ServerRules().IncludedKeywords().Add("site.com");
         }),
         [] { return Found("http://www.other.com/docs/x.html"); }, serverReason},
        {"directory keywords accept", directoryKeywords, [] { return Found("api/ref.html"); }, "Queue"},
        {"directory keywords exclude", directoryKeywords, [] { return Found("private/ref.html"); },
         "Ignored: Ignored using Directory Keywords"},
        {"directory keywords need an included one", directoryKeywords, [] { return Found("/blog/x.html"); },
         "Ignored: Ignored using Directory Keywords"},
        {"file keywords",
         [](TProjectSettings& s, TOvelDownloadLists&) {
             // The link lies in /docs/ and passes the directory rule, so the file name is what
             // fails: other.html does not contain page.
             s.FileRules().SetFileRules(efrKeywords);
             s.FileRules().SetEnabled(true);
             s.FileRules().IncludedKeywords().Add("page");
         },
         [] { return Found("other.html"); }, "Ignored: Ignored using Filename keywords"},
        {"mail address", none, [] { return Found("mailto:me@site.com?subject=hi"); }, "Emails"},
        {"mail address without the e-mail list",
         [](TProjectSettings& s, TOvelDownloadLists&) { s.System().SetBuildEmails(false); },
         [] { return Found("mailto:me@site.com"); }, "nowhere"},
        {"script link has no URL", none, [] { return Found("javascript:go()"); }, "nowhere"},
        {"rejected without the ignored list",
         [](TProjectSettings& s, TOvelDownloadLists&) { s.System().SetBuildIgnored(false); },
         [] { return Found("/blog/post.html"); }, "nowhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // New objects for each row keep a changed rule, a filed link or an extension added to the
        // text category from reaching later rows.
        TProjectSettings settings;
        TOvelDownloadLists lists;
        settings.General().SetBaseURL({kStart});
        settings.General().SetLevelLimit(5);
        SetExtensions(settings.FilterTextFiles(), {"html", "htm", "php", "txt"});
        SetExtensions(settings.FilterImagesFiles(), {"png", "gif", "jpg"});
        SetExtensions(settings.FilterVideoFiles(), {"avi"});
        // Runs after the common settings so that a row can override them, and with no lock held.
        c.Setup(settings, lists);
        TSharedMutex rules;
        TLinkAcceptance checker(settings, lists, rules);
        lists.NewLinks.Add(c.Link());
        checker.FilterNewLinks([] { return true; });
        TLockGuard move(lists.MoveLock);
        // Plain counts suffice here because the lists start empty. A setup must therefore not fill
        // Queue, Emails or Ignored, or its own entry would be read as the outcome; Ready does not
        // matter.
        std::string outcome = "nowhere";
        if (lists.Queue.Count() > 0) outcome = "Queue";
        if (lists.Emails.Count() > 0) outcome = "Emails";
        if (lists.Ignored.Count() > 0) outcome = "Ignored: " + lists.Ignored.Get(0)->Reason();
        EXPECT_EQ(outcome, c.Expected);
        EXPECT_EQ(lists.NewLinks.Count(), 0);
    }
}

TEST_F(Acceptance, UnknownExtensionBecomesAText) {
    EXPECT_EQ(Judge(Found("notes.xyz")), "Queue");
    // A reference to the live list, so the later count also shows what the second judgement does
    // to it. The four configured extensions hold indexes 0 to 3, which puts xyz at 4.
    const TCheckStrings& text = Settings.FilterTextFiles().FileExtensions();
    ASSERT_EQ(text.Count(), 5);
    EXPECT_EQ(text.Get(4).Value(), "xyz");
    EXPECT_TRUE(text.Get(4).Checked());
    // Known now: a second file of that type does not add it again.
    EXPECT_EQ(Judge(Found("more.XYZ")), "Queue");
    // Still 5: XYZ is matched with the listed xyz regardless of case.
    EXPECT_EQ(text.Count(), 5);
}

TEST_F(Acceptance, DuplicatesAgainstEveryList) {
    {
        // The block releases the lock before the questions below, as IsNewLink takes it itself and
        // is declared to be called without it.
        TLockGuard move(Lists.MoveLock);
        Lists.Failed.Add(Found("failed.html"));
        Lists.Reserved.Add(Found("reserved.html"));
        Lists.Working.Add(Found("working.html"));
        Lists.Ignored.Add(Found("ignored.html"));
    }
    EXPECT_FALSE(Checker.IsNewLink(*Found("failed.html"), false));
    EXPECT_FALSE(Checker.IsNewLink(*Found("reserved.html"), false));
    // A link being transferred counts as known only when the caller asks for Working to be
    // included.
    EXPECT_TRUE(Checker.IsNewLink(*Found("working.html"), false));
    EXPECT_FALSE(Checker.IsNewLink(*Found("working.html"), true));
    EXPECT_FALSE(Checker.IsNewLink(*Found("ignored.html"), true));
    // The link stays in Ignored, but that list is consulted only while the project builds it, so
    // the same question now gets the opposite answer.
    Settings.System().SetBuildIgnored(false);
    EXPECT_TRUE(Checker.IsNewLink(*Found("ignored.html"), true));
    EXPECT_TRUE(Checker.IsNewLink(*Found("FAILED.html?x"), false));
    // From here the query is left out of the comparison: failed.html?x is compared as failed.html,
    // which Failed holds.
    Settings.TagsRecognition().SetRecognitionMode(erBasic);
    EXPECT_FALSE(Checker.IsNewLink(*Found("failed.html?x"), false));
}

TEST_F(Acceptance, EnqueueSkipsKnownAndUnselectedFiles) {
    // Enqueue takes the lock again (it is re-entrant) on this thread.
    TLockGuard move(Lists.MoveLock);
    Lists.Working.Add(Found("busy.html"));
    Checker.Enqueue(*Found("busy.html"));
    EXPECT_EQ(Lists.Queue.Count(), 0);
    // With video downloads off no category selects film.avi, so it is filed in Ignored and does
    // not reach the queue.
    Settings.FilterVideoFiles().SetDownload(false);
    Checker.Enqueue(*Found("film.avi"));
    ASSERT_EQ(Lists.Ignored.Count(), 1);
    EXPECT_EQ(Lists.Ignored.Get(0)->Reason(), kReasonFileType);
    // A directory has no extension and is still accepted. The second call finds the URL in Queue
    // and adds nothing.
    Checker.Enqueue(*Found("folder/"));
    Checker.Enqueue(*Found("folder/"));
    EXPECT_EQ(Lists.Queue.Count(), 1);
}

TEST_F(Acceptance, KeywordRule) {
    TOvelRules rules;
    EXPECT_EQ(TLinkAcceptance::KeywordRule(rules, "anything"), elvOk);  // disabled
    rules.SetEnabled(true);
    EXPECT_EQ(TLinkAcceptance::KeywordRule(rules, "anything"), elvNo);  // no included keyword
    rules.IncludedKeywords().Add("Doc");
    // An unchecked keyword stays in the list but does not count, which is why blog/ is refused
    // below.
    rules.IncludedKeywords().Add("blog").SetChecked(false);
    rules.ExcludedKeywords().Add("old");
    // Keywords match anywhere in the text and without regard to case, so Doc is found in
    // docs/new/.
    EXPECT_EQ(TLinkAcceptance::KeywordRule(rules, "docs/new/"), elvOk);
    EXPECT_EQ(TLinkAcceptance::KeywordRule(rules, "blog/"), elvNo);  // unchecked keyword
    // Doc and old both match here, and the excluded keyword outweighs the included one.
    EXPECT_EQ(TLinkAcceptance::KeywordRule(rules, "DOCS/OLD/"), elvNo);
}

TEST_F(Acceptance, SizeBounds) {
    TOvelFileFilters& images = Settings.FilterImagesFiles();
    // The bounds are given in units of 1024 bytes and are inclusive: 200 allows up to 204800
    // bytes, and 1 refuses 1023.
    images.SetFileSizeUsage(ffsSelected);
    images.FileMaxSize().SetEnabled(true);
    images.FileMaxSize().SetSize(200);
    images.FileMinSize().SetEnabled(true);
    images.FileMinSize().SetSize(1);
    // Size is the announced length or, when Announced is false, the bytes received so far. Max is
    // the limit the answer should carry, which is present only for unannounced bodies. The stream
    // starting at 0 bytes is accepted, so the lower bound is not applied to it, and at 204801
    // bytes it is refused.
    const struct {
        const char* Raw;
        int64_t Size;
        bool Announced;
        bool Accept;
        std::optional<int64_t> Max;
    } cases[] = {
        {"big.png", 300 * 1024, true, false, std::nullopt},
        {"fits.png", 200 * 1024, true, true, std::nullopt},
        {"tiny.png", 1023, true, false, std::nullopt},
        {"page.html", 50 * 1024 * 1024, true, true, std::nullopt},  // text has no bounds
        {"stream.png", 0, false, true, 200 * 1024},                 // unannounced: the upper bound
        {"stream.png", 200 * 1024 + 1, false, false, 200 * 1024},   // grew past it
        {"unknown.bin", 300 * 1024, true, true, std::nullopt},      // no category selects it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw);
        // Every link carries an image tag, yet page.html and unknown.bin escape the image bounds:
        // the extension picks the category, not the tag.
        auto link = Found(c.Raw, 1, eptImage);
        TOvelSizeCheck check;
        check.Size = c.Size;
        check.Announced = c.Announced;
        Checker.CheckSize(check, *link);
        EXPECT_EQ(check.Accept, c.Accept);
        EXPECT_EQ(check.MaxSize, c.Max);
        // An accepted link must keep an empty reason; only a refusal writes one.
        EXPECT_EQ(link->Reason(), c.Accept ? "" : std::string(kReasonSize));
    }
}

}  // namespace
}  // namespace tessarine
