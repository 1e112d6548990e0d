/*
 * Tests the update dialog at two levels against a local fixture server: alone, over a project
 * filled by hand, and through the main window's command, over a crawled project. The server's
 * answers decide the outcome, so a test sets its routes, starts the update, runs the loop until a
 * visible condition holds and only then reads rows, labels and results. The loop has to run in
 * between, because the checks report back through it.
 */
#include "shell/update_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "checker/document_updater.h"
#include "engine/download.h"
#include "shell/main_form.h"
#include "shell/main_window_fixture.h"
#include "shell/message_dialog.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "testsupport/fixture_server.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TDialogAnswerer;
using testing::TFixtureRequest;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::WaitOnLoop;

// An answer that stays open until the server stops, which keeps a check running for as long as a
// test needs to press a button during it.
TFixtureResponse Hanging() {
    TFixtureResponse response;
    response.HangUntilStopped = true;
    return response;
}

// Adds a downloaded file `name` of `size` bytes to the project.
void AddReady(TOvelDownload& engine, const TFixtureServer& server, const std::string& name, int32_t size) {
    // The name is resolved against the server's root, so "same.txt" becomes the route "/same.txt".
    // The link enters as already downloaded, without any request, and `size` is what the check
    // later compares with.
    auto link = std::make_unique<TOvelLink>(server.URL("/"));
    link->SetRawLink(name);
    link->SetSize(size);
    engine.AddRestoredLink(std::move(link), kStatusReady);
}

// Reads the first column in display order, so comparisons with it also fix the order of the rows.
QStringList Rows(const QTreeWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) rows << list.topLevelItem(i)->text(0);
    return rows;
}

class UpdateDialog : public ::testing::Test {
protected:
    // The order of the members matters: the engine holds on to the loop, so the loop is declared
    // first and destroyed last.
    TQtMainLoop Loop;
    TFixtureServer Server;
    TOvelDownload Engine{Loop};

    void SetUp() override {
        // Two threads let a check that hangs and one that finishes run side by side.
        Engine.ChangeSettings([&](TProjectSettings& s) {
            s.System().SetThreadsCount(2);
            s.System().SetFetchesPerTick(0);
        });
        // Stored as 5 bytes long: the server's answer decides.
        Server.Route("/changed.txt", TFixtureResponse::Text("text/plain", "now longer"));
        // "same!" is exactly the 5 bytes stored for the link, so it counts as unchanged; "now
        // longer" has 10.
        Server.Route("/same.txt", TFixtureResponse::Text("text/plain", "same!"));
        Server.Route("/hang.txt", Hanging());
    }
};

