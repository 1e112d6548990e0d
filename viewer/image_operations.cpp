/*
 * Edits pictures by turning, shearing, flipping, cropping, recolouring, filtering, reducing to a
 * palette and resizing. Pixel loops work on an ARGB32 copy, whose scan lines can be read as QRgb
 * values. Free rotation and shear share one painter routine, while brightness, contrast and gamma
 * share a 256-entry lookup table applied to each channel. Palette conversion builds a palette,
 * finds an index for each pixel and then packs the indices into rows of bits or bytes.
 * Interpolated resizing computes filter weights per output position and runs a horizontal pass,
 * then a vertical one, over float data. No state is kept between calls.
 */
#include "viewer/image_operations.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace tessarine {
namespace {

// If the picture already has this format, Qt hands back a shared copy; the first non-const
// scanLine() on it detaches the data, which is what keeps the caller's picture unchanged in
// MapPixels.
QImage Argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// Rounds first and clamps second, halves going away from zero: 127.75 gives 128, -3 gives 0 and
// 300 gives 255. Callers may therefore pass results that overshoot the channel range.
int Clamp255(double value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); }

// Applies `map` (QRgb -> QRgb) to every pixel of an ARGB copy.
template <class Map>
QImage MapPixels(const QImage& image, Map map) {
    QImage out = Argb(image);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) line[x] = map(line[x]);
    }
    return out;
}

// Applies a table to the three colour channels, keeping alpha.
QImage MapChannels(const QImage& image, const std::array<uint8_t, 256>& table) {
    return MapPixels(image, [&](QRgb p) {
        return qRgba(table[qRed(p)], table[qGreen(p)], table[qBlue(p)], qAlpha(p));
    });
}

// Evaluates `f` once per possible channel value instead of once per pixel, so a costly function
// such as a power runs 256 times whatever the picture size. Results outside 0 .. 255 are clamped
// here, so `f` need not care.
template <class F>
std::array<uint8_t, 256> ChannelTable(F f) {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(Clamp255(f(c)));
    return table;
}

// The image drawn through `transform` onto a canvas that holds all of it.
QImage Transformed(const QImage& image, const QTransform& transform, QColor background) {
    const QImage source = Argb(image);
    // Whole pixels around the mapped corners; a corner a rounding error
    // past a whole number does not add a pixel.
    const QRectF mapped = transform.mapRect(QRectF(source.rect()));
    // Shearing a 10 pixel square by 45 degrees maps its right edge to about 20. If rounding made
    // that 20.0000000001, a plain ceil would give 21 columns; with the slack taken off it gives
    // 20.
    constexpr double kSlack = 1e-6;
    const int left = static_cast<int>(std::floor(mapped.left() + kSlack));
    const int top = static_cast<int>(std::floor(mapped.top() + kSlack));
    // A QRect built from two points includes both of them, hence the -1: edges at 0 and 20 become
    // columns 0 to 19, a width of 20.
    const QRect bounds(QPoint(left, top), QPoint(static_cast<int>(std::ceil(mapped.right() - kSlack)) - 1,
                                                 static_cast<int>(std::ceil(mapped.bottom() - kSlack)) - 1));
    // Empty bounds, as a null source gives, are raised to one pixel so that the painter below has
    // a valid image to draw on.
    QImage out(bounds.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the drawn picture covers only part of it. The fill
    // must come before drawing, which also blends translucent source pixels over this colour.
    out.fill(background);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The left operand is applied first: the picture is transformed, then moved so that the corner
    // of `bounds` lands on (0, 0). A shear along y by -45 degrees reaches up to y = -10 for a 10
    // pixel square, so it is moved down by 10.
    painter.setTransform(transform * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
    painter.drawImage(0, 0, source);
    return out;
}

// An empty callback is skipped, and so is a total of 0, which would otherwise divide by zero. The
// percentage is cut to a whole number: 1 of 3 reports 33.
void Report(const TImageProgress& progress, int done, int total) {
    if (progress && total > 0) progress(done * 100 / total);
}

// ---------------------------------------------------------------- palettes

using TPalette = std::vector<QRgb>;

// Spreads the entries evenly from black to white, in ascending order: 2 levels give 0 and 255, 16
// levels give steps of 17. `levels` must be at least 2, because of the division by levels - 1.
TPalette GrayPalette(int levels) {
    TPalette palette;
    for (int i = 0; i < levels; ++i) {
        const int v = i * 255 / (levels - 1);
        palette.push_back(qRgb(v, v, v));
    }
    return palette;
}

// Any count other than 16 gives the 256-entry palette: a colour cube of 6 x 6 x 6 = 216 entries
// followed by 40 greys. The total just fits the 8-bit indices used later.
TPalette FixedColorPalette(int colors) {
    if (colors == 16) {
        return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
                qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
                qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
                qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    }
    TPalette palette;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) palette.push_back(qRgb(r * 51, g * 51, b * 51));
        }
    }
    for (int i = 0; i < 40; ++i) {
        // The greys run from 3 to 255 in steps of 6 or 7, filling the gaps between the cube's own
        // greys, which lie 51 apart. The last one repeats the cube's white; Nearest keeps the
        // earlier of two equal entries, so the cube's is used.
        const int v = 3 + i * 252 / 39;
        palette.push_back(qRgb(v, v, v));
    }
    return palette;
}

