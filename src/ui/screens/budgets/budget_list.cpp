/*
 * Supplies the model, the painter and the view behind each budget list. BudgetListModel holds
 * BudgetListRow values, which setRows replaces all at once through a model reset, and it exposes
 * each field under its own role. BudgetDelegate reads those roles to paint a fixed-height row with
 * two lines. BudgetListView makes itself as tall as its rows and turns Enter and left clicks into
 * openRequested or spendingRequested with the row number. spendingRect is shared by the delegate
 * and the view, so the clickable amounts area is the same area where the amounts are painted.
 */
#include "ui/screens/budgets/budget_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ledger/palette.h"
#include "ui/kit/money.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Both the delegate's sizeHint and the view's height use this value, so the height of a drawn row
// and the height of a counted row stay the same.
constexpr int kRowHeight = 64;

// Over is drawn in the negative colour and Edge in the warning ink. OnPlan falls through to the
// muted ink.
QColor stateColor(const Theme& theme, ledger::BudgetState state) {
    const auto& t = theme.tokens();
    switch (state) {
        case ledger::BudgetState::Over:
            return theme.color(t.negative);
        case ledger::BudgetState::Edge:
            return theme.color(t.warningInk);
        case ledger::BudgetState::OnPlan:
            break;
    }
    return theme.color(t.inkMuted);
}

// An empty id, which counterparty rows have, falls back to the accent colour. Otherwise the
// palette ink for the id is taken in its dark or light variant, to match the resolved theme. The
// QString is built from the ink's data and size.
QColor markColor(const Theme& theme, const QString& colorId) {
    if (colorId.isEmpty()) {
        return theme.color(theme.tokens().accent);
    }
    const bool dark = theme.resolved() == appcore::ResolvedTheme::Dark;
    return QColor(QString::fromUtf8(
        ledger::paletteColor(colorId.toStdString(), dark).ink.data(),
        static_cast<int>(ledger::paletteColor(colorId.toStdString(), dark).ink.size())));
}

}  // namespace

// This is a full reset, so views drop every index they hold. The view's fixed height does not
// follow by itself, and callers refit it afterwards with fitRows.
void BudgetListModel::setRows(std::vector<BudgetListRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The model is a flat list: a valid parent has no children.
int BudgetListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant BudgetListModel::data(const QModelIndex& index, int role) const {
    // Invalid indexes and rows past the end give an empty QVariant instead of reading outside
    // rows_.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const BudgetListRow& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return r.name;
        case Qt::AccessibleTextRole:
            // Screen readers get the name, the amounts and the state as one string, separated by
            // commas.
            return r.name + QStringLiteral(", ") + r.amountsText + QStringLiteral(", ") +
                   r.stateText;
        case IdRole:
            return r.budgetId;
        case StateTextRole:
            return r.stateText;
        case AmountsRole:
            return r.amountsText;
        case PctRole:
            return r.pct;
        case BarPctRole:
            return r.barPct;
        case StateRole:
            // The enum is carried as an int, and paint casts it back to ledger::BudgetState.
            return static_cast<int>(r.state);
        case ColorRole:
            return r.colorId;
        default:
            return {};
    }
}

// This is the right 240 px of the row, reaching from its top to half its height plus 8 px. For a
// 64 px row it is a 240×40 rectangle, which covers the spent / cap text painted on the top line at
// y+8 to y+32.
QRect BudgetDelegate::spendingRect(const QRect& row) {
    return QRect(row.right() - 240, row.top(), 240, row.height() / 2 + 8);
}

void BudgetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // Without a theme nothing is painted, so the row stays blank.
    const Theme* theme = Theme::instance();
    if (theme == nullptr) {
        return;
    }
    const auto& t = theme->tokens();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(0, 0, 0, -1);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme->color(t.surfaceSunken));
        // The hover and selection highlight reaches 8 px past the cell on both sides.
        painter->drawRoundedRect(r.adjusted(-8, 1, 8, -1), 6, 6);
    }
    const auto state =
        static_cast<ledger::BudgetState>(index.data(BudgetListModel::StateRole).toInt());
    const QColor mark = markColor(*theme, index.data(BudgetListModel::ColorRole).toString());

    // Top line: colour mark, name, state; spent / cap at the right.
    const QRect top(r.left(), r.top() + 8, r.width(), 24);
    painter->setPen(Qt::NoPen);
    painter->setBrush(mark);
    painter->drawEllipse(QRect(top.left(), top.center().y() - 5, 10, 10));

    QFont font = option.font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(theme->color(state == ledger::BudgetState::Over ? t.negative : t.ink));
    const QString amounts = index.data(BudgetListModel::AmountsRole).toString();
    // The amounts are painted first, aligned to the right. Their measured width then limits the
    // room left for the name and the state.
    const int amountsWidth = tabularWidth(font, amounts);
    paintTabular(*painter, top, amounts, Qt::AlignRight);

    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(theme->color(t.ink));
    const QFontMetrics nameMetrics(font);
    const QString name = index.data().toString();
    // The name room is the row width minus the amounts, minus 40, minus 160, and never less than
    // 40. For example, a 600 px row with 120 px of amounts leaves 600−120−40−160 = 280 px.
    const int nameRoom = std::max(40, top.width() - amountsWidth - 40 - 160);
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, nameRoom);
    // The name rectangle is only as wide as the elided text plus 2 px, so the state can begin
    // right after the name.
    const QRect nameRect(top.left() + 20, top.top(), nameMetrics.horizontalAdvance(shownName) + 2,
                         top.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, shownName);

    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    painter->setPen(stateColor(*theme, state));
    const QFontMetrics stateMetrics(font);
    // The state begins 12 px after the name and ends 16 px before the amounts. Its width is
    // clamped to 0 when the name already reaches the amounts, and the text is elided to whatever
    // width remains.
    const QRect stateRect(nameRect.right() + 12, top.top(),
                          std::max(0, top.right() - amountsWidth - 16 - nameRect.right() - 12),
                          top.height());
    painter->drawText(stateRect, Qt::AlignLeft | Qt::AlignVCenter,
                      stateMetrics.elidedText(index.data(BudgetListModel::StateTextRole).toString(),
                                              Qt::ElideRight, stateRect.width()));

    // Bottom line: the bar and p.
    const QString pct = QString::number(index.data(BudgetListModel::PctRole).toInt()) + "%";
    const int pctWidth = 44;
    // The bar sits 18 px above the bottom, indented 20 px like the name. It leaves 44 px for the
    // percentage plus an 8 px gap.
    const QRect bar(r.left() + 20, r.bottom() - 18, r.width() - 20 - pctWidth - 8, 6);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme->color(t.surfaceSunken));
    painter->drawRoundedRect(bar, 3, 3);
    // BarPctRole is clamped to 0–100, while PctRole is printed as it is. A budget 130% spent
    // therefore fills the whole bar and still reads 130%.
    const int fill =
        bar.width() * std::clamp(index.data(BudgetListModel::BarPctRole).toInt(), 0, 100) / 100;
    if (fill > 0) {
        // Over rows fill the bar in the negative colour; all other rows use the row's mark colour.
        painter->setBrush(state == ledger::BudgetState::Over ? theme->color(t.negative) : mark);
        painter->drawRoundedRect(QRect(bar.left(), bar.top(), fill, bar.height()), 3, 3);
    }
    painter->setPen(stateColor(*theme, state));
    paintTabular(*painter, QRect(r.right() - pctWidth, bar.center().y() - 9, pctWidth, 18), pct,
                 Qt::AlignRight);
    painter->restore();
}

QSize BudgetDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {320, kRowHeight};
}

BudgetListView::BudgetListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new BudgetDelegate(this));
    setMouseTracking(true);
    // The view has no scrollbars: the list grows to the height of its rows, and the page around it
    // does the scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFrameShape(QFrame::NoFrame);
    setCursor(Qt::PointingHandCursor);
}

// The height is rows × 64 + 4, so three rows give 196 px. With no model the list counts as 0 rows.
QSize BudgetListView::sizeHint() const {
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    return {320, rows * kRowHeight + 4};
}

// Call this after every model change, because a fixed height is not recomputed when the row count
// changes.
void BudgetListView::fitRows() {
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

// When there is a current row, Enter opens the budget's card and Shift+Enter opens its spending.
// All other keys keep the default handling.
void BudgetListView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        if (event->modifiers() & Qt::ShiftModifier) {
            Q_EMIT spendingRequested(currentIndex().row());
        } else {
            Q_EMIT openRequested(currentIndex().row());
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void BudgetListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first, so the selection and current index are updated before either
    // signal is emitted.
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        return;
    }
    // A release inside the amounts area of the row under the cursor asks for the spending; a
    // release anywhere else on the row opens the card.
    if (BudgetDelegate::spendingRect(visualRect(index)).contains(event->position().toPoint())) {
        Q_EMIT spendingRequested(index.row());
    } else {
        Q_EMIT openRequested(index.row());
    }
}

}  // namespace zorvik::ui
