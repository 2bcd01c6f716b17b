/*
 * Draws one insights::CalendarView in the layout its kind selects: a single day, a strip of day
 * columns, a month-style grid, small months, or a matrix of years by months. Each paint rebuilds
 * two lists of rectangles with text: tips_ for every tooltip area and cells_ for the stops the
 * keyboard walks; the free paint functions fill both through the Painter helper while drawing. The
 * ToolTip event searches tips_ and the arrow keys move focused_ through cells_, so both depend on
 * the last paint. bodyHeight gives each kind's height, and setView and resizing set it as the
 * minimum height so the whole calendar fits.
 */
#include "ui/screens/operations/journal_calendar.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "ledger/palette.h"
#include "ui/kit/text.h"
#include "ui/theme/registry_icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

using insights::CalendarDay;
using insights::CalendarLayoutKind;
using insights::CalendarMonth;
using insights::CalendarRow;

// Space above the body for the heading and legend; both draw their text in its top 28 px.
constexpr int kHeading = 36;
constexpr int kGap = 6;
constexpr int kRadius = 6;
constexpr int kRowHeight = 22;
constexpr int kHeadRow = 20;
constexpr int kMiniCell = 22;
constexpr int kStripHead = 64;
// Height of a day cell in the month grid; the skeleton and the loading height use it too.
constexpr int kMonthCell = 78;
constexpr int kYearCell = 44;
// Height of the today block, which is also that layout's minimum height in bodyHeight.
constexpr int kTodayBlock = 150;

// Blends linearly from paper towards tint by share, clamped to 0..1. With white paper, a pure red
// tint and share 0.5, red stays 1.0 while green and blue drop to 0.5.
QColor mix(const QColor& paper, const QColor& tint, double share) {
    share = std::clamp(share, 0.0, 1.0);
    return QColor::fromRgbF(paper.redF() + (tint.redF() - paper.redF()) * share,
                            paper.greenF() + (tint.greenF() - paper.greenF()) * share,
                            paper.blueF() + (tint.blueF() - paper.blueF()) * share);
}

