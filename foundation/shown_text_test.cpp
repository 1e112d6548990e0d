/*
 * Runs one table of inputs through both escaping functions and compares each result with its
 * expected form.
 */
#include "foundation/shown_text.h"

#include <gtest/gtest.h>

namespace tessarine {
namespace {

TEST(ShownText, EscapesControlCharactersAndKeepsEverythingElse) {
    // The first letter is 0xD0 0x9F: its second byte lies in the C1 range but does not follow
    // 0xC2, so it must pass unchanged.
    const std::string kNonLatin = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\xAD";
    struct TCase {
        std::string In, URL, Text;
    };
    // The explicit length 8 keeps the text after the embedded NUL.
    const TCase cases[] = {
        {"http://a/b c.html?q=1#f", "http://a/b c.html?q=1#f", "http://a/b c.html?q=1#f"},
        {kNonLatin, kNonLatin, kNonLatin},
        {"a\x1b]0;title\x07z", "a%1B]0;title%07z", "a\\x1b]0;title\\x07z"},
        {"tab\there\r\nend", "tab%09here%0D%0Aend", "tab\\x09here\\x0d\\x0aend"},
        {std::string("nul\0del\x7f", 8), "nul%00del%7F", "nul\\x00del\\x7f"},
        // C1 controls as UTF-8 (CSI is U+009B); the letters beside them stay.
        {"\xC2\x9B" "31m\xC2\xA0\xC2\x80", "%C2%9B31m\xC2\xA0%C2%80", "\\xc2\\x9b31m\xC2\xA0\\xc2\\x80"},
        {"ends in \xC2", "ends in \xC2", "ends in \xC2"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ShownURL(c.In), c.URL) << testing::PrintToString(c.In);
        EXPECT_EQ(ShownText(c.In), c.Text) << testing::PrintToString(c.In);
    }
}

}  // namespace
}  // namespace tessarine
