/*
 * Runs whole exports of one crawled project to a folder, a ZIP archive and a compiled help file,
 * and checks what they leave on disk. A test gets a manager from the fixture, sets its options,
 * calls Run, and then reads the outcome from CurrentStorage(), LastError(), Files() and Questions,
 * where the questions of a run collect. The plain folder export is the reference for the unpacked
 * ZIP and help files. Outside programs do the unpacking, and a test that finds none installed is
 * skipped. The last test needs no crawl and builds its project by hand.
 */
#include "export/deploy_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "export/crawled_project_fixture.h"
#include "export/export_test_util.h"
#include "export/outside_programs.h"
#include "foundation/run_program.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CheckExportedLinks;
using testing::CrawledProject;
using testing::FolderContents;
using testing::TTempDir;

TEST_F(CrawledProject, FolderExportBrowsesWithoutNetwork) {
    // Receives the manager that did the export. It has to live as long as the test, because
    // `files` below refers to its list.
    std::unique_ptr<TOvelDeployManager> manager;
    const fs::path folder = ExportFolder(&manager);
    const TOvelDepFiles& files = manager->Files();

    // Every link to an exported file resolves on disk; links to what was not
    // downloaded keep their online address.
    const testing::TExportedLinks links = CheckExportedLinks(folder, URLs(files));
    // Comparing with an empty vector, not just testing for emptiness, makes a failure print the
    // links at fault.
    EXPECT_EQ(links.Broken, std::vector<std::string>());
    EXPECT_EQ(links.OnlineExported, std::vector<std::string>());
    // The two checks above would also pass if no links were found at all; these lower bounds rule
    // that out.
    EXPECT_GT(links.Local, 300);
    EXPECT_GT(links.Online, 0);

    std::set<std::string> queryNames;
    for (int i = 0; i < files.Count(); ++i) {
        const TOvelDepFile& file = files.Get(i);
        const std::string written = testing::ReadFileBytes(folder / file.LocalName);
        // Pages are rewritten on export, so they are searched for text that must not survive.
        // Other files must equal the downloaded bytes exactly.
        if (file.IsHtml()) {
            EXPECT_EQ(written.find("<TESSARINE DOCUMENT"), std::string::npos) << file.URL;
            EXPECT_EQ(written.find("\xA4\xA4"), std::string::npos) << file.URL;
        } else {
            EXPECT_EQ(written, Content(file.URL)) << file.URL;
        }
        if (file.URL.find('?') != std::string::npos) {
            EXPECT_NE(file.LocalName.find("_pageid="), std::string::npos) << file.LocalName;
            queryNames.insert(file.LocalName);
        }
    }
    EXPECT_GE(queryNames.size(), 2u);  // distinct names for the query pages

    // The start page is the first downloaded page.
    ASSERT_EQ(files.StartIndex, 0);
    EXPECT_EQ(testing::ReadFileBytes(folder / "autorun.inf"),
              "[AutoRun]\r\nOpen=http\\127.0.0.1_" + std::to_string(Shared->Main.Port()) +
                  "\\docs\\index.html\r\nIcon=tessarine.ico\r\n");
}

