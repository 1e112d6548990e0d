// What the settings tell their owner (events, owner notifications, the
// auto-save hooks) and what they offer plug-ins (the GUID interfaces).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "settings/project_settings.h"
#include "settings/settings_plugin_interfaces.h"

namespace tessarine {
namespace {

// Records each notification as text such as "Ignored=0" in order of arrival, so one vector
// comparison checks flag, value, order and number of calls.
class TRecordingOwner final : public ISettingsOwner {
public:
    void NotifyBuildAllTree(bool value) override { Calls.push_back(std::string("AllTree=") + (value ? "1" : "0")); }
    void NotifyBuildIgnored(bool value) override { Calls.push_back(std::string("Ignored=") + (value ? "1" : "0")); }
    void NotifyBuildEmails(bool value) override { Calls.push_back(std::string("Emails=") + (value ? "1" : "0")); }
    std::vector<std::string> Calls;
};

TEST(SettingsEvents, RaisedBySettersAssignAndLoadAsDocumented) {
    // Declared before the settings and so destroyed after them, as TSystem keeps only a raw
    // pointer to its owner.
    TRecordingOwner owner;
    TProjectSettings settings(&owner);
    std::vector<std::string> names;
    int translationChanges = 0;
    settings.General().OnProjectNameChange = [&](TGeneral& sender, const std::string& name) {
        EXPECT_EQ(&sender, &settings.General());
        names.push_back(name);
    };
    settings.LinksTranslation().OnChage = [&](TOvelLinkTranslation&) { ++translationChanges; };
    EXPECT_EQ(settings.FilterTextFiles().Owner(), &owner);

    settings.General().SetProjectName("");
    settings.System().SetBuildIgnored(false);
    settings.LinksTranslation().SetUnFollowed(eltNone);
    EXPECT_EQ(names, std::vector<std::string>{"Untitled"});  // the name as read back
    EXPECT_EQ(owner.Calls, std::vector<std::string>{"Ignored=0"});
    EXPECT_EQ(translationChanges, 1);

    // Has no owner and no handlers, so preparing it adds nothing to the recordings.
    TProjectSettings source;
    source.General().SetProjectName("Copied");
    source.System().SetBuildEmails(false);
    names.clear();
    owner.Calls.clear();
    translationChanges = 0;
    settings.Assign(source);
    EXPECT_EQ(names, std::vector<std::string>{"Copied"});
    // AllTree is reported although it was already true, because Assign calls each setter without
    // comparing. Ignored returns to 1 since the source still has the default.
    EXPECT_EQ(owner.Calls, (std::vector<std::string>{"AllTree=1", "Ignored=1", "Emails=0"}));
    EXPECT_EQ(translationChanges, 2);

    TOvelMemIniFile store;
    store.WriteString("FGeneral", "FProjectName", "Loaded");
    // Differs from the missing-key default of true, so the check below can tell a value that was
    // read from a defaulted one.
    store.WriteString("FSystem", "FBuildAllTree", "0");
    names.clear();
    owner.Calls.clear();
    translationChanges = 0;
    settings.LoadSettings(store, false);
    EXPECT_EQ(names, std::vector<std::string>{"Loaded"});
    EXPECT_TRUE(owner.Calls.empty());  // loading stores the Build flags silently
    // Shows that the flag did change, so the empty call list isn't just the result of nothing
    // happening.
    EXPECT_FALSE(settings.System().BuildAllTree());
    EXPECT_EQ(translationChanges, 2);
}

// Both hooks write to one list, which checks their order relative to each other as well as their
// arguments.
TEST(SettingsEvents, AutoSaveHooksForTheTimerOwner) {
    TAutoSave autoSave;
    std::vector<std::string> calls;
    autoSave.OnActiveChange = [&](TAutoSave&, bool active) { calls.push_back(active ? "on" : "off"); };
    autoSave.OnIntervalChange = [&](TAutoSave&, int32_t minutes) { calls.push_back(std::to_string(minutes)); };

    autoSave.SetActive(true);
    // Day 40000 falls in July 2009, so a correctly set clock passes while the initial value of 0
    // would fail.
    EXPECT_GT(autoSave.LastSave(), 40000.0);  // restarted at now (days since 1899)
    autoSave.SetInterval(4);
    autoSave.SetActive(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"on", "4", "off"}));

