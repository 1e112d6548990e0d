/*
 * Drives the options dialog through its named widgets and checks what reaches the options object,
 * the options file and a real crawl. The fixture loads an options object from a test folder and
 * hands out dialogs whose choosers and messages are stubs, so no test waits for a user. One table
 * pairs a change made in the dialog with a check on the options; the saving test runs both halves,
 * while the cancel test runs only the changes and compares the file before and after. The later
 * tests cover Apply, refused times, page navigation and a proxy login that has to reach the
 * download engine.
 */
#include "shell/options_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "engine/download.h"
#include "options/download_binding.h"
#include "options/integration_values.h"
#include "options/options_test_env.h"
#include "shell/image_filter_forms.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "testsupport/fixture_server.h"
#include "testsupport/socks_proxy.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TFixtureServer;
using testing::WaitOnLoop;

// Matches on object name and on type T, derived classes included. A widget that is not found
// records a failure with its name but still returns null, so a caller that uses the result at once
// crashes right after that message.
template <class T>
T* Find(TOptionsForm& form, const char* name) {
    T* widget = form.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The base class QAbstractButton lets one helper serve check boxes and radio buttons. setChecked
// emits toggled but not clicked, so a slot wired to clicked would not run; push buttons are
// therefore driven with click() instead.
void Tick(TOptionsForm& form, const char* name, bool on) { Find<QAbstractButton>(form, name)->setChecked(on); }
void Type(TOptionsForm& form, const char* name, const char* text) { Find<QLineEdit>(form, name)->setText(text); }
// QSpinBox limits the value to its range without complaint. A number outside it would show up only
// later, as a different value in the check.
void Spin(TOptionsForm& form, const char* name, int value) { Find<QSpinBox>(form, name)->setValue(value); }

// The options file as "[Section]Key=Value" lines, sorted: a save may order
// its sections differently from the one before.
std::set<std::string> StoredValues(const std::string& path) {
    // A file with [A] followed by x=1 gives the entry "[A]x=1". The section in front keeps equal
    // keys of two sections apart, and the set makes the comparison independent of order.
    std::istringstream in(testing::ReadFileBytes(path));
    std::set<std::string> values;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        // getline splits at the line feed only, so a file with CR LF endings would otherwise leave
        // a carriage return on each value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.front() == '[') {
            section = line;
        } else {
            values.insert(section + line);
        }
    }
    return values;
}

// One control (or a control with its companion) changed away from its
// default, and where the change must be found after saving and reading back.
struct TControlCase {
    const char* Name;
    // The rows are applied one after another to the same open dialog, so a row must not undo what
    // an earlier row has set.
    std::function<void(TOptionsForm&)> Change;
    // Gets an options object read afresh from the file, not the one the dialog edited, so a value
    // that was never written fails here.
    std::function<void(TOvelOptions&)> Check;
};

class OptionsForm : public ::testing::Test {
protected:
    // The body runs after the members below are built, so Options already exists with its loop and
    // folder when Prepare uses it.
    OptionsForm() { Prepare(Options); }

    // Makes an options object fit for a test and then loads it. It serves the fixture's own object
    // and also each second object that reads the saved file back.
    void Prepare(TOvelOptions& options) {
        // The "disconnect and exit" row really ticks shutDownOnExit, so these handlers must be
        // replaced: a call then fails the test instead of acting on the machine.
        options.InternetDisconnect().ShutDownSystem = [] { ADD_FAILURE() << "shut-down in a test"; };
        options.InternetDisconnect().TerminateApplication = [] { ADD_FAILURE() << "terminate in a test"; };
        // Two dial-up connections, none active.
        options.InternetDialUp().Dialer().NetworkManager().SetRunner([](const TProgramRun& run) {
            TProgramResult result;
            result.Started = true;
            result.ExitCode = 0;
            // A query with "--active" gets empty output, meaning no connection is up; other
            // queries get both names, one per line. Their order matters, because the dial-up row
            // picks index 1 and expects "Work VPN".
            const bool active = std::find(run.Argv.begin(), run.Argv.end(), "--active") != run.Argv.end();
            if (!active) result.Output = "Home DSL\nWork VPN\n";
            return result;
        });
        // Loading comes last, so the stubs are in place before any loaded setting can lead to a
        // call.
        options.LoadOptions();
    }

