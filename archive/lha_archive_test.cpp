/*
 * Exercises writing, reading, editing and extracting LHA archives, some built in memory and some
 * in a temporary folder. The in-memory helpers pair a TLhaWriter without a path with a TLhaReader
 * over its bytes, while the tests of edits go through TLhaArchive, where a change is a full
 * rewrite followed by a fresh read of the headers. Offsets into archives rest on a level 0 header
 * taking 24 bytes plus the name.
 */
#include "archive/crc16.h"
#include "archive/lha_archive.h"
#include "archive/lha_error.h"
#include "archive/lha_reader.h"
#include "archive/lha_test_data.h"
#include "archive/lha_writer.h"
#include "testsupport/test_util.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace tessarine {
namespace {

using lha_test::HtmlLikeText;
using lha_test::RandomBytes;
using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

// The writer has no path here, so the archive is built in memory. Repeated names are passed on as
// they are, since dropping earlier entries is the work of TLhaArchive.
std::string BuildArchive(const std::vector<std::pair<std::string, std::string>>& members,
                         TLhaMethod method = TLhaMethod::Lh5) {
    TLhaWriter writer;
    for (const auto& [name, data] : members) writer.AddData(name, data, method);
    writer.Commit();
    return writer.TakeBytes();
}

// Opening already reads the headers, so a damaged archive or one with too many members throws from
// this call and not at the first read.
TLhaReader ReadArchive(std::string bytes, TLhaLimits limits = {}) {
    return TLhaReader(std::make_unique<TLhaMemorySource>(std::move(bytes)), limits);
}

// Must run after the last change to a header. The first byte counts the header bytes after the
// size and checksum bytes, and the checksum is their sum modulo 256: with a size byte of 24 at
// offset 0, bytes 2 to 25 are added up. The casts keep bytes from 128 up from counting as
// negative.
void FixHeaderChecksum(std::string& archive, size_t headerOffset) {
    const size_t size = static_cast<uint8_t>(archive[headerOffset]);
    unsigned sum = 0;
    for (size_t i = headerOffset + 2; i < headerOffset + 2 + size; ++i) sum += static_cast<uint8_t>(archive[i]);
    archive[headerOffset + 1] = static_cast<char>(sum);
}

// Overwrites four existing bytes, low byte first, so 1000000 (0xF4240) becomes 40 42 0F 00.
void PutLittleEndian32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

TEST(LhaArchive, WritesLevelZeroHeadersByteForByte) {
    const std::string archive = BuildArchive({{"ab", "hello"}});
    std::string expected;
    // The size byte counts what follows the checksum byte: method 5, sizes 8, time 4, attribute,
    // level and name length 1 each, the name, and CRC 2, which is 22 plus the name.
    expected += static_cast<char>(22 + 2);
    expected += '?';  // checksum, filled in below
    expected += "-lh0-";
    expected += std::string("\x05\0\0\0\x05\0\0\0", 8);  // compressed and original size
    expected += std::string("\0\0\0\0", 4);              // no time stamp for data from memory
    expected += '\x20';                                   // attribute
    expected += '\0';                                     // level 0
    expected += '\x02';
    expected += "ab";
    const uint16_t crc = Crc16Of("hello");
    expected += static_cast<char>(crc & 0xFF);
    expected += static_cast<char>(crc >> 8);
    FixHeaderChecksum(expected, 0);
    expected += "hello";
    expected += '\0';  // end mark
    EXPECT_EQ(archive, expected);
}

TEST(LhaArchive, ListsMembersWithSizesMethodsAndTimeStamps) {
    TTempDir dir;
    const std::string text = HtmlLikeText(40000);
    WriteFileBytes(dir / "page.html", text);
    // 2021-06-15 12:34:57 local time: stored in two-second steps.
    std::tm local{};
    // Years count from 1900 and months from 0; a tm_isdst of -1 leaves it to mktime to find
    // whether daylight saving time applies.
    local.tm_year = 121;
    local.tm_mon = 5;
    local.tm_mday = 15;
    local.tm_hour = 12;
    local.tm_min = 34;
    local.tm_sec = 57;
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "page.html").c_str(), times, 0), 0);

    TLhaWriter writer(dir / "a.tsw");
    writer.AddFile(dir / "page.html");
    writer.AddData("noise.bin", RandomBytes(3000));
    writer.AddData("empty", "");
    writer.Commit();

    TLhaReader reader(dir / "a.tsw");
    const auto& members = reader.Members();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].Name, "page.html");
    EXPECT_EQ(members[0].MethodId(), "-lh5-");
    EXPECT_EQ(members[0].OriginalSize, text.size());
    EXPECT_LT(members[0].CompressedSize, text.size() / 3);
    // The odd 57 seconds are stored as 56, hence one second less than the file's own time.
    EXPECT_EQ(members[0].TimeStamp(), std::optional<std::time_t>(stamp - 1));
    EXPECT_EQ(members[1].MethodId(), "-lh0-") << "random bytes do not shrink";
    EXPECT_EQ(members[1].CompressedSize, 3000u);
    EXPECT_EQ(members[1].TimeStamp(), std::nullopt);
    EXPECT_EQ(members[2].MethodId(), "-lh0-");
    EXPECT_EQ(members[2].OriginalSize, 0u);
    EXPECT_EQ(reader.ReadToMemory(members[0]), text);
    EXPECT_EQ(reader.ReadToMemory(members[2]), "");
}

