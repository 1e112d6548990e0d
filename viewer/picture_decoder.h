// Decoding stored pictures from their bytes: the header first (size and
// page count), refused before any pixel memory is taken when the declared
// size is beyond what the program shows; then the first page or every page
// (animations, multi-page TIFF), or a copy already scaled to a box for
// thumbnails. Failures come back as a message for the user, never as an
// exception or a crash.
//
// Any thread (QImageReader and QImage are used without widgets); each call
// works on its own copy of the bytes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

namespace tessarine {

// The largest picture decoded, in pixels (8192 x 8192). Larger declared
// sizes are refused from the header.
inline constexpr int64_t kMaxPicturePixels = int64_t{8192} * 8192;

struct TPictureHeader {
    QSize Size;          // as declared; invalid when the header gives none
    int PageCount = 0;   // 1 for a single picture; 0 when unknown
    QString Error;       // empty when the picture can be decoded
};

struct TDecodedPicture {
    std::vector<QImage> Pages;   // empty on failure
    std::vector<int> Delays;     // per page, milliseconds (animations; 0 elsewhere)
    int PageCount = 0;           // pages the picture has (may exceed Pages.size())
    QString Error;               // empty on success
    bool Ok() const { return Error.isEmpty() && !Pages.empty(); }
};

// `formatName` is the picture's format name (PictureFormatName); the bytes
// decide when it names no format that can be read.
TPictureHeader ReadPictureHeader(const QByteArray& bytes, const QString& formatName);
// The first page only, or every page with `allPages`.
TDecodedPicture DecodePicture(const QByteArray& bytes, const QString& formatName, bool allPages);
// The first page scaled down (never up) to fit `box`, keeping its aspect
// ratio; `header` receives the declared size and error. A null image on failure.
QImage DecodeScaledPicture(const QByteArray& bytes, const QString& formatName, QSize box, TPictureHeader& header);

// The lower-case format names the program can read and write.
QStringList ReadablePictureFormats();
QStringList WritablePictureFormats();

// Writes `image` to `fileName` in the format of its extension. False, with
// `error` set, when the extension names no writable format or the write fails.
bool SavePictureFile(const QImage& image, const QString& fileName, QString& error);

}  // namespace tessarine
