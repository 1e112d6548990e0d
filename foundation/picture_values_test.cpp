/*
 * Checks the picture helpers against fixed inputs, covering both the content-type path and the
 * extension fallback, and the ends of the delay table.
 */
#include "foundation/picture_values.h"

#include <gtest/gtest.h>

namespace tessarine {
namespace {

TEST(PictureValues, FormatNameFromTheContentTypeElseTheExtension) {
    struct TCase {
        const char* ContentType;
        const char* Url;
        const char* Format;
    };
    // The first row has a URL ending in gif, to show that the content type wins. Its format keeps
    // the case it was written in, while an extension is put in upper case, as "JpEg" shows.
    const TCase cases[] = {
        {"image/jpeg; charset=x", "http://h/a.gif", "jpeg"},
        {"IMAGE/png", "http://h/script.php", "png"},
        {"image/gif;", "http://h/a", "gif"},
        {"image/ png", "http://h/a", " png"},  // a blank first: the whole rest
        {"text/html", "http://h/dir/photo.png", "PNG"},
        {"", "http://h/dir/photo.JpEg?x=1", "JPEG"},
        {"", "http://h/dir/", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(PictureFormatName(c.ContentType, c.Url), c.Format) << c.ContentType << " " << c.Url;
    }
}

TEST(PictureValues, PicturesByContentTypeOrByTheKindOfTheirExtension) {
    EXPECT_TRUE(IsPictureResource("image/svg+xml", "http://h/a.php"));
    // A content type that is not an image does not rule a picture out; the extension still counts.
    EXPECT_TRUE(IsPictureResource("text/plain", "http://h/a.png"));
    EXPECT_TRUE(IsPictureResource("", "http://h/a.tif"));
    EXPECT_FALSE(IsPictureResource("text/html", "http://h/a.html"));
    EXPECT_FALSE(IsPictureResource("application/octet-stream", "http://h/a"));
}

TEST(PictureValues, SlideShowDelays) {
    EXPECT_EQ(SlideShowDelay(0), 0);
    EXPECT_EQ(SlideShowDelay(4), 1000);
    EXPECT_EQ(SlideShowDelay(8), 5000);
    EXPECT_EQ(SlideShowDelay(36), 864000000);
    // Indexes outside 0 to 36 take the nearest end of the table instead of failing.
    EXPECT_EQ(SlideShowDelay(99), 864000000);
    EXPECT_EQ(SlideShowDelay(-1), 0);
    EXPECT_EQ(ClampSlideShowDelay(5000), 36);
    EXPECT_EQ(SlideShowDelayCaption(0), "miliseconds (0 seconds)");
    // Index 18 holds 60000 ms, which is 60 seconds; the blank before the bracket comes from
    // FormatDuration.
    EXPECT_EQ(SlideShowDelayCaption(18), "miliseconds (1m )");
    EXPECT_EQ(SlideShowDelayCaption(36), "miliseconds (10d )");
}

}  // namespace
}  // namespace tessarine
