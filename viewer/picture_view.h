// TPictureView: a scrolling picture box with zoom modes, a rubber-band
// selection in picture coordinates, mouse modes (drag the picture, select,
// quick select, annotate with rectangles) and an annotation overlay. The
// image viewer window and the picture browser's preview both show their
// picture in one.
//
// GUI thread only. Owns its copy of the picture (implicitly shared QImage).
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QRect>

#include <vector>

namespace tessarine {

enum TZoomMode { zmActualSize, zmFullPage, zmFitWidth, zmFitHeight, zmFitToPage, zmPercent };
enum TMouseMode { mmDrag, mmQuickSelect, mmSelect, mmAnnotate };

class TPictureView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPictureView(QWidget* parent = nullptr);

    // The picture shown; a null image clears the box (and the selection
    // and annotations go with the old picture).
    void SetImage(const QImage& image);
    // Replaces the picture keeping selection, annotations and scroll position
    // (a page of the same picture, an animation frame).
    void ReplaceImage(const QImage& image);
    const QImage& Image() const { return Image_; }
    // A text shown in the middle of the box while it holds no picture (why
    // a picture could not be shown); empty for none.
    void SetMessage(const QString& text);
    const QString& Message() const { return Message_; }
    bool HasImage() const { return !Image_.isNull(); }

    // The zoom: a mode, or a percentage (which sets zmPercent).
    TZoomMode ZoomMode() const { return Mode_; }
    void SetZoomMode(TZoomMode mode);
    void SetZoomPercent(int percent);
    // The scale in effect as a percentage (for the zoom box).
    int ZoomPercent() const;

    bool AntiAliased() const { return AntiAliased_; }
    void SetAntiAliased(bool on);
    bool Centered() const { return Centered_; }
    void SetCentered(bool on);

    TMouseMode MouseMode() const { return Mouse_; }
    void SetMouseMode(TMouseMode mode);

    // The selection in picture coordinates; empty when there is none.
    QRect Selection() const { return Selection_; }
    void SetSelection(const QRect& rect);
    void ClearSelection() { SetSelection({}); }
    // Scrolls and zooms so that the selection fills the box.
    void ZoomToSelection();

    const std::vector<QRect>& Annotations() const { return Annotations_; }
    void SetAnnotations(std::vector<QRect> annotations);
    bool ShowAnnotations() const { return ShowAnnotations_; }
    void SetShowAnnotations(bool on);

    // The picture position under a point of the viewport.
    QPoint PictureAt(const QPoint& viewportPoint) const;

signals:
    void SelectionChanged(const QRect& selection);
    // A quick selection was finished with the mouse.
    void QuickSelectionFinished(const QRect& selection);
    void AnnotationsChanged();
    void ZoomChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double Scale() const;
    QSize ScaledSize() const;
    // The picture's top-left corner in viewport coordinates.
    QPoint Origin() const;
    QRect ToViewport(const QRect& pictureRect) const;
    void UpdateScrollBars();
    void UpdateCursor();

    QImage Image_;
    QString Message_;
    TZoomMode Mode_ = zmActualSize;
    int Percent_ = 100;
    bool AntiAliased_ = true;
    bool Centered_ = true;
    TMouseMode Mouse_ = mmDrag;
    QRect Selection_;
    std::vector<QRect> Annotations_;
    bool ShowAnnotations_ = true;
    // Mouse drag state.
    bool Pressed_ = false;
    QPoint PressAt_;
    QPoint ScrollAtPress_;
};

}  // namespace tessarine
