/*
 * Runs the plug-in manager, its front end and the loader against real shared libraries and checks
 * what reaches the menu, the messages and the options file. The fixture copies libraries into a
 * temporary plug-in folder, writes an options file and then starts the program's parts in order,
 * so Install has to come before LoadOptions. Plug-ins answer through a host: the front end's
 * automation, whose dialogs TMessageReader closes, or TRecordingHost, which keeps the texts in
 * order. The last test does without the fixture: it builds a plug-in project against an installed
 * package and loads the result.
 */
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/run_program.h"
#include "plugins/plugins_front_end.h"
#include "plugins/plugins_manager.h"
#include "shell/main_form.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;
using testing::TDialogAnswerer;
using testing::TTempDir;

// The build passes both folders in as macros.
const fs::path kExamples = TESSARINE_EXAMPLE_PLUGIN_DIR;
const fs::path kTestPlugins = TESSARINE_TEST_PLUGIN_DIR;

// A host that records the messages plug-ins show, in order.
class TRecordingHost final : public plugin::ITessarine {
public:
    int32_t Get_Documents(plugin::IOvelDocuments*& value) override {
        value = nullptr;
        return plugin::prFailed;
    }
    int32_t Get_Options(plugin::IOvelOptions*& value) override {
        value = nullptr;
        return plugin::prFailed;
    }
    // Unlike the two getters above, this one reports success with a null value, so a caller has to
    // test the pointer as well as the result.
    int32_t Get_Templates(void*& value) override {
        value = nullptr;
        return plugin::prOk;
    }
    void ShowMessage(const std::string& text, const std::string&) override { Messages.push_back(text); }
    bool AskYesNo(const std::string&, const std::string&) override { return Answer; }

    std::vector<std::string> Messages;
    bool Answer = false;
};

// Closes every message dialog and keeps its texts.
class TMessageReader {
public:
    TMessageReader()
        : Answerer_([this](QWidget& dialog) {
              for (QLabel* label : dialog.findChildren<QLabel*>()) Texts += label->text() + "\n";
              // A dialog with a button named "No" is a question and gets that answer; others are
              // just closed. Tests that open a question can therefore count on No.
              if (auto* no = dialog.findChild<QAbstractButton*>(QStringLiteral("No"))) {
                  no->click();
              } else {
                  dialog.close();
              }
          }) {}
    int Answered() const { return Answerer_.Answered(); }
    QString Texts;

private:
    // Declared after Texts, so that the string its callback appends to exists before it and is
    // destroyed after it.
    TDialogAnswerer Answerer_;
};

// The main window with the plug-in manager and its front end; the plug-ins
// come from `Folder` and from the options' list, as the program loads them.
class Plugins : public ::testing::Test {
protected:
    TQtMainLoop Loop;
    TTempDir Config;
    TTempDir Cache;
    TTempDir Folder;
    std::unique_ptr<TOvelOptions> Options;
    std::unique_ptr<TMainForm> Main;
    std::unique_ptr<TOvelPluginsManager> Manager;
    // Belongs to the main window and dangles once TearDown has reset Main.
    TPluginsFrontEnd* FrontEnd = nullptr;
    std::vector<std::string> Errors;

    // The main window goes first and takes the front end with it while the manager that front end
    // refers to still exists. The manager follows while the options are alive, since it removes
    // its hook sets from them. Member destruction alone would run in reverse order of declaration
    // and drop the manager before the window.
    void TearDown() override {
        Main.reset();
        Manager.reset();
    }

