#include "ui/screens/receivables/receivables_model.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/money.h"
#include "ui/kit/text.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Children carry their parent's row + 1 in the internal id; top rows carry 0.
constexpr quintptr kTop = 0;

}  // namespace

void ReceivablesModel::setRows(std::vector<appcore::ReceivablesRowText> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const appcore::ReceivablesRowText* ReceivablesModel::rowAt(const QModelIndex& index) const {
    if (!index.isValid()) {
        return nullptr;
    }
    const std::size_t row =
        index.internalId() == kTop ? index.row() : static_cast<std::size_t>(index.internalId() - 1);
    return row < rows_.size() ? &rows_[row] : nullptr;
}

const appcore::ReceivablePlanLine* ReceivablesModel::planAt(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == kTop) {
        return nullptr;
    }
    const auto* row = rowAt(index);
    return row && index.row() < static_cast<int>(row->plans.size()) ? &row->plans[index.row()]
                                                                    : nullptr;
}

QModelIndex ReceivablesModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount) {
        return {};
    }
    if (!parent.isValid()) {
        return row < static_cast<int>(rows_.size()) ? createIndex(row, column, kTop)
                                                    : QModelIndex();
    }
    if (parent.internalId() != kTop || parent.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const auto& plans = rows_[parent.row()].plans;
    return row < static_cast<int>(plans.size())
               ? createIndex(row, column, static_cast<quintptr>(parent.row() + 1))
               : QModelIndex();
}

QModelIndex ReceivablesModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kTop) {
        return {};
    }
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kTop);
}

int ReceivablesModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(rows_.size());
    }
    if (parent.internalId() != kTop || parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(rows_[parent.row()].plans.size());
}

int ReceivablesModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant ReceivablesModel::data(const QModelIndex& index, int role) const {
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
            return !plan->overdueText.empty();
        }
        if (role == DetailRole && c == Name) {
            return qs(plan->seriesText);
        }
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            switch (c) {
                case Name: {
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
            return index.column() == Net && row->netNegative;
        case OverdueRole:
            return row->overdue;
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
            return QString();
    }
}

void ReceivablesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const Theme* theme = Theme::instance();
    if (theme == nullptr) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const auto& t = theme->tokens();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        painter->fillRect(option.rect, theme->color(t.surfaceSunken));
    }
    const bool plan = index.data(ReceivablesModel::IsPlanRole).toBool();
    const bool negative = index.data(ReceivablesModel::NegativeRole).toBool();
    const bool overdue = index.data(ReceivablesModel::OverdueRole).toBool();
    const QString value = index.data(Qt::DisplayRole).toString();
    const QRect r = option.rect.adjusted(8, 0, -8, 0);
    QFont font = option.font;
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
            painter->setPen(theme->color(value == QStringLiteral("—") ? t.inkFaint
                                         : negative                   ? t.negative
                                                                      : t.ink));
            paintTabular(*painter, r, value, Qt::AlignRight);
            break;
        case ReceivablesModel::Due:
            if (overdue && !value.isEmpty()) {
                QFont badge = font;
                badge.setPixelSize(12);
                badge.setWeight(QFont::DemiBold);
                const QFontMetrics metrics(badge);
                const int w = metrics.horizontalAdvance(value) + 16;
                const QRect pill(r.right() - w, r.center().y() - 11, w, 22);
                painter->setPen(Qt::NoPen);
                painter->setBrush(theme->color(t.errorSurface));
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
            QFont link = font;
            link.setPixelSize(12);
            link.setWeight(QFont::Medium);
            painter->setFont(link);
            painter->setPen(theme->color(t.accent));
            painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter,
                              QFontMetrics(link).elidedText(value, Qt::ElideLeft, r.width()));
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

QSize ReceivablesDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const bool plan = index.data(ReceivablesModel::IsPlanRole).toBool();
    return {QStyledItemDelegate::sizeHint(option, index).width(), plan ? 44 : 48};
}

ReceivablesView::ReceivablesView(QWidget* parent) : QTreeView(parent) {
    setItemDelegate(new ReceivablesDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setUniformRowHeights(false);
    setMouseTracking(true);
    setAllColumnsShowFocus(true);
    setExpandsOnDoubleClick(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header()->setMinimumSectionSize(72);
}

QSize ReceivablesView::sizeHint() const {
    int height = header()->isVisible() ? header()->sizeHint().height() : 0;
    for (QModelIndex i = model() ? model()->index(0, 0) : QModelIndex(); i.isValid();
         i = indexBelow(i)) {
        height += rowHeight(i);
    }
    return {QTreeView::sizeHint().width(), height + 4};
}

void ReceivablesView::fitRows() {
    if (model() != nullptr) {
        header()->setSectionResizeMode(ReceivablesModel::Name, QHeaderView::Stretch);
        for (int c = ReceivablesModel::OwedToMe; c < ReceivablesModel::ColumnCount; ++c) {
            header()->setSectionResizeMode(c, QHeaderView::Fixed);
            // Figures and the due badge need about 110 px; the name takes the rest.
            header()->resizeSection(c, c == ReceivablesModel::Action ? 176 : 116);
        }
    }
    updateGeometry();
}

}  // namespace zorvik::ui
