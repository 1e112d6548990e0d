/*
 * Checks TOvelOptions from the outside: tests write or save config.dat in a folder of the test
 * environment, load it through LoadOptions and compare properties, file text or recorded events.
 * The fixture builds options with a fixed clock and replaced system actions, and a second
 * MakeOptions in one test plays the next program start. Two tables drive the broad tests: Fields
 * for saving and loading, ConfirmationCases for questions and vetoes. The stored-secret key is
 * shared by the whole process, so tests that change it depend on the order of setting, saving and
 * resetting it. Front-end answers and plug-ins are lambdas that count or record their calls.
 */
#include "options/options.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/regional_settings.h"
#include "foundation/stored_secret.h"
#include "options/options_test_env.h"

namespace tessarine {
namespace {

using testing::ReadFileBytes;
using testing::TOptionsTestEnvironment;
using testing::WriteFileBytes;

// 2024-05-06 10:15:00 as days since 1899-12-30.
double FixedNow() {
    // The date is day 45418 and 10:15 is 36900 of the day's 86400 seconds, so the value is about
    // 45418.42708.
    double value = 0;
    TDateTimeParts parts;
    parts.Year = 2024;
    parts.Month = 5;
    parts.Day = 6;
    parts.Hour = 10;
    parts.Minute = 15;
    EncodeDateTime(parts, value);
    return value;
}

// The Show overloads turn values into text for comparison. Callers write int64_t{...} around an
// int or an enum because a plain int converts equally well to bool and to int64_t, and the call
// would be ambiguous.
std::string Show(bool value) { return value ? "1" : "0"; }
std::string Show(int64_t value) { return std::to_string(value); }
// Compares times in whole seconds, so a tiny rounding difference from writing a double as text
// does not count. A shift of 0.25 days still shows clearly, as 21600 seconds.
std::string ShowTime(double days) { return std::to_string(std::llround(days * 86400.0)); }
// The bar after every item keeps an empty list ("") apart from a list with one empty item ("|").
std::string Show(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += item + "|";
    return text;
}
// Puts every compared field of an entry into the text. The first entry of FillApps(apps,
// "browser") gives "browser one//usr/bin/browser/16710/3/1|", where 16710 is 0x4146.
std::string Show(const TOvelUtilityApps& apps) {
    std::string text;
    for (int i = 0; i < apps.Count(); ++i) {
        const TOvelUtilityApp& app = apps.Get(i);
        text += app.Caption + "/" + app.File + "/" + Show(int64_t{app.HotKey}) + "/" +
                Show(int64_t{app.WindowStyle}) + "/" + Show(app.Enabled) + "|";
    }
    return text;
}
std::string Show(const TOvelTroubleShooter& troubles) {
    std::string text;
    for (const auto& [name, show] : troubles.Troubles()) text += name + "=" + Show(show) + "|";
    return text;
}

// Two unlike entries: the first sets every field, the second has a blank in its path, is disabled
// and keeps the hot key and window style that Add gave it. The first is finished before the second
// Add, so its reference is not used once the list has grown.
void FillApps(TOvelUtilityApps& apps, const std::string& stem) {
    apps.Clear();
    TOvelUtilityApp& first = apps.Add();
    first.Caption = stem + " one";
    first.File = "/usr/bin/" + stem;
    first.HotKey = 0x4146;
    first.WindowStyle = 3;
    first.Enabled = true;
    TOvelUtilityApp& second = apps.Add();
    second.Caption = stem + " two";
    second.File = "/opt/" + stem + " two/run";
    second.Enabled = false;
}

class OptionsTest : public ::testing::Test {
protected:
    // Builds options on the test's own folder without reading the file; a test calls LoadOptions
    // itself when it wants the stored values. The replacements below must be in place before that
    // call, since loading already asks the clock for default times.
    std::unique_ptr<TOvelOptions> MakeOptions() {
        auto options = std::make_unique<TOvelOptions>(nullptr, Env.ConfigFolder());
        // The default disconnect and exit times come from this clock, which is why the Fields
        // table can expect exactly FixedNow() for both.
        options->InternetDisconnect().Clock = FixedNow;
        // The real action is replaced by a recorded failure, so a test that wrongly gets this far
        // is reported and the machine keeps running.
        options->InternetDisconnect().ShutDownSystem = [] { ADD_FAILURE() << "shut-down in a test"; };
        options->InternetDisconnect().TerminateApplication = [] { ADD_FAILURE() << "terminate in a test"; };
        // No NetworkManager: nothing of the machine is touched.
        options->InternetDialUp().Dialer().NetworkManager().SetRunner(
            [](const TProgramRun&) { return TProgramResult{}; });
        return options;
    }
    std::string ConfigFile() const { return Env.ConfigFolder() + "/config.dat"; }