    // Copies plug-in libraries into the plug-in folder.
    void Install(const std::vector<fs::path>& files) {
        // copy_file throws when the target exists, so two files of the same name cannot be
        // installed in one test.
        for (const fs::path& file : files) fs::copy_file(file, Folder / file.filename());
    }
    // Writes the options file's plug-in list (and `more`), then starts as
    // the program does: the options, the main window, the plug-ins, and
    // the options loaded.
    void LoadOptions(const std::vector<fs::path>& listed = {}, const std::string& more = {}) {
        // Entries are numbered from 0: one listed library gives Count=1 and Plugin0=<path>. `more`
        // follows directly, so it has to open with a section header of its own or its lines would
        // fall into [FPlugins].
        std::ofstream file(Config / "config.dat");
        file << "[FPlugins]\nCount=" << listed.size() << "\n";
        for (size_t i = 0; i < listed.size(); ++i) file << "Plugin" << i << "=" << listed[i].string() << "\n";
        file << more;
        // Closing writes out the buffered text before the options read the file.
        file.close();
        Options = std::make_unique<TOvelOptions>(&Loop, Config.Path().string());
        TProjectServices services;
        services.Loop = &Loop;
        services.Options = Options.get();
        services.CacheFolder = Cache.Path().string();
        Main = std::make_unique<TMainForm>(services);
        Manager = std::make_unique<TOvelPluginsManager>(*Options, Main.get());
        // The folder and the error handler below are set before LoadOptions runs, so that the
        // folder is searched and loading errors land in Errors.
        Manager->PluginFolders = {Folder.Path().string()};
        FrontEnd = new TPluginsFrontEnd(*Manager, *Main, *Options);  // the main window owns it
        FrontEnd->OnShowError = [this](const std::string& text) { Errors.push_back(text); };
        Options->LoadOptions();
    }
    // Compares the whole caption, the "&" of the mnemonic included. Null means that no such
    // command is in the menu, which tests also use to show that a plug-in has gone.
    QAction* MenuCommand(const QString& caption) const {
        for (QAction* action : Main->Menu("pluginsMenu")->actions()) {
            if (action->text() == caption) return action;
        }
        return nullptr;
    }
    std::string AllErrors() const {
        std::string text;
        for (const std::string& error : Errors) text += error + "\n";
        return text;
    }
};

TEST_F(Plugins, ExamplesPlaceTheirCommandsAndBrokenLibrariesAreReportedAndSkipped) {
    Install({kExamples / "project_statistics.so", kExamples / "event_watcher.so", kTestPlugins / "no_register.so",
             kTestPlugins / "wrong_abi.so", kTestPlugins / "throwing.so"});
    // This file exists nowhere; it is met only through the options' list, while the five others
    // come from the folder.
    LoadOptions({Folder / "missing.so"});

    // One message for the whole round, naming each failure.
    ASSERT_EQ(Errors.size(), 1u);
    for (const char* expected : {"Error loading Plug-in", "is not a valid Plug-in. Export-function not found",
                                 "was built for another version"}) {
        EXPECT_NE(Errors[0].find(expected), std::string::npos) << expected << " in " << Errors[0];
    }
    // Of the six libraries met, project_statistics, event_watcher and throwing load; missing,
    // no_register and wrong_abi do not.
    EXPECT_EQ(Manager->Count(), 3);
    std::map<std::string, TPluginFileState> states;
    // Keyed by bare file name, because the temporary folder's path is not known beforehand.
    for (const TPluginFile& file : Manager->Files()) states[fs::path(file.FileName).filename().string()] = file.State;
    EXPECT_EQ(states["missing.so"], pfsFailed);
    EXPECT_EQ(states["wrong_abi.so"], pfsFailed);
    EXPECT_EQ(states["project_statistics.so"], pfsLoaded);

    QAction* statistics = MenuCommand(QStringLiteral("Project &Statistics"));
    ASSERT_NE(statistics, nullptr);
    ASSERT_NE(MenuCommand(QStringLiteral("Watched &Events")), nullptr);
    EXPECT_FALSE(statistics->icon().isNull());
    EXPECT_TRUE(Main->Toolbar("Plugins")->actions().contains(statistics));
    // It needs an active project.
    Main->SyncTabs();
    EXPECT_FALSE(statistics->isEnabled());

    // A command that throws is reported; the program and the other commands go on.
    Errors.clear();
    MenuCommand(QStringLiteral("Throw"))->trigger();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("the command broke"), std::string::npos);
    // Created before the trigger, because the command shows its text in a dialog that has to be
    // closed for the test to go on.
    TMessageReader reader;
    MenuCommand(QStringLiteral("Watched &Events"))->trigger();
    EXPECT_NE(reader.Texts.indexOf(QStringLiteral("Downloads started: 0")), -1) << reader.Texts.toStdString();
}

