/*
 * Runs the real main window on a Qt loop, with temporary folders and a local fixture server, and
 * checks what a user would see: tabs, commands, lists, dialogs and files. The MainWindow fixture
 * builds the window with its own options and a clock the tests can move; MainWindowWithSite adds a
 * small site that is downloaded before the test body starts. A modal dialog blocks the call that
 * opens it, so a TPress or TDialogAnswerer must exist before that call. Results that arrive later
 * are awaited with WaitOnLoop, which keeps the loop running until a condition holds.
 */
#include "shell/main_form.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>

#include "foundation/format_text.h"
#include "foundation/url_functions.h"
#include "options/default_template.h"
#include "shell/export_form.h"
#include "shell/find_file_form.h"
#include "shell/autosave_timer.h"
#include "shell/browser_pane.h"
#include "shell/connection_windows.h"
#include "shell/core_dialogs.h"
#include "shell/instance_channel.h"
#include "shell/integration_act_form.h"
#include "shell/link_list_view.h"
#include "shell/options_form.h"
#include "shell/tree_updater.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "shell/welcome_panel.h"
#include "testsupport/fixture_server.h"
#include "testsupport/test_util.h"
#include "warc/warc_writer.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TDialogAnswerer;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TTempDir;
using testing::WaitOnLoop;

// Presses the message dialog's button `name` ("Ok", "Yes", "No",
// "Cancel"); records the dialog's texts.
class TPress {
public:
    // The callback captures this, so the object must stay where it was made. Texts is declared
    // before Answerer_ and therefore outlives it, which matters because the callback writes to it.
    explicit TPress(QString name)
        : Answerer_([this, name = std::move(name)](QWidget& dialog) {
              // Texts is appended to, so after several dialogs it holds the labels of them all;
              // tests search it with contains.
              for (QLabel* label : dialog.findChildren<QLabel*>()) Texts += label->text() + "\n";
              if (auto* button = dialog.findChild<QAbstractButton*>(name)) {
                  button->click();
              } else {
                  // A dialog without the named button is closed instead of left open, since an
                  // unanswered modal dialog would hang the test.
                  dialog.close();
              }
          }) {}
    int Answered() const { return Answerer_.Answered(); }
    QString Texts;

private:
    TDialogAnswerer Answerer_;
};

// Holds what the window depends on, declared before it: the loop, the folders, and the options
// that use both. A test gets a fresh set of these, so saved options and recent files do not pass
// from one test to the next.
class MainWindow : public ::testing::Test {
protected:
    TQtMainLoop Loop;
    TTempDir Config;
    TTempDir Cache;
    TTempDir Files;
    TOvelOptions Options{&Loop, Config.Path().string()};
    // The clock handed to the auto-save, counted in days: adding 1.0 / (24 * 60) moves it on by
    // one minute. It moves when a test changes it, not by itself.
    double Now = 46000.5;
    // Counts how often the clock was asked, which lets a test see that the timer ticked although
    // nothing was saved.
    int ClockReads = 0;
    std::unique_ptr<TMainForm> Main;

    void SetUp() override {
        TProjectServices services;
        services.Loop = &Loop;
        services.Options = &Options;
        services.CacheFolder = Cache.Path().string();
        services.AutoSaveClock = [this]() {
            ++ClockReads;
            return Now;
        };
        // Shortens the auto-save tick to 20 milliseconds, so that tests do not wait for real
        // minutes.
        services.AutoSaveMinute = 20ms;
        Main = std::make_unique<TMainForm>(services);
        Main->show();
    }
    // Destroys the window while the options and the loop it points to still exist.
    void TearDown() override { Main.reset(); }

    // Writes a project file with a separate TOvelProject and returns its path; the main window
    // does not know of it yet. The name serves as project name, file name and last part of the
    // start URL.
    std::string MakeProject(const std::string& name) {
        TOvelProject project(Loop, Cache.Path().string());
        project.Engine().ChangeSettings([&](TProjectSettings& s) {
            s.General().SetProjectName(name);
            s.General().SetBaseURL({"http://127.0.0.1:9/" + name});
        });
        const std::string file = (Files / (name + ".tsw")).string();
        // EXPECT and not ASSERT, because the fatal kind returns without a value and so cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(project.SaveAs(file));
        return file;
    }

    bool Enabled(const char* command) const { return Main->Command(command)->isEnabled(); }
    bool TabsShown() const { return !Main->Pages()->tabBar()->isHidden(); }

    // A project downloading a page that takes a while to come.
    TWWWDocForm& SlowDownload(TFixtureServer& server) {
        server.Route("/slow.html", [] {
            TFixtureResponse response = TFixtureResponse::Html("<title>Slow</title>");
            // Long enough for a test to act while the engine is still downloading.
            response.Delay = 3s;
            return response;
        }());
        // Not started here, so the retry setting below and a test's own settings are in place
        // before Resume.
        TWWWDocForm& window = Main->NewProjectWithLinks({"URLCount=1", "URL0=" + server.URL("/slow.html")}, false);
        window.Engine().ChangeSettings([&](TProjectSettings& s) { s.System().SetRetriesOnFailed(0); });
        return window;
    }
};

