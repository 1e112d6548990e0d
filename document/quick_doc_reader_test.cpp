/*
 * Tests TQuickDocReader against real archives written to a temporary folder, so that each read
 * passes through the archive, ini and password code together. The fixture turns a list of ini
 * lines into a project file, and the tests compare the summary or the error text with exact
 * expected strings. Some tests read several files with one reader on purpose, which shows that old
 * results don't linger.
 */
#include "document/quick_doc_reader.h"

#include "foundation/format_text.h"
#include "foundation/password_verifier.h"
#include "foundation/stored_secret.h"
#include "archive/lha_archive.h"
#include "testsupport/test_util.h"

#include <gtest/gtest.h>

#include <ctime>

#include <sys/time.h>

namespace tessarine {
namespace {

using testing::TTempDir;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

// Project writes a file, ReadProject reads one that should succeed, and ErrorOf reads one that may
// fail. The files live in Temp, so a path is of use only within its own test.
class QuickDocReaderTest : public ::testing::Test {
protected:
    // A project file whose settings entry holds `settings` (ini lines joined by CR LF).
    fs::path Project(const std::vector<std::string>& settings, const std::string& memberName = "settings.dat") {
        // The counter gives each project of a test its own file, so one test can hold several side
        // by side.
        const fs::path file = Temp / ("project" + std::to_string(++Count) + ".tsw");
        std::string text;
        for (const std::string& line : settings) text += line + "\r\n";
        // A local object, so the archive is destroyed before the caller opens the file for
        // reading.
        TLhaArchive archive(file);
        archive.PutData(memberName, text);
        return file;
    }
    // Catches nothing: an unexpected error from Read leaves the helper and fails the test.
    TQuickDocReader ReadProject(const std::vector<std::string>& settings, const std::string& password = {}) {
        TQuickDocReader reader;
        reader.Read(Project(settings).string(), password);
        return reader;
    }
    // Catches only EQuickDocError, so an exception of another type would escape and fail the test.
    // That also checks that Read converts the errors of the code it calls.
    std::string ErrorOf(const fs::path& file, const std::string& password) {
        try {
            TQuickDocReader reader;
            reader.Read(file.string(), password);
        } catch (const EQuickDocError& e) {
            return e.what();
        }
        return "no error";
    }

    TTempDir Temp;
    int Count = 0;
};

TEST_F(QuickDocReaderTest, StartUrlText) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"[FGeneral]", "FBaseUrl=http://old.example/"}, "<LINK>http://old.example/</LINK>"},
        {{"[FGeneral]", "FBaseUrlCount=0", "FBaseUrl=http://a/"}, "<LINK>http://a/</LINK>"},
        {{"[FGeneral]", "FBaseUrlCount=1", "FBaseUrl0=http://b/"}, "<Link>http://b/</link>"},
        {{"[FGeneral]", "FBaseUrlCount=1"}, "<Link>http://</link>"},
        {{"[FGeneral]", "FBaseUrlCount=3", "FBaseUrl0=http://c/"}, "<BR>3 starting url's selected"},
        {{}, "<LINK></LINK>"},
    };
    for (const auto& [settings, expected] : cases) {
        EXPECT_EQ(ReadProject(settings).StartUrl(), expected);
    }
}

TEST_F(QuickDocReaderTest, DescriptionAndSettingsSummary) {
    using TLines = std::vector<std::string>;
    // The expected lists are complete, so an extra or misplaced line fails too. The first case
    // shows the defaults, and the second has the blank line between description and settings. In
    // the last, a count of 0 hides a description line that exists, and the unknown server rule 7
    // adds no line while the directory rule still adds its own.
    const std::vector<std::pair<TLines, TLines>> cases = {
        {{},
         {"Settings :", "Download Depth : 0", "Loading from any protocol",
          "Loading files only from starting directory and below"}},
        {{"[FGeneral]", "DescriptionCount=2", "FDescription0=First line", "FDescription1=Second line",
          "FLevelLimit=3", "[FServerRules]", "FServerRules=1", "[FDirectoryRules]", "DirectoryRules=1"},
         {"Description :", "First line", "Second line", "", "Settings :", "Download Depth : 3",
          "Loading only from starting protocol", "Loading files from all directories"}},
        {{"[FServerRules]", "FServerRules=2", "FHTTP=1", "FHTTPS=0", "FFTP=1", "[FDirectoryRules]",
          "DirectoryRules=2"},
         {"Settings :", "Download Depth : 0", "Loading only from protocols : HTTP FTP",
          "Loading files using custom keywords configuration"}},
        {{"[FServerRules]", "FServerRules=2", "FHTTPS=1"},
         {"Settings :", "Download Depth : 0", "Loading only from protocols : HTTPS",
          "Loading files only from starting directory and below"}},
        {{"[FGeneral]", "DescriptionCount=0", "FDescription0=Not shown", "[FServerRules]", "FServerRules=7"},
         {"Settings :", "Download Depth : 0", "Loading files only from starting directory and below"}},
    };
    for (const auto& [settings, expected] : cases) {
        EXPECT_EQ(ReadProject(settings).Description(), expected);
    }
}

