// Our archives against outside LHA tools: Debian's lhasa and bsdtar must
// list, test and extract what we write, and we must read what jlha writes.
// Each test is skipped when its tool is not installed.
#include "archive/lha_reader.h"
#include "archive/lha_test_data.h"
#include "archive/lha_writer.h"
#include "testsupport/test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace tessarine {
namespace {

using lha_test::HtmlLikeText;
using lha_test::RandomBytes;
using testing::ReadFileBytes;
using testing::TestDataDir;
using testing::TTempDir;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

// ExitCode stays -1 when the command could not be started or did not end by a normal exit, so a
// comparison with 0 covers those cases too.
struct TCommandResult {
    int ExitCode = -1;
    std::string Output;
};

// The redirection is appended to the command text, so in a line such as "cd x && tool" it applies
// to the tool alone. Output then holds stdout and stderr mixed.
TCommandResult RunCommand(const std::string& command) {
    TCommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    // Appending by count keeps zero bytes, which matters when a tool prints a member's contents.
    // Reading to the end before pclose lets the command finish its output instead of dying on a
    // closed pipe.
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// "command -v" is a shell builtin that exits with 0 when the name resolves, so the tool itself is
// not run.
bool HaveTool(const std::string& name) { return RunCommand("command -v " + name).ExitCode == 0; }

// Keeps the shell from splitting or expanding the path, which must not contain a single quote
// itself.
std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// What a saved project holds: settings, index, content of all kinds.
std::vector<std::pair<std::string, std::string>> ProjectMembers() {
    // The tests call this again for each comparison instead of keeping the data, so the generators
    // must return the same bytes for the same arguments. The empty and one-byte members cover the
    // smallest inputs, and "AllTree.dat" starts with 24576 equal bytes.
    return {
        {"settings.dat", "[FGeneral]\nFProjectName=demo\n"},
        {"index.dat", "[http://example.test/]\nSTATUS=0\nContent=tmp123.~tmp\n"},
        {"tmp123.~tmp", HtmlLikeText(120000)},
        {"tmp7.~tmp", RandomBytes(20000)},
        {"tmp8.~tmp", ""},
        {"tmp9.~tmp", "x"},
        {"AllTree.dat", std::string(3 * 8192, 'a') + HtmlLikeText(8192)},
    };
}

// Commit has to come before the return, because the outside tools open the finished file by its
// path.
fs::path WriteProjectArchive(const fs::path& path) {
    TLhaWriter writer(path);
    for (const auto& [name, data] : ProjectMembers()) writer.AddData(name, data);
    writer.Commit();
    return path;
}

TEST(LhaInterop, LhasaListsTestsAndExtractsOurArchives) {
    if (!HaveTool("lhasa")) GTEST_SKIP() << "lhasa is not installed";
    TTempDir dir;
    const fs::path archive = WriteProjectArchive(dir / "project.tsw");

    const TCommandResult list = RunCommand("lhasa l " + Quote(archive));
    EXPECT_EQ(list.ExitCode, 0) << list.Output;
    for (const auto& [name, data] : ProjectMembers()) EXPECT_NE(list.Output.find(name), std::string::npos) << name;

    const TCommandResult test = RunCommand("lhasa t " + Quote(archive));
    EXPECT_EQ(test.ExitCode, 0) << test.Output;
    // "rror" matches both "Error" and "error". The text is searched as well as the exit code, so a
    // complaint printed by a run that still exits with 0 fails the test.
    EXPECT_EQ(test.Output.find("rror"), std::string::npos) << test.Output;
    EXPECT_EQ(test.Output.find("CRC"), std::string::npos) << test.Output;

    fs::create_directory(dir / "out");
    // The command changes directory first, so the archive path has to be absolute.
    const TCommandResult extract = RunCommand("cd " + Quote(dir / "out") + " && lhasa xq " + Quote(archive));
    EXPECT_EQ(extract.ExitCode, 0) << extract.Output;
    for (const auto& [name, data] : ProjectMembers()) {
        // Stops the test at a member that was not extracted, before its file is read.
        ASSERT_TRUE(fs::exists(dir / "out" / name)) << name;
        EXPECT_TRUE(ReadFileBytes(dir / "out" / name) == data) << name;
    }
}

TEST(LhaInterop, LhasaAndBsdtarReadBlocksWithSingleSymbolCodes) {
    if (!HaveTool("lhasa") || !HaveTool("bsdtar")) GTEST_SKIP() << "lhasa or bsdtar is not installed";
    TTempDir dir;
    // Blocks of one to three symbols use the forms for codes with a single
    // symbol (positions, length codes) and, for a block whose symbols are all
    // the same, the two-symbol code that stands in for a single literal or
    // length. The last case is a block of one literal followed by a block of
    // one match, which bsdtar read wrongly in the single-symbol form.
    const std::vector<std::pair<int, std::string>> cases = {
        {2, HtmlLikeText(12000) + std::string(5000, 'z')},
        {3, HtmlLikeText(12000) + std::string(5000, 'z')},
        {1, "a" + std::string(41, 'b')},
    };
    // Each case reuses the same archive path, so its commands must run after Commit and before the
    // next case starts.
    for (const auto& [blockSymbols, text] : cases) {
        SCOPED_TRACE(std::to_string(blockSymbols) + " symbols a block, " + std::to_string(text.size()) + " bytes");
        lh5::TLh5Options options;
        options.BlockSymbols = blockSymbols;
        const fs::path archive = dir / "blocks.lzh";
        TLhaWriter writer(archive, options);
        // A member stored without compression would extract correctly without using any block
        // code, so the method is checked before the tools are asked.
        EXPECT_EQ(writer.AddData("text.html", text).MethodId(), "-lh5-");
        writer.Commit();
        const TCommandResult test = RunCommand("lhasa t " + Quote(archive));
        EXPECT_EQ(test.ExitCode, 0) << test.Output;
        EXPECT_EQ(test.Output.find("rror"), std::string::npos) << test.Output;
        // The member is extracted to standard output and compared whole. As stderr is merged in, a
        // warning from bsdtar also makes the comparison fail.
        EXPECT_TRUE(RunCommand("bsdtar -xOf " + Quote(archive) + " text.html").Output == text);
    }
}

TEST(LhaInterop, BsdtarListsAndExtractsOurArchives) {
    if (!HaveTool("bsdtar")) GTEST_SKIP() << "bsdtar is not installed";
    TTempDir dir;
    const fs::path archive = WriteProjectArchive(dir / "project.tsw");

    const TCommandResult list = RunCommand("bsdtar -tf " + Quote(archive));
    EXPECT_EQ(list.ExitCode, 0) << list.Output;
    std::string expected;
    for (const auto& [name, data] : ProjectMembers()) expected += name + "\n";
    // Comparing the whole listing checks the order of the members and rules out extra lines, not
    // just missing names.
    EXPECT_EQ(list.Output, expected);

    fs::create_directory(dir / "out");
    const TCommandResult extract = RunCommand("bsdtar -xf " + Quote(archive) + " -C " + Quote(dir / "out"));
    EXPECT_EQ(extract.ExitCode, 0) << extract.Output;
    for (const auto& [name, data] : ProjectMembers()) EXPECT_TRUE(ReadFileBytes(dir / "out" / name) == data) << name;
}

// Needs no installed tool, so this check of the reader is not skipped. The expected bytes are
// files named like the members, in a directory beside the archive.
TEST(LhaInterop, ReadsTheStoredJlhaFixture) {
    const fs::path fixtures = TestDataDir() / "lha";
    TLhaReader reader(fixtures / "jlha-level0.lzh");
    std::vector<std::string> names;
    for (const TLhaMember& member : reader.Members()) {
        names.push_back(member.Name);
        EXPECT_TRUE(reader.ReadToMemory(member) == ReadFileBytes(fixtures / "jlha-level0" / member.Name))
            << member.Name;
        EXPECT_TRUE(member.TimeStamp().has_value());
    }
    // Also catches a reader that returns no members, since the loop above would then check
    // nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"empty.bin", "one.bin", "exact8k.txt", "page.html", "noise.bin"}));
    // The member is stored as "page.html", so this lookup also requires Find to ignore case.
    EXPECT_EQ(reader.Find("PAGE.HTML")->MethodId(), "-lh5-");
}

TEST(LhaInterop, ReadsWhatJlhaWritesByteForByte) {
    if (!HaveTool("jlha")) GTEST_SKIP() << "jlha (jlha-utils) is not installed";
    TTempDir dir;
    std::string big;
    // Each round asks for 700000 bytes of text and 60000 of noise, so data that packs well
    // alternates with data that hardly does. At 760000 bytes a round, 14 rounds give 10640000,
    // which the resize cuts to 10000000. Passing i varies the content between rounds.
    for (uint32_t i = 0; big.size() < 10'000'000; ++i) big += HtmlLikeText(700000, i) + RandomBytes(60000, i);
    big.resize(10'000'000);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.bin", ""},
        {"one.bin", "Q"},
        {"exact8k.txt", HtmlLikeText(8192, 3)},
        {"random8k.bin", RandomBytes(8192, 4)},
        {"big.html", big},
    };
    std::string names;
    for (const auto& [name, data] : files) {
        WriteFileBytes(dir / name, data);
        // The names go into the command line unquoted, so they must stay free of spaces and shell
        // characters.
        names += " " + name;
    }
    const TCommandResult made = RunCommand("cd " + Quote(dir.Path()) + " && jlha a0q jlha.lzh" + names);
    // Fatal, because the reader below has nothing to open if jlha failed.
    ASSERT_EQ(made.ExitCode, 0) << made.Output;

    TLhaReader reader(dir / "jlha.lzh");
    // The loop looks members up by name and would not notice extra ones, so the count is compared
    // first.
    ASSERT_EQ(reader.Members().size(), files.size());
    for (const auto& [name, data] : files) {
        const TLhaMember* member = reader.Find(name);
        ASSERT_NE(member, nullptr) << name;
        EXPECT_TRUE(reader.ReadToMemory(*member) == data) << name;
    }
    // Confirms that the large member was really compressed, so the comparison above ran the
    // decoder over all 10000000 bytes.
    EXPECT_EQ(reader.Find("big.html")->MethodId(), "-lh5-");
}

}  // namespace
}  // namespace tessarine
