// The single-instance rule between real processes of the program.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "project/project.h"
#include "shell/instance_channel.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TTempDir;
using testing::WaitOnLoop;

class SingleInstance : public ::testing::Test {
protected:
    // Serves as the runtime folder of the started processes; the tests look for the socket and the
    // lock in it. Processes of one test share it and so find each other.
    TTempDir Runtime;
    TTempDir Home;
    std::vector<std::unique_ptr<QProcess>> Running;
    // Standard error so far, by process. It is declared after Running and so destroyed before it;
    // the read handlers write into it, which is why TearDown ends the processes while it still
    // exists.
    std::map<QProcess*, QString> Errors;

    // Leaves access to the owner alone, as a start uses only a folder private to its user.
    void SetUp() override { std::filesystem::permissions(Runtime.Path(), std::filesystem::perms::owner_all); }

    void TearDown() override {
        for (auto& process : Running) {
            process->kill();
            process->waitForFinished(30000);
        }
    }

    // Starts from the test's own environment and redirects the runtime, config, cache and home
    // folders, so that a run neither meets an instance of the real user nor touches that user's
    // settings.
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime.Path().string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((Home.Path() / "config").string()));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString((Home.Path() / "cache").string()));
        environment.insert("HOME", QString::fromStdString(Home.Path().string()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TESSARINE_TRACE_INSTANCE", "1");
        return environment;
    }

    // Returns at once, without waiting for the program to come up. The reference stays good until
    // the test ends: Running holds pointers, so its growth moves no process, and no address in
    // Errors is used twice.
    QProcess& Start(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(Environment());
        QProcess* raw = process.get();
        // Connected before the start, so the first output is caught too. It arrives only while the
        // event loop runs, as in WaitOnLoop.
        QObject::connect(raw, &QProcess::readyReadStandardError, [this, raw]() {
            Errors[raw] += QString::fromLocal8Bit(raw->readAllStandardError());
        });
        process->start(QStringLiteral(TESSARINE_PROGRAM), arguments);
        Running.push_back(std::move(process));
        return *raw;
    }

    // Starts the first instance and waits until it listens.
    QProcess& StartFirst(const QStringList& arguments = {}) {
        // Waits for the trace first, then for the socket file. After a killed instance an old
        // socket file may satisfy the second wait at once, so the trace is what tells there.
        // EXPECT is used because ASSERT cannot return from a function with a result.
        QProcess& first = Start(arguments);
        EXPECT_TRUE(WaitOnLoop([&] { return Errors[&first].contains("first instance"); }, 60s)) << Trace(first);
        EXPECT_TRUE(WaitOnLoop([&] { return std::filesystem::exists(Runtime.Path() / kInstanceSocketName); }, 60s));
        return first;
    }

    // Runs a second start to its end; true when it handed over and ended well.
    bool RunSecond(const QStringList& arguments) {
        QProcess& second = Start(arguments);
        // Waiting on the loop also collects the trace that is searched below. A clean exit alone
        // would not prove a handover, so the trace has to show it as well.
        if (!WaitOnLoop([&] { return second.state() == QProcess::NotRunning; }, 60s)) return false;
        return second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0 &&
               Errors[&second].contains("handed over");
    }

    std::string Trace(QProcess& process) { return Errors[&process].toStdString(); }

    // A small saved project.
    std::string MakeProject(const std::string& name) {
        // Declared before the project, which uses it, so it is destroyed after it. Both are gone
        // when the path is returned, before a started program opens the file.
        TQtMainLoop loop;
        TOvelProject project(loop, (Home.Path() / "work").string());
        project.Engine().ChangeSettings([&](TProjectSettings& s) {
            s.General().SetProjectName(name);
            s.General().SetBaseURL({"http://127.0.0.1:9/"});
        });
        const std::string file = (Home.Path() / (name + ".tsw")).string();
        EXPECT_TRUE(project.SaveAs(file));
        return file;
    }
};

