// The executable export: the e-book program copied alone into an empty
// folder serves the exported pages on 127.0.0.1, the same pages as the
// folder export with their links numbered; with a password, only to who
// knows it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "export/crawled_project_fixture.h"
#include "export/ebook_archive.h"
#include "export/ebook_signature.h"
#include "export/export_test_util.h"
#include "testsupport/http_get.h"

// POSIX leaves this declaration to the program; posix_spawn below passes the test's own
// environment on to the viewer.
extern char** environ;

namespace tessarine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpGet;
using testing::THttpGetResult;

// The e-book program run by a test, with pipes to its input and output.
class TViewerProcess {
public:
    explicit TViewerProcess(const std::vector<std::string>& arguments) {
        int input[2];
        int output[2];
        // O_CLOEXEC closes the four original descriptors in the child, while the copies made by
        // dup2 below stay open. Otherwise the child would hold the writing end of its own input
        // and could never see that input end.
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<char*> argv;
        // The pointers lead into `arguments`, which outlives the spawn call. The first one must be
        // a path, since posix_spawn does not search $PATH.
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&Pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        Input_ = input[1];
        Output_ = output[0];
        if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
    }
    // A test that stops early on a failed assertion still leaves no running viewer and no zombie
    // behind. After a successful Stop, Pid_ is -1, so a process number that the system has reused
    // is not killed.
    ~TViewerProcess() {
        if (Pid_ > 0) {
            ::kill(Pid_, SIGKILL);
            ::waitpid(Pid_, nullptr, 0);
        }
        if (Input_ >= 0) ::close(Input_);
        ::close(Output_);
    }
    TViewerProcess(const TViewerProcess&) = delete;
    TViewerProcess& operator=(const TViewerProcess&) = delete;