    // Each call builds a new dialog over the fixture's one Options object. What an earlier dialog
    // applied is therefore visible in the next one, and the lambdas capture the fixture, so a form
    // must not outlive it.
    std::unique_ptr<TOptionsForm> NewForm() {
        auto form = std::make_unique<TOptionsForm>(Options);
        // The folder is only named here, not created. The save test expects it to exist
        // afterwards, and the cancel test expects that it does not.
        form->ChooseFolder = [this](const std::string&) { return std::optional((Env.Home() / "Sites").string()); };
        form->ChooseProgram = [] { return std::optional<std::string>("/usr/bin/netsurf"); };
        form->ShowInvalidEntry = [this](const std::string& text) { Invalid.push_back(text); };
        // Stands for an edit the user confirmed. The name set here is the one the "thumbnails and
        // filters" row looks for at the end of the filter list.
        form->findChild<TImageFiltersSettingsForm*>()->EditFilter = [](TImageFilter& filter) {
            filter.Name = "Large pictures";
            return true;
        };
        return form;
    }

    // Members are built in this order and destroyed in reverse. Options takes the folder of Env
    // and the address of Loop, so both must stay declared above it.
    testing::TOptionsTestEnvironment Env;
    TQtMainLoop Loop;
    TOvelOptions Options{&Loop, Env.ConfigFolder()};
    std::vector<std::string> Invalid;
};

