/*
 * Feeds money-in-and-out buckets to a bar chart with a net line. setBars stores the buckets and
 * decides whether transfer bars are drawn. It also builds a value axis from the largest extents
 * above and below zero and measures the widest tick label, so plotRect leaves room for it.
 * paintEvent maps signed amounts to y through the axis's spans above and below zero, then draws in
 * order: the grid and tick labels, each bucket's bars, the zero line, the net polyline and the
 * thinned bucket labels. axis_ and axisWidth_ only match the bars after setBars has run.
 * mouseMoveEvent and leaveEvent keep hovered_ in step with the pointer and show or hide the
 * bucket's tooltip.
 */
#include "ui/kit/charts/flow_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

#include "i18n/translator.h"
#include "ui/kit/charts/chart_layout.h"
#include "ui/theme/theme.h"

namespace zorvik::ui::charts {
namespace {

// Height kept free under the plot for the bucket labels; kSide is the margin at both sides.
constexpr int kAxisHeight = 22;
constexpr int kSide = 4;

// Reads one colour token of the current theme through a pointer to a ThemeTokens member, and falls
// back to the given hex colour when no theme instance exists.
QColor token(const std::string appcore::ThemeTokens::*member, const char* fallback) {
    if (const Theme* theme = Theme::instance()) {
        return theme->color(theme->tokens().*member);
    }
    return QColor(fallback);
}

}  // namespace

FlowChart::FlowChart(QWidget* parent) : QWidget(parent) {
    // Without mouse tracking, mouseMoveEvent would only fire while a button is held, and hovering
    // would show nothing.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(220);
}

void FlowChart::setBars(std::vector<FlowBar> bars) {
    bars_ = std::move(bars);
    // A hover index from the old bars may lie past the end of the new ones.
    hovered_ = -1;
    const bool transfers = showsTransfers();
    std::int64_t up = 0;
    std::int64_t down = 0;
    for (const auto& b : bars_) {
        // Each extent also covers the net, so the net line stays inside the axis. With income 500
        // and expense 800, down considers 800 and 300, and up considers 500 and -300. Transfer
        // legs count only when they will be drawn.
        up = std::max({up, b.income, transfers ? b.transferIn : 0, b.income - b.expense});
        down = std::max({down, b.expense, transfers ? b.transferOut : 0, b.expense - b.income});
    }
    // The language is passed with the extents, and the axis returns ticks with their labels
    // already formatted.
    axis_ = insights::valueAxis(i18n::currentLanguage(), up, down);
    QFont f = font();
    f.setPixelSize(11);
    QFontMetricsF metrics(f);
    axisWidth_ = 0;
    for (const auto& tick : axis_.ticks) {
        axisWidth_ =
            std::max(axisWidth_, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
    }
    // The widest tick label plus an 8 px gap before the plot.
    axisWidth_ += 8;
    update();
}

bool FlowChart::showsTransfers() const {
    // At kTransferBarsBelow buckets or more, transfers are never drawn, even when some bucket has
    // them.
    if (static_cast<int>(bars_.size()) >= kTransferBarsBelow) {
        return false;
    }
    return std::any_of(bars_.begin(), bars_.end(),
                       [](const FlowBar& b) { return b.transferIn > 0 || b.transferOut > 0; });
}

QRectF FlowChart::plotRect() const {
    // Top margin of 8 px; the bottom leaves kAxisHeight for the bucket labels.
    return QRectF(kSide + axisWidth_, 8, width() - 2 * kSide - axisWidth_,
                  height() - 8 - kAxisHeight);
}

double FlowChart::slotWidth() const {
    // Zero for no bars, which keeps barAt from dividing by zero.
    return bars_.empty() ? 0 : plotRect().width() / static_cast<double>(bars_.size());
}

int FlowChart::barAt(int x) const {
    if (bars_.empty()) {
        return -1;
    }
    // The slot index comes from truncation. With plot left 60, slot 40 and x 145: (145 - 60) / 40
    // = 2.125, so bucket 2. Indexes at or past the bar count give -1.
    const int i = static_cast<int>((x - plotRect().left()) / slotWidth());
    return i >= 0 && i < static_cast<int>(bars_.size()) ? i : -1;
}

std::vector<int> FlowChart::visibleLabels() const {
    // Uses the same 11 px font and slot centres as the label loop in paintEvent, so the chosen
    // indexes fit what is drawn.
    QFont f = font();
    f.setPixelSize(11);
    QFontMetricsF metrics(f);
    std::vector<AxisLabel> labels;
    const QRectF plot = plotRect();
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        labels.push_back(
            {plot.left() + slotWidth() * (i + 0.5), metrics.horizontalAdvance(bars_[i].axisLabel)});
    }
    return visibleAxisLabels(labels, width());
}

void FlowChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QColor positive = token(&appcore::ThemeTokens::positive, "#15803d");
    const QColor negative = token(&appcore::ThemeTokens::negative, "#b91c1c");
    // The net line in the ink colour: the accent may share its hue with income.
    const QColor netColour = token(&appcore::ThemeTokens::ink, "#111827");
    const QColor line = token(&appcore::ThemeTokens::line, "#e5e7eb");
    const QColor muted = token(&appcore::ThemeTokens::inkMuted, "#6b7280");
    const QColor faint = token(&appcore::ThemeTokens::inkFaint, "#9ca3af");
    const QColor sunken = token(&appcore::ThemeTokens::surfaceSunken, "#f3f4f6");

