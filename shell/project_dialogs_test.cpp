// The new project dialog, the start-URL editor, "Open Link", the wizards,
// the project password and the site trees' context menu, driven as a user
// drives them from the main window's commands.
#include "shell/new_project_form.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QTreeView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "archive/lha_archive.h"
#include "export/export_test_util.h"
#include "foundation/ini_files.h"
#include "foundation/stored_secret.h"
#include "foundation/url_functions.h"
#include "options/templates.h"
#include "shell/main_form.h"
#include "shell/main_window_fixture.h"
#include "shell/options_popup_menu.h"
#include "shell/qt_main_loop.h"
#include "shell/set_password_form.h"
#include "shell/shell_test_util.h"
#include "shell/url_list_editor.h"
#include "shell/url_select_form.h"
#include "shell/tree_updater.h"
#include "shell/wizard_form.h"
#include "testsupport/fixture_server.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TDialogAnswerer;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TTempDir;
using testing::WaitOnLoop;

// A chain of four pages: index (level 0) -> a (1) -> b (2) -> c (3).
void ServeChain(TFixtureServer& server) {
    // Each page links to nothing but the next one, so the number of pages fetched shows how deep a
    // crawl went: all 4 without a limit, 2 with a level limit of 1.
    server.Route("/index.html", TFixtureResponse::Html("<title>i</title><a href=\"a.html\">a</a>"));
    server.Route("/a.html", TFixtureResponse::Html("<title>a</title><a href=\"b.html\">b</a>"));
    server.Route("/b.html", TFixtureResponse::Html("<title>b</title><a href=\"c.html\">c</a>"));
    server.Route("/c.html", TFixtureResponse::Html("<title>c</title>"));
}

// Answers each modal dialog once, by its object name; a message box is
// answered with its first button named in `MessageButtons` and its text kept.
class TScript {
public:
    // Keyed by object name and looked up when a dialog shows, so a test may add handlers after the
    // script is made. A dialog with a handler is left wholly to it: no button is pressed and no
    // text is kept.
    std::map<QString, std::function<void(QWidget&)>> Handlers;
    // Tried in this order; a dialog that has none of these buttons is closed instead.
    QStringList MessageButtons{QStringLiteral("Ok")};
    // The label texts of the dialogs without a handler, one per line. It grows over the script's
    // life, so a test that checks a second message clears it first.
    QString Messages;

    // The answerer's callback captures `this`, so the script must stay where it was built and
    // outlive the dialogs it is meant to answer.
    TScript()
        : Answerer_([this](QWidget& dialog) {
              // A dialog is answered once; a later one may come at the same address.
              if (!Done_.insert(&dialog).second) return;
              // The pointer is captured as a key for the set and is not dereferenced: when
              // destroyed is emitted, the widget part of the dialog is already gone. Erasing the
              // key lets a new dialog at that address be answered.
              QObject::connect(&dialog, &QObject::destroyed, &Context_, [this, key = &dialog]() { Done_.erase(key); });
              const auto found = Handlers.find(dialog.objectName());
              if (found != Handlers.end()) {
                  found->second(dialog);
                  return;
              }
              for (QLabel* label : dialog.findChildren<QLabel*>()) Messages += label->text() + "\n";
              for (const QString& name : MessageButtons) {
                  if (auto* button = dialog.findChild<QAbstractButton*>(name)) {
                      button->click();
                      return;
                  }
              }
              // Closing ends the dialog's modal loop; without it a box with no matching button
              // would block the test for good.
              dialog.close();
          }) {}
    // The dialogs that showed, in order.
    int Answered() const { return Answerer_.Answered(); }

private:
    std::set<QWidget*> Done_;
    // Members go in reverse order: Context_ first, which cuts the connections, then the answerer,
    // then Done_, which both of them use. Keep this order when adding members.
    TDialogAnswerer Answerer_;
    // Ends the connections to dialogs that outlive the script (a progress
    // window closed after the test), so that they never reach Done_ again.
    QObject Context_;
};

// Accepts a dialog outside the answer, so that what its OK shows can be answered too.
void AcceptLater(QDialog& dialog) {
    // The zero timer fires once control is back in the event loop, after the handler has returned.
    // The dialog is also the timer's context, so the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(0, &dialog, [&dialog]() { dialog.accept(); });
}

class NewProject : public testing::TMainWindowTest {
protected:
    // Call it once a document is known to be open; the tests assert the document count just
    // before.
    TWWWDocForm& Active() {
        TWWWDocForm* window = Main->Documents().Active();
        EXPECT_NE(window, nullptr);
        return *window;
    }

    // Waits first for the engine to be idle with at least one page, as idleness alone could also
    // be the state before the first fetch, and then for the synchronizer to run dry. A failed
    // ASSERT leaves this helper and not the calling test, whose own checks then run on.
    void WaitForCrawl(TOvelDownload& engine) {
        ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady && engine.Ready().Count() > 0; }, 60s));
        ASSERT_TRUE(WaitOnLoop([&] { return engine.Synchronizer().Pending() == 0; }));
    }
};

