/*
 * Shows one picture in a scroll area, with zooming, selecting, annotating and dragging. Selection
 * and annotations are kept in picture pixels and mapped to the viewport when painted, so they stay
 * in place at any zoom. Scale, ScaledSize and Origin work out the layout afresh from the image,
 * zoom mode, viewport and scroll bars. Code that changes the image or the zoom must therefore
 * update the scroll bar ranges and then repaint.
 */
#include "viewer/picture_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tessarine {
namespace {

// These limits hold for percentages set through SetZoomPercent; the fitting modes may give a scale
// outside them.
constexpr int kMinPercent = 1;
constexpr int kMaxPercent = 3200;

}  // namespace

TPictureView::TPictureView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("pictureView"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    // Move events then arrive only while a button is held, which is all that dragging and
    // selecting need.
    viewport()->setMouseTracking(false);
    UpdateCursor();
}

void TPictureView::SetImage(const QImage& image) {
    Image_ = image;
    Selection_ = {};
    Annotations_.clear();
    // Must follow the change of Image_, since the ranges come from its scaled size.
    UpdateScrollBars();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit SelectionChanged(Selection_);
    emit ZoomChanged();
}

// Unlike SetImage, this keeps the annotations and does not reset the scroll position. The
// selection is clipped, because the new picture may be smaller.
void TPictureView::ReplaceImage(const QImage& image) {
    Image_ = image;
    Selection_ &= Image_.rect();
    UpdateScrollBars();
    viewport()->update();
}

void TPictureView::SetMessage(const QString& text) {
    Message_ = text;
    viewport()->update();
}

void TPictureView::SetZoomMode(TZoomMode mode) {
    Mode_ = mode;
    UpdateScrollBars();
    viewport()->update();
    emit ZoomChanged();
}

void TPictureView::SetZoomPercent(int percent) {
    Percent_ = std::clamp(percent, kMinPercent, kMaxPercent);
    SetZoomMode(zmPercent);
}

int TPictureView::ZoomPercent() const { return static_cast<int>(std::lround(Scale() * 100)); }

void TPictureView::SetAntiAliased(bool on) {
    AntiAliased_ = on;
    viewport()->update();
}

void TPictureView::SetCentered(bool on) {
    Centered_ = on;
    viewport()->update();
}

void TPictureView::SetMouseMode(TMouseMode mode) {
    Mouse_ = mode;
    UpdateCursor();
}

void TPictureView::SetSelection(const QRect& rect) {
    const QRect selection = rect.normalized() & Image_.rect();
    // A drag sends many moves that map to the same picture pixels; stopping here saves the repaint
    // and the signal.
    if (selection == Selection_) return;
    Selection_ = selection;
    viewport()->update();
    emit SelectionChanged(Selection_);
}

void TPictureView::ZoomToSelection() {
    if (Selection_.isEmpty()) return;
    const double sx = double(viewport()->width()) / Selection_.width();
    const double sy = double(viewport()->height()) / Selection_.height();
    // Rounded down so that the selection still fits: 300 x 200 in an 800 x 600 viewport gives 2.67
    // and 3, so 266 percent. This must come before scrolling, because the scroll bars clamp values
    // to their old ranges until the zoom has updated them.
    SetZoomPercent(static_cast<int>(std::floor(std::min(sx, sy) * 100)));
    // Read again, since the percentage may have been clamped.
    const double scale = Scale();
    horizontalScrollBar()->setValue(static_cast<int>(Selection_.x() * scale));
    verticalScrollBar()->setValue(static_cast<int>(Selection_.y() * scale));
}

void TPictureView::SetAnnotations(std::vector<QRect> annotations) {
    Annotations_ = std::move(annotations);
    viewport()->update();
    emit AnnotationsChanged();
}

void TPictureView::SetShowAnnotations(bool on) {
    ShowAnnotations_ = on;
    viewport()->update();
}

double TPictureView::Scale() const {
    if (Image_.isNull()) return 1.0;
    // A box not laid out yet has no size: the fitting modes keep a scale
    // above zero, so positions can always be mapped back.
    constexpr double kSmallest = 0.001;
    const double sx = std::max(kSmallest, double(viewport()->width()) / Image_.width());
    const double sy = std::max(kSmallest, double(viewport()->height()) / Image_.height());
    // For a 400 x 100 picture in an 800 x 600 viewport, sx is 2 and sy is 6. Full page gives 2,
    // fit height gives 6, and fit to page gives 1 because it does not enlarge.
    switch (Mode_) {
        case zmActualSize: return 1.0;
        case zmFullPage: return std::min(sx, sy);
        case zmFitWidth: return sx;
        case zmFitHeight: return sy;
        case zmFitToPage: return std::min({sx, sy, 1.0});
        case zmPercent: return Percent_ / 100.0;
    }
    return 1.0;
}

// Each side stays at least one pixel: 4000 x 10 at 1 percent is 40 x 1, not 40 x 0.
QSize TPictureView::ScaledSize() const {
    const double scale = Scale();
    return QSize(std::max(1, static_cast<int>(std::lround(Image_.width() * scale))),
                 std::max(1, static_cast<int>(std::lround(Image_.height() * scale))));
}

// The picture's top left corner in viewport coordinates, negative once scrolled. Centring applies
// to each axis on its own and only where there is room to spare: 400 pixels in a width of 800
// start at 200.
QPoint TPictureView::Origin() const {
    const QSize size = ScaledSize();
    int x = -horizontalScrollBar()->value();
    int y = -verticalScrollBar()->value();
    if (Centered_) {
        if (size.width() < viewport()->width()) x = (viewport()->width() - size.width()) / 2;
        if (size.height() < viewport()->height()) y = (viewport()->height() - size.height()) / 2;
    }
    return {x, y};
}

