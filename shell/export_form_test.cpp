/*
 * Drives the export wizard through its own buttons and fields and checks where it lands, what it
 * says and what it writes. One fixture holds the loop, options, templates, project, bookmark tree
 * and site tree that the wizards point at. Tests that need data first crawl a small site from a
 * local server; the others open a wizard on an empty project. Deploys and the link list end on a
 * worker, so a test calls Next and then runs the loop until the finish page, while page changes,
 * messages, e-mails and templates can be checked as soon as Next returns. Folder and archive
 * exports are repeated with the command-line program on the saved project, and the contents of
 * both are compared.
 */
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

#include "export/ebook_archive.h"
#include "foundation/run_program.h"
#include "options/default_template.h"
#include "shell/default_page_form.h"
#include "shell/site_tree_model.h"
#include "shell/state_images.h"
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

// The order of the members matters: the loop is built first because Options and Project take it,
// and the temporary folders come before the objects that are given their paths. Destruction runs
// the other way round, so the loop and the folders outlast everything that uses them.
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
    TSiteTreeModel SiteTree;

    ExportWizard() {
        // Templates are kept below the temporary configuration folder, so that the template tests
        // save there. The document gets the same library that the wizards get.
        Templates.SetTemplateFolder((Config.Path() / "templates/").string());
        Project.Document().SetTemplates(&Templates);
        // The wizard builds its proposed file names from this folder, so a name that a test leaves
        // unchanged still points into Work.
        Options.Directories().SetDownDirectory(Work.Path().string());
    }

    // The services hold plain pointers to the fixture's members, so the returned wizard must be
    // gone before the fixture is. It is shown at once because Qt's isVisible() is false for a
    // child of a hidden window, and many checks rely on it. TrayBalloon stays empty.
    std::unique_ptr<TExportForm> Wizard(int mode) {
        TExportServices services;
        services.Loop = &Loop;
        services.Project = &Project;
        services.Options = &Options;
        services.Templates = &Templates;
        services.Bookmarks = &Bookmarks;
        services.SiteTree = &SiteTree;
        auto wizard = std::make_unique<TExportForm>(services, mode);
        wizard->show();
        return wizard;
    }

    // A small site crawled with one thread, so that its lists keep the order of its links.
    void Crawl(TFixtureServer& server) {
        // The start page leads to one page, one picture and one address without a route,
        // missing.html, which ends among the failed links. Each of the two pages carries one mail
        // address, joe on the first and ann on the second; later tests count on that order.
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
        // Waiting for edsDownload first makes sure that the crawl has begun. If the engine still
        // reported edsReady from before the start, the second wait alone would end at once, with
        // nothing downloaded.
        ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsDownload; }));
        ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady; }, 60s));
        Project.Document().WaitForJobs();
        // The three are index.html, a.html and pic.gif. An ASSERT leaves just the function it
        // stands in, and needs that function to return void, which is why the helpers using it
        // return nothing.
        ASSERT_EQ(engine.Ready().Count(), 3);
    }

    // Exports the project through the wizard opened in `mode` (a deploy
    // target's mode) to `destination`.
    void ExportThroughWizard(int mode, const fs::path& destination) {
        // The mode must open on the destination page: the text goes straight into its field, and a
        // single Next starts the deploy. With exmGeneral the same Next would merely turn the
        // welcome page.
        auto wizard = Wizard(mode);
        wizard->Destination()->setText(QString::fromStdString(destination.string()));
        wizard->Next();
        ASSERT_TRUE(WaitOnLoop([&] { return wizard->Page() == epFinish; }, 60s));
        EXPECT_EQ(wizard->FinishText()->text(), "Done.");
        // The box that offers to open the result belongs to a successful run; the cancel test
        // expects it to be hidden.
        EXPECT_TRUE(wizard->OpenBox()->isVisible());
    }

    // Saves the project (once) and exports it with the command line.
    void ExportThroughCli(const std::string& target, const fs::path& destination) {
        // The command line reads a project file, while the wizard works on the project in memory.
        // The file is written by the first call and reused by later calls in the same test, so a
        // change made to the project in between would not reach the command line.
        const std::string file = (Work.Path() / "site.tsw").string();
        if (!fs::exists(file)) {
            ASSERT_TRUE(Project.SaveAs(file));
        }
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Separate configuration and cache folders below Work keep the settings of the user
        // running the tests out of the comparison. The rest of the environment is passed on
        // unchanged.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((Work.Path() / "config").string()));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString((Work.Path() / "cache").string()));
        cli.setProcessEnvironment(environment);
        // TESSARINE_CLI is a macro from the build and must be a string literal, as QStringLiteral
        // accepts nothing else.
        cli.start(QStringLiteral(TESSARINE_CLI),
                  {QStringLiteral("export"), QString::fromStdString(file), QStringLiteral("--to"),
                   QString::fromStdString(target), QString::fromStdString(destination.string()),
                   QStringLiteral("--quiet")});
        // The wait also fails when the program cannot be started. The exit code means something
        // only after the program has ended, so this check has to come first and has to stop the
        // helper.
        ASSERT_TRUE(cli.waitForFinished(60000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    }

    // The files below `folder` by their relative paths.
    static std::map<std::string, std::string> Files(const fs::path& folder) {
        // Relative paths as keys let two exports in different folders be compared with ==. Folders
        // without files leave no trace in the map, and a folder that does not exist makes the
        // iterator throw. Being static, the function can be called from a lambda that captures
        // nothing.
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
        // Back is disabled on whatever page the wizard opened with, even when the general walk
        // would have pages before it. epDestination, for instance, has epTarget before it in the
        // general mode, as the next test shows.
        EXPECT_FALSE(wizard->BackButton()->isEnabled());
        EXPECT_EQ(wizard->TitleLabel()->isVisible(), page != epWelcome);
    }
    // A mode that starts on a choice page goes back to it, and no further.
    auto links = Wizard(exmLinks);
    links->Next();
    EXPECT_EQ(links->Page(), epLinkFile);
    // The proposal joins the download folder set by the fixture with the name links.txt.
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
    // The choices are stored as functions because each must be made when its page is reached, just
    // before Next reads it. They capture the wizard by reference and run in the loop below.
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
    // Back retraces the branch taken and does not count down the page numbers: from epFileKinds,
    // number 8, it goes to epObjects, number 2, and not to epEmailFile, number 7.
    for (TExportPage back : {epFileKinds, epObjects, epWhat}) {
        wizard->Back();
        EXPECT_EQ(wizard->Page(), back);
    }
    // The first pass left the manager at ewmSelected. Taking the other choice must replace that
    // mode, not keep the one set before the user went back.
    wizard->WhatChoice(0)->setChecked(true);
    wizard->Next();
    EXPECT_EQ(wizard->Page(), epTarget);
    EXPECT_EQ(wizard->Manager().WorkingMode(), ewmAll);
    // Index 2 is the ZIP target, in the order HTML Help, folder, zip, executable. The storage type
    // is checked after Next.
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
    // The texts of all labels in a dialog are joined, so the checks at the end search for the
    // message inside them instead of comparing the whole. Closing the dialog lets the wizard go
    // on, and the order of the messages is kept in said.
    TDialogAnswerer answer([&](QWidget& dialog) {
        std::string text;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) text += label->text().toStdString();
        said.push_back(text);
        dialog.close();
    });
    auto zip = Wizard(exmZip);
    // Nothing has been crawled, so there is no page to start from.
    EXPECT_EQ(zip->StartPage()->text(), "[none]");
    EXPECT_FALSE(zip->StartPageButton()->isVisible());
    EXPECT_TRUE(zip->Protection()->isVisible());
    zip->ProtectBox()->setChecked(true);
    // Protection is ticked while both passwords are empty, which brings the first message. The
    // second Next, with "one" and "two", brings the second. The page is checked after both, so
    // neither attempt may have left it.
    zip->Next();
    zip->Password(0)->setText(QStringLiteral("one"));
    zip->Password(1)->setText(QStringLiteral("two"));
    zip->Next();
    EXPECT_EQ(zip->Page(), epDestination);

    auto kinds = Wizard(exmPages);
    for (int i = 0; i < 5; ++i) kinds->FileKind(i)->setChecked(false);
    kinds->Next();
    EXPECT_EQ(kinds->Page(), epFileKinds);

    // The folder target is the counterpart of the ZIP target above: no password box, but a button
    // for picking the start page.
    auto folder = Wizard(exmFolder);
    EXPECT_FALSE(folder->Protection()->isVisible());
    EXPECT_TRUE(folder->StartPageButton()->isVisible());
    const char* expected[] = {"Please enter the password you want to use to protect the output file",
                              "The passwords you have entered to protect your output file does not match.",
                              "No file types were selected."};
    // Exactly three messages, in the order of the three refused steps. The count also shows that
    // opening the wizards and changing their fields brought up no other dialog.
    ASSERT_EQ(said.size(), std::size(expected));
    for (size_t i = 0; i < said.size(); ++i) EXPECT_NE(said[i].find(expected[i]), std::string::npos) << said[i];
}