// Checks the URL rules as plain functions first, then drives the editor through its methods
// without ever showing it.
TEST(UrlListEditor, AddChangeRemoveFollowTheirRules) {
    const struct {
        const char* Text;
        bool Addable;
        bool Valid;
    } cases[] = {
        {"http://www.example.com/docs/", true, true},
        {"HTTPS://Docs.Example.org", true, true},
        {"ftp://ftp.example.net/pub/", true, true},
        {"http://127.0.0.1:8080/index.html", true, true},
        {"http://localhost/", false, false},    // no dot after "//"
        {"http://example.", false, false},      // the only dot is last
        {"http://.example/", false, false},     // the only dot is first
        {"mailto:me@example.com", false, false},
        {"www.example.com", false, true},       // not an absolute address
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAddableURL(c.Text), c.Addable) << c.Text;
    }
    // "example.com" gets its "www.": two dots, valid; "a.b" too.
    EXPECT_TRUE(IsValidStartURL("http://example.com/"));
    // The host would pass with its two dots; it is the scheme that is refused.
    EXPECT_FALSE(IsValidStartURL("gopher://www.example.com/"));

    TUrlListEditor editor;
    int changes = 0;
    // Counts the signals, so that a refused or repeated entry can be told from one that really
    // changed the list.
    QObject::connect(&editor, &TUrlListEditor::Changed, [&] { ++changes; });
    const auto type = [&](const char* text) { editor.Edit()->setText(QString::fromLatin1(text)); };
    type("http://localhost/");
    editor.Add();
    EXPECT_TRUE(editor.URLs().empty());
    type("http://www.example.com/a.html");
    editor.Add();
    // Differs from the first entry in the case of scheme and host and in the fragment, none of
    // which makes it a new address.
    type("HTTP://WWW.EXAMPLE.COM/a.html#part");  // the same entry: selected, not added
    editor.Add();
    type("http://www.example.com/b.html");
    editor.Add();
    EXPECT_EQ(editor.URLs(), (std::vector<std::string>{"http://www.example.com/a.html", "http://www.example.com/b.html"}));
    // A successful Add leaves the box with the bare scheme, ready for the next address.
    EXPECT_EQ(editor.Edit()->text(), "http://");
    // Four calls to Add, two signals: one each for a.html and b.html, none for the refused
    // localhost address or the repeated a.html.
    EXPECT_EQ(changes, 2);
    // Changing b into a: a stays selected, b goes.
    editor.List()->setCurrentRow(0);
    // Going through row 0 makes this a real change of row, so the box is filled with b's address
    // even if b was already current after being added.
    editor.List()->setCurrentRow(1);
    EXPECT_EQ(editor.Edit()->text(), "http://www.example.com/b.html");
    EXPECT_TRUE(editor.ChangeButton()->isEnabled());
    type("http://www.example.com/a.html");
    editor.Change();
    EXPECT_EQ(editor.URLs(), (std::vector<std::string>{"http://www.example.com/a.html"}));
    // Remove works on the current row. Once the list is empty there is nothing to remove, and the
    // button is disabled.
    editor.List()->setCurrentRow(0);
    editor.Remove();
    EXPECT_TRUE(editor.URLs().empty());
    EXPECT_FALSE(editor.RemoveButton()->isEnabled());

    // Direct input: web addresses only, each once, normalised.
    editor.SetFromLines("http://Example.com/x\n\n  not a url\nmailto:a@b.c\nhttp://www.example.com/x\nftp://ftp.example.net/");
    EXPECT_EQ(editor.URLs(), (std::vector<std::string>{NormalizeURL("http://example.com/x"), "ftp://ftp.example.net/"}));
    EXPECT_TRUE(editor.Validate());
    // Adding to the list widget directly goes round the check in Add, which would refuse a host
    // without a dot. This is how the tests get an invalid row for Validate to find.
    editor.List()->addItem(QStringLiteral("http://intranet/"));
    EXPECT_FALSE(editor.Validate());
}

TEST_F(NewProject, NamesFollowTheFirstURLUntilEdited) {
    TNewProjectForm form(&Options, &Main->Templates());
    const std::string folder = Files.Path().string() + "/";
    // Only the existence of the two files matters. Each temporary stream is closed at the end of
    // its statement, so both names are taken before the form looks for a free one.
    std::ofstream(folder + "www.example.com.tsw") << "x";
    std::ofstream(folder + "www.example.com0.tsw") << "x";
    form.Editor().Edit()->setText(QStringLiteral("http://example.com/docs/"));
    form.Editor().Add();
    EXPECT_EQ(form.FileName(), folder + "www.example.com1.tsw");
    EXPECT_EQ(form.ProjectName(), "www.example.com");
    // Typing a name stops it following.
    form.NameEdit()->setText(QStringLiteral("Mine"));
    // In Qt, setText emits textChanged but not textEdited, which is kept for typing by the user.
    // The signal is emitted by hand so that the form takes the name as edited.
    emit form.NameEdit()->textEdited(QStringLiteral("Mine"));
    // The two names stop following separately: only the project name was edited, so the file name
    // still moves to the new first URL. That name is free and needs no number.
    form.Editor().SetURLs({"http://www.other.org/"});
    EXPECT_EQ(form.ProjectName(), "Mine");
    EXPECT_EQ(form.FileName(), folder + "www.other.org.tsw");

    // More shows the three Build switches and grows the dialog by their row.
    const int height = form.height();
    // The form is not shown in this test, so the row is checked with isHidden: isVisible would be
    // false for any child of an unshown window.
    form.MoreButton()->click();
    EXPECT_FALSE(form.BuildRow()->isHidden());
    EXPECT_EQ(form.height(), height + 30);
    EXPECT_EQ(form.MoreButton()->text(), "&Less");
}