TEST_F(MainWindow, TabsTitleAndAllCommandsFollowTheOpenProjects) {
    const std::string a = MakeProject("alpha");
    const std::string b = MakeProject("beta");
    EXPECT_TRUE(Main->WelcomeVisible());
    EXPECT_EQ(Main->windowTitle(), "Brackenmoor Tessarine");
    EXPECT_FALSE(Enabled("FileSave"));

    struct Step {
        std::string Open;
        int Count;
        bool Tabs;
        bool AllCommands;
    };
    // Opening a file that is open only activates its tab.
    const Step steps[] = {{a, 1, false, false}, {a, 1, false, false}, {b, 2, true, true}, {a, 2, true, true}};
    // The table walks through the changes: one project shows no tab bar, opening it again changes
    // nothing, a second one brings the tabs and the commands for all projects, and opening the
    // first again just switches back to it.
    for (const Step& step : steps) {
        TWWWDocForm* window = Main->OpenProject(step.Open);
        ASSERT_NE(window, nullptr) << step.Open;
        Main->SyncTabs();
        EXPECT_EQ(Main->Documents().Count(), step.Count) << step.Open;
        EXPECT_EQ(Main->Documents().Active(), window);
        EXPECT_EQ(TabsShown(), step.Tabs) << step.Open;
        EXPECT_EQ(Enabled("DownloadStartAll"), step.AllCommands) << step.Open;
        EXPECT_EQ(Enabled("DownloadPauseAll"), step.AllCommands) << step.Open;
        EXPECT_FALSE(Main->WelcomeVisible());
        EXPECT_TRUE(Enabled("FileSave"));
        EXPECT_EQ(Main->windowTitle().toStdString(), window->ProjectCaption() + " - Brackenmoor Tessarine");
    }
    // Switching back to the first project did not change the order: the second keeps index 1.
    EXPECT_EQ(Main->Documents().IndexOfFileName(b), 1);
    EXPECT_EQ(Main->Documents().IndexOfCaption("beta"), 1);

    Main->CloseActive();
    EXPECT_EQ(Main->Documents().Count(), 1);
    EXPECT_FALSE(TabsShown());
    EXPECT_FALSE(Enabled("DownloadStartAll"));
    Main->CloseActive();
    EXPECT_EQ(Main->Documents().Count(), 0);
    EXPECT_TRUE(Main->WelcomeVisible());
    EXPECT_FALSE(Enabled("FileSave"));
    EXPECT_EQ(Main->windowTitle(), "Brackenmoor Tessarine");
    // Closed projects join the recent list, newest first.
    EXPECT_EQ(Main->Recent().Files(), (std::vector<std::string>{b, a}));
}

TEST_F(MainWindow, RecentListHoldsTenClosedProjectsThatExist) {
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) files.push_back(MakeProject("p" + std::to_string(i)));
    for (const std::string& file : files) Main->AddRecent(file);
    // Adding the newest entry again must not list it twice, and the missing file on the next line
    // must not push an entry out.
    Main->AddRecent(files[11]);
    Main->AddRecent((Files / "missing.tsw").string());
    ASSERT_EQ(Main->Recent().Files().size(), 10u);
    EXPECT_EQ(Main->Recent().Files().front(), files[11]);
    // Of p0 to p11 the newest ten remain, p11 down to p2, so the oldest one kept is files[2].
    EXPECT_EQ(Main->Recent().Files().back(), files[2]);
    EXPECT_EQ(Main->Welcome().RecentList()->topLevelItemCount(), 10);
    EXPECT_EQ(Main->RecentMenu()->actions().size(), 10);
    EXPECT_EQ(Main->Welcome().RecentList()->topLevelItem(0)->text(0), "p11.tsw");

    // An open project is not listed; closing it puts it back at the head.
    ASSERT_NE(Main->OpenRecent(files[5]), nullptr);
    // Opening one of the ten takes it off the list; p0 and p1, dropped earlier, do not come back
    // to fill the gap.
    EXPECT_EQ(Main->Recent().Files().size(), 9u);
    EXPECT_EQ(std::count(Main->Recent().Files().begin(), Main->Recent().Files().end(), files[5]), 0);
    Main->CloseActive();
    EXPECT_EQ(Main->Recent().Files().front(), files[5]);

    // Saved in "config.dat"; a file gone since is dropped when read back.
    ASSERT_EQ(Options.SaveOptions(), kOptionsOk);
    // Deleted after the options were saved, so the stored list still names ten files and reading
    // it must leave out this one, giving nine.
    std::filesystem::remove(files[11]);
    TRecentProjects read;
    TOvelOptions again(&Loop, Config.Path().string());
    read.Load(again.Store());
    EXPECT_EQ(read.Files().size(), 9u);
    EXPECT_EQ(read.Files().front(), files[5]);
    EXPECT_EQ(std::count(read.Files().begin(), read.Files().end(), files[11]), 0);
}