    // Google Test builds a new fixture object for each test, so every test gets its own
    // environment.
    TOptionsTestEnvironment Env;
};

// ------------------------------------------------------------- every field

struct TField {
    // Appears in failure messages, to tell which row of the table went wrong.
    std::string Name;
    std::function<void(TOvelOptions&)> Set;  // to a value other than the default
    // Returns text whatever the type of the option, so one loop can compare all rows.
    std::function<std::string(TOvelOptions&)> Get;
    std::string Default;  // read from a missing file
};

// Each row describes one option or sub-object. A new option needs a row whose Set changes what Get
// returns; otherwise a load that loses the value would look the same as one that keeps it.
std::vector<TField> Fields(const std::string& home) {
    // The row captures this string by value, because its lambda is called after Fields has
    // returned. The nested path does not exist beforehand, so setting it also has the folders
    // made.
    const std::string downloads = home + "/downloads/a/b";
    return {
        {"UseMSIECookies", [](auto& o) { o.InternetConnection().SetUseMSIECookies(false); },
         [](auto& o) { return Show(o.InternetConnection().UseMSIECookies()); }, "1"},
        {"AllowLocalConnectionOnly", [](auto& o) { o.InternetConnection().SetAllowLocalConnectionOnly(false); },
         [](auto& o) { return Show(o.InternetConnection().AllowLocalConnectionOnly()); }, "1"},
        {"AgentIdentify", [](auto& o) { o.InternetConnection().SetAgentIdentify(EaitCustom); },
         [](auto& o) { return Show(int64_t{o.InternetConnection().AgentIdentify()}); }, "8"},
        {"CustomAgentIdentify", [](auto& o) { o.InternetConnection().SetCustomAgentIdentify("Crawler/9 (x)"); },
         [](auto& o) { return o.InternetConnection().CustomAgentIdentify(); }, ""},
        {"Dial.Enabled", [](auto& o) { o.InternetDialUp().SetEnabled(true); },
         [](auto& o) { return Show(o.InternetDialUp().Enabled()); }, "0"},
        {"Dial.Connection", [](auto& o) { o.InternetDialUp().SetConnection("Mobile: 3G"); },
         [](auto& o) { return o.InternetDialUp().Connection(); }, ""},
        {"Dial.Username", [](auto& o) { o.InternetDialUp().SetUsername("dialer"); },
         [](auto& o) { return o.InternetDialUp().Username(); }, ""},
        {"Dial.Password", [](auto& o) { o.InternetDialUp().SetPassword("p=w;d"); },
         [](auto& o) { return o.InternetDialUp().Password(); }, ""},
        {"Dial.RetryBrokenConnection", [](auto& o) { o.InternetDialUp().SetRetryBrokenConnection(4); },
         [](auto& o) {
             // Shows the option and the dialer's own copy side by side. A setter or a load that
             // forgot to pass the value on would give "4/99" in place of "4/4".
             return Show(int64_t{o.InternetDialUp().RetryBrokenConnection()}) + "/" +
                    Show(int64_t{o.InternetDialUp().Dialer().MaxRetryCount()});
         },
         "99/99"},
        {"Dial.IntervalBetweenRetries", [](auto& o) { o.InternetDialUp().SetIntervalBetweenRetries(7); },
         [](auto& o) {
             // As with the retry count, the second number proves that the dialer received the
             // interval: 7 must read back as "7/7".
             return Show(int64_t{o.InternetDialUp().IntervalBetweenRetries()}) + "/" +
                    Show(int64_t{o.InternetDialUp().Dialer().Interval()});
         },
         "10/10"},
        {"Dial.PauseWhenNotConnected", [](auto& o) { o.InternetDialUp().SetPauseWhenNotConnected(true); },
         [](auto& o) { return Show(o.InternetDialUp().PauseWhenNotConnected()); }, "0"},
        {"DisconnectWhenDownloadsComplete",
         [](auto& o) { o.InternetDisconnect().SetDisconnectWhenDownloadsComplete(true); },
         [](auto& o) { return Show(o.InternetDisconnect().DisconnectWhenDownloadsComplete()); }, "0"},
        {"DisconnectAt", [](auto& o) { o.InternetDisconnect().SetDisconnectAt(true); },
         [](auto& o) { return Show(o.InternetDisconnect().DisconnectAt()); }, "0"},
        {"DisconnectAtTime", [](auto& o) { o.InternetDisconnect().SetDisconnectAtTime(FixedNow() + 0.25); },
         [](auto& o) { return ShowTime(o.InternetDisconnect().DisconnectAtTime()); }, ShowTime(FixedNow())},
        {"ExitWhenDownloadsComplete", [](auto& o) { o.InternetDisconnect().SetExitWhenDownloadsComplete(true); },
         [](auto& o) { return Show(o.InternetDisconnect().ExitWhenDownloadsComplete()); }, "0"},
        {"ExitAt", [](auto& o) { o.InternetDisconnect().SetExitAt(true); },
         [](auto& o) { return Show(o.InternetDisconnect().ExitAt()); }, "0"},
        {"ExitAtTime", [](auto& o) { o.InternetDisconnect().SetExitAtTime(FixedNow() - 1.5); },
         [](auto& o) { return ShowTime(o.InternetDisconnect().ExitAtTime()); }, ShowTime(FixedNow())},
        {"SaveDownloadsBeforeExit", [](auto& o) { o.InternetDisconnect().SetSaveDownloadsBeforeExit(true); },
         [](auto& o) { return Show(o.InternetDisconnect().SaveDownloadsBeforeExit()); }, "0"},
        {"ShutDownOnExit", [](auto& o) { o.InternetDisconnect().SetShutDownOnExit(true); },
         [](auto& o) { return Show(o.InternetDisconnect().ShutDownOnExit()); }, "0"},
        {"ProxyFTP", [](auto& o) {
             // Every property gets a value of its own, so two keys swapped in the file would show
             // in the text.
             o.ProxyFTP().SetVersion(svSocks4A);
             o.ProxyFTP().SetPort(2121);
             o.ProxyFTP().SetAddress("ftp-proxy.example");
             o.ProxyFTP().SetUser("fu");
             o.ProxyFTP().SetPassword("fp");
             o.ProxyFTP().SetPasvMode(true);
         },
         [](auto& o) {
             // The default "0/1080////0" reads as version 0, port 1080, three empty texts and
             // passive mode off.
             auto& p = o.ProxyFTP();
             return Show(int64_t{p.Version()}) + "/" + Show(int64_t{p.Port()}) + "/" + p.Address() + "/" + p.User() +
                    "/" + p.Password() + "/" + Show(p.PasvMode());
         },
         "0/1080////0"},
        {"ProxyHTTP", [](auto& o) {
             // Other values than for the FTP proxy, so a mix-up of the two sections cannot pass.
             // The password holds a blank, which has to survive the way through the file.
             o.ProxyHTTP().SetVersion(svSocks5);
             o.ProxyHTTP().SetPort(9050);
             o.ProxyHTTP().SetAddress("10.0.0.1");
             o.ProxyHTTP().SetUser("hu");
             o.ProxyHTTP().SetPassword("h p");
         },
         [](auto& o) {
             auto& p = o.ProxyHTTP();
             return Show(int64_t{p.Version()}) + "/" + Show(int64_t{p.Port()}) + "/" + p.Address() + "/" + p.User() +
                    "/" + p.Password();
         },
         "0/1080///"},
        {"ExtBrowsers", [](auto& o) { FillApps(o.ExtBrowsers(), "browser"); },
         [](auto& o) { return Show(o.ExtBrowsers()); }, ""},
        {"ExtEditors", [](auto& o) { FillApps(o.ExtEditors(), "editor"); },
         [](auto& o) { return Show(o.ExtEditors()); }, ""},
        {"ExtViewers", [](auto& o) { FillApps(o.ExtViewers(), "viewer"); },
         [](auto& o) { return Show(o.ExtViewers()); }, ""},
        {"TroubleShooter", [](auto& o) {
             // One flag off and one on, giving "nocard=0|other=1|". The names are added in
             // alphabetical order, so the text is the same whether the list is kept sorted or in
             // order of adding.
             o.TroubleShooter().SetShowFlag("nocard", false);
             o.TroubleShooter().SetShowFlag("other", true);
         },
         [](auto& o) { return Show(o.TroubleShooter()); }, ""},
        {"DownDirectory", [downloads](auto& o) { o.Directories().SetDownDirectory(downloads); },
         [](auto& o) { return o.Directories().DownDirectory(); }, home + "/Tessarine Websites"},
        {"DiskSpaceLimit", [](auto& o) { o.Directories().SetDiskSpaceLimit(123456); },
         [](auto& o) { return Show(o.Directories().DiskSpaceLimit()); }, "5000"},
        {"Confirmation", [](auto& o) {
             // Switches off every second kind, so the six flags read "010101" after the default
             // "111111". Neighbouring keys that were swapped would change the pattern.
             for (int k = 0; k < kConfirmationCount; k += 2) o.Confirmation().SetFlag(TConfirmationKind(k), false);
         },
         [](auto& o) {
             std::string text;
             for (int k = 0; k < kConfirmationCount; ++k) text += Show(o.Confirmation().Flag(TConfirmationKind(k)));
             return text;
         },
         "111111"},
        {"HTMLCompiler", [](auto& o) {
             o.HTMLCompiler().FileName = "/usr/bin/chmcmd";
             o.HTMLCompiler().FullSearch = true;
         },
         [](auto& o) { return o.HTMLCompiler().FileName + "/" + Show(o.HTMLCompiler().FullSearch); }, "/0"},
        {"PluginList", [](auto& o) { o.PluginList().Files = {"/opt/p/one.so", "/opt/p/two.so"}; },
         [](auto& o) { return Show(o.PluginList().Files); }, ""},
        {"DisabledPlugins", [](auto& o) { o.PluginList().Disabled = {"/opt/p/two.so"}; },
         [](auto& o) { return Show(o.PluginList().Disabled); }, ""},
        {"Language", [](auto& o) { o.SetLanguage("Deutsch.lng"); }, [](auto& o) { return o.Language(); }, ""},
        {"ToolbarStyle", [](auto& o) { o.SetToolbarStyle(4); },
         [](auto& o) { return Show(int64_t{o.ToolbarStyle()}); }, "2"},
        {"ShowTipsAtStartup", [](auto& o) { o.SetShowTipsAtStartup(false); },
         [](auto& o) { return Show(o.ShowTipsAtStartup()); }, "1"},
        {"StoredSecretKey", [](auto& o) { o.SetStoredSecretKey("another key"); },
         [](auto& o) { return o.StoredSecretKey() + "/" + StoredSecretKey(); }, "Q8T3WV/Q8T3WV"},
    };
}

// Covers a first start. Loading without a file must fill in each default and create the download
// folder, yet leave the creation of config.dat to the first save.
TEST_F(OptionsTest, MissingFileGivesEveryDefaultAndTheFirstSaveCreatesIt) {
    auto options = MakeOptions();
    options->LoadOptions();
    // The rows are only read here. Calling Set would change the options, and the checks below rely
    // on pure defaults.
    for (const TField& field : Fields(Env.Home().string())) EXPECT_EQ(field.Get(*options), field.Default) << field.Name;
    EXPECT_TRUE(std::filesystem::is_directory(options->Directories().DownDirectory()));
    // The user agent of the default identity.
    EXPECT_EQ(options->UserAgent(), "IE: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT 5.1; .NET CLR 1.0.3705)");

    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
    ASSERT_EQ(options->SaveOptions(), kOptionsOk) << options->LastSaveError();
    EXPECT_TRUE(std::filesystem::exists(ConfigFile()));
}

// Round trip over the whole Fields table: set everything in one object, save, load into a fresh
// object and compare texts row by row.
TEST_F(OptionsTest, SaveThenLoadKeepsEveryFieldOfEverySubObject) {
    const auto fields = Fields(Env.Home().string());
    std::vector<std::string> saved;
    {
        auto options = MakeOptions();
        for (const TField& field : fields) {
            field.Set(*options);
            // The expected text is taken from the object after Set rather than written into the
            // table, so a value that a setter adjusts is compared in its adjusted form.
            saved.push_back(field.Get(*options));
            // Guards the test itself. If Set left the default in place, the comparison after
            // loading would succeed even when the field is missing from the file.
            EXPECT_NE(saved.back(), field.Default) << field.Name << ": the test must change it";
        }
        ASSERT_EQ(options->SaveOptions(), kOptionsOk) << options->LastSaveError();
    }
    // The last row of the table changed the key for the whole process. Without this reset the load
    // could decode the passwords even if it did not take the key from the file.
    SetStoredSecretKey("Q8T3WV");  // the next start begins with the built-in key
    auto loaded = MakeOptions();
    loaded->LoadOptions();
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].Get(*loaded), saved[i]) << fields[i].Name;

