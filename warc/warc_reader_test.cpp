/*
 * Checks that records written by TWarcWriter come back from TWarcReader with the same blocks,
 * places and digests, and that damaged input ends in the expected EWarcFormatError. Well-formed
 * records start in Resource and pass through the writer, which adds the fields they lack. Faulty
 * ones are put together as text by Fields and RawRecord, which compute nothing, so a test can
 * declare a false length; Gzip then wraps them when the fault has to sit inside a member. A reader
 * over kWarcBytes keeps using the string it was given, so that string must outlive it.
 */
#include "warc/warc_reader.h"

#include <gtest/gtest.h>

#include "warc/gzip_codec.h"
#include "warc/warc_digest.h"
#include "warc/warc_writer.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TTempDir;

// Sets no identifier, date, length or digest: the round-trip test expects to find them in what the
// reader returns, so they have to come from the writer.
TWarcRecord Resource(const std::string& uri, std::string block) {
    TWarcRecord record;
    record.Headers.Set("WARC-Type", "resource");
    record.Headers.Set("WARC-Target-URI", uri);
    record.Headers.Set("Content-Type", "application/octet-stream");
    record.Block = std::move(block);
    return record;
}

// The bytes of a record as the writer makes them (complete, right length).
std::string Written(TWarcRecord record, bool compressed) {
    TTempDir dir;
    const auto path = dir / (compressed ? "r.warc.gz" : "r.warc");
    {
        // The inner block destroys the writer before the file is read back; reading while it is
        // still open could miss bytes not yet written out.
        TWarcWriter writer(path);
        writer.Write(record);
    }
    return testing::ReadFileBytes(path);
}

// A plain record with the given head fields (as they are: no length or
// digest added) and block, ended as records are.
std::string RawRecord(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& block) {
    // The length in the head is whatever the caller put in fields. With Fields("2") and the block
    // "bbbb" the reader finds "bb" where the closing CRLF CRLF should be.
    std::string bytes = "WARC/1.1\r\n";
    for (const auto& [name, value] : fields) bytes += name + ": " + value + "\r\n";
    return bytes + "\r\n" + block + "\r\n\r\n";
}

// The order matters: the hostile-record test drops WARC-Type by erasing the first field and
// Content-Length by removing the last.
std::vector<std::pair<std::string, std::string>> Fields(const std::string& length) {
    return {{"WARC-Type", "resource"},
            {"WARC-Record-ID", "<urn:uuid:00000000-0000-4000-8000-000000000000>"},
            {"WARC-Date", "2024-05-06T07:08:09Z"},
            {"WARC-Target-URI", "http://site.test/b"},
            {"Content-Length", length}};
}

// One call makes one member, so passing two records joined together yields a member that holds
// both.
std::string Gzip(const std::string& bytes) {
    std::string out;
    AppendGzipMember(bytes, out);
    return out;
}