    // Assign copies the policy, not the running state.
    TAutoSave running;
    // Active, and with an interval other than autoSave's 4, so that the checks below can tell
    // copied policy from running state.
    running.SetActive(true);
    running.SetInterval(9);
    calls.clear();
    autoSave.Assign(running);
    EXPECT_FALSE(autoSave.Active());
    EXPECT_EQ(autoSave.Interval(), 9);
    // Exactly one call: the interval goes through its setter, and no "on" appears because Assign
    // doesn't touch the active flag.
    EXPECT_EQ(calls, std::vector<std::string>{"9"});
}

// Runs the same checks over a table of settings objects: the base interface, an id that none of
// them answers, and the ids of their own.
TEST(SettingsInterfaces, EveryClassAnswersItsGuidAndRefusesOthers) {
    TProjectSettings settings;
    const TGUID unknown = TGUID::Parse("{00000000-1111-2222-3333-444444444444}");
    // The rule sets list two ids, as they answer both for their own kind and for the rules
    // interface they have in common.
    const struct {
        const char* Name;
        TPersitentInterfaced* Object;
        std::vector<TGUID> Guids;
    } cases[] = {
        {"General", &settings.General(), {IOvelGeneral::IID}},
        {"System", &settings.System(), {IOvelSystem::IID}},
        {"Passwords", &settings.Passwords(), {IOvelPasswords::IID}},
        {"LinksTranslation", &settings.LinksTranslation(), {IOvelLinkTranslation::IID}},
        {"FilterTextFiles", &settings.FilterTextFiles(), {IOvelFileFilters::IID}},
        {"FileMinSize", &settings.FilterTextFiles().FileMinSize(), {IOvelFileSize::IID}},
        {"TagsRecognition", &settings.TagsRecognition(), {IOvelTagsRecognition::IID}},
        {"DirectoryRules", &settings.DirectoryRules(), {IOvelDirectoryRules::IID, IOvelRules::IID}},
        {"FileRules", &settings.FileRules(), {IOvelFileRules::IID, IOvelRules::IID}},
        {"ServerRules", &settings.ServerRules(), {IOvelServerRules::IID, IOvelRules::IID}},
        {"AutoSave", &settings.AutoSave(), {IOvelAutoSave::IID}},
    };
    for (const auto& c : cases) {
        EXPECT_NE(c.Object->QueryInterface(IInterface::IID), nullptr) << c.Name;
        EXPECT_EQ(c.Object->QueryInterface(unknown), nullptr) << c.Name;
        for (const TGUID& guid : c.Guids) {
            auto* found = static_cast<IInterface*>(c.Object->QueryInterface(guid));
            ASSERT_NE(found, nullptr) << c.Name << " " << guid.ToString();
            // The interface leads back to the same object.
            EXPECT_EQ(found->QueryInterface(unknown), nullptr);
            // Equal pointers show that the adapter and its object pass as one identity, which
            // holds because the adapter forwards QueryInterface to its owner.
            EXPECT_EQ(found->QueryInterface(IInterface::IID), c.Object->QueryInterface(IInterface::IID)) << c.Name;
        }
    }
    EXPECT_EQ(settings.General().QueryInterface(IOvelSystem::IID), nullptr);
}

