/*
 * Tests the help pages on disk, the tips, and the ways in which windows ask for help.
 * HelpLinkProblems gathers the ids and links of a folder's pages and then follows them from the
 * index; one test runs it over the installed pages, another over a small folder with known
 * problems. The HelpRequests fixture swaps the opener for a recorder, so dialogs can be driven
 * without a page being opened. The last tests show real pages, in the quick help dock and, in
 * builds with WebEngine, in the help window.
 */
#include "shell/help.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#ifdef TESSARINE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "options/options.h"
#include "shell/autosave_dialog.h"
#include "shell/help_window.h"
#include "shell/integration_act_form.h"
#include "shell/main_form.h"
#include "shell/main_window_fixture.h"
#include "shell/message_dialog.h"
#include "shell/qt_main_loop.h"
#include "shell/quick_help_form.h"
#include "shell/shell_test_util.h"
#include "shell/tips_dialog.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;
using testing::TTempDir;
using testing::WaitOnLoop;

std::string ReadText(const fs::path& file) {
    // A file that cannot be opened gives an empty string, which HelpLinkProblems then reports as a
    // page without a title.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Walks the pages of a help folder from index.html along every local link
// (href and src) and reports what does not hold: a link to a missing file,
// an "#anchor" that its page does not define, a page without a title, and
// a page of the folder that no link reaches.
std::vector<std::string> HelpLinkProblems(const fs::path& folder) {
    // Group 1 is the attribute's name and group 2 its value. Only values in double quotes are
    // seen, so pages must be written that way for their links to be checked. The raw string needs
    // its own delimiter because the pattern contains a parenthesis followed by a quote.
    static const std::regex attribute(R"re(\b(href|src|id)\s*=\s*"([^"]*)")re", std::regex::icase);
    // At least one character that is not white space is required, so "<title> </title>" counts as
    // no title.
    static const std::regex title(R"re(<title>[^<]*\S[^<]*</title>)re", std::regex::icase);
    std::map<std::string, std::set<std::string>> ids;  // page -> its ids
    std::map<std::string, std::vector<std::string>> links;
    std::vector<std::string> problems;
    // Subfolders are not entered, which is why the bare file name is enough as a key.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".html") continue;
        const std::string page = entry.path().filename().string();
        const std::string text = ReadText(entry.path());
        if (!std::regex_search(text, title)) problems.push_back(page + ": no title");
        for (std::sregex_iterator it(text.begin(), text.end(), attribute), end; it != end; ++it) {
            std::string kind = (*it)[1];
            // The pattern ignores case, so HREF and ID must be folded before the comparison. The
            // cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF.
            for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (kind == "id") {
                ids[page].insert((*it)[2]);
            } else {
                links[page].push_back((*it)[2]);
            }
        }
        ids[page];  // a page without ids is still a page
    }
    // The index counts as reached from the start, since no other page has to link to it. If it is
    // missing, the walk ends at once and the pages that do exist are reported as unreached.
    std::set<std::string> reached{"index.html"};
    std::vector<std::string> pending{"index.html"};
    if (!ids.count("index.html")) problems.push_back("index.html is missing");
    while (!pending.empty()) {
        const std::string page = pending.back();
        pending.pop_back();
        for (const std::string& link : links[page]) {
            if (link.find(':') != std::string::npos) continue;  // another scheme: not a help page
            const size_t hash = link.find('#');
            // "a.html#top" splits into the file "a.html" and the anchor "top". "#here" leaves the
            // file empty, so the target is the page that holds the link.
            const std::string file = hash == std::string::npos ? link : link.substr(0, hash);
            const std::string anchor = hash == std::string::npos ? std::string() : link.substr(hash + 1);
            const std::string target = file.empty() ? page : fs::path(file).lexically_normal().string();
            // Help pages sit side by side in one folder. "./a.html" normalises to "a.html" and
            // passes, while "../x.html" keeps its slash and is refused even if such a file exists.
            if (!fs::exists(folder / target) || target.find('/') != std::string::npos) {
                problems.push_back(page + ": " + link + ": no such help file");
                continue;
            }
            if (!anchor.empty() && !ids[target].count(anchor)) {
                problems.push_back(page + ": " + link + ": no such anchor");
            }
            // The insertion succeeds only the first time, so a page is queued once and pages that
            // link to each other do not keep the walk going. Images and style sheets must exist
            // but are not read for further links.
            if (fs::path(target).extension() == ".html" && reached.insert(target).second) pending.push_back(target);
        }
    }
    for (const auto& [page, pageIds] : ids) {
        if (!reached.count(page)) problems.push_back(page + ": no link reaches it");
    }
    return problems;
}

TEST(Help, EveryTopicHasItsPageInTheHelpFolder) {
    const std::string folder = HelpFolder();
    ASSERT_FALSE(folder.empty()) << "no help folder among the shared resources";
    std::set<std::string_view> files;
    for (const THelpPage& page : kHelpPages) {
        EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / page.File)) << page.File;
        // A second insertion of the same name fails, which exposes two topics that share one page.
        EXPECT_TRUE(files.insert(page.File).second) << page.File << " names two topics";
    }
    // An unknown help context opens the contents.
    EXPECT_EQ(HelpPageFile(-1), "index.html");
    // htTopicCount is the first number past the table, so this and -1 test both ends of the range
    // check.
    EXPECT_EQ(HelpPageFile(htTopicCount), "index.html");
    EXPECT_EQ(HelpPageURL(htSettings, "proxy").toString().toStdString(), "file://" + folder + "/settings.html#proxy");
}

