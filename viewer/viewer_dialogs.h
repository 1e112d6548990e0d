// The small dialogs of the image viewer window: slide-show properties,
// crop, resize, format conversion and print options. Each is filled from a
// value and gives the edited value back after OK.
//
// GUI thread only; shown modally by the viewer window.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

#include "viewer/glimmet.h"
#include "viewer/image_operations.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace tessarine {

// "Slide Show Properties".
class TSlideShowDialog final : public QDialog {
    Q_OBJECT
public:
    TSlideShowDialog(const TGlimmetSlideShow& value, QWidget* parent = nullptr);
    TGlimmetSlideShow Value() const;
    QSlider* DelaySlider() const { return Delay_; }
    QLabel* DelayLabel() const { return DelayLabel_; }

private:
    void ShowDelay(int index);
    QRadioButton* Forward_;
    QRadioButton* Reverse_;
    QRadioButton* Random_;
    QCheckBox* Repeat_;
    QSlider* Delay_;
    QLineEdit* DelayMs_;
    QLabel* DelayLabel_;
    QCheckBox* DelayTip_;
};

// "Crop": the rectangle to keep, within `bounds`.
class TCropDialog final : public QDialog {
    Q_OBJECT
public:
    TCropDialog(const QRect& initial, const QSize& bounds, QWidget* parent = nullptr);
    QRect Value() const;

private:
    QSpinBox* Left_;
    QSpinBox* Top_;
    QSpinBox* Width_;
    QSpinBox* Height_;
};

// "Resize": new width and height, interpolation with a filter, and a
// destination format (-1 keeps the picture's).
struct TResizeRequest {
    QSize Size;
    bool Interpolated = false;
    TResizeFilter Filter = rfTriangle;
    int Format = -1;  // a TColorFormat, or -1
};

class TResizeDialog final : public QDialog {
    Q_OBJECT
public:
    TResizeDialog(const QSize& size, QWidget* parent = nullptr);
    TResizeRequest Value() const;
    QComboBox* FormatBox() const { return Format_; }

private:
    QSpinBox* Width_;
    QSpinBox* Height_;
    QCheckBox* Interpolated_;
    QComboBox* Filter_;
    QComboBox* Format_;
};

// "Format Conversion".
struct TFormatRequest {
    TColorFormat Format = cfTrueColor;
    bool Quantize = true;
    bool Dither = true;
};

class TFormatConversionDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TFormatConversionDialog(QWidget* parent = nullptr);
    TFormatRequest Value() const;

private:
    QRadioButton* Formats_[6];
    QCheckBox* Quantize_;
    QCheckBox* Dither_;
};

// "Print Options": how the picture is sized on the page.
enum TPrintSizing { psFullPage, psOriginal, psStretch, psWidth, psHeight, psWidthAndHeight };
struct TPrintRequest {
    TPrintSizing Sizing = psFullPage;
    double WidthInches = 5;
    double HeightInches = 3;
};

class TPrintOptionsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TPrintOptionsDialog(QWidget* parent = nullptr);
    TPrintRequest Value() const;

private:
    QRadioButton* Sizing_[6];
    QDoubleSpinBox* Width_;
    QDoubleSpinBox* Height_;
};

}  // namespace tessarine
