/*
 * Paints the small pictures with QPainter. Each one is a paint function that Draw runs on a
 * transparent pixmap in a coordinate square of 16 units; TreePixmap and ListPixmap choose the
 * function by index and build several images from shared parts such as a page with a badge.
 * TreeImage and ListImage put a cache in front of them, so an index is drawn at its first request
 * and the same icon is handed out afterwards. StateTabImage borrows from the tree images, while
 * BusyPicture paints anew at each call.
 */
#include "shell/state_images.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <numbers>
#include <functional>

namespace tessarine {
namespace {

// Equals the 16 units that Draw scales from, so at this size one unit is one pixel.
constexpr int kSize = 16;

// `paint` works in units of a 16 by 16 square whatever the pixel size: at 48 pixels the scale is
// 3, and a point at 8 lands at pixel 24.
QPixmap Draw(const std::function<void(QPainter&)>& paint, int size = kSize) {
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels, so it has to be filled before painting; transparent
    // lets the background show around the shape.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The divisor is a double to keep the fraction: 24 pixels give 1.5, where an integer division
    // would give 1.
    painter.scale(size / 16.0, size / 16.0);
    paint(painter);
    return pixmap;
}

// A sheet of paper with a folded corner, the base of the page images.
void Page(QPainter& p, const QColor& tint) {
    QPainterPath sheet;
    sheet.moveTo(3, 1.5);
    sheet.lineTo(10, 1.5);
    sheet.lineTo(13.5, 5);
    sheet.lineTo(13.5, 14.5);
    sheet.lineTo(3, 14.5);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(tint);
    p.drawPath(sheet);
    // The two lines finish the fold: from the ends of the cut corner, (10, 1.5) and (13.5, 5),
    // they meet at (10, 5).
    p.drawLine(QPointF(10, 1.5), QPointF(10, 5));
    p.drawLine(QPointF(10, 5), QPointF(13.5, 5));
}

// A round badge in the lower right corner with a mark drawn by `mark`.
void Badge(QPainter& p, const QColor& color, const std::function<void(QPainter&)>& mark) {
    // The circle runs from 7.5 to 15.5, so its centre is (11.5, 11.5). Marks are given in the
    // coordinates of the whole image around that point, not relative to the badge.
    p.setPen(QPen(color.darker(140), 0.8));
    p.setBrush(color);
    p.drawEllipse(QRectF(7.5, 7.5, 8, 8));
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    mark(p);
}

// The parts are painted from back to front, each covering what lies under it: the tab, the body
// and, for an open folder, the slanted front in a lighter tone.
void Folder(QPainter& p, bool open) {
    const QColor face(240, 196, 80);
    p.setPen(QPen(QColor(170, 125, 30), 1));
    p.setBrush(face.darker(108));
    p.drawRect(QRectF(1.5, 3.5, 6, 2));
    p.setBrush(face);
    if (open) {
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4, 7.5);
        front.lineTo(15, 7.5);
        front.lineTo(12.5, 13.5);
        front.closeSubpath();
        p.drawRect(QRectF(1.5, 5.5, 11, 8));
        p.setBrush(face.lighter(115));
        p.drawPath(front);
    } else {
        p.drawRect(QRectF(1.5, 5.5, 13, 8));
    }
}

// The circle has radius 6.5 around (8, 8). At 3.5 units above or below the middle it still reaches
// about 5.5 to either side, so the two outer lines, which reach 5, stay inside it.
void Globe(QPainter& p) {
    p.setPen(QPen(QColor(30, 90, 160), 1));
    p.setBrush(QColor(120, 180, 235));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
    p.drawLine(QPointF(3, 11.5), QPointF(13, 11.5));
}

void Star(QPainter& p, const QColor& color) {
    QPainterPath star;
    // Ten points, 36 degrees apart, alternate between the tips (radius 7.2) and the notches
    // (radius 3.0). The first angle is -90 degrees, which is up because y grows downwards: point 0
    // is (8, 1.2), point 1 about (9.8, 6.0).
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 7.2 : 3.0;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point(8 + radius * std::cos(angle), 8.4 + radius * std::sin(angle));
        if (i == 0) {
            star.moveTo(point);
        } else {
            star.lineTo(point);
        }
    }
    // Joins the last notch to the first tip; without it the outline would lack that edge.
    star.closeSubpath();
    p.setPen(QPen(color.darker(150), 1));
    p.setBrush(color);
    p.drawPath(star);
}

