/*
 * Exercises the helpers for special folders, tree removal, program starts and the wallpaper
 * against real files and real child processes. The tests work in temporary folders and steer the
 * code through environment variables, which TScopedEnv puts back afterwards. Small shell scripts
 * stand in for programs and write down what they were given, so the expectations compare file
 * contents, exit codes and error numbers. The environment is shared by the whole process, so tests
 * that change it must not run beside others in threads of one process.
 */
#include "foundation/desktop_wallpaper.h"
#include "foundation/folder_tree.h"
#include "foundation/run_program.h"
#include "foundation/special_folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

#include "testsupport/test_util.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
    // A value of nullopt removes the variable, which differs from setting it to an empty text. The
    // name is kept as a pointer, so it must outlive the object; the literals used here do.
    TScopedEnv(const char* name, const std::optional<std::string>& value) : Name_(name) {
        // The old value is copied at once, because setenv and unsetenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name)) Old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Objects for the same variable unwind in reverse order, so an inner one restores the outer
    // one's value before the outer one restores the original.
    ~TScopedEnv() {
        if (Old_) {
            setenv(Name_, Old_->c_str(), 1);
        } else {
            unsetenv(Name_);
        }
    }

private:
    const char* Name_;
    std::optional<std::string> Old_;
};

TEST(SpecialFolder, FollowsTheXdgFolders) {
    TTempDir home;
    const std::string h = home.Path().string();
    fs::create_directories(home / ".config");
    WriteFileBytes(home / ".config/user-dirs.dirs",
                   "# written by xdg-user-dirs-update\n"
                   "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/My\\ Documents/\"\n"
                   "XDG_TEMPLATES_DIR=\"/srv/templates\"\n");
    TScopedEnv homeVar("HOME", h);
    TScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    TScopedEnv cache("XDG_CACHE_HOME", "relative/ignored");  // only absolute paths count
    TScopedEnv data("XDG_DATA_HOME", "/data/home");

    // An empty path means that there is no such folder here; the numbers 10 and -1 are expected to
    // give that too, not an error.
    const std::pair<int, std::string> cases[] = {
        {sfStartMenu, "/data/home/applications"},
        {sfPrograms, "/data/home/applications"},
        {sfDrives, ""},
        {sfDesktopDirectory, h + "/Schreibtisch"},
        {sfDocuments, h + "/My Documents"},
        {sfAppData, h + "/.config/tessarine"},
        {sfFavorites, ""},
        {sfTemplates, "/srv/templates"},
        {sfDesktop, h + "/Schreibtisch"},
        {sfInternetCache, h + "/.cache/tessarine"},
        {sfCookies, ""},
        {10, ""},
        {-1, ""},
    };
    for (const auto& [kind, path] : cases) EXPECT_EQ(SpecialFolder(kind), path) << kind;

    // Without user directories: documents fall back to home, templates to none.
    fs::remove(home / ".config/user-dirs.dirs");
    // This hides the earlier removal of the variable until the test ends. The final slash checks
    // that joining gives "/cfg/tessarine" with a single slash.
    TScopedEnv configHome("XDG_CONFIG_HOME", h + "/cfg/");
    EXPECT_EQ(SpecialFolder(sfDocuments), h);
    EXPECT_EQ(SpecialFolder(sfTemplates), "");
    EXPECT_EQ(SpecialFolder(sfDesktop), "");
    EXPECT_EQ(SpecialFolder(sfAppData), h + "/cfg/tessarine");
    // The fallback desktop counts once the folder exists: the same call gave an empty path just
    // before.
    fs::create_directories(home / "Desktop");
    EXPECT_EQ(SpecialFolder(sfDesktop), h + "/Desktop");
}