// The table is built once, on the first call, and shared by the tests. Its lambdas capture
// nothing, so they can run on any form or options object. A new row needs values that differ from
// the defaults, or its check would pass without the dialog having stored anything.
const std::vector<TControlCase>& ControlCases() {
    static const std::vector<TControlCase> cases = {
        {"browser cookies", [](TOptionsForm& f) { Tick(f, "useBrowserCookies", false); },
         [](TOvelOptions& o) { EXPECT_FALSE(o.InternetConnection().UseMSIECookies()); }},
        {"local server only", [](TOptionsForm& f) { Tick(f, "allowLocalOnly", false); },
         [](TOvelOptions& o) { EXPECT_FALSE(o.InternetConnection().AllowLocalConnectionOnly()); }},
        {"custom identity",
         [](TOptionsForm& f) {
             Tick(f, "identifyCustom", true);
             Type(f, "customIdentity", "Quiet/1.0");
         },
         [](TOvelOptions& o) {
             EXPECT_EQ(o.InternetConnection().AgentIdentify(), EaitCustom);
             EXPECT_EQ(o.InternetConnection().CustomAgentIdentify(), "Quiet/1.0");
         }},
        {"dial-up",
         [](TOptionsForm& f) {
             Tick(f, "dialEnabled", true);
             // Index 1 is the second name printed by the stub runner in Prepare.
             Find<QComboBox>(f, "dialConnection")->setCurrentIndex(1);
             Type(f, "dialUser", "bob");
             // The three passwords are distinctive on purpose: the save test searches the raw file
             // for these exact strings, so a change here has to be repeated there.
             Type(f, "dialPassword", "dial-secret-77");
             Spin(f, "dialRetries", 7);
             Spin(f, "dialInterval", 33);
             Tick(f, "dialPause", true);
         },
         [](TOvelOptions& o) {
             const TOvelInternetDial& d = o.InternetDialUp();
             EXPECT_TRUE(d.Enabled());
             EXPECT_EQ(d.Connection(), "Work VPN");
             EXPECT_EQ(d.Username(), "bob");
             EXPECT_EQ(d.Password(), "dial-secret-77");
             EXPECT_EQ(d.RetryBrokenConnection(), 7);
             EXPECT_EQ(d.IntervalBetweenRetries(), 33);
             EXPECT_TRUE(d.PauseWhenNotConnected());
         }},
        {"disconnect and exit",
         [](TOptionsForm& f) {
             for (const char* name : {"disconnectWhenComplete", "disconnectAt", "exitWhenComplete", "exitAt",
                                      "saveBeforeExit", "shutDownOnExit"}) {
                 Tick(f, name, true);
             }
             Type(f, "disconnectTime", "14:30");
             Type(f, "exitTime", "07:05");
         },
         [](TOvelOptions& o) {
             const TOvelInternetDisconnect& d = o.InternetDisconnect();
             EXPECT_TRUE(d.DisconnectWhenDownloadsComplete() && d.DisconnectAt() && d.ExitWhenDownloadsComplete() &&
                         d.ExitAt() && d.SaveDownloadsBeforeExit() && d.ShutDownOnExit());
             // The stored time is turned back into box text, so "07:05" also proves that the
             // leading zeros survive.
             EXPECT_EQ(FormatTimeBox(d.DisconnectAtTime()), "14:30");
             EXPECT_EQ(FormatTimeBox(d.ExitAtTime()), "07:05");
         }},
        {"HTTP proxy",
         [](TOptionsForm& f) {
             Tick(f, "httpVersion3", true);
             Type(f, "httpAddress", "proxy.example");
             Spin(f, "httpPort", 3128);
             Type(f, "httpUser", "alice");
             Type(f, "httpPassword", "http-secret-42");
         },
         [](TOvelOptions& o) {
             const TOvelProxyHTTP& p = o.ProxyHTTP();
             // The buttons are numbered while the options hold a protocol: httpVersion3 must come
             // back as svSocks5, and ftpVersion2 in the next row as svSocks4A.
             EXPECT_EQ(p.Version(), svSocks5);
             EXPECT_EQ(p.Address(), "proxy.example");
             EXPECT_EQ(p.Port(), 3128);
             EXPECT_EQ(p.User(), "alice");
             EXPECT_EQ(p.Password(), "http-secret-42");
         }},
        {"FTP proxy",
         [](TOptionsForm& f) {
             Tick(f, "ftpVersion2", true);
             Type(f, "ftpAddress", "ftp-proxy.example");
             Spin(f, "ftpPort", 2121);
             Type(f, "ftpUser", "carol");
             Type(f, "ftpPassword", "ftp-secret-9");
             Tick(f, "ftpPasv", true);
         },
         [](TOvelOptions& o) {
             const TOvelProxyFTP& p = o.ProxyFTP();
             EXPECT_EQ(p.Version(), svSocks4A);
             EXPECT_EQ(p.Address(), "ftp-proxy.example");
             EXPECT_EQ(p.Port(), 2121);
             EXPECT_EQ(p.User(), "carol");
             EXPECT_EQ(p.Password(), "ftp-secret-9");
             EXPECT_TRUE(p.PasvMode());
         }},
        {"external browser",
         [](TOptionsForm& f) {
             // Adding has to come first: the browse, the hot key and the check mark on item 0 all
             // act on the entry that this click creates.
             Find<QPushButton>(f, "toolAdd")->click();
             Find<QPushButton>(f, "toolBrowse")->click();  // the caption follows the file
             Find<QKeySequenceEdit>(f, "toolHotKey")->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_F5));
             Find<QListWidget>(f, "browsers")->item(0)->setCheckState(Qt::Checked);
         },
         [](TOvelOptions& o) {
             // ASSERT leaves only this lambda, which keeps Get(0) from running on an empty list
             // while the remaining rows are still checked.
             ASSERT_EQ(o.ExtBrowsers().Count(), 1);
             const TOvelUtilityApp& app = o.ExtBrowsers().Get(0);
             EXPECT_EQ(app.Caption, "netsurf");
             EXPECT_EQ(app.File, "/usr/bin/netsurf");
             // The low byte 0x74 is the Windows key code of F5, and 0x02 in the high byte marks
             // Ctrl.
             EXPECT_EQ(app.HotKey, 0x0274);  // Ctrl + F5
             EXPECT_TRUE(app.Enabled);
         }},
        {"directories",
         [](TOptionsForm& f) {
             Find<QPushButton>(f, "downDirectoryBrowse")->click();
             Spin(f, "diskLimit", 250);
         },
         [](TOvelOptions& o) {
             EXPECT_EQ(std::filesystem::path(o.Directories().DownDirectory()).filename(), "Sites");
             // The stub chooser only returned a path, so the folder must have been created on the
             // way from accepting to saving.
             EXPECT_TRUE(std::filesystem::is_directory(o.Directories().DownDirectory()));
             EXPECT_EQ(o.Directories().DiskSpaceLimit(), 250);
         }},
        {"integration",
         [](TOptionsForm& f) {
             Tick(f, "monitorClipboard", true);
             Tick(f, "integrateBrowser", false);
             Tick(f, "selectTemplate", true);
             Tick(f, "startDownload", false);
             Find<QComboBox>(f, "clipboardUsage")->setCurrentIndex(1);
             Find<QPlainTextEdit>(f, "clipboardFilter")->setPlainText("pdf;iso");
         },
         [](TOvelOptions& o) {
             const TIntegrationValues v = TIntegrationValues::Load(o);
             EXPECT_TRUE(v.MonitorClipboard);
             EXPECT_FALSE(v.IntegrateIE);
             EXPECT_TRUE(v.WhenAddSelTemplate);
             EXPECT_FALSE(v.WhenAddStartDownload);
             EXPECT_EQ(v.ClipboardUsage, 1);
             EXPECT_EQ(v.ClipboardFilter, "pdf;iso");
         }},
        {"confirmations",
         [](TOptionsForm& f) {
             for (const char* name : {"confirmClosingDoc", "confirmClosingApp", "confirmQuittingWizard",
                                      "confirmDeletingFiles", "confirmHangingUp"}) {
                 Tick(f, name, false);
             }
         },
         [](TOvelOptions& o) {
             const TOvelConfirmations& c = o.Confirmation();
             EXPECT_FALSE(c.ClosingDoc() || c.ClosingApp() || c.QuittingWizard() || c.DeletingFiles() ||
                          c.HaggingConnection());
             EXPECT_TRUE(c.BaseUrlChanged());  // no check box: kept
         }},
        {"help compiler",
         [](TOptionsForm& f) {
             Type(f, "compiler", "/opt/help/bin/chmcmd");
             Tick(f, "fullSearch", true);
         },
         [](TOvelOptions& o) {
             EXPECT_EQ(o.HTMLCompiler().FileName, "/opt/help/bin/chmcmd");
             EXPECT_TRUE(o.HTMLCompiler().FullSearch);
         }},
        {"look and style", [](TOptionsForm& f) { Tick(f, "styleOffice", true); },
         [](TOvelOptions& o) { EXPECT_EQ(o.ToolbarStyle(), 4); }},
        {"slide show",
         [](TOptionsForm& f) {
             Tick(f, "sequenceRandom", true);
             Tick(f, "repeat", false);
             Find<QSlider>(f, "delay")->setValue(20);
             Tick(f, "delayTip", false);
         },
         [](TOvelOptions& o) {
             const TOvelViewerSlideShow& s = o.ImageViewer().SlideShow;
             EXPECT_EQ(s.Sequence, SSRandom);
             EXPECT_FALSE(s.AutoRepeat);
             EXPECT_EQ(s.Delay, 20);
             EXPECT_FALSE(s.DelayTip);
         }},
        {"thumbnails and filters",
         [](TOptionsForm& f) {
             auto* images = f.findChild<TImageFiltersSettingsForm*>();
             images->WidthSlider()->setValue(12);
             images->HeightSlider()->setValue(5);
             images->BorderSlider()->setValue(9);
             images->StretchBox()->setChecked(true);
             // The click runs the EditFilter stub that NewForm installed, which names the new
             // filter.
             images->AddButton()->click();
         },
         [](TOvelOptions& o) {
             const TOvelImageViewer& v = o.ImageViewer();
             // The size sliders count in tens of pixels: 12 is stored as 120 and 5 as 50. The
             // border slider is stored unscaled, 9 as 9.
             EXPECT_EQ(v.Thumbnails.Width, 120);
             EXPECT_EQ(v.Thumbnails.Height, 50);
             EXPECT_EQ(v.Thumbnails.ThumbBorder, 9);
             EXPECT_TRUE(v.Thumbnails.StretchSmall);
             ASSERT_FALSE(v.ImageFilters.empty());
             EXPECT_EQ(v.ImageFilters.back().Name, "Large pictures");
         }},
    };
    return cases;
}

