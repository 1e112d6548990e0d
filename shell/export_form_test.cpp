#include "shell/export_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "options/default_template.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "testsupport/fixture_server.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TDialogAnswerer;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TTempDir;
using testing::WaitOnLoop;

class ExportWizard : public ::testing::Test {
protected:
    TQtMainLoop Loop;
    TTempDir Config;
    TTempDir Cache;
    TTempDir Work;
    TOvelOptions Options{&Loop, Config.Path().string()};
    TOvelTemplates Templates;
    TOvelProject Project{Loop, Cache.Path().string()};
    TOvelBookmarkTree Bookmarks;

    ExportWizard() {
        Templates.SetTemplateFolder((Config.Path() / "templates/").string());
        Project.Document().SetTemplates(&Templates);
        Options.Directories().SetDownDirectory(Work.Path().string());
    }

    std::unique_ptr<TExportForm> Wizard(int mode) {
        TExportServices services;
        services.Loop = &Loop;
        services.Project = &Project;
        services.Options = &Options;
        services.Templates = &Templates;
        services.Bookmarks = &Bookmarks;
        auto wizard = std::make_unique<TExportForm>(services, mode);
        wizard->show();
        return wizard;
    }

    // A small site crawled with one thread, so that its lists keep the order of its links.
    void Crawl(TFixtureServer& server) {
        server.Route("/index.html", TFixtureResponse::Html(
                                        "<title>Home</title><a href=\"a.html\">a</a> <img src=\"pic.gif\"> "
                                        "<a href=\"missing.html\">m</a> <a href=\"mailto:joe@example.com\">joe</a>"));
        server.Route("/a.html", TFixtureResponse::Html("<title>A</title><a href=\"index.html\">home</a>"
                                                       "<a href=\"mailto:ann@example.com\">ann</a>"));
        server.Route("/pic.gif", TFixtureResponse::Text("image/gif", "GIF89a picture"));
        TOvelDownload& engine = Project.Engine();
        engine.ChangeSettings([&](TProjectSettings& s) {
            ApplyDefaultTemplateValues(s);
            s.General().SetProjectName("Export test");
            s.General().SetBaseURL({server.URL("/index.html")});
            s.General().SetLevelLimit(2);
            s.System().SetThreadsCount(1);
            s.System().SetFetchesPerTick(0);
            s.System().SetRetriesOnFailed(0);
        });
        engine.Start();
        ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsDownload; }));
        ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady; }, 60s));
        Project.Document().WaitForJobs();
        ASSERT_EQ(engine.Ready().Count(), 3);
    }

    static std::map<std::string, std::string> Files(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files[fs::relative(entry.path(), folder).string()] = testing::ReadFileBytes(entry.path());
            }
        }
        return files;
    }
};

TEST_F(ExportWizard, EachOpeningModeLandsOnItsPageWithoutBack) {
    const std::pair<int, TExportPage> modes[] = {
        {exmGeneral, epWelcome},   {exmLinks, epLinkLists},   {exmEmails, epEmails},
        {exmPages, epFileKinds},   {exmEbook, epDestination}, {exmFolder, epDestination},
        {exmZip, epDestination},   {exmTemplate, epTemplate}, {exmExe, epDestination},
    };
    for (const auto& [mode, page] : modes) {
        SCOPED_TRACE(mode);
        auto wizard = Wizard(mode);
        EXPECT_EQ(wizard->Page(), page);
        EXPECT_FALSE(wizard->BackButton()->isEnabled());
        EXPECT_EQ(wizard->TitleLabel()->isVisible(), page != epWelcome);
    }
    // A mode that starts on a choice page goes back to it, and no further.
    auto links = Wizard(exmLinks);
    links->Next();
    EXPECT_EQ(links->Page(), epLinkFile);
    EXPECT_EQ(links->LinkFile()->text().toStdString(), (Work.Path() / "links.txt").string());
    links->Back();
    EXPECT_EQ(links->Page(), epLinkLists);
    EXPECT_FALSE(links->BackButton()->isEnabled());
}

