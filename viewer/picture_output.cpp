/*
 * Sends a decoded picture to the desktop background or to a printer. The wallpaper path saves a
 * bitmap in the user's data folder and then hands its path to the desktop call, so the file must
 * be complete first. The printing path works out a target rectangle in printer pixels and lets
 * QPainter scale the image into it.
 */
#include "viewer/picture_output.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QStandardPaths>

#include "foundation/desktop_wallpaper.h"
#include "viewer/picture_decoder.h"

namespace tessarine {

QString WallpaperFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/backgrounds");
}

bool SetPictureAsWallpaper(const QImage& image, int style, QString& error) {
    if (image.isNull()) {
        error = QStringLiteral("There is no picture to set as wallpaper.");
        return false;
    }
    const QString folder = WallpaperFolder();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("The folder \"%1\" could not be created.").arg(folder);
        return false;
    }
    // The name is fixed, so each new wallpaper replaces the last one. SavePictureFile takes the
    // BMP format from this extension.
    const QString file = folder + QStringLiteral("/Tessarine Wallpaper.bmp");
    if (!SavePictureFile(image.convertToFormat(QImage::Format_RGB32), file, error)) return false;
    if (!SetWallpaper(file.toStdString(), style, 0, 0)) {
        error = QStringLiteral("The picture was saved as \"%1\", but this desktop offers no known way to "
                               "make it the wallpaper.")
                    .arg(file);
        return false;
    }
    return true;
}

// The result starts at the page's top left corner in each mode and may be larger than the page.
// With psWidth, 4 inches at 300 dpi give 1200 pixels, and an 800 x 600 picture becomes 900 high.
// The minimum of 1 for the picture's sides and density prevents division by zero.
QRectF PrintTarget(const TPrintRequest& request, QSize picture, QSizeF pictureDpi, const QRectF& page,
                   double printerDpi) {
    const QSizeF source(std::max(1, picture.width()), std::max(1, picture.height()));
    QSizeF size;
    switch (request.Sizing) {
        case psFullPage: size = source.scaled(page.size(), Qt::KeepAspectRatio); break;
        case psOriginal:
            size = QSizeF(source.width() / std::max(1.0, pictureDpi.width()) * printerDpi,
                          source.height() / std::max(1.0, pictureDpi.height()) * printerDpi);
            break;
        case psStretch: size = page.size(); break;
        case psWidth: {
            const double width = request.WidthInches * printerDpi;
            size = QSizeF(width, width * source.height() / source.width());
            break;
        }
        case psHeight: {
            const double height = request.HeightInches * printerDpi;
            size = QSizeF(height * source.width() / source.height(), height);
            break;
        }
        case psWidthAndHeight: size = QSizeF(request.WidthInches * printerDpi, request.HeightInches * printerDpi); break;
    }
    return QRectF(page.topLeft(), size);
}

bool PrintPicture(QPrinter& printer, const QImage& image, const TPrintRequest& request, const QString& title,
                  QString& error) {
    printer.setDocName(title);
    QPainter painter;
    if (!painter.begin(&printer)) {
        error = QStringLiteral("The printer could not be started.");
        return false;
    }
    // Moved to start at (0, 0), because in QPrinter's default mode the painter's origin is already
    // the corner of the printable area; keeping the offset would add the margins twice.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
        -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    // QImage stores dots per metre and an inch is 0.0254 m, so 3780 becomes about 96 dpi.
    const QSizeF pictureDpi(image.dotsPerMeterX() * 0.0254, image.dotsPerMeterY() * 0.0254);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PrintTarget(request, image.size(), pictureDpi, page, printer.resolution()), image);
    painter.end();
    return true;
}

}  // namespace tessarine