    const bool transfers = showsTransfers();
    // The axis span in minor units. zeroY splits the plot height in proportion: with topMinor
    // 3000, bottomMinor 1000, height 200 and top 8, zeroY is 8 + 150 = 158, and yOf(1500) is 158 -
    // 75 = 83. An empty span puts every value on the centre line.
    const double total = static_cast<double>(axis_.topMinor + axis_.bottomMinor);
    const double zeroY =
        total > 0 ? plot.top() + plot.height() * static_cast<double>(axis_.topMinor) / total
                  : plot.center().y();
    auto yOf = [&](std::int64_t signedValue) {
        return total > 0 ? zeroY - plot.height() * static_cast<double>(signedValue) / total : zeroY;
    };

    // Grid: one labelled line per round step; the zero line is drawn over the bars.
    QFont axisFont = font();
    axisFont.setPixelSize(11);
    p.setFont(axisFont);
    for (const auto& tick : axis_.ticks) {
        const double y = yOf(tick.valueMinor);
        // The zero tick gets its label but no dashed line; the solid zero line is drawn after the
        // bars.
        if (tick.valueMinor != 0) {
            p.setPen(QPen(line, 1, Qt::DashLine));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        p.setPen(muted);
        p.drawText(QRectF(kSide, y - 8, axisWidth_ - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(tick.label));
    }

    const double slot = slotWidth();
    const int groups = transfers ? 2 : 1;
    // Up to 56% of the slot, shared between one or two columns and clamped to 2–22 px. A 40 px
    // slot with transfers gives 11.2 px per bar.
    const double barWidth = std::clamp(slot * 0.56 / groups, 2.0, 22.0);
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const auto& b = bars_[i];
        const double center = plot.left() + slot * (i + 0.5);
        // The hover background is painted first, so the bars sit over it.
        if (static_cast<int>(i) == hovered_) {
            p.setPen(Qt::NoPen);
            p.setBrush(sunken);
            p.drawRoundedRect(QRectF(center - slot / 2 + 1, plot.top(), slot - 2, plot.height()), 4,
                              4);
        }
        // With transfers, the income and expense column ends 1 px left of the centre, and the
        // transfer column starts at x + barWidth + 2, 1 px right of it.
        const double x = transfers ? center - barWidth - 1 : center - barWidth / 2;
        auto bar = [&](double left, std::int64_t value, bool isUp, const QColor& colour) {
            // Zero or negative amounts draw nothing; expenses and outgoing transfers are stored
            // positive and drawn downward through isUp.
            if (value <= 0) {
                return;
            }
            // At least 1 px tall, so tiny non-zero amounts stay visible.
            const double h = std::max(1.0, std::abs(yOf(isUp ? value : -value) - zeroY));
            QRectF r(left, isUp ? zeroY - h : zeroY, barWidth, h);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            // The corner radius is at most 3 px, and a third of the width on thin bars.
            p.drawRoundedRect(r, std::min(3.0, barWidth / 3), std::min(3.0, barWidth / 3));
        };
        bar(x, b.income, true, positive);
        bar(x, b.expense, false, negative);
        if (transfers) {
            bar(x + barWidth + 2, b.transferIn, true, faint);
            bar(x + barWidth + 2, b.transferOut, false, faint);
        }
    }
    // The zero line is drawn after the bars so that it lies over them.
    p.setPen(QPen(muted, 1));
    p.drawLine(QPointF(plot.left(), zeroY), QPointF(plot.right(), zeroY));

    // The net line over the bars.
    if (!bars_.empty()) {
        QPainterPath path;
        for (std::size_t i = 0; i < bars_.size(); ++i) {
            QPointF pt(plot.left() + slot * (i + 0.5), yOf(bars_[i].income - bars_[i].expense));
            // The first point starts the path; each later one extends it.
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(netColour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        // Dots are drawn only on charts of up to 31 buckets.
        if (bars_.size() <= 31) {
            p.setBrush(netColour);
            for (std::size_t i = 0; i < bars_.size(); ++i) {
                p.drawEllipse(QPointF(plot.left() + slot * (i + 0.5),
                                      yOf(bars_[i].income - bars_[i].expense)),
                              2.5, 2.5);
            }
        }
    }

    // Axis labels, thinned so that none overlaps another.
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(muted);
    QFontMetricsF metrics(f);
    // Recomputes each kept label's centre and width the same way visibleLabels did, and
    // axisLabelLeft places it within the widget's width.
    for (int i : visibleLabels()) {
        const AxisLabel label{plot.left() + slot * (i + 0.5),
                              metrics.horizontalAdvance(bars_[i].axisLabel)};
        QRectF r(axisLabelLeft(label, width()), height() - kAxisHeight + 4, label.width + 1,
                 kAxisHeight - 4);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, bars_[i].axisLabel);
    }
}

void FlowChart::mouseMoveEvent(QMouseEvent* event) {
    const int i = barAt(static_cast<int>(event->position().x()));
    // Repaints only when the hovered bucket changes, not on every move.
    if (i != hovered_) {
        hovered_ = i;
        update();
    }
    // Outside every bucket the tooltip is hidden; otherwise it follows the pointer, 12 px down and
    // to the right.
    if (i < 0) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(event->globalPosition().toPoint() + QPoint(12, 12),
                       tooltipHtml(bars_[i].tooltip), this);
}

void FlowChart::leaveEvent(QEvent*) {
    // Leaving the widget clears the highlight and the tooltip, since no further move event
    // arrives.
    hovered_ = -1;
    QToolTip::hideText();
    update();
}

}  // namespace zorvik::ui::charts
