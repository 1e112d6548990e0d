// The project properties dialog, driven as a user drives it from the main
// window: every control reaches the project file, Cancel keeps the project
// as it was, wrong input keeps the dialog open, and the rules set in it
// change a crawl.
#include "shell/configure_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>

#include "foundation/ini_files.h"
#include "options/templates.h"
#include "shell/about_form.h"
#include "shell/configure_pages.h"
#include "shell/main_form.h"
#include "shell/main_window_fixture.h"
#include "shell/new_project_form.h"
#include "shell/project_form.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "shell/stats_form.h"
#include "shell/template_forms.h"
#include "shell/url_list_editor.h"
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

using TForm = TConfigureForm;

// The settings as the project file holds them.
std::string SettingsText(TOvelDownload& engine) {
    // The flag false asks for the project's full settings, where TemplateText passes true. Tests
    // compare two of these texts to show that nothing changed, which covers whatever SaveSettings
    // writes.
    TOvelMemIniFile store;
    engine.SaveSettings(store, false);
    return store.SaveToText();
}

// The keywords of a list as "[value+]" / "[value-]" (ticked / not ticked).
std::string Listed(const TCheckStrings& list) {
    // Keeps the list's order, so a comparison with the result also checks positions. An empty list
    // gives an empty string.
    std::string text;
    for (int i = 0; i < list.Count(); ++i) {
        text += "[" + list.Get(i).Value() + (list.Get(i).Checked() ? "+]" : "-]");
    }
    return text;
}

std::string Logins(const TAuthorizations& logins) {
    std::string text;
    for (int i = 0; i < logins.Count(); ++i) {
        const TAuthorization& login = logins.Get(i);
        text += "[" + login.Address() + " " + login.User() + " " + login.Password() + (login.Enabled() ? "+]" : "-]");
    }
    return text;
}

// Enters the keyword through the edit and Add, as a user would. With ticked false it unticks the
// last row, which relies on Add appending at the end; the text must then be one that Add accepts,
// or the last row would be another keyword or none.
void AddTo(TCheckListEditor& editor, const char* text, bool ticked = true) {
    editor.Edit()->setText(QString::fromLatin1(text));
    editor.Add();
    if (!ticked) editor.List()->item(editor.List()->count() - 1)->setCheckState(Qt::Unchecked);
}

// Sets all three edits on every call, so nothing from an earlier login is left in them. The
// blank-field cases depend on this: an empty argument really empties its edit.
void AddLogin(TLoginListEditor& editor, const char* server, const char* user, const char* password) {
    editor.ServerEdit()->setText(QString::fromLatin1(server));
    editor.UserEdit()->setText(QString::fromLatin1(user));
    editor.PasswordEdit()->setText(QString::fromLatin1(password));
    editor.Add();
}

// Goes through the tree node, so the change reaches the page by way of itemChanged and
// NodeChanged. A failed ASSERT leaves just this helper, and the calling test goes on.
void Untick(QTreeWidgetItem* node) {
    ASSERT_NE(node, nullptr);
    node->setCheckState(0, Qt::Unchecked);
}

// One control: how a user sets it away from what a new project has, and
// where the project file shows it afterwards.
struct TControlCase {
    // Printed when the stored value is wrong, to tell which case failed.
    const char* Name;
    // The cases are applied one after another to the same open dialog, so a Set must not undo what
    // an earlier one did.
    std::function<void(TForm&)> Set;
    // Gets the settings of a project read back from its file, not those of the dialog.
    std::function<bool(const TProjectSettings&)> Stored;
};