TEST_F(SingleInstance, ASecondStartHandsItsFileOverOnceAndEnds) {
    const std::string file = MakeProject("handed");
    QProcess& first = StartFirst();
    // The streamed text is evaluated only on failure, when the last entry of Running is the second
    // start.
    ASSERT_TRUE(RunSecond({QString::fromStdString(file)})) << Trace(*Running.back());
    const QString opened = QString::fromStdString("message: open " + file + " (opened)");
    ASSERT_TRUE(WaitOnLoop([&] { return Errors[&first].contains(opened); }, 60s)) << Trace(first);

    // The same file again only activates its window; no file only raises it.
    ASSERT_TRUE(RunSecond({QString::fromStdString(file)}));
    const QString activated = QString::fromStdString("message: open " + file + " (activated)");
    ASSERT_TRUE(WaitOnLoop([&] { return Errors[&first].contains(activated); }, 60s)) << Trace(first);
    ASSERT_TRUE(RunSecond({}));
    ASSERT_TRUE(WaitOnLoop([&] { return Errors[&first].contains("message: activate"); }, 60s)) << Trace(first);
    // Counted after the traces of all three handovers have been waited for, so a second opening
    // caused by the repeated file would show up here.
    EXPECT_EQ(Errors[&first].count(opened), 1);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SingleInstance, AnotherUsersMessageIsRefused) {
    // SendAsNobody has to change its user and group, which only root may do.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    QProcess& first = StartFirst();
    const std::filesystem::path socket = Runtime.Path() / kInstanceSocketName;
    // Open the way through the file system, so that only the peer check stands.
    std::filesystem::permissions(Runtime.Path(), std::filesystem::perms::all);
    std::filesystem::permissions(socket, std::filesystem::perms::all);
    // 1 means the connection was made and closed without an answer. A 4 would mean that connecting
    // failed and a 3 that the child could not become the other user; neither would test the
    // refusal.
    EXPECT_EQ(testing::SendAsNobody(socket.string(), std::string(kInstanceTopic) + "\nOpenFile=/etc/passwd"), 1);
    // The instance goes on and still takes its own user's messages (a start
    // uses only a folder that is private to its user).
    std::filesystem::permissions(Runtime.Path(), std::filesystem::perms::owner_all);
    ASSERT_TRUE(RunSecond({}));
    ASSERT_TRUE(WaitOnLoop([&] { return Errors[&first].contains("message: activate"); }, 60s)) << Trace(first);
    // Checked last, after a later message has been handled, so that a trace of the refused one has
    // had time to arrive.
    EXPECT_FALSE(Errors[&first].contains("/etc/passwd"));
}

TEST_F(SingleInstance, TheLockOfAKilledInstanceStopsNoOne) {
    const std::string file = MakeProject("stale");
    QProcess& first = StartFirst();
    // On Unix this is SIGKILL, which the process cannot catch, so it gets no chance to clean up.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(30000));
    // The case under test needs both leftovers; without them the next start would prove nothing
    // about a stale lock.
    ASSERT_TRUE(std::filesystem::exists(Runtime.Path() / kInstanceLockName));
    ASSERT_TRUE(std::filesystem::exists(Runtime.Path() / kInstanceSocketName));

    QProcess& next = StartFirst({QString::fromStdString(file)});
    // The prefix "command line" instead of "message" shows that the new process opened the file
    // itself and did not hand it over.
    const QString opened = QString::fromStdString("command line: open " + file + " (opened)");
    EXPECT_TRUE(WaitOnLoop([&] { return Errors[&next].contains(opened); }, 60s)) << Trace(next);
    // And it is the instance a later start hands over to.
    ASSERT_TRUE(RunSecond({}));
    EXPECT_TRUE(WaitOnLoop([&] { return Errors[&next].contains("message: activate"); }, 60s)) << Trace(next);
}

}  // namespace
}  // namespace tessarine