TEST_F(NewProject, ARedURLOrAMissingChoiceKeepsTheDialogOpen) {
    TScript script;
    TNewProjectForm form(&Options, &Main->Templates());
    // Put into the list widget directly, because Add would refuse this address and the list would
    // not hold the invalid row the check is about.
    form.Editor().List()->addItem(QStringLiteral("http://intranet/"));
    form.Types()->clearSelection();
    // The form has to be visible first: a successful accept hides a dialog, so staying visible is
    // the sign that accept gave up.
    form.show();
    form.FileEdit()->clear();
    // The message box runs its modal loop inside this call and the script answers it there, so
    // Messages is filled when accept returns.
    form.accept();
    EXPECT_TRUE(form.isVisible());
    // All the faults are gathered into one message and numbered in the order they are found, so
    // the numbers depend on which faults are present.
    EXPECT_TRUE(script.Messages.contains("1. You must select the project type."));
    EXPECT_TRUE(script.Messages.contains("2. No Start URL defined or one of the Start URL's is not valid."));
    EXPECT_TRUE(script.Messages.contains("3. You must select a file name for this download project."));

    // The template page has its own texts; a typed URL is added before the check.
    script.Messages.clear();
    form.SetPage(TNewProjectForm::npTemplate);
    form.Templates()->clearSelection();
    form.Editor().List()->clear();
    // Typed but not added. The form's accept takes it into the list before checking, which is why
    // the URL fault is absent below and the template fault is number 1.
    form.Editor().Edit()->setText(QStringLiteral("http://www.example.com/"));
    form.accept();
    EXPECT_EQ(form.URLs(), (std::vector<std::string>{"http://www.example.com/"}));
    EXPECT_TRUE(script.Messages.contains("1. Please select the template you want to use for this project."));
    EXPECT_FALSE(script.Messages.contains("No Start URL"));
    EXPECT_TRUE(form.isVisible());
}

// Follows the blank project through both of its dialogs: the first takes the URL, the second asks
// what to do next, and choosing the download starts the crawl.
TEST_F(NewProject, ABlankProjectFromOtherDownloadsAtOnceWhenAsked) {
    TFixtureServer server;
    ServeChain(server);
    TScript script;
    script.Handlers[QStringLiteral("TNewProjectForm")] = [&](QWidget& dialog) {
        // The script hands over a plain QWidget. The cast relies on the object name, the handler's
        // key, being that of this class.
        auto& form = static_cast<TNewProjectForm&>(dialog);
        form.Editor().Edit()->setText(QString::fromStdString(server.URL("/index.html")));
        AcceptLater(form);  // OK adds the typed URL
    };
    script.Handlers[QStringLiteral("TNewProjectActForm")] = [](QWidget& dialog) {
        auto& form = static_cast<TNewProjectActForm&>(dialog);
        // Customizing is the preset choice, so the download has to be picked on purpose.
        EXPECT_TRUE(form.CustomizeButton()->isChecked());
        form.DownloadButton()->setChecked(true);
        AcceptLater(form);
    };
    // Both dialogs run inside trigger, so the document exists as soon as it returns. The handlers
    // must therefore be in place beforehand.
    Main->Command("FileNewProjectOther")->trigger();
    ASSERT_EQ(Main->Documents().Count(), 1);
    TOvelDownload& engine = Active().Engine();
    WaitForCrawl(engine);
    // No level limit was set, so the crawl follows the chain to its end: index, a, b and c.
    EXPECT_EQ(engine.Ready().Count(), 4);
    EXPECT_EQ(engine.StartURLs(), (std::vector<std::string>{server.URL("/index.html")}));
    // The file is named after host and port, so the expected name is built from the port the
    // server got for this run.
    EXPECT_EQ(Active().Doc().DocName(), Files.Path().string() + "/127.0.0.1:" + std::to_string(server.Port()) + ".tsw");
}

