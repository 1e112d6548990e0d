/*
 * Checks the picture operations on small synthetic images whose results can be worked out by hand.
 * Geometry is compared through a formula that leads from each result pixel back to its source,
 * colour operations and filters through flat pictures and a single dot, and resizing and palette
 * conversion through sizes, formats and chosen pixels. Three helpers build the inputs and compare
 * pictures; each test stands alone.
 */
#include "viewer/image_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace tessarine {
namespace {

// A small picture in which every pixel differs: red runs along x, green
// along y, blue and alpha vary with both.
QImage Sample(int w = 5, int h = 3) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        // In the 40 x 40 sample, red, green and alpha run past 255; qRgba keeps the low eight
        // bits, so the values wrap around.
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgba(x * 40, y * 60, (x * 7 + y * 13) % 256, 200 + x + y));
    }
    return image;
}

QImage Filled(QRgb color, int w = 4, int h = 4) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Both sides are converted first, so an indexed picture can be compared with an ARGB one. Size and
// alpha count as well: pictures that differ only in alpha are not the same.
bool SamePixels(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

TEST(ImageOperations, GeometryAgainstPixelMappingsWorkedOutByHand) {
    const QImage image = Sample();
    const int w = image.width(), h = image.height();
    // One row per operation. `From` gives the inverse mapping, so every result pixel is checked
    // and none can be left unwritten unnoticed. For a turn by 90 degrees, result (0, 0) comes from
    // source (0, h - 1), the bottom left corner.
    struct TCase {
        const char* What;
        QImage Result;
        QSize Size;
        // Where the result's pixel (x, y) comes from in the source.
        QPoint (*From)(int x, int y, int w, int h);
    };
    const TCase cases[] = {
        {"rotate 90", RotateQuarter(image, 90), {h, w}, [](int x, int y, int, int h) { return QPoint(y, h - 1 - x); }},
        {"rotate 180", RotateQuarter(image, 180), {w, h},
         [](int x, int y, int w, int h) { return QPoint(w - 1 - x, h - 1 - y); }},
        {"rotate 270", RotateQuarter(image, 270), {h, w}, [](int x, int y, int w, int) { return QPoint(w - 1 - y, x); }},
        {"rotate -90", RotateQuarter(image, -90), {h, w}, [](int x, int y, int w, int) { return QPoint(w - 1 - y, x); }},
        {"angle 90", RotateAngle(image, 90), {h, w}, [](int x, int y, int, int h) { return QPoint(y, h - 1 - x); }},
        {"flip horizontal", Flip(image, true), {w, h}, [](int x, int y, int w, int) { return QPoint(w - 1 - x, y); }},
        {"flip vertical", Flip(image, false), {w, h}, [](int x, int y, int, int h) { return QPoint(x, h - 1 - y); }},
        {"crop", Crop(image, QRect(1, 1, 3, 2)), {3, 2}, [](int x, int y, int, int) { return QPoint(x + 1, y + 1); }},
        {"crop beyond the edge", Crop(image, QRect(3, -2, 10, 4)), {2, 2},
         [](int x, int y, int, int) { return QPoint(x + 3, y); }},
        {"shear by 0", Shear(image, 0, true), {w, h}, [](int x, int y, int, int) { return QPoint(x, y); }},
    };
    for (const TCase& c : cases) {
        // The size is asserted before any pixel is read; a wrong size ends the test here instead
        // of leading to reads outside the result.
        ASSERT_EQ(c.Result.size(), c.Size) << c.What;
        for (int y = 0; y < c.Size.height(); ++y) {
            for (int x = 0; x < c.Size.width(); ++x) {
                const QPoint from = c.From(x, y, w, h);
                ASSERT_EQ(c.Result.pixel(x, y), image.pixel(from)) << c.What << " at " << x << "," << y;
            }
        }
    }
}

TEST(ImageOperations, InversesGiveTheOriginalBytesBack) {
    // The sides differ, so the quarter turns must also swap width and height back correctly.
    const QImage image = Sample(7, 4);
    QImage turned = image;
    for (int i = 0; i < 4; ++i) turned = RotateQuarter(turned, 90);
    EXPECT_TRUE(SamePixels(turned, image));
    EXPECT_TRUE(SamePixels(RotateQuarter(RotateQuarter(image, 90), 270), image));
    EXPECT_TRUE(SamePixels(Negative(Negative(image)), image));
    EXPECT_TRUE(SamePixels(Flip(Flip(image, true), true), image));
    EXPECT_TRUE(SamePixels(Flip(Flip(image, false), false), image));
    // The rectangle shares no pixel with the 7 x 4 picture, which must give a null image rather
    // than an empty or padded one.
    EXPECT_TRUE(Crop(image, QRect(20, 20, 3, 3)).isNull());
}

TEST(ImageOperations, ColourOperationsOnKnownColours) {
    // Each case fills a whole picture with `From` and expects `To` in every pixel. Contrast 1.1
    // takes 200 to 72 * 1.1 + 128 = 207.2, so 207, and 28 to -110 + 128 = 18.
    struct TCase {
        const char* What;
        QRgb From;
        QImage (*Apply)(const QImage&);
        QRgb To;
    };
    const TCase cases[] = {
        {"negative", qRgba(10, 200, 255, 77), [](const QImage& i) { return Negative(i); }, qRgba(245, 55, 0, 77)},
        {"grey of red", qRgb(255, 0, 0), [](const QImage& i) { return ConvertToGray(i); }, qRgb(76, 76, 76)},
        {"grey of green", qRgb(0, 255, 0), [](const QImage& i) { return ConvertToGray(i); }, qRgb(150, 150, 150)},
        {"grey of blue", qRgb(0, 0, 255), [](const QImage& i) { return ConvertToGray(i); }, qRgb(29, 29, 29)},
        {"grey of white", qRgb(255, 255, 255), [](const QImage& i) { return ConvertToGray(i); }, qRgb(255, 255, 255)},
        {"brighter", qRgb(250, 0, 254), [](const QImage& i) { return Brightness(i, 3); }, qRgb(253, 3, 255)},
        {"darker", qRgb(250, 2, 100), [](const QImage& i) { return Brightness(i, -3); }, qRgb(247, 0, 97)},
        {"more contrast", qRgb(200, 128, 28), [](const QImage& i) { return Contrast(i, 1.1); }, qRgb(207, 128, 18)},
        {"less contrast", qRgb(238, 128, 18), [](const QImage& i) { return Contrast(i, 1 / 1.1); }, qRgb(228, 128, 28)},
        {"gamma 1", qRgb(1, 128, 254), [](const QImage& i) { return Gamma(i, 1.0); }, qRgb(1, 128, 254)},
        // 255 * (128 / 255) ^ (1 / 2) = 180.67; 255 * (64 / 255) ^ 0.5 = 127.75
        {"gamma 2", qRgb(128, 64, 0), [](const QImage& i) { return Gamma(i, 2.0); }, qRgb(181, 128, 0)},
        {"smooth of a flat colour", qRgb(90, 10, 200), [](const QImage& i) { return Convolve(i, ifSmooth); }, qRgb(90, 10, 200)},
        {"sharpen of a flat colour", qRgb(90, 10, 200), [](const QImage& i) { return Convolve(i, ifSharpen); }, qRgb(90, 10, 200)},
        {"edges of a flat colour", qRgb(90, 10, 200), [](const QImage& i) { return Convolve(i, ifEdgeDetection); }, qRgb(0, 0, 0)},
        {"emboss of a flat colour", qRgb(90, 10, 200), [](const QImage& i) { return Convolve(i, ifEmboss); }, qRgb(128, 128, 128)},
    };
    for (const TCase& c : cases) {
        const QImage result = c.Apply(Filled(c.From));
        // All pixels are checked, including the border, where a convolution has to repeat edge
        // pixels. If it read zeros there instead, smoothing a flat colour would darken the rim.
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                ASSERT_EQ(result.pixel(x, y), c.To) << c.What << " at " << x << "," << y << ": " << std::hex
                                                    << result.pixel(x, y);
            }
        }
    }
    // The values lie just outside the accepted range on either side. The range is checked before
    // any pixel is touched, so the picture's content does not matter.
    EXPECT_THROW(Gamma(Filled(0), 0.05), std::invalid_argument);
    EXPECT_THROW(Gamma(Filled(0), 7.5), std::invalid_argument);
}