    // Passwords never reach the file in the clear.
    const std::string file = ReadFileBytes(ConfigFile());
    // The search text is a complete value, from the equals sign to the carriage return that ends
    // the line. A bare "fp" could turn up by chance inside some longer word or encoded text.
    for (const char* secret : {"p=w;d", "h p", "fp"}) {
        EXPECT_EQ(file.find(std::string("=") + secret + "\r"), std::string::npos) << secret;
    }
}

// Starts from a file written by hand, to fix how unusual values are read, and then saves to see
// how the same options are written back.
TEST_F(OptionsTest, StoredValuesAreReadTheWayTheFileWritesThem) {
    std::filesystem::create_directories(Env.ConfigFolder());
    // The values are picked for their edges: flags with 2, -1 and a word, a missing flag, a
    // plain-text password and an agent identity that is out of range.
    WriteFileBytes(ConfigFile(),
                   "[FConfirmation]\r\nFClosingDoc=1\r\nFClosingApp=0\r\nFQuittingWizard=2\r\n"
                   "FDeletingFiles=-1\r\nFHaggingConnection=yes\r\n"
                   "[GUIStyle]\r\nGUIStyle=0\r\n"
                   "[FExtBrowsers]\r\nCount_=2\r\n0FCaption=A\r\n0FEnabled=1\r\n0FFile=a\r\n0FHotKey=0\r\n"
                   "0FWindowStyle=0\r\n1FCaption=B\r\n1FEnabled=-1\r\n1FFile=b\r\n1FHotKey=0\r\n1FWindowStyle=0\r\n"
                   "[FInternetDialUP]\r\nFPassword=plain text\r\n"
                   "[FInternetConnection]\r\nFAgentIdentify=57\r\n");
    auto options = MakeOptions();
    options->LoadOptions();
    // True only for 1; a missing key (FBaseUrlChanged) or one that is not a number asks.
    EXPECT_TRUE(options->Confirmation().ClosingDoc());
    EXPECT_FALSE(options->Confirmation().ClosingApp());
    EXPECT_FALSE(options->Confirmation().QuittingWizard());
    EXPECT_FALSE(options->Confirmation().DeletingFiles());
    EXPECT_TRUE(options->Confirmation().HaggingConnection());
    EXPECT_TRUE(options->Confirmation().BaseUrlChanged());
    // The file holds 0 and the property reads 2. The check after the save sees the 2 go back as 0,
    // so both directions of this mapping are covered.
    EXPECT_EQ(options->ToolbarStyle(), 2);
    ASSERT_EQ(options->ExtBrowsers().Count(), 2);
    EXPECT_TRUE(options->ExtBrowsers().Get(0).Enabled);
    // The stored -1 reads as false here too: entries of the list follow the same rule as the
    // confirmation flags, where 1 alone means true.
    EXPECT_FALSE(options->ExtBrowsers().Get(1).Enabled);
    // Find matches the File text and returns the address of the entry inside the list, not of a
    // copy; with no match it returns null.
    EXPECT_EQ(options->ExtBrowsers().Find("b"), &options->ExtBrowsers().Get(1));
    EXPECT_EQ(options->ExtBrowsers().Find("c"), nullptr);
    // A dial-up password written by hand is used as it stands.
    EXPECT_EQ(options->InternetDialUp().Password(), "plain text");
    // An identity out of range reads as the default.
    EXPECT_EQ(options->InternetConnection().AgentIdentify(), Eait50);

    // "FClosingApp" 0: the program closes without a question.
    int asked = 0;
    // Answers No, so a question put by mistake would make CloseApplication return false as well as
    // raise the count.
    options->Questions().Confirm = [&](const TConfirmQuestion&) {
        ++asked;
        return TConfirmAnswer{false, false};
    };
    EXPECT_TRUE(options->CloseApplication());
    EXPECT_EQ(asked, 0);

    // Saving writes style 2 as 0 and Booleans as 1/0; a shorter list leaves no old item behind.
    options->ExtBrowsers().Delete(1);
    ASSERT_EQ(options->SaveOptions(), kOptionsOk);
    // Reads the saved file from disk into a separate object, so the checks see what was written
    // and not what the options hold in memory. The fallback "?" tells a missing key from a stored
    // value.
    TOvelMemIniFile written(ConfigFile());
    EXPECT_EQ(written.ReadString("GUIStyle", "GUIStyle", "?"), "0");
    EXPECT_EQ(written.ReadString("FTips", "FShowAtStartup", "?"), "1");
    EXPECT_EQ(written.ReadString("FConfirmation", "FClosingDoc", "?"), "1");
    // The 2 from the original file was read as false and goes back as a plain 0; the unusual
    // number is not kept.
    EXPECT_EQ(written.ReadString("FConfirmation", "FQuittingWizard", "?"), "0");
    // Item 1 was in the file before and has been deleted from the list. A save that only wrote the
    // current items would leave its keys behind next to Count_=1.
    EXPECT_FALSE(written.ValueExists("FExtBrowsers", "1FCaption"));
    EXPECT_EQ(written.ReadString("FExtBrowsers", "Count_", "?"), "1");
}

