#include "search/charset_decoder.h"

#include <gtest/gtest.h>

#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::ReadFileBytes;
using testing::TestDataDir;

TEST(CharsetDecoder, FindsTheLabels) {
    EXPECT_EQ(CharsetOfContentType("text/html; charset=UTF-8"), "UTF-8");
    EXPECT_EQ(CharsetOfContentType("text/html;Charset=\"koi8-r\";x=1"), "koi8-r");
    EXPECT_EQ(CharsetOfContentType("text/html;charset=windows_1258"), "windows_1258");
    EXPECT_EQ(CharsetOfContentType("text/html"), "");
    EXPECT_EQ(CharsetOfContentType("text/html; charset"), "");

    EXPECT_EQ(DeclaredCharset("<head><meta charset=\"windows-1251\"><title>x</title>"), "windows-1251");
    EXPECT_EQ(DeclaredCharset("<META HTTP-EQUIV='content-type' CONTENT='text/html; charset=ISO-8859-5'>"),
              "ISO-8859-5");
    // A META without http-equiv does not declare anything; one in the body is too late.
    EXPECT_EQ(DeclaredCharset("<meta content=\"text/html; charset=koi8-r\">"), "");
    EXPECT_EQ(DeclaredCharset("<body><meta charset=\"koi8-r\">"), "");
}

TEST(CharsetDecoder, ValidatesUTF8) {
    for (const char* good : {"", "plain ascii text longer than eight", "été", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}) {
        EXPECT_TRUE(IsValidUTF8(good)) << good;
    }
    for (const char* bad : {"caf\xE9", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "abcdefgh\x80"}) {
        EXPECT_FALSE(IsValidUTF8(bad)) << bad;
    }
}

TEST(CharsetDecoder, DecodesByMarkDeclarationServedCharsetThenGuess) {
    struct Case {
        std::string Page;
        const char* ContentType;
        std::string Expected;
    };
    const std::string meta1251 = "<meta charset=windows-1251>";
    const Case cases[] = {
        // The page's own declaration first, then the served charset.
        {meta1251 + "\xEF\xF0\xE8\xE2\xE5\xF2", "text/html; charset=utf-8", meta1251 + "привет"},
        {"\xD0\xD2\xC9\xD7\xC5\xD4", "text/html; charset=koi8-r", "привет"},
        // Browsers read Latin-1 labels as windows-1252.
        {"\x93quoted\x94 caf\xE9", "text/html; charset=iso-8859-1", "“quoted” café"},
        // Nothing declared: UTF-8 when it is, windows-1252 otherwise.
        {"d\xC3\xA9j\xC3\xA0", "text/html", "déjà"},
        {"d\xE9j\xE0 \x80", "text/html", "déjà €"},
        // An unknown label is no declaration.
        {"d\xE9j\xE0", "text/html; charset=no-such-charset", "déjà"},
        // Declared UTF-8 with a broken byte stays UTF-8.
        {"ok \xFF ok", "text/html; charset=utf-8", "ok \xEF\xBF\xBD ok"},
        // A META claiming UTF-16 is read as UTF-8.
        {"<meta charset=utf-16>\xC3\xA9", "text/html", "<meta charset=utf-16>é"},
        // Byte-order marks win over everything.
        {"\xEF\xBB\xBF\xC3\xA9", "text/html; charset=koi8-r", "é"},
        {std::string("\xFF\xFE<\0p\0>\0\xE9\0", 10), "text/html", "<p>é"},
        {std::string("\xFE\xFF\0<\0p\0>\0\xE9", 10), "text/html", "<p>é"},
    };
    TCharsetDecoder decoder;
    for (const Case& c : cases) {
        std::string scratch;
        EXPECT_EQ(decoder.DecodePage(c.Page, c.ContentType, scratch), c.Expected) << c.Page;
    }
}

TEST(CharsetDecoder, RussianPagesInThreeCharsetsReadAlike) {
    TCharsetDecoder decoder;
    std::string scratch;
    const std::string word = "французских";
    for (const auto& [file, contentType] : {std::pair{"russian-windows-1251.html", "text/html"},
                                            std::pair{"russian-utf8.html", "text/html"},
                                            std::pair{"russian-koi8-r-served.html", "text/html; charset=KOI8-R"}}) {
        const std::string page = ReadFileBytes(TestDataDir() / "search" / file);
        EXPECT_NE(std::string(decoder.DecodePage(page, contentType, scratch)).find(word), std::string::npos) << file;
    }
}

}  // namespace
}  // namespace tessarine