TEST(DeleteFolderTree, RemovesTheTreeButNothingALinkPointsTo) {
    TTempDir root;
    fs::create_directories(root / "outside/keep");
    WriteFileBytes(root / "outside/keep/file.txt", "precious");
    fs::create_directories(root / "tree/a/b/c");
    WriteFileBytes(root / "tree/top.txt", "x");
    WriteFileBytes(root / "tree/a/b/c/deep.txt", "x");
    // Three kinds of link are planted: to a folder, to a file and to nothing. Following the first
    // would delete the file in "outside/keep".
    fs::create_directory_symlink(root / "outside/keep", root / "tree/a/link-to-folder");
    fs::create_symlink(root / "outside/keep/file.txt", root / "tree/a/b/link-to-file");
    fs::create_symlink(root / "nowhere", root / "tree/dangling");
    chmod((root / "tree/a/b").c_str(), 0500);  // root may still delete; others would fail

    EXPECT_TRUE(DeleteFolderTree((root / "tree").string()));
    // symlink_status looks at the path itself, so even a link left behind would count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tree")));
    EXPECT_EQ(ReadFileBytes(root / "outside/keep/file.txt"), "precious");

    // A path that is a link loses the link only; a missing path is already gone.
    fs::create_directory_symlink(root / "outside", root / "alias");
    EXPECT_TRUE(DeleteFolderTree((root / "alias").string()));
    EXPECT_TRUE(fs::exists(root / "outside/keep/file.txt"));
    EXPECT_TRUE(DeleteFolderTree((root / "missing").string()));
    // A file is not a folder.
    EXPECT_FALSE(DeleteFolderTree((root / "outside/keep/file.txt").string()));
    EXPECT_TRUE(fs::exists(root / "outside/keep/file.txt"));
}

TEST(RunAndWait, RunsInTheProgramsFolderWithItsArguments) {
    TTempDir dir;
    fs::create_directories(dir / "bin");
    const fs::path script = dir / "bin/tool.sh";
    // The script writes to a relative out.txt, so the place of that file shows the working folder.
    // The brackets make the bounds of each argument visible, an empty one included.
    WriteFileBytes(script, "#!/bin/sh\npwd > out.txt\nfor a in \"$@\"; do echo \"[$a]\" >> out.txt; done\nexit 7\n");
    fs::permissions(script, fs::perms::owner_all);

    EXPECT_EQ(RunAndWait(script.string(), {"two words", "\"quoted\"", "$(touch pwned)", ""}), 7);
    // The canonical path is compared because the temporary folder may itself be reached through a
    // link, while pwd prints the resolved one.
    EXPECT_EQ(ReadFileBytes(dir / "bin/out.txt"),
              fs::canonical(dir / "bin").string() + "\n[two words]\n[\"quoted\"]\n[$(touch pwned)]\n[]\n");
    // Had a shell expanded the third argument, touch would have made this file.
    EXPECT_FALSE(fs::exists(dir / "bin/pwned"));
    EXPECT_EQ(RunAndWait("true", {}), 0);  // found in PATH

    WriteFileBytes(dir / "bin/plain.txt", "not a program");
    struct TCase {
        std::string Program;
        const char* Message;
    };
    // The codes are errno values: 2 is ENOENT for a missing file, 13 is EACCES for a file without
    // execute permission.
    const TCase failures[] = {
        {(dir / "bin/missing").string(), "Failed to execute program.  Error Code 2"},
        {(dir / "bin/plain.txt").string(), "Failed to execute program.  Error Code 13"},
        {"no-such-program-anywhere", "Failed to execute program.  Error Code 2"},
    };
    for (const auto& c : failures) {
        try {
            RunAndWait(c.Program, {});
            ADD_FAILURE() << c.Program << " started";
        } catch (const ERunProgramError& error) {
            EXPECT_STREQ(error.what(), c.Message) << c.Program;
        }
    }
}

TEST(RunProgram, RunsInTheGivenFolderAndCollectsWhatItPrints) {
    TTempDir dir;
    TProgramRun run;
    // After the -c text, "sh" becomes $0 and "a b" becomes $1. The read fails when standard input
    // is at its end, and "no-input" then shows that the program got nothing to read.
    run.Argv = {"sh", "-c", "pwd; echo \"$1\" >&2; read line || echo no-input; exit 4", "sh", "a b"};
    run.WorkingFolder = dir.Path().string();
    run.CaptureOutput = true;
    const TProgramResult result = RunProgram(run);
    EXPECT_TRUE(result.Started);
    EXPECT_EQ(result.ExitCode, 4);
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.Output, fs::canonical(dir.Path()).string() + "\nno-input\n");
    EXPECT_EQ(result.ErrorOutput, "a b\n");

    // The folder and capture settings stay from the first run; a failed start is reported in the
    // result rather than thrown.
    run.Argv = {"no-such-program-anywhere"};
    const TProgramResult missing = RunProgram(run);
    EXPECT_FALSE(missing.Started);
    EXPECT_EQ(missing.StartError, ENOENT);
}