// The table serves two tests: one presses OK and expects every Stored to hold, the other cancels
// and expects no change. A new control needs just one entry here to be covered by both.
const std::vector<TControlCase>& ControlCases() {
    static const std::vector<TControlCase> cases = {
        // General
        {"project name", [](TForm& f) { f.General().NameEdit()->setText("Renamed"); },
         [](const TProjectSettings& s) { return s.General().ProjectName() == "Renamed"; }},
        {"start URLs",
         [](TForm& f) { f.General().Editor().SetURLs({"http://www.example.com/", "http://www.example.org/b/"}); },
         [](const TProjectSettings& s) {
             // Comparing the whole vector checks the order of the URLs and that no further one is
             // stored.
             return s.General().BaseURL() ==
                    std::vector<std::string>{"http://www.example.com/", "http://www.example.org/b/"};
         }},
        {"level", [](TForm& f) { f.General().LevelSpin()->setValue(3); },
         [](const TProjectSettings& s) { return s.General().LevelLimit() == 3; }},
        {"description", [](TForm& f) { f.General().DescriptionEdit()->setPlainText("one\ntwo"); },
         [](const TProjectSettings& s) { return s.General().Description() == std::vector<std::string>{"one", "two"}; }},
        // Threading and resources
        {"priority", [](TForm& f) { f.System().PriorityCombo()->setCurrentIndex(5); },
         [](const TProjectSettings& s) { return s.System().ThreadsPriority() == tpHighest; }},
        {"threads", [](TForm& f) { f.System().Spin(TSystemPage::spThreads)->setValue(3); },
         [](const TProjectSettings& s) { return s.System().ThreadsCount() == 3; }},
        {"time-out", [](TForm& f) { f.System().Spin(TSystemPage::spTimeout)->setValue(120); },
         [](const TProjectSettings& s) { return s.System().ConnectionTimeout() == 120; }},
        {"retries", [](TForm& f) { f.System().Spin(TSystemPage::spRetries)->setValue(7); },
         [](const TProjectSettings& s) { return s.System().RetriesOnFailed() == 7; }},
        {"deadline", [](TForm& f) { f.System().Spin(TSystemPage::spDeadline)->setValue(600); },
         [](const TProjectSettings& s) { return s.System().RequestDeadline() == 600; }},
        {"per server", [](TForm& f) { f.System().Spin(TSystemPage::spPerServer)->setValue(2); },
         [](const TProjectSettings& s) { return s.System().MaxConnectionsPerServer() == 2; }},
        {"pause", [](TForm& f) { f.System().Spin(TSystemPage::spPause)->setValue(250); },
         [](const TProjectSettings& s) { return s.System().RequestPause() == 250; }},
        {"per tick", [](TForm& f) { f.System().Spin(TSystemPage::spPerTick)->setValue(4); },
         [](const TProjectSettings& s) { return s.System().FetchesPerTick() == 4; }},
        {"build trees",
         [](TForm& f) {
             // The three boxes start ticked in a new project, so clearing them is what makes a
             // difference in the file.
             for (QCheckBox* box : {f.System().BuildBox(TSystemPage::bdReadyTree),
                                    f.System().BuildBox(TSystemPage::bdIgnored),
                                    f.System().BuildBox(TSystemPage::bdEmails)}) {
                 box->setChecked(false);
             }
         },
         [](const TProjectSettings& s) {
             return !s.System().BuildAllTree() && !s.System().BuildIgnored() && !s.System().BuildEmails();
         }},
        // Save and security
        {"autosave",
         [](TForm& f) {
             // The interval is set while auto-save is still on, because unticking that box
             // disables the spin.
             f.Security().IntervalSpin()->setValue(12);
             f.Security().ConfirmationBox()->setChecked(false);
             f.Security().AutoSaveBox()->setChecked(false);
         },
         [](const TProjectSettings& s) {
             // The interval of 12 must be stored although auto-save is off: switching it off may
             // not drop the values that belong to it.
             return !s.AutoSave().Enabled() && s.AutoSave().Interval() == 12 && !s.AutoSave().Confirmation();
         }},
        {"password",
         [](TForm& f) {
             // The password edit is disabled until this box is ticked. The password set here is
             // also the reason why reopening the project asks for one.
             f.Security().ProtectBox()->setChecked(true);
             f.Security().PasswordEdit()->setText("Open Sesame");
         },
         [](const TProjectSettings& s) { return s.General().CheckPassword("Open Sesame"); }},
        // File categories: audio by every control, images switched off in the tree.
        {"audio location", [](TForm& f) { f.Category(TForm::cpAudio).LocationCombo()->setCurrentIndex(2); },
         [](const TProjectSettings& s) { return s.FilterAudioFiles().FileLocation() == fflAySite; }},
        {"audio sizes",
         [](TForm& f) {
             // Follows the order in which the controls become available: "selected sizes" enables
             // the two boxes, and each box enables its spin.
             TFileCategoryPage& page = f.Category(TForm::cpAudio);
             page.SelectedSizesButton()->setChecked(true);
             page.MinBox()->setChecked(true);
             page.MinSpin()->setValue(5);
             page.MaxBox()->setChecked(true);
             page.MaxSpin()->setValue(90);
         },
         [](const TProjectSettings& s) {
             // Checks the mode, both switches and both numbers, since a limit takes a switch and a
             // size together.
             const TOvelFileFilters& a = s.FilterAudioFiles();
             return a.FileSizeUsage() == ffsSelected && a.FileMinSize().Enabled() && a.FileMinSize().Size() == 5 &&
                    a.FileMaxSize().Enabled() && a.FileMaxSize().Size() == 90;
         }},
        {"audio extensions",
         [](TForm& f) {
             TFileCategoryPage& page = f.Category(TForm::cpAudio);
             page.SelectedTypesButton()->setChecked(true);
             // Change and Remove act on the current row, so a row is picked before each. The list
             // starts as mp3, ogg, oga and so on: mp3 becomes mp2, ogg goes, and an unticked xm is
             // added at the end.
             page.Extensions().List()->setCurrentRow(0);  // "mp3"
             page.Extensions().Edit()->setText("mp2");
             page.Extensions().Change();
             page.Extensions().List()->setCurrentRow(1);  // "ogg"
             page.Extensions().Remove();
             AddTo(page.Extensions(), "xm", false);
         },
         [](const TProjectSettings& s) {
             // Compares just the two ends. "[mp2+][oga+]" shows the change and the removal, and
             // "[midi+][xm-]" shows that xm follows the former last entry; the default extensions
             // between them are left open.
             const std::string listed = Listed(s.FilterAudioFiles().FileExtensions());
             return s.FilterAudioFiles().FileExtensionsUsage() == ffeSelected && listed.starts_with("[mp2+][oga+]") &&
                    listed.ends_with("[midi+][xm-]");
         }},
        {"images switched off", [](TForm& f) { Untick(f.Node("Images")); },
         [](const TProjectSettings& s) { return !s.FilterImagesFiles().Download() && s.FilterTextFiles().Download(); }},
        {"archive, text and video locations",
         [](TForm& f) {
             // Index 1 of the location box stands for fflStartingDirectory and index 2 for
             // fflAySite, so reordering the box's entries would break this case.
             f.Category(TForm::cpArchive).LocationCombo()->setCurrentIndex(1);
             f.Category(TForm::cpText).LocationCombo()->setCurrentIndex(1);
             f.Category(TForm::cpVideo).LocationCombo()->setCurrentIndex(2);
         },
         [](const TProjectSettings& s) {
             return s.FilterArchiveFiles().FileLocation() == fflStartingDirectory &&
                    s.FilterTextFiles().FileLocation() == fflStartingDirectory &&
                    s.FilterVideoFiles().FileLocation() == fflAySite;
         }},
        // Tags
        {"recognition",
         [](TForm& f) {
             f.Tags().BasicButton()->setChecked(true);
             f.Tags().JavaBox()->setChecked(false);
         },
         [](const TProjectSettings& s) {
             // With the Java box off, the set must hold exactly HTML and CSS, so an extra kind
             // fails as well as a missing one.
             const TOvelTagsRecognition& t = s.TagsRecognition();
             return t.RecognitionMode() == erBasic && t.Recognition() == TOvelRecognition{ertHTML, ertCSS};
         }},
        {"tags",
         [](TForm& f) {
             // front() needs a match, so the caption has to be spelled as in the list.
             // Qt::MatchExactly keeps "TH" from also finding captions that merely contain those
             // letters.
             f.Tags().TagList()->findItems("TH", Qt::MatchExactly).front()->setCheckState(Qt::Unchecked);
             f.Tags().TagList()->findItems("Comment", Qt::MatchExactly).front()->setCheckState(Qt::Unchecked);
         },
         [](const TProjectSettings& s) {
             // Besides the two unticked tags, it looks at two that were left alone, so that a list
             // stored empty would not pass.
             const TOvelTagSensibility tags = s.TagsRecognition().TagsSensibility();
             return !tags.Contains(eptTH) && !tags.Contains(eptComment) && tags.Contains(eptTR) &&
                    tags.Contains(eptRedirect);
         }},
        // URL filters
        {"server rules",
         [](TForm& f) {
             TServerFiltersPage& page = f.ServerFilters();
             page.RuleButton(esrStartingProtocolAnd)->setChecked(true);
             // Box 2 is FTP: the check expects FTP on and HTTP off.
             page.ProtocolBox(2)->setChecked(true);
             page.FollowDomainsBox()->setChecked(true);
             page.Keywords().EnabledBox()->setChecked(true);
             AddTo(page.Keywords().Included(), "example");
             page.Keywords().ShowCombo()->setCurrentIndex(1);
             AddTo(page.Keywords().Excluded(), "ads", false);
         },
         [](const TProjectSettings& s) {
             // The unticked keyword must be stored too, with its state: "[ads-]" rather than
             // nothing.
             const TOvelServerRules& r = s.ServerRules();
             return r.ServerRules() == esrStartingProtocolAnd && r.FTP() && !r.HTTP() && r.FollowApropiateDomains() &&
                    r.Enabled() && Listed(r.IncludedKeywords()) == "[example+]" &&
                    Listed(r.ExcludedKeywords()) == "[ads-]";
         }},
        {"folder rules",
         [](TForm& f) {
             TFolderFiltersPage& page = f.FolderFilters();
             // The keyword switch is disabled until the custom rule is chosen, and the keyword
             // controls follow that switch, hence this order.
             page.RuleButton(edrKeywords)->setChecked(true);
             page.Keywords().EnabledBox()->setChecked(true);
             AddTo(page.Keywords().Excluded(), "private");
         },
         [](const TProjectSettings& s) {
             const TOvelDirectoryRules& r = s.DirectoryRules();
             return r.DirectoryRules() == edrKeywords && r.Enabled() && Listed(r.ExcludedKeywords()) == "[private+]";
         }},
        {"file rules",
         [](TForm& f) {
             TFileFiltersPage& page = f.FileFilters();
             page.RuleButton(efrKeywords)->setChecked(true);
             page.Keywords().EnabledBox()->setChecked(true);
             AddTo(page.Keywords().Included(), "page");
         },
         [](const TProjectSettings& s) {
             // Fills the included list where the folder case fills the excluded one, so between
             // them both lists of the shared keyword editor are used.
             const TOvelFileRules& r = s.FileRules();
             return r.FileRules() == efrKeywords && r.Enabled() && Listed(r.IncludedKeywords()) == "[page+]";
         }},
        // Advanced
        {"link translation",
         [](TForm& f) {
             f.LinkTranslation().FollowedButton(eltOnline)->setChecked(true);
             f.LinkTranslation().UnfollowedButton(eltNone)->setChecked(true);
             // This page's switch is the check mark of its tree node, so the node is unticked
             // rather than a control on the page.
             Untick(f.Node("Link Translation"));
         },
         [](const TProjectSettings& s) {
             // The two choices must be stored even though the translation as a whole is switched
             // off.
             const TOvelLinkTranslation& t = s.LinksTranslation();
             return t.Followed() == eltOnline && t.UnFollowed() == eltNone && !t.Enabled();
         }},
        {"logins",
         [](TForm& f) {
             TPasswordsPage& page = f.Passwords();
             AddLogin(page.Logins(TPasswordsPage::lkHTTP), "http://www.example.com", "ann", "a1");
             AddLogin(page.Logins(TPasswordsPage::lkHTTP), "http://www.example.org", "bob", "b2");
             // Row 1 is the second login, bob, which the check expects as disabled: "b2-]".
             page.Logins(TPasswordsPage::lkHTTP).List()->item(1)->setCheckState(Qt::Unchecked);
             page.KindCombo()->setCurrentIndex(1);
             AddLogin(page.Logins(TPasswordsPage::lkHTTPS), "https://secure.example.com", "cy", "c3");
             AddLogin(page.Logins(TPasswordsPage::lkFTP), "ftp://ftp.example.com", "dee", "d4");
             // Retypes just the user name of the login added last. The expected "dora d4+" shows
             // that Change works on that login and that the address and password carry over.
             page.Logins(TPasswordsPage::lkFTP).UserEdit()->setText("dora");
             page.Logins(TPasswordsPage::lkFTP).Change();
             page.AutoAddBox()->setChecked(true);
             page.DefaultButton()->setChecked(true);
             page.DefaultUserEdit()->setText("guest");
             page.DefaultPasswordEdit()->setText("g5");
             // Switches off the whole page after the logins are entered; they must still be in the
             // file.
             Untick(f.Node("Passwords"));
         },
         [](const TProjectSettings& s) {
             const TOvelPasswords& p = s.Passwords();
             return Logins(p.HTTPAuth()) == "[http://www.example.com ann a1+][http://www.example.org bob b2-]" &&
                    Logins(p.HTTPSAuth()) == "[https://secure.example.com cy c3+]" &&
                    Logins(p.FTPAuth()) == "[ftp://ftp.example.com dora d4+]" && p.AutoAdd() &&
                    p.NewPassAction() == eaUseDefault && p.DefaultLogin().User() == "guest" &&
                    p.DefaultLogin().Password() == "g5" && !p.Enabled();
         }},
    };
    return cases;
}