QColor hex(std::string_view value) {
    return QColor(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

// False when no theme instance exists.
bool darkTheme() {
    const Theme* theme = Theme::instance();
    return theme != nullptr && theme->resolved() == appcore::ResolvedTheme::Dark;
}

// The colours of one paint, from the theme's tokens.
struct Colors {
    QColor ink, muted, faint, paper, sunken, line, lineStrong, accent, spend, income;

    // Without a Theme instance, falls back to the widget palette's text and base colours and to
    // fixed basic colours, so painting still works.
    explicit Colors(const QWidget* w) {
        const Theme* theme = Theme::instance();
        if (theme == nullptr) {
            const QPalette& p = w->palette();
            ink = muted = faint = p.text().color();
            paper = sunken = p.base().color();
            line = lineStrong = Qt::gray;
            accent = Qt::blue;
            spend = Qt::red;
            income = Qt::darkGreen;
            return;
        }
        const auto& t = theme->tokens();
        ink = theme->color(t.ink);
        muted = theme->color(t.inkMuted);
        faint = theme->color(t.inkFaint);
        paper = theme->color(t.surface);
        sunken = theme->color(t.surfaceSunken);
        line = theme->color(t.line);
        lineStrong = theme->color(t.lineStrong);
        accent = theme->color(t.accent);
        spend = theme->color(t.negative);
        income = theme->color(t.positive);
    }

    // Heat is first turned into a shade by insights::spendShade or incomeShade, and the shade sets
    // how far the paper moves towards the spend or income colour.
    QColor spendFill(double t) const { return mix(paper, spend, insights::spendShade(t)); }
    QColor incomeFill(double t) const { return mix(paper, income, insights::incomeShade(t)); }
};

// Wraps one QPainter for a single paint pass, with that pass's colours and base font, and appends
// to the widget's tips_ and cells_ lists, which it holds by reference.
class Painter {
  public:
    Painter(QPainter& p, const QWidget* w, std::vector<std::pair<QRect, QString>>& tips,
            std::vector<std::pair<QRect, QString>>& cells)
        : p_(p), c_(w), base_(w->font()), tips_(tips), cells_(cells) {}

    const Colors& colors() const { return c_; }
    QPainter& raw() { return p_; }

    // Scales the widget's font by point size when it has one, otherwise by pixel size with an 8-px
    // floor. A 12-px font at 0.62 gives lround(7.44) = 7, raised to 8; a 10-pt font at 0.85 gives
    // 8.5 pt.
    QFont font(double scale = 1.0, bool bold = false) const {
        QFont f = base_;
        // The style sheet may give the font in pixels, leaving no point size to scale.
        if (base_.pointSizeF() > 0) {
            f.setPointSizeF(base_.pointSizeF() * scale);
        } else if (base_.pixelSize() > 0) {
            f.setPixelSize(std::max(8, static_cast<int>(std::lround(base_.pixelSize() * scale))));
        }
        f.setBold(bold);
        return f;
    }

    void text(const QRect& r, int align, const QString& s, const QColor& color, const QFont& f,
              bool elide = true) {
        p_.setFont(f);
        p_.setPen(color);
        // Cuts the text with an ellipsis on the right to fit the rectangle's width, unless elide
        // is false.
        const QString shown = elide ? QFontMetrics(f).elidedText(s, Qt::ElideRight, r.width()) : s;
        p_.drawText(r, align, shown);
    }

    int advance(const QString& s, const QFont& f) const {
        return QFontMetrics(f).horizontalAdvance(s);
    }

    // A cell: filled, hatched when in the future, outlined (accent for today).
    void cell(const QRectF& r, const QColor& fill, bool future, bool today) {
        p_.setPen(today ? QPen(c_.accent, 2) : QPen(c_.line));
        p_.setBrush(fill);
        p_.drawRoundedRect(r, kRadius, kRadius);
        if (future) {
            hatch(r);
        }
    }

    void hatch(const QRectF& r) {
        p_.save();
        QPainterPath clip;
        clip.addRoundedRect(r, kRadius, kRadius);
        p_.setClipPath(clip);
        p_.setPen(QPen(c_.line, 1));
        for (qreal x = r.left() - r.height(); x < r.right(); x += 7) {
            p_.drawLine(QPointF(x, r.bottom()), QPointF(x + r.height(), r.top()));
        }
        p_.restore();
    }

    // Future days and days without spending stay on paper; only past spending is shaded, by heat.
    QColor dayFill(const CalendarDay& d) const {
        if (d.future || d.spend <= 0) {
            return c_.paper;
        }
        return c_.spendFill(d.heat);
    }

    // The category's tile: its tint behind its icon; a neutral one without category.
    void tile(const QRect& r, const CalendarRow& row) {
        // Rows without a category use the neutral palette entry and draw no icon; the palette pair
        // differs between dark and light themes.
        const auto pair =
            ledger::paletteColor(row.hasCategory ? row.color : "neutral", darkTheme());
        p_.setPen(Qt::NoPen);
        p_.setBrush(hex(pair.tint));
        p_.drawRoundedRect(r, 4, 4);
        if (row.hasCategory) {
            // The icon is 4 px smaller than the tile, centred across it and 2 px from its top.
            const int s = r.height() - 4;
            p_.drawPixmap(r.x() + (r.width() - s) / 2, r.y() + 2,
                          registryIconPixmap(row.icon, hex(pair.ink), s));
        }
    }

    // Tile, title (and note), amount on the right.
    void row(const QRect& r, const CalendarRow& row, bool full) {
        // A narrow column gives the tile's room to the title.
        const int t = full ? 28 : (r.width() < 120 ? 0 : 16);
        if (t > 0) {
            tile(QRect(r.x(), r.y() + (r.height() - t) / 2, t, t), row);
        }
        const QFont f = font(full ? 1.0 : 0.85);
        // The amount is measured first and pinned to the right edge; the title gets what is left
        // after the tile, a 6-px gap and the amount, and is cut to fit. For a 200-px compact row
        // with a 16-px tile and a 50-px amount, the title starts 22 px in and is 122 px wide.
        const int amountW = advance(qs(row.amount), f) + 2;
        const QRect amount(r.right() - amountW, r.y(), amountW, r.height());
        text(amount, Qt::AlignRight | Qt::AlignVCenter, qs(row.amount),
             row.income ? c_.income : c_.ink, f);
        const int tx = t > 0 ? t + 6 : 0;
        QRect title(r.x() + tx, r.y(), r.width() - tx - 6 - amountW, r.height());
        // In full mode with a note, the title takes the top half and the note, smaller and muted,
        // the bottom half.
        if (full && !row.note.empty()) {
            text(title.adjusted(0, 2, 0, -title.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                 qs(row.title), c_.ink, f);
            text(title.adjusted(0, title.height() / 2, 0, -2), Qt::AlignLeft | Qt::AlignVCenter,
                 qs(row.note), c_.muted, font(0.85));
        } else {
            text(title, Qt::AlignLeft | Qt::AlignVCenter, qs(row.title), c_.ink, f);
        }
        // A row adds a tooltip with its title and note but no keyboard stop; cells_ only receives
        // what tip() adds.
        tips_.emplace_back(r, qs(row.title + (row.note.empty() ? "" : "\n" + row.note)));
    }

    // A cell with its figures: a tooltip and a stop of the keyboard.
    void tip(const QRect& r, const std::string& s) {
        tips_.emplace_back(r, qs(s));
        cells_.emplace_back(r, qs(s));
    }

  private:
    QPainter& p_;
    Colors c_;
    QFont base_;
    std::vector<std::pair<QRect, QString>>& tips_;
    std::vector<std::pair<QRect, QString>>& cells_;
};

// Lays the legend out leftwards from the right edge: each label moves x left by its width plus 6
// px, and each chip by 12 plus 3. Read left to right, that gives the four spend chips from
// lightest to darkest, the spend label, the income chip and label, then the hatched future chip
// and label, with 10 px between groups.
void paintLegend(Painter& pt, const insights::CalendarView& v, int right) {
    const QFont f = pt.font(0.85);
    const Colors& c = pt.colors();
    constexpr int chip = 12;
    // Laid out from the right edge: "впереди" ▨, "доход" ■, "траты" ■■■■.
    int x = right;
    auto label = [&](const std::string& s) {
        const int w = pt.advance(qs(s), f);
        x -= w;
        pt.text(QRect(x, 0, w + 2, kHeading - 8), Qt::AlignLeft | Qt::AlignVCenter, qs(s), c.muted,
                f);
        x -= 6;
    };
    auto chipAt = [&](const QColor& fill, bool hatched) {
        x -= chip;
        // Centres the 12-px chip in the heading's 28-px band: (28 − 12) / 2 = 8.
        const QRectF r(x, (kHeading - 8 - chip) / 2.0, chip, chip);
        pt.raw().setPen(QPen(c.line));
        pt.raw().setBrush(fill);
        pt.raw().drawRoundedRect(r, 3, 3);
        if (hatched) {
            pt.hatch(r);
        }
        x -= 3;
    };
    label(v.legendFuture);
    chipAt(c.paper, true);
    x -= 10;
    label(v.legendIncome);
    chipAt(c.incomeFill(0.85), false);
    x -= 10;
    label(v.legendSpend);
    for (double t : {1.0, 0.7, 0.4, 0.12}) {
        chipAt(c.spendFill(t), false);
    }
}

// Shows the view's first day as a block at most 300 px wide with the today outline. Its operations
// are listed beside the block when the width reaches 620 px, and below it otherwise.
void paintToday(Painter& pt, const insights::CalendarView& v, int width, int top) {
    const Colors& c = pt.colors();
    const CalendarDay& d = v.days.front();
    const QRect block(0, top, std::min(width, 300), kTodayBlock);
    pt.cell(block, c.paper, false, true);
    // The day's shade as a band along the left edge keeps the figures legible.
    pt.raw().setPen(Qt::NoPen);
    pt.raw().setBrush(d.spend > 0 ? pt.dayFill(d) : c.sunken);
    pt.raw().drawRoundedRect(QRectF(block.x() + 5, block.y() + 10, 6, block.height() - 20), 3, 3);
    const QRect in = block.adjusted(22, 10, -14, -10);
    const QFont big = pt.font(2.4, true);
    const QString number = qs(v.todayNumber);
    pt.text(QRect(in.x(), in.y(), in.width(), 44), Qt::AlignLeft | Qt::AlignVCenter, number, c.ink,
            big);
    // The weekday and badge start 10 px right of the big day number, so their position follows the
    // number's measured width.
    const int nx = in.x() + pt.advance(number, big) + 10;
    pt.text(QRect(nx, in.y() + 2, in.right() - nx, 20), Qt::AlignLeft | Qt::AlignVCenter,
            qs(v.todayWeekday), c.ink, pt.font(1.0, true));
    // The badge.
    const QFont small = pt.font(0.8, true);
    const int bw = pt.advance(qs(v.todayBadge), small) + 12;
    const QRect badge(nx, in.y() + 24, bw, 18);
    pt.raw().setPen(Qt::NoPen);
    pt.raw().setBrush(c.accent);
    pt.raw().drawRoundedRect(badge, 9, 9);
    // The badge text is drawn in the paper colour on the accent fill.
    pt.text(badge, Qt::AlignCenter, qs(v.todayBadge), c.paper, small);
    pt.text(QRect(in.x(), in.y() + 50, in.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
            qs(v.spentLabel), c.muted, pt.font(0.9));
    pt.text(QRect(in.x(), in.y() + 68, in.width(), 28), Qt::AlignLeft | Qt::AlignVCenter,
            qs(v.spentText), d.spend > 0 ? c.spend : c.faint, pt.font(1.5, true));
    pt.text(QRect(in.x(), in.y() + 100, in.width() / 2, 20), Qt::AlignLeft | Qt::AlignVCenter,
            qs(v.fullDate), c.muted, pt.font(0.9));
    if (!v.todayIncome.empty()) {
        pt.text(QRect(in.x() + in.width() / 2, in.y() + 100, in.width() / 2, 20),
                Qt::AlignRight | Qt::AlignVCenter, qs(v.todayIncome), c.income, pt.font(0.95));
    }
    // The whole block is one tooltip and one keyboard stop; the listed rows add tooltips only.
    pt.tip(block, d.tooltip);

    // The day's operations beside the block, or under it when narrow.
    const bool beside = width >= 620;
    const int lx = beside ? block.right() + 24 : 0;
    int y = beside ? top : block.bottom() + 16;
    const int lw = width - lx;
    pt.text(QRect(lx, y, lw, 22), Qt::AlignLeft | Qt::AlignVCenter, qs(v.dayRowsTitle), c.ink,
            pt.font(1.0, true));
    y += 28;
    if (d.rows.empty()) {
        pt.text(QRect(lx, y, lw, 22), Qt::AlignLeft | Qt::AlignVCenter, qs(v.emptyDayText), c.muted,
                pt.font());
        return;
    }
    // Each row is 36 px tall on a 40-px pitch, with a separator 3 px above the next row that
    // starts at 34 px, past the 28-px tile; bodyHeight counts the same 28 px header plus 40 px per
    // row.
    for (const auto& row : d.rows) {
        pt.row(QRect(lx, y, lw, 36), row, true);
        y += 40;
        pt.raw().setPen(QPen(c.line));
        pt.raw().drawLine(lx + 34, y - 3, lx + lw, y - 3);
    }
}

// Height of the rows part shared by every column of the strip: the largest row count of any day,
// at least 1, times kRowHeight, plus 10. Days with 0, 3 and 1 rows give 3 × 22 + 10 = 76.
int stripRowsHeight(const insights::CalendarView& v) {
    std::size_t rows = 1;
    for (const auto& d : v.days) {
        rows = std::max(rows, d.rows.size());
    }
    return static_cast<int>(rows) * kRowHeight + 10;
}

void paintStrip(Painter& pt, const insights::CalendarView& v, int width, int top) {
    const Colors& c = pt.colors();
    const int n = static_cast<int>(v.days.size());
    // Columns share the width left after n − 1 gaps: 700 px and 7 days give (700 − 36) / 7 = 94 px
    // each, with the remainder unused on the right. max(1, n) avoids dividing by zero on an empty
    // view.
    const int w = (width - (n - 1) * kGap) / std::max(1, n);
    const int h = kStripHead + stripRowsHeight(v);
    for (int i = 0; i < n; ++i) {
        const CalendarDay& d = v.days[static_cast<std::size_t>(i)];
        const QRect r(i * (w + kGap), top, w, h);
        // The head is shaded; the rows stay on paper for legibility.
        const QRect head(r.x(), r.y(), r.width(), kStripHead);
        // The whole column is drawn on paper first, then the head is drawn over it in the day's
        // shade, so only the head carries the heat.
        pt.cell(r, c.paper, d.future, d.today);
        pt.cell(head, pt.dayFill(d), d.future, d.today);
        const QRect in = head.adjusted(8, 6, -8, -6);
        // Shifts weekdayOf's number back by one with wrap-around, so 0 becomes 6 and 1 becomes 0,
        // to index weekdayHeads.
        const int wd = (insights::weekdayOf(d.date) + 6) % 7;
        pt.text(QRect(in.x(), in.y(), in.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                qs(v.weekdayHeads[static_cast<std::size_t>(wd)]).toUpper(), c.muted,
                pt.font(0.75, true));
        pt.text(QRect(in.x(), in.y() + 14, in.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                QString::number(d.date.day), c.ink, pt.font(1.3, true));
        pt.text(QRect(in.x(), in.y() + 36, in.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                qs(d.spendText), c.ink, pt.font(0.9));
        pt.tip(head, d.tooltip);
        int y = head.bottom() + 6;
        // The no-rows text appears only on days that are not in the future; future days stay empty
        // under the hatch.
        if (d.rows.empty() && !d.future) {
            pt.text(QRect(r.x() + 8, y, r.width() - 16, kRowHeight),
                    Qt::AlignLeft | Qt::AlignVCenter, qs(v.noRowsText), c.faint, pt.font(0.85));
        }
        for (const auto& row : d.rows) {
            pt.row(QRect(r.x() + 6, y, r.width() - 12, kRowHeight), row, false);
            y += kRowHeight;
        }
    }
}

// Centres one heading per column, stepping w + gap from x, the same pitch as the cells below.
void paintWeekHeads(Painter& pt, const std::vector<std::string>& heads, int x, int top, int w,
                    int gap, const QFont& f) {
    for (std::size_t i = 0; i < heads.size(); ++i) {
        const QRect r(x + static_cast<int>(i) * (w + gap), top, w, kHeadRow - 4);
        pt.text(r, Qt::AlignCenter, qs(heads[i]), pt.colors().muted, f);
    }
}

void paintGrid(Painter& pt, const insights::CalendarView& v, int width, int top) {
    const Colors& c = pt.colors();
    // Seven columns share the width left after six gaps.
    const int w = (width - 6 * kGap) / 7;
    paintWeekHeads(pt, v.weekdayHeads, 0, top, w, kGap, pt.font(0.85));
    top += kHeadRow;
    for (std::size_t i = 0; i < v.days.size(); ++i) {
        const CalendarDay& d = v.days[i];
        // lead shifts the first day into its weekday column. With lead 3, the sixth day (i = 5)
        // goes to slot 8: column 8 % 7 = 1, row 8 / 7 = 1.
        const int slot = static_cast<int>(i) + v.lead;
        const QRect r((slot % 7) * (w + kGap), top + (slot / 7) * (kMonthCell + kGap), w,
                      kMonthCell);
        pt.cell(r, pt.dayFill(d), d.future, d.today);
        const QRect in = r.adjusted(7, 5, -7, -5);
        pt.text(QRect(in.x(), in.y(), in.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                QString::number(d.date.day), d.today ? c.accent : c.ink, pt.font(1.0, d.today));
        // The first row's category tile marks the day in the cell's top-right corner.
        if (!d.rows.empty()) {
            const QRect t(in.right() - 16, in.y() + 1, 16, 16);
            pt.tile(t, d.rows.front());
        }
        // Future days show only their number; the spend figure and label are drawn for other days.
        if (!d.future) {
            pt.text(QRect(in.x(), in.y() + 22, in.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                    qs(d.spendText), d.spend > 0 ? c.ink : c.faint, pt.font(0.95, d.spend > 0));
            pt.text(QRect(in.x(), in.y() + 42, in.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                    qs(d.label), c.muted, pt.font(0.8));
        }
        // The tooltip adds the label on a line of its own when there is one.
        pt.tip(r, d.tooltip + (d.label.empty() ? "" : "\n" + d.label));
    }
}

// A 24-px month label, kHeadRow for the weekday initials, and room for six week rows, the most a
// month can span: 24 + 20 + 6 × 24 = 188.
int miniMonthHeight() {
    return 24 + kHeadRow + 6 * (kMiniCell + 2);
}

void paintMiniMonths(Painter& pt, const insights::CalendarView& v, int width, int top) {
    const Colors& c = pt.colors();
    const int perLine = std::max(1, v.monthsPerLine);
    const int gap = 18;
    // Month width after the gaps between months, and cell width after the six 2-px gaps between
    // days. At 700 px with three months per line, mw = (700 − 36) / 3 = 221 and cw = (221 − 12) /
    // 7 = 29; that is under 34, so the day figures use the 0.62 scale.
    const int mw = (width - (perLine - 1) * gap) / perLine;
    const int cw = (mw - 6 * 2) / 7;
    for (std::size_t i = 0; i < v.months.size(); ++i) {
        const CalendarMonth& m = v.months[i];
        const int x = static_cast<int>(i % static_cast<std::size_t>(perLine)) * (mw + gap);
        int y = top +
                static_cast<int>(i / static_cast<std::size_t>(perLine)) * (miniMonthHeight() + gap);
        const QFont head = pt.font(1.0, true);
        pt.text(QRect(x, y, mw / 2, 20), Qt::AlignLeft | Qt::AlignVCenter, qs(m.label),
                m.current ? c.accent : c.ink, head);
        // Faint for future months and for the dash text, otherwise the income or spend colour
        // according to gain.
        const QColor netColor = m.future || m.netText == "—" ? c.faint
                                : m.gain                     ? c.income
                                                             : c.spend;
        pt.text(QRect(x + mw / 2, y, mw / 2, 20), Qt::AlignRight | Qt::AlignVCenter, qs(m.netText),
                netColor, pt.font(0.9, true));
        // The month heading is a keyboard stop of its own, placed before that month's days.
        pt.tip(QRect(x, y, mw, 20), m.tooltip);
        y += 24;
        paintWeekHeads(pt, v.weekdayInitials, x, y, cw, 2, pt.font(0.75));
        y += kHeadRow;
        for (std::size_t k = 0; k < m.days.size(); ++k) {
            const CalendarDay& d = m.days[k];
            const int slot = static_cast<int>(k) + m.lead;
            const QRect r(x + (slot % 7) * (cw + 2), y + (slot / 7) * (kMiniCell + 2), cw,
                          kMiniCell);
            pt.cell(r, pt.dayFill(d), d.future, d.today);
            pt.text(r, Qt::AlignCenter, qs(d.spendCompact), d.spend > 0 ? c.ink : c.faint,
                    pt.font(cw < 34 ? 0.62 : 0.72), false);
            pt.tip(r, d.tooltip);
        }
    }
}

// One line per year: a 48-px year label, then twelve month cells across the rest. At 700 px each
// cell is (700 − 48 − 44) / 12 = 50 px wide.
void paintYears(Painter& pt, const insights::CalendarView& v, int width, int top) {
    const Colors& c = pt.colors();
    const int labelW = 48;
    const int gap = 4;
    const int w = (width - labelW - 11 * gap) / 12;
    paintWeekHeads(pt, v.monthHeads, labelW, top, w, gap, pt.font(0.85));
    top += kHeadRow;
    for (std::size_t y = 0; y < v.years.size(); ++y) {
        const int rowY = top + static_cast<int>(y) * (kYearCell + gap);
        pt.text(QRect(0, rowY, labelW - 6, kYearCell), Qt::AlignLeft | Qt::AlignVCenter,
                QString::number(v.years[y].year), c.ink, pt.font(1.0, true));
        for (std::size_t m = 0; m < v.years[y].months.size(); ++m) {
            const CalendarMonth& month = v.years[y].months[m];
            const QRect r(labelW + static_cast<int>(m) * (w + gap), rowY, w, kYearCell);
            QColor fill = c.paper;
            // Only months that are not in the future and have heat above zero are shaded, in the
            // income colour for a gain and the spend colour otherwise; the current month gets the
            // today outline.
            if (!month.future && month.heat > 0) {
                fill = month.gain ? c.incomeFill(month.heat) : c.spendFill(month.heat);
            }
            pt.cell(r, fill, month.future, month.current);
            pt.text(r.adjusted(2, 0, -2, 0), Qt::AlignCenter, qs(month.netText), c.ink,
                    pt.font(0.85));
            pt.tip(r, month.tooltip);
        }
    }
}

// Placeholder while loading: a title bar and five rows of seven blank cells where the month grid
// would be, the same five rows bodyHeight allows for loading.
void paintSkeleton(QPainter& p, const Colors& c, int width) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.sunken);
    p.drawRoundedRect(QRect(0, 8, std::min(width, 240), 18), 6, 6);
    const int w = (width - 6 * kGap) / 7;
    for (int i = 0; i < 35; ++i) {
        p.drawRoundedRect(QRect((i % 7) * (w + kGap),
                                kHeading + kHeadRow + (i / 7) * (kMonthCell + kGap), w, kMonthCell),
                          kRadius, kRadius);
    }
}

}  // namespace

JournalCalendar::JournalCalendar(QWidget* parent) : QWidget(parent) {
    // StrongFocus makes the calendar a Tab stop, which the arrow navigation needs.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

// With no stops (nothing painted yet, or loading), every key goes to QWidget.
void JournalCalendar::keyPressEvent(QKeyEvent* event) {
    if (cells_.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // In the grid-like layouts, Up and Down move seven stops in paint order; in the month grid,
    // where every stop is a day, that lands on the same weekday one row up or down. The strip and
    // today layouts move one stop per arrow.
    const bool grid = view_.layout.kind != CalendarLayoutKind::DayStrip &&
                      view_.layout.kind != CalendarLayoutKind::Today;
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            step = -1;
            break;
        case Qt::Key_Right:
            step = 1;
            break;
        case Qt::Key_Up:
            step = grid ? -7 : -1;
            break;
        case Qt::Key_Down:
            step = grid ? 7 : 1;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: {
            // Enter or Space shows the focused cell's tooltip at its centre, kept while the
            // pointer stays within that cell.
            const auto& cell = cells_.at(static_cast<std::size_t>(focused_));
            QToolTip::showText(mapToGlobal(cell.first.center()), cell.second, this, cell.first);
            return;
        }
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // Clamped at both ends with no wrap: with 30 stops and focus on 27, Down gives 34 and lands on
    // 29. The new cell's text becomes the accessible description.
    focused_ = std::clamp(focused_ + step, 0, static_cast<int>(cells_.size()) - 1);
    setAccessibleDescription(cells_.at(static_cast<std::size_t>(focused_)).second);
    update();
}

// Replaces the view and resets focus to the first stop, since the old index referred to the old
// view's cells. The minimum height is taken from sizeHint, so the layout reserves room for the
// whole body.
void JournalCalendar::setView(insights::CalendarView view) {
    view_ = std::move(view);
    hasView_ = true;
    focused_ = 0;
    loading_ = false;
    setAccessibleDescription(qs(view_.heading));
    setMinimumHeight(sizeHint().height());
    updateGeometry();
    update();
}

// Only turning loading on changes the accessible description; turning it off keeps the old text
// until setView sets the heading.
void JournalCalendar::setLoading(bool loading) {
    loading_ = loading;
    if (loading) {
        setAccessibleDescription(text("operations.calendar.loading"));
    }
    update();
}

// Has to match what the paint functions draw for each kind. While loading, or before any view
// arrives, it gives the skeleton's five grid rows: 20 + 5 × 84 = 440.
int JournalCalendar::bodyHeight(int width) const {
    if (loading_ || !hasView_) {
        return kHeadRow + 5 * (kMonthCell + kGap);
    }
    const auto& v = view_;
    switch (v.layout.kind) {
        case CalendarLayoutKind::Today: {
            const int rows = v.days.empty() ? 1 : std::max<int>(1, v.days.front().rows.size());
            const int list = 28 + rows * 40;
            // Only this kind depends on the width, using the same 620-px threshold as paintToday.
            // With 3 rows the list is 28 + 120 = 148: beside the block that gives max(150, 148) =
            // 150, below it 150 + 16 + 148 = 314.
            return width >= 620 ? std::max(kTodayBlock, list) : kTodayBlock + 16 + list;
        }
        case CalendarLayoutKind::DayStrip:
            return kStripHead + stripRowsHeight(v);
        case CalendarLayoutKind::DayGrid:
        case CalendarLayoutKind::Month:
            return kHeadRow + v.weeks * (kMonthCell + kGap);
        case CalendarLayoutKind::MiniMonths: {
            const int perLine = std::max(1, v.monthsPerLine);
            // Rounds the number of lines up: 5 months at 3 per line give 2 lines.
            const int lines = (static_cast<int>(v.months.size()) + perLine - 1) / perLine;
            return lines * (miniMonthHeight() + 18);
        }
        case CalendarLayoutKind::YearMatrix:
            // 4 matches the gap paintYears leaves between year rows.
            return kHeadRow + static_cast<int>(v.years.size()) * (kYearCell + 4);
    }
    return 0;
}

// The preferred width is 720; the height is measured at the current width but never below 720, so
// the today layout's width threshold is judged on at least that width.
QSize JournalCalendar::sizeHint() const {
    const int w = std::max(width(), 720);
    return {720, kHeading + bodyHeight(w) + 8};
}

QSize JournalCalendar::minimumSizeHint() const {
    return {480, kHeading + bodyHeight(std::max(width(), 480)) + 8};
}

bool JournalCalendar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The innermost (last drawn) cell under the pointer.
        for (auto it = tips_.rbegin(); it != tips_.rend(); ++it) {
            if (it->first.contains(help->pos()) && !it->second.isEmpty()) {
                QToolTip::showText(help->globalPos(), it->second, this, it->first);
                return true;
            }
        }
        // Outside every tip the tooltip is hidden and the event ignored, yet returning true still
        // ends its handling here.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Repaints on focus change so the focus ring appears and disappears.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        update();
    }
    // Recomputed on every resize because the today layout's height depends on the width.
    if (event->type() == QEvent::Resize && hasView_) {
        setMinimumHeight(kHeading + bodyHeight(width()) + 8);
    }
    return QWidget::event(event);
}

void JournalCalendar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Both lists are emptied and refilled by this paint, so tooltips and keyboard stops match what
    // is on screen.
    tips_.clear();
    cells_.clear();
    Painter pt(p, this, tips_, cells_);
    const Colors& c = pt.colors();
    const int w = width() - 1;
    if (loading_ || !hasView_) {
        paintSkeleton(p, c, w);
        return;
    }
    const auto& v = view_;
    // The heading: the title, then " · " and the hint in a lighter ink.
    const QFont titleFont = pt.font(1.15, true);
    const QString title = qs(v.title);
    const QRect headingRect(0, 0, w, kHeading - 8);
    pt.text(headingRect, Qt::AlignLeft | Qt::AlignVCenter, title, c.ink, titleFont);
    if (!v.hint.empty()) {
        const int tw = pt.advance(title, titleFont);
        pt.text(headingRect.adjusted(tw, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral(" · ") + qs(v.hint), c.muted, pt.font());
    }
    // The legend is drawn only when the width is 640 px or more.
    if (w >= 640) {
        paintLegend(pt, v, w);
    }
    switch (v.layout.kind) {
        case CalendarLayoutKind::Today:
            paintToday(pt, v, w, kHeading);
            break;
        case CalendarLayoutKind::DayStrip:
            paintStrip(pt, v, w, kHeading);
            break;
        case CalendarLayoutKind::DayGrid:
        case CalendarLayoutKind::Month:
            paintGrid(pt, v, w, kHeading);
            break;
        case CalendarLayoutKind::MiniMonths:
            paintMiniMonths(pt, v, w, kHeading);
            break;
        case CalendarLayoutKind::YearMatrix:
            paintYears(pt, v, w, kHeading);
            break;
    }
    if (hasFocus() && !cells_.empty()) {
        // Clamped here as well, since a repaint can produce fewer stops than focused_ assumes. The
        // ring is drawn 2 px outside the cell with a radius one larger.
        focused_ = std::clamp(focused_, 0, static_cast<int>(cells_.size()) - 1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c.accent, 2));
        p.drawRoundedRect(
            QRectF(cells_[static_cast<std::size_t>(focused_)].first).adjusted(-2, -2, 2, 2),
            kRadius + 1, kRadius + 1);
    }
}

}  // namespace zorvik::ui
