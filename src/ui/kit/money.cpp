/*
 * Measures and draws amounts so that each digit takes the width of the widest digit in the font,
 * while every other character keeps its own advance. tabularWidth and paintTabular apply the same
 * rule, so a measured width matches what is drawn. MoneyLabel sizes itself with tabularWidth,
 * paints right-aligned through paintTabular, and switches to the theme's negative colour for
 * negative amounts.
 */
#include "ui/kit/money.h"

#include <QFontMetrics>

#include "ui/theme/theme.h"

namespace zorvik::ui {
namespace {

// Scans '0' to '9' and keeps the largest advance, which becomes the cell given to every digit.
int digitWidth(const QFontMetrics& metrics) {
    int widest = 0;
    for (QChar d = '0'; d <= '9'; d = QChar(d.unicode() + 1)) {
        widest = std::max(widest, metrics.horizontalAdvance(d));
    }
    return widest;
}

int advanceOf(const QFontMetrics& metrics, QChar ch, int digit) {
    return ch.isDigit() ? digit : metrics.horizontalAdvance(ch);
}

}  // namespace

int tabularWidth(const QFont& font, const QString& amount) {
    QFontMetrics metrics(font);
    const int digit = digitWidth(metrics);
    int width = 0;
    for (QChar ch : amount) {
        width += advanceOf(metrics, ch, digit);
    }
    return width;
}

void paintTabular(QPainter& painter, const QRect& rect, const QString& amount,
                  Qt::Alignment alignment) {
    QFontMetrics metrics(painter.font());
    const int digit = digitWidth(metrics);
    const int width = tabularWidth(painter.font(), amount);
    // QRect::right() is left + width - 1, hence the + 1: with left 0, width 100 and a text 31
    // wide, x is 69 and the last cell ends at 100.
    int x = (alignment & Qt::AlignRight) ? rect.right() - width + 1 : rect.left();
    // Centres the band from ascent to descent: a height of 20, ascent of 12 and descent of 3 put
    // the baseline 14 pixels below the top.
    const int baseline = rect.top() + (rect.height() + metrics.ascent() - metrics.descent()) / 2;
    for (QChar ch : amount) {
        const int advance = advanceOf(metrics, ch, digit);
        // Each digit centred in its cell.
        const int inset = ch.isDigit() ? (advance - metrics.horizontalAdvance(ch)) / 2 : 0;
        painter.drawText(QPoint(x + inset, baseline), QString(ch));
        x += advance;
    }
}

MoneyLabel::MoneyLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MoneyLabel::setAmount(const QString& text, bool negative) {
    text_ = text;
    negative_ = negative;
    setAccessibleName(text);
    // The size hint depends on the text, so the layout is asked to recompute it.
    updateGeometry();
    update();
}

void MoneyLabel::setPixelSize(int size) {
    QFont f = font();
    f.setPixelSize(size);
    setFont(f);
    updateGeometry();
}

QSize MoneyLabel::sizeHint() const {
    QFontMetrics metrics(font());
    return {tabularWidth(font(), text_) + 2, metrics.height() + 4};
}

void MoneyLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    const Theme* theme = Theme::instance();
    QColor colour = palette().color(QPalette::WindowText);
    if (negative_ && theme != nullptr) {
        colour = theme->color(theme->tokens().negative);
    }
    painter.setPen(colour);
    paintTabular(painter, rect(), text_, Qt::AlignRight);
}

}  // namespace zorvik::ui
