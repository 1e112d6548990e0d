/*
 * Runs the serve command inside the test process and checks its exit code, its two output streams
 * and an answer fetched over a real socket. Calls that must fail return by themselves and are run
 * one after another from a table. The serving case puts the command on a second thread, polls its
 * shared output until the prompt appears, takes the port from the printed URL and requests the
 * start page. A SIGINT sent to the process itself then ends the command, and the thread has to be
 * joined before its exit code and last log lines are checked.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "cli/cli_test_support.h"
#include "project/project.h"

namespace tessarine::cli {
namespace {

using namespace std::chrono_literals;
using testing::CliTest;
using testing::RunCliCaptured;

// A string stream that one thread writes while another reads it.
class TSharedText : public std::stringbuf {
public:
    // Returns a copy made under the lock, so the caller can search it while the command goes on
    // writing.
    std::string Text() {
        std::lock_guard lock(Mutex_);
        return str();
    }

protected:
    int_type overflow(int_type c) override {
        std::lock_guard lock(Mutex_);
        return std::stringbuf::overflow(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(Mutex_);
        return std::stringbuf::xsputn(s, n);
    }

private:
    std::recursive_mutex Mutex_;  // xsputn of the base class calls overflow
};

// The text after `label` up to the end of its line, or empty.
std::string LineValue(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return {};
    const size_t begin = at + label.size();
    // On a last line without a newline, find gives npos and the count becomes huge; substr cuts it
    // at the end of the text.
    return text.substr(begin, text.find('\n', begin) - begin);
}

// Sends one request and reads until the server closes the connection, which "Connection: close"
// asks for; without that, recv could wait on a kept-open connection. A failed connect or an
// incomplete send gives an empty string, which then fails the caller's check of the text.
std::string Get(uint16_t port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by the other side into an error result; a SIGPIPE
        // would end the whole test program.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
        }
    }
    ::close(fd);
    return answer;
}

class ServeCommand : public CliTest {
protected:
    // A saved project with one start URL and nothing downloaded.
    std::string MakeProject() {
        const std::string file = File("site.tsw");
        TEventLoop loop;
        TOvelProject project(loop, (Home / "work").string());
        project.Engine().ChangeSettings([&](TProjectSettings& s) { s.General().SetBaseURL({"http://www.example.com/start.html"}); });
        // EXPECT and not ASSERT, since ASSERT macros return without a value and do not compile in
        // a function that returns a string.
        EXPECT_TRUE(project.SaveAs(file));
        return file;
    }
};

TEST_F(ServeCommand, WrongUseAndFilesThatCannotBeServedAreReported) {
    const std::string file = MakeProject();
    // Hold a port, so that asking for it fails.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one at bind, and getsockname below reads back
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string heldPort = std::to_string(ntohs(address.sin_port));

    // One call with its expected exit code and a piece of its error text: 2 for wrong use, 1 for a
    // missing file or a port that is taken.
    struct TCase {
        std::vector<std::string> Args;
        int Code;
        std::string Err;
    };
    for (const TCase& c : std::vector<TCase>{
             {{"serve"}, 2, "give one project file"},
             {{"serve", file, "--port", "0"}, 2, "--port"},
             {{"serve", File("none.tsw")}, 1, "no such project file"},
             {{"serve", file, "--port", heldPort}, 1, "no port available to start the internal server (port " + heldPort},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const testing::TCliRun run = RunCliCaptured(c.Args);
        EXPECT_EQ(run.Code, c.Code);
        EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
    }
    ::close(held);
}

TEST_F(ServeCommand, ServesUntilInterruptedAndLogsEachRequest) {
    const std::string file = MakeProject();
    // The buffers and streams outlive the command thread because every way out of the test after
    // its start passes a join, or would have to if a new one were added.
    TSharedText outText;
    TSharedText errText;
    std::ostream out(&outText);
    std::ostream err(&errText);
    // -1 is none of the command's exit codes and means "still running", so the wait below also
    // ends early when the command gives up.
    std::atomic<int> code = -1;
    std::thread command([&] { code = RunCli({"serve", file}, out, err); });

    const bool serving = tessarine::testing::WaitFor(
        [&] { return errText.Text().find("Press Ctrl-C") != std::string::npos || code != -1; }, 20s);
    // Read after the prompt was seen: the command writes the URLs before the prompt, so both lines
    // are in this copy.
    const std::string printed = outText.Text();
    if (!serving || code != -1) {
        // A command that still runs is stopped first, then joined. The join must precede FAIL,
        // which returns from the test: destroying a joinable std::thread terminates the program.
        if (code == -1) ::kill(::getpid(), SIGINT);
        command.join();
        FAIL() << "not serving: " << code << "\n" << printed << errText.Text();
    }
    const std::string base = LineValue(printed, " at ");
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << printed;
    EXPECT_EQ(LineValue(printed, "Start page: "), base + "http://www.example.com/start.html");
    const uint16_t port = static_cast<uint16_t>(std::stoi(base.substr(17)));
    // Nothing was downloaded, so the server answers with its own notice, yet with status 200, as
    // the log line checked below shows.
    const std::string answer = Get(port, "/http://www.example.com/start.html");
    EXPECT_NE(answer.find("Page not available offline"), std::string::npos) << answer;

    ::kill(::getpid(), SIGINT);
    command.join();
    EXPECT_EQ(code, 0);
    EXPECT_NE(errText.Text().find("127.0.0.1 GET /http://www.example.com/start.html 200 "), std::string::npos)
        << errText.Text();
    EXPECT_NE(errText.Text().find("Stopped."), std::string::npos);
}

}  // namespace
}  // namespace tessarine::cli