TEST(RunProgram, KillsAProgramThatOutlivesItsTimeOut) {
    for (const bool capture : {false, true}) {
        SCOPED_TRACE(capture);
        TProgramRun run;
        run.Argv = {"sleep", "60"};
        run.CaptureOutput = capture;
        run.Timeout = std::chrono::milliseconds(100);
        const auto started = std::chrono::steady_clock::now();
        const TProgramResult result = RunProgram(run);
        EXPECT_TRUE(result.Started);
        EXPECT_TRUE(result.TimedOut);
        // A program ended by a signal is reported as a shell does it: 128 + 9 = 137 for SIGKILL.
        EXPECT_EQ(result.ExitCode, 128 + SIGKILL);
        // The bound lies well above the 100 ms limit, for slow machines, and well below the 60
        // seconds of the sleep.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    }
}

TEST(RunProgram, ADetachedProgramRunsOnAfterTheCallReturns) {
    TTempDir dir;
    const fs::path gate = dir / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    TProgramRun run;
    // It waits for the test to write into the pipe, so the call cannot have
    // waited for its end.
    run.Argv = {"sh", "-c", "cat gate > /dev/null; echo done > out.txt"};
    run.WorkingFolder = dir.Path().string();
    run.Wait = TProgramWait::Detach;
    ASSERT_TRUE(RunProgram(run).Started);
    // This check must come before the write below: until a writer opens the pipe, cat cannot
    // finish and out.txt cannot appear.
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    WriteFileBytes(gate, "open");  // blocks until the program reads
    EXPECT_TRUE(testing::WaitFor([&] { return fs::exists(dir / "out.txt"); }));

    // Even without waiting for the end, the caller learns that the start failed.
    run.Argv = {(dir / "missing").string()};
    const TProgramResult missing = RunProgram(run);
    EXPECT_FALSE(missing.Started);
    EXPECT_EQ(missing.StartError, ENOENT);
}

// Never touches the real desktop: a stand-in gsettings in PATH records its calls.
TEST(SetWallpaper, RunsTheDesktopSettingsCommand) {
    TTempDir dir;
    const fs::path fake = dir / "gsettings";
    WriteFileBytes(fake, "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/calls.txt\"\n");
    fs::permissions(fake, fs::perms::owner_all);
    TScopedEnv path("PATH", dir.Path().string() + ":/usr/bin:/bin");

    // The blank becomes %20 and the percent sign %25 in the URI. The last two arguments leave no
    // trace in the recorded commands.
    EXPECT_TRUE(SetWallpaper("/pictures/My Wall%paper.bmp", 0, 5, 5));
    EXPECT_TRUE(SetWallpaper("/pictures/w.bmp", 2, 0, 0));
    EXPECT_EQ(ReadFileBytes(dir / "calls.txt"),
              "set org.gnome.desktop.background picture-uri file:///pictures/My%20Wall%25paper.bmp\n"
              "set org.gnome.desktop.background picture-options wallpaper\n"
              "set org.gnome.desktop.background picture-uri-dark file:///pictures/My%20Wall%25paper.bmp\n"
              "set org.gnome.desktop.background picture-uri file:///pictures/w.bmp\n"
              "set org.gnome.desktop.background picture-options stretched\n"
              "set org.gnome.desktop.background picture-uri-dark file:///pictures/w.bmp\n");
    const std::pair<int, const char*> styles[] = {{1, "centered"}, {3, "centered"}, {6, "scaled"},
                                                  {10, "zoom"},    {22, "spanned"}, {99, "centered"}};
    // Index 1 is the picture-options command and index 4 its value, after the program, "set", the
    // schema and the key. The unlisted style 99 gives "centered".
    for (const auto& [style, option] : styles) EXPECT_EQ(WallpaperCommands("/w.bmp", style)[1][4], option);

    WriteFileBytes(fake, "#!/bin/sh\nexit 1\n");  // refused
    EXPECT_FALSE(SetWallpaper("/pictures/w.bmp", 0, 0, 0));
    TScopedEnv noPath("PATH", dir.Path().string() + "/empty");
    EXPECT_FALSE(SetWallpaper("/pictures/w.bmp", 0, 0, 0));  // no gsettings at all
}

}  // namespace
}  // namespace tessarine