TEST_F(ExportWizard, TemplateNamesGetTheirExtension) {
    // "mine" has no extension and is stored as mine.ttpl. "Other.TTPL" already has it in capitals
    // and must be found under the name typed, not as Other.TTPL.ttpl.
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
    // The list is written on a worker and its end reaches the wizard through the loop, so the loop
    // must run before the file is read.
    ASSERT_TRUE(WaitOnLoop([&] { return links->Page() == epFinish; }));
    // The four headings are written even when a list is empty, as Queue and Ignored are here. The
    // addresses stand in crawl order, which is predictable because of the single thread.
    EXPECT_EQ(testing::ReadFileBytes(linkFile), "[Links Ready]\n" + site + "index.html\n" + site + "a.html\n" + site +
                                                   "pic.gif\n[Queue Links]\n[Failed Links]\n" + site +
                                                   "missing.html\n[Ignored Links]\n");

    // The e-mail addresses, without the one unticked.
    auto emails = Wizard(exmEmails);
    ASSERT_EQ(emails->EmailRows()->topLevelItemCount(), 2);
    // Row 1 is ann, found on the second page, so joe alone remains in the file. The tick sits in
    // column 0.
    emails->EmailRows()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    emails->Next();
    const fs::path emailFile = Work.Path() / "mails.txt";
    emails->EmailFile()->setText(QString::fromStdString(emailFile.string()));
    emails->Next();
    // No wait is needed here: the addresses are written during Next itself.
    EXPECT_EQ(emails->Page(), epFinish);
    EXPECT_EQ(testing::ReadFileBytes(emailFile), "joe@example.com\n");

    // The whole project to a folder, through the wizard and the command line.
    const fs::path byWizard = Work.Path() / "wizard";
    ExportThroughWizard(exmFolder, byWizard);
    const fs::path byCli = Work.Path() / "cli";
    ExportThroughCli("folder", byCli);
    const auto wizardFiles = Files(byWizard);
    EXPECT_EQ(wizardFiles.size(), 5u) << "three pages and files, the index and autorun.inf";
    // Comparing the maps checks names and bytes together, so an extra file, a lacking file or a
    // differing byte on either side fails.
    EXPECT_EQ(wizardFiles, Files(byCli));
}

