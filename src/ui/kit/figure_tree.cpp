/*
 * Implements a tree view whose rows are built by the static make helpers and painted entirely by
 * FigureTreeDelegate, which reads each item's row type and data roles. The view keeps the column
 * titles and widths, and columnRects turns them into rectangles measured from the right edge of a
 * viewport-wide row. Both the delegate and mouseReleaseEvent call columnRects, so drawn figures
 * and click targets line up. refill rebuilds the model through a caller's callback and carries
 * over the folded top-level groups and the current row. Clicks and Enter toggle groups or fold
 * parents, or emit opened and figuresClicked with the row's IdRole.
 */
#include "ui/kit/figure_tree.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include "ledger/palette.h"
#include "ui/kit/money.h"
#include "ui/theme/icons.h"
#include "ui/theme/registry_icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Gap between neighbouring columns; half of it also widens the figures' click target to the left
// in mouseReleaseEvent.
constexpr int kColumnGap = 16;
// Side of the square icon tile at the start of each item row; chevronRect and the delegate's text
// offsets are measured from it.
constexpr int kTile = 30;

// True only when a theme instance exists and resolves to dark; selects the dark variant of the
// palette pair for the tile.
bool darkTheme() {
    const Theme* theme = Theme::instance();
    return theme != nullptr && theme->resolved() == appcore::ResolvedTheme::Dark;
}

}  // namespace

