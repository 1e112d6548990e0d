/*
 * Fetches files from a local FTP server through the harness and compares the recorded outcome:
 * state, body, content type, statuses, errors and size checks. The cases cover both data
 * connection modes, the login retry, final refusals, the size check and the choice of host name.
 * Each builds its server over the fixture's directory, and a new harness for each fetch keeps the
 * records apart.
 */
#include "engine/ftp_connection.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/fetch_harness.h"
#include "testsupport/outside_servers.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TFetchHarness;
using testing::TFetchRecord;
using testing::TFtpFixtureServer;
using testing::TFtpServerOptions;

// Supplies two files with different purposes: a small one that looks like HTML, to show that FTP
// content is not analysed, and a 200,000-byte one with a space in its name, for URL encoding and
// size checks.
class FTPConnection : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TFtpFixtureServer::Available()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
        std::filesystem::create_directories(Root_ / "pub");
        testing::WriteFileBytes(Root_ / "pub" / "notes.html", "<html>not analysed</html>");
        testing::WriteFileBytes(Root_ / "pub" / "big file.bin", std::string(200000, 'f'));
    }

    // Waits for the page as well as for the harness before copying the record, so that no worker
    // thread is still busy with this fetch.
    TFetchRecord Fetch(TFetchHarness& harness, const std::string& url) {
        harness.Start(url);
        EXPECT_TRUE(harness.WaitFinished()) << url;
        harness.Page().Wait();
        return harness.Record();
    }

    testing::TTempDir Root_;
};

TEST_F(FTPConnection, DownloadsInPassiveAndActiveMode) {
    TFtpFixtureServer server({Root_.Path(), "", "", true});
    for (bool passive : {true, false}) {
        TFetchHarness harness;
        harness.Page().FTP().SetPassive(passive);
        TFetchRecord record = Fetch(harness, server.URL("/pub/notes.html"));
        EXPECT_EQ(record.State, epsDone) << passive;
        EXPECT_EQ(record.Stream, "<html>not analysed</html>") << passive;
        EXPECT_EQ(record.ContentType, "Binary FTP") << passive;
        // 6 bytes for the opening tag, 12 for the text and 7 for the closing tag.
        EXPECT_EQ(record.Size, 25) << passive;
        // Day 40000 falls in July 2009, so a file written by this test lies well past it, while
        // the 0 that stands for an unknown time fails.
        EXPECT_GT(record.LastModified, 40000.0) << passive;  // the file's time, in days since 1899
        // The .html name and the markup make no difference: the FTP connection calls the page's
        // Complete and not Analyze.
        EXPECT_TRUE(record.AnalyzedLinks.empty()) << passive;
        EXPECT_TRUE(record.HasStatus(ecsTransferComplete, "Done.")) << passive;
    }
    // A name with a space, and the size announced before the transfer.
    TFetchHarness harness;
    TFetchRecord big = Fetch(harness, server.URL("/pub/big file.bin"));
    EXPECT_EQ(big.State, epsDone);
    EXPECT_EQ(big.Stream.size(), 200000u);
    // HeaderCallback begins the body on the reply that opens the transfer. RunAttempt then finds
    // it begun and does not ask a second time.
    ASSERT_EQ(big.SizeChecks.size(), 1u);
    EXPECT_TRUE(big.SizeChecks[0].Announced);
    EXPECT_EQ(big.SizeChecks[0].Size, 200000);
}

TEST_F(FTPConnection, ARefusedAnonymousLoginAsksOnceAndLogsInWithTheAnswer) {
    TFtpFixtureServer server({Root_.Path(), "tess", "secret", false});
    TFetchHarness harness;  // no retries: the login is tried at once all the same
    harness.Login = [](TOvelAuthentication& authentication, bool& handled) {
        authentication.User = "tess";
        authentication.Password = "secret";
        handled = true;
    };
    TFetchRecord record = Fetch(harness, server.URL("/pub/notes.html"));
    EXPECT_EQ(record.State, epsDone);
    EXPECT_EQ(record.Stream, "<html>not analysed</html>");
    EXPECT_EQ(record.Authorizations, 1);
    EXPECT_EQ(record.CountStatus(ecsAuthorizing), 1);
    EXPECT_TRUE(record.HasStatus(ecsAuthorizing, "Authorizing..."));
    // The second login happens inside the same attempt, by the loop in RunAttempt, and so does not
    // appear as a retry.
    EXPECT_EQ(record.CountStatus(ecsRetry), 0);

    // Without an answer the fetch fails with the server's refusal.
    TFetchHarness unanswered;
    TFetchRecord refused = Fetch(unanswered, server.URL("/pub/notes.html"));
    EXPECT_EQ(refused.State, epsFailed);
    // The question is still asked once, but AskLogin returns false when nobody handles it, and the
    // 530 becomes the final error.
    EXPECT_EQ(refused.Authorizations, 1);
    ASSERT_EQ(refused.Errors.size(), 1u);
    EXPECT_NE(refused.Errors[0].find("530"), std::string::npos) << refused.Errors[0];
}

TEST_F(FTPConnection, MissingFilesFailAndRefusedSizesAreIgnored) {
    TFtpFixtureServer server({Root_.Path(), "", "", true});
    TFetchHarness missing;
    // One retry is allowed on purpose: with none, the absence of a retry below would not show that
    // a 550 ends the fetch.
    missing.Retries = 1;
    TFetchRecord failed = Fetch(missing, server.URL("/pub/none.zip"));
    EXPECT_EQ(failed.State, epsFailed);
    EXPECT_EQ(failed.CountStatus(ecsRetry), 0);  // the server's 550 is final
    ASSERT_EQ(failed.Errors.size(), 1u);
    EXPECT_FALSE(failed.Errors[0].empty());

    TFetchHarness bounded;
    // The large file's 200,000 bytes exceed this limit, so the check refuses it.
    bounded.SizeAnswer = [](TOvelSizeCheck& check) { check.Accept = check.Size <= 1000; };
    TFetchRecord ignored = Fetch(bounded, server.URL("/pub/big file.bin"));
    EXPECT_EQ(ignored.State, epsIgnored);
    EXPECT_TRUE(ignored.Errors.empty());
    EXPECT_EQ(ignored.Stream, IgnoredPageText(200000, server.URL("/pub/big file.bin")));
    // An ignored file does not get the "Binary FTP" type, because the body is now the replacement
    // page.
    EXPECT_EQ(ignored.ContentType, "text/html;charset=windows_1258");
}

TEST_F(FTPConnection, FetchesFromTheHostAsWrittenWhenTheCompletedOneDoesNotResolve) {
    if (HostResolvesNow("www.localhost") || !HostResolvesNow("localhost")) {
        GTEST_SKIP() << "needs localhost to resolve and www.localhost not to";
    }
    TFtpFixtureServer server({Root_.Path(), "", "", true});
    TFetchHarness harness;
    TFetchRecord record = Fetch(harness, "ftp://localhost:" + std::to_string(server.Port()) + "/pub/notes.html");
    EXPECT_EQ(record.State, epsDone);
    EXPECT_EQ(record.Stream, "<html>not analysed</html>");
}

}  // namespace
}  // namespace tessarine