// The entries of an executable e-book by name, and its program part (the
// bytes before the appended archive) as "program".
std::map<std::string, std::string> EbookEntries(const fs::path& file) {
    const std::string bytes = testing::ReadFileBytes(file);
    EXPECT_GT(bytes.size(), kEbookTrailerSize);
    // EXPECT does not stop the function, and ASSERT cannot be used where a value is returned.
    // Without this return, the subtraction below would wrap around for a file shorter than the
    // trailer.
    if (bytes.size() <= kEbookTrailerSize) return {};
    uint64_t offset = 0;
    // The trailer's first eight bytes hold the length of the program part, lowest byte first, so
    // the loop starts at the highest. With 34 12 and six zero bytes, offset stays 0 down to i = 2,
    // becomes 0x12 at i = 1 and 0x1234 at i = 0. The cast keeps a byte such as 0x80 from being
    // widened as a negative number.
    for (int i = 7; i >= 0; --i) {
        offset = offset << 8 | static_cast<unsigned char>(bytes[bytes.size() - kEbookTrailerSize + static_cast<size_t>(i)]);
    }
    std::map<std::string, std::string> entries{{"program", bytes.substr(0, offset)}};
    TEbookArchive archive(file.string());
    std::vector<std::string> names = archive.FileEntries();
    // These entries are asked for by name in addition to those that FileEntries returns. One that
    // cannot be read is left out of the map, so an entry found in just one of two files shows up
    // as a difference. A name listed twice simply fills the same key again.
    for (const char* name : {"index.dat", "types.dat", "1001", "994", "995", "996", "997", "998"}) names.emplace_back(name);
    for (const std::string& name : names) {
        if (std::optional<std::string> entry = archive.Read(name)) entries[name] = std::move(*entry);
    }
    return entries;
}