TEST_F(Plugins, StatisticsCommandFollowsTheActiveProject) {
    Install({kExamples / "project_statistics.so"});
    LoadOptions();
    // The link list gives the project a start address, which the plug-in's message has to repeat
    // below.
    TWWWDocForm& window = Main->NewProjectWithLinks({"URLCount=1", "URL0=http://127.0.0.1:9/start.html"}, false);
    (void)window;
    Main->SyncTabs();
    QAction* statistics = MenuCommand(QStringLiteral("Project &Statistics"));
    ASSERT_NE(statistics, nullptr);
    // The opposite of the previous test, where SyncTabs without a project left the same command
    // disabled.
    EXPECT_TRUE(statistics->isEnabled());
    TMessageReader reader;
    statistics->trigger();
    EXPECT_EQ(reader.Answered(), 1);
    EXPECT_NE(reader.Texts.indexOf(QStringLiteral("Start URL: http://127.0.0.1:9/start.html")), -1)
        << reader.Texts.toStdString();
    EXPECT_NE(reader.Texts.indexOf(QStringLiteral("Failed: ")), -1);
}

TEST_F(Plugins, EventsReachThePluginsInLoadOrderUntilOneRefuses) {
    // The plug-in folder stays empty here, so the order of this list alone sets the order in which
    // handlers are asked.
    LoadOptions({kTestPlugins / "probe_first.so", kTestPlugins / "throwing.so", kTestPlugins / "probe_refuser.so",
                 kTestPlugins / "probe_last.so"});
    TRecordingHost host;
    // Replaces the front end's automation after loading, so the probes' messages go to the
    // recorder instead of dialogs.
    Manager->SetHost(&host);

    // Raise checks the answer of the event itself; Seen is the exact sequence of messages, so a
    // missing, extra or reordered call fails the case.
    struct TCase {
        const char* Name;
        std::function<void()> Raise;
        std::vector<std::string> Seen;
    };
    const std::vector<TCase> cases = {
        {"a question stops at the refusal", [&] { EXPECT_FALSE(Options->DeleteFiles({"http://a/"})); },
         {"first:delete", "refuser:delete"}},
        {"a notification reaches everyone",
         [&] { Options->Plugins().NotifyClipboardLinks(*Options, "http://a/"); },
         {"first:clipboard", "refuser:clipboard", "last:clipboard"}},
        // The throwing handler is reported, the round goes on without its answer.
        {"a throwing handler is passed over", [&] { EXPECT_FALSE(Options->CloseApplication()); },
         {"first:close", "refuser:close"}},
    };
    // The throwing close case comes last on purpose of order: from then on the manager offers that
    // plug-in no more events.
    for (const TCase& test : cases) {
        host.Messages.clear();
        test.Raise();
        EXPECT_EQ(host.Messages, test.Seen) << test.Name;
    }
    EXPECT_NE(AllErrors().find("the handler broke"), std::string::npos) << AllErrors();
    // Every plug-in may change the user agent, in turn.
    std::string agent = "Agent";
    // ForEach has no refusal to stop at. Each handler gets the text the one before it left:
    // "Agent" becomes "Agent first", then "Agent first refuser", then "Agent first refuser last".
    Options->Plugins().ForEach(&TOptionsPluginHooks::OnOptionsInternetGetAgentIdentify,
                              [&](const auto& handler) { handler(*Options, agent); });
    EXPECT_EQ(agent, "Agent first refuser last");

    host.Messages.clear();
    MenuCommand(QStringLiteral("Probe refuser"))->trigger();
    // A command reaches just the plug-in that owns it, unlike an event, so one message is
    // expected.
    EXPECT_EQ(host.Messages, std::vector<std::string>{"refuser:command"});
    // The recorder is a local object, while the plug-ins stay loaded until TearDown. Handing the
    // automation back keeps them from holding a pointer to a destroyed host.
    Manager->SetHost(&FrontEnd->Automation());
}