TEST_F(CrawledProject, ZipExportExtractsToTheFolderTree) {
    const auto expected = FolderContents(ExportFolder());
    const fs::path archive = Work / "site.zip";
    auto manager = Manager(estZip, archive.string());
    Run(*manager);
    ASSERT_TRUE(manager->CurrentStorage().Succeeded)
        << manager->LastError() << (Questions.empty() ? "" : " / " + Questions[0].Text);

    // Extract ends with the option that takes the destination, so the folder can simply be
    // appended: unzip -q site.zip -d out-unzip.
    struct TTool {
        std::vector<std::string> Probe;  // the program first
        std::vector<std::string> Extract;
    };
    const std::string out = (Work / "out").string();
    const TTool tools[] = {
        {{"unzip", "-v"}, {"-q", archive.string(), "-d"}},
        {{"bsdtar", "--version"}, {"-x", "-f", archive.string(), "-C"}},
    };
    int ran = 0;
    for (const TTool& tool : tools) {
        if (FindProgram(tool.Probe[0]).empty()) continue;
        SCOPED_TRACE(tool.Probe[0]);
        // A folder for each tool, so files unpacked by one cannot hide files the other failed to
        // unpack.
        const std::string into = out + "-" + tool.Probe[0];
        // bsdtar changes into the -C folder and fails if it does not exist.
        fs::create_directories(into);
        std::vector<std::string> arguments = tool.Extract;
        arguments.push_back(into);
        ASSERT_EQ(RunAndWait(tool.Probe[0], arguments), 0);
        auto extracted = FolderContents(into);
        extracted.erase("autorun.inf");  // the folder target's alone, as its root index
        // A fresh copy for each tool. The root index.html is dropped from this side only, so an
        // archive that did contain one would fail the comparison.
        auto folder = expected;
        folder.erase("autorun.inf");
        folder.erase("index.html");
        // The sizes give a short, readable failure. The full comparison of names and contents uses
        // EXPECT_TRUE so that a mismatch does not print whole files.
        EXPECT_EQ(extracted.size(), folder.size());
        EXPECT_TRUE(extracted == folder);
        ++ran;
    }
    // One working tool is enough. Skipping here and not at the top means the export itself has
    // been checked either way.
    if (ran == 0) GTEST_SKIP() << "neither unzip nor bsdtar is installed";
}

TEST_F(CrawledProject, PasswordZipOpensOnlyWithThePassword) {
    // Takes 7zz if present, else 7z; an empty name means neither was found.
    const std::string sevenZip = !FindProgram("7zz").empty() ? "7zz" : !FindProgram("7z").empty() ? "7z" : "";
    if (sevenZip.empty()) GTEST_SKIP() << "7-Zip is not installed";
    const fs::path archive = Work / "secret.zip";
    auto manager = Manager(estZip, archive.string());
    // The flag and the password are both set before Run, which writes the archive.
    manager->CurrentStorage().PasswordProtected = true;
    manager->CurrentStorage().Password = "c0rrect h0rse";
    Run(*manager);
    ASSERT_TRUE(manager->CurrentStorage().Succeeded)
        << manager->LastError() << (Questions.empty() ? "" : " / " + Questions[0].Text);

    // Returns the exit status. 7-Zip wants the values of -p and -o joined to the switch without a
    // space, and -y answers its prompts so that the test cannot stall waiting for input.
    const auto extract = [&](const std::string& password, const std::string& into) {
        return RunAndWait(sevenZip, {"x", "-bso0", "-bse0", "-bsp0", "-y", "-p" + password, "-o" + into,
                                     archive.string()});
    };
    // The wrong password gets a folder of its own, so anything it leaves behind stays out of the
    // count taken below.
    EXPECT_NE(extract("wrong", (Work / "wrong").string()), 0);
    ASSERT_EQ(extract("c0rrect h0rse", (Work / "right").string()), 0);
    const auto extracted = FolderContents(Work / "right");
    // Equal counts also mean that the archive holds no extra entries beside the listed files.
    EXPECT_EQ(extracted.size(), static_cast<size_t>(manager->Files().Count()));
    // The first file that is not HTML, since a rewritten page could not be compared with its
    // downloaded bytes. Without such a file the first entry is used.
    const TOvelDepFile& picture = [&]() -> const TOvelDepFile& {
        for (int i = 0; i < manager->Files().Count(); ++i) {
            if (!manager->Files().Get(i).IsHtml()) return manager->Files().Get(i);
        }
        return manager->Files().Get(0);
    }();
    EXPECT_EQ(extracted.at(picture.LocalName), Content(picture.URL));
}

