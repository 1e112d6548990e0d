/*
 * Paints a heading and a line of text as a strip of fixed height that stretches with its dialog.
 * The texts are drawn afresh at each paint, so changing them needs a repaint but no new layout.
 */
#include "shell/header_band.h"

#include <QPainter>

namespace tessarine {

THeaderBand::THeaderBand(const QString& heading, const QString& text, QWidget* parent)
    : QWidget(parent), Heading_(heading), Text_(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void THeaderBand::SetTexts(const QString& heading, const QString& text) {
    Heading_ = heading;
    Text_ = text;
    update();
}

// With a font height of 16 this is 54 pixels; the second row ends at 42.
QSize THeaderBand::sizeHint() const { return {320, fontMetrics().height() * 2 + 22}; }

void THeaderBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(palette().text().color());
    // Measured with the normal font, as in sizeHint, so both rows fit the hinted height.
    const int line = fontMetrics().height();
    painter.drawText(QRect(12, 8, width() - 24, line), Qt::AlignLeft | Qt::AlignVCenter, Heading_);
    painter.setFont(font());
    painter.drawText(QRect(24, 10 + line, width() - 36, line), Qt::AlignLeft | Qt::AlignVCenter, Text_);
}

}  // namespace tessarine