// File > Import Web Archive: the archive becomes a project file that opens
// in its own window; a record that cannot be imported is named, and the
// rest still comes in.
TEST_F(MainWindow, AnImportedWebArchiveOpensAsAProjectAndNamesWhatWasLeftOut) {
    const std::filesystem::path archive = Files / "site.warc.gz";
    {
        // The inner block ends the writer's life, so the archive is finished before the import
        // reads it.
        TWarcWriter writer(archive);
        auto add = [&](const std::string& uri, const std::string& http) {
            TWarcRecord record;
            record.Headers.Set("WARC-Type", "response");
            record.Headers.Set("WARC-Target-URI", uri);
            record.Headers.Set("WARC-Date", "2024-05-06T07:08:09Z");
            record.Headers.Set("Content-Type", "application/http; msgtype=response");
            record.Block = http;
            writer.Write(record);
        };
        add("http://www.site.test/", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
                                     "<title>Home</title><a href=\"page.html\">page</a>");
        add("http://www.site.test/page.html", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<p>page</p>");
        // The one record whose block cannot be read as an HTTP response. It accounts for the
        // single problem in the message, while the other two become the two downloaded files.
        add("http://www.site.test/broken.html", "not an HTTP response");
    }
    const std::filesystem::path output = Files / "imported.tsw";
    {
        TPress ok("Ok");
        TWWWDocForm* window = Main->ImportWebArchiveAs(archive, output);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(std::filesystem::exists(output));
        EXPECT_EQ(window->Engine().Ready().Count(), 2);
        // The opening project's progress window is answered too.
        EXPECT_GE(ok.Answered(), 1);
        EXPECT_TRUE(ok.Texts.contains("1 record of the archive was not imported")) << ok.Texts.toStdString();
        EXPECT_TRUE(ok.Texts.contains("broken.html")) << ok.Texts.toStdString();
    }
    TPress error("Ok");
    // An archive that does not exist makes the import fail before the save, so neither a window
    // nor a project file may appear.
    EXPECT_EQ(Main->ImportWebArchiveAs(Files / "missing.warc.gz", Files / "none.tsw"), nullptr);
    // Exactly one dialog here, the error message: no project is opened, so no progress window
    // appears.
    EXPECT_EQ(error.Answered(), 1);
    EXPECT_TRUE(error.Texts.contains("The web archive could not be imported")) << error.Texts.toStdString();
    EXPECT_FALSE(std::filesystem::exists(Files / "none.tsw"));
}

// A fetch that drips its body: while it runs, the In Progress list shows
// its row with the transfer's figures, which change as bytes come, and the
// status bar shows the list counts and a progress bar; at the end the row
// and the progress bar go.
TEST_F(MainWindow, AFetchInProgressShowsItsFiguresAndTheStatusBarTheCounts) {
    TFixtureServer server;
    TFixtureResponse drip = TFixtureResponse::Text("application/octet-stream", "");
    // The body is produced in pieces with a pause between them, which keeps the transfer running
    // long enough to watch its figures change.
    drip.Generated = 60;
    drip.DripEvery = 50ms;
    server.Route("/drip.bin", drip);
    TWWWDocForm& window = Main->NewProjectWithLinks({"URLCount=1", "URL0=" + server.URL("/drip.bin")}, true);
    TLinkListModel& progress = window.ListModel(llInProgress);
    const std::string url = NormalizeURL(server.URL("/drip.bin"));
    // URL, Average, Done, Overall, Estimated, Elapsed, Level, Status.
    const auto row = [&] {
        // Gives an empty vector while the URL has no row, so the conditions below test for that
        // before they look at a column.
        const int at = progress.PositionOfURL(url);
        return at < 0 ? std::vector<std::string>{} : progress.Row(at).Texts;
    };
    std::vector<std::string> first;
    ASSERT_TRUE(WaitOnLoop([&] {
        // Stored on each try, so that the checks after the wait look at the same row that met the
        // condition.
        first = row();
        return !first.empty() && !first[2].empty();
    }));
    // Overall must show the full 60 bytes, while Done in column 2 is still growing.
    EXPECT_EQ(first[3], FormatSize(60));
    EXPECT_NE(first[4], "Unknown");
    for (int column = 1; column <= 4; ++column) EXPECT_FALSE(first[column].empty()) << column;
    EXPECT_EQ(first[6], "0");
    EXPECT_EQ(window.ListTabs()->currentIndex(), llInProgress);
    EXPECT_EQ(window.ListTabs()->tabText(llInProgress), "In Progress : 1");
    TLinkListView& view = window.ListView(llInProgress);
    EXPECT_TRUE(view.isVisible());
    // The row must lie inside the visible part of the list, not merely exist in the model.
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(progress.index(0, 0))));

    // The elapsed time shows from its first whole second on.
    std::vector<std::string> later;
    ASSERT_TRUE(WaitOnLoop([&] {
        later = row();
        // Waits for a later state of the same fetch: Done differs from the first reading and
        // Elapsed is filled in.
        return !later.empty() && later[2] != first[2] && !later[5].empty();
    }));

    EXPECT_EQ(Main->StatusText(), "Status : Downloading...");
    EXPECT_TRUE(Main->ProgressBar()->isVisible());
    ASSERT_TRUE(WaitOnLoop([&] { return Main->ProgressCaption()->text().contains("In progress 1"); }))
        << Main->ProgressCaption()->text().toStdString();

    // The finished link has left the In Progress list and stands at the first position of the
    // ready list.
    ASSERT_TRUE(WaitOnLoop([&] { return Main->StatusText() == "Status : Ready"; }));
    EXPECT_EQ(window.ListTabs()->tabText(llInProgress), "In Progress : 0");
    EXPECT_EQ(window.ListModel(llReady).PositionOfURL(url), 0);
    EXPECT_FALSE(Main->ProgressBar()->isVisible());
}

TEST_F(MainWindow, QuittingDuringADownloadIsRefused) {
    TFixtureServer server;
    TWWWDocForm& window = SlowDownload(server);
    window.Resume();
    ASSERT_TRUE(WaitOnLoop([&] { return window.Engine().State() == edsDownload; }));
    {
        TPress ok("Ok");
        // QWidget::close returns false when the close event was ignored, which is how a refusal by
        // MayQuit shows here.
        EXPECT_FALSE(Main->close());
        // One answer means that the refusal was the first and last message, with no question about
        // quitting or saving after it.
        EXPECT_EQ(ok.Answered(), 1);
        EXPECT_TRUE(ok.Texts.contains("Please stop all the downloads in progress before trying to quit Tessarine"));
    }
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(Main->Documents().Count(), 1);
    // Stops the download and waits for the engine to be ready, so that the server and the window
    // are not taken down in the middle of it.
    Main->PauseAll();
    ASSERT_TRUE(WaitOnLoop([&] { return window.Engine().State() == edsReady; }));
}

