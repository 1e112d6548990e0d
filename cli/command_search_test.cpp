// search called through RunCli on a project file made by the test.
#include "cli/cli_test_support.h"
#include "document/document_working_folder.h"
#include "search/test_pages.h"

namespace tessarine::cli {
namespace {

using testing::CliTest;
using testing::RunCliCaptured;

// A fixture whose project file holds three pages, added in the order index.html, docs/Index.html,
// a.html; the expected output below depends on that order. GoogleTest builds a new fixture for
// each test, so what one test does to its project object does not carry over through the members.
class SearchCommand : public CliTest {
protected:
    std::string Project = File("site.tsw");

    void SetUp() override {
        // The loop and the project are locals, so both are gone when SetUp returns and the command
        // under test opens the saved file with its own.
        TEventLoop loop;
        TOvelProject project(loop, (Home / "build-cache").string());
        tessarine::testing::AddPage(project, "http://site.test/index.html",
                                    "<title>Home</title><p>Summer: un bel été.</p><a href=\"a.html\">été</a>");
        tessarine::testing::AddPage(project, "http://site.test/docs/Index.html", "<p>Nothing here</p>");
        tessarine::testing::AddPage(project, "http://site.test/a.html", "<p>L'ÉTÉ\tarrive</p>");
        ASSERT_TRUE(project.SaveAs(Project));
    }
};

TEST_F(SearchCommand, PrintsContentHitsInListOrder) {
    // Case folding makes the upper-case term match "été." in the first page and "ÉTÉ" in the
    // third. The tab inside the third page comes out as a space, so a snippet cannot add a column
    // to the tab-separated line.
    const auto run = RunCliCaptured({"search", Project, "ÉTÉ"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "Home\thttp://site.test/index.html\tété.\n"
              "no title\thttp://site.test/a.html\tÉTÉ arrive\n");

    // The exact search drops index.html, which holds the word in lower case only.
    const auto exact = RunCliCaptured({"search", Project, "ÉTÉ", "--case-sensitive"});
    EXPECT_EQ(exact.Code, 0) << exact.Err;
    EXPECT_EQ(exact.Out, "no title\thttp://site.test/a.html\tÉTÉ arrive\n");

    const auto none = RunCliCaptured({"search", Project, "winter"});
    EXPECT_EQ(none.Code, 1);
    EXPECT_EQ(none.Out, "");
}

TEST_F(SearchCommand, APageThatCannotBeReadIsReported) {
    {
        // The block ends this project's life before the command opens the same file.
        TEventLoop loop;
        TOvelProject project(loop, (Home / "build-cache").string());
        ASSERT_TRUE(project.Open(Project));
        const std::string url = tessarine::testing::AddPage(project, "http://site.test/lost.html", "<p>été</p>");
        // The index names content the project does not hold.
        project.Document().WriteString(url, "Content", ContentName(424242));
        ASSERT_TRUE(project.Save());
    }
    const auto run = RunCliCaptured({"search", Project, "été"});
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Out.find("http://site.test/index.html"), std::string::npos) << "the other pages are searched";
    EXPECT_NE(run.Err.find("1 page could not be read"), std::string::npos) << run.Err;
}

TEST_F(SearchCommand, PrintsUrlRows) {
    // ASCII case is ignored, so INDEX finds both index.html and Index.html but not a.html. The
    // rows go to standard output and the count to standard error, which keeps piped output to rows
    // alone.
    const auto run = RunCliCaptured({"search", Project, "INDEX", "--urls"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "http://site.test/index.html\tReady\t0\thttp://site.test/index.html\n"
              "http://site.test/docs/Index.html\tReady\t0\thttp://site.test/docs/Index.html\n");
    EXPECT_NE(run.Err.find("2 records found"), std::string::npos) << run.Err;

    // Neither URL spells INDEX in capitals, so the count is 0 and the exit code 1.
    const auto exact = RunCliCaptured({"search", Project, "INDEX", "--urls", "--case-sensitive"});
    EXPECT_EQ(exact.Code, 1);
    EXPECT_NE(exact.Err.find("0 records found"), std::string::npos) << exact.Err;
}

TEST_F(SearchCommand, Mistakes) {
    // Usage errors (the text missing, an unknown option) give 2, while a well-formed call on a
    // file that cannot be opened gives 1 and names the file.
    EXPECT_EQ(RunCliCaptured({"search", Project}).Code, 2);
    EXPECT_EQ(RunCliCaptured({"search", Project, "x", "--bogus"}).Code, 2);
    const auto missing = RunCliCaptured({"search", File("none.tsw"), "x"});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Err.find("none.tsw"), std::string::npos);
}

}  // namespace
}  // namespace tessarine::cli
