// The thumbnail of one picture as the picture browser and the thumbnail
// settings preview draw it: a frame in the list's grey-blue on the window
// colour, the picture inside the border (centred at its own size when it
// fits and small pictures are not stretched, otherwise scaled to fit with
// its aspect ratio), and the format name in white on a box of the frame
// colour in the top-right corner.
//
// Any thread: it paints on a QImage.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include "options/image_viewer_options.h"

namespace tessarine {

// The frame colour: red A0, green 95, blue 83 (hexadecimal).
inline const QColor kThumbnailFrame{0xA0, 0x95, 0x83};

// The area the picture is drawn into inside a thumbnail of `settings`
// for a picture of `picture` size; empty when nothing is drawn.
QRect ThumbnailPictureRect(const TOvelViewerThumnails& settings, QSize picture);
// The thumbnail of `settings`' size; `background` is the window colour.
QImage DrawThumbnail(const QImage& picture, const QString& formatName, const TOvelViewerThumnails& settings,
                     const QColor& background);

}  // namespace tessarine