// The archives are compared by what they hold: their entries carry the time
// they were written, so their bytes differ from run to run.
TEST_F(ExportWizard, ArchivesLikeTheCommandLines) {
    TFixtureServer server;
    Crawl(server);
    // Both programs are needed for the help file, one to compile it and one to unpack it again.
    const bool helpTools = !FindProgram("chmcmd").empty() && !FindProgram("extract_chmLib").empty();
    // Makes an unpacking function from a program and a pattern of arguments. For wizard.zip the
    // pattern -q FILE -d FOLDER becomes -q wizard.zip -d wizard.zip.unpacked, each with its full
    // path. The words are replaced in a copy, because the same function runs again for the command
    // line's file.
    const auto unpacked = [](const char* program, std::vector<std::string> arguments) {
        return [program, arguments](const fs::path& file) {
            const fs::path folder = file.string() + ".unpacked";
            std::vector<std::string> args = arguments;
            for (std::string& arg : args) {
                if (arg == "FILE") arg = file.string();
                if (arg == "FOLDER") arg = folder.string();
            }
            EXPECT_EQ(RunAndWait(program, args), 0) << program << " " << file;
            return Files(folder);
        };
    };
    const struct {
        int Mode;
        std::string Target;
        std::function<std::map<std::string, std::string>(const fs::path&)> Contents;
    } targets[] = {
        {exmZip, "zip", unpacked("unzip", {"-q", "FILE", "-d", "FOLDER"})},
        {exmExe, "exe", EbookEntries},
        // The help file's own index files ("#SYSTEM" and the like) carry the
        // time of compiling; the pages and the contents are compared.
        {exmEbook, "ebook",
         [&](const fs::path& file) {
             auto files = unpacked("extract_chmLib", {"FILE", "FOLDER"})(file);
             // The keys are relative paths of files and so never empty, which makes reading the
             // first character valid.
             std::erase_if(files, [](const auto& entry) { return entry.first[0] == '#' || entry.first[0] == '$'; });
             return files;
         }},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.Target);
        // Without the tools this target is passed over, and the other two are still compared. The
        // skip is reported after the loop because GTEST_SKIP leaves the test at once.
        if (t.Mode == exmEbook && !helpTools) continue;
        const fs::path byWizard = Work.Path() / ("wizard." + t.Target);
        const fs::path byCli = Work.Path() / ("cli." + t.Target);
        ExportThroughWizard(t.Mode, byWizard);
        ExportThroughCli(t.Target, byCli);
        const auto wizardContents = t.Contents(byWizard);
        const auto cliContents = t.Contents(byCli);
        // Guards against two exports that agree because both are empty.
        EXPECT_GE(wizardContents.size(), 3u) << "the three downloaded files at least";
        std::vector<std::string> names;
        // Entries are checked one by one, so that a failure prints a name and not whole binary
        // files. This direction alone would miss entries that only the command line wrote; the
        // equal count below closes that gap.
        for (const auto& [name, bytes] : wizardContents) {
            names.push_back(name);
            EXPECT_TRUE(cliContents.contains(name) && cliContents.at(name) == bytes) << name;
        }
        EXPECT_EQ(cliContents.size(), names.size());
    }
    if (!helpTools) GTEST_SKIP() << "chmcmd (fp-utils) or extract_chmLib (libchm-bin) missing: e-book not compared";
}