TEST_F(CrawledProject, ImagesOnlyAndBookmarkedPagesOnly) {
    {
        auto manager = Manager(estFolder, (Work / "images").string());
        manager->SetWorkingMode(ewmSelected);
        // The set holds one kind: edfkImages is 2, so the mask is 1 << 2 = 4.
        manager->SetFilesKind(DeployKindBit(edfkImages));
        Run(*manager);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_GT(manager->Files().Count(), 0);
        for (int i = 0; i < manager->Files().Count(); ++i) {
            EXPECT_EQ(fs::path(manager->Files().Get(i).URL).extension(), ".png") << manager->Files().Get(i).URL;
        }
    }
    const std::string start = Shared->Site.StartURL();
    // SetBookmarks takes a pointer, so the tree is declared before the manager and outlives it.
    TOvelBookmarkTree tree;
    // The bookmark's address is the page URL behind a prefix, while the file list is expected to
    // show the bare URL.
    tree.Nodes() = {TOvelBookmarkNode::MakeFolder(
        "Site", {TOvelBookmarkNode::MakeBookmark("Start", std::string(kOfflineBookmarkPrefix) + start)})};
    const fs::path folder = Work / "bookmarked";
    auto manager = Manager(estFolder, folder.string());
    manager->SetWorkingMode(evmBookmarks);
    manager->SetBookmarks(&tree);
    manager->SetIncludeBookmarks(true);
    Run(*manager);
    ASSERT_TRUE(manager->CurrentStorage().Succeeded)
        << manager->LastError() << (Questions.empty() ? "" : " / " + Questions[0].Text);
    const TOvelDepFiles& files = manager->Files();
    // At least the bookmarked page and one file that came with it, so that the next loop has
    // something to check.
    ASSERT_GE(files.Count(), 2);
    EXPECT_EQ(files.Get(0).URL, start);
    // Pages linked from the start page were not bookmarked and must stay out; the other entries
    // may only be non-HTML files.
    for (int i = 1; i < files.Count(); ++i) EXPECT_FALSE(files.Get(i).IsHtml()) << files.Get(i).URL;
    const std::string page = testing::ReadFileBytes(folder / "bookmarks.html");
    // The item must point to the exported copy by its local name, not to the online address.
    EXPECT_NE(page.find("addItem(1, \"div_sub_0\", \"Start\", \"" + files.Get(0).LocalName + "\");"),
              std::string::npos);
    for (const TBookmarkImage& image : BookmarkImages()) {
        EXPECT_EQ(testing::ReadFileBytes(folder / std::string(image.FileName)), image.Bytes);
    }
}

TEST_F(CrawledProject, CancelKeepsWhatWasWritten) {
    const fs::path folder = Work / "cancelled";
    auto manager = Manager(estFolder, folder.string());
    // Minus one selects no start page.
    manager->SetDefaultHTMLPageIndex(-1);
    constexpr int kCancelAt = 5;
    // Cancels at a known file. Cancel is posted to the event loop, and the callback holds the
    // export until the Cancelled flag is set; without that wait a few more files could be written
    // first and the check below would depend on timing.
    manager->OnSaveProgress = [&](TOvelDeployManager& sender, const TOvelDepFile& file, uint8_t) {
        if (file.Index != kCancelAt) return;
        Shared->Loop.Post([&sender] { sender.Cancel(); });
        ASSERT_TRUE(testing::WaitFor([&] { return sender.CurrentStorage().Cancelled.load(); }));
    };
    Run(*manager);
    EXPECT_FALSE(manager->CurrentStorage().Succeeded);
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].Text, "Are you sure you want to cancel this operation");
    EXPECT_EQ(Questions[0].Caption, "Stop");
    for (int i = 0; i < manager->Files().Count(); ++i) {
        // The file being saved at the moment of cancelling is still completed: with kCancelAt at
        // 5, files 0 to 5 exist and 6 onwards do not.
        EXPECT_EQ(fs::exists(folder / manager->Files().Get(i).LocalName), i <= kCancelAt) << i;
    }
    EXPECT_FALSE(fs::exists(folder / "autorun.inf"));  // no start page
}