// Fixture for the tests below: NewProject opens a project to work on, and RunProperties takes it
// through the dialog by the same menu command a user would choose.
class Properties : public testing::TMainWindowTest {
protected:
    // Passes the start URL as "URLCount" and "URL0" lines. The returned window is the active
    // project, the one that RunProperties then works on.
    TWWWDocForm& NewProject(const std::string& url = "http://www.example.com/") {
        return Main->NewProjectWithLinks({"URLCount=1", "URL0=" + url}, false);
    }

    // Runs "Properties" on the active project with `edit` answering the dialog.
    void RunProperties(const std::function<void(TForm&)>& edit) {
        // Makes edit run once even if the answerer is called again for the same dialog, and lets
        // the test fail if the dialog did not appear.
        bool shown = false;
        TDialogAnswerer answerer([&](QWidget& dialog) {
            // The object name is set in TConfigureForm's constructor and is what makes the
            // static_cast below valid. The edits in these tests finish by accepting or rejecting
            // the dialog.
            if (dialog.objectName() != QLatin1String("TConfigureForm") || shown) return;
            shown = true;
            edit(static_cast<TForm&>(dialog));
        });
        Main->Command("ViewProperties")->trigger();
        EXPECT_TRUE(shown);
    }
};

TEST_F(Properties, EveryControlReachesTheProjectFile) {
    const std::string file = (Files / "every.tsw").string();
    TWWWDocForm& window = NewProject();
    // The path is set before SaveDocument, so that the project is written to the file reopened
    // further down.
    window.Doc().SetDocName(file);
    ASSERT_TRUE(Main->Command("ViewProperties")->isEnabled());
    RunProperties([](TForm& form) {
        // Applies the whole table in a single dialog, so the values also have to survive next to
        // each other in one file.
        for (const TControlCase& c : ControlCases()) c.Set(form);
        form.OkButton()->click();
    });
    EXPECT_TRUE(window.Doc().Changed());
    ASSERT_TRUE(window.SaveDocument());
    // Closing the project first means the values checked later come from the file and not from a
    // window still open.
    Main->CloseAllProjects();

    // Has to be in place before OpenProject: the "password" case protected the file, so opening it
    // brings up the password dialog.
    testing::TDialogAnswerer password([](QWidget& dialog) {
        if (dialog.objectName() != QLatin1String("TDocPassForm")) return;
        dialog.findChild<QLineEdit*>()->setText(QStringLiteral("Open Sesame"));
        static_cast<QDialog&>(dialog).accept();
    });
    TWWWDocForm* reopened = Main->OpenProject(file);
    ASSERT_NE(reopened, nullptr);
    const std::unique_ptr<TProjectSettings> settings = reopened->Engine().SettingsCopy();
    for (const TControlCase& c : ControlCases()) EXPECT_TRUE(c.Stored(*settings)) << c.Name;

    // The dialog shows what the file holds: OK without changes changes nothing.
    const std::string before = SettingsText(reopened->Engine());
    RunProperties([](TForm& form) {
        // "Images" was unticked before saving. Loading must bring that back in both places: the
        // page's panel is disabled and the node shows no tick, while "Audio" keeps its own.
        EXPECT_FALSE(form.Category(TForm::cpImages).Panel()->isEnabled());
        EXPECT_EQ(form.Node("Images")->checkState(0), Qt::Unchecked);
        EXPECT_EQ(form.Node("Audio")->checkState(0), Qt::Checked);
        EXPECT_TRUE(form.Security().ProtectBox()->isChecked());
        form.accept();
    });
    // Comparing the complete text catches any page whose Load and Store do not match, even for a
    // control without an entry in the table.
    EXPECT_EQ(SettingsText(reopened->Engine()), before);
}

