// Ctrl-C during a mirror, then resume: the built tessarine-cli runs as a
// child process and gets a real SIGINT once some pages are down.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "cli/cli_test_support.h"
#include "testsupport/fixture_server.h"
#include "testsupport/fixture_site.h"

extern char** environ;

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RunCliCaptured;
using tessarine::testing::ReadFileBytes;
using tessarine::testing::TFixtureServer;
using tessarine::testing::TFixtureSite;
using tessarine::testing::TFixtureSiteShape;
using tessarine::testing::WaitFor;

class InterruptAndResume : public testing::CliTest {};

// The program in the build tree of this test program (which is built in the
// top folder, the program in cli/).
fs::path CliProgram() {
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    for (const fs::path& candidate : {here / "cli" / "tessarine-cli", here / "tessarine-cli"}) {
        if (fs::exists(candidate)) return candidate;
    }
    return here / "cli" / "tessarine-cli";
}

// A child process running tessarine-cli with the test's environment, its
// output going to files.
class TCliProcess {
public:
    TCliProcess(const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile) {
        std::vector<std::string> argv = {CliProgram().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int failed = posix_spawn(&Pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) Pid_ = -1;
    }
    ~TCliProcess() {
        if (Pid_ > 0 && !Exited_) {
            ::kill(Pid_, SIGKILL);
            ::waitpid(Pid_, nullptr, 0);
        }
    }
    bool Started() const { return Pid_ > 0; }
    void Signal(int signal) { ::kill(Pid_, signal); }
    // The exit code, or -1 when it has not ended within `timeout` (or died of a signal).
    int Wait(std::chrono::milliseconds timeout) {
        int status = 0;
        const bool ended = WaitFor([&] { return ::waitpid(Pid_, &status, WNOHANG) == Pid_; }, timeout);
        if (!ended) return -1;
        Exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t Pid_ = -1;
    bool Exited_ = false;
};

std::set<std::string> ReadyURLs(const std::string& file) {
    const auto run = RunCliCaptured({"list", file, "--status", "ready"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    std::set<std::string> urls;
    size_t start = 0;
    while (start < run.Out.size()) {
        const size_t end = run.Out.find('\n', start);
        const std::string line = run.Out.substr(start, end - start);
        const size_t tab = line.find('\t');
        urls.insert(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
        start = end + 1;
    }
    return urls;
}

TEST_F(InterruptAndResume, MirrorInterruptedWithCtrlCAndResumedEndsLikeAnUninterruptedOne) {
    ASSERT_TRUE(fs::exists(CliProgram())) << CliProgram() << " is built with the tests (target tessarine-cli)";
    TFixtureServer main;
    TFixtureServer other;
    TFixtureSiteShape shape;
    shape.SubFolders = 2;
    shape.FolderDepth = 3;
    shape.PagesPerFolder = 3;
    shape.Delay = 40ms;
    TFixtureSite site(main, &other, shape);
    const std::vector<std::string> options = {"--threads", "2", "--fetches-per-tick", "0", "--retries", "0",
                                              "--level", "3"};

    const std::string whole = File("whole.tsw");
    std::vector<std::string> args = {"mirror", site.StartURL(), "-o", whole, "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(RunCliCaptured(args).Code, 0);
    const std::set<std::string> expected = ReadyURLs(whole);
    ASSERT_GT(expected.size(), 30u);

    main.ResetRecords();
    other.ResetRecords();
    const std::string part = File("part.tsw");
    args = {"mirror", site.StartURL(), "-o", part};
    args.insert(args.end(), options.begin(), options.end());
    TCliProcess child(args, Home / "out.txt", Home / "err.txt");
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(WaitFor([&] { return main.RequestCount() >= 8; }, 30s));
    child.Signal(SIGINT);
    ASSERT_EQ(child.Wait(60s), 130) << ReadFileBytes(Home / "err.txt");
    EXPECT_NE(ReadFileBytes(Home / "out.txt").find("Resume with: tessarine-cli resume " + part), std::string::npos)
        << ReadFileBytes(Home / "out.txt");
    const std::set<std::string> before = ReadyURLs(part);
    ASSERT_FALSE(before.empty());
    ASSERT_LT(before.size(), expected.size()) << "the interrupt came before the end";

    main.ResetRecords();
    other.ResetRecords();
    std::vector<std::string> resume = {"resume", part, "--quiet"};
    resume.insert(resume.end(), options.begin(), options.end());
    const auto resumed = RunCliCaptured(resume);
    ASSERT_EQ(resumed.Code, 0) << resumed.Err;
    EXPECT_EQ(ReadyURLs(part), expected);
    for (TFixtureServer* server : {&main, &other}) {
        for (const auto& request : server->Requests()) {
            EXPECT_FALSE(before.count(server->URL(request.Target))) << "fetched again: " << request.Target;
        }
    }
}

}  // namespace
}  // namespace tessarine::cli