TEST_F(CrawledProject, WriteFailureAsksAndCancelEndsTheExport) {
    // A regular file in the place of a parent folder makes creation fail for any user, whereas
    // removed write permission would not stop root.
    testing::WriteFileBytes(Work / "blocker", "a file where a folder should be");
    // The closing slash lets the expected message be made by appending the local name.
    const std::string folder = (Work / "blocker" / "site").string() + "/";
    auto manager = Manager(estFolder, folder);
    Run(*manager);
    EXPECT_FALSE(manager->CurrentStorage().Succeeded);
    // One question although more files were due: the answer the fixture starts with ends the run
    // at the first failure.
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].Caption, "Write error");
    EXPECT_EQ(Questions[0].Text, "Unable to write \"" + folder + manager->Files().Get(0).LocalName +
                                     "\". Press OK if you want to continue or Cancel to abort");
    EXPECT_EQ(Questions[0].Buttons, TDeployButtons::OKCancel);

    // OK goes on with every file.
    Questions.clear();
    WriteAnswer = edaOK;
    auto again = Manager(estFolder, folder);
    Run(*again);
    EXPECT_EQ(Questions.size(), static_cast<size_t>(again->Files().Count()));
}

// A link already inside the destination, to a folder outside it, is
// replaced, never written through.
TEST_F(CrawledProject, FolderExportNeverWritesThroughALinkInside) {
    const fs::path folder = Work / "linked";
    const fs::path outside = Work / "outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    // A first export finds out which local names lie in a subfolder; the last one found is used.
    auto probe = Manager(estFolder, folder.string());
    Run(*probe);
    std::string nested;
    for (int i = 0; i < probe->Files().Count(); ++i) {
        const std::string& name = probe->Files().Get(i).LocalName;
        if (name.find('/') != std::string::npos) nested = name;
    }
    ASSERT_FALSE(nested.empty());
    // The first path component: "a/b/c.png" gives "a".
    const std::string top = nested.substr(0, nested.find('/'));
    // The exported tree must go first, since creating the link fails if its name is already taken.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_directory_symlink(outside, folder / top);

    Questions.clear();
    auto manager = Manager(estFolder, folder.string());
    Run(*manager);
    EXPECT_TRUE(manager->CurrentStorage().Succeeded);
    EXPECT_TRUE(Questions.empty());
    // An iterator over an empty folder equals the end iterator.
    EXPECT_EQ(fs::directory_iterator(outside), fs::directory_iterator()) << "written outside the destination";
    EXPECT_FALSE(fs::is_symlink(folder / top));
    // This check follows links, so it would also pass for a file written through the link. Only
    // together with the two checks above does it prove that a real folder took the link's place.
    EXPECT_TRUE(fs::is_regular_file(folder / nested));
}

TEST_F(CrawledProject, EbookNeedsACompiler) {
    const fs::path help = Work / "site.chm";
    {
        // No compiler is set on this manager, which is the case under test.
        auto manager = Manager(estEbook, help.string());
        Run(*manager);
        EXPECT_FALSE(manager->CurrentStorage().Succeeded);
        ASSERT_EQ(Questions.size(), 1u);
        EXPECT_EQ(Questions[0].Caption, "Missing Compiler");
        EXPECT_EQ(Questions[0].Text,
                  "There is no HTML Help compiler selected. Please go to Options > Export and follow the wizard that "
                  "will guide you through the configuration process.");
    }
    // Compilers that fail: by exit status, by leaving no file, or an empty one.
    const struct {
        std::string Script;
        std::string Error;
    } failing[] = {
        {"exit 1", "failed (exit status 1)"},
        {"echo partial > \"$(dirname \"$1\")/temp.chm\"; exit 3", "failed (exit status 3)"},
        {"exit 0", "made no help file"},
        {": > \"$(dirname \"$1\")/temp.chm\"", "made an empty help file"},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.Script);
        const fs::path script = Work / "compiler.sh";
        testing::WriteFileBytes(script, "#!/bin/sh\n" + c.Script + "\n");
        // The script is started as a program, so it needs the execute bit.
        fs::permissions(script, fs::perms::owner_all);
        Questions.clear();
        auto manager = Manager(estEbook, help.string());
        TOvelHTMLCompiler broken;
        broken.FileName = script.string();
        manager->SetHTMLCompiler(broken);
        Run(*manager);
        EXPECT_FALSE(manager->CurrentStorage().Succeeded);
        // LastError tells the causes apart, while the question to the user is the same in all four
        // cases.
        EXPECT_NE(manager->LastError().find(c.Error), std::string::npos) << manager->LastError();
        ASSERT_EQ(Questions.size(), 1u);
        EXPECT_EQ(Questions[0].Caption, "Compile Error");
        EXPECT_EQ(Questions[0].Text,
                  "Error compiling the HTML Help. Please go to Options dialog and select other compiler.");
        // A failed compile must leave nothing at the destination, not even the partial file of the
        // second case.
        EXPECT_FALSE(fs::exists(help));
        EXPECT_EQ(fs::directory_iterator(Work / "cache"), fs::directory_iterator());  // work folders removed
    }
}