TEST_F(Properties, CancelChangesNothing) {
    TWWWDocForm& window = NewProject();
    const std::string before = SettingsText(window.Engine());
    // Clears any mark left from creating the project, so that the check at the end speaks for the
    // dialog alone.
    window.Doc().SetChanged(false);
    RunProperties([](TForm& form) {
        for (const TControlCase& c : ControlCases()) c.Set(form);
        // The deleted links reach the engine by a path of their own, so they are edited here
        // besides the table and checked through Reserved().
        form.DeletedEdit()->setPlainText("http://www.example.com/gone.html");
        form.reject();
    });
    EXPECT_EQ(SettingsText(window.Engine()), before);
    EXPECT_EQ(window.Engine().Reserved().Count(), 0);
    EXPECT_FALSE(window.Doc().Changed());
}

// Values outside the boxes' ranges (the engine's automatic time-out 0, or
// what the command line or a template stored) survive an OK that did not
// touch them; a value the user sets is stored.
TEST_F(Properties, OkKeepsStoredValuesTheBoxesCannotHold) {
    TWWWDocForm& window = NewProject();
    window.Engine().ChangeSettings([](TProjectSettings& s) {
        // Each of these values lies outside what its box can show. A page that simply stored the
        // box's value would write a limited number instead and change the text compared below.
        s.System().SetConnectionTimeout(0);
        s.System().SetThreadsCount(150);
        s.General().SetLevelLimit(250);
        s.AutoSave().SetInterval(45);
        s.FilterImagesFiles().FileMaxSize().SetSize(200);
    });
    const std::string before = SettingsText(window.Engine());
    RunProperties([](TForm& form) {
        // The stored 0 is shown as a word, so the user sees that the engine picks the time-out.
        EXPECT_EQ(form.System().Spin(TSystemPage::spTimeout)->text(), "automatic");
        form.OkButton()->click();
    });
    EXPECT_EQ(SettingsText(window.Engine()), before);

    RunProperties([](TForm& form) {
        // The counterpart: keeping the stored value must not hide a real edit, so the 60 replaces
        // the 0.
        form.System().Spin(TSystemPage::spTimeout)->setValue(60);
        form.OkButton()->click();
    });
    EXPECT_EQ(window.Engine().SettingsCopy()->System().ConnectionTimeout(), 60);
}