TEST_F(MainWindow, CloseAllStopsAtAWindowWhoseSaveFails) {
    for (const char* name : {"first", "second", "third"}) ASSERT_NE(Main->OpenProject(MakeProject(name)), nullptr);
    TWWWDocForm* second = Main->Documents().Items(1);
    // The user keeps the changes, and the save cannot be written.
    Options.Confirmation().SetClosingDoc(true);
    Options.Questions().Confirm = [](const TConfirmQuestion&) { return TConfirmAnswer{false, false}; };
    // The folder does not exist, so writing the file must fail; the change mark on the next line
    // makes closing try to save.
    second->Doc().SetDocName((Files / "no-such-folder" / "second.tsw").string());
    second->Doc().SetChanged(true);
    {
        TPress cancel("Cancel");
        Main->CloseAllProjects();
        EXPECT_GE(cancel.Answered(), 1);
    }
    // The first project closed, the second could not be saved and stayed, and the third was not
    // reached, so two remain in their old order.
    ASSERT_EQ(Main->Documents().Count(), 2);
    EXPECT_EQ(Main->Documents().Items(0), second);
    EXPECT_EQ(Main->Documents().Items(1)->ProjectCaption(), "third");
    EXPECT_FALSE(Main->WelcomeVisible());
}

TEST_F(MainWindow, ADownloadingProjectIsAutoSavedOnceAnIntervalHasPassed) {
    TFixtureServer server;
    TWWWDocForm& window = SlowDownload(server);
    TAutoSave& policy = window.Engine().AutoSave();
    // An interval of one minute, saved without asking, so that no dialog appears in this test.
    policy.SetInterval(1);
    policy.SetConfirmation(false);
    policy.SetEnabled(true);
    window.Doc().SetDownloadFolder(Files.Path().string());
    int saves = 0;
    // A failed save adds 100 and a good one 1, so the later comparison with 1 fails both for a
    // failed save and for a second one.
    window.AutoSaveTimer().OnSaved = [&](bool saved) { saves += saved ? 1 : 100; };
    window.Resume();
    ASSERT_TRUE(WaitOnLoop([&] { return window.Engine().State() == edsDownload; }));
    // Ticks come and go; under a minute nothing is saved.
    const int reads = ClockReads;
    // Three more clock reads show that the timer has run. As Now has not moved, no interval has
    // passed and nothing may be saved.
    ASSERT_TRUE(WaitOnLoop([&] { return ClockReads >= reads + 3; }));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(window.Doc().DocName(), TOvelDocument::kUntitled);

    // One minute expressed in days, just the interval set above.
    Now += 1.0 / (24 * 60);
    ASSERT_TRUE(WaitOnLoop([&] { return saves > 0; }));
    // The clock stands still again after the step, so one interval passed and one save is due.
    EXPECT_EQ(saves, 1);
    const std::filesystem::path saved = window.Doc().DocName();
    // The document had no name of its own, so the file goes to the download folder set above and
    // the document takes its name.
    EXPECT_EQ(saved.parent_path(), Files.Path());
    EXPECT_TRUE(std::regex_match(saved.filename().string(), std::regex("autosave[0-9]+\\.tsw"))) << saved;
    EXPECT_TRUE(std::filesystem::exists(saved));
    Main->PauseAll();
    ASSERT_TRUE(WaitOnLoop([&] { return window.Engine().State() == edsReady; }));
    // With the download over, the engine is ready and the timer must have stopped.
    EXPECT_FALSE(window.AutoSaveTimer().Running());
}

// Drives the policy, a document and a timer directly, without a download. The callback stands in
// for the question dialog and gives its answer through the reference parameters, so the test can
// change the answer between ticks.
TEST_F(MainWindow, AnAutoSaveQuestionDeclinedSavesNothingAndAsksAgain) {
    TQtMainLoop& loop = Loop;
    TOvelDocument document(nullptr, &loop, Cache.Path().string());
    TAutoSave policy;
    policy.SetInterval(1);
    int asked = 0;
    int answer = 7;
    bool keepEnabled = true;
    policy.OnAutoSaveEvent = [&](TAutoSave&, int32_t& result, bool&, bool& enabled) {
        ++asked;
        result = answer;
        enabled = keepEnabled;
    };
    double now = 100.0;
    TAutoSaveTimer timer(policy, document, loop, [&] { return now; }, 10ms);
    policy.SetActive(true);
    ASSERT_TRUE(timer.Running());
    // Two minutes on, past the interval of one, so a save is due at the next tick.
    now += 2.0 / (24 * 60);
    // A second question shows that declining did not count as a save. LastSave therefore still
    // holds 100.0, the time before the clock was moved.
    ASSERT_TRUE(WaitOnLoop([&] { return asked >= 2; }));
    EXPECT_EQ(policy.LastSave(), 100.0);
    EXPECT_EQ(document.DocName(), TOvelDocument::kUntitled);
    // "Disable Autosave option for this document" with No: off, nothing saved.
    keepEnabled = false;
    // Read after keepEnabled was changed, so the wait ends with a question that got the new
    // answer.
    const int before = asked;
    ASSERT_TRUE(WaitOnLoop([&] { return asked > before; }));
    EXPECT_FALSE(policy.Enabled());
    EXPECT_EQ(document.DocName(), TOvelDocument::kUntitled);
    policy.SetActive(false);
    EXPECT_FALSE(timer.Running());
}

