/*
 * Draws a progress bar inside a sunken border, with a centred percentage whose colour changes
 * where the bar covers it. SetState repaints only when the colour, maximum or progress changes.
 * FilledWidth derives the bar's width from the inner rectangle. paintEvent draws the text twice
 * under complementary clip rectangles.
 */
#include "view/gauge.h"

#include <QPainter>

#include "view/fonts.h"

namespace zjig {

GaugeWidget::GaugeWidget(QWidget* parent) : QWidget(parent) {
    QFont f = fonts::Calibri(16);
    f.setBold(false);
    setFont(f);
}

void GaugeWidget::SetState(const GaugeState& state) {
    // Only these three fields are compared; a state that differs in any other member is dropped
    // without being stored or repainted.
    if (state.color == state_.color && state.maximum == state_.maximum &&
        state.progress == state_.progress)
        return;
    state_ = state;
    update();
}

QString GaugeWidget::PercentText() const { return QString::number(state_.Percent()) + "%"; }

QRect GaugeWidget::Inner() const { return rect().adjusted(1, 1, -1, -1); }

int GaugeWidget::FilledWidth() const {
    const int w = Inner().width();
    const int progress = state_.progress < 0 ? 0 : state_.progress;
    if (state_.maximum <= 0) return 0;  // an empty bar at 0 %, whatever the progress
    const int clamped = progress > state_.maximum ? state_.maximum : progress;
    // The 64-bit product keeps w times progress from overflowing. For example, a width of 200, a
    // progress of 50 and a maximum of 150 give 200*50/150 = 66, truncated.
    return static_cast<int>(static_cast<long long>(w) * clamped / state_.maximum);
}

void GaugeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Sunken single border, white background.
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);

    const QRect inner = Inner();
    const QRect bar(inner.left(), inner.top(), FilledWidth(), inner.height());
    painter.fillRect(bar, QColor(state_.color.r, state_.color.g, state_.color.b));

    // The text twice, each part clipped to what lies under it.
    painter.setFont(font());
    // The empty part starts one pixel past the bar's right edge. A zero-width bar has right() =
    // left-1, so empty covers the whole inner area; a full bar leaves empty zero wide.
    const QRect empty(bar.right() + 1, inner.top(), inner.right() - bar.right(), inner.height());
    painter.setClipRect(empty);
    painter.setPen(Qt::black);
    painter.drawText(inner, Qt::AlignCenter, PercentText());
    // Clipping to an empty bar would hide everything anyway, so the second pass is skipped.
    if (!bar.isEmpty()) {
        painter.setClipRect(bar);
        painter.setPen(TextColorOver(QColor(state_.color.r, state_.color.g, state_.color.b)));
        painter.drawText(inner, Qt::AlignCenter, PercentText());
    }
}

// For example, a fill of (0,128,0) gives a luma of 587*128/1000 = 75, which is below 128, so the
// text is drawn white.
QColor GaugeWidget::TextColorOver(const QColor& fill) {
    // Perceived brightness (ITU-R BT.601 weights), 0..255.
    const int luma = (299 * fill.red() + 587 * fill.green() + 114 * fill.blue()) / 1000;
    return luma < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

}  // namespace zjig