FigureTree::FigureTree(QWidget* parent) : QTreeView(parent) {
    // The view owns the model through its parent, and refill clears and refills this same model,
    // so the pointer stays valid for the view's life.
    model_ = new QStandardItemModel(this);
    setModel(model_);
    setItemDelegate(new FigureTreeDelegate(this));
    setHeaderHidden(true);
    // Folding is handled in mouseReleaseEvent and keyPressEvent instead of by root decoration or
    // double click, and drawBranches draws nothing, so the rows paint their own chevrons.
    setRootIsDecorated(false);
    setIndentation(20);
    // Rows differ in height: empty rows are 40 pixels and the others 48, as in the delegate's
    // sizeHint.
    setUniformRowHeights(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Columns are laid out against the viewport width, so nothing needs horizontal scrolling.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setExpandsOnDoubleClick(false);
    setAllColumnsShowFocus(true);
}

// The steps run in order. Fold state and the current id are read before clear() deletes the old
// items, then every new row is expanded and only the remembered groups are folded again. Only
// top-level Group rows are recorded, so nested parents always come back unfolded.
void FigureTree::refill(const std::function<void(QStandardItemModel*)>& fill) {
    QSet<QString> folded;
    for (int i = 0; i < model_->rowCount(); ++i) {
        if (model_->item(i)->data(RowTypeRole).toInt() == Group &&
            !isExpanded(model_->index(i, 0))) {
            folded.insert(model_->item(i)->data(IdRole).toString());
        }
    }
    // The current row is remembered by its IdRole, not by its index, because the new rows can sit
    // elsewhere.
    const QString currentId = currentIndex().data(IdRole).toString();
    model_->clear();
    fill(model_);
    expandAll();
    for (int i = 0; i < model_->rowCount(); ++i) {
        if (folded.contains(model_->item(i)->data(IdRole).toString())) {
            collapse(model_->index(i, 0));
        }
    }
    // An empty id skips the search. MatchRecursive lets a child row be found again, and when the
    // id is gone setCurrentIndex is not called.
    if (!currentId.isEmpty()) {
        const auto found = model_->match(model_->index(0, 0), IdRole, currentId, 1,
                                         Qt::MatchRecursive | Qt::MatchExactly);
        if (!found.isEmpty()) {
            setCurrentIndex(found.front());
        }
    }
}

// Stores both lists and only repaints. Titles and widths are matched by index, so a title without
// a width is never drawn.
void FigureTree::setColumns(const QStringList& titles, const std::vector<int>& widths) {
    titles_ = titles;
    widths_ = widths;
    viewport()->update();
}

// Lays the columns out from the right: the last width ends 12 pixels inside row.right() and each
// earlier one sits kColumnGap to its left, so the first column is the leftmost. With row.right()
// 799 and widths {80, 100}, column 1 spans x 688 to 787 and column 0 spans 592 to 671. With no
// widths the vector is empty.
std::vector<QRect> FigureTree::columnRects(const QRect& row) const {
    std::vector<QRect> out(widths_.size());
    int right = row.right() - 12;
    for (std::size_t i = widths_.size(); i-- > 0;) {
        out[i] = QRect(right - widths_[i] + 1, row.top(), widths_[i], row.height());
        right -= widths_[i] + kColumnGap;
    }
    return out;
}

// An 18-pixel square, vertically centred, starting 44 pixels into the row: past the 4-pixel inset,
// the 30-pixel tile and a 10-pixel gap, over the spot where the delegate draws a parent item's
// chevron.
QRect FigureTree::chevronRect(const QRect& row) {
    return QRect(row.left() + 4 + kTile + 10, row.center().y() - 9, 18, 18);
}

// Sets no IdRole, while refill tells folded groups apart by that role; the caller sets it on the
// returned item for a group's fold to carry over.
QStandardItem* FigureTree::makeGroup(const QString& title, const QString& summary) {
    auto* item = new QStandardItem(title);
    item->setData(Group, RowTypeRole);
    item->setData(summary, SummaryRole);
    // Screen readers hear the title and summary as one text: a title T and a summary S give "T ·
    // S".
    item->setData(title + QStringLiteral(" · ") + summary, Qt::AccessibleTextRole);
    item->setEditable(false);
    return item;
}

// Not selectable, so the placeholder takes no selection; clicks also ignore it because it is not
// an Item.
QStandardItem* FigureTree::makeEmpty(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setData(Empty, RowTypeRole);
    item->setEditable(false);
    item->setSelectable(false);
    return item;
}

QStandardItem* FigureTree::makeItem(const QString& id, const QString& name, const QString& note,
                                    const QString& icon, const QString& color,
                                    const QStringList& figures, const QStringList& subFigures,
                                    const QVariantList& tones) {
    auto* item = new QStandardItem(name);
    item->setData(Item, RowTypeRole);
    item->setData(id, IdRole);
    item->setData(note, NoteRole);
    item->setData(icon, IconRole);
    item->setData(color, ColorRole);
    item->setData(figures, FiguresRole);
    item->setData(subFigures, SubFiguresRole);
    item->setData(tones, TonesRole);
    // The spoken text lists the name, the note when present and each figure, and empty strings are
    // dropped. Name "Rent", no note and figures {"1,200", ""} give "Rent, 1,200".
    QStringList spoken{name};
    if (!note.isEmpty()) {
        spoken << note;
    }
    spoken << figures;
    spoken.removeAll(QString());
    item->setData(spoken.join(QStringLiteral(", ")), Qt::AccessibleTextRole);
    item->setEditable(false);
    return item;
}

void FigureTree::mouseReleaseEvent(QMouseEvent* event) {
    // The row under the pointer is read before the base class handles the release.
    const QModelIndex index = indexAt(event->position().toPoint());
    QTreeView::mouseReleaseEvent(event);
    // Only left-button releases on a row act here; every release still gets the base class's
    // handling first.
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        return;
    }
    const int type = index.data(RowTypeRole).toInt();
    // A group header folds or unfolds wherever it is clicked.
    if (type == Group) {
        setExpanded(index, !isExpanded(index));
        return;
    }
    if (type != Item) {
        return;
    }
    const QRect rect = visualRect(index);
    // A parent item toggles only when the click lands in its chevron rectangle; anywhere else it
    // acts like any other item.
    if (model_->hasChildren(index) && chevronRect(rect).contains(event->position().toPoint())) {
        setExpanded(index, !isExpanded(index));
        return;
    }
    // Widened to the whole viewport width, the same rectangle the delegate passes to columnRects,
    // so click targets match the drawn figures.
    QRect full = rect;
    full.setLeft(0);
    full.setRight(viewport()->width() - 1);
    const auto columns = columnRects(full);
    const int x = event->position().toPoint().x();
    const QString id = index.data(IdRole).toString();
    // Clicks from half a gap left of the first column onward count as a click on the figures: with
    // the first column at x 592 the threshold is 584. Without columns every click opens the row.
    if (!columns.empty() && x >= columns.front().left() - kColumnGap / 2) {
        Q_EMIT figuresClicked(id);
    } else {
        Q_EMIT opened(id);
    }
}

