// The editing operations of the image viewer, each a pure function from one
// picture to a new one. Pixel work is done on 32-bit ARGB copies (a result
// is ARGB32 unless the operation converts the format); the source is never
// changed. Long operations report their progress in percent through
// `progress` (may be empty), from the calling thread.
//
// Any thread: nothing here touches a widget.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>

namespace tessarine {

using TImageProgress = std::function<void(int percent)>;

// Rotation clockwise by a multiple of 90 degrees (90, 180, 270; any other
// multiple is taken modulo 360), pixel for pixel.
QImage RotateQuarter(const QImage& image, int degrees);
// Rotation clockwise by any angle about the centre; the picture grows to
// hold the rotated corners, and the uncovered area is `background`.
QImage RotateAngle(const QImage& image, double degrees, QColor background = Qt::white);
// Shear by `degrees` (-89 .. 89) along x (horizontal) or y; the picture
// grows by the sheared width or height, uncovered area `background`.
QImage Shear(const QImage& image, double degrees, bool horizontal, QColor background = Qt::white);
// Mirror left to right (horizontal) or top to bottom.
QImage Flip(const QImage& image, bool horizontal);
// Every colour channel c becomes 255 - c; alpha stays.
QImage Negative(const QImage& image);
// The part inside `rect`, cut to the picture; a null image when nothing is left.
QImage Crop(const QImage& image, const QRect& rect);

// 3 x 3 convolution filters; pixels beyond the edge repeat the edge.
enum TImageFilterKind { ifSharpen, ifSmooth, ifEdgeDetection, ifEmboss };
QImage Convolve(const QImage& image, TImageFilterKind kind, const TImageProgress& progress = {});

// Adds `delta` to each colour channel, clamped to 0 .. 255.
QImage Brightness(const QImage& image, int delta);
// Spreads (factor > 1) or narrows the channels around 128: c' = (c - 128) * factor + 128.
QImage Contrast(const QImage& image, double factor);
// c' = 255 * (c / 255) ^ (1 / gamma); gamma must lie in 0.1 .. 7.0.
QImage Gamma(const QImage& image, double gamma);
// Each pixel becomes the grey of its luminance, round(0.299 R + 0.587 G + 0.114 B).
QImage ConvertToGray(const QImage& image);

// The colour formats of "Format Conversion".
enum TColorFormat { cfBlackWhite, cfGray16, cfGray256, cfColor16, cfColor256, cfTrueColor };
// Converts to the format: black and white gives a 1-bit picture, the grey
// and colour formats an 8-bit indexed one with at most 16 or 256 entries,
// true colour 32-bit RGB. `quantize` builds the palette from the picture's
// own colours (median cut) instead of the fixed palette; `dither` spreads
// the error (Floyd-Steinberg) instead of taking the nearest entry.
QImage ConvertColorFormat(const QImage& image, TColorFormat format, bool quantize, bool dither);

// The resampling filters of "Resize".
enum TResizeFilter { rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell };
// Resizes to `size` (each side at least 1): with `interpolated` through the
// filter, otherwise by taking the nearest source pixel.
QImage Resize(const QImage& image, QSize size, bool interpolated, TResizeFilter filter,
              const TImageProgress& progress = {});

}  // namespace tessarine