QRect TPictureView::ToViewport(const QRect& pictureRect) const {
    const double scale = Scale();
    const QPoint origin = Origin();
    // Sizes are rounded up so that a thin rectangle does not vanish at a small zoom.
    return QRect(origin.x() + static_cast<int>(pictureRect.x() * scale), origin.y() + static_cast<int>(pictureRect.y() * scale),
                 static_cast<int>(std::ceil(pictureRect.width() * scale)),
                 static_cast<int>(std::ceil(pictureRect.height() * scale)));
}

// Inverse of the mapping used for painting. Floor matters left of and above the picture: at 200
// percent, one pixel outside gives -0.5 and so -1, where a cast would give 0, a pixel inside.
// Results may lie outside the picture, so callers clip them.
QPoint TPictureView::PictureAt(const QPoint& viewportPoint) const {
    const double scale = Scale();
    const QPoint origin = Origin();
    return QPoint(static_cast<int>(std::floor((viewportPoint.x() - origin.x()) / scale)),
                  static_cast<int>(std::floor((viewportPoint.y() - origin.y()) / scale)));
}

void TPictureView::UpdateScrollBars() {
    const QSize size = Image_.isNull() ? QSize() : ScaledSize();
    // The range is the part that does not fit: 1000 pixels in a 600 wide viewport give 0 to 400.
    // Without a picture the size is invalid and the range becomes 0.
    horizontalScrollBar()->setRange(0, std::max(0, size.width() - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, size.height() - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
}

void TPictureView::UpdateCursor() {
    viewport()->setCursor(Mouse_ == mmDrag ? Qt::OpenHandCursor : Qt::CrossCursor);
}

void TPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (Image_.isNull()) {
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, Message_);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, AntiAliased_);
    const QRect target(Origin(), ScaledSize());
    painter.drawImage(target, Image_);
    // Annotations show while annotating even when they are switched off, so the user sees what is
    // being added.
    if (ShowAnnotations_ || Mouse_ == mmAnnotate) {
        painter.setPen(QPen(QColor(220, 30, 30), 2));
        for (const QRect& note : Annotations_) painter.drawRect(ToViewport(note));
    }
    if (!Selection_.isEmpty()) {
        QPen pen(Qt::white, 1, Qt::DashLine);
        painter.setPen(pen);
        // XOR with white inverts the picture beneath, so the dashes show on both black and white
        // areas.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // A one pixel pen draws an outline one pixel wider and higher than its rectangle; the
        // adjustment keeps it within the selection.
        painter.drawRect(ToViewport(Selection_).adjusted(0, 0, -1, -1));
    }
}

void TPictureView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    // In the fitting modes the scale follows the viewport, so a resize can change the zoom as
    // well.
    if (Mode_ != zmActualSize && Mode_ != zmPercent) emit ZoomChanged();
}

void TPictureView::scrollContentsBy(int, int) { viewport()->update(); }

void TPictureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || Image_.isNull()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    Pressed_ = true;
    PressAt_ = event->position().toPoint();
    // Dragging is measured from the press, not from the previous move, so steps do not add up
    // errors. Pressed at x 300 with scroll 100, a move to 250 scrolls to 150.
    ScrollAtPress_ = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
    if (Mouse_ == mmDrag) {
        viewport()->setCursor(Qt::ClosedHandCursor);
    } else if (Mouse_ != mmAnnotate) {
        SetSelection({});
    }
}

void TPictureView::mouseMoveEvent(QMouseEvent* event) {
    if (!Pressed_) return;
    const QPoint at = event->position().toPoint();
    if (Mouse_ == mmDrag) {
        const QPoint moved = at - PressAt_;
        horizontalScrollBar()->setValue(ScrollAtPress_.x() - moved.x());
        verticalScrollBar()->setValue(ScrollAtPress_.y() - moved.y());
        return;
    }
    // Normalized because the drag may run up or to the left. Both corners count, so equal points
    // give a 1 x 1 rectangle.
    const QRect rect = QRect(PictureAt(PressAt_), PictureAt(at)).normalized();
    if (Mouse_ == mmAnnotate) {
        // Annotating borrows Selection_ as its rubber band and bypasses SetSelection, so listeners
        // do not take it for a real selection.
        Selection_ = rect & Image_.rect();
        viewport()->update();
    } else {
        SetSelection(rect);
    }
}

void TPictureView::mouseReleaseEvent(QMouseEvent* event) {
    if (!Pressed_ || event->button() != Qt::LeftButton) return;
    // Takes in the release position. It must run while Pressed_ is still set, or the handler would
    // return at once.
    mouseMoveEvent(event);
    Pressed_ = false;
    UpdateCursor();
    if (Mouse_ == mmAnnotate) {
        // A plain click leaves a 1 x 1 band, which is dropped here and not kept as an annotation.
        if (Selection_.width() > 1 && Selection_.height() > 1) {
            Annotations_.push_back(Selection_);
            emit AnnotationsChanged();
        }
        Selection_ = {};
        viewport()->update();
    } else if (Mouse_ == mmQuickSelect && !Selection_.isEmpty()) {
        emit QuickSelectionFinished(Selection_);
    }
}

}  // namespace tessarine
