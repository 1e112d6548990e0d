/*
 * Gets one password from the user by the first means at hand: the terminal, a desktop dialog, or a
 * plain line of standard input. Each path returns the text without its line end, or none when the
 * user gave up. An empty password is a real answer and differs from none. Prompts go to standard
 * error, which leaves standard output to the caller.
 */
#include "export/viewer_password.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "foundation/run_program.h"

namespace tessarine {
namespace {

std::string Prompt(const std::string& title, bool again) {
    std::string text = again ? "Wrong password. " : "";
    text += "\"" + title + "\" is protected. Password: ";
    return text;
}

void StripLineEnd(std::string& line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

// Reads a byte at a time so that nothing past the line end is consumed; a second attempt on a pipe
// then finds the next line. A signal only restarts the read. At end of input a partial line still
// counts, but nothing at all gives none.
std::optional<std::string> ReadLine(int fd) {
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n') return line;
        line += c;
    }
}

std::optional<std::string> AskOnTerminal(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    termios saved{};
    // Fails when the settings cannot be read; echo is then left alone and nothing is restored
    // later.
    const bool hide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::optional<std::string> line = ReadLine(STDIN_FILENO);
    if (hide) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the cursor is moved to a new line here.
    std::cerr << '\n';
    if (line) StripLineEnd(*line);
    return line;
}

// Runs a dialog program and returns what it printed; none when it failed or
// the user cancelled it.
std::optional<std::string> RunDialog(const std::string& program, const std::vector<std::string>& arguments) {
    TProgramRun run;
    run.Argv.push_back(program);
    run.Argv.insert(run.Argv.end(), arguments.begin(), arguments.end());
    run.CaptureOutput = true;
    TProgramResult result = RunProgram(run);
    if (!result.Started || result.ExitCode != 0) return std::nullopt;
    StripLineEnd(result.Output);
    return std::move(result.Output);
}

// A variable that is set but empty counts as no session.
bool HasDesktop() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

// Once a dialog program is found its answer is final: cancelling zenity does not lead on to
// kdialog or standard input. Those follow only when a program is not installed.
std::optional<std::string> AskViewerPassword(const std::string& title, bool again) {
    const std::string prompt = Prompt(title, again);
    if (::isatty(STDIN_FILENO)) return AskOnTerminal(prompt);
    if (HasDesktop()) {
        if (const std::string zenity = FindProgram("zenity"); !zenity.empty()) {
            return RunDialog(zenity, {"--password", "--title=" + title});
        }
        if (const std::string kdialog = FindProgram("kdialog"); !kdialog.empty()) {
            return RunDialog(kdialog, {"--title", title, "--password", prompt});
        }
    }
    std::cerr << prompt << std::flush;
    std::optional<std::string> line = ReadLine(STDIN_FILENO);
    std::cerr << '\n';
    if (line) StripLineEnd(*line);
    return line;
}

}  // namespace tessarine