TEST_F(QuickDocReaderTest, NameAndCounts) {
    const TQuickDocReader reader =
        ReadProject({"[FGeneral]", "FProjectName=Docs mirror", "[FQuickInfo]", "FReadyLinks=120", "FQueueLinks=30",
                     "FFailedLinks=4", "FIgnoredLinks=9"});
    EXPECT_EQ(reader.ProjectName(), "Docs mirror");
    EXPECT_EQ(reader.ReadyLinks(), 120);
    EXPECT_EQ(reader.QueueLinks(), 30);
    EXPECT_EQ(reader.FailedLinks(), 4);
    EXPECT_EQ(reader.IgnoredLinks(), 9);
    // 120 + 30 + 4 + 9 = 163; the total is computed by Read, not stored in the file.
    EXPECT_EQ(reader.TotalLinks(), 163);
    EXPECT_FALSE(reader.HasPassword());
}

TEST_F(QuickDocReaderTest, Passwords) {
    // Has only the older "GUI" entry, so the password is decoded and compared directly. The file
    // is used for both the refused reads and the accepted one.
    const fs::path file = Project({"[FGeneral]", "GUI=" + EncodeSecret("s3cret"), "FProjectName=Locked"});
    EXPECT_EQ(ErrorOf(file, ""), "PASSWORD_REQUIRED");
    EXPECT_EQ(ErrorOf(file, "wrong"), "INVALID_PASSWORD");
    EXPECT_EQ(ErrorOf(file, "S3CRET"), "INVALID_PASSWORD") << "compared exactly";
    TQuickDocReader reader;
    reader.Read(file.string(), "s3cret");
    EXPECT_TRUE(reader.HasPassword());
    EXPECT_EQ(reader.Password(), "s3cret");
    EXPECT_EQ(reader.ProjectName(), "Locked");

    // The verifier this version writes.
    const fs::path current = Project({"[FGeneral]", "PasswordVerifier=" + MakePasswordVerifier("s3cret")});
    // This file has no "GUI" entry, so these results can come only from the verifier.
    EXPECT_EQ(ErrorOf(current, ""), "PASSWORD_REQUIRED");
    EXPECT_EQ(ErrorOf(current, "S3CRET"), "INVALID_PASSWORD");
    reader.Read(current.string(), "s3cret");
    EXPECT_TRUE(reader.HasPassword());

    // A stored password that does not decode to text counts as none.
    reader.Read(Project({"[FGeneral]", "GUI=not hexadecimal"}).string(), "");
    // The reader still had the flag set from the read before, so false here also shows that Read
    // replaces it.
    EXPECT_FALSE(reader.HasPassword());
}

TEST_F(QuickDocReaderTest, FileDateAndSize) {
    // The three dates cover an afternoon hour (15 gives 3), midnight (0 gives 12 AM) and noon (12
    // stays 12 PM), with minutes left unpadded. They expect the regional settings to have "AM" and
    // "PM" as their texts.
    EXPECT_EQ(FormatQuickDocDate(2024, 3, 5, 2, 15, 7), "Tuesday, March 5, 2024, 3:7 PM");
    EXPECT_EQ(FormatQuickDocDate(1999, 12, 31, 5, 0, 0), "Friday, December 31, 1999, 12:0 AM");
    EXPECT_EQ(FormatQuickDocDate(2001, 1, 1, 1, 12, 30), "Monday, January 1, 2001, 12:30 PM");

    const fs::path file = Project({"[FGeneral]", "FProjectName=x"});
    std::tm local{};
    local.tm_year = 2023 - 1900;
    // Months count from 0 in std::tm, so 6 is July.
    local.tm_mon = 6;
    local.tm_mday = 14;
    local.tm_hour = 9;
    local.tm_min = 5;
    // Lets mktime work out whether daylight saving time applies on that day. Read converts back
    // with localtime_r in the same zone, so 9:05 comes out again whatever zone the test runs in.
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    // Holds the access time and then the modification time; Read uses the second. They are set
    // after the project is written, since writing would change the modification time again.
    const struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
    TQuickDocReader reader;
    reader.Read(file.string(), "");
    EXPECT_EQ(reader.FileDate(), "Friday, July 14, 2023, 9:5 AM");
    // Compared with the real size on disk, because the length of the archive depends on how the
    // entry is stored.
    EXPECT_EQ(reader.FileSize(), FormatSize(static_cast<int64_t>(fs::file_size(file))));
}

TEST_F(QuickDocReaderTest, FailuresKeepTheirMessage) {
    // Fails at the stat call, before an archive is opened, and the message has to name the file.
    const std::string missing = ErrorOf(Temp / "missing.tsw", "");
    EXPECT_NE(missing.find("missing.tsw"), std::string::npos) << missing;
    const fs::path text = Temp / "text.tsw";
    WriteFileBytes(text, "plain text, not an archive");
    // This file exists, so it gets past the stat call and has to fail as an archive. Only the fact
    // of an error is checked, not its wording.
    EXPECT_NE(ErrorOf(text, ""), "no error");
    // The settings entry is found without regard to case; without one the
    // summary has the defaults.
    TQuickDocReader reader;
    reader.Read(Project({"[FGeneral]", "FProjectName=Upper"}, "SETTINGS.DAT").string(), "");
    EXPECT_EQ(reader.ProjectName(), "Upper");
    reader.Read(Project({"[FGeneral]", "FProjectName=Elsewhere"}, "other.dat").string(), "");
    // Empty although the same reader held "Upper" a moment ago: a file without settings resets the
    // name instead of keeping it.
    EXPECT_EQ(reader.ProjectName(), "");
    EXPECT_EQ(reader.TotalLinks(), 0);
}

}  // namespace
}  // namespace tessarine