TEST_F(ExportWizard, TheGeneralModeWalksTheChoicesAndBack) {
    auto wizard = Wizard(exmGeneral);
    // Each step: the choice made on the page, where Next leads, where Back leads.
    struct TStep {
        std::function<void()> Choose;
        TExportPage After;
    };
    const TStep forward[] = {
        {[] {}, epWhat},
        {[&] { wizard->WhatChoice(1)->setChecked(true); }, epObjects},
        {[&] { wizard->ObjectChoice(2)->setChecked(true); }, epFileKinds},
        {[] {}, epPagesFolder},
    };
    for (const TStep& step : forward) {
        step.Choose();
        wizard->Next();
        EXPECT_EQ(wizard->Page(), step.After);
        EXPECT_TRUE(wizard->BackButton()->isEnabled());
    }
    EXPECT_EQ(wizard->Manager().WorkingMode(), ewmSelected);
    for (TExportPage back : {epFileKinds, epObjects, epWhat}) {
        wizard->Back();
        EXPECT_EQ(wizard->Page(), back);
    }
    wizard->WhatChoice(0)->setChecked(true);
    wizard->Next();
    EXPECT_EQ(wizard->Page(), epTarget);
    EXPECT_EQ(wizard->Manager().WorkingMode(), ewmAll);
    wizard->Target(2)->setChecked(true);
    wizard->Next();
    EXPECT_EQ(wizard->Page(), epDestination);
    EXPECT_EQ(wizard->Manager().StorageType(), estZip);
    wizard->Back();
    EXPECT_EQ(wizard->Page(), epTarget);
    wizard->Back();
    wizard->WhatChoice(3)->setChecked(true);
    wizard->Next();
    EXPECT_EQ(wizard->Page(), epTemplate);
    wizard->Back();
    EXPECT_EQ(wizard->Page(), epWhat);
}

TEST_F(ExportWizard, ValidationKeepsThePageAndSays) {
    std::vector<std::string> said;
    TDialogAnswerer answer([&](QWidget& dialog) {
        std::string text;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) text += label->text().toStdString();
        said.push_back(text);
        dialog.close();
    });
    auto zip = Wizard(exmZip);
    EXPECT_EQ(zip->StartPage()->text(), "[none]");
    EXPECT_FALSE(zip->StartPageButton()->isVisible());
    EXPECT_TRUE(zip->Protection()->isVisible());
    zip->ProtectBox()->setChecked(true);
    zip->Next();
    zip->Password(0)->setText(QStringLiteral("one"));
    zip->Password(1)->setText(QStringLiteral("two"));
    zip->Next();
    EXPECT_EQ(zip->Page(), epDestination);

    auto kinds = Wizard(exmPages);
    for (int i = 0; i < 5; ++i) kinds->FileKind(i)->setChecked(false);
    kinds->Next();
    EXPECT_EQ(kinds->Page(), epFileKinds);

    auto folder = Wizard(exmFolder);
    EXPECT_FALSE(folder->Protection()->isVisible());
    EXPECT_TRUE(folder->StartPageButton()->isVisible());
    const char* expected[] = {"Please enter the password you want to use to protect the output file",
                              "The passwords you have entered to protect your output file does not match.",
                              "No file types were selected."};
    ASSERT_EQ(said.size(), std::size(expected));
    for (size_t i = 0; i < said.size(); ++i) EXPECT_NE(said[i].find(expected[i]), std::string::npos) << said[i];
}

TEST_F(ExportWizard, TemplateNamesGetTheirExtension) {
    for (const char* name : {"mine", "Other.TTPL"}) {
        auto wizard = Wizard(exmTemplate);
        wizard->TemplateName()->setText(QString::fromLatin1(name));
        wizard->Next();
        EXPECT_EQ(wizard->Page(), epFinish);
        EXPECT_TRUE(wizard->FinishButton()->isVisible());
        EXPECT_FALSE(wizard->BackButton()->isVisible());
    }
    EXPECT_GE(Templates.IndexOf("mine.ttpl"), 0);
    EXPECT_GE(Templates.IndexOf("Other.TTPL"), 0);
}