TEST(Help, EveryLinkBetweenHelpPagesResolves) {
    const std::string folder = HelpFolder();
    ASSERT_FALSE(folder.empty());
    // A failure is added for each problem without stopping, so one run lists them together.
    for (const std::string& problem : HelpLinkProblems(folder)) ADD_FAILURE() << problem;
}

TEST(Help, TheLinkWalkFindsBrokenLinksAnchorsAndOrphans) {
    TTempDir folder;
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the walk reads it.
    const auto write = [&](const char* name, const char* text) { std::ofstream(folder.Path() / name) << text; };
    write("index.html", R"(<title>Contents</title><a href="a.html#top">A</a> <a href="gone.html">gone</a>
                           <a href="a.html#nowhere">bad anchor</a> <a href="#here">self</a> <p id="here">)");
    write("a.html", R"(<title>A</title><h1 id="top">A</h1><a href="index.html">back</a> <a href="../x.html">out</a>)");
    write("orphan.html", "<title>O</title>");
    // This page links to the index, but nothing links to it: outgoing links do not make a page
    // reachable. It is therefore expected twice below, for its blank title and as unreached.
    write("untitled.html", R"(<title> </title><a href="index.html">)");
    std::vector<std::string> problems = HelpLinkProblems(folder.Path());
    // A directory is listed in no guaranteed order, so the problems are sorted before they are
    // compared.
    std::sort(problems.begin(), problems.end());
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "a.html: ../x.html: no such help file",
                            "index.html: a.html#nowhere: no such anchor",
                            "index.html: gone.html: no such help file",
                            "orphan.html: no link reaches it",
                            "untitled.html: no link reaches it",
                            "untitled.html: no title",
                        }));
}

