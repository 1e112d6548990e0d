/*
 * Checks decoding and saving with small generated pictures, two stored fixtures and an inline SVG.
 * Generated pictures are encoded in memory with QImageWriter and handed to the decoder as bytes,
 * so size and pixels can be compared with the source. Failure cases go through both the full and
 * the scaled decoder, and saved files are read back from a temporary folder.
 */
#include "viewer/picture_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <string>

#include "testsupport/test_util.h"

namespace tessarine {
namespace {

// Each pixel has its own colour and the sides differ, so swapped axes or shifted rows would show.
// The factors keep the channels within 0 to 255: red ends at 8 * 28 = 224, green at 6 * 36 = 216,
// and blue falls to 95.
QImage Sample() {
    QImage image(9, 7, QImage::Format_RGB32);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) image.setPixel(x, y, qRgb(x * 28, y * 36, 255 - x * 20));
    }
    return image;
}

// A failed write is reported but does not stop the caller, which then gets whatever bytes were
// written.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

QByteArray Fixture(const char* name) {
    const std::string bytes = testing::ReadFileBytes(testing::TestDataDir() / "pictures" / name);
    // The length is passed explicitly because picture data contains zero bytes, where a plain C
    // string would end.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

TEST(PictureDecoder, DecodesEachFormatByItsNameOrItsBytes) {
    struct TCase {
        const char* Writer;
        const char* Name;  // the format name as a stored picture gives it
        bool Lossless;
    };
    // The names take different routes through the decoder: "PNG" is lowered, "TIF" and "JPG" are
    // mapped as aliases, and "x-unknown" and "pjpeg" are cleared so that the content decides.
    const TCase cases[] = {
        {"png", "png", true},   {"png", "PNG", true},  {"png", "x-unknown", true}, {"bmp", "BMP", true},
        {"tiff", "tiff", true}, {"tiff", "TIF", true}, {"webp", "webp", false},     {"jpeg", "JPG", false},
        {"jpeg", "pjpeg", false},
    };
    const QImage image = Sample();
    for (const TCase& c : cases) {
        const TDecodedPicture picture = DecodePicture(Encoded(image, c.Writer), QString::fromLatin1(c.Name), false);
        ASSERT_TRUE(picture.Ok()) << c.Writer << " as " << c.Name << ": " << picture.Error.toStdString();
        EXPECT_EQ(picture.PageCount, 1);
        ASSERT_EQ(picture.Pages.front().size(), image.size()) << c.Writer;
        if (c.Lossless) {
            // Converted to the sample's pixel format first, because a decoder may return another
            // one and QImage equality takes the format into account. The lossy formats are checked
            // by size alone.
            EXPECT_EQ(picture.Pages.front().convertToFormat(QImage::Format_RGB32), image) << c.Writer;
        }
    }
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                           "<rect width='20' height='10' fill='#ff0000'/></svg>";
    // The name "svg+xml" is mapped to "svg". The size comes from the width and height attributes,
    // and pixel (5, 5) lies well inside the rectangle, away from smoothed edges.
    const TDecodedPicture drawn = DecodePicture(svg, QStringLiteral("svg+xml"), false);
    ASSERT_TRUE(drawn.Ok()) << drawn.Error.toStdString();
    EXPECT_EQ(drawn.Pages.front().size(), QSize(20, 10));
    EXPECT_EQ(drawn.Pages.front().pixel(5, 5), qRgb(255, 0, 0));
}

TEST(PictureDecoder, DamagedAndHugePicturesGiveAMessage) {
    QByteArray truncated = Encoded(Sample(), "png");
    truncated.truncate(truncated.size() / 2);
    QByteArray scrambled = Encoded(Sample(), "jpeg");
    // Starts at byte 20, so the JPEG signature at the front survives and the damage reaches the
    // decoder instead of being turned away as an unknown format.
    for (qsizetype i = 20; i < scrambled.size(); i += 3) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
    struct TCase {
        const char* What;
        QByteArray Bytes;
        const char* Format;
        const char* Says;
    };
    // The first three rows have no complete picture to decode. The last declares 900000000 pixels,
    // above the limit of 67108864, and is refused from its header.
    const TCase cases[] = {
        {"empty", QByteArray(), "png", "cannot be decoded"},
        {"text", QByteArray("<html>not a picture</html>"), "gif", "cannot be decoded"},
        {"truncated PNG", truncated, "png", "cannot be decoded"},
        {"30000 x 30000 PNG header", Fixture("huge-30000x30000.png"), "png", "too large"},
    };
    for (const TCase& c : cases) {
        const TDecodedPicture picture = DecodePicture(c.Bytes, QString::fromLatin1(c.Format), true);
        EXPECT_FALSE(picture.Ok()) << c.What;
        EXPECT_TRUE(picture.Pages.empty()) << c.What;
        EXPECT_TRUE(picture.Error.contains(QString::fromLatin1(c.Says))) << c.What << ": " << picture.Error.toStdString();
        TPictureHeader header;
        EXPECT_TRUE(DecodeScaledPicture(c.Bytes, QString::fromLatin1(c.Format), QSize(64, 64), header).isNull());
        EXPECT_FALSE(header.Error.isEmpty()) << c.What;
    }
    // The declared size is filled in even when the picture is refused, so a caller can still show
    // it.
    EXPECT_EQ(ReadPictureHeader(Fixture("huge-30000x30000.png"), QStringLiteral("png")).Size, QSize(30000, 30000));
    // Scrambled JPEG data may decode to noise or fail; either way it ends.
    (void)DecodePicture(scrambled, QStringLiteral("jpeg"), false);
}

TEST(PictureDecoder, AnimationPagesAndScaledDecoding) {
    const QByteArray gif = Fixture("animated-12-frames.gif");
    EXPECT_EQ(ReadPictureHeader(gif, QStringLiteral("gif")).PageCount, 12);
    const TDecodedPicture first = DecodePicture(gif, QStringLiteral("gif"), false);
    ASSERT_TRUE(first.Ok());
    // With allPages false one page is read, while PageCount still tells how many the file has.
    EXPECT_EQ(first.Pages.size(), 1u);
    EXPECT_EQ(first.PageCount, 12);
    const TDecodedPicture all = DecodePicture(gif, QStringLiteral("gif"), true);
    // The first and last frames have different colours, which shows that the reads moved through
    // the animation and did not repeat one frame.
    ASSERT_EQ(all.Pages.size(), 12u);
    EXPECT_EQ(all.Pages[0].pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(all.Pages[11].pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(all.Delays[0], 100);

    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(qRgb(0, 128, 0));
    TPictureHeader header;
    const QImage scaled = DecodeScaledPicture(Encoded(wide, "jpeg"), QStringLiteral("jpeg"), QSize(100, 100), header);
    // The header keeps the declared size, while the returned image is reduced by 4 to fit the box:
    // 400 x 100 becomes 100 x 25.
    EXPECT_EQ(header.Size, QSize(400, 100));
    EXPECT_EQ(scaled.size(), QSize(100, 25));
    // A small picture is not enlarged.
    EXPECT_EQ(DecodeScaledPicture(Encoded(Sample(), "png"), QStringLiteral("png"), QSize(100, 100), header).size(),
              QSize(9, 7));
}

TEST(PictureDecoder, SavedPicturesReopen) {
    testing::TTempDir folder;
    const QImage image = Sample();
    // The extension picks the format. "copy.JPEG" covers upper case, and "jpg" and "tif" cover the
    // aliases.
    for (const char* name : {"copy.png", "copy.jpg", "copy.JPEG", "copy.bmp", "copy.tif"}) {
        const QString file = QString::fromStdString((folder / name).string());
        QString error;
        ASSERT_TRUE(SavePictureFile(image, file, error)) << name << ": " << error.toStdString();
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // No format name is given, so the content must show that the file really holds a readable
        // picture.
        const TDecodedPicture reopened = DecodePicture(saved.readAll(), QString(), false);
        ASSERT_TRUE(reopened.Ok()) << name;
        EXPECT_EQ(reopened.Pages.front().size(), image.size()) << name;
        const QRgb pixel = reopened.Pages.front().pixel(4, 3);
        // The margin of 12 allows for JPEG loss. Pixel (4, 3) has red 4 * 28 = 112, so values from
        // 100 to 124 pass.
        EXPECT_NEAR(qRed(pixel), qRed(image.pixel(4, 3)), 12) << name;
        EXPECT_NEAR(qBlue(pixel), qBlue(image.pixel(4, 3)), 12) << name;
    }
    QString error;
    // An unknown extension is refused before a file is opened, and the message names it.
    EXPECT_FALSE(SavePictureFile(image, QString::fromStdString((folder / "copy.xyz").string()), error));
    EXPECT_TRUE(error.contains(QStringLiteral("xyz")));
}

}  // namespace
}  // namespace tessarine