TEST_F(ExportWizard, TheStartPageIsPickedFromTheSiteTree) {
    TFixtureServer server;
    Crawl(server);
    const std::string chosen = server.URL("/a.html");
    // The project window's tree: the server and its files, one never downloaded.
    TSiteNode* host = SiteTree.AddChild(nullptr, "127.0.0.1", 0, 0, 0, "");
    // The nodes' addresses are built from the server's own URL, so that a picked node can be found
    // again in the project's list of ready links.
    for (const char* name : {"index.html", "a.html", "pic.gif", "missing.html"}) {
        SiteTree.AddChild(host, name, 0, 0, 0, server.URL(std::string("/") + name));
    }
    auto wizard = Wizard(exmFolder);
    // Before anything is picked, the wizard proposes the page where the crawl started.
    EXPECT_EQ(wizard->StartPage()->text().toStdString(), server.URL("/index.html"));

    int pickers = 0;
    // The answerer acts while the wizard's click on the button is still in progress. Dialogs other
    // than the picker are closed, so that an unexpected one fails the checks instead of holding up
    // the test.
    TDialogAnswerer answer([&](QWidget& dialog) {
        auto* picker = qobject_cast<TDefaultPageForm*>(&dialog);
        if (picker == nullptr) {
            dialog.close();
            return;
        }
        ++pickers;
        // MatchRecursive alone means an exact match at any depth, which is needed because the
        // pages lie below the server's node. Unless exactly one is found, nothing is selected and
        // the check on the start page's text fails.
        const QList<QTreeWidgetItem*> found = picker->Tree()->findItems(QStringLiteral("a.html"), Qt::MatchRecursive);
        if (found.size() == 1) found.front()->setSelected(true);
        picker->OkButton()->click();
    });
    wizard->StartPageButton()->click();
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(wizard->StartPage()->text().toStdString(), chosen);
    // The manager keeps the choice as a position in the list of ready links, not as an address.
    EXPECT_EQ(wizard->Manager().DefaultHTMLPageIndex(), Project.Engine().Ready().IndexOfURL(chosen));

    // The export starts at the page picked.
    wizard->Destination()->setText(QString::fromStdString((Work.Path() / "out").string()));
    wizard->Next();
    ASSERT_TRUE(WaitOnLoop([&] { return wizard->Page() == epFinish; }, 60s));
    const TOvelDepFiles& files = wizard->Manager().Files();
    // StartIndex counts in the deploy's own file list, a different list from Ready, and must be
    // checked before it is used with Get.
    ASSERT_GE(files.StartIndex, 0);
    EXPECT_EQ(files.Get(files.StartIndex).URL, chosen);
}

