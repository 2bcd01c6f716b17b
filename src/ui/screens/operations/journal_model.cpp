/*
 * Flattens a page of transactions into table lines, with day headers and operation rows, and
 * serves them to a view. JournalModel gets the line order from insights::journalLines and the
 * per-operation texts from insights::journalCells, then answers data() by role. JournalDelegate
 * paints a header as a filled band holding the day and its total, and an operation as one line, or
 * two when a note exists. JournalTable selects whole rows, steps past headers on the arrows, and
 * turns clicks and keys into open, delete and page signals carrying the operation id. setColumns
 * and setPage both reset the model, so views re-query everything after either call.
 */
#include "ui/screens/operations/journal_model.h"

#include <QKeyEvent>
#include <QPainter>

#include "i18n/translator.h"
#include "ui/kit/text.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

using ledger::OperationColumn;

void JournalModel::setColumns(std::vector<OperationColumn> columns) {
    // The reset brackets the rebuild so attached views drop their indexes into the old lines_ and
    // cells_ before these are replaced.
    beginResetModel();
    columns_ = std::move(columns);
    rebuild();
    endResetModel();
}

void JournalModel::setPage(std::vector<ledger::Transaction> rows, insights::JournalLookups lookups,
                           const ledger::OperationSort& sort, std::int64_t nowMs) {
    // The sort and time are kept because rebuild and headerData read them: lines_ is built with
    // the sort, and the cells are built with now_.
    beginResetModel();
    rows_ = std::move(rows);
    lookups_ = std::move(lookups);
    sort_ = sort;
    now_ = nowMs;
    rebuild();
    endResetModel();
}

// cells_ gets one entry per transaction in rows_ order, so a line's row field indexes both rows_
// and cells_. The language is read here, so a change of language shows only after the next
// setColumns or setPage.
void JournalModel::rebuild() {
    const auto lang = i18n::currentLanguage();
    lines_ = insights::journalLines(lang, rows_, sort_, now_);
    cells_.clear();
    for (const auto& r : rows_) {
        cells_.push_back(insights::journalCells(lang, r, lookups_, columns_, now_));
    }
}

// Rows out of range give false, so a caller's walk through the rows stops at the edge instead of
// treating the edge as a header.
bool JournalModel::isHeader(int row) const {
    return row >= 0 && row < static_cast<int>(lines_.size()) && lines_[row].header;
}

QString JournalModel::operationId(int row) const {
    // Headers and bad rows give an empty id; every caller in this file treats empty as "no
    // operation".
    if (row < 0 || row >= static_cast<int>(lines_.size()) || lines_[row].header) {
        return {};
    }
    return qs(rows_[lines_[row].row].id);
}

int JournalModel::rowCount(const QModelIndex& parent) const {
    // A valid parent gets no children, which keeps the model a flat table.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(lines_.size())) {
        return {};
    }
    const auto& line = lines_[index.row()];
    // A header answers display and accessible text only in column 0, so the other columns of a
    // header line carry no text.
    if (line.header) {
        if (role == HeaderRole) {
            return true;
        }
        if (role == Qt::DisplayRole && index.column() == 0) {
            return qs(line.dayLabel);
        }
        if (role == TotalRole) {
            return qs(line.dayTotal);
        }
        if (role == Qt::AccessibleTextRole && index.column() == 0) {
            return qs(line.dayLabel + " " + line.dayTotal);
        }
        return {};
    }
    const auto& c = cells_[line.row];
    const OperationColumn column = columns_.at(index.column());
    switch (role) {
        case HeaderRole:
            return false;
        case OperationIdRole:
            return qs(rows_[line.row].id);
        case IncomeRole:
            // Income is reported only for the amount column, so only the amount is inked in the
            // positive colour.
            return column == OperationColumn::Amount && c.income;
        case NoteRole:
            // The note becomes the second line of a cell: the description column shows it under
            // the title, the date column shows the actor under the date, and other columns stay on
            // one line.
            return column == OperationColumn::Description ? qs(c.note)
                   : column == OperationColumn::Date      ? qs(c.actor)
                                                          : QString();
        case Qt::TextAlignmentRole:
            return column == OperationColumn::Amount ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                     : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ToolTipRole:
            // The text columns give way to the description and cut their cells: the
            // whole text is a hover away.
            switch (column) {
                case OperationColumn::Name:
                    return qs(c.nameTooltip.empty() ? c.name : c.nameTooltip);
                case OperationColumn::Counterparty:
                    return qs(c.counterparty);
                case OperationColumn::Account:
                    return qs(c.account);
                default:
                    return {};
            }
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            switch (column) {
                case OperationColumn::Date:
                    return qs(c.date);
                case OperationColumn::Description:
                    return qs(c.title);
                case OperationColumn::Name:
                    return qs(c.name);
                case OperationColumn::Counterparty:
                    return qs(c.counterparty);
                case OperationColumn::Account:
                    return qs(c.account);
                case OperationColumn::Amount:
                    return qs(c.amount);
            }
            // Reached only for a column value that none of the cases above names.
            return {};
        default:
            return {};
    }
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal sections inside columns_ get a label; vertical headers stay empty.
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size())) {
        return {};
    }
    const OperationColumn column = columns_[section];
    if (role == Qt::DisplayRole) {
        QString label = qs(insights::columnLabel(i18n::currentLanguage(), column));
        // The sorted column gets an arrow, so an amount sort in descending order reads as the
        // amount label followed by " ↓".
        if (column == sort_.key) {
            label += sort_.dir == ledger::SortOrder::Desc ? " ↓" : " ↑";
        }
        return label;
    }
    if (role == Qt::TextAlignmentRole) {
        return column == OperationColumn::Amount ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

void JournalDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Without a theme the fills are skipped and the ink falls back to the palette's text colour.
    const Theme* theme = Theme::instance();
    painter->save();
    const QRect r = option.rect;
    if (index.data(JournalModel::HeaderRole).toBool()) {
        if (theme) {
            painter->fillRect(r, theme->color(theme->tokens().paper));
            painter->setPen(theme->color(theme->tokens().inkFaint));
        }
        QFont f = option.font;
        f.setBold(true);
        painter->setFont(f);
        // The header spans the row: the day on the left, its totals on the right.
        const QRect inner = r.adjusted(12, 0, -12, 0);
        if (index.column() == 0) {
            painter->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                              index.data(Qt::DisplayRole).toString());
            painter->drawText(inner, Qt::AlignRight | Qt::AlignVCenter,
                              index.data(JournalModel::TotalRole).toString());
        }
        painter->restore();
        return;
    }
    // Selection wins over hover; the alphas 36 and 90 out of 255 keep both tints light over the
    // row.
    if (option.state & QStyle::State_Selected && theme) {
        QColor sel = theme->color(theme->tokens().accent);
        sel.setAlpha(36);
        painter->fillRect(r, sel);
    } else if (option.state & QStyle::State_MouseOver && theme) {
        QColor hover = theme->color(theme->tokens().line);
        hover.setAlpha(90);
        painter->fillRect(r, hover);
    }
    QColor ink = theme ? theme->color(theme->tokens().ink) : option.palette.text().color();
    if (index.data(JournalModel::IncomeRole).toBool() && theme) {
        ink = theme->color(theme->tokens().positive);
    }
    const QRect inner = r.adjusted(12, 0, -12, 0);
    // Alignment comes from the model, so the amount column is drawn right-aligned.
    const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    const QString note = index.data(JournalModel::NoteRole).toString();
    QFontMetrics fm(option.font);
    if (note.isEmpty()) {
        painter->setPen(ink);
        painter->drawText(inner, align,
                          fm.elidedText(index.data().toString(), Qt::ElideRight, inner.width()));
    } else {
        const int h = fm.height();
        // The two lines plus a 2-pixel gap, 2h+2 tall, are centred vertically. With h=16 and the
        // row height 2*16+18=50 from sizeHint, top is r.top()+8.
        const int top = r.top() + (r.height() - 2 * h - 2) / 2;
        painter->setPen(ink);
        painter->drawText(QRect(inner.left(), top, inner.width(), h), Qt::AlignLeft,
                          fm.elidedText(index.data().toString(), Qt::ElideRight, inner.width()));
        if (theme) {
            painter->setPen(theme->color(theme->tokens().inkFaint));
        }
        painter->drawText(QRect(inner.left(), top + h + 2, inner.width(), h), Qt::AlignLeft,
                          fm.elidedText(note, Qt::ElideRight, inner.width()));
    }
    painter->restore();
}