TEST(LhaArchive, FindsNamesWithoutRegardToCaseAndTheFirstWins) {
    // The writer is used directly because TLhaArchive would drop the first Index.dat when the
    // second is added.
    TLhaReader reader = ReadArchive(BuildArchive({{"Index.dat", "first"}, {"other", "x"}, {"INDEX.DAT", "second"}}));
    for (const char* name : {"index.dat", "INDEX.DAT", "Index.Dat"}) {
        const TLhaMember* member = reader.Find(name);
        ASSERT_NE(member, nullptr) << name;
        EXPECT_EQ(reader.ReadToMemory(*member), "first");
    }
    EXPECT_EQ(reader.Find("index"), nullptr);
}

TEST(LhaArchive, RoundTripsLargeMembersThroughFiles) {
    TTempDir dir;
    // 10 MB: text with random stretches, so both paths of the codec run long.
    std::string big;
    for (uint32_t i = 0; big.size() < 10'000'000; ++i) big += HtmlLikeText(900000, i) + RandomBytes(100000, i);
    big.resize(10'000'000);
    WriteFileBytes(dir / "big.~tmp", big);
    TLhaArchive archive(dir / "work.tsw");
    // One added member starts no worker threads in Apply, so the writer reads this file itself.
    archive.AddFile(dir / "big.~tmp");
    fs::create_directory(dir / "out");
    const auto extracted = archive.ExtractMember("BIG.~TMP", dir / "out");
    ASSERT_TRUE(extracted);
    EXPECT_EQ(*extracted, dir / "out" / "big.~tmp");
    // Compared inside EXPECT_TRUE so that a failure does not print ten megabytes.
    EXPECT_TRUE(ReadFileBytes(*extracted) == big);
}