// Median cut: boxes of colours split at the median of their widest channel
// until there are `colors` boxes; each entry is its box's mean.
TPalette MedianCutPalette(const QImage& image, int colors) {
    std::vector<QRgb> pixels;
    // Samples a grid instead of every pixel to bound the work on large pictures. 1024 x 1024 gives
    // sqrt(16) = 4, so 256 x 256 samples; small pictures use step 1 and are read in full.
    const int step = std::max(1, static_cast<int>(std::sqrt(double(image.width()) * image.height() / 65536.0)));
    for (int y = 0; y < image.height(); y += step) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += step) pixels.push_back(line[x] | 0xFF000000u);
    }
    struct TBox {
        // A half-open range of `pixels`. Splitting only reorders entries inside the range, so the
        // boxes always remain disjoint and together cover the whole vector.
        size_t Begin, End;
    };
    std::vector<TBox> boxes{{0, pixels.size()}};
    const auto channel = [](QRgb p, int c) { return c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p); };
    while (static_cast<int>(boxes.size()) < colors) {
        // The box with the widest spread of any channel.
        int bestBox = -1, bestChannel = 0, bestRange = 0;
        // Every round scans all boxes again. The strict comparison against a range that starts at
        // 0 means a box of one single colour is never chosen, and on equal spreads the first box
        // found wins.
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].End - boxes[i].Begin < 2) continue;
            for (int c = 0; c < 3; ++c) {
                int low = 255, high = 0;
                for (size_t k = boxes[i].Begin; k < boxes[i].End; ++k) {
                    low = std::min(low, channel(pixels[k], c));
                    high = std::max(high, channel(pixels[k], c));
                }
                if (high - low > bestRange) bestRange = high - low, bestBox = static_cast<int>(i), bestChannel = c;
            }
        }
        // No box has any spread left, so each holds a single colour and further splits would gain
        // nothing. The palette then has fewer than `colors` entries.
        if (bestBox < 0) break;
        TBox box = boxes[static_cast<size_t>(bestBox)];
        // The chosen box has at least two pixels, so both halves are non-empty. The split is by
        // position, not by value: equal colours may land on both sides, and the palette may then
        // contain the same entry twice.
        const size_t middle = box.Begin + (box.End - box.Begin) / 2;
        // Only the division around the middle matters, not the order within each half, so a
        // partial ordering does the job of a full sort.
        std::nth_element(pixels.begin() + static_cast<std::ptrdiff_t>(box.Begin),
                         pixels.begin() + static_cast<std::ptrdiff_t>(middle),
                         pixels.begin() + static_cast<std::ptrdiff_t>(box.End),
                         [&](QRgb a, QRgb b) { return channel(a, bestChannel) < channel(b, bestChannel); });
        boxes[static_cast<size_t>(bestBox)] = {box.Begin, middle};
        boxes.push_back({middle, box.End});
    }
    TPalette palette;
    for (const TBox& box : boxes) {
        // Only a null picture leads here: its single box is empty, and its mean would divide by
        // zero. The palette then gets one black entry below instead.
        if (box.End == box.Begin) continue;
        double r = 0, g = 0, b = 0;
        for (size_t k = box.Begin; k < box.End; ++k) r += qRed(pixels[k]), g += qGreen(pixels[k]), b += qBlue(pixels[k]);
        const double n = static_cast<double>(box.End - box.Begin);
        palette.push_back(qRgb(Clamp255(r / n), Clamp255(g / n), Clamp255(b / n)));
    }
    if (palette.empty()) palette.push_back(qRgb(0, 0, 0));
    return palette;
}

