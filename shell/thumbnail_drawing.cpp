/*
 * Paints one thumbnail in layers: background, frame, picture, then the format label, which may
 * cover part of the picture. The picture's place is computed separately from the settings and the
 * picture size alone. An empty place or an empty format name just leaves its layer out.
 */
#include "shell/thumbnail_drawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace tessarine {

QRect ThumbnailPictureRect(const TOvelViewerThumnails& settings, QSize picture) {
    const QRect inside = QRect(0, 0, settings.Width, settings.Height)
                             .adjusted(settings.ThumbBorder, settings.ThumbBorder, -settings.ThumbBorder,
                                       -settings.ThumbBorder);
    // For 100 x 80 with a border of 4, the inside is 92 x 72 at (4, 4). A 200 x 100 picture
    // becomes 92 x 46 and lands at (4, 17).
    if (inside.isEmpty() || picture.isEmpty()) return {};
    const bool fits = picture.width() <= inside.width() && picture.height() <= inside.height();
    const QSize size = fits && !settings.StretchSmall ? picture : picture.scaled(inside.size(), Qt::KeepAspectRatio);
    // A very thin picture can round to nothing: 1000 x 1 scaled to a width of 92 gets height 0.
    if (size.isEmpty()) return {};
    return QRect(inside.x() + (inside.width() - size.width()) / 2, inside.y() + (inside.height() - size.height()) / 2,
                 size.width(), size.height());
}

QImage DrawThumbnail(const QImage& picture, const QString& formatName, const TOvelViewerThumnails& settings,
                     const QColor& background) {
    // At least one pixel each way, since a painter cannot work on a null image.
    QImage thumbnail(std::max(1, settings.Width), std::max(1, settings.Height), QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(background);
    QPainter painter(&thumbnail);
    painter.setPen(kThumbnailFrame);
    painter.drawRect(thumbnail.rect().adjusted(0, 0, -1, -1));
    const QRect target = ThumbnailPictureRect(settings, picture.size());
    if (!target.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    }
    const QString label = formatName.toUpper();
    if (!label.isEmpty()) {
        QFont font(QStringLiteral("Small Fonts"));
        font.setPixelSize(8);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // The box ends one pixel before the right edge and starts at row 1, inside the frame line.
        const QRect box(thumbnail.width() - metrics.horizontalAdvance(label) - 5, 1,
                        metrics.horizontalAdvance(label) + 4, metrics.height());
        painter.fillRect(box, kThumbnailFrame);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, label);
    }
    return thumbnail;
}

}  // namespace tessarine