// Makes a save fail in two ways, during the write and before it. Both must return kOptionsFailed,
// set LastSaveError and leave the bytes of the existing file unchanged.
TEST_F(OptionsTest, AFailedWriteLeavesTheOldFileAsItWas) {
    auto options = MakeOptions();
    options->LoadOptions();
    ASSERT_EQ(options->SaveOptions(), kOptionsOk);
    const std::string before = ReadFileBytes(ConfigFile());

    // A write that the file system refuses: the file-size limit stops the new file early.
    options->InternetConnection().SetCustomAgentIdentify(std::string(4096, 'x'));
    // The limit applies to the whole process, so the old one is kept and put back right after the
    // save.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write returns an error that SaveOptions can report.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the old value can be restored without
    // special rights. The 4096 characters set above cannot fit into 256 bytes, which makes the
    // failure certain.
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only stored here and is checked once the limit and the handler are back,
    // because the limit would also hit any file the test program itself writes.
    const TOptionsResult result = options->SaveOptions();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, kOptionsFailed);
    EXPECT_FALSE(options->LastSaveError().empty());
    EXPECT_EQ(ReadFileBytes(ConfigFile()), before);

    // An error on the way (here a plug-in's) ends the save before the file is touched.
    TOptionsPluginHooks failing;
    // This hook runs before the new content reaches the disk, so an exception from it can still
    // call the save off. SaveOptions catches it and passes its text on through LastSaveError.
    failing.OnOptionsAfterSaveSettings = [](TOvelOptions&, IOvelCustomIniFile&) {
        throw std::runtime_error("plug-in failed");
    };
    options->Plugins().Add(&failing);
    EXPECT_EQ(options->SaveOptions(), kOptionsFailed);
    EXPECT_EQ(options->LastSaveError(), "plug-in failed");
    EXPECT_EQ(ReadFileBytes(ConfigFile()), before);
    // Leftovers of the failed writes are not left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Env.ConfigFolder()),
                            std::filesystem::directory_iterator()),
              1);
}