TEST_F(CrawledProject, EbookUnpacksToTheExportedPages) {
    const std::string compiler = FindProgram("chmcmd");
    if (compiler.empty() || FindProgram("extract_chmLib").empty()) GTEST_SKIP() << "chmcmd or extract_chmLib missing";
    // The reference pages, keyed by local name; the help file must hold the same bytes under the
    // same names.
    const auto folder = FolderContents(ExportFolder());
    const fs::path help = Work / "site.chm";
    auto manager = Manager(estEbook, help.string());
    TOvelHTMLCompiler chm;
    chm.FileName = compiler;
    chm.FullSearch = true;
    manager->SetHTMLCompiler(chm);
    TOvelBookmarkTree tree;
    tree.Nodes() = {TOvelBookmarkNode::MakeBookmark("Start", std::string(kOfflineBookmarkPrefix) + Shared->Site.StartURL())};
    manager->SetBookmarks(&tree);
    manager->SetIncludeBookmarks(true);
    Run(*manager);
    ASSERT_TRUE(manager->CurrentStorage().Succeeded)
        << manager->LastError() << (Questions.empty() ? "" : " / " + Questions[0].Text);
    EXPECT_EQ(Questions.size(), 0u);

    const fs::path out = Work / "unpacked";
    ASSERT_EQ(RunAndWait("extract_chmLib", {help.string(), out.string()}), 0);
    for (int i = 0; i < manager->Files().Count(); ++i) {
        const std::string& name = manager->Files().Get(i).LocalName;
        ASSERT_TRUE(fs::is_regular_file(out / name)) << name;
        // at() throws for a name the folder export lacks, which fails the test as well.
        EXPECT_EQ(testing::ReadFileBytes(out / name), folder.at(name)) << name;
    }
    EXPECT_TRUE(fs::is_regular_file(out / "Topic.hhc"));
    EXPECT_EQ(fs::directory_iterator(Work / "cache"), fs::directory_iterator());
}

// A small project made by hand: the start page is the first HTML page.
TEST(DeployManagerStartPage, IsTheFirstDownloadedPage) {
    // The project uses the loop and the cache folder, so both are declared first and destroyed
    // after it.
    TEventLoop loop;
    TTempDir cache;
    TOvelProject project(loop, cache.Path().string());
    // Adds a link as already downloaded and stores its content type. WaitForJobs lets the write
    // finish before the type is needed.
    const auto add = [&](const std::string& url, const std::string& type) {
        auto link = std::make_unique<TOvelLink>(url);
        link->SetRawLink(url);
        project.Engine().AddRestoredLink(std::move(link), kStatusReady);
        project.Document().WriteString(url, "ContentType", type);
        project.Document().WaitForJobs();
    };
    add("http://www.example.com/a.png", "image/png");
    add("http://www.example.com/b.css", "text/css");
    TOvelDeployManager manager(loop);
    manager.SetOvelDownload(&project);
    EXPECT_EQ(manager.DefaultHTMLPageIndex(), 0);  // none: the first link
    // Mixed case and a charset parameter must not keep the type from being recognised as HTML.
    add("http://www.example.com/c.html", "Text/HTML; charset=utf-8");
    manager.SetOvelDownload(&project);
    // The page was added third, so its index is 2, and it wins over the picture and the style
    // sheet before it.
    EXPECT_EQ(manager.DefaultHTMLPageIndex(), 2);
}

}  // namespace
}  // namespace tessarine
