/*
 * Checks the index functions against exact expected text, from single keys and lines up to a
 * written file, along with the JSON string escaping that the lines rely on. The tests are
 * independent of each other.
 */
#include "warc/cdxj_index.h"

#include <gtest/gtest.h>

#include "warc/json_text.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

TEST(CdxjIndex, SurtKeys) {
    // Among the cases are default and other ports, a numbered "www" host, sorted queries, a
    // dropped fragment and login, and two schemes that come back unchanged.
    const struct {
        const char* URL;
        const char* Key;
    } cases[] = {
        {"http://www.Example.com/A/b.html", "com,example)/a/b.html"},
        {"https://www2.example.com:8443/?b=2&a=1#top", "com,example:8443)/?a=1&b=2"},
        {"http://example.com:80", "com,example)/"},
        {"https://example.com:443/x", "com,example)/x"},
        {"http://127.0.0.1:37719/docs/", "1,0,0,127:37719)/docs/"},
        {"http://user:pw@host.test/", "test,host)/"},
        {"ftp://example.com/file", "ftp://example.com/file"},
        {"dns:example.com", "dns:example.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(SurtKey(c.URL), c.Key) << c.URL;
    EXPECT_EQ(CdxjTimestamp("2024-05-06T07:08:09.5Z"), "20240506070809");
}

TEST(CdxjIndex, LinesOfIndexedRecordsOnly) {
    TWarcRecord response;
    response.Headers.Set("WARC-Type", "response");
    // The quotes in the query show that the key keeps them raw while the JSON escapes them.
    response.Headers.Set("WARC-Target-URI", "http://site.test/a?q=\"x\"");
    response.Headers.Set("WARC-Date", "2024-05-06T07:08:09Z");
    response.Headers.Set("WARC-Payload-Digest", "sha1:AAAA");
    // The charset must not appear in the expected mime, and 404 shows that failed fetches are
    // indexed too.
    response.Block = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
    EXPECT_EQ(
        CdxjLine(response, {100, 50}, "a.warc.gz"),
        "test,site)/a?q=\"x\" 20240506070809 {\"url\": \"http://site.test/a?q=\\\"x\\\"\", \"mime\": \"text/html\", "
        "\"status\": \"404\", \"digest\": \"sha1:AAAA\", \"length\": \"50\", \"offset\": \"100\", \"filename\": "
        "\"a.warc.gz\"}");
    // A copy that differs only in its type, so the type alone must be what keeps it out.
    TWarcRecord request = response;
    request.Headers.Set("WARC-Type", "request");
    EXPECT_FALSE(CdxjLine(request, {0, 1}, "a.warc.gz"));
    EXPECT_EQ(CdxjPathFor("/x/site.warc.gz"), "/x/site.cdxj");
    EXPECT_EQ(CdxjPathFor("/x/site.WARC"), "/x/site.cdxj");
}

TEST(CdxjIndex, WrittenSortedWithoutDuplicates) {
    testing::TTempDir dir;
    // The repeated line is not next to its twin, so it disappears only if sorting comes first.
    WriteCdxjIndex({"b 2 {}", "a 1 {}", "b 2 {}", "a 0 {}"}, dir / "i.cdxj");
    EXPECT_EQ(testing::ReadFileBytes(dir / "i.cdxj"), "a 0 {}\na 1 {}\nb 2 {}\n");
}

TEST(JsonText, StringsAreAlwaysValidJson) {
    std::string out;
    AppendJsonString(out, std::string("\"q\" \\ \n\t\x01 caf\xc3\xa9 \xe9t\xe9 \xed\xa0\x80"));
    EXPECT_EQ(out, "\"\\\"q\\\" \\\\ \\n\\t\\u0001 caf\xc3\xa9 \\u00e9t\\u00e9 \\u00ed\\u00a0\\u0080\"");
}

}  // namespace
}  // namespace tessarine
