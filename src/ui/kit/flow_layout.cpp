/*
 * Places items left to right in rows that wrap at the layout's width, with spacing() between items
 * and between rows, and centres each item vertically in its row. One arrange pass both measures
 * and places: heightForWidth calls it measure-only and setGeometry calls it with apply set, so the
 * height a parent reserves matches the placement. The layout owns its items in items_ and deletes
 * them when destroyed. Empty (hidden) items are skipped everywhere.
 */
#include "ui/kit/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace zorvik::ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowLayout::~FlowLayout() {
    // takeAt returns null past the end, which ends the loop once items_ is empty.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    // No expanding direction: items keep their size hints and extra room stays empty.
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    // Runs the same arrangement without moving anything and returns its height, so a narrower
    // width that wraps into more rows asks for more height.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // Narrow enough for the widest item alone on its row.
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Every item on one row.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    // The sum of the widths plus one gap between each pair: hints 40, 60 and 50 with spacing 8
    // give 150 + 16 = 166.
    return {width + std::max(0, shown - 1) * spacing() + m.left() + m.right(),
            height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    // Rows first, so that each item can be centred on its row's height.
    struct Row {
        int first = 0;
        int end = 0;
        int height = 0;
    };
    QList<Row> rows;
    Row row;
    int x = area.x();
    for (int i = 0; i < items_.size(); ++i) {
        const QLayoutItem* item = items_.at(i);
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // A new row starts only when the current row already holds an item and this one would
        // cross the right edge, so an item wider than the area still gets a row of its own. With
        // area width 100, hints 60 and 50 and gap 8, the second item would need x 68 to 117, so it
        // wraps.
        if (row.end > row.first && x + hint.width() > area.right() + 1) {
            rows.append(row);
            row = Row{i, i, 0};
            x = area.x();
        }
        // Hidden items can lie between rows, so first is set by the first shown item.
        if (row.end == row.first) {
            row.first = i;
        }
        row.end = i + 1;
        row.height = std::max(row.height, hint.height());
        x += hint.width() + gap;
    }
    if (row.end > row.first) {
        rows.append(row);
    }
    int y = area.y();
    for (const Row& r : rows) {
        if (apply) {
            int left = area.x();
            // first and end span items_ indices that can include hidden items, which are skipped
            // here too.
            for (int i = r.first; i < r.end; ++i) {
                QLayoutItem* item = items_.at(i);
                if (item->isEmpty()) {
                    continue;
                }
                const QSize hint = item->sizeHint();
                // An item is never made wider than the area, so a lone wide item is squeezed
                // rather than overflowing.
                const int width = std::min(hint.width(), area.width());
                item->setGeometry(
                    QRect(left, y + (r.height - hint.height()) / 2, width, hint.height()));
                left += width + gap;
            }
        }
        y += r.height + gap;
    }
    const QMargins m = contentsMargins();
    // The loop added a gap after the last row, which is taken back here; with no rows the height
    // is just the margins.
    const int used = rows.isEmpty() ? 0 : y - gap - area.y();
    return used + m.top() + m.bottom();
}

}  // namespace zorvik::ui