// Loading meets something at the path that it cannot read. The save afterwards has to refuse,
// since writing would replace content that the options have not seen with defaults.
TEST_F(OptionsTest, AnUnreadableFileIsNeverReplaced) {
    // A folder where the file should be: it cannot be read as a file.
    std::filesystem::create_directories(ConfigFile());
    auto options = MakeOptions();
    options->LoadOptions();
    EXPECT_EQ(options->SaveOptions(), kOptionsFailed);
    EXPECT_TRUE(std::filesystem::is_directory(ConfigFile()));
}

// Checks two things at once: the order in which the load and save events arrive, and that sections
// written by others end up in the file beside those of the options.
TEST_F(OptionsTest, OtherWritersOfTheFileAndThePluginsKeepTheirPlace) {
    std::filesystem::create_directories(Env.ConfigFolder());
    // Two sections that no row of the Fields table covers. One stays untouched and one is changed
    // through the shared store, and both must come out right.
    WriteFileBytes(ConfigFile(), "[FIntegration]\r\nFMonitorClipboard=1\r\n[Controls]\r\nList=old\r\n");
    auto options = MakeOptions();
    std::vector<std::string> events;
    TOptionsPluginHooks plugin;
    // Records the toolbar style at the moment of the call. The expected "before-load:2" is the
    // default, as nothing has been read into the options yet.
    plugin.OnOptionsBeforeLoadSettings = [&](TOvelOptions& o, bool& continueFlag, IOvelCustomIniFile&) {
        EXPECT_TRUE(continueFlag);
        events.push_back("before-load:" + std::to_string(o.ToolbarStyle()));
    };
    // The key is written by the save hook further down, so during this first load it does not
    // exist and the event reads "after-load:none".
    plugin.OnOptionsAfterLoadSettings = [&](TOvelOptions&, IOvelCustomIniFile& store) {
        events.push_back("after-load:" + store.ReadString("Mine", "Key", "none"));
    };
    // Writes into the store while the save is being prepared. The value must be found in the file
    // at the end, so the options may not discard keys they do not know.
    plugin.OnOptionsBeforeSaveSettings = [&](TOvelOptions&, bool&, IOvelCustomIniFile& store) {
        events.push_back("before-save");
        store.WriteString("Mine", "Key", "plug-in value");
    };
    plugin.OnOptionsAfterSaveSettings = [&](TOvelOptions&, IOvelCustomIniFile&) { events.push_back("after-save"); };
    options->Plugins().Add(&plugin);
    options->OnLoadMRU = [&](TOvelOptions&, TOvelMemIniFile&) { events.push_back("load-mru"); };
    options->OnSaveMRU = [&](TOvelOptions&, TOvelMemIniFile& store) {
        events.push_back("save-mru");
        store.WriteString("Recent", "File0", "/p/one.tsw");
    };
    options->OnLoadPlugins = [&](TOvelOptions&, const std::vector<std::string>&) { events.push_back("plugins"); };
    // The expected list has no "style" entry: loading a file that holds no toolbar style must not
    // raise this event.
    options->OnToolbarStyle = [&](TOvelOptions&) { events.push_back("style"); };
    options->LoadOptions();

    // The project window writes its list layouts into the shared store.
    options->Store().WriteString("Controls", "List", "new");
    ASSERT_EQ(options->SaveOptions(), kOptionsOk);
    // Comparing the whole list checks order and number together. The plug-in's hooks enclose the
    // program's own: the recent-files events lie between the before and after calls in both
    // directions.
    EXPECT_EQ(events, (std::vector<std::string>{"before-load:2", "plugins", "load-mru", "after-load:none",
                                                "before-save", "save-mru", "after-save"}));

    TOvelMemIniFile written(ConfigFile());
    EXPECT_EQ(written.ReadString("Controls", "List", ""), "new");
    EXPECT_EQ(written.ReadString("FIntegration", "FMonitorClipboard", ""), "1");  // no integration object yet
    EXPECT_EQ(written.ReadString("Recent", "File0", ""), "/p/one.tsw");
    EXPECT_EQ(written.ReadString("Mine", "Key", ""), "plug-in value");
}