// All rows go into one dialog and one save, so the test also shows that pages do not overwrite
// each other's values.
TEST_F(OptionsForm, EveryControlChangedAndConfirmedIsInTheOptionsFileAfterSavingAndReading) {
    auto form = NewForm();
    for (const TControlCase& row : ControlCases()) row.Change(*form);
    form->accept();
    ASSERT_EQ(form->result(), QDialog::Accepted);
    ASSERT_EQ(Options.SaveOptions(), kOptionsOk) << Options.LastSaveError();

    // A second object on the same folder has nothing but the file to go by, so values that changed
    // only in memory cannot pass.
    TOvelOptions reread(&Loop, Env.ConfigFolder());
    Prepare(reread);
    for (const TControlCase& row : ControlCases()) {
        SCOPED_TRACE(row.Name);
        row.Check(reread);
    }
    // The logins are stored, never in the clear.
    const std::string file = testing::ReadFileBytes(Options.FileName());
    // Reading the options back cannot show how a password is stored, so the raw bytes are
    // searched. Each literal must equal one typed in the table, or its search proves nothing.
    for (const char* secret : {"dial-secret-77", "http-secret-42", "ftp-secret-9"}) {
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    }
}

TEST_F(OptionsForm, CancelAndTheCloseBoxChangeNothing) {
    // Saving before any dialog opens gives a complete file to compare with, so values written for
    // the first time do not count as changes.
    ASSERT_EQ(Options.SaveOptions(), kOptionsOk);
    const std::set<std::string> before = StoredValues(Options.FileName());
    for (const bool closeBox : {false, true}) {
        auto form = NewForm();
        // QDialog turns a close into a reject only while it is visible, so without show() the
        // close box round would test nothing.
        form->show();
        for (const TControlCase& row : ControlCases()) row.Change(*form);
        if (closeBox) {
            form->close();
        } else {
            form->reject();
        }
        EXPECT_EQ(form->result(), QDialog::Rejected);
        // The dialog itself should write nothing here. Saving by hand brings any change that
        // leaked into Options out into the file, where the comparison finds it.
        ASSERT_EQ(Options.SaveOptions(), kOptionsOk);
        EXPECT_EQ(StoredValues(Options.FileName()), before) << (closeBox ? "close box" : "Cancel");
    }
    EXPECT_FALSE(std::filesystem::exists(Env.Home() / "Sites"));
}

