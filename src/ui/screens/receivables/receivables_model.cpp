/*
 * Shows receivables as a two-level tree: each top row is a counterparty and its children are the
 * plan lines held in that row's plans. An index's internal id records its level (0 for a top row,
 * parent row + 1 for a plan), and rowAt, planAt and parent decode it. The delegate reads the
 * model's custom roles to paint figures, overdue pill badges and action links, and lets a plan's
 * name run over the two owed columns. The view has no scrollbars and sizes its height to its
 * visible rows. fitRows fixes the column widths from the widest badge and link text in whatever
 * rows the model holds when it is called.
 */
#include "ui/screens/receivables/receivables_model.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTreeView>
#include <algorithm>

#include "ui/kit/money.h"
#include "ui/kit/text.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Children carry their parent's row + 1 in the internal id; top rows carry 0.
constexpr quintptr kTop = 0;

// Text inset of every cell, the same as the header's, so titles stand over their figures.
constexpr int kCellPadding = 12;
// Room around the text inside an overdue badge.
constexpr int kBadgePadding = 16;

// Takes the font by value, so the caller's font stays untouched. Painting and fitRows both use
// this 12 px Medium font for the action link, so the measured width matches the painted one.
QFont linkFont(QFont font) {
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

// The overdue pill's font, shared by paint and fitRows for the same reason as linkFont.
QFont badgeFont(QFont font) {
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

// A full reset, because every index's internal id is derived from row positions, and all of those
// become stale at once.
void ReceivablesModel::setRows(std::vector<appcore::ReceivablesRowText> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const appcore::ReceivablesRowText* ReceivablesModel::rowAt(const QModelIndex& index) const {
    if (!index.isValid()) {
        return nullptr;
    }
    // A top index names its own row; a plan names its counterparty through internalId - 1. For
    // example, the third plan of counterparty 4 has row 2 and internal id 5, so this resolves to
    // rows_[4].
    const std::size_t row =
        index.internalId() == kTop ? index.row() : static_cast<std::size_t>(index.internalId() - 1);
    // A row out of range gives null rather than a read past the vector.
    return row < rows_.size() ? &rows_[row] : nullptr;
}

const appcore::ReceivablePlanLine* ReceivablesModel::planAt(const QModelIndex& index) const {
    // Top indexes yield null here, so data() falls through to the counterparty roles; for a plan,
    // index.row() is its position inside its parent's plans.
    if (!index.isValid() || index.internalId() == kTop) {
        return nullptr;
    }
    const auto* row = rowAt(index);
    return row && index.row() < static_cast<int>(row->plans.size()) ? &row->plans[index.row()]
                                                                    : nullptr;
}

QModelIndex ReceivablesModel::index(int row, int column, const QModelIndex& parent) const {
    // ColumnCount bounds the columns at both levels.
    if (row < 0 || column < 0 || column >= ColumnCount) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(rows_.size()) ? createIndex(row, column, kTop)
                                                    : QModelIndex();
    }
    // Only a top row can be a parent; plans have no children, so any index asked for under a plan
    // is invalid.
    if (parent.internalId() != kTop || parent.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const auto& plans = rows_[parent.row()].plans;
    // Storing parent row + 1 keeps 0 free to mean "top row"; the first plan of counterparty 0 gets
    // id 1.
    return row < static_cast<int>(plans.size())
               ? createIndex(row, column, static_cast<quintptr>(parent.row() + 1))
               : QModelIndex();
}

QModelIndex ReceivablesModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kTop) {
        return {};
    }
    // The parent is rebuilt at column 0, the only column that rowCount lets have children.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kTop);
}

int ReceivablesModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(rows_.size());
    }
    // Plans have no children, and a top row has children only through its first column, so just
    // that column shows the expand control.
    if (parent.internalId() != kTop || parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(rows_[parent.row()].plans.size());
}

int ReceivablesModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant ReceivablesModel::data(const QModelIndex& index, int role) const {
    // Plan indexes are answered first; a role a plan does not handle returns empty instead of
    // falling through to the counterparty's values.
    if (const auto* plan = planAt(index)) {
        const int c = index.column();
        if (role == IsPlanRole) {
            return true;
        }
        if (role == IdRole) {
            return qs(plan->planId);
        }
        if (role == NegativeRole) {
            return plan->negative;
        }
        if (role == OverdueRole) {
            // A plan counts as overdue exactly when it has overdue text; a counterparty row
            // carries its own flag instead.
            return !plan->overdueText.empty();
        }
        if (role == DetailRole && c == Name) {
            return qs(plan->seriesText);
        }
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            switch (c) {
                case Name: {
                    // The plan's date comes first, then two spaces and the description when there
                    // is one.
                    QString head = qs(plan->date);
                    if (!plan->description.empty()) {
                        head += QStringLiteral("  ") + qs(plan->description);
                    }
                    return head;
                }
                case Net:
                    return qs(plan->amountText);
                case Due:
                    return qs(plan->overdueText);
                case Action:
                    // Plans and counterparties each get a fixed label for the action column, which
                    // the delegate paints as a link.
                    return text("receivables.plan.close");
                default:
                    return {};
            }
        }
        return {};
    }
    const auto* row = rowAt(index);
    if (row == nullptr) {
        return {};
    }
    switch (role) {
        case IsPlanRole:
            return false;
        case IdRole:
            return qs(row->counterpartyId);
        case NegativeRole:
            // Only the Net cell reports negative, so the two owed figures keep the normal ink even
            // when the balance is negative.
            return index.column() == Net && row->netNegative;
        case OverdueRole:
            return row->overdue;
        case Qt::ToolTipRole:
            // A long name is cut in its column; the whole of it is a hover away.
            return index.column() == Name ? QVariant(qs(row->name)) : QVariant();
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            switch (index.column()) {
                case Name:
                    return qs(row->name);
                case OwedToMe:
                    return qs(row->owedToMeText);
                case IOwe:
                    return qs(row->iOweText);
                case Net:
                    return qs(row->netText);
                case Due:
                    return qs(row->dueText);
                case Action:
                    return text("receivables.row.close");
                default:
                    return {};
            }
        default:
            return {};
    }
}

QVariant ReceivablesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) {
        // The counterparty title aligns left and every other title aligns right, over the
        // right-aligned figures beneath it.
        return QVariant::fromValue(section == Name ? (Qt::AlignLeft | Qt::AlignVCenter)
                                                   : (Qt::AlignRight | Qt::AlignVCenter));
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
        case Name:
            return text("receivables.column.counterparty");
        case OwedToMe:
            return text("receivables.column.owed-to-me");
        case IOwe:
            return text("receivables.column.i-owe");
        case Net:
            return text("receivables.column.net");
        case Due:
            return text("receivables.column.due");
        default:
            // The action column and any unknown section have an empty title.
            return QString();
    }
}

void ReceivablesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const Theme* theme = Theme::instance();
    // Without a theme there are no colour tokens, so the cell is drawn by the default delegate.
    if (theme == nullptr) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const auto& t = theme->tokens();
    const bool plan = index.data(ReceivablesModel::IsPlanRole).toBool();
    QRect cell = option.rect;
    if (plan) {
        // A plan has no figures in the two "owed" columns: its date and description run
        // on over them instead of being cut beside empty cells.
        if (index.column() == ReceivablesModel::OwedToMe ||
            index.column() == ReceivablesModel::IOwe) {
            // Nothing is drawn in these cells, not even the hover fill; the widened name cell
            // paints over them.
            return;
        }
        if (index.column() == ReceivablesModel::Name) {
            if (const auto* view = qobject_cast<const QTreeView*>(option.widget)) {
                // With the owed columns at their fixed 116 px each, a plan's name cell grows by
                // 232 px.
                cell.setRight(cell.right() +
                              view->header()->sectionSize(ReceivablesModel::OwedToMe) +
                              view->header()->sectionSize(ReceivablesModel::IOwe));
            }
        }
    }
    // save/restore brackets the pen, brush, font and hint changes, so the next cell starts from
    // the view's state.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        painter->fillRect(cell, theme->color(t.surfaceSunken));
    }
    const bool negative = index.data(ReceivablesModel::NegativeRole).toBool();
    const bool overdue = index.data(ReceivablesModel::OverdueRole).toBool();
    const QString value = index.data(Qt::DisplayRole).toString();
    const QRect r = cell.adjusted(kCellPadding, 0, -kCellPadding, 0);
    QFont font = option.font;
    // Plans use 13 px text, a pixel smaller than counterparty rows.
    font.setPixelSize(plan ? 13 : 14);
    painter->setFont(font);
    switch (index.column()) {
        case ReceivablesModel::Name: {
            const QString detail = index.data(ReceivablesModel::DetailRole).toString();
            if (!plan) {
                font.setWeight(QFont::Medium);
                painter->setFont(font);
            }
            painter->setPen(theme->color(t.ink));
            QRect top = r;
            // Only plans supply a detail. With one, the main text takes the upper half and the
            // detail the lower half; without one, the text is centred over the whole cell height.
            if (!detail.isEmpty()) {
                top.setBottom(r.center().y());
            }
            const QFontMetrics metrics(font);
            painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(value, Qt::ElideRight, r.width()));
            if (!detail.isEmpty()) {
                QFont small = font;
                small.setPixelSize(11);
                painter->setFont(small);
                painter->setPen(theme->color(t.inkMuted));
                QRect bottom = r;
                bottom.setTop(r.center().y());
                painter->drawText(
                    bottom, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(small).elidedText(detail, Qt::ElideRight, r.width()));
            }
            break;
        }
        case ReceivablesModel::OwedToMe:
        case ReceivablesModel::IOwe:
        case ReceivablesModel::Net:
            // The dash is the placeholder for an empty figure and is drawn faint; otherwise
            // negative figures get the negative colour.
            painter->setPen(theme->color(value == QStringLiteral("—") ? t.inkFaint
                                         : negative                   ? t.negative
                                                                      : t.ink));
            paintTabular(*painter, r, value, Qt::AlignRight);
            break;
        case ReceivablesModel::Due:
            if (overdue && !value.isEmpty()) {
                const QFont badge = badgeFont(font);
                const QFontMetrics metrics(badge);
                // The pill is the text's advance plus 16 px. For example, a 60 px text makes a 76
                // px pill, 22 px tall, centred vertically and ending at the right inset.
                const int w = metrics.horizontalAdvance(value) + kBadgePadding;
                const QRect pill(r.right() - w, r.center().y() - 11, w, 22);
                painter->setPen(Qt::NoPen);
                painter->setBrush(theme->color(t.errorSurface));
                // A radius of 11, half the pill's height, makes its ends fully round.
                painter->drawRoundedRect(pill, 11, 11);
                painter->setFont(badge);
                painter->setPen(theme->color(t.errorInk));
                painter->drawText(pill, Qt::AlignCenter, value);
            } else {
                painter->setPen(theme->color(value == QStringLiteral("—") ? t.inkFaint : t.ink));
                painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, value);
            }
            break;
        case ReceivablesModel::Action: {
            const QFont link = linkFont(font);
            painter->setFont(link);
            painter->setPen(theme->color(t.accent));
            painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter,
                              QFontMetrics(link).elidedText(value, Qt::ElideRight, r.width()));
            break;
        }
        default:
            break;
    }
    if (!plan && index.column() == ReceivablesModel::Name) {
        painter->setPen(theme->color(t.line));
    }
    painter->restore();
}

// Rows have fixed heights, 48 px for a counterparty and 44 px for a plan; only the width comes
// from the base delegate.
QSize ReceivablesDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const bool plan = index.data(ReceivablesModel::IsPlanRole).toBool();
    return {QStyledItemDelegate::sizeHint(option, index).width(), plan ? 44 : 48};
}