TEST_F(Properties, WrongInputKeepsTheDialogOpen) {
    NewProject();
    // Start URLs that fail the start-URL test: OK shows the General page and the message.
    const std::vector<std::string> invalid[] = {{"http://intranet/"}, {}};
    for (const std::vector<std::string>& list : invalid) {
        // The dialog is created directly instead of through the menu, so it can still be inspected
        // after OK has been refused.
        TForm form(Main->Documents().Active()->Engine(), Main.get());
        form.General().Editor().SetURLs(list);
        // Starts on another page, so that ending on General can only come from the refusal.
        form.ShowPage(TForm::cpTags);
        QString message;
        // Must exist before the click, because the message appears while the click is being
        // handled. It gathers the label texts and closes the message.
        TDialogAnswerer answerer([&](QWidget& dialog) {
            for (QLabel* label : dialog.findChildren<QLabel*>()) message += label->text();
            dialog.close();
        });
        form.show();
        form.OkButton()->click();
        EXPECT_TRUE(message.contains("You have entered an invalid starl url.")) << message.toStdString();
        EXPECT_TRUE(form.isVisible());
        // Rejected is also the result a QDialog starts with, so this shows that QDialog::accept
        // was not reached.
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(form.CurrentPage(), TForm::cpGeneral);
    }

    // An empty edit in a list editor shows its balloon and adds nothing.
    TForm form(Main->Documents().Active()->Engine(), Main.get());
    form.show();
    TPasswordsPage& logins = form.Passwords();
    // One attempt to add an entry with a blank field: the page to show, the balloon expected, the
    // press itself, and the length of the list it must not change.
    struct TBlankCase {
        TForm::TPage Page;
        const char* Balloon;
        std::function<void()> Press;
        std::function<int()> Count;
    };
    // References into the pages of the form above. The lambdas capture them by reference, so form
    // has to outlive the cases.
    TLoginListEditor& http = logins.Logins(TPasswordsPage::lkHTTP);
    TCheckListEditor& extensions = form.Category(TForm::cpVideo).Extensions();
    TCheckListEditor& keywords = form.FolderFilters().Keywords().Excluded();
    // Each login case leaves exactly one field blank, which ties the message to that field. The
    // extension case uses two spaces, so blanks alone count as empty.
    const TBlankCase cases[] = {
        {TForm::cpVideo, "The file extension can't be blank !", [&] { AddTo(extensions, "  "); }, [&] { return extensions.List()->count(); }},
        {TForm::cpFolderFilters, "Please enter the filter!", [&] { AddTo(keywords, ""); }, [&] { return keywords.List()->count(); }},
        {TForm::cpPasswords, "URL Address is required !", [&] { AddLogin(http, "", "u", "p"); }, [&] { return http.List()->count(); }},
        {TForm::cpPasswords, "Username is required!", [&] { AddLogin(http, "http://a.example.com", "", "p"); },
         [&] { return http.List()->count(); }},
        {TForm::cpPasswords, "Password is required !", [&] { AddLogin(http, "http://a.example.com", "u", ""); },
         [&] { return http.List()->count(); }},
    };
    for (const TBlankCase& c : cases) {
        form.ShowPage(c.Page);
        const int before = c.Count();
        c.Press();
        EXPECT_EQ(c.Count(), before) << c.Balloon;
        EXPECT_TRUE(QToolTip::text().contains("Missing field")) << c.Balloon;
        // The balloon is read through QToolTip, which has one text for the whole application.
        // Neighbouring cases expect different texts, so a balloon left over from the one before
        // cannot pass.
        EXPECT_TRUE(QToolTip::text().contains(c.Balloon)) << QToolTip::text().toStdString();
    }
}