void FigureTree::keyPressEvent(QKeyEvent* event) {
    const QModelIndex index = currentIndex();
    // With no current row the key goes to the base class. Enter on an Empty row is accepted and
    // does nothing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && index.isValid()) {
        const int type = index.data(RowTypeRole).toInt();
        if (type == Group) {
            setExpanded(index, !isExpanded(index));
        } else if (type == Item) {
            Q_EMIT opened(index.data(IdRole).toString());
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// The delegate keeps the tree so it can read the column rectangles, fold state, focus and viewport
// width while painting.
FigureTreeDelegate::FigureTreeDelegate(FigureTree* tree) : QStyledItemDelegate(tree), tree_(tree) {}

// Empty rows are 40 pixels high and every other row 48; the width is a constant.
QSize FigureTreeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    switch (index.data(FigureTree::RowTypeRole).toInt()) {
        case FigureTree::Group:
            return {320, 48};
        case FigureTree::Empty:
            return {320, 40};
        default:
            return {320, 48};
    }
}

// Paints each row by its RowType. Group headers get a fold chevron, a title, a summary and the
// column titles. Empty rows get muted text. Items get a coloured icon tile, their figures and
// their name. Without a theme nothing is drawn, and every branch ends with restore() to balance
// the save().
void FigureTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const Theme* theme = Theme::instance();
    if (theme == nullptr) {
        return;
    }
    const auto& t = theme->tokens();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The whole width of the view, not only the indented part, carries the columns.
    QRect full = option.rect;
    full.setLeft(0);
    full.setRight(tree_->viewport()->width() - 1);
    const QRect r = option.rect;
    QFont font = option.font;
    const int type = index.data(FigureTree::RowTypeRole).toInt();
    // Computed once against the full-width rectangle, so every row type uses the same column
    // positions.
    const auto columns = tree_->columnRects(full);

    if (type == FigureTree::Group) {
        const bool open = tree_->isExpanded(index);
        painter->setPen(Qt::NoPen);
        painter->drawPixmap(
            full.left() + 4, r.center().y() - 8,
            iconPixmap(open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                       theme->color(t.inkMuted), 16));
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(theme->color(t.ink));
        const QString title = index.data().toString();
        const QFontMetrics titleMetrics(font);
        const int titleWidth = titleMetrics.horizontalAdvance(title);
        // The title starts 28 pixels in, past the 16-pixel chevron drawn at 4.
        const int textLeft = full.left() + 28;
        painter->drawText(QRect(textLeft, r.top(), titleWidth + 2, r.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, title);
        font.setPixelSize(12);
        font.setWeight(QFont::Normal);
        painter->setFont(font);
        painter->setPen(theme->color(t.inkMuted));
        // Without columns the summary may run to the row's right edge.
        const int columnsLeft = columns.empty() ? full.right() : columns.front().left();
        // The summary starts 12 pixels after the title and stops 12 pixels before the first
        // column. With textLeft 28, a title 100 wide and the first column at 592, it starts at x
        // 140 and is 592 - 152 = 440 wide. A negative width is clamped to 0.
        const QRect summaryRect(textLeft + titleWidth + 12, r.top(),
                                std::max(0, columnsLeft - (textLeft + titleWidth + 24)),
                                r.height());
        painter->drawText(
            summaryRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(index.data(FigureTree::SummaryRole).toString(),
                                          Qt::ElideRight, summaryRect.width()));
        // Column titles appear only while the group is unfolded, over the figures they head.
        if (open) {
            font.setPixelSize(11);
            painter->setFont(font);
            painter->setPen(theme->color(t.inkFaint));
            const auto& titles = tree_->columnTitles();
            for (std::size_t i = 0;
                 i < columns.size() && i < static_cast<std::size_t>(titles.size()); ++i) {
                painter->drawText(
                    columns[i], Qt::AlignRight | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(titles[static_cast<int>(i)], Qt::ElideRight,
                                                  columns[i].width()));
            }
        }
        // A rule along the bottom of the full width closes each group header.
        painter->setPen(theme->color(t.line));
        painter->drawLine(full.left(), r.bottom(), full.right(), r.bottom());
        painter->restore();
        return;
    }
    // Empty rows draw only their text, inset 8 on the left and elided to the row width less 20.
    if (type == FigureTree::Empty) {
        font.setPixelSize(13);
        painter->setFont(font);
        painter->setPen(theme->color(t.inkMuted));
        painter->drawText(
            r.adjusted(8, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, r.width() - 20));
        painter->restore();
        return;
    }

    // Hover and selection share one rounded background over the full width, inset 2 pixels.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme->color(t.surfaceSunken));
        painter->drawRoundedRect(full.adjusted(2, 2, -2, -2), 8, 8);
    }
    // The accent ring shows only while the tree itself has focus. The half-pixel inset keeps the
    // 1.5-pixel pen inside the background's edge.
    if (option.state & QStyle::State_HasFocus && tree_->hasFocus()) {
        painter->setPen(QPen(theme->color(t.accent), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(full.adjusted(2, 2, -2, -2)).adjusted(0.5, 0.5, -0.5, -0.5),
                                 8, 8);
    }
    // Tile in the row's palette colour.
    const bool dark = darkTheme();
    // ColorRole holds a palette id. paletteColor returns a tint for the tile and an ink for the
    // icon, in the dark or light variant, as strings that QColor parses.
    const auto pair =
        ledger::paletteColor(index.data(FigureTree::ColorRole).toString().toStdString(), dark);
    // The tile uses the indented option.rect, so a child row's tile sits further right while the
    // columns stay aligned to the full width.
    const QRect tile(r.left() + 4, r.center().y() - kTile / 2, kTile, kTile);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(QString::fromLatin1(pair.tint.data(), pair.tint.size())));
    painter->drawRoundedRect(tile, 8, 8);
    // The 18-pixel icon sits 6 pixels in on each side of the 30-pixel tile, which centres it.
    painter->drawPixmap(
        tile.left() + 6, tile.top() + 6,
        registryIconPixmap(index.data(FigureTree::IconRole).toString().toStdString(),
                           QColor(QString::fromLatin1(pair.ink.data(), pair.ink.size())), 18));
    // Figures, right-aligned in their columns.
    const QStringList figures = index.data(FigureTree::FiguresRole).toStringList();
    const QStringList subs = index.data(FigureTree::SubFiguresRole).toStringList();
    const QVariantList tones = index.data(FigureTree::TonesRole).toList();
    // Figures beyond the number of columns are not drawn, and a missing tone means Plain.
    for (std::size_t i = 0; i < columns.size() && i < static_cast<std::size_t>(figures.size());
         ++i) {
        const int col = static_cast<int>(i);
        const int tone = col < tones.size() ? tones[col].toInt() : FigureTree::Plain;
        QColor ink = theme->color(t.ink);
        if (tone == FigureTree::Positive) {
            ink = theme->color(t.positive);
        } else if (tone == FigureTree::Negative) {
            ink = theme->color(t.negative);
        } else if (tone == FigureTree::Muted) {
            ink = theme->color(t.inkMuted);
        }
        // A non-empty sub-figure splits the cell: the figure takes the upper half and the
        // sub-figure the lower. In a 48-pixel row the figure gets y+6 to y+23 and the sub-figure
        // y+24 to y+41.
        const bool twoLines = col < subs.size() && !subs[col].isEmpty();
        QRect cell = columns[i];
        if (twoLines) {
            cell = QRect(cell.left(), r.top() + 6, cell.width(), r.height() / 2 - 6);
        }
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        painter->setFont(font);
        painter->setPen(ink);
        const QString text = figures[col];
        // A figure that fits is drawn with tabular digits. One that does not fit is elided on the
        // left, so its last digits stay visible.
        if (tabularWidth(font, text) <= cell.width()) {
            paintTabular(*painter, cell, text, Qt::AlignRight);
        } else {
            painter->drawText(cell, Qt::AlignRight | Qt::AlignVCenter,
                              QFontMetrics(font).elidedText(text, Qt::ElideLeft, cell.width()));
        }
        if (twoLines) {
            font.setPixelSize(11);
            font.setWeight(QFont::Normal);
            painter->setFont(font);
            painter->setPen(theme->color(t.inkMuted));
            const QRect below(cell.left(), r.top() + r.height() / 2, cell.width(),
                              r.height() / 2 - 6);
            painter->drawText(
                below, Qt::AlignRight | Qt::AlignVCenter,
                QFontMetrics(font).elidedText(subs[col], Qt::ElideRight, below.width()));
        }
    }
    // Name and note.
    const int columnsLeft = columns.empty() ? full.right() : columns.front().left();
    // The text block starts 12 pixels after the tile and ends 17 pixels before the first column;
    // the width is clamped to 0 in a very narrow view.
    const QRect texts(tile.right() + 12, r.top() + 4, std::max(0, columnsLeft - tile.right() - 28),
                      r.height() - 8);
    const QString note = index.data(FigureTree::NoteRole).toString();
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(theme->color(t.ink));
    QString name = index.data().toString();
    // Parents get a chevron just after the tile. It is raised 8 pixels when there is a note, so it
    // stays level with the name in the upper half.
    if (tree_->model()->hasChildren(index)) {
        // A parent's chevron tells that it folds.
        const bool open = tree_->isExpanded(index);
        painter->drawPixmap(
            texts.left() - 2, r.center().y() - 7 - (note.isEmpty() ? 0 : 8),
            iconPixmap(open ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                       theme->color(t.inkFaint), 14));
    }
    // On parents the name shifts 16 pixels right to clear the chevron, and the note uses the same
    // left edge.
    const int nameLeft = texts.left() + (tree_->model()->hasChildren(index) ? 16 : 0);
    // With a note, the name takes the upper half aligned to its bottom and the note takes the
    // lower half aligned to its top, 2 pixels down, so the two lines sit close around the middle.
    const QRect nameRect(nameLeft, texts.top(), texts.right() - nameLeft,
                         note.isEmpty() ? texts.height() : texts.height() / 2);
    painter->drawText(nameRect,
                      Qt::AlignLeft | (note.isEmpty() ? Qt::AlignVCenter : Qt::AlignBottom),
                      QFontMetrics(font).elidedText(name, Qt::ElideRight, nameRect.width()));
    if (!note.isEmpty()) {
        font.setPixelSize(12);
        font.setWeight(QFont::Normal);
        painter->setFont(font);
        painter->setPen(theme->color(t.inkMuted));
        const QRect noteRect(nameLeft, texts.top() + texts.height() / 2 + 2, nameRect.width(),
                             texts.height() / 2 - 2);
        painter->drawText(noteRect, Qt::AlignLeft | Qt::AlignTop,
                          QFontMetrics(font).elidedText(note, Qt::ElideRight, noteRect.width()));
    }
    painter->restore();
}

}  // namespace zorvik::ui