TEST_F(OptionsForm, ApplySavesAndStaysOpenAndALaterCancelKeepsWhatWasApplied) {
    auto form = NewForm();
    form->show();
    Tick(*form, "useBrowserCookies", false);
    Find<QPushButton>(*form, "apply")->click();
    EXPECT_TRUE(form->isVisible());
    // The test never calls SaveOptions, so the new value can be in the file only if Apply wrote
    // it.
    TOvelOptions saved(&Loop, Env.ConfigFolder());
    Prepare(saved);
    EXPECT_FALSE(saved.InternetConnection().UseMSIECookies());
    // A stored limit above the counter's usual top is kept as it is.
    EXPECT_EQ(saved.Directories().DiskSpaceLimit(), 5000);

    // Changed after Apply and then dropped by reject: the cookie setting applied earlier must
    // stay, and only this one must fall back to true.
    Tick(*form, "allowLocalOnly", false);
    form->reject();
    EXPECT_FALSE(Options.InternetConnection().UseMSIECookies());
    EXPECT_TRUE(Options.InternetConnection().AllowLocalConnectionOnly());
}

TEST_F(OptionsForm, AnUnreadableTimeKeepsTheDialogOpenAndNamesTheField) {
    struct TCase {
        const char* Box;
        const char* Text;
        const char* Field;
    };
    // The rows are an hour out of range, a box with only its colon, and minutes of a single digit.
    // They type a time without ticking the matching check box.
    for (const TCase& row : {TCase{"disconnectTime", "25:00", "\"Disconnect at\""},
                             TCase{"exitTime", "  :  ", "\"Exit at\""}, TCase{"exitTime", "12:6", "\"Exit at\""}}) {
        SCOPED_TRACE(row.Text);
        // The list belongs to the fixture and collects across dialogs; clearing it lets each row
        // expect exactly one message.
        Invalid.clear();
        auto form = NewForm();
        form->show();
        Type(*form, row.Box, row.Text);
        form->accept();
        // accept() was called, yet the dialog must still be showing, which means the bad time
        // stopped it from closing.
        EXPECT_TRUE(form->isVisible());
        ASSERT_EQ(Invalid.size(), 1u);
        EXPECT_NE(Invalid[0].find(row.Field), std::string::npos);
        EXPECT_NE(Invalid[0].find("Please use Hour:Minutes format"), std::string::npos);
        form->reject();
    }
}

