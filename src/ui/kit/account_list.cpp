/*
 * Builds a flat list model from account sections, with or without header rows and with an optional
 * name filter, and paints every row itself. Header rows are small upper-case titles; account rows
 * show a kind badge, name, kind label and a right-aligned balance. The delegate reads each row
 * only through the model's roles, so data() is the one link between the two. AccountListView is as
 * tall as the sum of its row heights. That fixed height is applied only in fitRows, which must run
 * again after the model changes.
 */
#include "ui/kit/account_list.h"

#include <QPainter>

#include "ui/kit/money.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Card and credit share one icon; any other kind, the empty string included, falls back to
// "wallet".
QString kindIcon(const std::string& kind) {
    if (kind == "cash") {
        return "cash";
    }
    if (kind == "card" || kind == "credit") {
        return "credit-card";
    }
    if (kind == "bank") {
        return "building-bank";
    }
    if (kind == "savings") {
        return "pig-money";
    }
    if (kind == "virtual") {
        return "sparkles";
    }
    if (kind == "investment") {
        return "chart-line";
    }
    return "wallet";
}

}  // namespace

// The whole rebuild sits inside one model reset, so views drop their selection and reread every
// row.
void AccountListModel::setSections(const std::vector<appcore::AccountSection>& sections,
                                   bool headers, const QString& filter) {
    beginResetModel();
    rows_.clear();
    for (const auto& section : sections) {
        std::vector<Row> accounts;
        for (const auto& account : section.accounts) {
            // The filter is a case-insensitive substring match on the account name; an empty
            // filter keeps everything.
            if (!filter.isEmpty() && !qs(account.name).contains(filter, Qt::CaseInsensitive)) {
                continue;
            }
            accounts.push_back({false, qs(account.name), account});
        }
        // A section left with no accounts is skipped entirely, header included. Example: with
        // filter "sa", sections Cash{Wallet} and Savings{Safe box} yield only the Savings header
        // and Safe box.
        if (accounts.empty()) {
            continue;
        }
        if (headers) {
            // Header rows carry a default account, so the account roles return empty or false
            // values for them.
            rows_.push_back({true, qs(section.title), {}});
        }
        rows_.insert(rows_.end(), accounts.begin(), accounts.end());
    }
    endResetModel();
}

int AccountListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children, which keeps the model flat.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AccountListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return row.title;
        case Qt::AccessibleTextRole:
            // Screen readers hear an account's name followed by its balance; a header is read as
            // its title alone.
            return row.header ? row.title
                              : row.title + QStringLiteral(", ") + qs(row.account.balanceText);
        case HeaderRole:
            return row.header;
        case KindRole:
            return qs(row.account.kind);
        case KindLabelRole:
            return qs(row.account.kindLabel);
        case BalanceRole:
            return qs(row.account.balanceText);
        case NegativeRole:
            return row.account.negative;
        default:
            return {};
    }
}

Qt::ItemFlags AccountListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Headers stay enabled but not selectable, so a selection can only land on an account.
    return rows_[static_cast<std::size_t>(index.row())].header
               ? Qt::ItemIsEnabled
               : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void AccountDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const Theme* theme = Theme::instance();
    // Without a theme, nothing is painted, not even the header text.
    if (theme == nullptr) {
        return;
    }
    const auto& t = theme->tokens();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    QFont font = option.font;
    if (index.data(AccountListModel::HeaderRole).toBool()) {
        font.setPixelSize(11);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(theme->color(t.inkFaint));
        // The header text sits in the lower part of its 36-pixel row, 12 pixels below the top, to
        // leave space above each section.
        painter->drawText(r.adjusted(0, 12, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString().toUpper());
        painter->restore();
        return;
    }
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme->color(t.surfaceSunken));
        // The hover or selection backdrop reaches 8 pixels past the row on each side and keeps 1
        // pixel clear at the top and bottom.
        painter->drawRoundedRect(r.adjusted(-8, 1, 8, -1), 6, 6);
    }
    // Kind badge.
    const QRect badge(r.left(), r.center().y() - 16, 32, 32);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme->color(t.accentSoft));
    painter->drawRoundedRect(badge, 8, 8);
    // The icon is 18 pixels wide inside a 32-pixel badge, so the 7-pixel offset centres it: (32 -
    // 18) / 2 = 7.
    painter->drawPixmap(
        badge.left() + 7, badge.top() + 7,
        iconPixmap(kindIcon(index.data(AccountListModel::KindRole).toString().toStdString()),
                   theme->color(t.accent), 18));
    // Balance, right-aligned in tabular figures.
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    const bool negative = index.data(AccountListModel::NegativeRole).toBool();
    painter->setPen(theme->color(negative ? t.negative : t.ink));
    const QString balance = index.data(AccountListModel::BalanceRole).toString();
    // The balance is measured and drawn before the name so its width can bound the text column.
    const int balanceWidth = tabularWidth(font, balance);
    paintTabular(*painter, r.adjusted(0, 0, -4, 0), balance, Qt::AlignRight);
    // Name and kind.
    const QRect texts = r.adjusted(44, 6, -(balanceWidth + 24), -6);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(theme->color(t.ink));
    const QFontMetrics nameMetrics(font);
    // The name fills the upper half, aligned to its bottom; the kind label below starts 2 pixels
    // past the middle.
    painter->drawText(
        texts.adjusted(0, 0, 0, -texts.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
        nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, texts.width()));
    font.setWeight(QFont::Normal);
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(theme->color(t.inkMuted));
    painter->drawText(texts.adjusted(0, texts.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      index.data(AccountListModel::KindLabelRole).toString());
    painter->restore();
}

QSize AccountDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // The width of 240 is only nominal; the view stretches the rows across its own width.
    return {240, index.data(AccountListModel::HeaderRole).toBool() ? 36 : 52};
}

AccountListView::AccountListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new AccountDelegate(this));
    // Mouse tracking is what delivers the hover state that paint highlights.
    setMouseTracking(true);
    // Scrollbars are off because the view grows to fit all its rows instead of scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFrameShape(QFrame::NoFrame);
}

QSize AccountListView::sizeHint() const {
    int height = 0;
    if (model() != nullptr) {
        for (int row = 0; row < model()->rowCount(); ++row) {
            height += sizeHintForRow(row);
        }
    }
    // Example: one header and two accounts give 36 + 52 + 52 = 140, so 144; an empty list still
    // asks for 8 + 4 = 12.
    return {240, std::max(height, 8) + 4};
}

void AccountListView::fitRows() {
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

}  // namespace zorvik::ui
