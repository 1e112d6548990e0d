/*
 * Checks TProjectSettings by walking one table, in which a row knows how to set one setting, show
 * it as text, and what it holds after construction and after loading an empty store. AllFields
 * builds the table; the tests apply its setters to a settings object, send that object through a
 * store or a copy, and compare the texts row by row. A new setting therefore needs a row here
 * before the round-trip, copy and template tests notice it. Two further tests pin the stored
 * section and key names and the fields that template mode leaves alone.
 */
#include "settings/project_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/settings_plugin_interfaces.h"

namespace tessarine {
namespace {

// ---------------------------------------------------------------- display
// Every value shown as text, so one table can compare any kind of field.

std::string Show(bool value) { return value ? "1" : "0"; }
// Enumeration settings land here too, by promotion to an integer, so the table expects them as
// their ordinals, such as "0" or "2".
std::string Show(int32_t value) { return std::to_string(value); }
// The count comes first so that an empty list and a list of one empty string look different: "0:"
// against "1:|". The BaseURL row depends on that difference.
std::string Show(const std::vector<std::string>& items) {
    std::string text = std::to_string(items.size()) + ":";
    for (const auto& item : items) text += item + "|";
    return text;
}
// A plus marks a checked entry and a minus an unchecked one: docs checked and api unchecked give
// "docs+|api-|". An empty list gives an empty text.
std::string Show(const TCheckStrings& list) {
    std::string text;
    for (int i = 0; i < list.Count(); ++i) text += list.Get(i).Value() + (list.Get(i).Checked() ? "+" : "-") + "|";
    return text;
}
// Blank address, user and password leave just the slashes, so an untouched login reads "///0" when
// disabled and "///1" when enabled.
std::string Show(const TAuthorization& login) {
    return login.Address() + "/" + login.User() + "/" + login.Password() + "/" + Show(login.Enabled());
}
// No count is written, so an empty list shows as an empty text, while a list holding one blank
// login would still show its slashes.
std::string Show(const TAuthorizations& list) {
    std::string text;
    for (int i = 0; i < list.Count(); ++i) text += Show(list.Get(i)) + "|";
    return text;
}
// Size and flag share one text, so a row that checks a size checks its Enabled flag as well; size
// 12 switched on reads "12/1".
std::string Show(const TOvelFileSize& size) { return Show(size.Size()) + "/" + Show(size.Enabled()); }

// Clearing first makes the result independent of what the list held. Add returns the new entry by
// reference, which lets its check mark be set in the same statement.
void FillCheckStrings(TCheckStrings& list, std::initializer_list<std::pair<const char*, bool>> entries) {
    list.Clear();
    for (const auto& [value, checked] : entries) list.Add(value).SetChecked(checked);
}

// Works on a login in place, so it serves both the single default login and the entry that a
// list's Add has just returned.
void FillLogin(TAuthorization& login, const char* address, const char* user, const char* password, bool enabled) {
    login.SetAddress(address);
    login.SetUser(user);
    login.SetPassword(password);
    login.SetEnabled(enabled);
}

// ------------------------------------------------------------ field table

struct TField {
    // Labels the failure messages, and the template test also picks its exceptions by this text,
    // so renaming a General row means changing the comparison there too.
    std::string Name;
    // Differing from Missing is the part that the save test asserts for each row. Some rows do set
    // the created value: DirectoryRules.Enabled is set to false, shown as "0", which is also its
    // Created text, while Missing is "1".
    std::function<void(TProjectSettings&)> Set;  // to a value that differs from Created and Missing
    // Returns text and not the typed value, so the loops in the tests need no knowledge of the
    // field's type.
    std::function<std::string(const TProjectSettings&)> Get;
    // Also the expected text after Assign for a field that Assign skips, because the destination
    // there is a newly built object.
    std::string Created;  // after construction
    std::string Missing;  // after loading from a store that lacks the key
    // False in just two rows, the description and the password. The default lets the other rows
    // end after the Missing text.
    bool Assigned = true;  // copied by Assign
};

// Builds the table afresh on each call: first the rows written out by hand, then rows generated
// for the four login lists, the five filters and the three rule sets. The rows are returned by
// value and outlive this function, so their lambdas must capture copies and not references to
// locals.
std::vector<TField> AllFields() {
    using P = TProjectSettings;
    // The two texts at the end of a row are Created and Missing, and they may differ:
    // RetriesOnFailed starts at 3 but becomes 0 when its key is absent, and BaseURL goes from no
    // entry to one empty entry. The password row reads no stored value; it asks CheckPassword
    // about the one password it sets and shows that password or nothing.
    std::vector<TField> fields = {
        {"General.ProjectName", [](P& s) { s.General().SetProjectName("My site"); },
         [](const P& s) { return s.General().ProjectName(); }, "Untitled", "Untitled"},
        {"General.BaseURL",
         [](P& s) { s.General().SetBaseURL({"http://a.example/", "https://b.example/x/"}); },
         [](const P& s) { return Show(s.General().BaseURL()); }, "0:", "1:|"},
        {"General.Description", [](P& s) { s.General().SetDescription({"first line", "", "third"}); },
         [](const P& s) { return Show(s.General().Description()); }, "0:", "0:", false},
        {"General.Password", [](P& s) { s.General().SetPassword("s3cret pw"); },
         [](const P& s) { return s.General().CheckPassword("s3cret pw") ? "s3cret pw" : ""; }, "", "", false},
        {"General.LevelLimit", [](P& s) { s.General().SetLevelLimit(7); },
         [](const P& s) { return Show(s.General().LevelLimit()); }, "0", "0"},
        {"General.FileModificationCheck", [](P& s) { s.General().SetFileModificationCheck(fmcNotExisting); },
         [](const P& s) { return Show(s.General().FileModificationCheck()); }, "0", "0"},
        {"General.WebArchive", [](P& s) { s.General().SetWebArchive("/archives/site.warc.gz"); },
         [](const P& s) { return s.General().WebArchive(); }, "", ""},

        {"System.ConnectionTimeout", [](P& s) { s.System().SetConnectionTimeout(120); },
         [](const P& s) { return Show(s.System().ConnectionTimeout()); }, "0", "0"},
        {"System.ThreadsPriority", [](P& s) { s.System().SetThreadsPriority(tpHigher); },
         [](const P& s) { return Show(s.System().ThreadsPriority()); }, "0", "0"},
        {"System.ThreadsCount", [](P& s) { s.System().SetThreadsCount(12); },
         [](const P& s) { return Show(s.System().ThreadsCount()); }, "5", "5"},
        {"System.RetriesOnFailed", [](P& s) { s.System().SetRetriesOnFailed(7); },
         [](const P& s) { return Show(s.System().RetriesOnFailed()); }, "3", "0"},
        {"System.BuildAllTree", [](P& s) { s.System().SetBuildAllTree(false); },
         [](const P& s) { return Show(s.System().BuildAllTree()); }, "1", "1"},
        {"System.BuildIgnored", [](P& s) { s.System().SetBuildIgnored(false); },
         [](const P& s) { return Show(s.System().BuildIgnored()); }, "1", "1"},
        {"System.BuildEmails", [](P& s) { s.System().SetBuildEmails(false); },
         [](const P& s) { return Show(s.System().BuildEmails()); }, "1", "1"},
        {"System.FetchesPerTick", [](P& s) { s.System().SetFetchesPerTick(0); },
         [](const P& s) { return Show(s.System().FetchesPerTick()); }, "1", "1"},
        {"System.MaxConnectionsPerServer", [](P& s) { s.System().SetMaxConnectionsPerServer(4); },
         [](const P& s) { return Show(s.System().MaxConnectionsPerServer()); }, "0", "0"},
        {"System.RequestPause", [](P& s) { s.System().SetRequestPause(1500); },
         [](const P& s) { return Show(s.System().RequestPause()); }, "0", "0"},

        // Two-valued fields whose created and missing values differ are set to
        // the created value, the one that shows a key that was not written.
        {"Passwords.NewPassAction", [](P& s) { s.Passwords().SetNewPassAction(eaPrompt); },
         [](const P& s) { return Show(s.Passwords().NewPassAction()); }, "1", "0"},
        {"Passwords.AutoAdd", [](P& s) { s.Passwords().SetAutoAdd(true); },
         [](const P& s) { return Show(s.Passwords().AutoAdd()); }, "0", "0"},
        {"Passwords.Enabled", [](P& s) { s.Passwords().SetEnabled(false); },
         [](const P& s) { return Show(s.Passwords().Enabled()); }, "1", "1"},
        {"Passwords.DefaultLogin",
         [](P& s) { FillLogin(s.Passwords().DefaultLogin(), "http://any.example", "anon", "guest pw", false); },
         [](const P& s) { return Show(s.Passwords().DefaultLogin()); }, "///0", "///1"},

        {"LinksTranslation.Followed", [](P& s) { s.LinksTranslation().SetFollowed(eltOnline); },
         [](const P& s) { return Show(s.LinksTranslation().Followed()); }, "2", "0"},
        {"LinksTranslation.UnFollowed", [](P& s) { s.LinksTranslation().SetUnFollowed(EltOffline); },
         [](const P& s) { return Show(s.LinksTranslation().UnFollowed()); }, "1", "0"},
        {"LinksTranslation.Enabled", [](P& s) { s.LinksTranslation().SetEnabled(false); },
         [](const P& s) { return Show(s.LinksTranslation().Enabled()); }, "1", "1"},

        {"TagsRecognition.TagsSensibility",
         [](P& s) { s.TagsRecognition().SetTagsSensibility({eptAnchor, eptRedirect, eptTH}); },
         [](const P& s) { return Show(static_cast<int32_t>(s.TagsRecognition().TagsSensibility().Bits())); },
         Show(static_cast<int32_t>(0xFDFFFF)), "0"},
        {"TagsRecognition.Recognition", [](P& s) { s.TagsRecognition().SetRecognition({ertJava}); },
         [](const P& s) { return Show(static_cast<int32_t>(s.TagsRecognition().Recognition().Bits())); }, "7",
         "0"},
        {"TagsRecognition.RecognitionMode", [](P& s) { s.TagsRecognition().SetRecognitionMode(erBasic); },
         [](const P& s) { return Show(s.TagsRecognition().RecognitionMode()); }, "0", "0"},

        {"DirectoryRules.DirectoryRules", [](P& s) { s.DirectoryRules().SetDirectoryRules(edrKeywords); },
         [](const P& s) { return Show(s.DirectoryRules().DirectoryRules()); }, "0", "0"},
        {"FileRules.FileRules", [](P& s) { s.FileRules().SetFileRules(efrKeywords); },
         [](const P& s) { return Show(s.FileRules().FileRules()); }, "0", "0"},
        {"ServerRules.ServerRules", [](P& s) { s.ServerRules().SetServerRules(esrStartingProtocolAnd); },
         [](const P& s) { return Show(s.ServerRules().ServerRules()); }, "0", "0"},
        {"ServerRules.FollowApropiateDomains", [](P& s) { s.ServerRules().SetFollowApropiateDomains(true); },
         [](const P& s) { return Show(s.ServerRules().FollowApropiateDomains()); }, "0", "0"},
        {"ServerRules.HTTP", [](P& s) { s.ServerRules().SetHTTP(true); },
         [](const P& s) { return Show(s.ServerRules().HTTP()); }, "0", "0"},
        {"ServerRules.HTTPS", [](P& s) { s.ServerRules().SetHTTPS(true); },
         [](const P& s) { return Show(s.ServerRules().HTTPS()); }, "0", "0"},
        {"ServerRules.FTP", [](P& s) { s.ServerRules().SetFTP(true); },
         [](const P& s) { return Show(s.ServerRules().FTP()); }, "0", "0"},

        {"AutoSave.Enabled", [](P& s) { s.AutoSave().SetEnabled(false); },
         [](const P& s) { return Show(s.AutoSave().Enabled()); }, "1", "1"},
        {"AutoSave.Interval", [](P& s) { s.AutoSave().SetInterval(17); },
         [](const P& s) { return Show(s.AutoSave().Interval()); }, "3", "10"},
        {"AutoSave.Confirmation", [](P& s) { s.AutoSave().SetConfirmation(false); },
         [](const P& s) { return Show(s.AutoSave().Confirmation()); }, "1", "1"},
    };

    using TLoginList = TAuthorizations& (TOvelPasswords::*)();
    using TConstLoginList = const TAuthorizations& (TOvelPasswords::*)() const;
    // Each accessor exists in a const and a non-const form under one name. The declared pointer
    // types of the two members select the right overload; without them the address of the accessor
    // would be ambiguous.
    const struct {
        const char* Name;
        TLoginList List;
        TConstLoginList ConstList;
    } loginLists[] = {
        {"HTMLAuth", &TOvelPasswords::HTMLAuth, &TOvelPasswords::HTMLAuth},
        {"HTTPAuth", &TOvelPasswords::HTTPAuth, &TOvelPasswords::HTTPAuth},
        {"HTTPSAuth", &TOvelPasswords::HTTPSAuth, &TOvelPasswords::HTTPSAuth},
        {"FTPAuth", &TOvelPasswords::FTPAuth, &TOvelPasswords::FTPAuth},
    };
    // The entry is captured by value because the array is local to this function, while the row
    // that uses the member pointers lives on in the returned table.
    for (const auto& lists : loginLists) {
        const std::string name = lists.Name;
        fields.push_back({"Passwords." + name,
                          [lists, name](P& s) {
                              // Nothing is cleared here, so applying this setter twice to one
                              // object would leave four logins. The tests apply each setter once
                              // per object.
                              TAuthorizations& list = (s.Passwords().*lists.List)();
                              FillLogin(list.Add(), ("http://" + name + ".example").c_str(), "user", "pw 1", true);
                              // The second login covers an empty password and a false flag.
                              // ReadAuthorization takes a missing Enabled key as true, so this
                              // entry also proves that the flag was written.
                              FillLogin(list.Add(), "http://off.example", "other", "", false);
                          },
                          [lists](const P& s) { return Show((s.Passwords().*lists.ConstList)()); }, "", ""});
    }

    using TFilter = TOvelFileFilters& (TProjectSettings::*)();
    using TConstFilter = const TOvelFileFilters& (TProjectSettings::*)() const;
    // Same scheme as for the login lists: one pointer to the changing accessor for the setter and
    // one to the const accessor for the reader.
    const struct {
        const char* Name;
        TFilter Filter;
        TConstFilter ConstFilter;
    } filters[] = {
        {"FilterTextFiles", &P::FilterTextFiles, &P::FilterTextFiles},
        {"FilterImagesFiles", &P::FilterImagesFiles, &P::FilterImagesFiles},
        {"FilterVideoFiles", &P::FilterVideoFiles, &P::FilterVideoFiles},
        {"FilterAudioFiles", &P::FilterAudioFiles, &P::FilterAudioFiles},
        {"FilterArchiveFiles", &P::FilterArchiveFiles, &P::FilterArchiveFiles},
    };
    // Adds seven rows for each of the five filters, 35 in all, with names such as
    // "FilterAudioFiles.Download". All filters get the same values, so this table finds a lost key
    // but would not tell two filters apart; the section names are checked in a later test.
    for (const auto& f : filters) {
        const std::string name = std::string(f.Name) + ".";
        // The reference return type must be spelled out. A lambda with a deduced return type would
        // return a copy of the filter, and the setters would change that copy instead of the
        // settings object.
        auto filter = [f](P& s) -> TOvelFileFilters& { return (s.*f.Filter)(); };
        auto constFilter = [f](const P& s) -> const TOvelFileFilters& { return (s.*f.ConstFilter)(); };
        // The [=] capture copies the two helper lambdas into the row, together with the member
        // pointers they hold, so nothing refers back to this loop once it has ended.
        fields.push_back({name + "Download", [=](P& s) { filter(s).SetDownload(false); },
                          [=](const P& s) { return Show(constFilter(s).Download()); }, "1", "1"});
        fields.push_back({name + "FileLocation", [=](P& s) { filter(s).SetFileLocation(fflAySite); },
                          [=](const P& s) { return Show(constFilter(s).FileLocation()); }, "0", "0"});
        fields.push_back({name + "FileExtensions",
                          [=](P& s) {
                              // Mixes checked and unchecked entries with two awkward values. One
                              // has the two-byte UTF-8 sequence C3 A4, which must come back whole.
                              // The other has a semicolon, so it survives the round trip only
                              // while kCheckStringSeparator is a different character; otherwise it
                              // would return as two entries.
                              FillCheckStrings(filter(s).FileExtensions(),
                                               {{"htm", true}, {"php", false}, {"b\xC3\xA4r", true}, {"x;y", false}});
                          },
                          [=](const P& s) { return Show(constFilter(s).FileExtensions()); }, "", ""});
        fields.push_back({name + "FileExtensionsUsage", [=](P& s) { filter(s).SetFileExtensionsUsage(ffeSelected); },
                          [=](const P& s) { return Show(constFilter(s).FileExtensionsUsage()); }, "0", "0"});
        fields.push_back({name + "FileMinSize",
                          [=](P& s) {
                              // Both parts are set, giving "12/1". The flag alone would not be
                              // enough, because "0/1" is already what a store without the keys
                              // yields.
                              filter(s).FileMinSize().SetSize(12);
                              filter(s).FileMinSize().SetEnabled(true);
                          },
                          [=](const P& s) { return Show(constFilter(s).FileMinSize()); }, "0/0", "0/1"});
        // Only the size is set. The flag stays out of this row because its created value, off,
        // already differs from the missing-key value, on, so an unwritten Enabled key would show.
        fields.push_back({name + "FileMaxSize", [=](P& s) { filter(s).FileMaxSize().SetSize(300); },
                          [=](const P& s) { return Show(constFilter(s).FileMaxSize()); }, "0/0", "0/1"});
        fields.push_back({name + "FileSizeUsage", [=](P& s) { filter(s).SetFileSizeUsage(ffsSelected); },
                          [=](const P& s) { return Show(constFilter(s).FileSizeUsage()); }, "0", "0"});
    }

    using TRules = TOvelRules& (*)(P&);
    using TConstRules = const TOvelRules& (*)(const P&);
    // The three rule classes are reached through their common TOvelRules interface. Lambdas
    // without captures convert to plain function pointers, so an entry can be copied into the rows
    // cheaply.
    const struct {
        const char* Name;
        TRules Rules;
        TConstRules ConstRules;
    } ruleSets[] = {
        {"DirectoryRules", [](P& s) -> TOvelRules& { return s.DirectoryRules(); },
         [](const P& s) -> const TOvelRules& { return s.DirectoryRules(); }},
        {"FileRules", [](P& s) -> TOvelRules& { return s.FileRules(); },
         [](const P& s) -> const TOvelRules& { return s.FileRules(); }},
        {"ServerRules", [](P& s) -> TOvelRules& { return s.ServerRules(); },
         [](const P& s) -> const TOvelRules& { return s.ServerRules(); }},
    };
    // Only the parts common to all rule sets are added here; the choice of rule kind and the
    // server's own switches have rows in the table above.
    for (const auto& r : ruleSets) {
        const std::string name = std::string(r.Name) + ".";
        // Included keywords start with the checked entry and excluded ones with the unchecked
        // entry, and the words differ, so a mix-up of the two lists or of their check marks
        // changes the text.
        fields.push_back({name + "IncludedKeywords",
                          [r](P& s) { FillCheckStrings(r.Rules(s).IncludedKeywords(), {{"docs", true}, {"api", false}}); },
                          [r](const P& s) { return Show(r.ConstRules(s).IncludedKeywords()); }, "", ""});
        fields.push_back({name + "ExcludedKeywords",
                          [r](P& s) { FillCheckStrings(r.Rules(s).ExcludedKeywords(), {{"old", false}, {"tmp", true}}); },
                          [r](const P& s) { return Show(r.ConstRules(s).ExcludedKeywords()); }, "", ""});
        // False is the only useful value here: true is what loading gives without the key, so a
        // key that was never written would go unnoticed.
        fields.push_back({name + "Enabled", [r](P& s) { r.Rules(s).SetEnabled(false); },
                          [r](const P& s) { return Show(r.ConstRules(s).Enabled()); }, "0", "1"});
    }
    return fields;
}

// Keeps the constructor's values apart from the values used for absent keys. Both are fixed here
// because old projects that lack a key depend on the second kind, and new projects on the first.
TEST(ProjectSettings, CreatedAndMissingKeyValuesOfEveryField) {
    TProjectSettings created;
    TProjectSettings fromEmpty;
    TOvelMemIniFile empty;
    // Loading from an empty store is not a no-op: it overwrites the constructor's values, for
    // instance taking AutoSave.Interval from 3 to 10.
    fromEmpty.LoadSettings(empty, false);
    for (const TField& field : AllFields()) {
        EXPECT_EQ(field.Get(created), field.Created) << field.Name;
        EXPECT_EQ(field.Get(fromEmpty), field.Missing) << field.Name;
    }
}

// Saves `source` as project text and reads it back into fresh objects.
void SaveAndReload(const TProjectSettings& source, TProjectSettings& loaded) {
    // Goes through text and a second store, so the text writer and reader are tested too. Reading
    // back from the first store would hide a value that the text form cannot carry.
    TOvelMemIniFile store;
    // The empty braces make a TSettingsQuickInfo with all counts zero, which is enough here
    // because the counts are not read back.
    source.SaveSettings(store, false, {});
    TOvelMemIniFile reread;
    reread.LoadFromText(store.SaveToText());
    loaded.LoadSettings(reread, false);
}

// Two sources: every field set (differs from its missing value) and every
// field as created (catches the two-valued fields whose created value is the
// one that differs from the missing value).
TEST(ProjectSettings, EveryFieldSurvivesSaveAndLoad) {
    const std::vector<TField> fields = AllFields();
    TProjectSettings allSet;
    // All setters run on one object before anything is compared, so the saved project has every
    // section filled at the same time.
    for (const TField& field : fields) field.Set(allSet);
    for (const TField& field : fields) {
        // Stops the test at once, because a row that fails this proves nothing: its value would
        // come back correctly even if SaveSettings never wrote the key.
        ASSERT_NE(field.Get(allSet), field.Missing) << field.Name << " must differ from its missing value";
    }
    // Example of what this source catches: the default login is disabled when created, but enabled
    // when its key is missing, so a lost key turns "///0" into "///1".
    const TProjectSettings created;
    // The cast gives both list elements the same pointer type, which the deduction of the
    // initializer list requires. Pointers are used because the settings cannot be copied.
    for (const TProjectSettings* source : {static_cast<const TProjectSettings*>(&allSet), &created}) {
        // A new object for each source, so no value from the previous round can stand in for one
        // that was not loaded.
        TProjectSettings loaded;
        SaveAndReload(*source, loaded);
        for (const TField& field : fields) EXPECT_EQ(field.Get(loaded), field.Get(*source)) << field.Name;
    }
}

// Two sources again: every field set, and every field at its missing value.
// Assign skips the description and the password; CopyFrom takes them too.
TEST(ProjectSettings, AssignAndCopyFromCopyIntoOwnObjects) {
    const std::vector<TField> fields = AllFields();
    // The two loops give four cases: Assign and CopyFrom, each from a source with set values and
    // from one with missing-key values.
    for (const bool whole : {false, true}) {
        for (const bool allSet : {true, false}) {
            TProjectSettings dest;
            std::vector<std::string> expected;
            {
                // Held by pointer in an inner block so that the source is destroyed before the
                // comparison. A destination that had kept pointers into it would then be reading
                // freed memory.
                auto source = std::make_unique<TProjectSettings>();
                TOvelMemIniFile empty;
                if (allSet) {
                    for (const TField& field : fields) field.Set(*source);
                } else {
                    // Needed for fields whose set value equals the created one.
                    // DirectoryRules.Enabled is "0" both when set and when created, so a copy that
                    // skipped it would pass; from this source it must become "1".
                    source->LoadSettings(empty, false);
                }
                // The texts are taken while the source still exists, since the comparison runs
                // after its destruction.
                for (const TField& field : fields) expected.push_back(field.Get(*source));
                if (whole) {
                    dest.CopyFrom(*source);
                } else {
                    dest.Assign(*source);
                }
            }  // the source is gone: the destination must not share anything with it
            for (size_t i = 0; i < fields.size(); ++i) {
                // The condition groups as (whole or Assigned), then the choice. With Assign, the
                // description is thus expected to stay at its created "0:", and with CopyFrom to
                // match the source.
                EXPECT_EQ(fields[i].Get(dest), whole || fields[i].Assigned ? expected[i] : fields[i].Created)
                    << fields[i].Name << (allSet ? " (set)" : " (missing)") << (whole ? ", CopyFrom" : ", Assign");
            }
        }
    }
}

// Pins the storage format. If a section or key were renamed, projects saved earlier would load
// that setting as missing, and the round-trip test would not notice because it writes and reads
// with the same code.
TEST(ProjectSettings, WritesSectionsAndKeysUnderTheirStoredNames) {
    TProjectSettings source;
    for (const TField& field : AllFields()) field.Set(source);
    TOvelMemIniFile store;
    // Four different counts, so that a count stored under a neighbour's key can be told apart.
    source.SaveSettings(store, false, {11, 22, 33, 44});

    std::vector<std::string> sections;
    store.ReadSections(sections);
    // Compares the whole list in order, so an added, lost or moved section fails as well as a
    // renamed one.
    EXPECT_EQ(sections, (std::vector<std::string>{
                            "FGeneral", "FSystem", "FPasswords", "FHTMLAuth", "FHTTPAuth", "FHTTPSAuth", "FFTPAuth",
                            "FLinksTranslation", "FFilterTextFiles", "FFilterImagesFiles", "FFilterVideoFiles",
                            "FFilterAudioFiles", "FFilterArchiveFiles", "FTagsRecognition", "FDirectoryRules",
                            "FFileRules", "FServerRules", "FAutoSave", "FQuickInfo"}));

    // The part that the three rule sections share. Every name is followed by a space, the last one
    // included, because the loop below joins the names that way.
    const std::string rules = "IncludedFilterValues IncludedFilterChecked ExcludedFilterValues "
                              "ExcludedFilterChecked Enabled ";
    // One login section and one filter stand for their kind. The numbered keys follow from the
    // values set by the table: two base URLs give FBaseUrl0 and FBaseUrl1, and three description
    // lines, the blank one counted, give FDescription0 to FDescription2.
    const struct {
        const char* Section;
        std::string Keys;
    } expected[] = {
        {"FGeneral", "FProjectName FBaseUrlCount FBaseUrl0 FBaseUrl1 DescriptionCount FDescription0 FDescription1 "
                     "FDescription2 FWebArchive GUI PasswordVerifier FLevelLimit FFileModifCheck "},
        {"FSystem", "FConnectionTimeout FRequestDeadline FThreadsPriority FThreadsCount FRetriesOnFailed FBuildAllTree "
                    "FBuildIgnored FBuildEmails FFetchesPerTick FMaxConnectionsPerServer FRequestPause "},
        {"FPasswords", "FNewPassAction AutoAdd Enabled FDefaultLoginAddress FDefaultLoginEnabled "
                       "FDefaultLoginPassword FDefaultLoginUser "},
        {"FHTTPSAuth", "Count Auth0Address Auth0Enabled Auth0Password Auth0User Auth1Address Auth1Enabled "
                       "Auth1Password Auth1User "},
        {"FLinksTranslation", "FFollowed FUnFollowed Enabled "},
        {"FFilterAudioFiles", "FDownload FFileLocation FFileExtensionsFilterValues FFileExtensionsFilterChecked "
                              "FFileExtensionsUsage FFileMinSizeSize FFileMinSizeEnabled FFileMaxSizeSize "
                              "FFileMaxSizeEnabled FFileSizeUsage "},
        {"FTagsRecognition", "FTagsSensibility FRecognition FRecognitionMode "},
        {"FDirectoryRules", rules + "DirectoryRules "},
        {"FFileRules", rules + "Kind "},
        {"FServerRules", rules + "FServerRules FFAD FHTTP FHTTPS FFTP "},
        {"FAutoSave", "FEnabled FInterval FConfirmation "},
        {"FQuickInfo", "FReadyLinks FQueueLinks FFailedLinks FIgnoredLinks "},
    };
    for (const auto& section : expected) {
        std::vector<std::string> names;
        store.ReadSection(section.Section, names);
        std::string keys;
        // Joining the names into one text checks their order and number together, and a failure
        // prints the complete key list of the section.
        for (const auto& name : names) keys += name + " ";
        EXPECT_EQ(keys, section.Keys) << section.Section;
    }
    EXPECT_EQ(store.ReadString("FQuickInfo", "FQueueLinks", ""), "22");
    // Sets are stored as one character per member, with character k for bit k. The three ones are
    // the three tags that the table's setter puts in the set.
    EXPECT_EQ(store.ReadString("FTagsRecognition", "FTagsSensibility", ""), "100000000000000001000001");
    // Only ertJava is set, so the text has a single one in the second of three places.
    EXPECT_EQ(store.ReadString("FTagsRecognition", "FRecognition", ""), "010");
    // Passwords are never in the clear.
    EXPECT_NE(store.ReadString("FGeneral", kPasswordVerifierKey, ""), "");
    // Searches the complete text and not just the password keys, so a password that leaked into
    // any other key would be found. The samples cover the project password, the default login and
    // the login lists.
    const std::string text = store.SaveToText();
    for (const char* password : {"s3cret pw", "guest pw", "pw 1"}) {
        EXPECT_EQ(text.find(password), std::string::npos) << password;
    }
}

// Covers both directions of template mode: saving must leave the project's own fields out, and
// loading must leave the target's own values as they were.
TEST(ProjectSettings, TemplateModeKeepsNameStartUrlsDescriptionAndWebArchive) {
    TProjectSettings source;
    for (const TField& field : AllFields()) field.Set(source);
    TOvelMemIniFile store;
    source.SaveSettings(store, true, {});
    for (const char* key :
         {"FProjectName", "FBaseUrlCount", "FBaseUrl0", "DescriptionCount", "FDescription0", "FWebArchive"}) {
        // Absence is tested with ValueExists, since reading the key would give the default text
        // and could not show whether an empty value had been stored.
        EXPECT_FALSE(store.ValueExists("FGeneral", key)) << key;
    }

    TProjectSettings target;
    // The target gets values that differ both from the source's and from the created ones, so an
    // overwrite as well as a reset to defaults would be seen.
    target.General().SetProjectName("Kept");
    target.General().SetBaseURL({"http://kept.example/"});
    target.General().SetDescription({"kept"});
    target.General().SetWebArchive("kept.warc.gz");
    std::vector<std::string> names;
    // Records each announced name. The check for an empty list further down shows that loading a
    // template neither changes the name nor reports a change.
    target.General().OnProjectNameChange = [&](TGeneral&, const std::string& name) { names.push_back(name); };
    target.LoadSettings(store, true);

    EXPECT_EQ(target.General().ProjectName(), "Kept");
    EXPECT_EQ(target.General().BaseURL(), std::vector<std::string>{"http://kept.example/"});
    EXPECT_EQ(target.General().Description(), std::vector<std::string>{"kept"});
    EXPECT_EQ(target.General().WebArchive(), "kept.warc.gz");
    EXPECT_TRUE(names.empty());
    for (const TField& field : AllFields()) {
        // The skipped rows are the four settings that template mode leaves out. The list is not
        // the same as the rows that Assign skips: the password does travel with a template, while
        // Assign leaves it behind.
        if (field.Name == "General.ProjectName" || field.Name == "General.BaseURL" ||
            field.Name == "General.Description" || field.Name == "General.WebArchive") {
            continue;
        }
        EXPECT_EQ(field.Get(target), field.Get(source)) << field.Name;  // the password included
    }
}

}  // namespace
}  // namespace tessarine