TEST(Tips, ParagraphsBecomeTips) {
    // Lines of one paragraph are joined by a single space and trimmed at their ends. A line of
    // only spaces or tabs separates tips just as an empty one does, several in a row make no empty
    // tip, and carriage returns do not reach the text.
    const struct {
        const char* Text;
        std::vector<std::string> Tips;
    } cases[] = {
        {"", {}},
        {"\n \n\t\n", {}},
        {"One tip.", {"One tip."}},
        {"First line\nsecond line.\n\nNext tip.\n", {"First line second line.", "Next tip."}},
        {"\r\n  Windows\r\n  lines.\r\n\r\n\r\nLast", {"Windows lines.", "Last"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseTips(c.Text), c.Tips) << c.Text;
}

TEST(Tips, TheShippedTipsAreShortParagraphs) {
    const std::vector<std::string> tips = LoadTips();
    // Fatal, because the loop below would pass without checking anything if no tips were loaded.
    ASSERT_GE(tips.size(), 10u);
    for (const std::string& tip : tips) {
        EXPECT_FALSE(tip.empty());
        // The size is in bytes, so a character outside ASCII counts for more than one in UTF-8.
        EXPECT_LE(tip.size(), 300u) << "too long for the tips window: " << tip;
    }
}

TEST(Tips, TheWindowStepsRoundBothWaysAndReportsItsCheckBox) {
    // The start number wraps round the list: 5 with three tips leaves 2, the third tip. Next then
    // goes from the last to the first, and two steps back from there pass "three" and end at
    // "two".
    TTipsForm form({"one", "two", "three"}, 5, true);
    EXPECT_EQ(form.TipText(), "three");
    form.Next();
    EXPECT_EQ(form.TipText(), "one");
    form.Previous();
    form.Previous();
    EXPECT_EQ(form.TipText(), "two");
    std::vector<bool> reported;
    form.OnShowAtStartupChanged = [&](bool show) { reported.push_back(show); };
    EXPECT_TRUE(form.ShowAtStartupBox()->isChecked());
    // The box starts checked, from the constructor's last argument, so one click clears it and
    // must report false exactly once.
    form.ShowAtStartupBox()->click();
    EXPECT_EQ(reported, std::vector<bool>{false});
}

// Records what the windows ask the help to open instead of opening it.
class HelpRequests : public ::testing::Test {
protected:
    std::vector<THelpTopic> Asked;
    THelpOpener Previous;

    void SetUp() override {
        Previous = SetHelpOpener([this](THelpTopic topic, const std::string&, QWidget*) { Asked.push_back(topic); });
    }
    // The recorder captures this fixture, so it must be gone before the fixture is destroyed.
    void TearDown() override { SetHelpOpener(std::move(Previous)); }

    // Shows `window`, presses F1 in it and returns what was asked.
    std::vector<THelpTopic> PressF1(QWidget& window) {
        Asked.clear();
        window.show();
        window.activateWindow();
        // A window shortcut fires only in the active window, and activation may arrive later
        // through the event loop; a key sent too early would ask for nothing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_F1);
        window.hide();
        return Asked;
    }
    std::vector<THelpTopic> Click(QAbstractButton* button) {
        Asked.clear();
        EXPECT_NE(button, nullptr);
        // A missing button is recorded as a failure and gives an empty list, so the rest of the
        // test can still run.
        if (button != nullptr) button->click();
        return Asked;
    }
};

TEST_F(HelpRequests, F1AndTheHelpButtonOfEachDialogAskForItsPage) {
    using TTopics = std::vector<THelpTopic>;
    QDialog plain;
    RegisterHelpPage(plain, htSettings);
    EXPECT_EQ(PressF1(plain), TTopics{htSettings});

    TMessageDlgForm message("Text", mtError, {mbOK, mbHelp}, "Heading", htExport, false);
    message.show();
    // The help context given to the message, htExport, is what both its Help button and F1 must
    // ask for.
    EXPECT_EQ(Click(message.findChild<QPushButton*>("Help")), TTopics{htExport});
    EXPECT_TRUE(message.isVisible()) << "Help leaves the message open";
    EXPECT_EQ(PressF1(message), TTopics{htExport});
    // Context 0 is htContents, so a message without a page of its own still answers F1, even with
    // no Help button.
    TMessageDlgForm withoutContext("Text", mtInformation, {mbOK}, "Heading", 0, false);
    EXPECT_EQ(PressF1(withoutContext), TTopics{htContents});

    TAutoSaveDialog autosave("Project", {"http://www.example.org/"}, "/tmp/project.tsw");
    QPushButton* autosaveHelp = nullptr;
    for (QPushButton* button : autosave.findChildren<QPushButton*>()) {
        // The text includes the mnemonic's ampersand. If no button matches, the pointer stays null
        // and Click reports it.
        if (button->text() == "&Help") autosaveHelp = button;
    }
    EXPECT_EQ(Click(autosaveHelp), TTopics{htProjectSecurity});
    EXPECT_EQ(PressF1(autosave), TTopics{htProjectSecurity});
    autosave.reject();

    TIntegrationActForm links;
    EXPECT_EQ(Click(links.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)), TTopics{htNextStep});
}

TEST_F(HelpRequests, TheMainWindowOpensContentsAndOneTipsWindow) {
    TQtMainLoop loop;
    TTempDir config;
    TOvelOptions options(&loop, config.Path().string());
    TProjectServices services;
    services.Loop = &loop;
    services.Options = &options;
    TMainForm main(services);
    // Drops whatever was asked while the main window was being built, so that only the command's
    // request is compared.
    Asked.clear();
    main.Command("HelpHelp")->trigger();
    EXPECT_EQ(Asked, std::vector<THelpTopic>{htContents});

    main.Command("TipsAction")->trigger();
    TTipsForm* tips = main.Tips();
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(tips->isVisible());
    EXPECT_FALSE(tips->TipText().isEmpty());
    main.Command("TipsAction")->trigger();
    EXPECT_EQ(main.Tips(), tips) << "one tips window";
    // The box is the setting, and the setting reaches config.dat.
    ASSERT_TRUE(options.ShowTipsAtStartup());
    tips->ShowAtStartupBox()->click();
    EXPECT_FALSE(options.ShowTipsAtStartup());
    ASSERT_EQ(options.SaveOptions(), kOptionsOk);
    // A second options object on the same folder shows that the value went through the file and
    // was not just kept in memory.
    TOvelOptions reread(&loop, config.Path().string());
    reread.LoadOptions();
    EXPECT_FALSE(reread.ShowTipsAtStartup());
    tips->close();
    // The main window may let go of the closed tips window only once events are processed, so the
    // test waits on the loop.
    EXPECT_TRUE(WaitOnLoop([&]() { return main.Tips() == nullptr; }));
}

using QuickHelpDock = testing::TMainWindowTest;

TEST_F(QuickHelpDock, IsOneDockBesideTheWorkThatKeepsHelpPagesInIt) {
    TMainForm& main = *Main;
    main.Command("HelpQuickHelp")->trigger();
    TQuickHelpMainForm* help = main.QuickHelp();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), "Quick help");
    EXPECT_EQ(main.dockWidgetArea(help), Qt::RightDockWidgetArea);
    EXPECT_EQ(help->Location(), HelpPageURL(htQuickHelp));
    EXPECT_EQ(help->Browser()->documentTitle(), "Quick help");
    EXPECT_TRUE(help->Browser()->toPlainText().contains("Start a project.")) << help->Browser()->toPlainText().toStdString();
    EXPECT_EQ(help->StatusBar()->currentMessage(), "Quick help");

    // A link to another page opens it in the dock.
    emit help->Browser()->anchorClicked(QUrl(QStringLiteral("export.html")));
    // The link is relative; it must be resolved to the full file URL of the export page.
    EXPECT_EQ(help->Location(), HelpPageURL(htExport));
    EXPECT_TRUE(help->Browser()->toPlainText().contains("Export"));

    main.Command("HelpQuickHelp")->trigger();
    EXPECT_EQ(main.QuickHelp(), help) << "one quick-help window";
    help->close();
    EXPECT_TRUE(WaitOnLoop([&]() { return main.QuickHelp() == nullptr; }));
    main.Command("HelpQuickHelp")->trigger();
    ASSERT_NE(main.QuickHelp(), nullptr);
    // The dock was closed while showing the export page. Opened again, it starts from the quick
    // help page and does not return to the last one.
    EXPECT_EQ(main.QuickHelp()->Location(), HelpPageURL(htQuickHelp));
}