TEST_F(Properties, TheTreeSwitchesPagesAndTheirContent) {
    TWWWDocForm& window = NewProject();
    TForm form(window.Engine(), Main.get());
    // Each node shows its page and the page's header.
    const std::pair<const char*, const char*> nodes[] = {
        {"Threading & Resources", "Project - Threading and resources"},
        {"Save & Security", "Project - Save and security"},
        {"Video", "File filters - Video"},
        {"Folder Filters", "URL filters - Folder filters"},
        {"Passwords", "Advanced - Password"},
        {"Url Filters", "Advanced - Password"},  // the deleted links keep the header
    };
    for (const auto& [caption, title] : nodes) {
        // Making a node current emits currentItemChanged, which calls ShowPage, the same path a
        // click takes. The order of the table matters: the last entry expects the title set by the
        // one before it.
        form.Tree()->setCurrentItem(form.Node(QString::fromLatin1(caption)));
        EXPECT_EQ(form.HeaderTitle(), title) << caption;
    }
    // The header stayed the same for the last node, so this confirms that the page itself did
    // change.
    EXPECT_EQ(form.CurrentPage(), TForm::cpDeletedLinks);
    // Only the switchable pages' nodes carry a check mark; it switches their content.
    for (const char* caption : {"Project", "General", "File Filters", "Tags Sensibility", "Server Filters"}) {
        // An item without check state data shows no box, so an invalid value here means that the
        // node has no check mark.
        EXPECT_FALSE(form.Node(QString::fromLatin1(caption))->data(0, Qt::CheckStateRole).isValid()) << caption;
    }
    // Only the unticked category may lose its panel; the video page is checked as one that must
    // stay enabled.
    Untick(form.Node("Audio"));
    EXPECT_FALSE(form.Category(TForm::cpAudio).Panel()->isEnabled());
    EXPECT_TRUE(form.Category(TForm::cpVideo).Panel()->isEnabled());
    // Inside a category: the size boxes follow "selected sizes", each spin its box.
    TFileCategoryPage& video = form.Category(TForm::cpVideo);
    // Each link of the chain is checked before and after its trigger: first the box by the radio
    // button, then the spin by the box.
    EXPECT_FALSE(video.MinBox()->isEnabled());
    video.SelectedSizesButton()->setChecked(true);
    EXPECT_TRUE(video.MinBox()->isEnabled());
    EXPECT_FALSE(video.MinSpin()->isEnabled());
    video.MinBox()->setChecked(true);
    EXPECT_TRUE(video.MinSpin()->isEnabled());
    // Keywords only with the custom choice and their switch.
    TFolderFiltersPage& folders = form.FolderFilters();
    EXPECT_FALSE(folders.Keywords().EnabledBox()->isEnabled());
    folders.RuleButton(edrKeywords)->setChecked(true);
    EXPECT_TRUE(folders.Keywords().EnabledBox()->isEnabled());
    // Choosing the rule alone is not enough: the keyword controls also wait for their own switch.
    EXPECT_FALSE(folders.Keywords().ShowCombo()->isEnabled());
    folders.Keywords().EnabledBox()->setChecked(true);
    EXPECT_TRUE(folders.Keywords().ShowCombo()->isEnabled());
    // Auto-save's interval follows its switch; the password edit its box.
    form.Security().AutoSaveBox()->setChecked(false);
    EXPECT_FALSE(form.Security().IntervalSpin()->isEnabled());
    EXPECT_FALSE(form.Security().PasswordEdit()->isEnabled());
    form.Security().ProtectBox()->setChecked(true);
    EXPECT_TRUE(form.Security().PasswordEdit()->isEnabled());
}

TEST_F(Properties, TheDeletedLinksPageReplacesTheDeletedLinks) {
    TWWWDocForm& window = NewProject();
    TOvelDownload& engine = window.Engine();
    // Both links are listed from the start, so one can be dropped and the other kept. The editor
    // shows them in the order in which they were deleted.
    engine.DeleteLinks({"http://www.example.com/old.html", "http://www.example.com/kept.html"});
    RunProperties([](TForm& form) {
        EXPECT_EQ(form.DeletedEdit()->toPlainText(),
                  "http://www.example.com/old.html\nhttp://www.example.com/kept.html");
        // Filling the editor is not an edit; the flag may turn true only after the text is
        // replaced in the next step.
        EXPECT_FALSE(form.DeletedChanged());
        // One line for each path through ApplyDeletedLinks: a link already listed, an empty line,
        // a bare scheme and a new address not in project form.
        form.DeletedEdit()->setPlainText("http://www.example.com/kept.html\n\nhttp://\nhttp://Example.com/new.html\n");
        EXPECT_TRUE(form.DeletedChanged());
        form.accept();
    });
    EXPECT_EQ(engine.Reserved().TextList(tlkURL),
              (std::vector<std::string>{"http://www.example.com/kept.html", "http://www.example.com/new.html"}));
}

// A chain of pages in "site/" with a folder that the rules of the test
// exclude (folder keywords see the path without the leading "/").
void ServeSite(TFixtureServer& server) {
    // The start page links to a.html and to the folder skip/, and a.html links on to b.html.
    // Counted from the start page, a.html and s.html are at level 1 and b.html is at level 2.
    server.Route("/site/index.html", TFixtureResponse::Html("<a href=\"a.html\">a</a><a href=\"skip/s.html\">s</a>"));
    server.Route("/site/a.html", TFixtureResponse::Html("<a href=\"b.html\">b</a>"));
    server.Route("/site/b.html", TFixtureResponse::Html("<title>b</title>"));
    server.Route("/site/skip/s.html", TFixtureResponse::Html("<title>s</title>"));
}

