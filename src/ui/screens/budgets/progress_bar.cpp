/*
 * Draws a 10 px bar. setValue clamps the percentage to 0–100, stores the tone and schedules a
 * repaint. paintEvent draws the sunken track first and then the filled part in the colour that
 * belongs to the tone.
 */
#include "ui/screens/budgets/progress_bar.h"

#include <QPainter>
#include <algorithm>

#include "ui/theme/theme.h"

namespace zorvik::ui {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::setValue(int pct, Tone tone) {
    // The value is clamped here, so values() reads 100 after setValue(150, …).
    pct_ = std::clamp(pct, 0, 100);
    tone_ = tone;
    update();
}

void ProgressBar::paintEvent(QPaintEvent*) {
    const Theme* theme = Theme::instance();
    if (theme == nullptr) {
        return;
    }
    const auto& t = theme->tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme->color(t.surfaceSunken));
    const QRectF track = rect();
    painter.drawRoundedRect(track, 5, 5);
    const double fill = track.width() * pct_ / 100.0;
    // At zero percent only the track is drawn.
    if (fill <= 0) {
        return;
    }
    const std::string& colour = tone_ == Tone::Over      ? t.negative
                                : tone_ == Tone::Warning ? t.warningInk
                                                         : t.accent;
    painter.setBrush(theme->color(colour));
    // The fill is never narrower than the bar is tall. For example, 1% of a 400 px bar would be 4
    // px, but it is drawn 10 px wide as a rounded cap instead of a thin sliver.
    painter.drawRoundedRect(QRectF(0, 0, std::max(fill, track.height()), track.height()), 5, 5);
}

}  // namespace zorvik::ui