TEST_F(NewProject, TheWizardsLevelLimitStopsTheCrawl) {
    TFixtureServer server;
    ServeChain(server);
    TScript script;
    script.Handlers[QStringLiteral("TNewProjectForm")] = [&](QWidget& dialog) {
        auto& form = static_cast<TNewProjectForm&>(dialog);
        form.Editor().SetURLs({server.URL("/index.html")});
        // The row number in the type list is the project type, so the enum value can be used as
        // the row.
        form.Types()->setCurrentRow(TNewProjectForm::ptWizard);
        AcceptLater(form);
    };
    script.Handlers[QStringLiteral("TWizardForm")] = [&](QWidget& dialog) {
        auto& wizard = static_cast<TWizardForm&>(dialog);
        EXPECT_EQ(wizard.windowTitle(), "New project wizard");
        EXPECT_EQ(wizard.Editor().URLs(), (std::vector<std::string>{server.URL("/index.html")}));
        // Five steps lead from page 0 to page 5, which must be the last one; a page added to the
        // wizard makes the check below fail.
        for (int page = 0; page < 5; ++page) wizard.Next();
        wizard.LevelSpin()->setValue(1);
        EXPECT_EQ(wizard.CurrentPage(), TWizardForm::kPageCount - 1);
        // isVisibleTo asks whether the button would be visible if the wizard were, so the result
        // does not depend on the wizard being on screen.
        EXPECT_TRUE(wizard.FinishButton()->isVisibleTo(&wizard));
        EXPECT_FALSE(wizard.NextButton()->isVisibleTo(&wizard));
        // Downloading is preset here, unlike in the blank project's second dialog, so accepting is
        // enough to start the crawl.
        EXPECT_EQ(wizard.NextStep(), TWizardForm::wnDownloadNow);
        AcceptLater(wizard);
    };
    Main->Command("FileNewProjectOther")->trigger();
    ASSERT_EQ(Main->Documents().Count(), 1);
    TOvelDownload& engine = Active().Engine();
    WaitForCrawl(engine);
    // With a limit of 1 the crawl keeps index (level 0) and a (level 1). The link from a to b
    // would be level 2 and is not followed, so c is not found at all.
    EXPECT_EQ(engine.Ready().Count(), 2);
    EXPECT_GE(engine.Ready().IndexOfURL(server.URL("/a.html")), 0);
    // IndexOfURL gives -1 for an address that is not in the list.
    EXPECT_EQ(engine.Ready().IndexOfURL(server.URL("/b.html")), -1);
}