TEST(WarcDigest, Sha1InBase32AndSha256InHex) {
    EXPECT_EQ(Sha1Digest(""), "sha1:3I42H3S6NNFQ2MSVX7XZKYAYSCX5QBYJ");
    EXPECT_EQ(Sha1Digest("abc"), "sha1:VGMT4NSHA2AWVOR6EVYXQUGCNSONBWE5");
    EXPECT_EQ(Sha256Digest("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Base32 writes 5 bits per character and pads to a multiple of 8: the 8 bits of "f" need 2
    // characters and 6 signs of padding, the 48 bits of "foobar" need 10 and 6. A SHA-1 of 160
    // bits fills exactly 32, hence no padding above.
    EXPECT_EQ(Base32("f"), "MY======");
    EXPECT_EQ(Base32("foobar"), "MZXW6YTBOI======");
}

TEST(WarcWriterReader, RecordsReadBackWithTheirPlacesAndDigests) {
    // The explicit length carries the string past its NUL byte. The blank line and the version
    // line inside the block would split the record if the reader looked for text marks instead of
    // counting Content-Length bytes.
    const std::string binary("a\0b\r\n\r\nWARC/1.1\r\n\xff", 17);
    for (const bool compressed : {false, true}) {
        TTempDir dir;
        const auto path = dir / (compressed ? "a.warc.gz" : "a.warc");
        std::vector<TWarcPlacement> placements;
        std::vector<std::string> blocks = {"", binary, std::string(3 << 20, 'x')};
        {
            TWarcWriter writer(path);
            for (const std::string& block : blocks) {
                // The size of placements before the push numbers the URI, so block i gets the URI
                // ending in i that the reading loop expects.
                TWarcRecord record = Resource("http://site.test/" + std::to_string(placements.size()), block);
                placements.push_back(writer.Write(record));
            }
        }
        // Appending goes on at the end.
        {
            TWarcWriter writer(path);
            // A writer opened on an existing file must take up its size; otherwise the offset it
            // returns for the fourth record would not match where the reader finds it.
            EXPECT_EQ(writer.Size(), placements.back().Offset + placements.back().Length);
            TWarcRecord record = Resource("http://site.test/3", "more");
            placements.push_back(writer.Write(record));
            blocks.push_back("more");
        }
        TWarcReader reader(path);
        for (size_t i = 0; i < blocks.size(); ++i) {
            std::optional<TWarcReadRecord> read = reader.Next();
            ASSERT_TRUE(read) << i;
            EXPECT_EQ(read->Offset, placements[i].Offset) << i;
            EXPECT_EQ(read->Length, placements[i].Length) << i;
            EXPECT_EQ(read->Compressed, compressed);
            EXPECT_EQ(read->Record.Block, blocks[i]) << i;
            EXPECT_EQ(read->Record.TargetURI(), "http://site.test/" + std::to_string(i));
            EXPECT_EQ(read->Record.Headers.GetOr("WARC-Block-Digest"), Sha1Digest(blocks[i]));
            // A resource block is not an HTTP message, so its payload is the whole block and both
            // digests agree.
            EXPECT_EQ(read->Record.Headers.GetOr("WARC-Payload-Digest"), Sha1Digest(blocks[i]));
            EXPECT_EQ(read->Record.Headers.GetOr("Content-Length"), std::to_string(blocks[i].size()));
            EXPECT_TRUE(read->Record.Headers.Has("WARC-Record-ID"));
            EXPECT_TRUE(ParseWarcDate(read->Record.Headers.GetOr("WARC-Date")));
        }
        EXPECT_FALSE(reader.Next());
        // None could also mean that the reader gave up early; only a position equal to the size
        // shows that the whole file was read.
        EXPECT_EQ(reader.Position(), reader.Size());
    }
}

TEST(WarcWriter, PayloadOfAnHttpMessageIsWhatFollowsItsHeadAndFieldsCannotBreakTheHead) {
    TWarcRecord record;
    record.Headers.Set("WARC-Type", "response");
    // Written as it stands, the CR LF would end the field and start a second WARC-Type. The writer
    // must turn it into %0D%0A, which keeps the rest inside the URI and the type "response".
    record.Headers.Set("WARC-Target-URI", "http://site.test/a\r\nWARC-Type: metadata");
    record.Headers.Set("Content-Type", "application/http; msgtype=response");
    record.Block = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
    const std::string bytes = Written(record, false);
    TWarcReader reader{kWarcBytes, std::string_view(bytes)};
    const std::optional<TWarcReadRecord> read = reader.Next();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Record.Headers.GetOr("WARC-Payload-Digest"), Sha1Digest("body"));
    // Written took its own copy of the record, so record.Block here is still the block as first
    // set.
    EXPECT_EQ(read->Record.Headers.GetOr("WARC-Block-Digest"), Sha1Digest(record.Block));
    EXPECT_EQ(read->Record.Type(), "response");
    EXPECT_EQ(read->Record.TargetURI(), "http://site.test/a%0D%0AWARC-Type: metadata");
}

TEST(WarcReader, ReadsFoldedFieldsBlankLinesBetweenRecordsAndSeveralRecordsInOneMember) {
    const std::string a = RawRecord(Fields("3"), "abc");
    const std::string b = RawRecord(Fields("2"), "de");
    auto folded = Fields("1");
    folded.emplace_back("X-Long", "first");
    std::string c = RawRecord(folded, "f");
    // "X-Long: first" and its CR LF are 15 bytes, so the insertion lands at the start of the next
    // line. Its leading blanks mark it as a continuation, and they come back as a single space.
    c.insert(c.find("X-Long: first\r\n") + 15, "  second\r\n");
    const std::string member = Gzip(a + b);
    // The member holds two records, and the loose CR LF after it must be skipped as an empty line.
    // That puts c at member.size() + 2, while a and b both report offset 0, where their member
    // starts.
    const std::string bytes = member + "\r\n" + c;
    TWarcReader reader{kWarcBytes, std::string_view(bytes)};
    std::vector<std::pair<std::string, uint64_t>> seen;
    while (std::optional<TWarcReadRecord> read = reader.Next()) seen.emplace_back(read->Record.Block, read->Offset);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("abc"), uint64_t{0}));
    EXPECT_EQ(seen[1], std::make_pair(std::string("de"), uint64_t{0}));
    EXPECT_EQ(seen[2], std::make_pair(std::string("f"), uint64_t{member.size() + 2}));
    TWarcReader again{kWarcBytes, std::string_view(bytes)};
    again.Next();
    again.Next();
    EXPECT_EQ(again.Next()->Record.Headers.GetOr("X-Long"), "first second");
}

