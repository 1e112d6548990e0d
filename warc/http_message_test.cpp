/*
 * Checks head parsing, the removal of transfer and content codings, and date reading against
 * hand-written messages and data compressed on the spot. The compressed samples come straight from
 * zlib, so inflating is tested without the project's own gzip writer. Failing bodies are matched
 * on part of the exception text, which ties these tests to the wording in http_message.cpp and
 * gzip_codec.cpp.
 */
#include "warc/http_message.h"

#include <gtest/gtest.h>

#include "warc/gzip_codec.h"

#include <zlib.h>

namespace tessarine {
namespace {

std::string Zlib(const std::string& data, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so the single Z_FINISH call below can end the
    // stream; the unused tail is cut off afterwards.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

TEST(HttpMessage, ResponseHeadWithFoldedFieldsAndBareLineFeeds) {
    const std::string block = "HTTP/1.1 301 Moved Permanently\r\nLocation: /new\r\nX-Folded: a\r\n  b\r\n\r\nbody";
    const auto head = ParseHttpResponseHead(block);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Status, 301);
    EXPECT_EQ(head->StatusLine(), "HTTP/1.1 301 Moved Permanently");
    EXPECT_EQ(head->Field("location"), "/new");
    EXPECT_EQ(head->Field("X-Folded"), "a b");
    EXPECT_EQ(block.substr(head->BodyOffset), "body");
    const std::string bareBlock = "HTTP/1.0 200\nContent-Type: text/plain\n\nx";
    // This head has bare line feeds and no reason phrase.
    const auto bare = ParseHttpResponseHead(bareBlock);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->Status, 200);
    EXPECT_EQ(bare->Field("Content-Type"), "text/plain");
    EXPECT_EQ(bareBlock.substr(bare->BodyOffset), "x");
    // In turn: nothing at all, a request, a code with a blank as its third character, and a head
    // without its blank line.
    for (const char* bad : {"", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 20 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nno end"}) {
        EXPECT_FALSE(ParseHttpResponseHead(bad)) << bad;
    }
}

TEST(HttpMessage, TransferAndContentCodingsAreUndone) {
    const std::string text = "Hello, archived world! " + std::string(500, 'w');
    // Covers a chunk extension and a trailer: 5 and 7 bytes are joined, and the text after the
    // zero chunk is dropped.
    EXPECT_EQ(RemoveTransferCoding("5\r\nHello\r\n7;ext=1\r\n, world\r\n0\r\nTrailer: x\r\n\r\n", "chunked"),
              "Hello, world");
    EXPECT_EQ(RemoveTransferCoding("as it is", ""), "as it is");
    EXPECT_EQ(RemoveContentCoding(Zlib(text, 15 + 16), "gzip", 1 << 20), text);
    EXPECT_EQ(RemoveContentCoding(Zlib(text, 15), "deflate", 1 << 20), text);
    EXPECT_EQ(RemoveContentCoding(Zlib(text, -15), "deflate", 1 << 20), text);
    // The inner call applies gzip and the outer one zlib, so the list names them in that order and
    // deflate comes off first.
    EXPECT_EQ(RemoveContentCoding(Zlib(Zlib(text, 15 + 16), 15), "gzip, deflate", 1 << 20), text);
    EXPECT_EQ(RemoveContentCoding(Zlib(text, 15 + 16) + "trailing junk", "x-gzip", 1 << 20), text);
    EXPECT_EQ(RemoveContentCoding(text, "identity", 1 << 20), text);

    // The text is 523 bytes long, so a limit of 100 stops it. Cutting the gzip data at 20 bytes
    // leaves the ten-byte header and an unfinished body.
    const struct {
        std::string Body;
        std::string Coding;
        bool Chunked;
        const char* Message;
        uint64_t MaxOutput = 1 << 20;
    } bad[] = {
        {"5\r\nHel", "", true, "cut short"},
        {"zz\r\nHello\r\n0\r\n\r\n", "", true, "bad chunk size"},
        {"3\r\nHello\r\n0\r\n\r\n", "", true, "wrong size"},
        {text, "br", false, "content coding 'br' is not supported"},
        {Zlib(text, 15 + 16).substr(0, 20), "gzip", false, "cut short"},
        {"not compressed at all", "gzip", false, "damaged"},
        {Zlib(text, 15 + 16), "gzip", false, "inflates to more than 100 bytes", 100},
    };
    for (const auto& c : bad) {
        try {
            if (c.Chunked) {
                RemoveTransferCoding(c.Body, "chunked");
            } else {
                RemoveContentCoding(c.Body, c.Coding, c.MaxOutput);
            }
            // Reached only when nothing was thrown.
            ADD_FAILURE() << c.Message;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}

TEST(HttpMessage, DatesOfHeaderFields) {
    const int64_t expected = 784111777;  // 1994-11-06 08:49:37 UTC
    for (const char* text :
         {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"}) {
        EXPECT_EQ(ParseHttpDate(text), expected) << text;
    }
    // In turn: empty, no date parts, no time, a day past 31 and an hour past 23.
    for (const char* bad :
         {"", "yesterday", "Sun, 06 Nov 1994", "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:00:00 GMT"}) {
        EXPECT_FALSE(ParseHttpDate(bad)) << bad;
    }
    EXPECT_EQ(MediaTypeOf(" Text/HTML ; charset=UTF-8"), "text/html");
}

}  // namespace
}  // namespace tessarine