// Squared distance in RGB, without a root, since only the order counts. The largest possible value
// is 3 * 255 * 255 = 195075, well below the starting distance, so the first entry is always taken;
// on a tie the lower index stays.
int Nearest(const TPalette& palette, int r, int g, int b) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - r, dg = qGreen(palette[i]) - g, db = qBlue(palette[i]) - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) bestDistance = distance, best = static_cast<int>(i);
    }
    return best;
}

// The palette index of every pixel, nearest entry or Floyd-Steinberg.
std::vector<uint8_t> MapToPalette(const QImage& source, const TPalette& palette, bool dither) {
    const int w = source.width(), h = source.height();
    std::vector<uint8_t> indices(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Error rows of the current and the next line (r, g, b per pixel, one spare each side).
    std::vector<float> current(static_cast<size_t>(w + 2) * 3), next(current.size());
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        // After the swap at the end of a row, this buffer still holds errors that have already
        // been used. They must be cleared before new ones are added.
        std::fill(next.begin(), next.end(), 0.0f);
        for (int x = 0; x < w; ++x) {
            // Pixel x has its error at slot x + 1, so the neighbours left of the first pixel and
            // right of the last one fall into the spare slots instead of outside the buffer.
            float* error = &current[static_cast<size_t>(x + 1) * 3];
            // The clamp keeps accumulated error from pushing a channel out of range. Without
            // dithering the error rows stay zero and this is simply the pixel's own value.
            const int r = Clamp255(qRed(line[x]) + error[0]);
            const int g = Clamp255(qGreen(line[x]) + error[1]);
            const int b = Clamp255(qBlue(line[x]) + error[2]);
            const int index = Nearest(palette, r, g, b);
            indices[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = static_cast<uint8_t>(index);
            if (!dither) continue;
            const float e[3] = {float(r - qRed(palette[size_t(index)])), float(g - qGreen(palette[size_t(index)])),
                                float(b - qBlue(palette[size_t(index)]))};
            for (int c = 0; c < 3; ++c) {
                // The error goes 7/16 to the right, 3/16 below left, 5/16 below and 1/16 below
                // right, in all exactly once. Grey 100 against black and white picks black with
                // error 100; its right neighbour, also 100, becomes 143.75, rounds to 144 and
                // picks white. Shares that land in a spare slot are dropped.
                current[size_t(x + 2) * 3 + size_t(c)] += e[c] * 7 / 16;
                next[size_t(x) * 3 + size_t(c)] += e[c] * 3 / 16;
                next[size_t(x + 1) * 3 + size_t(c)] += e[c] * 5 / 16;
                next[size_t(x + 2) * 3 + size_t(c)] += e[c] * 1 / 16;
            }
        }
        std::swap(current, next);
    }
    return indices;
}

// Turns the palette indices into a QImage with `palette` as its colour table. An index is stored
// as one byte per pixel, or as one bit when the palette has two entries.
QImage IndexedImage(const QImage& source, const TPalette& palette, bool dither) {
    const std::vector<uint8_t> indices = MapToPalette(source, palette, dither);
    const bool mono = palette.size() == 2;
    QImage out(source.size(), mono ? QImage::Format_Mono : QImage::Format_Indexed8);
    out.setColorTable(QList<QRgb>(palette.begin(), palette.end()));
    for (int y = 0; y < out.height(); ++y) {
        uchar* line = out.scanLine(y);
        const uint8_t* row = &indices[static_cast<size_t>(y) * static_cast<size_t>(out.width())];
        if (!mono) {
            // Copied row by row because QImage pads each scan line to a multiple of four bytes,
            // while `indices` is packed without gaps.
            std::copy(row, row + out.width(), line);
            continue;
        }
        // The loop below only sets bits and never clears them, and a new image's memory is
        // undefined, so the row has to start at zero.
        std::fill(line, line + out.bytesPerLine(), 0);
        for (int x = 0; x < out.width(); ++x) {
            // Format_Mono stores the leftmost pixel in the highest bit. Pixel 10 goes to byte 1
            // with mask 0x80 >> 2 = 0x20.
            if (row[x] != 0) line[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7));
        }
    }
    return out;
}