TEST(LhaArchive, AddsReplacesAndRemovesMembers) {
    TTempDir dir;
    TLhaArchive archive(dir / "work.tsw");
    // With no file there is no reader, and Members hands out a shared empty list.
    EXPECT_TRUE(archive.Members().empty()) << "a missing file is an empty archive";
    EXPECT_EQ(archive.ReadMember("settings.dat"), std::nullopt);

    WriteFileBytes(dir / "settings.dat", "[FGeneral]\nA=1\n");
    archive.AddFile(dir / "settings.dat");
    archive.PutData("tmp1.~tmp", "page one");
    archive.PutData("index.dat", "[http://a/]\nSTATUS=0\n");
    WriteFileBytes(dir / "settings.dat", "[FGeneral]\nA=2\n");
    archive.AddFile(dir / "settings.dat");  // replaces
    archive.PutData("TMP1.~TMP", "page one, again");  // old removed, new appended

    std::vector<std::string> names;
    for (const TLhaMember& member : archive.Members()) names.push_back(member.Name);
    // Replacing moves a member to the end. The first three changes give settings.dat, tmp1.~tmp,
    // index.dat; renewing settings.dat gives tmp1.~tmp, index.dat, settings.dat; the last change
    // puts tmp1 behind them under its new spelling.
    EXPECT_EQ(names, (std::vector<std::string>{"index.dat", "settings.dat", "TMP1.~TMP"}));
    EXPECT_EQ(archive.ReadMember("SETTINGS.DAT"), "[FGeneral]\nA=2\n");
    EXPECT_EQ(archive.ReadMember("tmp1.~tmp"), "page one, again");

    archive.Remove("Index.Dat");
    // Remove returns before Apply when the name is not found, so this costs no rewrite.
    archive.Remove("not there");
    EXPECT_FALSE(archive.Contains("index.dat"));
    EXPECT_EQ(archive.Members().size(), 2u);

    // A second object over the same file sees the same archive.
    TLhaArchive again(dir / "work.tsw");
    EXPECT_EQ(again.ReadMember("tmp1.~tmp"), "page one, again");
}

TEST(LhaArchive, AppliesABatchInOneRewriteWithProgress) {
    TTempDir dir;
    TLhaArchive archive(dir / "work.tsw");
    archive.PutData("old", "gone soon");
    for (int i = 0; i < 3; ++i) WriteFileBytes(dir / ("tmp" + std::to_string(i) + ".~tmp"), HtmlLikeText(5000, i));
    TLhaEdits edits;
    edits.Remove("OLD");
    for (int i = 0; i < 3; ++i) edits.AddFile(dir / ("tmp" + std::to_string(i) + ".~tmp"));
    edits.AddData("index.dat", "[x]\n");
    std::vector<std::pair<size_t, size_t>> progress;
    archive.Apply(edits, [&](size_t done, size_t total) { progress.emplace_back(done, total); });
    // Removals and copied old members are not reported: three files and index.dat make four.
    EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    ASSERT_EQ(archive.Members().size(), 4u);
    EXPECT_EQ(archive.ReadMember("tmp2.~tmp"), HtmlLikeText(5000, 2));
    EXPECT_FALSE(archive.Contains("old"));
}

TEST(LhaArchive, TheLatestEditOfANameDecidesWithinABatch) {
    TTempDir dir;
    TLhaArchive archive(dir / "work.tsw");
    TLhaEdits old;
    for (const char* name : {"keep", "a", "b", "c"}) old.AddData(name, std::string("old ") + name);
    archive.Apply(std::move(old));

    TLhaEdits edits;
    edits.AddData("A", "1");
    edits.Remove("a");        // removes the old one and the one just added
    edits.AddData("b", "2");
    edits.AddData("B", "3");  // replaces the old one and the one just added
    edits.Remove("C");
    edits.AddData("c", "4");  // back after its removal
    edits.AddData("d", "5");
    edits.Remove("D");        // never written
    edits.Remove("zz");       // nothing to remove
    size_t lastDone = 0, lastTotal = 0;
    archive.Apply(std::move(edits), [&](size_t done, size_t total) { lastDone = done, lastTotal = total; });

    std::vector<std::string> names;
    for (const TLhaMember& member : archive.Members()) names.push_back(member.Name);
    // The latest edit of each name counts: a ends with a removal, b with the B that holds 3, c
    // with its return, d with a removal. The untouched keep stays in front because old members are
    // copied first.
    EXPECT_EQ(names, (std::vector<std::string>{"keep", "B", "c"}));
    EXPECT_EQ(archive.ReadMember("keep"), "old keep");
    EXPECT_EQ(archive.ReadMember("b"), "3");
    EXPECT_EQ(archive.ReadMember("C"), "4");
    // The total counts all five adding edits (A, b, B, c, d), also those a later edit overrides,
    // while done counts the added members written, B and c.
    EXPECT_EQ(std::make_pair(lastDone, lastTotal), std::make_pair(size_t{2}, size_t{5}));
}