TEST_F(Plugins, WatcherVetoesDeletingFilesFromItsOwnSettings) {
    Install({kExamples / "event_watcher.so"});
    LoadOptions({}, "[EventWatcher]\nRefuseDeletingFiles=1\n");
    TMessageReader reader;
    EXPECT_FALSE(Options->DeleteFiles({"http://a/"}));
    EXPECT_EQ(reader.Answered(), 0) << "refused before the user is asked";

    // "Configure" asks; the answer No stops the refusal, and it is saved.
    ASSERT_EQ(Options->Plugins().Items().size(), 1u);
    // The reference stays good for the rest of the test because nothing below reloads the
    // plug-ins.
    const TOptionsPluginHooks& hooks = *Options->Plugins().Items()[0];
    ASSERT_TRUE(hooks.Configure);
    // The reader answers No, which turns RefuseDeletingFiles from the 1 written above into 0.
    // Answered goes from 0 to 1, as the refused deletion opened no dialog.
    hooks.Configure();
    EXPECT_EQ(reader.Answered(), 1);
    ASSERT_EQ(Options->SaveOptions(), kOptionsOk);
    std::ifstream file(Config / "config.dat");
    // The empty braces make the end-of-stream iterator, so the whole file is read.
    const std::string saved{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(saved.find("[EventWatcher]"), std::string::npos);
    EXPECT_NE(saved.find("RefuseDeletingFiles=0"), std::string::npos) << saved;
}

TEST_F(Plugins, SwitchedOffCopiedAndUnsafeLibrariesAreNotLoaded) {
    Install({kExamples / "project_statistics.so", kTestPlugins / "probe_first.so"});
    // A second copy of a plug-in that allows one instance is left out.
    fs::copy_file(kTestPlugins / "probe_first.so", Folder / "probe_first_copy.so");
    LoadOptions();
    // Three files are in the folder. The two probe copies have different paths, so it is the
    // instance limit that leaves one out, not the check for a file met twice.
    EXPECT_EQ(Manager->Count(), 2);
    const std::string statistics = (Folder / "project_statistics.so").string();

    // SetEnabled loads the plug-ins again before it returns, so the count and the menu can be
    // checked at once: one probe remains of the two plug-ins.
    Manager->SetEnabled(statistics, false);
    EXPECT_EQ(Manager->Count(), 1);
    EXPECT_EQ(MenuCommand(QStringLiteral("Project &Statistics")), nullptr);
    EXPECT_FALSE(Manager->Enabled(statistics));
    Manager->SetEnabled(statistics, true);
    EXPECT_NE(MenuCommand(QStringLiteral("Project &Statistics")), nullptr);

    // A library others may change is refused.
    fs::permissions(Folder / "probe_first.so", fs::perms::others_write, fs::perm_options::add);
    Errors.clear();
    // An empty list leaves the plug-in folder as the one source of libraries.
    Manager->LoadPlugins({});
    EXPECT_NE(AllErrors().find("may be changed by other users"), std::string::npos) << AllErrors();
    std::map<std::string, TPluginFileState> states;
    for (const TPluginFile& file : Manager->Files()) states[fs::path(file.FileName).filename().string()] = file.State;
    EXPECT_EQ(states["probe_first.so"], pfsFailed);
    // With the original refused, the copy loads: a library that was turned away does not use up
    // the single instance.
    EXPECT_EQ(states["probe_first_copy.so"], pfsLoaded);
}

// A plug-in built elsewhere against the installed headers and package loads.
TEST(PluginPackage, TemplateBuiltOutOfTreeLoads) {
    TTempDir work;
    // Returns whether the program succeeded, so that ASSERT_TRUE stops the test at the first
    // failed step; the inner EXPECT prints the program's output. The timeout holds for each run,
    // not for all three together.
    const auto run = [](std::vector<std::string> argv) {
        TProgramRun program;
        program.Argv = std::move(argv);
        program.CaptureOutput = true;
        program.Timeout = std::chrono::minutes(4);
        const TProgramResult result = RunProgram(program);
        EXPECT_EQ(result.ExitCode, 0) << result.Output << result.ErrorOutput;
        return result.ExitCode == 0;
    };
    const std::string prefix = (work / "prefix").string();
    ASSERT_TRUE(run({TESSARINE_CMAKE, "--install", TESSARINE_BINARY_DIR, "--component", "plugin-dev", "--prefix", prefix}));
    // The prefix path lets CMake find the package just installed into the temporary folder.
    ASSERT_TRUE(run({TESSARINE_CMAKE, "-S", TESSARINE_PLUGIN_TEMPLATE_DIR, "-B",
                     (work / "build").string(), "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_BUILD_TYPE=Release"}));
    ASSERT_TRUE(run({TESSARINE_CMAKE, "--build", (work / "build").string()}));

    // Declared after the temporary folder, so the library is unloaded before its file is removed.
    // Using the loader directly leaves the manager, options and main window out of this test.
    TOvelPluginLoader loader;
    ASSERT_TRUE(loader.LoadPlugin((work / "build" / "template_plugin.so").string()));
    EXPECT_EQ(loader.Plugins(0).Description(), "Template plug-in");
    EXPECT_EQ(loader.Plugins(0).Commands().Items(0).Caption(), "&Hello");
}

}  // namespace
}  // namespace tessarine
