/*
 * Runs the recorder against real files in a temporary folder and reads the results back with the
 * archive reader, so that what is checked is the bytes on disk and not the recorder's own state.
 * Exchange builds the input, ReadAll and Lines turn the archive and its index into lists. The
 * tests cover recording from several threads at once, appending after a torn last record, and
 * refusing a path that cannot be used. Each one closes its recorder before it reads the file,
 * since records are written on another thread.
 */
#include "warc/warc_recorder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "warc/cdxj_index.h"
#include "warc/gzip_codec.h"
#include "warc/warc_digest.h"
#include "warc/warc_reader.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TTempDir;

// The URL is the only thing that tells one exchange from another later on, so callers that count
// exchanges must pass distinct ones.
TFetchExchange Exchange(const std::string& url, const std::string& body) {
    TFetchExchange exchange;
    exchange.URL = url;
    exchange.Request = "GET " + url + " HTTP/1.1\r\nHost: site.test\r\n\r\n";
    exchange.Response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n" +
                        std::to_string(body.size()) + "\r\n" + body + "\r\n0\r\n\r\n";
    exchange.IPAddress = "127.0.0.1";
    exchange.Started = std::chrono::system_clock::now();
    return exchange;
}

// Record order is file order, which the tests rely on when they pick records by position.
std::vector<TWarcReadRecord> ReadAll(const std::filesystem::path& path) {
    std::vector<TWarcReadRecord> records;
    TWarcReader reader(path);
    while (std::optional<TWarcReadRecord> read = reader.Next()) records.push_back(std::move(*read));
    return records;
}

// Every line must end with a newline, the last one too: "a\nb\n" gives "a" and "b", and empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The 160 exchanges are more than the 64 the queue may hold, so threads may have to wait in
// Record; nothing may be lost or paired wrongly when that happens.
TEST(WarcRecorder, ExchangesFromManyThreadsBecomeLinkedRecordsWithAnIndex) {
    TTempDir dir;
    const auto path = dir / "crawl.warc.gz";
    constexpr int kThreads = 4;
    constexpr int kEach = 40;
    {
        TWarcRecorder recorder(path, "Tessarine/test", "a test crawl");
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop changes it while earlier
            // threads are still running.
            threads.emplace_back([&recorder, t] {
                for (int i = 0; i < kEach; ++i) {
                    const std::string id = std::to_string(t) + "-" + std::to_string(i);
                    recorder.Record(Exchange("http://site.test/" + id, "body " + id + std::string(i * 1000, '.')));
                }
            });
        }
        // Joined before Close, which may only be called once no thread can still be in Record.
        for (std::thread& thread : threads) thread.join();
        EXPECT_TRUE(recorder.Close());
        // Counts exchanges, not records: 4 * 40 = 160, though each one puts two records into the
        // file.
        EXPECT_EQ(recorder.Recorded(), size_t{kThreads * kEach});
    }
    const std::vector<TWarcReadRecord> records = ReadAll(path);
    // One warcinfo record and two for each exchange: 1 + 2 * 160 = 321.
    ASSERT_EQ(records.size(), size_t{1 + 2 * kThreads * kEach});
    EXPECT_EQ(records[0].Record.Type(), "warcinfo");
    EXPECT_NE(records[0].Record.Block.find("software: Tessarine/test"), std::string::npos);
    // The pointers lead into the records vector, which must not change while the map is in use.
    std::map<std::string, const TWarcReadRecord*> byId;
    for (const TWarcReadRecord& read : records) byId[read.Record.Headers.GetOr("WARC-Record-ID")] = &read;
    std::set<std::string> responses;
    for (const TWarcReadRecord& read : records) {
        const TWarcRecord& record = read.Record;
        if (record.Type() == "warcinfo") continue;
        // An id that names no record makes operator[] insert a null pointer, which the assertion
        // below catches.
        const TWarcReadRecord* other = byId[record.Headers.GetOr("WARC-Concurrent-To")];
        ASSERT_NE(other, nullptr);
        // The link has to hold in both directions: the partner must name this record in turn.
        EXPECT_EQ(other->Record.Headers.GetOr("WARC-Concurrent-To"), record.Headers.GetOr("WARC-Record-ID"));
        EXPECT_EQ(other->Record.TargetURI(), record.TargetURI());
        EXPECT_EQ(record.Headers.GetOr("WARC-IP-Address"), "127.0.0.1");
        if (record.Type() == "response") {
            EXPECT_EQ(other->Record.Type(), "request");
            // The payload as the server sent it: the chunked coding kept.
            EXPECT_EQ(record.Headers.GetOr("WARC-Payload-Digest"),
                      Sha1Digest(record.Block.substr(record.Block.find("\r\n\r\n") + 4)));
            responses.insert(std::string(record.TargetURI()));
        }
    }
    // A set drops repeats, so 160 distinct addresses show that no exchange was lost and none was
    // written in place of another.
    EXPECT_EQ(responses.size(), size_t{kThreads * kEach});

    const std::string archive = testing::ReadFileBytes(path);
    const std::vector<std::string> index = Lines(testing::ReadFileBytes(CdxjPathFor(path)));
    ASSERT_EQ(index.size(), responses.size());
    EXPECT_TRUE(std::is_sorted(index.begin(), index.end()));
    for (const std::string& line : index) {
        // Reads a quoted number from an index line. The text searched for is the key plus five
        // characters, two quotes around the key, then colon, space and opening quote; for "offset"
        // the digits start 6 + 5 = 11 characters after the match.
        const auto number = [&](const std::string& key) {
            const size_t at = line.find("\"" + key + "\": \"") + key.size() + 5;
            return std::stoull(line.substr(at, line.find('"', at) - at));
        };
        // Reads only the slice the index names, as a replay tool would. A wrong offset fails to
        // give the response, and a length reaching into a following record would make the second
        // Next below return one.
        TWarcReader member{kWarcBytes, std::string_view(archive).substr(number("offset"), number("length"))};
        const std::optional<TWarcReadRecord> read = member.Next();
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(read->Record.Type(), "response");
        EXPECT_NE(line.find("\"url\": \"" + std::string(read->Record.TargetURI()) + "\""), std::string::npos) << line;
        EXPECT_FALSE(member.Next());
    }
}