TEST(LhaArchive, MembersCompressedOnSeveralThreadsGiveTheSameArchive) {
    TTempDir dir;
    for (int i = 0; i < 40; ++i) WriteFileBytes(dir / ("tmp" + std::to_string(i) + ".~tmp"), HtmlLikeText(3000 + 97 * i, i));
    // 5 MiB is above the 4 MiB a worker prepares in memory, so Take returns nullopt for this
    // member.
    WriteFileBytes(dir / "big.~tmp", HtmlLikeText(5 << 20, 7));  // streamed by the writer itself
    WriteFileBytes(dir / "empty.~tmp", "");
    // Both builds read the same files, so time stamps agree too and the archives can be compared
    // byte for byte. With one worker Apply creates no preparer; four have a window of 256 members,
    // more than the 44 here, so its end never holds them up.
    auto build = [&](const std::string& name, size_t workers) {
        TLhaArchive archive(dir / name);
        archive.SetWorkers(workers);
        archive.PutData("replaced", "old");
        TLhaEdits edits;
        for (int i = 0; i < 40; ++i) edits.AddFile(dir / ("tmp" + std::to_string(i) + ".~tmp"));
        edits.AddFile(dir / "big.~tmp");
        edits.AddFile(dir / "empty.~tmp");
        edits.AddData("replaced", std::string(200, 'x'));
        edits.AddData("index.dat", HtmlLikeText(9000, 3));
        archive.Apply(edits);
        return ReadFileBytes(dir / name);
    };
    const std::string alone = build("one.tsw", 1);
    EXPECT_TRUE(build("four.tsw", 4) == alone);
    TLhaArchive reread(dir / "four.tsw");
    EXPECT_EQ(reread.Members().size(), 44u);
    EXPECT_TRUE(reread.ReadMember("big.~tmp") == HtmlLikeText(5 << 20, 7));
}