TEST(SettingsInterfaces, GetAndSetPairsReachTheObjectAndReportFailures) {
    TProjectSettings settings;

    IOvelGeneral* general = Query<IOvelGeneral>(&settings.General());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->SetBaseURL({"http://a/", "http://b/"}), srOk);
    std::vector<std::string> urls;
    EXPECT_EQ(general->GetBaseURL(urls), srOk);
    // Compared with the object's own list, which shows that the value landed there and not in a
    // copy kept by the adapter.
    EXPECT_EQ(urls, settings.General().BaseURL());
    settings.General().OnProjectNameChange = [](TGeneral&, const std::string&) {
        throw std::runtime_error("handler failed");
    };
    EXPECT_EQ(general->SetProjectName("x"), srFailed);  // no exception crosses the interface

    IOvelFileFilters* filters = Query<IOvelFileFilters>(&settings.FilterImagesFiles());
    ASSERT_NE(filters, nullptr);
    TCheckStrings extensions;
    extensions.Add("png");
    // Add returns the new entry, so it can be unchecked in place; the mix of states shows that the
    // flags travel with the text.
    extensions.Add("gif").SetChecked(false);
    EXPECT_EQ(filters->SetFileExtensions(extensions), srOk);
    EXPECT_EQ(settings.FilterImagesFiles().FileExtensions().Count(), 2);
    EXPECT_FALSE(settings.FilterImagesFiles().FileExtensions().Get(1).Checked());  // stored as given
    // The getter hands out an interface to the filter's own size object, so SetSize through it
    // changes the settings directly.
    IOvelFileSize* maxSize = nullptr;
    EXPECT_EQ(filters->GetFileMaxSize(maxSize), srOk);
    ASSERT_NE(maxSize, nullptr);
    EXPECT_EQ(maxSize->SetSize(200), srOk);
    EXPECT_EQ(settings.FilterImagesFiles().FileMaxSize().Size(), 200);

    // Two interfaces of one object: Enabled is set through the common one and FTP through the
    // server one, and both must reach the same rule set.
    IOvelRules* rules = Query<IOvelRules>(&settings.ServerRules());
    IOvelServerRules* serverRules = Query<IOvelServerRules>(&settings.ServerRules());
    ASSERT_NE(rules, nullptr);
    ASSERT_NE(serverRules, nullptr);
    EXPECT_EQ(rules->SetEnabled(true), srOk);
    EXPECT_EQ(serverRules->SetFTP(true), srOk);
    EXPECT_TRUE(settings.ServerRules().Enabled());
    EXPECT_TRUE(settings.ServerRules().FTP());

    IOvelPasswords* passwords = Query<IOvelPasswords>(&settings.Passwords());
    ASSERT_NE(passwords, nullptr);
    TAuthorizations* ftpLogins = nullptr;
    EXPECT_EQ(passwords->GetFTPAuth(ftpLogins), srOk);
    // The same address means that the plug-in works on the live login list, not on a copy.
    EXPECT_EQ(ftpLogins, &settings.Passwords().FTPAuth());

    IOvelSystem* system = Query<IOvelSystem>(&settings.System());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->SetThreadsCount(9), srOk);
    // Starts from a value other than 9, so a getter that writes nothing fails the test.
    uint8_t threads = 0;
    EXPECT_EQ(system->GetThreadsCount(threads), srOk);
    EXPECT_EQ(threads, 9);

    IOvelAutoSave* autoSave = Query<IOvelAutoSave>(&settings.AutoSave());
    ASSERT_NE(autoSave, nullptr);
    settings.AutoSave().OnActiveChange = [](TAutoSave&, bool) { throw std::runtime_error("no timer"); };
    // The handler's exception becomes srFailed; it is attached to the active flag only, so setting
    // the interval still succeeds.
    EXPECT_EQ(autoSave->SetActive(true), srFailed);
    EXPECT_EQ(autoSave->SetInterval(0), srOk);  // stored as given
    EXPECT_EQ(settings.AutoSave().Interval(), 0);
}

TEST(SettingsAssign, UnrelatedClassesAreRefused) {
    TGeneral general;
    TSystem system;
    // TGeneral finds that the source isn't of its own class and passes it to the base Assign,
    // which throws.
    EXPECT_THROW(general.Assign(system), std::invalid_argument);
    // Rule sets share their keywords across kinds; the kind's own value stays.
    TOvelDirectoryRules directories;
    TOvelServerRules servers;
    servers.IncludedKeywords().Add("example");
    // Set before the assignment, so the last check can show that it survived.
    directories.SetDirectoryRules(edrKeywords);
    directories.Assign(servers);
    EXPECT_EQ(directories.IncludedKeywords().Count(), 1);
    EXPECT_EQ(directories.DirectoryRules(), edrKeywords);
}

}  // namespace
}  // namespace tessarine