TEST_F(OptionsTest, TheStoredSecretKeyIsReadBeforeThePasswords) {
    // The process-wide key is switched just long enough to encode one password with it, then set
    // back, so the load below starts with a key that does not fit.
    SetStoredSecretKey("site key");
    const std::string encoded = EncodeSecret("proxy secret");
    SetStoredSecretKey("Q8T3WV");
    std::filesystem::create_directories(Env.ConfigFolder());
    // The password stands before the key in the file. Reading the sections in file order would
    // decode it with the wrong key, so the load has to fetch the key first.
    WriteFileBytes(ConfigFile(), "[FProxyHTTP]\r\nFPassword=" + encoded + "\r\n[FStoredSecret]\r\nStoredSecretKey=site key\r\n");
    auto options = MakeOptions();
    options->LoadOptions();
    EXPECT_EQ(StoredSecretKey(), "site key");
    EXPECT_EQ(options->ProxyHTTP().Password(), "proxy secret");
}

// The recovery list is used up by one load: its projects are handed out through OnDocNeedToOpen,
// the list is emptied, and the next save writes that down.
TEST_F(OptionsTest, ProjectsSavedForRecoveryAreReopenedOnceInOrder) {
    std::filesystem::create_directories(Env.ConfigFolder());
    // The names are not in alphabetical order, so the check can tell the order of the file from a
    // sorted one.
    WriteFileBytes(ConfigFile(), "[FAutoSaved]\r\nCount=2\r\nFile0=/p/b.tsw\r\nFile1=/p/a.tsw\r\n");
    auto options = MakeOptions();
    std::vector<std::string> opened;
    options->OnDocNeedToOpen = [&](TOvelOptions& o, const std::string& file) {
        opened.push_back(file);
        // Every option is in place by then.
        EXPECT_FALSE(o.Directories().DownDirectory().empty());
    };
    options->LoadOptions();
    EXPECT_EQ(opened, (std::vector<std::string>{"/p/b.tsw", "/p/a.tsw"}));
    EXPECT_EQ(options->InternetDisconnect().AutoSaved().Count(), 0);
    // Without this save the file would still hold Count=2, and another start would open the same
    // projects again.
    ASSERT_EQ(options->SaveOptions(), kOptionsOk);
    EXPECT_EQ(TOvelMemIniFile(ConfigFile()).ReadString("FAutoSaved", "Count", ""), "0");
}

