#include "ui/screens/operations/journal_calendar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/kit/text.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

constexpr int kHeading = 40;
constexpr int kGap = 6;

QColor mix(const QColor& paper, const QColor& tint, double share) {
    share = std::clamp(share, 0.0, 1.0);
    return QColor::fromRgbF(paper.redF() + (tint.redF() - paper.redF()) * share,
                            paper.greenF() + (tint.greenF() - paper.greenF()) * share,
                            paper.blueF() + (tint.blueF() - paper.blueF()) * share);
}

}  // namespace

void JournalCalendar::setView(insights::CalendarView view) {
    view_ = std::move(view);
    updateGeometry();
    update();
}

QSize JournalCalendar::sizeHint() const {
    const bool monthCells = !view_.months.empty();
    const int cells =
        monthCells ? static_cast<int>(view_.months.size()) : static_cast<int>(view_.days.size());
    const int perRow = monthCells ? 12 : 7;
    const int rows = std::max(1, (cells + perRow - 1) / perRow);
    return {720, kHeading + rows * (monthCells ? 64 : 84) + 8};
}

void JournalCalendar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme* theme = Theme::instance();
    const QColor ink = theme ? theme->color(theme->tokens().ink) : palette().text().color();
    const QColor faint = theme ? theme->color(theme->tokens().inkFaint) : ink;
    const QColor paper = theme ? theme->color(theme->tokens().surface) : palette().base().color();
    const QColor spendTint = theme ? theme->color(theme->tokens().negative) : Qt::red;
    const QColor gainTint = theme ? theme->color(theme->tokens().positive) : Qt::green;
    const QColor line = theme ? theme->color(theme->tokens().line) : Qt::gray;
    const QColor accent = theme ? theme->color(theme->tokens().accent) : Qt::blue;

    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(font().pointSizeF() * 1.15);
    p.setFont(titleFont);
    p.setPen(ink);
    QString heading = qs(view_.title);
    p.drawText(QRect(0, 0, width(), kHeading - 8), Qt::AlignLeft | Qt::AlignVCenter, heading);
    if (!view_.hint.empty()) {
        const int w = QFontMetrics(titleFont).horizontalAdvance(heading);
        p.setFont(font());
        p.setPen(faint);
        p.drawText(QRect(w + 4, 0, width() - w - 4, kHeading - 8), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral(" · ") + qs(view_.hint));
    }
    p.setFont(font());

    const bool monthCells = !view_.months.empty();
    const int perRow = monthCells ? 12 : 7;
    const int cellW = (width() - (perRow - 1) * kGap) / perRow;
    const int cellH = monthCells ? 58 : 78;
    if (monthCells) {
        std::int64_t maxGain = 1;
        std::int64_t maxLoss = 1;
        for (const auto& m : view_.months) {
            maxGain = std::max(maxGain, m.income - m.spend);
            maxLoss = std::max(maxLoss, m.spend - m.income);
        }
        for (std::size_t i = 0; i < view_.months.size(); ++i) {
            const auto& m = view_.months[i];
            const QRect r((static_cast<int>(i) % perRow) * (cellW + kGap),
                          kHeading + (static_cast<int>(i) / perRow) * (cellH + kGap), cellW, cellH);
            const std::int64_t net = m.income - m.spend;
            QColor fill = paper;
            if (!m.future && net > 0) {
                const double t = std::min(1.0, static_cast<double>(net) / maxGain);
                fill = mix(paper, gainTint, 0.24 + std::pow(t, 0.7) * 0.46);
            } else if (!m.future && net < 0) {
                const double t = std::min(1.0, static_cast<double>(-net) / maxLoss);
                fill = mix(paper, spendTint, std::round(std::pow(t, 0.85) * 66) / 100.0);
            }
            p.setPen(line);
            p.setBrush(fill);
            p.drawRoundedRect(r, 6, 6);
            if (m.future) {
                p.setBrush(QBrush(line, Qt::BDiagPattern));
                p.drawRoundedRect(r, 6, 6);
            }
            p.setPen(ink);
            p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, qs(m.label));
            p.setPen(ink);
            p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignBottom, qs(m.netText));
        }
        return;
    }
    std::int64_t maxSpend = 10'000;
    for (const auto& d : view_.days) {
        maxSpend = std::max(maxSpend, d.spend);
    }
    // A month or a grid starts on Monday; a strip starts on its first day.
    const int lead = view_.layout.kind == insights::CalendarLayoutKind::Month ||
                             view_.layout.kind == insights::CalendarLayoutKind::DayGrid
                         ? insights::mondayIndexOf(view_.days.empty() ? insights::LocalDate{}
                                                                      : view_.days.front().date)
                         : 0;
    for (std::size_t i = 0; i < view_.days.size(); ++i) {
        const auto& d = view_.days[i];
        const int slot = static_cast<int>(i) + lead;
        const QRect r((slot % perRow) * (cellW + kGap), kHeading + (slot / perRow) * (cellH + kGap),
                      cellW, cellH);
        QColor fill = paper;
        if (!d.future && d.spend > 0) {
            const double t = std::min(1.0, static_cast<double>(d.spend) / maxSpend);
            fill = mix(paper, spendTint, std::round(std::pow(t, 0.85) * 66) / 100.0);
        }
        p.setPen(d.today ? QPen(accent, 2) : QPen(line));
        p.setBrush(fill);
        p.drawRoundedRect(r, 6, 6);
        if (d.future) {
            p.setBrush(QBrush(line, Qt::BDiagPattern));
            p.drawRoundedRect(r, 6, 6);
        }
        p.setPen(ink);
        p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
                   QString::number(d.date.day));
        p.setPen(ink);
        p.drawText(r.adjusted(6, 4, -6, -6), Qt::AlignLeft | Qt::AlignBottom, qs(d.spendText));
    }
}

}  // namespace zorvik::ui