TEST_F(MainWindow, WelcomePanelShowsTheSelectedProjectAndItsTasks) {
    const std::string file = MakeProject("welcome");
    Main->AddRecent(file);
    TWelcomePanel& welcome = Main->Welcome();
    // Nothing is selected yet, so the panel shows its quick start; selecting a project replaces
    // that with the project's properties and tasks.
    EXPECT_TRUE(welcome.QuickStartShown());
    welcome.SelectRecent(file);
    EXPECT_FALSE(welcome.QuickStartShown());
    EXPECT_TRUE(welcome.ProjectTasksShown());
    EXPECT_TRUE(welcome.PropertiesText().contains("<B>Project Title : </B><BR>welcome"));
    // The start URL is a link, not the summary's markup around it.
    EXPECT_TRUE(welcome.PropertiesText().contains("<a href=\"http://127.0.0.1:9/welcome"))
        << welcome.PropertiesText().toStdString();
    EXPECT_FALSE(welcome.PropertiesText().contains("Link&gt;"));

    // "Delete this project" asks first; No keeps the file.
    {
        // The button is named exactly, so the question is answered with No and not merely closed.
        TPress no("No");
        Main->Command("PTDeleteAct")->trigger();
        EXPECT_EQ(no.Answered(), 1);
        EXPECT_TRUE(no.Texts.contains("Are you sure you want to permanently delete \"welcome\" project file"));
    }
    EXPECT_TRUE(std::filesystem::exists(file));
    {
        TPress yes("Yes");
        Main->Command("PTDeleteAct")->trigger();
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    // The entry goes with the file: the deleted project must not stay in the recent list.
    EXPECT_TRUE(Main->Recent().Files().empty());
}

TEST_F(MainWindow, LinksFromOutsideGoToTheChosenOpenProject) {
    TWWWDocForm* window = Main->OpenProject(MakeProject("links"));
    ASSERT_NE(window, nullptr);
    // Three links, of which the first two differ in the case of the host and in a fragment, so two
    // distinct pages remain. One URL to leave out follows.
    const std::optional<TInstanceMessage> message = ParseInstanceBody(
        "URLCount=3\nURL0=http://a.example/x.html\nURL1=http://A.example/x.html#top\nURL2=http://b.example/\n"
        "IURLCount=1\nIURL0=private\nProjectName=a.example\n");
    ASSERT_TRUE(message);
    QString errors;
    int shown = 0;
    // The links dialog is handled twice. The first time a project file is chosen without naming
    // one, which brings up the error box and then the dialog again; the second time the open
    // project is chosen. Other dialogs are taken to be the error box: their labels are kept and Ok
    // is pressed.
    TDialogAnswerer answer([&](QWidget& dialog) {
        if (auto* form = qobject_cast<TIntegrationActForm*>(&dialog)) {
            ++shown;
            // The same page with another fragment or case is listed once.
            EXPECT_EQ(form->URLs(), (std::vector<std::string>{NormalizeURL("http://a.example/x.html"), NormalizeURL("http://b.example/")}));
            if (shown == 1) {
                // Checked on the first showing, before the answer changes the choice: an open
                // project is preselected and listed by name and first start URL.
                EXPECT_TRUE(form->OpenProjectButton()->isChecked());
                EXPECT_EQ(form->Projects()->currentText().toStdString(), "links (http://127.0.0.1:9/links)");
            }
            form->AppendButton()->setChecked(true);
            if (shown == 1) {
                // No file named: the dialog says so and stays.
                form->ProjectFileButton()->setChecked(true);
            } else {
                form->OpenProjectButton()->setChecked(true);
            }
            // Outside this answer, so that the error box can be answered too.
            QTimer::singleShot(0, form, [form]() { form->accept(); });
            return;
        }
        for (QLabel* label : dialog.findChildren<QLabel*>()) errors += label->text();
        dialog.findChild<QAbstractButton*>("Ok")->click();
    });
    // False, because the links went to a project that was already open and no window was added.
    EXPECT_FALSE(Main->HandleInstanceMessage(*message));
    EXPECT_TRUE(errors.contains("1. You must select a file name for this download project."));
    EXPECT_EQ(shown, 2);
    TOvelDownload& engine = window->Engine();
    // The project's own start URL comes first and the two links follow, because the append choice
    // was ticked.
    EXPECT_EQ(engine.StartURLs(),
              (std::vector<std::string>{"http://127.0.0.1:9/links", NormalizeURL("http://a.example/x.html"),
                                        NormalizeURL("http://b.example/")}));
    // Each link went through the project's rules once: queued or ignored
    // with its reason (this project takes no pages of the text category).
    EXPECT_EQ(engine.Queue().Count() + engine.Ignored().Count(), 2);
    EXPECT_GE(engine.Queue().IndexOfURL(NormalizeURL("http://b.example/")), 0);
    // The IURL0 value must be an exclusion in force, and the file rules must be switched on.
    EXPECT_TRUE(engine.ReadSettings([](const TProjectSettings& s) {
        return s.FileRules().Enabled() && s.FileRules().ExcludedKeywords().IndexOfChecked("private") >= 0;
    }));
}

TEST_F(MainWindow, DisconnectCheckMarksShowTheStoredOptionsAndAnExitAsksFirst) {
    Main->Command("ShutdownWhenDownloadCompleted")->trigger();
    ASSERT_TRUE(Options.InternetDisconnect().ExitWhenDownloadsComplete());
    ASSERT_EQ(Options.SaveOptions(), kOptionsOk);
    // The first window goes before a second one is made from the options just saved in the same
    // folder.
    Main.reset();

    // The next start: the window is made before the options are read.
    TOvelOptions stored(&Loop, Config.Path().string());
    InstallOptionsDialogs(stored);
    TOvelInternetDisconnect& disconnect = stored.InternetDisconnect();
    // Replaced by a failure, so the test neither shuts down the computer nor ends its own process,
    // and shows it if either was asked for.
    disconnect.ShutDownSystem = [] { ADD_FAILURE() << "shut-down in a test"; };
    disconnect.TerminateApplication = [] { ADD_FAILURE() << "terminate in a test"; };
    TProjectServices services;
    services.Loop = &Loop;
    services.Options = &stored;
    services.CacheFolder = Cache.Path().string();
    TMainForm main(services);
    main.show();
    // Loading after the window was made is the point of this test: the check marks have to follow
    // the options when they change, not just when the window is built.
    stored.LoadOptions();
    EXPECT_TRUE(main.Command("ShutdownWhenDownloadCompleted")->isChecked());
    EXPECT_FALSE(main.Command("HangUpWhenDownloadsCompleted")->isChecked());

    // The end of a crawl and "Shut down now" count down first; Cancel, the
    // default, keeps the program.
    const std::function<void()> requests[] = {[&] { disconnect.Exit(true); },
                                              [&] { main.Command("ShutdownNow")->trigger(); }};
    for (const auto& request : requests) {
        // Set inside the answer and checked after it, so it stays false when no countdown dialog
        // appeared.
        bool cancelIsDefault = false;
        QString texts;
        TDialogAnswerer cancel([&](QWidget& dialog) {
            auto* form = qobject_cast<TCountdownForm*>(&dialog);
            // A dialog other than the countdown is closed and leaves cancelIsDefault false, which
            // fails the check below.
            if (form == nullptr) {
                dialog.close();
                return;
            }
            cancelIsDefault = form->CancelButton()->isDefault();
            for (QLabel* label : form->findChildren<QLabel*>()) texts += label->text() + "\n";
            form->CancelButton()->click();
        });
        request();
        EXPECT_EQ(cancel.Answered(), 1);
        EXPECT_TRUE(cancelIsDefault);
        EXPECT_TRUE(texts.contains("Tessarine is about to shutdown")) << texts.toStdString();
    }
    EXPECT_FALSE(main.ShuttingDown());
    EXPECT_TRUE(main.isVisible());
    {
        // findChild compares names with their case. The countdown's button is called "OK", while
        // the message boxes use "Ok"; with the other spelling TPress would close the dialog
        // instead.
        TPress ok("OK");
        disconnect.Exit(true);
        EXPECT_EQ(ok.Answered(), 1);
    }
    // Letting the countdown go through marks the program as shutting down, so MayQuit allows the
    // close without questions.
    EXPECT_TRUE(main.ShuttingDown());
    EXPECT_FALSE(main.isVisible());
}

TEST_F(MainWindow, SaveAsNamesTheProjectAfterItsNewFileAndStartsBesideTheOldOne) {
    TWWWDocForm* window = Main->OpenProject(MakeProject("alpha"));
    ASSERT_NE(window, nullptr);
    const std::string target = (Files / "renamed.tsw").string();
    QString proposed;
    TDialogAnswerer answer([&](QWidget& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (files == nullptr) {
            dialog.close();
            return;
        }
        // Read before a file is selected, so it is the folder the dialog itself proposed: that of
        // the project's present file.
        proposed = files->directory().absolutePath();
        files->selectFile(QString::fromStdString(target));
        // Queued, so the dialog is accepted after this callback has returned and not from inside
        // it.
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    });
    Main->Command("FileSaveAs")->trigger();
    EXPECT_EQ(proposed.toStdString(), Files.Path().string());
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(window->Doc().DocName(), target);
    // The caption now comes from the new file name, where the project was called "alpha" before.
    EXPECT_EQ(window->ProjectCaption(), "renamed");
    Main->SyncTabs();
    EXPECT_EQ(Main->Pages()->tabText(0), "renamed");
    EXPECT_EQ(Main->windowTitle(), "renamed - Brackenmoor Tessarine");
}

TEST_F(MainWindow, FailuresThatUsedToPassInSilenceAreShown) {
    // The test platform has no program to open web pages with.
    for (const char* command : {"HelpHomePage", "TehnicalsupportAction"}) {
        TPress ok("Ok");
        Main->Command(command)->trigger();
        EXPECT_EQ(ok.Answered(), 1) << command;
        EXPECT_TRUE(ok.Texts.contains("No web browser could be started")) << command;
    }
    // A file that is no project: the message names it.
    const std::string damaged = (Files / "damaged.tsw").string();
    std::ofstream(damaged) << "this is not a project file";
    TPress ok("Ok");
    EXPECT_EQ(Main->OpenProject(damaged), nullptr);
    // At least one and not exactly one, because a progress window of the opening may be answered
    // as well.
    EXPECT_GE(ok.Answered(), 1);
    EXPECT_TRUE(ok.Texts.contains(QString::fromStdString(damaged))) << ok.Texts.toStdString();
    // The window made for loading the file was discarded, so no empty project stays behind.
    EXPECT_EQ(Main->Documents().Count(), 0);
}

TEST_F(MainWindow, ATabsCloseButtonClosesItsProjectAndExitClosesEveryWindow) {
    ASSERT_NE(Main->OpenProject(MakeProject("one")), nullptr);
    ASSERT_NE(Main->OpenProject(MakeProject("two")), nullptr);
    Main->SyncTabs();
    // The button is fetched from the first tab, while the second project is the active one, so
    // this also shows that the click closes the tab it belongs to.
    QAbstractButton* close =
        qobject_cast<QAbstractButton*>(Main->Pages()->tabBar()->tabButton(0, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    close->click();
    ASSERT_EQ(Main->Documents().Count(), 1);
    EXPECT_EQ(Main->Documents().Items(0)->ProjectCaption(), "two");

    // A window of its own, as a page's source is shown in.
    QWidget source;
    source.show();
    EXPECT_TRUE(Main->close());
    EXPECT_FALSE(source.isVisible());
}

// A small site whose pages, an e-mail address among their links, are
// downloaded by a project of the main window.
class MainWindowWithSite : public MainWindow {
protected:
    TFixtureServer Server;
    TWWWDocForm* Window = nullptr;

    void SetUp() override {
        // The window has to exist first, since the project below is made in it.
        MainWindow::SetUp();
        // The address holds an escaped '@' on purpose; a test below expects it to be shown
        // readable.
        Server.Route("/index.html", TFixtureResponse::Html("<title>Start</title><a href=\"a.html\">a</a>"
                                                           "<a href=\"mailto:python-list%40python.org\">mail</a>"));
        Server.Route("/a.html", TFixtureResponse::Html("<title>Page A</title><p>a</p>"));
        // Created without starting, so that the collecting of e-mail addresses is switched on
        // before the first page is read.
        Window = &Main->NewProjectWithLinks({"URLCount=1", "URL0=" + Server.URL("/index.html")}, false);
        Window->Engine().ChangeSettings([](TProjectSettings& s) { s.System().SetBuildEmails(true); });
        Window->Resume();
        TOvelDownload& engine = Window->Engine();
        // Two pages, the start page and the one it links to; the mail link is not a download.
        ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady && engine.Ready().Count() == 2; }));
        // The engine being ready is not enough: pending notifications, the tree and the commands
        // follow it later, and the tests read them at once.
        ASSERT_TRUE(WaitOnLoop([&] {
            return engine.Synchronizer().Pending() == 0 && Window->AllTreeUpdater().Idle() &&
                   Main->Command("DownloadResume")->isEnabled();
        }));
    }
    // Turns an address of the project's local server back into the URL of the page it shows. An
    // empty result means that the browser is not showing the downloaded copy.
    std::string Served(const std::string& address) {
        return Window->Server().IsServerURL(address) ? Window->Server().ProjectURLOf(address) : std::string();
    }
};