// ---------------------------------------------------------- confirmations

struct TConfirmationCase {
    // Kind selects the flag, the expected wording and the trace text; Ask calls the method of the
    // options that belongs to it and returns its answer.
    TConfirmationKind Kind;
    std::function<bool(TOvelOptions&)> Ask;
    // Installs a vetoing handler for this question on `hooks` (none for the wizard).
    std::function<void(TOptionsPluginHooks& hooks, int& calls)> Veto;
};

// The link list is captured by value in the lambdas, and again in the handlers they install,
// because these run after this function has returned.
std::vector<TConfirmationCase> ConfirmationCases() {
    const std::vector<std::string> urls{"http://a/", "http://b/"};
    return {
        {eckClosingDoc, [](auto& o) { return o.CloseDocument(nullptr); },
         [](auto& h, int& calls) {
             h.OnOptionsConfirmationsCloseDocument = [&calls](TOvelOptions&, bool& allow, IInterface*) {
                 ++calls;
                 allow = false;
             };
         }},
        {eckClosingApp, [](auto& o) { return o.CloseApplication(); },
         [](auto& h, int& calls) {
             h.OnOptionsConfirmationsCloseApplication = [&calls](TOvelOptions&, bool& allow) {
                 ++calls;
                 allow = false;
             };
         }},
        {eckQuittingWizard, [](auto& o) { return o.CloseWizard(); }, nullptr},
        {eckDeletingFiles, [urls](auto& o) { return o.DeleteFiles(urls); },
         [urls](auto& h, int& calls) {
             h.OnOptionsConfirmationsDeletingFiles = [&calls, urls](TOvelOptions&, bool& allow,
                                                                    const std::vector<std::string>& links) {
                 // The plug-in has to receive the same links, in the same order, as the caller
                 // passed to DeleteFiles.
                 EXPECT_EQ(links, urls);
                 ++calls;
                 allow = false;
             };
         }},
        {eckHaggingConnection, [](auto& o) { return o.HangUp(); },
         [](auto& h, int& calls) {
             h.OnOptionsConfirmationsHanggingUpConnection = [&calls](TOvelOptions&, bool& allow) {
                 ++calls;
                 allow = false;
             };
         }},
        {eckBaseUrlChanged, [urls](auto& o) { return o.ChangeBaseURL(urls); },
         [urls](auto& h, int& calls) {
             h.OnOptionsConfirmationsBaseURLChanged = [&calls, urls](TOvelOptions&, bool& allow,
                                                                     const std::vector<std::string>& newUrls) {
                 EXPECT_EQ(newUrls, urls);
                 ++calls;
                 allow = false;
             };
         }},
    };
}