TEST_F(OptionsForm, NavigationShowsEachPageWithItsTitleAndDialUpFollowsEnabled) {
    auto form = NewForm();
    EXPECT_EQ(form->CurrentPage(), opConnection);
    EXPECT_EQ(form->PageTitle(), "Internet - Connection");
    QTreeWidget* tree = form->Navigation();
    // Every node shows a page; the top-level nodes cannot be collapsed.
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        tree->setCurrentItem(*it);
        EXPECT_EQ(form->CurrentPage(), (*it)->data(0, Qt::UserRole).toInt()) << (*it)->text(0).toStdString();
        EXPECT_TRUE((*it)->isExpanded() || (*it)->childCount() == 0);
    }
    // The opposite direction: choosing a page from code must also move the tree's current item.
    form->ShowPage(opProxyFTP);
    EXPECT_EQ(form->PageTitle(), "Proxy server - FTP");
    EXPECT_EQ(tree->currentItem()->text(0), "FTP");

    auto* enabled = Find<QCheckBox>(*form, "dialEnabled");
    EXPECT_FALSE(enabled->isChecked());
    EXPECT_FALSE(Find<QWidget>(*form, "dialConnection")->isEnabled());
    enabled->setChecked(true);
    for (const char* name : {"dialConnection", "dialUser", "dialPassword", "dialRetries", "dialInterval", "dialPause"}) {
        EXPECT_TRUE(Find<QWidget>(*form, name)->isEnabled()) << name;
    }
    EXPECT_EQ(Find<QLineEdit>(*form, "dialPassword")->echoMode(), QLineEdit::Password);
}

TEST_F(OptionsForm, AProxySetInTheDialogCarriesTheNextCrawl) {
    TFixtureServer server;
    // The start page links to the second page, so a finished crawl of this site has two ready
    // files.
    server.Route("/", testing::TFixtureResponse::Html("<a href=\"/b.html\">b</a>"));
    server.Route("/b.html", testing::TFixtureResponse::Html("<p>b</p>"));
    testing::TSocksProxy proxy;
    proxy.RequireLogin("alice", "socks-pass");
    // Bound before the dialog opens, as the program binds it at start-up.
    TOptionsDownloadBinding binding(Options);
    {
        // The block destroys the dialog before the crawl starts, so the proxy settings can reach
        // the engine only through Options and the binding.
        auto form = NewForm();
        Tick(*form, "httpVersion3", true);
        Type(*form, "httpAddress", "127.0.0.1");
        Spin(*form, "httpPort", proxy.Port());
        Type(*form, "httpUser", "alice");
        Type(*form, "httpPassword", "socks-pass");
        form->accept();
    }
    TOvelDownload engine(Loop);
    // The same binding serves as options source and as dialer. It is declared before the engine
    // and so is destroyed after it.
    engine.SetOptions(&binding);
    engine.SetDialer(&binding);
    engine.ChangeSettings([&](TProjectSettings& s) {
        s.General().SetBaseURL({server.URL("/")});
        s.General().SetLevelLimit(1);
    });
    engine.Start();
    // Runs the loop until the engine is ready again, for at most 60 seconds; the checks below make
    // sense only for a finished crawl.
    ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady; }, 60s));
    EXPECT_EQ(engine.Ready().Count(), 2);
    ASSERT_GE(proxy.ConnectionCount(), 1u);
    // The count is only bounded from below, but each connection the proxy saw must have used the
    // dialog's login and been headed for the fixture server's port.
    for (const auto& connection : proxy.Connections()) {
        EXPECT_EQ(connection.User, "alice");
        EXPECT_EQ(connection.Port, server.Port());
    }
}

}  // namespace
}  // namespace tessarine
