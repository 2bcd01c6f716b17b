/*
 * Draws a 200-pixel donut from parts, with the arithmetic taken from chart_layout. setParts turns
 * the values into sweeps that painting, hit testing and partCenter all share. Hovering grows the
 * segment under the mouse and shows its tooltip, and a left release over a segment emits
 * partClicked with its index. Colours come from the theme, with fixed fallbacks when no theme
 * exists.
 */
#include "ui/kit/charts/donut_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>
#include <numbers>

#include "ui/theme/theme.h"

namespace zorvik::ui::charts {
namespace {

// The pointer to member picks which theme token to read.
QColor token(const std::string appcore::ThemeTokens::*member, const char* fallback) {
    if (const Theme* theme = Theme::instance()) {
        return theme->color(theme->tokens().*member);
    }
    return QColor(fallback);
}

}  // namespace

DonutChart::DonutChart(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFixedSize(200, 200);
}

void DonutChart::setParts(std::vector<DonutPart> parts, const QString& centerText,
                          const QString& subLabel) {
    // The sweeps are recomputed here, and the hover is reset so it never indexes a stale part
    // list.
    parts_ = std::move(parts);
    std::vector<std::int64_t> values;
    for (const auto& part : parts_) {
        values.push_back(part.value);
    }
    sweeps_ = donutSweeps(values);
    center_ = centerText;
    sub_ = subLabel;
    hovered_ = -1;
    setCursor(parts_.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

QPointF DonutChart::middle() const {
    return QRectF(rect()).center();
}

double DonutChart::outerRadius() const {
    // With the fixed 200 × 200 size this is 94; the 6-pixel margin leaves room for a hovered
    // segment that grows by 4.
    return std::min(width(), height()) / 2.0 - 6;
}

int DonutChart::partAt(const QPointF& point) const {
    const QPointF d = point - middle();
    // Hits reach 4 pixels past the outer radius, so a grown segment stays under the mouse.
    return donutSegmentAt(sweeps_, d.x(), d.y(), innerRadius(), outerRadius() + 4).value_or(-1);
}

QPointF DonutChart::partCenter(int index) const {
    const Sweep& s = sweeps_.at(index);
    const double angle = (s.start + s.span / 2) * std::numbers::pi / 180;
    const double r = (innerRadius() + outerRadius()) / 2;
    // Sine for x and minus cosine for y measure clockwise from 12 o'clock, matching
    // donutSegmentAt.
    return middle() + QPointF(std::sin(angle) * r, -std::cos(angle) * r);
}

void DonutChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = middle();
    const double outer = outerRadius();
    const double inner = innerRadius();
    const QColor faint = token(&appcore::ThemeTokens::inkFaint, "#9ca3af");
    const QColor sunken = token(&appcore::ThemeTokens::surfaceSunken, "#f3f4f6");
    const QColor surface = token(&appcore::ThemeTokens::surface, "#ffffff");

    // Builds one segment as a closed path: the outer arc runs clockwise (negative span) and the
    // inner arc runs back. Example: start 0, span 90 gives qtStart 90, an outer arc from 90 down
    // to 0 and an inner arc from 0 back to 90.
    auto ring = [&](double start, double span, double grow) {
        const double r = outer + grow;
        QRectF o(c.x() - r, c.y() - r, 2 * r, 2 * r);
        QRectF i(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
        // Qt counts degrees counter-clockwise from 3 o'clock.
        const double qtStart = 90 - start;
        QPainterPath path;
        path.arcMoveTo(o, qtStart);
        path.arcTo(o, qtStart, -span);
        path.arcTo(i, qtStart - span, span);
        path.closeSubpath();
        return path;
    };
    p.setPen(Qt::NoPen);
    // With no parts, a plain sunken ring shows the empty state, drawn just short of a full turn.
    if (parts_.empty() || sweeps_.empty()) {
        p.setBrush(sunken);
        p.drawPath(ring(0, 359.99, 0));
    }
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (sweeps_[i].span <= 0) {
            continue;
        }
        p.setBrush(parts_[i].muted ? faint : parts_[i].color);
        // Only the hovered segment is drawn 4 pixels wider.
        p.drawPath(ring(sweeps_[i].start, std::min(sweeps_[i].span, 359.99),
                        static_cast<int>(i) == hovered_ ? 4 : 0));
    }
    // Thin gaps between segments in the card's colour.
    if (parts_.size() > 1) {
        p.setPen(QPen(surface, 2));
        for (const auto& s : sweeps_) {
            const double a = s.start * std::numbers::pi / 180;
            // Each separator runs from just inside the hole to 5 pixels past the outer edge, so it
            // also cuts through a grown segment.
            p.drawLine(c + QPointF(std::sin(a) * (inner - 1), -std::cos(a) * (inner - 1)),
                       c + QPointF(std::sin(a) * (outer + 5), -std::cos(a) * (outer + 5)));
        }
    }

    QFont big = font();
    big.setPixelSize(22);
    big.setWeight(QFont::DemiBold);
    p.setFont(big);
    p.setPen(token(&appcore::ThemeTokens::ink, "#111827"));
    p.drawText(QRectF(c.x() - inner, c.y() - 22, 2 * inner, 28), Qt::AlignCenter, center_);
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(token(&appcore::ThemeTokens::inkMuted, "#6b7280"));
    // The sub-label is elided to the hole's width minus 12 pixels of padding.
    p.drawText(
        QRectF(c.x() - inner + 6, c.y() + 8, 2 * inner - 12, 18), Qt::AlignCenter,
        QFontMetrics(small).elidedText(sub_, Qt::ElideRight, static_cast<int>(2 * inner - 12)));
}

void DonutChart::mouseMoveEvent(QMouseEvent* event) {
    const int i = partAt(event->position());
    // The chart repaints only when the hovered segment changes.
    if (i != hovered_) {
        hovered_ = i;
        update();
    }
    if (i < 0) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(event->globalPosition().toPoint() + QPoint(12, 12),
                       tooltipHtml(parts_[i].tooltip), this);
}

void DonutChart::mouseReleaseEvent(QMouseEvent* event) {
    const int i = partAt(event->position());
    // A click counts only for the left button, and on the segment under the release point.
    if (event->button() == Qt::LeftButton && i >= 0) {
        Q_EMIT partClicked(i);
    }
}

void DonutChart::leaveEvent(QEvent*) {
    // Leaving the widget clears the hover, so no segment stays grown.
    hovered_ = -1;
    QToolTip::hideText();
    update();
}

}  // namespace zorvik::ui::charts