    void Type(const std::string& line) {
        const std::string text = line + "\n";
        // ASSERT_EQ needs a function returning void, and a failure leaves only this function, not
        // the calling test.
        ASSERT_EQ(::write(Input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The next line of output; empty when none comes in time.
    std::string ReadLine(std::chrono::milliseconds timeout = 10s) {
        // The deadline is fixed once, so output that trickles in without a line break cannot
        // stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // One read may bring several lines. From "a\nb" the call returns "a" and leaves "b" in
            // Buffer_ for the next call, which looks there before it polls.
            if (const size_t end = Buffer_.find('\n'); end != std::string::npos) {
                std::string line = Buffer_.substr(0, end);
                Buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait{Output_, POLLIN, 0};
            // The remaining time is tested before the call because poll takes a negative timeout
            // as waiting without end.
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[512];
            const ssize_t n = ::read(Output_, chunk, sizeof chunk);
            // Zero means that the program closed its output. An unfinished line then stays in
            // Buffer_ and the result is empty.
            if (n <= 0) return {};
            Buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // Sends `signal` (none: 0) and returns the exit code, or -1 when the
    // program has not ended in time.
    int Stop(int signal, std::chrono::milliseconds timeout = 10s) {
        if (signal != 0) ::kill(Pid_, signal);
        int status = 0;
        // WNOHANG makes each try return at once, so that the timeout can take effect; the try that
        // returns Pid_ has also reaped the process.
        const bool ended = testing::WaitFor([&] { return ::waitpid(Pid_, &status, WNOHANG) == Pid_; }, timeout);
        if (!ended) return -1;
        Pid_ = -1;
        // Death by a signal is told apart as the shell does it: SIGTERM, 15, gives 143. A result
        // of 0 after a signal therefore shows that the program caught it and ended by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t Pid_ = -1;
    int Input_ = -1;
    int Output_ = -1;
    std::string Buffer_;
};

// The address the program prints: "Serving "title" at URL".
std::string ServedURL(const std::string& line) {
    // Searches from the end, because the title may contain " at " as well: from "Serving "Day at
    // sea" at URL" only the URL is returned.
    const size_t at = line.rfind(" at ");
    return at == std::string::npos ? std::string() : line.substr(at + 4);
}

class ExecutableExport : public testing::CrawledProject {
protected:
    // Exports to an executable and copies it alone into an empty folder.
    std::string ExportExecutable(const std::string& password = {}) {
        const fs::path built = Work / "built" / "site.exe";
        fs::create_directories(built.parent_path());
        auto manager = Manager(estExe, built.string());
        manager->SetIncludeBookmarks(true);
        if (!password.empty()) {
            manager->CurrentStorage().PasswordProtected = true;
            manager->CurrentStorage().Password = password;
        }
        Run(*manager);
        EXPECT_TRUE(manager->CurrentStorage().Succeeded) << manager->LastError();
        EXPECT_EQ(Questions.size(), 0u);
        for (int i = 0; i < manager->Files().Count(); ++i) {
            // The index is what the viewer's page numbers are built from. MimeTypes runs parallel
            // to it only for the first export in a test, since another call would append to it.
            LocalNames[manager->Files().Get(i).LocalName] = i;
            MimeTypes.push_back(manager->Files().Get(i).MimeType);
        }
        const fs::path alone = Work / ("alone" + std::to_string(++Copies)) / "site.exe";
        fs::create_directories(alone.parent_path());
        fs::copy_file(built, alone);
        return alone.string();
    }

    // A served page against the folder export's page: the same bytes but for
    // links, which must name the same files by number.
    void ExpectSamePage(const std::string& served, const std::string& folderPage, const fs::path& pageFolder,
                        const fs::path& root) {
        // Both pages are read in step, token by token, so the first difference in structure ends
        // the comparison. A failed ASSERT leaves this function only.
        THtmlTokenizer a(served);
        THtmlTokenizer b(folderPage);
        for (;;) {
            const bool moreA = a.Next();
            ASSERT_EQ(moreA, b.Next());
            if (!moreA) return;
            const THtmlToken& x = a.Token();
            const THtmlToken& y = b.Token();
            ASSERT_EQ(x.Kind, y.Kind);
            if (x.Kind != THtmlTokenKind::StartTag) {
                ASSERT_EQ(x.Source, y.Source);
                continue;
            }
            ASSERT_EQ(x.Attributes.size(), y.Attributes.size()) << x.Source;
            for (size_t i = 0; i < x.Attributes.size(); ++i) {
                // Inside this loop `served` is the attribute and hides the page text of the same
                // name.
                const THtmlAttribute& served = x.Attributes[i];
                const THtmlAttribute& written = y.Attributes[i];
                ASSERT_EQ(served.Name, written.Name);
                const bool link = HtmlNameIs(written.Name, "href") || HtmlNameIs(written.Name, "src");
                const std::string value(written.Value);
                // Empty links, links within the page and links with a scheme are not renumbered by
                // the export, so they must match exactly.
                if (!link || value.empty() || value[0] == '#' || testing::HasScheme(value)) {
                    EXPECT_EQ(served.Value, written.Value);
                    continue;
                }
                const size_t cut = value.find('#');
                const std::string fragment = cut == std::string::npos ? "" : value.substr(cut);
                // For a page in "sub", the link "../b%20c.html#top" is split into path and "#top",
                // decoded, and resolved to "b c.html" under the root. If that file has index 7,
                // the served link must be "2007#top".
                const fs::path target =
                    (pageFolder / testing::PercentDecoded(value.substr(0, cut))).lexically_normal().lexically_relative(root);
                ASSERT_TRUE(LocalNames.count(target.string())) << target;
                EXPECT_EQ(served.Value, std::to_string(2000 + LocalNames.at(target.string())) + fragment);
                ++LinksCompared;
            }
        }
    }

    std::map<std::string, int> LocalNames;
    std::vector<std::string> MimeTypes;
    int Copies = 0;
    int LinksCompared = 0;
};

TEST_F(ExecutableExport, ServesTheFolderExportsPagesFromAnEmptyFolder) {
    const fs::path folder = ExportFolder();
    const std::string program = ExportExecutable();
    TViewerProcess viewer({program, "--port", "0", "--no-browser"});
    const std::string line = viewer.ReadLine();
    // The expected text stops before the port, which is known only from the printed line.
    ASSERT_EQ(line.rfind("Serving \"Fixture site\" at http://127.0.0.1:", 0), 0u) << line;
    const std::string base = ServedURL(line);
    ASSERT_EQ(base.back(), '/');

    const THttpGetResult start = HttpGet(base);
    // The bare address must redirect to file 0, whose number is 2000.
    EXPECT_EQ(start.Status, 302);
    EXPECT_EQ(start.Location, base + "2000");
    for (const auto& [localName, index] : LocalNames) {
        SCOPED_TRACE(localName);
        const THttpGetResult page = HttpGet(base + std::to_string(2000 + index));
        ASSERT_EQ(page.Status, 200);
        EXPECT_EQ(page.ContentType, MimeTypes[static_cast<size_t>(index)].empty() ? "application/octet-stream"
                                                                                 : MimeTypes[static_cast<size_t>(index)]);
        const std::string written = testing::ReadFileBytes(folder / localName);
        if (page.ContentType.rfind("text/html", 0) == 0) {
            ExpectSamePage(page.Body, written, (folder / localName).parent_path(), folder);
        } else {
            EXPECT_EQ(page.Body, written);
        }
    }
    // Guards against an empty success: without it the test would pass even if no link had been
    // compared.
    EXPECT_GT(LinksCompared, 300);
    // These two numbers lie below 2000 and so outside the loop above. GIF89a is the signature at
    // the start of a GIF image.
    EXPECT_EQ(HttpGet(base + "1001").ContentType, "text/html");
    EXPECT_EQ(HttpGet(base + "994").Body.substr(0, 6), "GIF89a");

    // Names instead of numbers, paths that climb out, plain or escaped, and a number beyond the
    // exported files must all be answered as not found.
    for (const char* wrong : {"index.dat", "types.dat", "../../../../etc/passwd", "..%2F..%2Fetc%2Fpasswd", "99999",
                              "2000/../index.dat", "%32%30%30%30x"}) {
        EXPECT_EQ(HttpGet(base + wrong).Status, 404) << wrong;
    }
    // The page exists, so the refusal must concern the method, 405, and not the address.
    EXPECT_EQ(HttpGet(base + "2000", {.Method = "POST"}).Status, 405);
    EXPECT_EQ(viewer.Stop(SIGTERM), 0);
}

TEST_F(ExecutableExport, PasswordGuardsThePages) {
    const std::string program = ExportExecutable("open sesame");

    // The pages in the file need the password too, not only the program.
    TEbookArchive archive(program);
    EXPECT_TRUE(archive.Protected());
    EXPECT_EQ(archive.Title(), "Fixture site");
    // This read has to come before the successful Unlock, after which the same call returns the
    // page.
    EXPECT_FALSE(archive.Read("2000").has_value());
    EXPECT_FALSE(archive.Unlock("open sesamE"));
    EXPECT_TRUE(archive.Unlock("open sesame"));
    EXPECT_TRUE(archive.Read("2000").has_value());

    {
        TViewerProcess wrong({program, "--port", "0", "--no-browser"});
        // The guesses are written ahead and wait in the pipe. Stop(0) sends no signal, so the exit
        // code 1 is the program's own answer to three wrong passwords.
        for (int i = 0; i < 3; ++i) wrong.Type("guess " + std::to_string(i));
        EXPECT_EQ(wrong.Stop(0), 1);
    }
    TViewerProcess viewer({program, "--port", "0", "--no-browser"});
    // One wrong guess must not end the program; the right password after it still opens the pages.
    viewer.Type("nope");
    viewer.Type("open sesame");
    // The first line of output must already be the address. A prompt printed as a line before it
    // would make ServedURL return an empty string.
    const std::string base = ServedURL(viewer.ReadLine());
    // The address carries a secret: other users of the machine reach 127.0.0.1 too.
    const size_t path = base.find('/', 7);
    ASSERT_NE(path, std::string::npos) << base;
    // 34 characters from the slash after the port to the end leave 32 between an opening and a
    // closing slash.
    EXPECT_EQ(base.size() - path, 34u) << base;
    EXPECT_EQ(HttpGet(base + "2000").Status, 200);
    // The same page without the secret part must look as if it did not exist.
    EXPECT_EQ(HttpGet(base.substr(0, path + 1) + "2000").Status, 404);
    EXPECT_EQ(HttpGet(base).Location, base + "2000");
    EXPECT_EQ(viewer.Stop(SIGINT), 0);
}

TEST_F(ExecutableExport, WithoutTheViewerProgramNothingIsMade) {
    // FindViewerStub does not fall back to other places when this variable names an unusable file,
    // so the export finds no stub even on a machine where the viewer is installed.
    const char* old = std::getenv("TESSARINE_VIEWER");
    ::setenv("TESSARINE_VIEWER", (Work / "missing-viewer").c_str(), 1);
    const fs::path target = Work / "site.exe";
    auto manager = Manager(estExe, target.string());
    Run(*manager);
    // Restored before the checks, because a failing ASSERT would return early and leave the
    // variable changed for the tests that follow.
    if (old != nullptr) ::setenv("TESSARINE_VIEWER", old, 1); else ::unsetenv("TESSARINE_VIEWER");
    EXPECT_FALSE(manager->CurrentStorage().Succeeded);
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].Text, "Could not load the resource dll");
    EXPECT_FALSE(fs::exists(target));
}

TEST(EbookSignature, ChecksThePassword) {
    const std::string signature = EbookSignature("secret");
    EXPECT_EQ(signature.size(), 32u);
    // The verifier has no random part; checking relies on the same password giving the same
    // digits.
    EXPECT_EQ(signature, EbookSignature("secret"));
    EXPECT_NE(signature, EbookSignature("Secret"));
    EXPECT_TRUE(CheckEbookSignature("secret", signature));
    EXPECT_TRUE(CheckEbookSignature("secret", AsciiLowerCase(signature)));
    EXPECT_FALSE(CheckEbookSignature("secret ", signature));
    // With 31 digits the check fails on the size alone.
    EXPECT_FALSE(CheckEbookSignature("secret", signature.substr(1)));
}

TEST(EbookArchive, RefusesFilesWithoutAnEbook) {
    testing::TTempDir folder;
    testing::WriteFileBytes(folder / "plain", "just some bytes, no e-book here at all");
    EXPECT_THROW(TEbookArchive((folder / "plain").string()), EEbookError);
    // A trailer pointing outside the file.
    testing::WriteFileBytes(folder / "bad", "xx" + EbookTrailer(1, 1000));
    EXPECT_THROW(TEbookArchive((folder / "bad").string()), EEbookError);
}

}  // namespace
}  // namespace tessarine