// The page images share one sheet and differ in the colour and mark of the badge. An index without
// a case gives a null pixmap.
QPixmap TreePixmap(int index) {
    const QColor paper(250, 250, 250);
    switch (index) {
        case tiReady:
            // Capturing `paper` by reference is enough, as Draw runs the function before it
            // returns.
            return Draw([&](QPainter& p) {
                Page(p, paper);
                Badge(p, QColor(40, 160, 60), [](QPainter& q) {
                    q.drawPolyline(QPolygonF({QPointF(9.5, 11.5), QPointF(11, 13), QPointF(13.5, 10)}));
                });
            });
        case tiDownloading:
            return Draw([&](QPainter& p) {
                Page(p, paper);
                Badge(p, QColor(40, 110, 210), [](QPainter& q) {
                    q.drawLine(QPointF(11.5, 9.5), QPointF(11.5, 13.5));
                    q.drawPolyline(QPolygonF({QPointF(9.7, 11.8), QPointF(11.5, 13.5), QPointF(13.3, 11.8)}));
                });
            });
        case tiQueued:
            return Draw([&](QPainter& p) {
                Page(p, paper);
                Badge(p, QColor(130, 130, 130), [](QPainter& q) {
                    q.drawLine(QPointF(11.5, 9.5), QPointF(11.5, 11.5));
                    q.drawLine(QPointF(11.5, 11.5), QPointF(13, 12.5));
                });
            });
        case tiFailed:
            return Draw([&](QPainter& p) {
                Page(p, paper);
                Badge(p, QColor(205, 40, 40), [](QPainter& q) {
                    q.drawLine(QPointF(9.8, 9.8), QPointF(13.2, 13.2));
                    q.drawLine(QPointF(13.2, 9.8), QPointF(9.8, 13.2));
                });
            });
        case tiIgnored:
            return Draw([&](QPainter& p) {
                Page(p, paper);
                Badge(p, QColor(235, 150, 30), [](QPainter& q) { q.drawLine(QPointF(9.5, 11.5), QPointF(13.5, 11.5)); });
            });
        case tiServer: return Draw(Globe);
        case tiFolder: return Draw([](QPainter& p) { Folder(p, false); });
        case tiFolderOpen: return Draw([](QPainter& p) { Folder(p, true); });
        case tiStartURL: return Draw([](QPainter& p) { Star(p, QColor(250, 200, 40)); });
        default: return {};
    }
}

QPixmap ListPixmap(int index) {
    switch (index) {
        case liLink: return Draw([](QPainter& p) { Page(p, QColor(250, 250, 250)); });
        case liAnalyzing:
            return Draw([](QPainter& p) {
                Page(p, QColor(250, 250, 250));
                Badge(p, QColor(40, 110, 210), [](QPainter& q) { q.drawEllipse(QRectF(10, 10, 3, 3)); });
            });
        case liMail:
            return Draw([](QPainter& p) {
                p.setPen(QPen(QColor(90, 90, 90), 1));
                p.setBrush(QColor(255, 250, 225));
                p.drawRect(QRectF(1.5, 3.5, 13, 9));
                p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
            });
        case liStartURL: return Draw([](QPainter& p) { Star(p, QColor(250, 200, 40)); });
        default: return {};
    }
}

}  // namespace

QIcon TreeImage(int index) {
    // Local to the function, so that pixmaps are made on demand and not during static
    // initialisation, when Qt has no application object to make them with.
    static std::array<QIcon, kTreeImageCount> cache;
    // Must come before the array access, which checks nothing. A new image needs a larger
    // kTreeImageCount as well as its case in TreePixmap, or it comes back empty.
    if (index < 0 || index >= kTreeImageCount) return {};
    if (cache[index].isNull()) cache[index] = QIcon(TreePixmap(index));
    return cache[index];
}

QIcon ListImage(int index) {
    static std::array<QIcon, 4> cache;
    // The 4 here, the array size and the cases of ListPixmap have to change together.
    if (index < 0 || index >= 4) return {};
    if (cache[index].isNull()) cache[index] = QIcon(ListPixmap(index));
    return cache[index];
}

// Maps the states one by one instead of passing the number on: state 3 would otherwise show the
// picture for failed files. Other states get an empty icon.
QIcon StateTabImage(int state) {
    switch (state) {
        case 0: return TreeImage(tiReady);
        case 1: return TreeImage(tiDownloading);
        case 2: return TreeImage(tiQueued);
        default: return {};
    }
}

QPixmap BusyPicture(int size) {
    return Draw(
        [](QPainter& p) {
            p.setPen(QPen(QColor(90, 70, 40), 1));
            p.setBrush(QColor(245, 225, 170));
            // The outline passes through (8, 8) twice, which makes two triangles that meet at
            // their tips, an hourglass. The size goes to Draw, so a large picture is painted at
            // full resolution and not enlarged from 16 pixels.
            p.drawPolygon(QPolygonF({QPointF(3, 1.5), QPointF(13, 1.5), QPointF(8, 8), QPointF(13, 14.5),
                                     QPointF(3, 14.5), QPointF(8, 8)}));
            p.setBrush(QColor(200, 150, 60));
            p.drawPolygon(QPolygonF({QPointF(5.5, 13.5), QPointF(10.5, 13.5), QPointF(8, 10.5)}));
        },
        size);
}

}  // namespace tessarine
