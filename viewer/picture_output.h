// Where a picture goes besides the screen: the desktop wallpaper and the
// printer.
//
// GUI thread (printing paints; the wallpaper runs the desktop's command and
// waits for it).
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include "viewer/viewer_dialogs.h"

class QPrinter;

namespace tessarine {

// The folder of the user's own wallpapers: $XDG_DATA_HOME/backgrounds
// (~/.local/share/backgrounds).
QString WallpaperFolder();
// Writes `image` as "Tessarine Wallpaper.bmp" in WallpaperFolder() and makes
// it the desktop wallpaper with `style` (0 tiled, 1 centred, 2 stretched).
// False, with `error` saying why, when the file cannot be written or the
// desktop offers no way to set it (the file is then still written).
bool SetPictureAsWallpaper(const QImage& image, int style, QString& error);

// Where the picture lands on the page, in printer pixels: `page` is the
// printable area, `printerDpi` the printer's resolution, `pictureDpi` the
// picture's own (for the original size).
QRectF PrintTarget(const TPrintRequest& request, QSize picture, QSizeF pictureDpi, const QRectF& page,
                   double printerDpi);
// Prints the picture as one job titled `title`. False, with `error`, when the
// printer could not start.
bool PrintPicture(QPrinter& printer, const QImage& image, const TPrintRequest& request, const QString& title,
                  QString& error);

}  // namespace tessarine