TEST_F(Properties, RulesSetInTheDialogChangeTheCrawl) {
    TFixtureServer server;
    ServeSite(server);
    TWWWDocForm& window = NewProject(server.URL("/site/index.html"));
    RunProperties([](TForm& form) {
        // Two limits work side by side here: the level keeps b.html out and the folder keyword
        // keeps s.html out, so each missing page points to one rule.
        form.General().LevelSpin()->setValue(1);
        TFolderFiltersPage& folders = form.FolderFilters();
        folders.RuleButton(edrKeywords)->setChecked(true);
        folders.Keywords().EnabledBox()->setChecked(true);
        // The folder of s.html contains both "site/" and "skip/", so the test also shows that an
        // excluded keyword wins over an included one.
        AddTo(folders.Keywords().Included(), "site/");
        AddTo(folders.Keywords().Excluded(), "skip/");
        form.accept();
    });
    TOvelDownload& engine = window.Engine();
    window.Resume();
    // Waiting for the state alone could end before any page has arrived, so a finished page is
    // required as well. The wait gives up after 60 seconds.
    ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady && engine.Ready().Count() > 0; }, 60s));
    std::set<std::string> requested;
    // A set is enough, since neither the order of the requests nor a repeated one matters here.
    for (const auto& request : server.Requests()) requested.insert(request.Path);
    EXPECT_TRUE(requested.contains("/site/a.html"));
    EXPECT_FALSE(requested.contains("/site/skip/s.html"));  // the excluded folder
    EXPECT_FALSE(requested.contains("/site/b.html"));       // beyond level 1
    // The two are index.html and a.html.
    EXPECT_EQ(engine.Ready().Count(), 2);
}

// ---------------------------------------------------------------- templates

// The settings a template carries (no name, start URLs or description).
std::string TemplateText(TOvelDownload& engine) {
    TOvelMemIniFile store;
    // With true, two projects that differ in name or start URLs can still give equal texts, which
    // is what the comparison of source and copy needs.
    engine.SaveSettings(store, true);
    return store.SaveToText();
}

TEST_F(Properties, ATemplateSavedFromAProjectStartsAnEqualProject) {
    TWWWDocForm& source = NewProject("http://www.example.com/docs/");
    source.Engine().ChangeSettings([](TProjectSettings& s) {
        s.General().SetLevelLimit(4);
        // Set on purpose although a template leaves it out: the new project must end up without a
        // description.
        s.General().SetDescription({"mine"});
        s.System().SetBuildAllTree(false);
        s.System().SetBuildEmails(false);
        s.DirectoryRules().SetDirectoryRules(edrKeywords);
        s.DirectoryRules().ExcludedKeywords().Add("private");
        s.FilterVideoFiles().SetDownload(false);
        s.Passwords().HTTPAuth().Add().SetAddress("http://www.example.com");
    });
    // One answerer serves both dialogs, the one that saves the template and the one that creates a
    // project from it, and tells them apart by their type.
    TDialogAnswerer answerer([](QWidget& dialog) {
        if (auto* save = qobject_cast<TSaveTemplateForm*>(&dialog)) {
            save->NameEdit()->setText(QStringLiteral("Mine"));
            save->accept();
        } else if (auto* form = qobject_cast<TNewProjectForm*>(&dialog)) {
            const QList<QListWidgetItem*> found = form->Templates()->findItems("Mine.ttpl", Qt::MatchExactly);
            // If the template is not listed, the dialog is rejected and the count of projects
            // below reports the failure.
            if (found.size() != 1) return form->reject();
            form->Templates()->setCurrentItem(found.front());
            // The template brings no start URLs, so the new project needs its own; a different one
            // also shows that the source's URL was not copied.
            form->Editor().SetURLs({"http://www.example.org/"});
            form->accept();
        }
    });
    Main->Command("FileSaveAsTemplate")->trigger();
    ASSERT_GE(Main->Templates().IndexOf("Mine.ttpl"), 0);
    Main->Command("FileNewProjectUsingTemplateAct")->trigger();
    // Must be an ASSERT: without a second project the active one would be the source, and the
    // comparison below would match it with itself.
    ASSERT_EQ(Main->Documents().Count(), 2);
    TOvelDownload& copy = Main->Documents().Active()->Engine();
    EXPECT_EQ(TemplateText(copy), TemplateText(source.Engine()));
    EXPECT_EQ(copy.StartURLs(), std::vector<std::string>{"http://www.example.org/"});
    EXPECT_TRUE(copy.ReadSettings([](const TProjectSettings& s) { return s.General().Description().empty(); }));
}