TEST_F(NewProject, UsingTemplateTakesTheTemplatesSettings) {
    TOvelTemplates& templates = Main->Templates();
    {
        // The settings are written straight into the template's store under their section and key
        // names. The inner block keeps the reference to the store from being used later on.
        TOvelIniFile& store = templates.Add("Shallow.ttpl").Store();
        store.WriteInteger("FGeneral", "FLevelLimit", 2);
        store.WriteInteger("FSystem", "FThreadsCount", 3);
    }
    TScript script;
    script.Handlers[QStringLiteral("TNewProjectForm")] = [&](QWidget& dialog) {
        auto& form = static_cast<TNewProjectForm&>(dialog);
        // This command opens the same form as the other tests use, but on its template page.
        EXPECT_EQ(form.Page(), TNewProjectForm::npTemplate);
        const QList<QListWidgetItem*> found = form.Templates()->findItems(QStringLiteral("Shallow.ttpl"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        form.Templates()->setCurrentItem(found.front());
        form.Editor().SetURLs({"http://www.example.com/"});
        AcceptLater(form);
    };
    Main->Command("FileNewProjectUsingTemplateAct")->trigger();
    ASSERT_EQ(Main->Documents().Count(), 1);
    TOvelDownload& engine = Active().Engine();
    EXPECT_EQ(engine.ReadSettings([](const TProjectSettings& s) { return s.General().LevelLimit(); }), 2);
    // The thread count is turned into an int inside the reader so that it compares with a plain
    // number; the braces refuse a narrowing conversion at compile time.
    EXPECT_EQ(engine.ReadSettings([](const TProjectSettings& s) { return int{s.System().ThreadsCount()}; }), 3);
    EXPECT_EQ(engine.StartURLs(), (std::vector<std::string>{"http://www.example.com/"}));
    // The name still comes from the start URL's host: using a template does not replace what the
    // dialog worked out.
    EXPECT_EQ(engine.ReadSettings([](const TProjectSettings& s) { return s.General().ProjectName(); }),
              "www.example.com");
}

TEST_F(NewProject, OpenLinkOffersTheOpenProjectsStartURLs) {
    Main->NewProjectWithLinks({"URLCount=1", "URL0=http://www.example.com/start/"}, false);
    TScript script;
    script.Handlers[QStringLiteral("TUrlSelectForm")] = [](QWidget& dialog) {
        auto& form = static_cast<TUrlSelectForm&>(dialog);
        // Nothing is selected at first, so there is no address to hand back and OK is disabled.
        EXPECT_FALSE(form.OkButton()->isEnabled());
        // The addresses lie below group nodes, so the search has to be recursive; a flat one would
        // look at the groups alone.
        const QList<QTreeWidgetItem*> rows =
            form.Tree()->findItems(QStringLiteral("http://www.example.com/start/"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(rows.size(), 1);
        form.Tree()->setCurrentItem(rows.front());
        EXPECT_TRUE(form.OkButton()->isEnabled());
        form.OkButton()->click();
    };
    TNewProjectForm form(&Options, &Main->Templates());
    // The editor asks this function for the groups when the button is pressed. The form is built
    // by hand here, so the test has to supply it.
    form.Editor().LinkSource = [this]() { return Main->OpenLinkGroups(); };
    form.Editor().OpenLinkButton()->click();
    // The chosen address lands in the edit box and is not yet in the list; it still has to be
    // added.
    EXPECT_EQ(form.Editor().Edit()->text(), "http://www.example.com/start/");
}

TEST_F(NewProject, TheConfigurationWizardReadsAndWritesTheProject) {
    TWWWDocForm& window = Main->NewProjectWithLinks({"URLCount=1", "URL0=http://www.example.com/"}, false);
    TOvelDownload& engine = window.Engine();
    {
        // Built on an engine, the wizard edits an existing project. The block destroys it before
        // the checks, so what they see is held by the engine and not by the form.
        TWizardForm wizard(engine, &Options);
        EXPECT_EQ(wizard.CurrentPage(), 0);
        EXPECT_FALSE(wizard.BackButton()->isEnabled());
        // Every category downloads: "all file types", the skip boxes off.
        EXPECT_TRUE(wizard.AllTypesButton()->isChecked());
        EXPECT_FALSE(wizard.SkipBox(TWizardForm::skAudio)->isEnabled());
        // The skip boxes are disabled while all types are chosen, so this choice comes before
        // ticking one of them.
        wizard.SkipTypesButton()->setChecked(true);
        wizard.SkipBox(TWizardForm::skVideo)->setChecked(true);
        wizard.LocationButton(TWizardForm::wlAnyLocation)->setChecked(true);
        wizard.TitleEdit()->setText(QStringLiteral("Renamed"));
        wizard.accept();
    }
    // Only video is switched off, while the single location choice is written to several
    // categories; text and images are checked as samples.
    EXPECT_TRUE(engine.ReadSettings([](const TProjectSettings& s) {
        return !s.FilterVideoFiles().Download() && s.FilterAudioFiles().Download() && s.FilterTextFiles().Download() &&
               s.FilterTextFiles().FileLocation() == fflAySite && s.FilterImagesFiles().FileLocation() == fflAySite &&
               s.General().ProjectName() == "Renamed";
    }));
    // A second wizard reads the settings back, which checks the other direction: a skipped
    // category must bring back the skip choice and its tick.
    TWizardForm again(engine, &Options);
    EXPECT_TRUE(again.SkipTypesButton()->isChecked());
    EXPECT_TRUE(again.SkipBox(TWizardForm::skVideo)->isChecked());
    EXPECT_FALSE(again.SkipBox(TWizardForm::skAudio)->isChecked());
    EXPECT_TRUE(again.LocationButton(TWizardForm::wlAnyLocation)->isChecked());

    // An invalid URL page does not let the wizard go on.
    TScript script;
    // The first Next goes from page 0 to the URL page, page 1. The second one, with a host that
    // has no dot, must leave the wizard there.
    again.Next();
    again.Editor().SetURLs({"http://intranet/"});
    again.Next();
    EXPECT_EQ(again.CurrentPage(), 1);
    EXPECT_TRUE(script.Messages.contains("1. No Start URL defined / one or more Start URL's not valid."));
}

// The settings entry of a saved project file, read into `store`.
void ReadSettingsOf(const std::string& file, TOvelMemIniFile& store) {
    // The project file is an LHA archive and its settings are INI text in one member. The result
    // goes out through `store` because ASSERT needs a function that returns void.
    const std::optional<std::string> bytes = TLhaArchive(file).ReadMember("settings.dat");
    ASSERT_TRUE(bytes.has_value());
    store.LoadFromText(*bytes);
}

TEST_F(NewProject, APasswordProtectedProjectOpensOnlyWithItsPassword) {
    TWWWDocForm& window = Main->NewProjectWithLinks({"URLCount=1", "URL0=http://www.example.com/"}, false);
    const std::string file = (Files / "locked.tsw").string();
    // Gives the untitled document a file, so that the save below knows where to write.
    window.Doc().SetDocName(file);
    {
        // The block ends this script before the next one is made; two live scripts would both try
        // to answer the same dialogs.
        TScript script;
        script.Handlers[QStringLiteral("TSetPasswordForm")] = [](QWidget& dialog) {
            auto& form = static_cast<TSetPasswordForm&>(dialog);
            EXPECT_FALSE(form.ProtectBox()->isChecked());
            EXPECT_FALSE(form.PasswordEdit()->isEnabled());
            form.ProtectBox()->setChecked(true);
            form.PasswordEdit()->setText(QStringLiteral("Open Sesame"));
            form.RepeatEdit()->setText(QStringLiteral("Open Sesame"));
            AcceptLater(form);
        };
        // QAction ignores trigger while it is explicitly disabled, so the command is enabled by
        // hand first.
        Main->Command("FilePassProtectAct")->setEnabled(true);
        Main->Command("FilePassProtectAct")->trigger();
        // Exactly one dialog means the passwords were accepted without a further message box.
        ASSERT_EQ(script.Answered(), 1);
    }
    ASSERT_TRUE(window.SaveDocument());
    TOvelMemIniFile settings;
    ReadSettingsOf(file, settings);
    // The default "x" would come back if the entry were missing, so the empty result shows that it
    // is there and blank.
    EXPECT_EQ(settings.ReadString("FGeneral", "GUI", "x"), "");
    // The password must not be found in the file as typed, nor in the encoded form that older
    // files hold; what is stored is a verifier to check an entry against.
    EXPECT_EQ(settings.SaveToText().find("Open Sesame"), std::string::npos);
    EXPECT_EQ(settings.SaveToText().find(EncodeSecret("Open Sesame")), std::string::npos);
    EXPECT_NE(settings.ReadString("FGeneral", kPasswordVerifierKey, ""), "");
    // The project is closed so that opening it has to go through the file and its password check.
    Main->CloseAllProjects();

    // A wrong password is refused with a warning; the right one opens.
    TScript script;
    // The two differ in case alone, so the first one also shows that case counts.
    QStringList attempts{QStringLiteral("open sesame"), QStringLiteral("Open Sesame")};
    script.Handlers[QStringLiteral("TDocPassForm")] = [&](QWidget& dialog) {
        dialog.findChild<QLineEdit*>()->setText(attempts.takeFirst());
        AcceptLater(static_cast<QDialog&>(dialog));
    };
    ASSERT_NE(Main->OpenProject(file), nullptr);
    // Both attempts were used, so the form came up a second time after the refusal.
    EXPECT_TRUE(attempts.isEmpty());
    EXPECT_TRUE(script.Messages.contains("You have entered an invalid password"));
}

TEST_F(NewProject, AProjectWithAnOlderStoredPasswordOpensAndIsConverted) {
    const std::string file = (Files / "older.tsw").string();
    {
        // Made without a window, so that no dialog comes up. The block closes the project before
        // its file is rewritten.
        TOvelProject project(Loop, Cache.Path().string());
        project.Engine().ChangeSettings([](TProjectSettings& s) { s.General().SetProjectName("older"); });
        ASSERT_TRUE(project.SaveAs(file));
    }
    // Rewrite the file's settings the way older versions kept the password.
    {
        TOvelMemIniFile settings;
        ReadSettingsOf(file, settings);
        // The verifier is blanked as well; if it stayed, the file would not look like one that
        // holds nothing but an encoded password.
        settings.WriteString("FGeneral", kPasswordVerifierKey, "");
        settings.WriteString("FGeneral", "GUI", EncodeSecret("old pw"));
        TLhaArchive archive(file);
        archive.PutData("settings.dat", settings.SaveToText());
    }
    TScript script;
    script.Handlers[QStringLiteral("TDocPassForm")] = [](QWidget& dialog) {
        dialog.findChild<QLineEdit*>()->setText(QStringLiteral("old pw"));
        AcceptLater(static_cast<QDialog&>(dialog));
    };
    TWWWDocForm* window = Main->OpenProject(file);
    ASSERT_NE(window, nullptr);
    // The conversion shows once the project is saved: the old entry is blank in the file, while
    // the engine still accepts the same password.
    ASSERT_TRUE(window->SaveDocument());
    TOvelMemIniFile settings;
    ReadSettingsOf(file, settings);
    EXPECT_EQ(settings.ReadString("FGeneral", "GUI", "x"), "");
    EXPECT_TRUE(window->Engine().ReadSettings([](const TProjectSettings& s) { return s.General().CheckPassword("old pw"); }));
}


// ---------------------------------------------------------------- the site trees' menu

class TreeMenu : public NewProject {
protected:
    // With the start page these make 1 + 1500 + 499 = 2000 links. The deletion test relies on
    // kDocs being even and on half of it being a multiple of its step.
    static constexpr int kDocs = 1500;
    static constexpr int kOther = 499;
    const std::string Site = "http://www.example.com/";

    // Gives the same address for a number each time, so the tests can look a page up again:
    // DocsURL(3) ends in docs/p3.html and shows as p3.html in the tree.
    static std::string DocsURL(int i) { return "http://www.example.com/docs/p" + std::to_string(i) + ".html"; }

    // A project of 2,000 downloaded links: the start page, kDocs pages in
    // "docs/" and kOther in "other/".
    std::string MakeProject() {
        // Builds the project with no crawl and returns the path of the saved file. The project
        // object is gone by then, so a test can open the file in a window.
        const std::string file = (Files / "big.tsw").string();
        TOvelProject project(Loop, Cache.Path().string());
        project.Engine().ChangeSettings([&](TProjectSettings& s) {
            s.General().SetProjectName("big");
            s.General().SetBaseURL({Site});
        });
        TOvelDocument& document = project.Document();
        // Each link goes to both halves of the project: the engine, which takes ownership of it as
        // already downloaded, and the document, which gets its status, type and content. With one
        // half missing, the lists and the stored pages would disagree.
        const auto add = [&](const std::string& url, const std::string& content) {
            auto link = std::make_unique<TOvelLink>(url);
            link->SetRawLink(url);
            project.Engine().AddRestoredLink(std::move(link), kStatusReady);
            document.SetStatus(url, kStatusReady);
            document.WriteString(url, "ContentType", "text/html");
            document.SaveContent(url, content);
        };
        add(Site, testing::StoredPage(Site, {DocsURL(0)}, {"<a href=\"", "@0", "\">docs</a>"}));
        for (int i = 0; i < kDocs; ++i) add(DocsURL(i), testing::StoredPage(DocsURL(i), {Site}, {"<a href=\"", "@0", "\">home</a>"}));
        for (int i = 0; i < kOther; ++i) add(Site + "other/q" + std::to_string(i) + ".html", "<p>other</p>");
        // The document's jobs must be finished before the save, or the file could lack pages that
        // are still being stored.
        document.WaitForJobs();
        // EXPECT and not ASSERT, because this function returns a value.
        EXPECT_TRUE(project.SaveAs(file));
        return file;
    }

    // Selects the node captioned `caption` in the window's all-links tree.
    static QTreeView* Select(TWWWDocForm& window, const QString& caption) {
        // Sets the selection and leaves the current index alone, as the menu's methods take their
        // nodes from the selection.
        QTreeView* view = window.AllTreeView();
        QAbstractItemModel* model = view->model();
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, caption, 1, Qt::MatchExactly | Qt::MatchRecursive);
        // The search stops at the first hit, so the size is 0 or 1: this checks that the node
        // exists, not that its caption is unique.
        EXPECT_EQ(found.size(), 1) << caption.toStdString();
        view->selectionModel()->clearSelection();
        if (!found.isEmpty()) view->selectionModel()->select(found.front(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return view;
    }
};

TEST_F(TreeMenu, DeletingAFolderCanBeCancelledAndFinishesForEveryLinkBelowIt) {
    const std::string file = MakeProject();
    TWWWDocForm* window = Main->OpenRecent(file);
    ASSERT_NE(window, nullptr);
    TOvelDownload& engine = window->Engine();
    // 1 + 1500 + 499 = 2000 links were restored; the later counts build on this.
    ASSERT_EQ(engine.Ready().Count(), 1 + kDocs + kOther);
    TOvelOptionsPopupMenu& menu = window->TreeMenu();
    // Half of the 1500 pages is 750, or 15 steps of 50, so a report falls exactly on 50 percent
    // and the cancelled run has an exact count to check.
    menu.DeleteStep = 50;

    TScript script;
    script.MessageButtons = {QStringLiteral("Yes")};
    int progressShown = 0;
    // Does nothing but count. Without a handler the script would press a button of the progress
    // window or close it while the deletion runs.
    script.Handlers[QStringLiteral("deleteProgress")] = [&](QWidget&) { ++progressShown; };
    std::vector<int> steps;
    // Called as the deletion goes on; setting `cancel` stops it at that step. The last percentage
    // kept must therefore be 50.
    menu.OnDeleteProgress = [&](int percent, bool& cancel) {
        steps.push_back(percent);
        cancel = percent >= 50;
    };
    QTreeView* view = Select(*window, QStringLiteral("docs"));
    EXPECT_TRUE(TOvelOptionsPopupMenu::CanDelete(view));
    EXPECT_FALSE(menu.CanCut(view));  // a folder is no page
    menu.DeleteSelection(view);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), 50);
    // Halfway: each docs page is either still downloaded or deleted, never both.
    const int deleted = kDocs / 2;
    int ready = 0;
    int reserved = 0;
    for (int i = 0; i < kDocs; ++i) {
        const bool inReady = engine.Ready().IndexOfURL(DocsURL(i)) >= 0;
        const bool inReserved = engine.Reserved().IndexOfURL(DocsURL(i)) >= 0;
        // Inequality of two booleans means exactly one is true, so a page in both lists fails and
        // so does one lost from both.
        EXPECT_NE(inReady, inReserved) << DocsURL(i);
        // A bool adds as 0 or 1, so these count the pages in each list.
        ready += inReady;
        reserved += inReserved;
    }
    EXPECT_EQ(reserved, deleted);
    EXPECT_EQ(ready, kDocs - deleted);

    // Again, to the end.
    menu.OnDeleteProgress = nullptr;
    // Selected afresh, since the first run has changed the tree under the folder.
    view = Select(*window, QStringLiteral("docs"));
    menu.DeleteSelection(view);
    // The second run takes the 750 pages left over, which leaves the start page and the 499
    // others: 500. The reserved list now holds all 1500.
    EXPECT_EQ(engine.Ready().Count(), 1 + kOther);
    EXPECT_EQ(engine.Reserved().Count(), kDocs);
    EXPECT_GE(progressShown, 1);
    // The tree is updated behind the engine's lists, so the model is searched only after both the
    // synchronizer and the updater have come to rest.
    ASSERT_TRUE(WaitOnLoop([&] { return engine.Synchronizer().Pending() == 0 && window->AllTreeUpdater().Idle(); }));
    QAbstractItemModel* model = view->model();
    EXPECT_TRUE(model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("p7.html"), 1,
                             Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    ASSERT_TRUE(window->SaveDocument());
    Main->CloseAllProjects();

    // Reopening shows that the deletion reached the file and was not just a change in memory.
    TWWWDocForm* again = Main->OpenRecent(file);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Engine().Ready().Count(), 1 + kOther);
    EXPECT_EQ(again->Engine().Ready().IndexOfURL(DocsURL(kDocs - 1)), -1);
}

TEST_F(TreeMenu, CopyPutsThePreparedPageOnTheClipboard) {
    TWWWDocForm* window = Main->OpenRecent(MakeProject());
    ASSERT_NE(window, nullptr);
    TOvelOptionsPopupMenu& menu = window->TreeMenu();
    QTreeView* view = Select(*window, QStringLiteral("p3.html"));
    ASSERT_TRUE(menu.CanCopy(view));
    // Builds the menu without showing it, so its entries can be read with no modal loop.
    const std::unique_ptr<QMenu> popup = menu.BuildMenu(view);
    QStringList captions;
    for (QAction* action : popup->actions()) {
        if (!action->isSeparator()) captions << action->text();
    }
    EXPECT_EQ(captions, (QStringList{"Browse", "Browse with", "Delete", "Cut", "Copy", "Copy As Shortcut", "Paste", "Locate"}));

    menu.Copy(view);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The clipboard holds two things: as text the page's web address, as a URL the prepared local
    // file.
    EXPECT_EQ(data->text().toStdString(), DocsURL(3));
    ASSERT_EQ(data->urls().size(), 1);
    const std::string path = data->urls().front().toLocalFile().toStdString();
    EXPECT_EQ(path, menu.TempFile());
    // This is the format file managers of the GNOME family read: the word copy on the first line,
    // then the file addresses.
    EXPECT_TRUE(data->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\nfile://"));
    const std::string page = testing::ReadFileBytes(path);
    EXPECT_EQ(std::filesystem::path(path).filename(), "p3.html");
    // The stored form carries a marker of its own, which must not end up in the copy; the page's
    // link and text must.
    EXPECT_EQ(page.find("TESSARINE DOCUMENT CONTENT"), std::string::npos) << page;
    EXPECT_NE(page.find("<a href=\""), std::string::npos) << page;
    EXPECT_NE(page.find("home</a>"), std::string::npos) << page;

    // The shortcut is a link entry; the copy before it is gone.
    menu.CopyAsShortcut(view);
    // `path` was taken before this call, as TempFile now names the shortcut's file. One temporary
    // file is kept at a time.
    EXPECT_FALSE(std::filesystem::exists(path));
    const std::string entry = testing::ReadFileBytes(menu.TempFile());
    EXPECT_NE(entry.find("Type=Link"), std::string::npos);
    EXPECT_NE(entry.find("URL=" + DocsURL(3)), std::string::npos);
}

// ---------------------------------------------------------------- pictures

// Pictures of every dialog and page above, for a person to look at; only
// when TESSARINE_SCREENSHOT_DIR names a folder (scripts/screenshot-project-dialogs.sh).
TEST_F(TreeMenu, Screenshots) {
    const QString folder = qEnvironmentVariable("TESSARINE_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "TESSARINE_SCREENSHOT_DIR not set";
    // Gives the widget 150 ms of event loop after showing it, so that layout and painting are done
    // before the picture is taken.
    const auto shoot = [&](QWidget& widget, const char* name) {
        widget.show();
        widget.raise();
        QTest::qWait(150);
        EXPECT_TRUE(widget.grab().save(folder + "/" + name + ".png")) << name;
    };
    TWWWDocForm* window = Main->OpenRecent(MakeProject());
    ASSERT_NE(window, nullptr);
    {
        TNewProjectForm form(&Options, &Main->Templates(), Main.get());
        // One valid and one invalid address, so the picture shows both kinds of row.
        form.Editor().SetURLs({"http://www.example.com/docs/", "http://intranet/"});
        shoot(form, "new-project-standard");
        form.SetPage(TNewProjectForm::npTemplate);
        form.Templates()->setCurrentRow(0);
        form.MoreButton()->click();
        shoot(form, "new-project-template-more");
    }
    {
        TNewProjectForm form(&Options, &Main->Templates(), Main.get());
        form.ShowTemplatePageOnly();
        shoot(form, "new-project-using-template");
    }
    {
        TNewProjectActForm form(Main.get());
        shoot(form, "new-project-next-step");
    }
    {
        TWizardForm wizard(window->Engine(), &Options, Main.get());
        for (int page = 0; page < TWizardForm::kPageCount; ++page) {
            shoot(wizard, ("wizard-page-" + std::to_string(page + 1)).c_str());
            wizard.Next();
        }
    }
    {
        TUrlSelectForm form(Main->OpenLinkGroups(), Main.get());
        // The first child of the first group is an address; the groups exist because a project is
        // open in the main window.
        form.Tree()->setCurrentItem(form.Tree()->topLevelItem(0)->child(0));
        shoot(form, "open-link");
    }
    {
        TSetPasswordForm form(true, Main.get());
        shoot(form, "protect-document");
    }
    Main->resize(1100, 760);
    QTreeView* view = Select(*window, QStringLiteral("p3.html"));
    // The list is long, so the row is scrolled into view first; the menu below is placed at the
    // centre of its visible rectangle.
    view->scrollTo(view->selectionModel()->selectedRows().front());
    shoot(*Main, "project-window");
    const std::unique_ptr<QMenu> menu = window->TreeMenu().BuildMenu(view);
    // popup returns at once, where exec would wait for a choice and the picture would not be
    // taken.
    menu->popup(view->viewport()->mapToGlobal(view->visualRect(view->selectionModel()->selectedRows().front()).center()));
    shoot(*menu, "site-tree-menu");
    menu->hide();
}

}  // namespace
}  // namespace tessarine