// Each bad record B stands between two good ones; the reader must name B's
// offset and its fault, and go on to the record after it only when it can
// tell where B ends.
TEST(WarcReader, HostileRecordsGiveTheirErrorWithTheRecordsOffset) {
    const std::string good = RawRecord(Fields("4"), "good");
    const std::string tenGigabytes = "10737418240";
    // Each filler line is 112 bytes, and the loop stops only past 70000, beyond the 65536 allowed
    // for a head. No blank line ever ends the head, so the limit is what stops the reader.
    std::string longHead = "WARC/1.1\r\n";
    while (longHead.size() < 70000) longHead += "X-Filler: " + std::string(100, 'f') + "\r\n";
    std::string damaged = Gzip(RawRecord(Fields("2000"), std::string(2000, 'z')));
    // XOR with a non-zero value changes every byte it touches. Starting at 12 spares the ten fixed
    // bytes that open a gzip member, so it is still recognised as one and the fault shows up
    // further in.
    for (size_t i = 12; i < 40; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    const std::string truncated = Gzip(RawRecord(Fields("4"), "bbbb"));
    struct TCase {
        const char* Name;
        std::string Bad;
        bool Compressed;  // the good records around it are gzip members too
        std::string Message;
        bool CanContinue;
        bool FileEnds = false;
    };
    auto noType = Fields("4");
    noType.erase(noType.begin());
    auto noLength = Fields("4");
    noLength.pop_back();
    // The same fault appears plain and in a member because the outcome differs: a wrong length
    // hides where a plain record ends, while a member's end is known from its compressed data. A
    // plain record without WARC-Type can still be passed, as its length is right. In the too-long
    // case 9 bytes are declared, but the block and its closing CRLFs leave only 8.
    const TCase cases[] = {
        {"truncated gzip member", truncated.substr(0, truncated.size() / 2), true,
         "cut short (the file ends inside it)", false, true},
        {"damaged gzip member", damaged, true, "the gzip member is damaged", false},
        {"length too short, plain", RawRecord(Fields("2"), "bbbb"), false, "does not end where its Content-Length says",
         false},
        {"length too short, member", Gzip(RawRecord(Fields("2"), "bbbb")), true,
         "does not end where its Content-Length says", true},
        {"length too long, member", Gzip(RawRecord(Fields("9"), "bbbb")), true,
         "cut short: its Content-Length is 9 but only", true},
        {"10 GB declared, plain", RawRecord(Fields(tenGigabytes), "bbbb"), false, "runs past the end of the file",
         false, true},
        {"10 GB declared, member", Gzip(RawRecord(Fields(tenGigabytes), "bbbb")), true,
         "larger than the 1073741824 bytes read here", true},
        {"length not a number", RawRecord(Fields("4x"), "bbbb"), false, "\"4x\" is not a number", false},
        {"no WARC-Type, plain", RawRecord(noType, "bbbb"), false, "has no WARC-Type field", true},
        {"no WARC-Type, member", Gzip(RawRecord(noType, "bbbb")), true, "has no WARC-Type field", true},
        {"no Content-Length, member", Gzip(RawRecord(noLength, "bbbb")), true, "has no Content-Length", true},
        {"no version line", "HTTP/1.1 200 OK\r\n\r\n", false, "no record starts here", false},
        {"field without a name", "WARC/1.1\r\nno colon here\r\n\r\n", false, "has no field name: no colon here", false},
        {"endless head", longHead, false, "header is longer than 65536 bytes", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string before = c.Compressed ? Gzip(good) : good;
        const bool last = c.FileEnds;  // a file that ends inside B has nothing after it
        const std::string bytes = before + c.Bad + (last ? "" : before);
        TWarcReader reader{kWarcBytes, std::string_view(bytes)};
        // Reading the good record first puts B at an offset other than zero, so an error that
        // always named the start of the file would fail the test.
        ASSERT_TRUE(reader.Next());
        try {
            reader.Next();
            ADD_FAILURE() << "no error";
        } catch (const EWarcFormatError& error) {
            EXPECT_EQ(error.Offset(), before.size());
            EXPECT_NE(error.Message().find(c.Message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("record at offset " + std::to_string(before.size())),
                      std::string::npos);
            EXPECT_EQ(error.CanContinue(), c.CanContinue);
            EXPECT_EQ(error.FileEnds(), c.FileEnds);
        }
        // The call after an error must not throw again: it gives either the good record right
        // behind B or none.
        std::optional<TWarcReadRecord> after = reader.Next();
        if (c.CanContinue) {
            ASSERT_TRUE(after);
            EXPECT_EQ(after->Record.Block, "good");
            EXPECT_EQ(after->Offset, before.size() + c.Bad.size());
        } else {
            EXPECT_FALSE(after);
        }
    }
}

TEST(WarcReader, BoundsTheBlockItHoldsAndMissingFilesAreSystemErrors) {
    const std::string bytes = RawRecord(Fields("4"), "bbbb") + RawRecord(Fields("4"), "good");
    TWarcReader reader{kWarcBytes, std::string_view(bytes)};
    // The bound is inclusive: 4 bytes are refused at 3 and accepted at 4. The second read also
    // shows that a plain record over the bound is passed over, since its length still tells where
    // it ends.
    reader.SetMaxBlock(3);
    EXPECT_THROW(reader.Next(), EWarcFormatError);
    reader.SetMaxBlock(4);
    EXPECT_EQ(reader.Next()->Record.Block, "good");
    TTempDir dir;
    EXPECT_THROW(TWarcReader(dir / "missing.warc.gz"), std::system_error);
}

TEST(WarcRecord, DatesReadAndWritten) {
    const auto when = ParseWarcDate("2024-05-06T07:08:09Z");
    ASSERT_TRUE(when);
    EXPECT_EQ(WarcDate(*when), "2024-05-06T07:08:09Z");
    // The fraction is read and dropped, so both texts give the same instant.
    EXPECT_EQ(ParseWarcDate("2024-05-06T07:08:09.123456Z"), when);
    EXPECT_EQ(WarcDate(*ParseWarcDate("2024-05-06")), "2024-05-06T00:00:00Z");
    // Among these, a time without its "Z" and an hour without minutes are refused, although a date
    // alone is accepted.
    for (const char* bad : {"", "2024-13-01T00:00:00Z", "2024-05-06T07:08:09", "yesterday", "2024-05-06T07Z"}) {
        EXPECT_FALSE(ParseWarcDate(bad)) << bad;
    }
    EXPECT_NE(NewWarcRecordId(), NewWarcRecordId());
    EXPECT_EQ(NewWarcRecordId().size(), std::string("<urn:uuid:00000000-0000-4000-8000-000000000000>").size());
}

}  // namespace
}  // namespace tessarine