#ifdef TESSARINE_WEBENGINE
TEST(HelpWindow, ShowsHelpPagesInAWindowOfItsOwnerAndSendsOtherLinksOutside) {
    QDialog owner;
    owner.setModal(true);
    owner.show();
    // No recorder is installed in this test, so the request takes the real path through ShowPage,
    // with the modal dialog as owner.
    OpenHelp(htSettings, &owner, "proxy");
    auto* window = owner.findChild<THelpWindow*>();
    ASSERT_NE(window, nullptr) << "the help window belongs to the dialog that asked, so the dialog does not block it";
    EXPECT_TRUE(window->isVisible());
    // The page loads asynchronously, and its title shows that it has arrived. The scripts below
    // need the loaded document.
    ASSERT_TRUE(WaitOnLoop([&]() { return window->windowTitle() == "Settings - Tessarine Help"; }))
        << window->windowTitle().toStdString();
    EXPECT_EQ(window->Location(), HelpPageURL(htSettings, "proxy"));

    // The page takes the program's palette.
    QString theme;
    window->View()->page()->runJavaScript(QStringLiteral("document.documentElement.dataset.theme"),
                                          [&](const QVariant& value) { theme = value.toString(); });
    // The script's result comes later through the callback; until then the string is empty.
    ASSERT_TRUE(WaitOnLoop([&]() { return !theme.isEmpty(); }));
    // Lightness runs from 0 to 255, so 128 parts dark palettes from light ones: 127 expects
    // "dark", 128 "light".
    EXPECT_EQ(theme, QApplication::palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light");

    // A link to the web goes to the desktop; a link between pages stays here.
    std::vector<QUrl> outside;
    // Replaced before the first click, so that the web address is recorded here.
    window->OpenOutside = [&](const QUrl& url) { outside.push_back(url); };
    const auto click = [&](const char* href) {
        // Adds a link element to the loaded page and clicks it, so the request comes from the page
        // itself and not from a call to Navigate.
        window->View()->page()->runJavaScript(
            QStringLiteral("var a = document.createElement('a'); a.href = '%1'; document.body.appendChild(a); a.click();")
                .arg(QLatin1String(href)));
    };
    click("https://www.example.org/");
    ASSERT_TRUE(WaitOnLoop([&]() { return !outside.empty(); }));
    EXPECT_EQ(outside, std::vector<QUrl>{QUrl("https://www.example.org/")});
    click("export.html");
    // The new title shows that this same window followed the link between pages.
    ASSERT_TRUE(WaitOnLoop([&]() { return window->windowTitle() == "Export - Tessarine Help"; }));

    owner.close();
}
#endif

}  // namespace
}  // namespace tessarine