TEST_F(Properties, ATemplateIsAppliedToTheActiveProjectOrDeleted) {
    {
        // Writes the template's values straight into its store, so the test does not depend on
        // saving one from a project.
        TOvelIniFile& store = Main->Templates().Add("Deep.ttpl").Store();
        store.WriteInteger("FGeneral", "FLevelLimit", 42);
        store.WriteInteger("FServerRules", "FServerRules", 2);
        store.WriteBool("FServerRules", "FFTP", true);
        Main->Templates().Add("Doomed.ttpl").Store().WriteInteger("FGeneral", "FLevelLimit", 1);
    }
    TWWWDocForm& window = NewProject("http://www.example.com/docs/");
    // Starts from an unchanged project, so the mark found at the end comes from applying the
    // template.
    window.Doc().SetChanged(false);
    QString description;
    int confirmations = 0;
    // The answerer is called several times and works in steps: select "Doomed" and start its
    // deletion, confirm, and once it is gone select "Deep" and apply it.
    TDialogAnswerer answerer([&](QWidget& dialog) {
        auto* form = qobject_cast<TTemplatesForm*>(&dialog);
        if (form == nullptr) {  // the delete confirmation
            ++confirmations;
            if (auto* yes = dialog.findChild<QPushButton*>(QStringLiteral("Yes"))) yes->click();
            return;
        }
        // The progress is kept as a dynamic property of the dialog. It reads as false until it is
        // set, so this block runs once for each dialog.
        if (!dialog.property("deleted").toBool()) {
            dialog.setProperty("deleted", true);
            form->List()->setCurrentItem(form->List()->findItems("Doomed.ttpl", Qt::MatchExactly).front());
            // DeleteSelected opens the confirmation, which this same answerer has to answer. The
            // zero timer lets the present call return first; with form as its context, the timer
            // is dropped if the form goes away.
            QTimer::singleShot(0, form, [form]() { form->DeleteSelected(); });
            return;
        }
        // While the deletion is still under way the entry remains listed, so this call does
        // nothing and leaves the rest to a later one.
        if (!form->List()->findItems("Doomed.ttpl", Qt::MatchExactly).isEmpty()) return;
        form->List()->setCurrentItem(form->List()->findItems("Deep.ttpl", Qt::MatchExactly).front());
        description = form->DescriptionView()->toPlainText();
        form->ApplyButton()->click();
    });
    Main->Command("FileApplyTemplate")->trigger();
    // Exactly one question for one deletion, which also shows that applying a template does not
    // ask.
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(Main->Templates().IndexOf("Doomed.ttpl"), -1);
    // The first line is the template's name. After a blank line come the settings in words, such
    // as the level limit of 42 as the download depth.
    EXPECT_EQ(description, "Deep.ttpl\n\nDownload Depth : 42\nLoading only from protocols : FTP\n"
                           "Loading files only from starting directory and below");
    TOvelDownload& engine = window.Engine();
    EXPECT_EQ(engine.ReadSettings([](const TProjectSettings& s) { return s.General().LevelLimit(); }), 42);
    // The project keeps its own start URL, since the template has none to put in its place.
    EXPECT_EQ(engine.StartURLs(), std::vector<std::string>{"http://www.example.com/docs/"});
    EXPECT_TRUE(window.Doc().Changed());
}

// ---------------------------------------------------------------- pictures

// Pictures of every page of the dialog, the statistics, the about dialog
// and the template dialogs, for a person to look at; only when
// TESSARINE_SCREENSHOT_DIR names a folder (scripts/screenshot-properties.sh).
TEST_F(Properties, Screenshots) {
    // A variable that is not set gives an empty string, which skips the test. The folder must
    // already exist, as saving a picture does not create it.
    const QString folder = qEnvironmentVariable("TESSARINE_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "TESSARINE_SCREENSHOT_DIR not set";
    const auto shoot = [&](QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        // Runs the event loop for a moment so that the window is laid out and painted before it is
        // grabbed.
        QTest::qWait(150);
        EXPECT_TRUE(widget.grab().save(folder + "/" + name + ".png")) << name.toStdString();
    };
    TWWWDocForm& window = NewProject("http://www.example.com/docs/");
    window.Engine().DeleteLinks({"http://www.example.com/docs/old.html"});
    {
        // Each dialog lives in its own block and is destroyed before the next is shown. The
        // entries made here give the pictures some content beyond a new project's.
        TForm form(window.Engine(), Main.get());
        AddLogin(form.Passwords().Logins(TPasswordsPage::lkHTTP), "http://www.example.com", "ann", "secret");
        form.Category(TForm::cpAudio).SelectedSizesButton()->setChecked(true);
        Untick(form.Node("Video"));
        for (TForm::TPage page : TForm::Pages()) {
            form.ShowPage(page);
            // Pads the page number to two digits so the files sort in page order: cpArchive
            // becomes "properties-02" and cpDeletedLinks "properties-15".
            shoot(form, QStringLiteral("properties-%1").arg(static_cast<int>(page), 2, 10, QLatin1Char('0')));
        }
    }
    {
        // A time-out left to the engine, and a level set on the command line.
        window.Engine().ChangeSettings([](TProjectSettings& s) {
            // Has to come before the next form is created, because the controls are filled from a
            // copy of the settings at that moment.
            s.System().SetConnectionTimeout(0);
            s.General().SetLevelLimit(250);
        });
        TForm form(window.Engine(), Main.get());
        form.ShowPage(TForm::cpSystem);
        shoot(form, QStringLiteral("properties-01-automatic-time-out"));
    }
    {
        TStatsForm statistics(window.Engine(), Main.get());
        shoot(statistics, QStringLiteral("statistics"));
    }
    {
        TAboutForm about(Main.get());
        shoot(about, QStringLiteral("about"));
    }
    // Makes sure that the template list in the following picture has an entry.
    Main->Templates().Add("Shallow.ttpl").Store().WriteInteger("FGeneral", "FLevelLimit", 2);
    {
        TTemplatesForm templates(Main->Templates(), Main.get());
        shoot(templates, QStringLiteral("apply-template"));
    }
    {
        TSaveTemplateForm save(Main->Templates(), Main.get());
        save.NameEdit()->setText(QStringLiteral("Docs"));
        shoot(save, QStringLiteral("save-template"));
    }
}

}  // namespace
}  // namespace tessarine