TEST(WarcRecorder, AppendsToItsArchiveAndCutsOffARecordLeftHalfWritten) {
    TTempDir dir;
    const auto path = dir / "crawl.warc.gz";
    {
        TWarcRecorder recorder(path, "Tessarine/test", "");
        recorder.Record(Exchange("http://site.test/first", "one"));
        EXPECT_TRUE(recorder.Close());
    }
    // Taken after Close, so it is the size of the complete archive and the place where the next
    // good record has to start.
    const uint64_t whole = std::filesystem::file_size(path);
    // A crawl killed while the writer was halfway through a record.
    std::string half;
    AppendGzipMember(std::string(5000, 'h'), half);
    // Half of a gzip member after the intact records: the file now ends inside its last record.
    testing::WriteFileBytes(path, testing::ReadFileBytes(path) + half.substr(0, half.size() / 2));
    {
        TWarcRecorder recorder(path, "Tessarine/test", "");
        EXPECT_NE(recorder.Notice().find("cut short"), std::string::npos) << recorder.Notice();
        recorder.Record(Exchange("http://site.test/second", "two"));
        EXPECT_TRUE(recorder.Close());
    }
    const std::vector<TWarcReadRecord> records = ReadAll(path);
    // The warcinfo record and two records for each of two exchanges; reopening adds no second
    // warcinfo record.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].Record.Type(), "warcinfo");
    // The first appended record starts exactly where the intact part ended, so the torn bytes were
    // removed and nothing before them was.
    EXPECT_EQ(records[3].Offset, whole);
    EXPECT_EQ(records[4].Record.TargetURI(), "http://site.test/second");
    const std::vector<std::string> index = Lines(testing::ReadFileBytes(CdxjPathFor(path)));
    // The index also lists the exchange recorded before the reopening.
    ASSERT_EQ(index.size(), 2u);
    EXPECT_NE(index[0].find("http://site.test/first"), std::string::npos);
    EXPECT_NE(index[1].find("http://site.test/second"), std::string::npos);
}

TEST(WarcRecorder, RefusesAFileThatIsNoArchiveAndAFolderThatIsNotThere) {
    TTempDir dir;
    testing::WriteFileBytes(dir / "notes.warc.gz", "These are my notes, not a web archive.\n");
    try {
        TWarcRecorder recorder(dir / "notes.warc.gz", "Tessarine/test", "");
        ADD_FAILURE() << "appended to a file that is no archive";
    } catch (const std::runtime_error& error) {
        // std::system_error is a std::runtime_error too, so the text is checked to tell a refused
        // file from one that could not be opened.
        EXPECT_NE(std::string(error.what()).find("cannot be appended to: record at offset 0"), std::string::npos)
            << error.what();
    }
    // Refusing must leave the user's file as it was, byte for byte.
    EXPECT_EQ(testing::ReadFileBytes(dir / "notes.warc.gz"), "These are my notes, not a web archive.\n");
    // Opening for appending creates a missing file but not a missing folder.
    EXPECT_THROW(TWarcRecorder(dir / "missing" / "a.warc.gz", "Tessarine/test", ""), std::system_error);
}

}  // namespace
}  // namespace tessarine