TEST(LhaArchive, AFailedChangeLeavesTheArchiveAsItWas) {
    TTempDir dir;
    TLhaArchive archive(dir / "work.tsw");
    archive.PutData("keep", "kept");
    const std::string before = ReadFileBytes(dir / "work.tsw");
    TLhaEdits edits;
    edits.AddData("new", "data");
    // With several workers the failing stat makes Preparable return false, so the writer opens the
    // file itself and throws, after the member "new" has gone into the unfinished archive.
    edits.AddFile(dir / "missing.~tmp");
    EXPECT_THROW(archive.Apply(edits), ELhaError);
    EXPECT_THROW(archive.PutData("../escape", "x"), ELhaError);
    EXPECT_EQ(ReadFileBytes(dir / "work.tsw"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
    // The exception leaves Apply before MarkStale, so the headers read earlier still serve.
    EXPECT_EQ(archive.ReadMember("keep"), "kept");
}

TEST(LhaArchive, ExtractionStaysInsideTheFolder) {
    TTempDir dir;
    fs::create_directory(dir / "work");
    WriteFileBytes(dir / "outside.txt", "untouched");
    // The target name already exists as a link leading out of the folder; writing through it would
    // change outside.txt.
    fs::create_symlink(dir / "outside.txt", dir / "work" / "page.~tmp");
    TLhaReader reader = ReadArchive(BuildArchive({{"page.~tmp", "content"}}));
    const TLhaMember& member = reader.Members()[0];

    EXPECT_EQ(reader.ExtractToFolder(member, dir / "work"), dir / "work" / "page.~tmp");
    EXPECT_FALSE(fs::is_symlink(dir / "work" / "page.~tmp")) << "the link is replaced, not followed";
    EXPECT_EQ(ReadFileBytes(dir / "work" / "page.~tmp"), "content");
    EXPECT_EQ(ReadFileBytes(dir / "outside.txt"), "untouched");
    // A file name given by the caller must be a plain one as well. The backslash is refused too,
    // though POSIX allows it in file names.
    for (const char* name : {"../outside.txt", "/tmp/x", "a\\b", ".."}) {
        EXPECT_THROW(reader.ExtractToFolder(member, dir / "work", name), ELhaError) << name;
    }
    EXPECT_EQ(ReadFileBytes(dir / "outside.txt"), "untouched");
}

TEST(LhaArchive, WriterRefusesNamesThatAreNoPlainFileNames) {
    // The length 3 keeps the zero byte inside the name. 234 letters are one too many because the
    // size byte holds 22 plus the name length: 22 + 233 = 255 still fits, 256 does not.
    const std::vector<std::string> names = {"", ".", "..", "dir/file", "dir\\file", std::string("a\0b", 3),
                                            std::string(234, 'n')};
    for (const std::string& name : names) {
        TLhaWriter writer;
        EXPECT_THROW(writer.AddData(name, "x"), ELhaError) << name;
    }
    TLhaWriter writer;
    EXPECT_NO_THROW(writer.AddData(std::string(233, 'n'), "x"));
}

// One damaged archive per case: opening it, or reading its member, must
// fail with ELhaError whose message says what is wrong and where.
struct TFaultCase {
    const char* Name;
    std::function<void(std::string&)> Damage;
    // Must occur in the message; an empty text accepts any wording.
    const char* MessagePart;
    // True when the constructor must throw; false when the archive must open and Test must throw.
    bool FailsOnOpen;
    std::optional<uint64_t> Offset;
    // The member the error must name; empty when it is tied to none.
    const char* Member;
};

TEST(LhaArchive, DamagedArchivesGiveClearErrors) {
    const std::string compressible = HtmlLikeText(20000);
    const std::string good = BuildArchive({{"first.txt", compressible}, {"second.txt", "stored"}});
    const size_t second = 24 + 9 + ReadArchive(good).Members()[0].CompressedSize;  // offset of the second header
    const size_t firstData = 24 + 9;
    // The new name must have the ten characters of second.txt, because the length byte and all
    // that follows the name stay in place. Captures are by value, as the lambda outlives this
    // call.
    auto setName = [](size_t header, const std::string& name) {
        return [=](std::string& bytes) {
            bytes.replace(header + 22, name.size(), name);
            FixHeaderChecksum(bytes, header);
        };
    };
    const std::vector<TFaultCase> cases = {
        {"cut inside a header", [](std::string& b) { b.resize(10); }, "truncated inside a header", true, 0, ""},
        {"cut inside member data", [](std::string& b) { b.resize(500); }, "points past the end", true, 0,
         "first.txt"},
        {"end mark missing", [](std::string& b) { b.pop_back(); }, "without its end mark", true, good.size() - 1, ""},
        {"header checksum wrong", [](std::string& b) { b[1] = static_cast<char>(b[1] + 1); }, "checksum is wrong",
         true, 0, "first.txt"},
        {"compressed size past the end",
         [=](std::string& b) {
             // Offsets 7 and 11 of a header hold the compressed and the original size. Both are
             // raised so that they still agree and only the end of the archive contradicts them.
             PutLittleEndian32(b, second + 7, 1000000);
             PutLittleEndian32(b, second + 11, 1000000);
             FixHeaderChecksum(b, second);
         },
         "points past the end", true, second, "second.txt"},
        {"stored data fails its CRC", [=](std::string& b) { b[second + 24 + 10] ^= 1; }, "fails its CRC check",
         false, second + 24 + 10, "second.txt"},
        {"compressed data damaged",
         [=](std::string& b) {
             // Whether decoding or the CRC check notices these forty changed bytes first is left
             // open, hence the empty message text.
             for (size_t i = firstData + 100; i < firstData + 140; ++i) b[i] = static_cast<char>(b[i] ^ 0xA5);
         },
         "", false, firstData, "first.txt"},
        {"name with a path", setName(second, "a/b.txt000"), "contains a path", true, second, "a/b.txt000"},
        {"name with a backslash path", setName(second, "..\\b.txt00"), "contains a path", true, second,
         "..\\b.txt00"},
        {"name ..", [=](std::string& b) {
             // A header for the name "..": shorten the name field of the second member.
             std::string header = b.substr(second, 24 + 10);
             // The name shrinks from ten characters to two, so the size byte becomes 24, the
             // length byte at offset 21 becomes 2 and the header goes from 34 bytes to 26. The CRC
             // and the data move up by eight with it.
             header[0] = static_cast<char>(22 + 2);
             header[21] = 2;
             header.replace(22, 10, "..");
             b.replace(second, 24 + 10, header);
             FixHeaderChecksum(b, second);
         },
         "not a file name", true, second, ".."},
        {"unknown method",
         [=](std::string& b) {
             b.replace(second + 2, 5, "-lh6-");
             FixHeaderChecksum(b, second);
         },
         "method \"-lh6-\" is not supported", true, second, "second.txt"},
        {"header level 1",
         [=](std::string& b) {
             // Offset 20 is the level byte; the checksum is then renewed so that the level is the
             // one thing wrong.
             b[second + 20] = 1;
             FixHeaderChecksum(b, second);
         },
         "header level 1 is not supported", true, second, "second.txt"},
        {"header size too small",
         [=](std::string& b) { b[second] = 5; }, "header is too short", true, second, ""},
    };
    for (const TFaultCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes = good;
        c.Damage(bytes);
        try {
            TLhaReader reader = ReadArchive(bytes);
            ASSERT_FALSE(c.FailsOnOpen) << "opened without an error";
            // A member in front of the damaged one has to read without an error, or error.Member()
            // would differ from the case.
            for (const TLhaMember& member : reader.Members()) reader.Test(member);
            ADD_FAILURE() << "read without an error";
        } catch (const ELhaError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.MessagePart), std::string::npos) << message;
            EXPECT_EQ(error.Member(), c.Member) << message;
            if (c.FailsOnOpen) {
                EXPECT_EQ(error.Offset(), c.Offset) << message;
            }
            if (!std::string(c.Member).empty()) {
                EXPECT_NE(message.find("\"" + std::string(c.Member) + "\""), std::string::npos) << message;
            }
        }
    }
}