QSize JournalDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QFontMetrics fm(option.font);
    if (index.data(JournalModel::HeaderRole).toBool()) {
        return {fm.horizontalAdvance(index.data().toString()) + 24, fm.height() + 16};
    }
    // Operation rows always reserve two lines plus 18 pixels, even when there is no note, so every
    // operation row has the same height.
    return {fm.horizontalAdvance(index.data().toString()) + 24, 2 * fm.height() + 18};
}

JournalTable::JournalTable(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setMouseTracking(true);
    setWordWrap(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    // Arrows move among the rows; Tab leaves the table for the next control.
    setTabKeyNavigation(false);
    // Header clicks are ignored; clicking an operation asks for it to be opened.
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        auto* m = qobject_cast<JournalModel*>(model());
        if (m && !m->isHeader(index.row())) {
            Q_EMIT openRequested(m->operationId(index.row()));
        }
    });
}

QString JournalTable::currentOperation() const {
    auto* m = qobject_cast<JournalModel*>(model());
    return m && currentIndex().isValid() ? m->operationId(currentIndex().row()) : QString();
}

// Starting at row, moveTo walks by step past header lines. If it runs off either end, the current
// row stays as it was. With lines header, op, header, op and row 1 current, Down calls moveTo(2,
// 1), which skips the header at 2 and lands on 3.
void JournalTable::moveTo(int row, int step) {
    auto* m = qobject_cast<JournalModel*>(model());
    if (!m) {
        return;
    }
    while (row >= 0 && row < m->rowCount() && m->isHeader(row)) {
        row += step;
    }
    if (row < 0 || row >= m->rowCount()) {
        return;
    }
    const QModelIndex index = m->index(row, 0);
    setCurrentIndex(index);
    selectRow(row);
    scrollTo(index);
}

void JournalTable::selectFirstOperation() {
    moveTo(0, 1);
}

void JournalTable::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (event->key()) {
        case Qt::Key_Down:
            moveTo(row + 1, 1);
            return;
        case Qt::Key_Up:
            // With no current row, Up also searches downward from the top, landing on the first
            // operation instead of doing nothing.
            moveTo(row < 0 ? 0 : row - 1, row < 0 ? 1 : -1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (const QString id = currentOperation(); !id.isEmpty()) {
                Q_EMIT openRequested(id);
            }
            return;
        case Qt::Key_Delete:
            if (const QString id = currentOperation(); !id.isEmpty()) {
                Q_EMIT deleteRequested(id);
            }
            return;
        // Page keys ask the receiver for another page instead of scrolling the view.
        case Qt::Key_PageDown:
            Q_EMIT pageRequested(1);
            return;
        case Qt::Key_PageUp:
            Q_EMIT pageRequested(-1);
            return;
        default:
            // Other keys get the base handling, which does not skip header lines.
            QTableView::keyPressEvent(event);
    }
}

}  // namespace zorvik::ui