TEST_F(UpdateDialog, ListsEveryFileAndEndsOkWithTheModifiedOne) {
    AddReady(Engine, Server, "changed.txt", 5);
    AddReady(Engine, Server, "same.txt", 5);
    const QString changed = QString::fromStdString(Server.URL("/changed.txt"));
    TUpdateOnDownloadForm dialog(Loop, Engine, nullptr);
    EXPECT_EQ(Rows(*dialog.ProgressList()), (QStringList{changed, QString::fromStdString(Server.URL("/same.txt"))}));
    // The label counts checks of a started update, so it reads 0 of 0 here although two rows are
    // already listed.
    EXPECT_EQ(dialog.CompletedLabel()->text(), "0 of 0 items are completed");
    EXPECT_EQ(dialog.height(), TUpdateOnDownloadForm::kCollapsedHeight);
    dialog.DetailsButton()->click();
    EXPECT_EQ(dialog.height(), TUpdateOnDownloadForm::kExpandedHeight);
    EXPECT_TRUE(dialog.DetailsShown());

    // open() returns at once, unlike exec(), which leaves the test to run the loop and to read the
    // dialog after it has closed.
    dialog.open();
    ASSERT_TRUE(WaitOnLoop([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), mrOk);
    // A row leaves this list when its check completes, so a full run ends with it empty, and the
    // unchanged file appears in neither list.
    EXPECT_EQ(Rows(*dialog.ProgressList()), QStringList());
    EXPECT_EQ(Rows(*dialog.ChangesList()), QStringList{"\"" + changed + "\" (modified)"});
    EXPECT_EQ(dialog.CompletedLabel()->text(), "2 of 2 items are completed");
    EXPECT_EQ(dialog.Bar()->maximum(), 2);
    EXPECT_EQ(dialog.Bar()->value(), 2);
    EXPECT_TRUE(dialog.SkipButton()->isHidden());
    EXPECT_EQ(dialog.CancelButton()->text(), "&Done");
    // One request for each of the two links: finding a change does not fetch the file a second
    // time.
    EXPECT_EQ(Server.RequestCount(), 2u);
}

TEST_F(UpdateDialog, StoppingKeepsTheResultsFoundAndClosesWithTheButtonsResult) {
    struct Case {
        const char* Button;
        int Result;
        TUpdateModalResult Update;
    };
    for (const Case& c : {Case{"skip", mrIgnore, umrIgnore}, Case{"cancel", mrCancel, umrCancel}}) {
        SCOPED_TRACE(c.Button);
        // A fresh engine for each case hides the fixture's one, so the second case does not start
        // with the links and results of the first.
        TOvelDownload engine(Loop);
        engine.ChangeSettings([&](TProjectSettings& s) {
            s.System().SetThreadsCount(2);
            s.System().SetFetchesPerTick(0);
        });
        AddReady(engine, Server, "changed.txt", 5);
        AddReady(engine, Server, "hang.txt", 5);
        // A stopped check leaves its request hanging at the server until the end.
        const int hanging = Server.Active();
        TUpdateOnDownloadForm dialog(Loop, engine, nullptr);
        dialog.open();
        // Both conditions are needed before the click: one result already found and the other
        // check still open. If the first case left one request hanging, the second waits for two
        // active ones.
        ASSERT_TRUE(WaitOnLoop(
            [&] { return dialog.ChangesList()->topLevelItemCount() == 1 && Server.Active() == hanging + 1; }));
        EXPECT_TRUE(dialog.SkipButton()->isEnabled());
        EXPECT_TRUE(dialog.CancelButton()->isEnabled());
        (std::string(c.Button) == "skip" ? dialog.SkipButton() : dialog.CancelButton())->click();
        // Nothing runs the loop between the click and this line, so the button itself must stop
        // the update and close the dialog.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.Result);
        EXPECT_EQ(TUpdateOnDownloadForm::UpdateResultOf(dialog.result()), c.Update);
        EXPECT_EQ(dialog.Updater().State(), TMSCancelled);
        EXPECT_EQ(dialog.ChangesList()->topLevelItemCount(), 1);
        // Only changed.txt was checked to the end; the stopped check of hang.txt must not count as
        // one.
        EXPECT_EQ(dialog.Updater().CheckedLinks().Count(), 1);
    }
}

// The main window's "&Update" on a project crawled from the fixture server.
class UpdateCommand : public testing::TMainWindowTest {
protected:
    // Counts real downloads of one path. Requests with another method are left out, so a check
    // made without GET does not disturb the numbers expected below.
    static size_t Gets(const TFixtureServer& server, const std::string& path) {
        size_t gets = 0;
        for (const TFixtureRequest& request : server.Requests()) {
            if (request.Method == "GET" && request.Path == path) ++gets;
        }
        return gets;
    }
};

TEST_F(UpdateCommand, RequeuesTheModifiedFileOrSaysNothingChangedOrThatTheServerFailed) {
    struct Case {
        const char* Name;
        bool Change;
        bool Unreachable;
    };
    for (const Case& c : {Case{"modified", true, false}, Case{"unchanged", false, false},
                          Case{"unreachable", false, true}}) {
        SCOPED_TRACE(c.Name);
        // Each case has its own server, since one of them stops it and another replaces a route.
        TFixtureServer server;
        server.Route("/index.html", TFixtureResponse::Html("<html><body><a href=\"a.html\">a</a></body></html>"));
        server.Route("/a.html", TFixtureResponse::Html("<p>first</p>"));
        TWWWDocForm& window = Main->NewProjectWithLinks({"URLCount=1", "URL0=" + server.URL("/index.html")}, true);
        TOvelDownload& engine = window.Engine();
        // The window's command state follows the engine's end a moment later.
        ASSERT_TRUE(WaitOnLoop([&] {
            return engine.State() == edsReady && engine.Ready().Count() == 2 &&
                   Main->Command("DownloadUpdate")->isEnabled();
        }));
        const std::string a = server.URL("/a.html");
        const std::string second = "<p>second, and longer</p>";
        // Replaced only after the crawl, so the project still holds the 12 bytes of "<p>first</p>"
        // while the server now offers 25.
        if (c.Change) server.Route("/a.html", TFixtureResponse::Html(second));
        if (c.Unreachable) server.Stop();

        // Leaves the update's dialog alone (it closes by itself) and answers the message.
        int updateDialogs = 0;
        // Starts true and turns false for good at the first sighting of an enabled command.
        bool commandsOffWhileChecking = true;
        QStringList messages;
        // Must exist before the command is triggered, because trigger() returns only after the
        // dialogs are gone. It is called again and again while a dialog is open, so
        // `updateDialogs` counts sightings, not dialogs.
        TDialogAnswerer answerer([&](QWidget& dialog) {
            if (auto* update = qobject_cast<TUpdateOnDownloadForm*>(&dialog)) {
                ++updateDialogs;
                commandsOffWhileChecking = commandsOffWhileChecking && !Main->Command("DownloadResume")->isEnabled() &&
                                           !Main->Command("DownloadUpdate")->isEnabled();
                if (updateDialogs > 1500) update->CancelButton()->click();  // stuck: end the test
            } else if (auto* box = qobject_cast<TMessageDlgForm*>(&dialog)) {
                messages << box->findChild<QLabel*>("message")->text();
                box->Buttons().front()->click();
            } else {
                // An unexpected dialog is closed, or it would block the command.
                dialog.close();
            }
        });
        Main->Command("DownloadUpdate")->trigger();
        // Without a sighting, the flag checked next would still hold its initial true and prove
        // nothing.
        EXPECT_GE(updateDialogs, 1);
        EXPECT_TRUE(commandsOffWhileChecking);

        if (c.Change) {
            // Downloaded again, with its new size.
            ASSERT_TRUE(WaitOnLoop([&] {
                // The ready state alone could still be that of the first crawl; the second GET
                // shows that the file was fetched again.
                return Gets(server, "/a.html") == 2 && engine.State() == edsReady && engine.Ready().Count() == 2 &&
                       Main->Command("DownloadResume")->isEnabled();
            }));
            // Looked up by address, since downloading again may have moved the link to another
            // row. The assertion keeps -1 from reaching Get().
            const int at = engine.Ready().IndexOfURL(a);
            ASSERT_GE(at, 0);
            EXPECT_EQ(engine.Ready().Get(at)->Size(), static_cast<int32_t>(second.size()));
            EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        } else if (c.Unreachable) {
            // Nothing was checked: the user is told, the copy stays.
            ASSERT_EQ(messages.size(), 1);
            // The two files are index.html and a.html.
            EXPECT_TRUE(messages[0].startsWith("2 downloaded file(s) could not be checked")) << messages[0].toStdString();
            ASSERT_TRUE(WaitOnLoop(
                [&] { return engine.State() == edsReady && Main->Command("DownloadResume")->isEnabled(); }));
            EXPECT_EQ(engine.Ready().Count(), 2);
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(
                "Tessarine has found no files that were modified since last download or update operation."));
            EXPECT_TRUE(messages[0].endsWith("Your copy of the website is up to date."));
            // The single GET is the one from the crawl.
            EXPECT_EQ(Gets(server, "/a.html"), 1u);
            EXPECT_EQ(engine.Queue().Count(), 0);
            EXPECT_EQ(engine.Ready().Count(), 2);
        }
        EXPECT_TRUE(Main->Command("DownloadResume")->isEnabled());
        EXPECT_TRUE(Main->Command("DownloadUpdate")->isEnabled());
    }
}

}  // namespace
}  // namespace tessarine