TEST(LhaArchive, RefusesMembersOverTheMemoryLimit) {
    TLhaLimits limits;
    limits.MaxMemberInMemory = 10000;
    const std::string big = HtmlLikeText(10001);
    TLhaReader reader = ReadArchive(BuildArchive({{"small", "ok"}, {"big", big}}), limits);
    EXPECT_EQ(reader.ReadToMemory(reader.Members()[0]), "ok");
    try {
        reader.ReadToMemory(reader.Members()[1]);
        ADD_FAILURE() << "no error";
    } catch (const ELhaError& error) {
        EXPECT_NE(std::string(error.what()).find("exceeds the memory limit"), std::string::npos) << error.what();
        EXPECT_EQ(error.Member(), "big");
    }
    // Streaming is not bounded by the memory limit.
    std::string streamed;
    TLhaStringSink sink(streamed);
    reader.Extract(reader.Members()[1], sink);
    EXPECT_EQ(streamed, big);

    // ReadArchive takes the limits by value, so the reader above is not affected. Two members
    // against a limit of one fail on opening.
    limits.MaxMembers = 1;
    EXPECT_THROW(ReadArchive(BuildArchive({{"a", "1"}, {"b", "2"}}), limits), ELhaError);
}

}  // namespace
}  // namespace tessarine