ReceivablesView::ReceivablesView(QWidget* parent) : QTreeView(parent) {
    setItemDelegate(new ReceivablesDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // With both scrollbars off and AdjustToContents, the view is meant to be as tall as sizeHint
    // reports, so the rows are never scrolled inside it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Plans and counterparties differ in height, so uniform row heights would mis-size one of
    // them.
    setUniformRowHeights(false);
    setMouseTracking(true);
    setAllColumnsShowFocus(true);
    // Expansion is not toggled on double-click.
    setExpandsOnDoubleClick(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header()->setMinimumSectionSize(72);
}

QSize ReceivablesView::sizeHint() const {
    // The height sums the header, if shown, and every row that indexBelow reaches, which walks
    // expanded plans and skips collapsed ones. For example, a 32 px header, two counterparties and
    // one open plan give 32 + 48 + 48 + 44 + 4 = 176.
    int height = header()->isVisible() ? header()->sizeHint().height() : 0;
    for (QModelIndex i = model() ? model()->index(0, 0) : QModelIndex(); i.isValid();
         i = indexBelow(i)) {
        height += rowHeight(i);
    }
    return {QTreeView::sizeHint().width(), height + 4};
}

void ReceivablesView::fitRows() {
    if (model() != nullptr) {
        // The widest overdue badge of any row, shown or folded, sets the due column, so a
        // badge never lies over the figure beside it.
        const QFontMetrics metrics(badgeFont(font()));
        const QFontMetrics linkMetrics(linkFont(font()));
        int widestBadge = 0;
        int widestAction = 0;
        // The lambda receives itself as self, so it can recurse into children, which a lambda
        // cannot do by its own name. It walks the model, so folded plans are measured too.
        const auto measure = [&](const QModelIndex& parent, const auto& self) -> void {
            for (int row = 0; row < model()->rowCount(parent); ++row) {
                const QModelIndex due = model()->index(row, ReceivablesModel::Due, parent);
                if (due.data(ReceivablesModel::OverdueRole).toBool()) {
                    widestBadge =
                        std::max(widestBadge,
                                 metrics.horizontalAdvance(due.data(Qt::DisplayRole).toString()));
                }
                widestAction = std::max(
                    widestAction,
                    linkMetrics.horizontalAdvance(
                        model()->index(row, ReceivablesModel::Action, parent).data().toString()));
                const QModelIndex name = model()->index(row, ReceivablesModel::Name, parent);
                if (model()->hasChildren(name)) {
                    self(name, self);
                }
            }
        };
        measure(QModelIndex(), measure);
        // The name column stretches to take whatever width the fixed columns leave.
        header()->setSectionResizeMode(ReceivablesModel::Name, QHeaderView::Stretch);
        for (int c = ReceivablesModel::OwedToMe; c < ReceivablesModel::ColumnCount; ++c) {
            header()->setSectionResizeMode(c, QHeaderView::Fixed);
            // Figures need about 110 px; the badges and links as much as their texts; the
            // name takes the rest.
            int width = c == ReceivablesModel::Action ? 176 : 116;
            if (c == ReceivablesModel::Due && widestBadge > 0) {
                // A badge needs its text plus its own 16 px and the 12 px cell inset on each side.
                // For example, a 100 px badge text gives 100 + 16 + 24 = 140, which beats the 116
                // default.
                width = std::max(width, widestBadge + kBadgePadding + 2 * kCellPadding);
            }
            if (c == ReceivablesModel::Action) {
                // The link needs its text plus both insets. For example, a 170 px link gives 194,
                // which beats the 176 default.
                width = std::max(width, widestAction + 2 * kCellPadding);
            }
            header()->resizeSection(c, width);
        }
    }
    // Runs even without a model, so the layout asks again for sizeHint.
    updateGeometry();
}

}  // namespace zorvik::ui