TEST_F(ExportWizard, TextFilesAndAFolderLikeTheCommandLines) {
    TFixtureServer server;
    Crawl(server);
    const std::string site = server.URL("/");

    // The link lists.
    auto links = Wizard(exmLinks);
    links->Next();
    const fs::path linkFile = Work.Path() / "lists.txt";
    links->LinkFile()->setText(QString::fromStdString(linkFile.string()));
    links->Next();
    ASSERT_TRUE(WaitOnLoop([&] { return links->Page() == epFinish; }));
    EXPECT_EQ(testing::ReadFileBytes(linkFile), "[Links Ready]\n" + site + "index.html\n" + site + "a.html\n" + site +
                                                   "pic.gif\n[Queue Links]\n[Failed Links]\n" + site +
                                                   "missing.html\n[Ignored Links]\n");

    // The e-mail addresses, without the one unticked.
    auto emails = Wizard(exmEmails);
    ASSERT_EQ(emails->EmailRows()->topLevelItemCount(), 2);
    emails->EmailRows()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    emails->Next();
    const fs::path emailFile = Work.Path() / "mails.txt";
    emails->EmailFile()->setText(QString::fromStdString(emailFile.string()));
    emails->Next();
    EXPECT_EQ(emails->Page(), epFinish);
    EXPECT_EQ(testing::ReadFileBytes(emailFile), "joe@example.com\n");

    // The whole project to a folder, through the wizard and the command line.
    auto folder = Wizard(exmFolder);
    const fs::path byWizard = Work.Path() / "wizard";
    folder->Destination()->setText(QString::fromStdString(byWizard.string()));
    folder->Next();
    ASSERT_TRUE(WaitOnLoop([&] { return folder->Page() == epFinish; }, 60s));
    EXPECT_EQ(folder->FinishText()->text(), "Done.");
    EXPECT_TRUE(folder->OpenBox()->isVisible());

    const std::string file = (Work.Path() / "site.tsw").string();
    ASSERT_TRUE(Project.SaveAs(file));
    const fs::path byCli = Work.Path() / "cli";
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((Work.Path() / "config").string()));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString((Work.Path() / "cache").string()));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(TESSARINE_CLI), {QStringLiteral("export"), QString::fromStdString(file),
                                              QStringLiteral("--to"), QStringLiteral("folder"),
                                              QString::fromStdString(byCli.string()), QStringLiteral("--quiet")});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const auto wizardFiles = Files(byWizard);
    EXPECT_EQ(wizardFiles.size(), 5u) << "three pages and files, the index and autorun.inf";
    EXPECT_EQ(wizardFiles, Files(byCli));
}

}  // namespace
}  // namespace tessarine

namespace tessarine {
namespace {

// Pictures of the wizard's pages, taken when TESSARINE_SCREENSHOT_DIR names a
// folder (scripts/screenshot-export-find-bookmarks.sh).
TEST_F(ExportWizard, Screenshots) {
    const QString folder = qEnvironmentVariable("TESSARINE_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "TESSARINE_SCREENSHOT_DIR not set";
    TFixtureServer server;
    Crawl(server);
    Bookmarks.Nodes() = {TOvelBookmarkNode::MakeBookmark("Home", "(Offline)-" + server.URL("/index.html"))};
    const auto shoot = [&](TExportForm& wizard, const std::string& name) {
        wizard.raise();
        QTest::qWait(150);
        EXPECT_TRUE(wizard.grab().save(folder + "/export-" + QString::fromStdString(name) + ".png")) << name;
    };
    auto wizard = Wizard(exmGeneral);
    shoot(*wizard, "00-welcome");
    wizard->Next();
    shoot(*wizard, "01-what");
    // Each branch: the choices, then the pages it shows, then back to page 1.
    struct TBranch {
        int What;
        int Object;  // -1: none
        std::vector<std::string> Shots;
        int Target = -1;
    };
    const TBranch branches[] = {
        {1, 0, {"02-objects", "03-link-lists", "04-link-file"}},
        {1, 1, {"02-objects", "06-emails", "07-email-file"}},
        {1, 2, {"02-objects", "08-file-kinds", "09-pages-folder"}},
        {0, -1, {"11-target", "12-destination-folder"}, 1},
        {0, -1, {"11-target", "12-destination-zip"}, 2},
        {3, -1, {"14-template"}},
    };
    for (const TBranch& branch : branches) {
        wizard->WhatChoice(branch.What)->setChecked(true);
        for (size_t i = 0; i < branch.Shots.size(); ++i) {
            if (i == 1 && branch.Object >= 0) wizard->ObjectChoice(branch.Object)->setChecked(true);
            if (i == 1 && branch.Target >= 0) wizard->Target(branch.Target)->setChecked(true);
            wizard->Next();
            shoot(*wizard, branch.Shots[i]);
        }
        while (wizard->Page() != epWhat) wizard->Back();
    }
    auto folderMode = Wizard(exmFolder);
    folderMode->Destination()->setText(QString::fromStdString((Work.Path() / "shots").string()));
    folderMode->Next();
    ASSERT_TRUE(WaitOnLoop([&] { return folderMode->Page() == epFinish; }, 60s));
    shoot(*folderMode, "15-finish");
}

}  // namespace
}  // namespace tessarine