TEST(ImageOperations, FiltersAroundOneWhiteDot) {
    QImage dot = Filled(qRgb(0, 0, 0), 3, 3);
    dot.setPixel(1, 1, qRgb(255, 255, 255));
    // Smooth: every pixel of a 3 x 3 picture sees the dot once: 255 / 9.
    EXPECT_EQ(qRed(Convolve(dot, ifSmooth).pixel(0, 0)), 28);
    // 255 / 9 = 28.33 rounds to 28, in the middle as in the corner, because the repeated edge
    // pixels are black and add nothing.
    EXPECT_EQ(qRed(Convolve(dot, ifSmooth).pixel(1, 1)), 28);
    // Edge detection: 8 x 255 in the middle (clamped), -255 beside it (clamped to 0).
    EXPECT_EQ(qRed(Convolve(dot, ifEdgeDetection).pixel(1, 1)), 255);
    EXPECT_EQ(qRed(Convolve(dot, ifEdgeDetection).pixel(0, 1)), 0);
    // Sharpen: the dot stays white, its upper neighbour becomes black.
    EXPECT_EQ(qRed(Convolve(dot, ifSharpen).pixel(1, 1)), 255);
    EXPECT_EQ(qRed(Convolve(dot, ifSharpen).pixel(1, 0)), 0);
    // Emboss: 128 + 255 below-right of the dot's light side, 128 - 255 above-left.
    EXPECT_EQ(qRed(Convolve(dot, ifEmboss).pixel(0, 0)), 255);
    // Seen from (2, 2) the dot is the upper left neighbour with weight -1: 128 - 255 = -127,
    // clamped to 0. From (0, 0) it is the lower right one with weight 1: 383, clamped to 255.
    EXPECT_EQ(qRed(Convolve(dot, ifEmboss).pixel(2, 2)), 0);
}