TEST_F(ExportWizard, CancelHalfWayKeepsWholeFilesAndSaysCancelled) {
    TFixtureServer server;
    Crawl(server);
    // A complete export made first gives the bytes that the cut one is measured against.
    const fs::path whole = Work.Path() / "whole";
    ExportThroughWizard(exmFolder, whole);
    const auto wholeFiles = Files(whole);

    auto wizard = Wizard(exmFolder);
    const fs::path cut = Work.Path() / "cut";
    wizard->Destination()->setText(QString::fromStdString(cut.string()));
    // The user presses Cancel while the second file is being saved.
    constexpr int kCancelAt = 1;
    TOvelDeployManager& manager = wizard->Manager();
    // The wizard's own handler is taken out and called from the wrapper, so its progress display
    // goes on working. The swap has to come before Next, which starts the worker that calls the
    // handler.
    auto progress = std::move(manager.OnSaveProgress);
    manager.OnSaveProgress = [&, progress](TOvelDeployManager& sender, const TOvelDepFile& file, uint8_t percent) {
        progress(sender, file, percent);
        if (file.Index != kCancelAt) return;
        // The handler runs on the deploy's worker, but a button may be clicked only on the GUI
        // thread, so the click is posted to the loop. The worker then waits until the cancel has
        // arrived; otherwise it could finish all three files before the click was handled.
        Loop.Post([&wizard] { wizard->CancelButton()->click(); });
        EXPECT_TRUE(testing::WaitFor([&] { return sender.CurrentStorage().Cancelled.load(); }));
    };
    std::vector<std::string> questions;
    // The question must be answered with Yes for the run to stop. The label and the button are
    // found by their object names.
    TDialogAnswerer answer([&](QWidget& dialog) {
        if (auto* text = dialog.findChild<QLabel*>(QStringLiteral("message"))) questions.push_back(text->text().toStdString());
        if (auto* yes = dialog.findChild<QPushButton*>(QStringLiteral("Yes"))) yes->click();
    });
    wizard->Next();
    ASSERT_TRUE(WaitOnLoop([&] { return wizard->Page() == epFinish; }, 60s));
    EXPECT_EQ(questions, std::vector<std::string>{"Are you sure you want to cancel this operation"});
    EXPECT_EQ(wizard->FinishText()->text(), "Cancelled.");
    EXPECT_FALSE(wizard->OpenBox()->isVisible());
    EXPECT_FALSE(manager.CurrentStorage().Succeeded);

    // The files saved before the cancel are whole; the rest, and the index
    // page that would lead to them, were not written.
    const auto cutFiles = Files(cut);
    const TOvelDepFiles& files = manager.Files();
    ASSERT_EQ(files.Count(), 3);
    for (int i = 0; i < files.Count(); ++i) {
        const std::string& name = files.Get(i).LocalName;
        // With kCancelAt = 1, files 0 and 1 must exist and file 2 must not: the file being saved
        // when the cancel arrives is still finished. ASSERT is used because at() below would throw
        // for an absent name.
        ASSERT_EQ(cutFiles.contains(name), i <= kCancelAt) << name;
        if (i <= kCancelAt) {
            EXPECT_EQ(cutFiles.at(name), wholeFiles.at(name)) << name;
        }
    }
    EXPECT_TRUE(wholeFiles.contains("index.html"));
    EXPECT_FALSE(cutFiles.contains("index.html"));
}