// ---------------------------------------------------------------- resampling

double Sinc(double x) {
    // At 0 the quotient would be 0 / 0; its limit there is 1.
    if (x == 0) return 1;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

// A filter as its radius and its weight function. Contributions visits only positions around
// `Support`, so `Weight` must be zero beyond it. `Weight` is a plain function pointer, which is
// why the lambdas in ShapeOf capture nothing.
struct TFilterShape {
    double Support;
    double (*Weight)(double);
};

TFilterShape ShapeOf(TResizeFilter filter) {
    switch (filter) {
        case rfTriangle: return {1.0, [](double x) { return std::max(0.0, 1.0 - std::abs(x)); }};
        case rfHermite:
            return {1.0, [](double x) {
                        x = std::abs(x);
                        return x < 1 ? (2 * x - 3) * x * x + 1 : 0.0;
                    }};
        case rfBell:
            return {1.5, [](double x) {
                        x = std::abs(x);
                        if (x < 0.5) return 0.75 - x * x;
                        if (x < 1.5) return 0.5 * (x - 1.5) * (x - 1.5);
                        return 0.0;
                    }};
        case rfBSpline:
            return {2.0, [](double x) {
                        x = std::abs(x);
                        // The curve is 2/3 at 0 and 1/6 at 1, so this filter softens the picture
                        // even when the size does not change: each pixel is mixed with its
                        // neighbours as 1/6, 2/3, 1/6.
                        if (x < 1) return (0.5 * x * x * x) - x * x + 2.0 / 3.0;
                        if (x < 2) return (2 - x) * (2 - x) * (2 - x) / 6.0;
                        return 0.0;
                    }};
        case rfLanczos3:
            // The weight is negative between 1 and 2, so sharp edges can overshoot the channel
            // range. Resize clamps only after both passes.
            return {3.0, [](double x) { return std::abs(x) < 3 ? Sinc(x) * Sinc(x / 3) : 0.0; }};
        case rfMitchell:
            return {2.0, [](double x) {
                        // With these values both pieces give 1/18 at x = 1, so the curve has no
                        // jump where they meet.
                        constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
                        x = std::abs(x);
                        if (x < 1) {
                            return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
                        }
                        if (x < 2) {
                            return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x +
                                    (8 * B + 24 * C)) / 6;
                        }
                        return 0.0;
                    }};
    }
    throw std::invalid_argument("unknown resize filter");
}

// For each destination position: the source positions and their weights.
struct TContributions {
    // Weight k of destination i belongs to source position First[i] + k. That position may lie
    // outside the picture; ResamplePass clamps it. Each weight list is normalised to a sum of 1.
    std::vector<int> First;
    std::vector<std::vector<float>> Weights;
};

