/*
 * Decodes picture bytes through QImageReader and writes pictures through QImageWriter. A read
 * first takes the declared size and page count, and an undecodable or oversized picture stops
 * there with a message; otherwise the same reader goes on to the pixels. The two decoding
 * functions differ in what they return: pages at full size, or one page reduced to a box. Calls
 * share no state, since each builds its own reader.
 */
#include "viewer/picture_decoder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <memory>

namespace tessarine {
namespace {

// Qt's own allocation guard (in MB) sits above ours, for formats whose
// header tells no size.
constexpr int kAllocationLimitMb = 512;

// A reader over its own buffer. The format name is a hint: when it names
// no format Qt knows, the bytes decide.
class TReader {
public:
    // Aliases are mapped to Qt's names before the lookup, so "TIF" becomes "tiff". A name Qt does
    // not list is cleared, which hands the choice of decoder to the content.
    TReader(const QByteArray& bytes, const QString& formatName) : Bytes_(bytes), Buffer_(&Bytes_) {
        Buffer_.open(QIODevice::ReadOnly);
        QByteArray format = formatName.trimmed().toLower().toLatin1();
        if (format == "jpg") format = "jpeg";
        if (format == "tif") format = "tiff";
        if (format == "svg+xml") format = "svg";
        if (!QImageReader::supportedImageFormats().contains(format)) format.clear();
        Reader_ = std::make_unique<QImageReader>(&Buffer_, format);
        Reader_->setAutoDetectImageFormat(true);
        Reader_->setDecideFormatFromContent(format.isEmpty());
        Reader_->setAllocationLimit(kAllocationLimitMb);
    }
    QImageReader& operator*() { return *Reader_; }
    QImageReader* operator->() { return Reader_.get(); }

private:
    // Declaration order matters: Buffer_ points at Bytes_ and Reader_ at Buffer_. Destruction runs
    // in reverse, so the reader goes before the data it reads.
    QByteArray Bytes_;
    QBuffer Buffer_;
    std::unique_ptr<QImageReader> Reader_;
};

TPictureHeader Header(QImageReader& reader) {
    TPictureHeader header;
    if (!reader.canRead()) {
        header.Error = QStringLiteral("The picture cannot be decoded: its format is unknown or its data is damaged.");
        return header;
    }
    header.Size = reader.size();
    // Qt counts 0 for formats without animation support; a readable picture still reports one
    // page.
    header.PageCount = std::max(1, reader.imageCount());
    // Widened to 64 bits before multiplying, since 50000 x 50000 is 2500000000 and overflows an
    // int. Exactly 8192 x 8192 passes.
    if (header.Size.isValid() && int64_t{header.Size.width()} * header.Size.height() > kMaxPicturePixels) {
        header.Error = QStringLiteral("The picture is too large to be shown: it declares %1 x %2 pixels "
                                      "(at most %3 million pixels are shown).")
                           .arg(header.Size.width())
                           .arg(header.Size.height())
                           .arg(kMaxPicturePixels / 1000000);
    }
    return header;
}

QString DecodeError(QImageReader& reader) {
    return QStringLiteral("The picture cannot be decoded: %1.").arg(reader.errorString());
}

}  // namespace

TPictureHeader ReadPictureHeader(const QByteArray& bytes, const QString& formatName) {
    TReader reader(bytes, formatName);
    return Header(*reader);
}

TDecodedPicture DecodePicture(const QByteArray& bytes, const QString& formatName, bool allPages) {
    TDecodedPicture picture;
    TReader reader(bytes, formatName);
    const TPictureHeader header = Header(*reader);
    // Copied before the error test, so an oversized picture still reports its page count.
    picture.PageCount = header.PageCount;
    if (!header.Error.isEmpty()) {
        picture.Error = header.Error;
        return picture;
    }
    // Animations step on with each read; multi-page files the same way.
    do {
        QImage page;
        // A failure after the first page ends the loop but keeps the pages already read; it
        // becomes an error when there are none.
        if (!reader->read(&page) || page.isNull()) break;
        picture.Pages.push_back(std::move(page));
        picture.Delays.push_back(std::max(0, reader->nextImageDelay()));
    } while (allPages && static_cast<int>(picture.Pages.size()) < header.PageCount && reader->canRead());
    if (picture.Pages.empty()) picture.Error = DecodeError(*reader);
    picture.PageCount = std::max<int>(picture.PageCount, static_cast<int>(picture.Pages.size()));
    return picture;
}

QImage DecodeScaledPicture(const QByteArray& bytes, const QString& formatName, QSize box, TPictureHeader& header) {
    TReader reader(bytes, formatName);
    header = Header(*reader);
    if (!header.Error.isEmpty()) return {};
    if (header.Size.isValid() && (header.Size.width() > box.width() || header.Size.height() > box.height())) {
        // Lets the reader reduce while decoding: 400 x 100 in a 100 x 100 box asks for 100 x 25. A
        // 10000 x 10 strip in a 64 x 64 box would get height 0, hence the minimum of 1.
        reader->setScaledSize(header.Size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image;
    if (!reader->read(&image) || image.isNull()) {
        header.Error = DecodeError(*reader);
        return {};
    }
    if (!header.Size.isValid()) header.Size = image.size();
    // Covers pictures whose size was unknown before decoding, so that no reduction could be
    // requested above.
    if (image.width() > box.width() || image.height() > box.height()) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QStringList ReadablePictureFormats() {
    QStringList formats;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) formats << QString::fromLatin1(format);
    return formats;
}

QStringList WritablePictureFormats() {
    QStringList formats;
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) formats << QString::fromLatin1(format);
    return formats;
}

bool SavePictureFile(const QImage& image, const QString& fileName, QString& error) {
    QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (format == "jpg") format = "jpeg";
    if (format == "tif") format = "tiff";
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        error = QStringLiteral("Pictures cannot be written as \"%1\".").arg(QString::fromLatin1(format));
        return false;
    }
    // Written beside the target and renamed, so a failed write leaves any
    // earlier file as it was.
    QSaveFile file(fileName);
    QImageWriter writer(&file, format);
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
        // UnknownError is the writer's initial state, so it means that opening or committing
        // failed and the file has the reason. Both texts go into one arg call, so a "%2" inside
        // the file name is not replaced.
        error = QStringLiteral("The picture could not be saved as \"%1\": %2")
                    .arg(fileName, writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString());
        return false;
    }
    return true;
}

}  // namespace tessarine
