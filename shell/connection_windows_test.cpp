#include "shell/connection_windows.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "options/options_test_env.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"

namespace tessarine {
namespace {

template <class Form>
Form* VisibleWindow() {
    // The tests hold no pointer to the forms, so they look them up among the application's
    // top-level widgets while one is open; null means none of this type is visible.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<Form*>(widget); form != nullptr && form->isVisible()) return form;
    }
    return nullptr;
}

class ConnectionWindows : public ::testing::Test {
protected:
    ConnectionWindows() {
        // Really terminating would take the test program down, so getting here counts as a
        // failure.
        Options.InternetDisconnect().TerminateApplication = [] { ADD_FAILURE() << "terminate in a test"; };
        Options.OnShutDown = [this](TOvelOptions&) { ++Ended; };
        Options.OnAskIfDownloads = [](TOvelOptions&, bool& inProgress) { inProgress = false; };
    }
    // nmcli answers: the configured connections, none active, and "up"
    // through `up` (on the dial's worker thread).
    void FakeNetworkManager(std::function<TProgramResult()> up) {
        Options.InternetDialUp().Dialer().NetworkManager().SetRunner([up](const TProgramRun& run) {
            TProgramResult result;
            result.Started = true;
            result.ExitCode = 0;
            const auto has = [&run](const char* word) {
                return std::find(run.Argv.begin(), run.Argv.end(), word) != run.Argv.end();
            };
            if (has("up")) return up();
            if (!has("--active")) result.Output = "Home DSL\n";
            return result;
        });
    }

    testing::TOptionsTestEnvironment Env;
    TQtMainLoop Loop;
    TOvelOptions Options{&Loop, Env.ConfigFolder()};
    int Ended = 0;
};

TEST_F(ConnectionWindows, CountdownOnATestClockBeepsThenCancelStopsTheShutDownAndTimingOutRunsItOnce) {
    struct TCase {
        const char* Name;
        int CancelAfterTicks;  // -1: never
        int ShutDowns;
        std::vector<int> Beeps;
    };
    const TCase cases[] = {
        {"cancelled", 3, 0, {29, 28, 27}},
        {"timed out", -1, 1, {29, 28, 27, 26, 25, 24, 23, 22, 21}},
    };
    // Both rows share one Options, so the counter is reset and the hooks, which refer to this
    // row's locals, are set again.
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        Ended = 0;
        int shutDowns = 0;
        std::vector<int> beeps;
        std::vector<std::string> shown;
        Options.InternetDisconnect().ShutDownSystem = [&] { ++shutDowns; };
        Options.InternetDisconnect().SetExitWhenDownloadsComplete(true);
        Options.InternetDisconnect().SetShutDownOnExit(true);
        // The test's clock: one second passes per step, until the window ends it.
        InstallConnectionWindows(Options, [&](TOvelCountdown& countdown) {
            auto* form = VisibleWindow<TCountdownForm>();
            EXPECT_NE(form, nullptr);
            if (form == nullptr) return false;
            countdown.OnBeep = [&] { beeps.push_back(countdown.Remaining()); };
            // In the cancelled row, ticks 0 to 2 take the time from 30 to 27 and beep at 29, 28
            // and 27, then tick 3 clicks Cancel. With -1 the click never comes, since tick starts
            // at 0, and the countdown runs out.
            for (int tick = 0; !countdown.Finished(); ++tick) {
                shown.push_back(form->StatusLabel()->text().toStdString());
                if (tick == row.CancelAfterTicks) {
                    form->CancelButton()->click();
                } else {
                    countdown.Tick();
                }
                QApplication::processEvents();
            }
            // The window has to be gone before the runner hands back the result that decides about
            // the shut-down.
            EXPECT_FALSE(form->isVisible());
            return countdown.Result();
        });
        Options.InternetDisconnect().Exit(true);
        EXPECT_EQ(shutDowns, row.ShutDowns);
        EXPECT_EQ(Ended, row.ShutDowns);
        EXPECT_EQ(beeps, row.Beeps);
        // Guards the indexing below; the cancelled row records four texts, for 30, 29, 28 and 27
        // seconds.
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[0], "Time left 30 sec.");
        EXPECT_EQ(shown[2], "Time left 28 sec.");
    }
}

TEST_F(ConnectionWindows, DialingWindowShowsTheConnectionAndCancelEndsTheDial) {
    // Written on the GUI thread and read by the fake nmcli on the worker, hence atomic.
    std::atomic<bool> cancelled{false};
    FakeNetworkManager([&cancelled]() {
        // A line that does not answer until the user gives up (at most 30 s).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cancelled && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        TProgramResult result;
        result.Started = true;
        result.ExitCode = 4;
        result.ErrorOutput = "no carrier";
        return result;
    });
    InstallConnectionWindows(Options);
    TOvelInternetDial& dial = Options.InternetDialUp();
    dial.SetEnabled(true);
    dial.SetConnection("Home DSL");
    dial.SetRetryBrokenConnection(5);
    std::string group;
    std::string status;
    QTimer watch;
    // Dial() blocks this function, so the window is reached from a timer that fires while events
    // are processed during the call.
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        auto* form = VisibleWindow<TDialingForm>();
        if (form == nullptr || form->StatusLabel()->text().isEmpty() || cancelled) return;
        group = form->GroupLabel()->text().toStdString();
        status = form->StatusLabel()->text().toStdString();
        // The click comes before the flag that releases the fake nmcli, so the session is
        // cancelled while the program still runs, not ended by its exit code 4. The flag also
        // keeps later timer ticks from clicking again.
        form->CancelButton()->click();
        cancelled = true;
    });
    watch.start(10);
    EXPECT_FALSE(dial.Dial());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(group, "Connecting to Home DSL");
    EXPECT_EQ(status, "Dialing ...");
    EXPECT_EQ(VisibleWindow<TDialingForm>(), nullptr);
}

}  // namespace
}  // namespace tessarine