TEST_F(ExportWizard, AMinimisedWizardSaysItIsReadyAtTheTray) {
    // The visible wizard is the control case: it reaches the same page and must send no balloon.
    for (const bool minimised : {false, true}) {
        SCOPED_TRACE(minimised);
        std::vector<std::pair<std::string, std::string>> balloons;
        TExportServices services;
        services.Loop = &Loop;
        services.Project = &Project;
        services.Templates = &Templates;
        // The list is declared before the wizard and so outlives it, which this reference needs.
        services.TrayBalloon = [&](const std::string& title, const std::string& text) {
            balloons.emplace_back(title, text);
        };
        TExportForm wizard(services, exmTemplate);
        minimised ? wizard.showMinimized() : wizard.show();
        // Both passes save into the same template library, so each uses a name of its own.
        wizard.TemplateName()->setText(QString::fromLatin1(minimised ? "one" : "two"));
        wizard.Next();
        ASSERT_EQ(wizard.Page(), epFinish);
        if (minimised) {
            EXPECT_EQ(balloons, (std::vector<std::pair<std::string, std::string>>{
                                    {"Tessarine Export Wizard", "The export wizard is ready."}}));
        } else {
            EXPECT_TRUE(balloons.empty());
        }
    }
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
    // The other tests leave the bookmark tree empty.
    Bookmarks.Nodes() = {TOvelBookmarkNode::MakeBookmark("Home", "(Offline)-" + server.URL("/index.html"))};
    const auto shoot = [&](TExportForm& wizard, const std::string& name) {
        wizard.raise();
        // Runs the event loop for a moment, so that layout and painting are done before the
        // picture is taken. Saving fails, and with it the check, when the folder does not exist.
        QTest::qWait(150);
        EXPECT_TRUE(wizard.grab().save(folder + "/export-" + QString::fromStdString(name) + ".png")) << name;
    };
    auto wizard = Wizard(exmGeneral);
    shoot(*wizard, "00-welcome");
    wizard->Next();
    shoot(*wizard, "01-what");
    // Each branch: the choices, then the pages it shows, then back to page 1.
    struct TBranch {
        // What and Object are the indexes of the choices on pages 1 and 2, Target the one on page
        // 11. Shots names the pages in the order in which Next reaches them.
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
    // The second choice is made at i = 1 because its page is the one that shot 0 has just shown.
    // For {1, 2, ...}, choice 1 leads to the objects page, object 2 to the file kinds, and the
    // last Next to the folder page. Each branch turns back there, before anything is exported.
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
    // The start-page picker, on the project window's tree of all links.
    TSiteNode* host = SiteTree.AddChild(nullptr, server.URL("/").substr(7, server.URL("/").size() - 8), tiServer,
                                        tiServer, 0, "");
    // The same picture number is passed for both image arguments below. missing.html is marked as
    // failed, in line with how the crawl ended for it.
    const std::pair<const char*, int> nodes[] = {
        {"index.html", tiReady}, {"a.html", tiReady}, {"pic.gif", tiReady}, {"missing.html", tiFailed}};
    for (const auto& [name, image] : nodes) {
        SiteTree.AddChild(host, name, image, image, 0, server.URL(std::string("/") + name));
    }
    auto folderMode = Wizard(exmFolder);
    shoot(*folderMode, "12-destination-folder-mode");
    {
        // The answerer lives just for this block and is gone before the export starts. Unlike the
        // one in the picker test, it leaves other dialogs alone.
        TDialogAnswerer pick([&](QWidget& dialog) {
            auto* picker = qobject_cast<TDefaultPageForm*>(&dialog);
            if (picker == nullptr) return;
            const QList<QTreeWidgetItem*> found = picker->Tree()->findItems(QStringLiteral("a.html"), Qt::MatchRecursive);
            if (!found.isEmpty()) found.front()->setSelected(true);
            // Taken after the selection, so that the picture shows it, and before OK closes the
            // dialog.
            EXPECT_TRUE(picker->grab().save(folder + "/export-12-start-page-picker.png"));
            picker->OkButton()->click();
        });
        folderMode->StartPageButton()->click();
    }
    shoot(*folderMode, "12-start-page-chosen");
    folderMode->Destination()->setText(QString::fromStdString((Work.Path() / "shots").string()));
    folderMode->Next();
    ASSERT_TRUE(WaitOnLoop([&] { return folderMode->Page() == epFinish; }, 60s));
    shoot(*folderMode, "15-finish");
}

}  // namespace
}  // namespace tessarine