// Takes every kind through the same steps with fresh options: a plain Yes and No, a veto by a
// plug-in, and switching the question off. The count of questions runs on through all of them.
TEST_F(OptionsTest, EachConfirmationAsksVetoesAndCanBeSwitchedOff) {
    for (const TConfirmationCase& c : ConfirmationCases()) {
        SCOPED_TRACE(ConfirmationText(c.Kind).Key);
        auto options = MakeOptions();
        options->Confirmation().SetFlag(c.Kind, true);
        std::vector<TConfirmQuestion> questions;
        // Captured by reference in the hook below, so assigning to it changes what the next
        // question returns.
        TConfirmAnswer answer{true, false};
        options->Questions().Confirm = [&](const TConfirmQuestion& q) {
            questions.push_back(q);
            return answer;
        };

        // The question as the table words it; the answer is the user's.
        EXPECT_TRUE(c.Ask(*options));
        answer = {false, false};
        EXPECT_FALSE(c.Ask(*options));
        ASSERT_EQ(questions.size(), 2u);
        EXPECT_EQ(questions[0].Text, ConfirmationText(c.Kind).Text);
        EXPECT_EQ(questions[0].Caption, ConfirmationText(c.Kind).Caption);
        EXPECT_EQ(questions[0].DontShowAgainText, "&Don't show me this again");

        // A plug-in that says no: no question, and later plug-ins are not asked.
        if (c.Veto) {
            // Three plug-ins in load order: one that leaves the flag alone, one that refuses and
            // one that comes too late. They show that a round goes on after consent and ends at a
            // refusal.
            TOptionsPluginHooks allowing;
            TOptionsPluginHooks vetoing;
            TOptionsPluginHooks late;
            int allowed = 0;
            int vetoes = 0;
            int lateCalls = 0;
            c.Veto(vetoing, vetoes);
            c.Veto(late, lateCalls);
            // All five handlers are set whatever the kind. A count of exactly 1 then also proves
            // that a question calls its own handler and none of the others.
            allowing.OnOptionsConfirmationsCloseApplication = [&](TOvelOptions&, bool&) { ++allowed; };
            allowing.OnOptionsConfirmationsCloseDocument = [&](TOvelOptions&, bool&, IInterface*) { ++allowed; };
            allowing.OnOptionsConfirmationsDeletingFiles = [&](TOvelOptions&, bool&, const auto&) { ++allowed; };
            allowing.OnOptionsConfirmationsHanggingUpConnection = [&](TOvelOptions&, bool&) { ++allowed; };
            allowing.OnOptionsConfirmationsBaseURLChanged = [&](TOvelOptions&, bool&, const auto&) { ++allowed; };
            options->Plugins().Add(&allowing);
            options->Plugins().Add(&vetoing);
            options->Plugins().Add(&late);
            // The user's answer is still No at this point, so the false result alone says little.
            // That the number of questions stays at 2 shows the plug-in decided before the user
            // was asked.
            EXPECT_FALSE(c.Ask(*options));
            EXPECT_EQ(allowed, 1);
            EXPECT_EQ(vetoes, 1);
            EXPECT_EQ(lateCalls, 0);
            EXPECT_EQ(questions.size(), 2u);
            // The list holds bare pointers to the three local hook sets, so it must be emptied
            // before they go out of scope at the end of this block.
            options->Plugins().Clear();
        }

        // "Don't show me this again" clears the flag; afterwards yes without asking.
        answer = {false, true};
        // The box takes effect from the next time on: the No given together with it still counts
        // for this call, though the flag is already cleared.
        EXPECT_FALSE(c.Ask(*options));
        EXPECT_FALSE(options->Confirmation().Flag(c.Kind));
        // The prepared answer is still No, so a true result can only come from skipping the
        // question; the count stays at 3.
        EXPECT_TRUE(c.Ask(*options));
        EXPECT_EQ(questions.size(), 3u);
    }
}

// With no hooks set, nothing can wait for an answer. The assumed Yes must not count as ticking the
// box, so the ClosingApp flag stays on.
TEST_F(OptionsTest, WithoutAFrontEndAQuestionCountsAsYes) {
    auto options = MakeOptions();
    options->LoadOptions();
    EXPECT_TRUE(options->CloseApplication());
    EXPECT_TRUE(options->Confirmation().ClosingApp());
    EXPECT_TRUE(options->TroubleShooter().Show("nocard", options->Questions()));
}

TEST_F(OptionsTest, TheTroubleShooterPageHonoursItsCheckBox) {
    auto options = MakeOptions();
    std::vector<std::string> shown;
    // Both are captured by reference and decide what the next page returns: `ok` is the button and
    // `tick` the check box.
    bool ok = false;
    bool tick = false;
    options->Questions().TroubleShooter = [&](const std::string& name, bool& dontShowAgain) {
        shown.push_back(name);
        dontShowAgain = tick;
        return ok;
    };
    TOvelTroubleShooter& troubles = options->TroubleShooter();
    // Closed without OK and without a tick, so Show returns false and the page is still due the
    // next time.
    EXPECT_FALSE(troubles.Show("nocard", options->Questions()));  // unknown: added and shown
    ok = true;
    tick = true;
    EXPECT_TRUE(troubles.Show("nocard", options->Questions()));
    EXPECT_FALSE(troubles.ShowFlag("nocard"));
    // `ok` is still true, so the result would be the same if the page had opened. The two entries
    // in `shown`, for three calls, prove that it did not.
    EXPECT_TRUE(troubles.Show("nocard", options->Questions()));  // switched off: not shown
    EXPECT_EQ(shown, (std::vector<std::string>{"nocard", "nocard"}));
}

// ------------------------------------------------------------- directories

TEST_F(OptionsTest, TheDownloadFolderIsCreatedWithItsParents) {
    // Used on its own, without TOvelOptions or a settings file: setting the path is enough to have
    // the folder made.
    TOvelDirectories directories;
    const std::filesystem::path folder = Env.Home() / "a" / "b" / "c";
    directories.SetDownDirectory(folder.string());
    EXPECT_EQ(directories.DownDirectory(), folder.string());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // No Windows shell file is written on Linux.
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // A folder that cannot be made (its parent is a file) falls back to the documents folder.
    WriteFileBytes(Env.Home() / "file", "x");
    // A folder cannot be created below a plain file, so the setter takes the fallback instead of
    // keeping the path. In this environment the documents folder is the home folder itself.
    directories.SetDownDirectory((Env.Home() / "file" / "sub").string());
    EXPECT_EQ(directories.DownDirectory(), Env.Home().string());
}

}  // namespace
}  // namespace tessarine