TEST(ImageOperations, ArbitraryRotationAndShearGrowThePicture) {
    const QImage square = Filled(qRgb(0, 0, 255), 10, 10);
    const QImage turned = RotateAngle(square, 45);
    // The diagonal, 10 * sqrt(2) = 14.14, taken to whole pixels.
    EXPECT_GE(turned.width(), 15);
    // The range allows for where the corners fall on the pixel grid. Horizontally they reach from
    // -7.07 to 7.07, which touches 16 columns; vertically from 0 to 14.14, which touches 15 rows.
    EXPECT_LE(turned.width(), 16);
    EXPECT_GE(turned.height(), 15);
    EXPECT_LE(turned.height(), 16);
    EXPECT_EQ(turned.pixel(0, 0), qRgb(255, 255, 255));  // a corner outside the picture
    EXPECT_EQ(turned.pixel(turned.width() / 2, turned.height() / 2), qRgb(0, 0, 255));
    // tan 45 = 1, so the lowest edge moves by the full height of 10 and the width becomes 10 + 10.
    // The exact size also shows that a rounding error in the tangent adds no extra column.
    EXPECT_EQ(Shear(square, 45, true).size(), QSize(20, 10));
    // A negative angle moves the picture to negative coordinates, so this covers the shift back
    // onto the canvas as well.
    EXPECT_EQ(Shear(square, -45, false).size(), QSize(10, 20));
    EXPECT_THROW(Shear(square, 90, true), std::invalid_argument);
}