TContributions Contributions(int from, int to, const TFilterShape& shape) {
    const double scale = double(to) / double(from);
    // When shrinking, the filter is stretched over more source pixels so that all of them count.
    // From 4 to 2 pixels the triangle's radius grows from 1 to 2, and `factor` 0.5 scales
    // distances back to the filter's own range.
    const double width = scale < 1 ? shape.Support / scale : shape.Support;
    const double factor = scale < 1 ? scale : 1.0;
    TContributions out;
    out.First.resize(size_t(to));
    out.Weights.resize(size_t(to));
    for (int i = 0; i < to; ++i) {
        // Maps pixel centres, not corners. From 4 to 2 pixels, destination 0 lies at 0.5 / 0.5 -
        // 0.5 = 0.5, halfway between source pixels 0 and 1.
        const double center = (i + 0.5) / scale - 0.5;
        const int left = static_cast<int>(std::floor(center - width));
        const int right = static_cast<int>(std::ceil(center + width));
        std::vector<double> weights;
        double total = 0;
        for (int j = left; j <= right; ++j) {
            const double w = shape.Weight((center - j) * factor);
            weights.push_back(w);
            total += w;
        }
        out.First[size_t(i)] = left;
        // Dividing by the total keeps flat areas at their exact brightness, since sampled weights
        // rarely sum to 1 by themselves. In the example the triangle gives 0.25, 0.75, 0.75, 0.25
        // for positions -1 to 2, a total of 2, so 0.125, 0.375, 0.375, 0.125 is stored.
        for (double w : weights) out.Weights[size_t(i)].push_back(static_cast<float>(total != 0 ? w / total : 0));
    }
    return out;
}

// One pass along x (`horizontal`) or y over float ARGB planes.
std::vector<float> ResamplePass(const std::vector<float>& source, int w, int h, int to, bool horizontal,
                                const TFilterShape& shape) {
    // The weights depend only on the position along the resized axis, so they are computed once
    // and used for every row or column.
    const TContributions c = Contributions(horizontal ? w : h, to, shape);
    const int outW = horizontal ? to : w, outH = horizontal ? h : to;
    std::vector<float> out(size_t(outW) * size_t(outH) * 4);
    const int limit = (horizontal ? w : h) - 1;
    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
            const int i = horizontal ? x : y;
            float sum[4] = {0, 0, 0, 0};
            const std::vector<float>& weights = c.Weights[size_t(i)];
            for (size_t k = 0; k < weights.size(); ++k) {
                // Positions beyond the border take the edge pixel, so the weights still sum to 1
                // there and the borders do not darken.
                const int s = std::clamp(c.First[size_t(i)] + static_cast<int>(k), 0, limit);
                const size_t at = horizontal ? (size_t(y) * size_t(w) + size_t(s)) * 4 : (size_t(s) * size_t(w) + size_t(x)) * 4;
                for (int ch = 0; ch < 4; ++ch) sum[ch] += weights[k] * source[at + size_t(ch)];
            }
            float* target = &out[(size_t(y) * size_t(outW) + size_t(x)) * 4];
            std::copy(sum, sum + 4, target);
        }
    }
    return out;
}

}  // namespace

QImage RotateQuarter(const QImage& image, int degrees) {
    // C++ keeps the sign in %, so 4 is added before the second %: -90 gives -1, then 3, the same
    // as 270. The division drops any part below a full 90 degrees.
    const int turns = ((degrees / 90) % 4 + 4) % 4;
    const QImage source = Argb(image);
    if (turns == 0) return source;
    const int w = source.width(), h = source.height();
    QImage out(turns == 2 ? QSize(w, h) : QSize(h, w), QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            int tx = 0, ty = 0;
            switch (turns) {
                case 1: tx = h - 1 - y, ty = x; break;
                case 2: tx = w - 1 - x, ty = h - 1 - y; break;
                default: tx = y, ty = w - 1 - x; break;
            }
            // Walks the source and computes the target of each pixel. For one turn, source (0, 0)
            // goes to (h - 1, 0), the top right corner, which makes it clockwise.
            reinterpret_cast<QRgb*>(out.scanLine(ty))[tx] = line[x];
        }
    }
    return out;
}

