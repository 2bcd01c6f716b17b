/*
 * Supplies the model, the painter and the view for a list of cashback rules. CashbackListModel
 * keeps ledger::CashbackRuleView values, which setRules replaces all at once, and converts their
 * fields to Qt types per role. CashbackDelegate paints a 52 px row: a mark, the title, badge pills
 * and the percentage at the right. CashbackListView makes itself as tall as its rows and emits
 * openRequested with the row number on Enter or a left click. Its fitRows must follow every
 * setRules so the height matches the row count.
 */
#include "ui/screens/cashback/cashback_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ledger/palette.h"
#include "ui/kit/money.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Both sizeHints use this value, so painted rows and the view's height stay consistent.
constexpr int kRowHeight = 52;

// Builds the colour from the string's data and size, without needing a terminating character.
QColor hex(std::string_view value) {
    return QColor(QString::fromUtf8(value.data(), static_cast<int>(value.size())));
}

}  // namespace

void CashbackListModel::setRules(std::vector<ledger::CashbackRuleView> rules) {
    beginResetModel();
    rules_ = std::move(rules);
    endResetModel();
}

int CashbackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rules_.size());
}

QVariant CashbackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const ledger::CashbackRuleView& v = rules_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return qs(v.title);
        // The accessible text joins the title, the percentage and every badge, separated by
        // commas.
        case Qt::AccessibleTextRole: {
            QString out = qs(v.title) + QStringLiteral(", ") + qs(v.pctText);
            for (const auto& b : v.badges) {
                out += QStringLiteral(", ") + qs(b.text);
            }
            return out;
        }
        case IdRole:
            return qs(v.rule.id);
        case PctRole:
            return qs(v.pctText);
        case BadgesRole: {
            QStringList badges;
            for (const auto& b : v.badges) {
                badges << qs(b.text);
            }
            return badges;
        }
        case ColorRole:
            return qs(v.style.color);
        case CounterpartyRole:
            // This flag decides which mark paint draws: a person icon for a counterparty,
            // otherwise the category's initial.
            return v.isCounterparty;
        default:
            return {};
    }
}

void CashbackDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const Theme* theme = Theme::instance();
    if (theme == nullptr) {
        return;
    }
    const auto& t = theme->tokens();
    const bool dark = theme->resolved() == appcore::ResolvedTheme::Dark;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme->color(t.surfaceSunken));
        painter->drawRoundedRect(r.adjusted(-8, 1, 8, -1), 6, 6);
    }
    // The mark: the category's colours with its initial, or a person for a counterparty.
    const QRect mark(r.left(), r.center().y() - 16, 32, 32);
    const bool counterparty = index.data(CashbackListModel::CounterpartyRole).toBool();
    const QString title = index.data().toString();
    painter->setPen(Qt::NoPen);
    QFont font = option.font;
    // The 18 px icon is inset 7 px on each side, so 7 + 18 + 7 fills the 32 px mark exactly.
    if (counterparty) {
        painter->setBrush(theme->color(t.accentSoft));
        painter->drawRoundedRect(mark, 8, 8);
        painter->drawPixmap(mark.left() + 7, mark.top() + 7,
                            iconPixmap("user", theme->color(t.accent), 18));
    } else {
        // A category mark uses the palette tint as its background and the palette ink for its
        // initial. The first character is upper-cased, and an empty title draws no letter.
        const auto pair = ledger::paletteColor(
            index.data(CashbackListModel::ColorRole).toString().toStdString(), dark);
        painter->setBrush(hex(pair.tint));
        painter->drawRoundedRect(mark, 8, 8);
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(hex(pair.ink));
        painter->drawText(mark, Qt::AlignCenter, title.left(1).toUpper());
    }

    // The percentage at the right.
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    painter->setFont(font);
    painter->setPen(theme->color(t.ink));
    const QString pct = index.data(CashbackListModel::PctRole).toString();
    const int pctWidth = tabularWidth(font, pct);
    // The percentage is painted 4 px in from the right edge. Its measured width limits how far the
    // title and the badges may reach.
    paintTabular(*painter, r.adjusted(0, 0, -4, 0), pct, Qt::AlignRight);

    // Title, then the badges after it.
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(theme->color(t.ink));
    const QFontMetrics titleMetrics(font);
    int x = mark.right() + 12;
    // The title and the badges must stop 16 px before the percentage.
    const int right = r.right() - pctWidth - 16;
    // The title is elided to at least 40 px, even when less room is left.
    const QString shown = titleMetrics.elidedText(title, Qt::ElideRight, std::max(40, right - x));
    painter->drawText(QRect(x, r.top(), right - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      shown);
    // The badges begin 10 px after the end of the title as it was drawn, not after the title's
    // full width.
    x += titleMetrics.horizontalAdvance(shown) + 10;

    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    const QFontMetrics badgeMetrics(font);
    for (const QString& badge : index.data(CashbackListModel::BadgesRole).toStringList()) {
        const int w = badgeMetrics.horizontalAdvance(badge) + 12;
        // The first badge that would cross the limit ends the loop. It and every later badge are
        // dropped, even shorter ones that would fit.
        if (x + w > right) {
            break;
        }
        const QRect pill(x, r.center().y() - 10, w, 20);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme->color(t.surfaceSunken));
        painter->drawRoundedRect(pill, 10, 10);
        painter->setPen(theme->color(t.inkMuted));
        painter->drawText(pill, Qt::AlignCenter, badge);
        // Leaves a 6 px gap between pills.
        x += w + 6;
    }
    painter->restore();
}

QSize CashbackDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {320, kRowHeight};
}

CashbackListView::CashbackListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new CashbackDelegate(this));
    setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFrameShape(QFrame::NoFrame);
    setCursor(Qt::PointingHandCursor);
}

QSize CashbackListView::sizeHint() const {
    // The height is rows × 52 + 4, so five rules give 264 px. With no model the list counts as 0
    // rows.
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    return {320, rows * kRowHeight + 4};
}

void CashbackListView::fitRows() {
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void CashbackListView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        // Enter opens the current row; without a current row the key goes to the default handling.
        Q_EMIT openRequested(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void CashbackListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first, so the selection is updated before openRequested is emitted.
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        Q_EMIT openRequested(index.row());
    }
}

}  // namespace zorvik::ui