TEST(ImageOperations, ResizeKeepsFlatColoursWithEveryFilterAndAveragesWhenShrinking) {
    // Counts through the enum, so rfTriangle must remain its first value and rfMitchell its last
    // for every filter to be covered.
    for (int f = rfTriangle; f <= rfMitchell; ++f) {
        // Going from 7 x 5 to 12 x 3 enlarges one side and shrinks the other, so each filter runs
        // with both its plain and its stretched width. A flat colour survives only if the weights
        // sum to 1, also at the borders.
        const QImage result = Resize(Filled(qRgb(30, 160, 90), 7, 5), QSize(12, 3), true, static_cast<TResizeFilter>(f));
        ASSERT_EQ(result.size(), QSize(12, 3));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 12; ++x) ASSERT_EQ(result.pixel(x, y), qRgb(30, 160, 90)) << f << " " << x << "," << y;
        }
    }
    // Nearest pixel: each source pixel becomes a 2 x 2 block.
    const QImage image = Sample(3, 2);
    const QImage doubled = Resize(image, QSize(6, 4), false, rfTriangle);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) ASSERT_EQ(doubled.pixel(x, y), image.pixel(x / 2, y / 2));
    }
    // Halving black and white columns with the triangle filter gives grey.
    QImage stripes(4, 2, QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 2; ++y) stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    const QImage half = Resize(stripes, QSize(2, 1), true, rfTriangle);
    // The weights on columns 0, 1 and 2 are 0.5, 0.375 and 0.125, the first including the repeated
    // edge. Only column 1 is white, so the value is 0.375 * 255 = 95.6, rounded to 96; the
    // tolerance of 40 allows 88 to 168.
    EXPECT_NEAR(qRed(half.pixel(0, 0)), 128, 40);
}

TEST(ImageOperations, FormatConversions) {
    QImage three(6, 2, QImage::Format_ARGB32);
    const QRgb colours[3] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(20, 20, 180)};
    for (int x = 0; x < 6; ++x) {
        // Two columns per colour, four pixels each.
        for (int y = 0; y < 2; ++y) three.setPixel(x, y, colours[x / 2]);
    }
    // A quantized palette holds the picture's own three colours exactly.
    const QImage quantized = ConvertColorFormat(three, cfColor16, true, false);
    EXPECT_EQ(quantized.format(), QImage::Format_Indexed8);
    EXPECT_LE(quantized.colorCount(), 16);
    // Median cut goes on until every box holds a single colour, so each mean is that colour itself
    // and nothing is lost to averaging.
    EXPECT_TRUE(SamePixels(quantized, three));
    // The fixed 16-colour palette maps them to its nearest entries:
    // (200, 30, 30) lies 4825 (squared) from pure red, 6984 from dark red.
    const QImage fixed = ConvertColorFormat(three, cfColor16, false, false);
    EXPECT_EQ(fixed.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(fixed.pixel(2, 0), qRgb(0, 255, 0));
    // (20, 20, 180) lies 3504 (squared) from dark blue and 6425 from pure blue.
    EXPECT_EQ(fixed.pixel(4, 0), qRgb(0, 0, 128));
    // Black and white: a 1-bit picture; grey 100 is black without dither,
    // and a dithered field of it mixes black and white.
    const QImage bw = ConvertColorFormat(Filled(qRgb(100, 100, 100), 8, 8), cfBlackWhite, false, false);
    EXPECT_EQ(bw.format(), QImage::Format_Mono);
    // Grey 100 is 100 away from black but 155 from white in each channel.
    EXPECT_EQ(bw.pixel(3, 3), qRgb(0, 0, 0));
    const QImage dithered = ConvertColorFormat(Filled(qRgb(100, 100, 100), 8, 8), cfBlackWhite, false, true);
    std::set<QRgb> seen;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) seen.insert(dithered.pixel(x, y));
    }
    // Exactly two colours: one would mean that no error was spread, more than two that something
    // besides the palette entries was written.
    EXPECT_EQ(seen.size(), 2u);
    const QImage grey16 = ConvertColorFormat(Sample(), cfGray16, false, false);
    // The colour table holds all 16 greys whether the picture uses them or not, unlike a quantized
    // palette, whose length depends on the picture.
    EXPECT_EQ(grey16.colorCount(), 16);
    EXPECT_EQ(qRed(grey16.pixel(0, 0)), qGreen(grey16.pixel(0, 0)));
    EXPECT_EQ(ConvertColorFormat(Sample(), cfGray256, false, false).colorCount(), 256);
    // Runs quantizing and dithering together on a picture with many colours. The limit of 256
    // matters because indices are stored in one byte.
    EXPECT_LE(ConvertColorFormat(Sample(40, 40), cfColor256, true, true).colorCount(), 256);
    EXPECT_EQ(ConvertColorFormat(three, cfTrueColor, false, false).format(), QImage::Format_RGB32);
}

}  // namespace
}  // namespace tessarine
