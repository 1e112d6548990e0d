/*
 * Runs the export command on a crawled project and compares exit code, both output streams and the
 * written files with what the engine in memory holds. Each test first calls SaveProject, since the
 * command opens the project from disk; the expected counts hold only while the engine is not
 * changed between that save and the run. The project behind Shared outlives a single test, so
 * bookmarks are attached to it just for the save and damage is done to a copy of the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "archive/lha_archive.h"
#include "cli/cli_test_support.h"
#include "export/crawled_project_fixture.h"
#include "export/export_test_util.h"

namespace tessarine::cli {
namespace {

namespace fs = std::filesystem;
using testing::RunCliCaptured;
using testing::TScopedEnv;

// The crawled fixture project saved as a project file, with its own
// configuration and cache folders.
class ExportCommand : public tessarine::testing::CrawledProject {
protected:
    // Work belongs to the base class and so exists before these two members, which point the
    // command at folders inside it.
    TScopedEnv Config{"XDG_CONFIG_HOME", (Work / "config").string()};
    TScopedEnv Cache{"XDG_CACHE_HOME", (Work / "cache").string()};

    std::string SaveProject(TOvelBookmarkTree* bookmarks = nullptr) {
        const std::string file = (Work / "site.tsw").string();
        Shared->Project.Engine().SetBookmarks(bookmarks);
        const bool saved = Shared->Project.SaveAs(file);
        // Detached again at once, before the result is checked: the tree is usually a local of the
        // calling test, and the shared engine must not keep a pointer to it.
        Shared->Project.Engine().SetBookmarks(nullptr);
        EXPECT_TRUE(saved);
        return file;
    }
};

TEST_F(ExportCommand, ExportsAFolderThatBrowsesOffline) {
    const std::string file = SaveProject();
    const std::string folder = (Work / "site").string();
    const auto run = RunCliCaptured({"export", file, "--to", "folder", folder});
    ASSERT_EQ(run.Code, 0) << run.Err;
    const int count = Shared->Project.Engine().Ready().Count();
    // The whole output is compared, so nothing else may reach standard output. The destination is
    // printed with a closing slash although it was given without one.
    EXPECT_EQ(run.Out, "Exported " + std::to_string(count) + " files to " + folder + "/\n");
    EXPECT_NE(run.Err.find("Files index ready. " + std::to_string(count) + " files."), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Done."), std::string::npos);
    const auto links = tessarine::testing::CheckExportedLinks(folder, {});
    EXPECT_EQ(links.Broken, std::vector<std::string>());
    // Without a lower bound, an export with no links at all would pass the check for broken ones.
    EXPECT_GT(links.Local, 300);
}

TEST_F(ExportCommand, PasswordZipAndBookmarkedPages) {
    TOvelBookmarkTree tree;
    tree.Nodes() = {TOvelBookmarkNode::MakeBookmark(
        "Start", std::string(kOfflineBookmarkPrefix) + Shared->Site.StartURL())};
    const std::string file = SaveProject(&tree);
    // The line end is not part of the password: ReadPassword takes the first line and also drops a
    // trailing carriage return.
    tessarine::testing::WriteFileBytes(Work / "password", "s3cret\n");
    const std::string archive = (Work / "site.zip").string();
    auto run = RunCliCaptured({"export", file, "--to", "zip", archive, "--password-file", (Work / "password").string(),
                               "--bookmarks-only"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    // The number starts at offset 9, after "Exported ", and stoi stops at the blank behind it. The
    // exit code is asserted first because output without a number would make this line throw.
    EXPECT_LT(std::stoi(run.Out.substr(9)), 20);  // "Exported N files": the start page and its pictures
    EXPECT_TRUE(fs::is_regular_file(archive));

    // The whole project to a folder also gets the bookmarks page.
    run = RunCliCaptured({"export", file, "--to", "folder", (Work / "all").string()});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_TRUE(fs::is_regular_file(Work / "all" / "bookmarks.html"));
    EXPECT_TRUE(fs::is_regular_file(Work / "all" / "plus.gif"));
}

TEST_F(ExportCommand, AFolderExportOpensAtItsStartPage) {
    const std::string file = SaveProject();
    const fs::path folder = Work / "site";
    const auto run = RunCliCaptured({"export", file, "--to", "folder", folder.string(), "--quiet"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    // Holds for a successful run only; read errors, questions and the closing message of a failed
    // export are printed even with --quiet.
    EXPECT_EQ(run.Err, "") << "--quiet leaves out the progress";
    const std::string index = tessarine::testing::ReadFileBytes(folder / "index.html");
    const std::string refresh = "http-equiv=\"refresh\" content=\"0; url=";
    const size_t at = index.find(refresh);
    ASSERT_NE(at, std::string::npos) << index;
    // The target runs from behind "url=" to the next quote, so content="0; url=a/b.html" gives
    // a/b.html, a path relative to the export folder.
    const size_t start = at + refresh.size();
    const std::string href = index.substr(start, index.find('"', start) - start);
    EXPECT_TRUE(fs::is_regular_file(folder / href)) << href;
    EXPECT_NE(index.find("<a href=\"" + href + "\">" + Shared->Site.StartURL() + "</a>"), std::string::npos) << index;
    EXPECT_TRUE(fs::is_regular_file(folder / "autorun.inf"));
}

TEST_F(ExportCommand, ADamagedStoredCopyIsSkippedNamedAndCounted) {
    const std::string saved = SaveProject();
    TOvelDownload& engine = Shared->Project.Engine();
    std::string url;
    std::string member;
    // Stops at the first ready link, other than the start page, that has a stored copy. The
    // condition is tested before url is assigned again, so url and member still belong together
    // after the loop.
    for (int i = 0; i < engine.Ready().Count() && member.empty(); ++i) {
        url = engine.Ready().Get(i)->URL();
        if (url != Shared->Site.StartURL()) Shared->Project.Document().ReadString(url, "Content", member);
    }
    ASSERT_FALSE(member.empty());
    // The damage goes into a copy: the shared project reads from the file it saved.
    const fs::path file = Work / "damaged.tsw";
    fs::copy_file(saved, file);
    const TLhaArchive archive(file);
    const TLhaMember* stored = archive.Find(member);
    ASSERT_NE(stored, nullptr);
    std::string bytes = tessarine::testing::ReadFileBytes(file);
    // Changes one byte in the middle of the compressed data, for a size of 100 the one at offset
    // 50. The member's header stays intact, so the archive still opens and the damage shows only
    // when this copy is read.
    bytes[stored->DataOffset + stored->CompressedSize / 2] ^= 0x55;
    tessarine::testing::WriteFileBytes(file, bytes);

    const auto run = RunCliCaptured({"export", file.string(), "--to", "folder", (Work / "site").string()});
    EXPECT_EQ(run.Code, 1) << run.Err;
    EXPECT_NE(run.Err.find("Read error: the stored copy of " + url + " cannot be read"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("Write error"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("tessarine-cli export: 1 file could not be read\n"), std::string::npos) << run.Err;
    const int count = engine.Ready().Count();
    // The result line is printed despite exit code 1 and leaves out the skipped file: with 40
    // ready links it says 39.
    EXPECT_NE(run.Out.find("Exported " + std::to_string(count - 1) + " files"), std::string::npos) << run.Out;
}

TEST_F(ExportCommand, RefusesWhatItCannotDo) {
    TOvelBookmarkTree none;  // saved, so that no bookmarks of an earlier save stay in the file
    const std::string file = SaveProject(&none);
    const fs::path fifo = Work / "pipe.tsw";
    // Opening a FIFO for reading blocks until a writer comes, so the command has to refuse it by
    // its file type or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct TCase {
        std::vector<std::string> Args;
        int Code;
        const char* Says;
    };
    // Code 2 marks a bad command line, code 1 a sound one that cannot be carried out. The order of
    // checks in RunExport matters here: a password file given for a folder export is rejected
    // before it is read, so the project file can stand in for it, while an unreadable password
    // file ends the run before the project is opened.
    const TCase cases[] = {
        {{"export", file, (Work / "x").string()}, 2, "--to folder|zip|exe|ebook"},
        {{"export", file, "--to", "tarball", (Work / "x").string()}, 2, "--to takes folder, zip, exe, ebook, warc, wacz, links or emails"},
        {{"export", file, "--to", "zip", (Work / "x.zip").string(), "--lists", "ready"}, 2, "--lists goes with --to links"},
        {{"export", file, "--to", "links", (Work / "x").string(), "--lists", "ready,mails"}, 2,
         "unknown link list 'mails'"},
        {{"export", file, "--to", "folder"}, 2, "give the project file and the destination"},
        {{"export", file, "--to", "folder", (Work / "x").string(), "--password-file", file}, 2,
         "a password protects zip and exe exports only"},
        {{"export", file, "--to", "zip", (Work / "x.zip").string(), "--bookmarks-only"}, 1, "has no bookmarks"},
        {{"export", (Work / "none.tsw").string(), "--to", "folder", (Work / "x").string()}, 1, "no such project file"},
        {{"export", Work.Path().string(), "--to", "folder", (Work / "x").string()}, 1, "is a folder, not a project file"},
        {{"export", fifo.string(), "--to", "folder", (Work / "x").string()}, 1, "is a named pipe (FIFO), not a project"},
        {{"export", "/dev/null", "--to", "folder", (Work / "x").string()}, 1, "is a device, not a project file"},
        {{"export", file, "--to", "zip", (Work / "x.zip").string(), "--password-file", (Work / "nothing").string()}, 1,
         "cannot read the password file"},
    };
    for (const TCase& c : cases) {
        const auto run = RunCliCaptured(c.Args);
        EXPECT_EQ(run.Code, c.Code) << run.Err;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    }
    EXPECT_FALSE(fs::exists(Work / "x"));
    EXPECT_FALSE(fs::exists(Work / "x.zip"));
}

// The text exports of the saved project hold what its lists hold.
TEST_F(ExportCommand, LinkListsAndEmailsToTextFiles) {
    const std::string file = SaveProject();
    const TOvelDownload& engine = Shared->Project.Engine();
    const auto lines = [](const TOvelBaseLinks& list) {
        std::string text;
        for (const std::string& url : list.TextList(tlkURL)) text += url + "\n";
        return text;
    };
    const fs::path links = Work / "links.txt";
    // The lists are named in reverse on purpose of the comparison below: the file has the ready
    // links first, whatever order --lists gives.
    auto run = RunCliCaptured({"export", file, "--to", "links", links.string(), "--lists", "failed,ready"});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(tessarine::testing::ReadFileBytes(links),
              "[Links Ready]\n" + lines(engine.Ready()) + "[Failed Links]\n" + lines(engine.Failed()));
    // Headings are not counted: two ready links and one failed make "3 links" in a file of five
    // lines.
    EXPECT_EQ(run.Out, "Exported " + std::to_string(engine.Ready().Count() + engine.Failed().Count()) + " links to " +
                           links.string() + "\n");

    const fs::path emails = Work / "emails.txt";
    run = RunCliCaptured({"export", file, "--to", "emails", emails.string()});
    ASSERT_EQ(run.Code, 0) << run.Err;
    // Keeps the comparison below from passing on two empty texts.
    ASSERT_GT(engine.Emails().Count(), 0);
    EXPECT_EQ(tessarine::testing::ReadFileBytes(emails), lines(engine.Emails()));
}

TEST_F(ExportCommand, WriteErrorsEndTheExport) {
    const std::string file = SaveProject();
    tessarine::testing::WriteFileBytes(Work / "blocker", "a file");
    // A regular file stands where a parent folder is needed, so nothing can be written below it.
    // The command answers the resulting question with cancel, which gives both messages checked
    // here.
    const auto run = RunCliCaptured({"export", file, "--to", "folder", (Work / "blocker" / "site").string()});
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Err.find("Write error: Unable to write \""), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Cancelled."), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace tessarine::cli