TEST_F(MainWindowWithSite, DeleteAndCopyFollowTheFocusedListOrTreeAndItsSelection) {
    Main->activateWindow();
    // A window that is not active gives its children no focus, and the commands tested here depend
    // on the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    TLinkListView& ready = Window->ListView(llReady);
    Window->ListTabs()->setCurrentIndex(llReady);
    ready.setFocus();
    ASSERT_TRUE(WaitOnLoop([&] { return ready.hasFocus(); }));
    // Focus alone does not enable the commands; the list needs a selection as well.
    EXPECT_FALSE(Enabled("EditDelete"));
    EXPECT_FALSE(Enabled("EditCopy"));
    ready.selectionModel()->select(Window->ListModel(llReady).index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(Enabled("EditDelete"));
    EXPECT_TRUE(Enabled("EditCopy"));
    // The ready list can be copied from but not pasted into.
    EXPECT_FALSE(Enabled("EditPaste"));
    Main->Command("EditCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Window->ListModel(llReady).Row(0).Link->URL());
    ready.clearSelection();
    EXPECT_FALSE(Enabled("EditDelete"));
    EXPECT_FALSE(Enabled("EditCopy"));

    // The tree: a downloaded page's node can be copied.
    QTreeView* tree = Window->AllTreeView();
    tree->setFocus();
    ASSERT_TRUE(WaitOnLoop([&] { return tree->hasFocus(); }));
    // The focus has moved to the tree, where nothing is selected yet.
    EXPECT_FALSE(Enabled("EditCopy"));
    // Selects the page's node in the tree, which enables the commands again.
    Window->LocateInTree(NormalizeURL(Server.URL("/a.html")));
    EXPECT_TRUE(Enabled("EditDelete"));
    EXPECT_TRUE(Enabled("EditCopy"));
    tree->clearSelection();
    EXPECT_FALSE(Enabled("EditDelete"));
}

TEST_F(MainWindowWithSite, AddressesAndPagesAreShownAsAPersonReadsThem) {
    // The e-mail list shows the address, not its escapes.
    TLinkListModel& emails = Window->ListModel(llEmails);
    ASSERT_EQ(emails.Count(), 1);
    EXPECT_EQ(emails.Row(0).Texts[0], "python-list@python.org");
    // The scheme is dropped whatever its case, an address without a scheme is accepted too, and
    // "%2B" becomes "+".
    for (const auto& [url, address] : std::vector<std::pair<std::string, std::string>>{
             {"mailto:a%40b.org", "a@b.org"}, {"MAILTO:x@y.z", "x@y.z"}, {"plain%2Bsign@c.d", "plain+sign@c.d"}}) {
        EXPECT_EQ(EmailAddressOf(url), address) << url;
    }

    // Reopened, the project shows its start page from the copy.
    const std::string file = (Files / "site.tsw").string();
    ASSERT_TRUE(Window->Project().SaveAs(file));
    Main->CloseActive();
    TWWWDocForm* reopened = Main->OpenProject(file);
    ASSERT_NE(reopened, nullptr);
    // The old window was closed above, and Served reads this member, so it must point to the
    // reopened one.
    Window = reopened;
    const std::string start = NormalizeURL(Server.URL("/index.html"));
    ASSERT_TRUE(WaitOnLoop([&] { return Served(reopened->Browser().Location()) == start; }));

    // A downloaded page's own address typed while browsing the copy shows the copy.
    QComboBox* address = reopened->Browser().AddressCombo();
    // This is the address on the original server. The check below passes if the browser ends up at
    // the project's copy of that page instead.
    address->setEditText(QString::fromStdString(Server.URL("/a.html")));
    QTest::keyClick(address->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitOnLoop([&] { return Served(reopened->Browser().Location()) == NormalizeURL(Server.URL("/a.html")); }));
}

TEST_F(MainWindow, SettingsOpensFromItsShortcutAndTheTrayMenuAndOkSavesThem) {
    QAction* settings = Main->Command("ToolsOptions");
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
    auto* tray = Main->findChild<QSystemTrayIcon*>("trayIcon");
    ASSERT_TRUE(tray != nullptr && tray->contextMenu() != nullptr);
    // The tray menu holds the same QAction as the shortcut, so both open one dialog and share its
    // state.
    EXPECT_TRUE(tray->contextMenu()->actions().contains(settings));

    QString title;
    TDialogAnswerer answer([&](QWidget& dialog) {
        title = dialog.windowTitle();
        auto* form = qobject_cast<TOptionsForm*>(&dialog);
        if (form == nullptr) {
            dialog.close();
            return;
        }
        form->findChild<QCheckBox*>("useBrowserCookies")->setChecked(false);
        form->accept();
    });
    Main->activateWindow();
    // The key press reaches the shortcut while the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    QTest::keyClick(Main.get(), Qt::Key_0, Qt::ControlModifier);
    // The dialog is modal, so it has been answered by the time keyClick returns.
    EXPECT_EQ(answer.Answered(), 1);
    EXPECT_EQ(title, "Settings");
    EXPECT_FALSE(Options.InternetConnection().UseMSIECookies());
    // A second options object reads the same folder, which shows that OK wrote the change to disk
    // and not just to memory.
    TOvelOptions saved(&Loop, Config.Path().string());
    saved.LoadOptions();
    EXPECT_FALSE(saved.InternetConnection().UseMSIECookies());
}

TEST_F(MainWindow, DialogsOfLaterVersionsSaySoFromTheirCommands) {
    for (const char* command : {"ViewCatchpad"}) {
        TPress ok("Ok");
        // Triggering a disabled QAction does nothing, so it is enabled first to reach the message.
        Main->Command(command)->setEnabled(true);
        Main->Command(command)->trigger();
        EXPECT_EQ(ok.Answered(), 1) << command;
        EXPECT_TRUE(ok.Texts.contains("is not available")) << command;
    }
}

// Each export command opens the wizard on the active project at its page;
// "Find Files and Folders" opens the file search.
TEST_F(MainWindow, ExportCommandsOpenTheWizardAtTheirPages) {
    ASSERT_NE(Main->OpenProject(MakeProject("alpha")), nullptr);
    const std::pair<const char*, TExportPage> commands[] = {
        {"ToolsExport", epWelcome},   {"ExportLinks", epLinkLists},   {"ExportEmails", epEmails},
        {"ExportPages", epFileKinds}, {"ExportCHM", epDestination},   {"ExportFolder", epDestination},
        {"ExportArchive", epDestination}, {"SaveProjSettings", epTemplate},
    };
    for (const auto& [command, page] : commands) {
        SCOPED_TRACE(command);
        // Both stay empty when the wizard does not appear, and an empty optional is unequal to a
        // page, so the comparison below fails then.
        std::optional<TExportPage> shown;
        std::optional<TOvelStorageType> target;
        TDialogAnswerer answer([&](QWidget& dialog) {
            if (auto* wizard = qobject_cast<TExportForm*>(&dialog)) {
                shown = wizard->Page();
                target = wizard->Manager().StorageType();
                // Rejected after its state was read, so nothing is exported.
                wizard->done(QDialog::Rejected);
            } else {
                dialog.close();
            }
        });
        ASSERT_TRUE(Main->Command(command)->isEnabled());
        Main->Command(command)->trigger();
        EXPECT_EQ(shown, page);
        // Three commands open the destination page, so the page alone cannot tell them apart; for
        // two of them the storage type is compared as well.
        if (std::string(command) == "ExportArchive") {
            EXPECT_EQ(target, estZip);
        }
        if (std::string(command) == "ExportCHM") {
            EXPECT_EQ(target, estEbook);
        }
    }
    bool searched = false;
    TDialogAnswerer answer([&](QWidget& dialog) {
        // A different dialog sets this to false, and it is closed in either case so that the
        // trigger returns.
        searched = qobject_cast<TFindFileForm*>(&dialog) != nullptr;
        dialog.close();
    });
    Main->Command("EditFindFilesAndFolder")->trigger();
    EXPECT_TRUE(searched);
}

}  // namespace
}  // namespace tessarine