QImage RotateAngle(const QImage& image, double degrees, QColor background) {
    const double quarter = degrees / 90.0;
    // Whole quarter turns are copied pixel for pixel, avoiding the painter's smoothing and any
    // need for background.
    if (quarter == std::floor(quarter)) return RotateQuarter(image, static_cast<int>(degrees));
    return Transformed(image, QTransform().rotate(degrees), background);
}

QImage Shear(const QImage& image, double degrees, bool horizontal, QColor background) {
    // Written as a negated comparison so that NaN is refused too. Towards 90 degrees the tangent,
    // and with it the canvas, grows without limit.
    if (!(std::abs(degrees) < 90)) throw std::invalid_argument("A shear angle must lie between -90 and 90 degrees.");
    if (degrees == 0) return Argb(image);
    const double slope = std::tan(degrees * std::numbers::pi / 180.0);
    return Transformed(image, horizontal ? QTransform().shear(slope, 0) : QTransform().shear(0, slope), background);
}

QImage Flip(const QImage& image, bool horizontal) {
    const QImage source = Argb(image);
    QImage out(source.size(), QImage::Format_ARGB32);
    const int w = source.width(), h = source.height();
    for (int y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(horizontal ? y : h - 1 - y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) to[x] = from[horizontal ? w - 1 - x : x];
    }
    return out;
}

QImage Negative(const QImage& image) {
    return MapPixels(image, [](QRgb p) { return qRgba(255 - qRed(p), 255 - qGreen(p), 255 - qBlue(p), qAlpha(p)); });
}

QImage Crop(const QImage& image, const QRect& rect) {
    // normalized() accepts a rectangle with negative width or height. Cutting it to the picture
    // matters because QImage::copy() would fill the area outside with extra pixels: (3, -2, 10, 4)
    // on a 5 x 3 picture becomes (3, 0, 2, 2).
    const QRect inside = rect.normalized() & image.rect();
    if (inside.isEmpty()) return {};
    return Argb(image).copy(inside);
}

QImage Convolve(const QImage& image, TImageFilterKind kind, const TImageProgress& progress) {
    struct TKernel {
        int K[9];
        int Divisor;
        int Bias;
    };
    // Indexed by `kind`, so the order must match TImageFilterKind. The weights over the divisor
    // sum to 1 for sharpen and smooth, which keep flat areas, and to 0 for the other two, which
    // turn them into the bias: 0 or 128.
    static constexpr TKernel kKernels[] = {
        {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0},     // sharpen
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0},         // smooth
        {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0}, // edge detection
        {{-1, -1, 0, -1, 0, 1, 0, 1, 1}, 1, 128},    // emboss
    };
    const TKernel& kernel = kKernels[kind];
    const QImage source = Argb(image);
    // Results go to a separate image because each pixel is still needed unchanged by its
    // neighbours' sums.
    QImage out(source.size(), QImage::Format_ARGB32);
    const int w = source.width(), h = source.height();
    for (int y = 0; y < h; ++y) {
        const QRgb* rows[3];
        for (int dy = -1; dy <= 1; ++dy) {
            rows[dy + 1] = reinterpret_cast<const QRgb*>(source.constScanLine(std::clamp(y + dy, 0, h - 1)));
        }
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 3; ++dy) {
                for (int dx = 0; dx < 3; ++dx) {
                    const QRgb p = rows[dy][std::clamp(x + dx - 1, 0, w - 1)];
                    const int k = kernel.K[dy * 3 + dx];
                    sum[0] += k * qRed(p), sum[1] += k * qGreen(p), sum[2] += k * qBlue(p);
                }
            }
            // Divides as double so that the result is rounded once, at the end: 255 / 9 = 28.33
            // gives 28. Alpha is not filtered but taken from the centre pixel.
            const auto value = [&](int c) { return Clamp255(double(sum[c]) / kernel.Divisor + kernel.Bias); };
            target[x] = qRgba(value(0), value(1), value(2), qAlpha(rows[1][x]));
        }
        if ((y & 31) == 0) Report(progress, y, h);
    }
    Report(progress, h, h);
    return out;
}

QImage Brightness(const QImage& image, int delta) {
    return MapChannels(image, ChannelTable([&](int c) { return c + delta; }));
}

QImage Contrast(const QImage& image, double factor) {
    return MapChannels(image, ChannelTable([&](int c) { return (c - 128) * factor + 128; }));
}

QImage Gamma(const QImage& image, double gamma) {
    // The negated form also rejects NaN. The lower limit keeps 1 / gamma finite.
    if (!(gamma >= 0.1 && gamma <= 7.0)) throw std::invalid_argument("The gamma value must lie between 0.1 and 7.0.");
    return MapChannels(image, ChannelTable([&](int c) { return 255.0 * std::pow(c / 255.0, 1.0 / gamma); }));
}

QImage ConvertToGray(const QImage& image) {
    return MapPixels(image, [](QRgb p) {
        const int grey = Clamp255(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
        return qRgba(grey, grey, grey, qAlpha(p));
    });
}

QImage ConvertColorFormat(const QImage& image, TColorFormat format, bool quantize, bool dither) {
    const QImage source = Argb(image);
    switch (format) {
        // Converting to grey first makes the choice follow luminance; matching a colour directly
        // against grey entries would follow the plain mean of its channels. Grey 127 then becomes
        // black and 128 white.
        case cfBlackWhite: return IndexedImage(ConvertToGray(source), GrayPalette(2), dither);
        case cfGray16: return IndexedImage(ConvertToGray(source), GrayPalette(16), dither);
        // Each of the 256 greys has its own exact entry, so there would be no error to spread and
        // `dither` is ignored.
        case cfGray256: return IndexedImage(ConvertToGray(source), GrayPalette(256), false);
        case cfColor16:
            return IndexedImage(source, quantize ? MedianCutPalette(source, 16) : FixedColorPalette(16), dither);
        case cfColor256:
            return IndexedImage(source, quantize ? MedianCutPalette(source, 256) : FixedColorPalette(256), dither);
        case cfTrueColor: return source.convertToFormat(QImage::Format_RGB32);
    }
    throw std::invalid_argument("unknown colour format");
}

QImage Resize(const QImage& image, QSize size, bool interpolated, TResizeFilter filter, const TImageProgress& progress) {
    size = size.expandedTo(QSize(1, 1));
    const QImage source = Argb(image);
    const int w = source.width(), h = source.height();
    QImage out(size, QImage::Format_ARGB32);
    if (!interpolated || source.isNull()) {
        for (int y = 0; y < size.height(); ++y) {
            // The product is formed in 64 bits so that large sizes cannot overflow. From 3 to 6
            // rows, y = 0 .. 5 reads rows 0, 0, 1, 1, 2, 2; the result stays below h because y is
            // below the new height.
            const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(int(int64_t(y) * h / size.height())));
            auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < size.width(); ++x) to[x] = from[int64_t(x) * w / size.width()];
        }
        Report(progress, 1, 1);
        return out;
    }
    // Four floats per pixel, in the order R, G, B, A. Floats carry fractions and overshoot through
    // both passes, so rounding happens only once.
    std::vector<float> planes(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float* p = &planes[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = float(qRed(line[x])), p[1] = float(qGreen(line[x])), p[2] = float(qBlue(line[x]));
            p[3] = float(qAlpha(line[x]));
        }
    }
    const TFilterShape shape = ShapeOf(filter);
    // The first pass changes only the width, so its result is size.width() x h, and the second
    // pass must be given that new width.
    const std::vector<float> wide = ResamplePass(planes, w, h, size.width(), true, shape);
    Report(progress, 1, 2);
    const std::vector<float> done = ResamplePass(wide, size.width(), h, size.height(), false, shape);
    for (int y = 0; y < size.height(); ++y) {
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const float* p = &done[(size_t(y) * size_t(size.width()) + size_t(x)) * 4];
            to[x] = qRgba(Clamp255(p[0]), Clamp255(p[1]), Clamp255(p[2]), Clamp255(p[3]));
        }
    }
    Report(progress, 2, 2);
    return out;
}

}  // namespace tessarine
