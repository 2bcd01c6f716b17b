/*
 * Shows accounts as one flat list of kind headers and account cards, drawn by a custom delegate
 * and reordered by drag and drop. The model flattens the sections into rows_, leaving out cards
 * whose names miss the filter and sections left with no cards. data exposes each row's fields
 * through custom roles. The delegate paints headers as small capital text, and cards with a colour
 * badge, balance, name, subtitle and an optional credit bar. A drop never changes the model
 * itself: dropMimeData works out a target kind and the following account id and emits
 * moveRequested, so the order only changes when the caller feeds in new sections. The view sizes
 * itself to fit all its rows and shows no scroll bars.
 */
#include "ui/screens/accounts/account_board.h"

#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include "ledger/palette.h"
#include "ui/kit/money.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// This MIME type marks account drags. canDropMimeData rejects any drop that lacks it.
constexpr auto kMime = "application/x-zorvik-account";
constexpr int kHeaderHeight = 40;
constexpr int kCardHeight = 60;
// A card with credit data is taller than a plain card, to fit the usage bar and the text line
// under it.
constexpr int kCreditHeight = 96;

}  // namespace

// Turns an account kind into an icon name. card and credit share one icon, and any unknown kind,
// including an empty one, gets the wallet icon.
QString accountKindIcon(const QString& kind) {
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

void AccountBoardModel::setSections(const std::vector<appcore::AccountKindSection>& sections,
                                    const QString& filter) {
    // Every call rebuilds the whole list in one model reset, so views drop their current index and
    // selection.
    beginResetModel();
    rows_.clear();
    for (const auto& section : sections) {
        std::vector<Row> cards;
        for (const auto& card : section.cards) {
            // The filter is a case-insensitive substring match on the card name. An empty filter
            // keeps every card.
            if (!filter.isEmpty() && !qs(card.name).contains(filter, Qt::CaseInsensitive)) {
                continue;
            }
            cards.push_back({false, qs(section.kind), qs(card.name), card});
        }
        // A header is added only when at least one of its cards survives the filter, so every
        // header row is followed by a card. For example, sections A{a1,a2} and B{b1} become the
        // rows [A header, a1, a2, B header, b1].
        if (cards.empty()) {
            continue;
        }
        // A header row carries a default-constructed card, so its id and balance are empty.
        rows_.push_back({true, qs(section.kind), qs(section.title), {}});
        rows_.insert(rows_.end(), cards.begin(), cards.end());
    }
    endResetModel();
}

int AccountBoardModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: no row has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AccountBoardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const auto& card = row.card;
    switch (role) {
        case Qt::DisplayRole:
            // Shows the section title on a header row and the account name on a card row.
            return row.title;
        case Qt::AccessibleTextRole:
            if (row.header) {
                return row.title;
            }
            // A screen reader hears the name, the balance and, for credit accounts, the usage
            // text, separated by commas.
            return row.title + QStringLiteral(", ") + qs(card.balanceText) +
                   (card.credit ? QStringLiteral(", ") + qs(card.credit->text) : QString());
        case HeaderRole:
            return row.header;
        case IdRole:
            return qs(card.id);
        case KindRole:
            return row.kind;
        case SubtitleRole:
            // The subtitle is the kind label, followed by " · " and the currency badge when the
            // card has one.
            return card.currencyBadge.empty() ? qs(card.kindLabel)
                                              : qs(card.kindLabel + " · " + card.currencyBadge);
        case BalanceRole:
            return qs(card.balanceText);
        case NegativeRole:
            return card.negative;
        case ColorRole:
            return qs(card.color);
        case CreditStateRole:
            return card.credit ? qs(card.credit->state) : QString();
        case CreditFillRole:
            return card.credit ? card.credit->fillPct : 0;
        case CreditTextRole:
            return card.credit ? qs(card.credit->text) : QString();
        case CreditDetailRole:
            return card.credit ? qs(card.credit->detail) : QString();
        default:
            return {};
    }
}

// The invalid index stands for the empty space around the rows, and it accepts drops so that a
// drop past the last row still lands. Headers can be neither selected nor dragged.
Qt::ItemFlags AccountBoardModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    return rows_[static_cast<std::size_t>(index.row())].header
               ? Qt::ItemIsEnabled
               : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList AccountBoardModel::mimeTypes() const {
    return {QString::fromLatin1(kMime)};
}

// The drag carries the id of the first non-header index, encoded as UTF-8. If only headers were
// picked, no MIME data is made.
QMimeData* AccountBoardModel::mimeData(const QModelIndexList& indexes) const {
    for (const auto& index : indexes) {
        if (index.isValid() && !index.data(HeaderRole).toBool()) {
            auto* mime = new QMimeData;
            mime->setData(QString::fromLatin1(kMime), index.data(IdRole).toString().toUtf8());
            return mime;
        }
    }
    return nullptr;
}

Qt::DropActions AccountBoardModel::supportedDropActions() const {
    return Qt::MoveAction;
}

Qt::DropActions AccountBoardModel::supportedDragActions() const {
    return Qt::MoveAction;
}

bool AccountBoardModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                        const QModelIndex&) const {
    // Drops onto an empty board are refused, since dropTarget would have no group to place them
    // in.
    return data != nullptr && data->hasFormat(QString::fromLatin1(kMime)) && !rows_.empty();
}

// Returns the kind the dropped account moves into and the id of the card it goes before. An empty
// id means the end of that kind's group. With the rows [A header, a1, a2, B header, b1], row 2
// gives (A, a2), row 3 gives (A, ""), row 0 gives (A, a1), and row -1 or row 5 gives (B, "").
std::pair<QString, QString> AccountBoardModel::dropTarget(int row) const {
    const int count = static_cast<int>(rows_.size());
    if (count == 0) {
        return {};
    }
    if (row < 0 || row >= count) {
        return {rows_.back().kind, QString()};
    }
    const Row& at = rows_[static_cast<std::size_t>(row)];
    if (!at.header) {
        return {at.kind, qs(at.card.id)};
    }
    // Before a group's header: the end of the group above, or the top of the first group.
    if (row == 0) {
        // rows_[1] is always a card here, because a header row is never the last row.
        return {at.kind, count > 1 ? qs(rows_[1].card.id) : QString()};
    }
    return {rows_[static_cast<std::size_t>(row - 1)].kind, QString()};
}

bool AccountBoardModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                     int column, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    const QString id = QString::fromUtf8(data->data(QString::fromLatin1(kMime)));
    // With no row between items but a valid parent, the account was dropped onto an item, so it
    // goes before that item.
    int before = row;
    if (before < 0 && parent.isValid()) {
        before = parent.row();
    }
    auto [kind, beforeId] = dropTarget(before);
    // Dropping an account just before itself is not a move.
    if (beforeId == id) {
        return false;
    }
    Q_EMIT moveRequested(id, kind, beforeId);
    // The result is false even after the signal. With a move action, a true result would let the
    // view remove the dragged row itself, while this model only changes through setSections.
    return false;
}

void AccountBoardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const Theme* theme = Theme::instance();
    // Without a theme, nothing is drawn and the row stays blank.
    if (theme == nullptr) {
        return;
    }
    const auto& t = theme->tokens();
    const bool dark = theme->resolved() == appcore::ResolvedTheme::Dark;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    QFont font = option.font;
    if (index.data(AccountBoardModel::HeaderRole).toBool()) {
        font.setPixelSize(11);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(theme->color(t.inkFaint));
        // The header text is pushed 14 px down, so it sits in the lower part of its 40 px row,
        // close to the cards below it.
        painter->drawText(r.adjusted(4, 14, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString().toUpper());
        painter->restore();
        return;
    }
    // A 3 px inset at the top and bottom leaves a 6 px gap between neighbouring cards.
    const QRect box = r.adjusted(0, 3, 0, -3);
    painter->setPen(QPen(theme->color(t.line), 1));
    // Hover and selection share the same sunken fill.
    painter->setBrush(theme->color(option.state & (QStyle::State_MouseOver | QStyle::State_Selected)
                                       ? t.surfaceSunken
                                       : t.surface));
    // The half-pixel inset puts the 1 px border on whole device pixels.
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(theme->color(t.accent), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 8, 8);
    }
    const QRect inner = box.adjusted(14, 0, -16, 0);
    // The top band is kCardHeight - 6 = 54 px tall. The credit bar and its text line go below it.
    const QRect top(inner.left(), inner.top(), inner.width(), kCardHeight - 6);
    // Colour badge with the kind's icon.
    const auto pair = ledger::paletteColor(
        index.data(AccountBoardModel::ColorRole).toString().toStdString(), dark);
    // The 32 px badge is centred vertically in the band. The 18 px icon sits 7 px inside the
    // badge, so 7 + 18 + 7 = 32 centres it.
    const QRect badge(top.left(), top.center().y() - 16, 32, 32);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(QString::fromLatin1(pair.tint.data(), int(pair.tint.size()))));
    painter->drawRoundedRect(badge, 8, 8);
    painter->drawPixmap(
        badge.left() + 7, badge.top() + 7,
        iconPixmap(accountKindIcon(index.data(AccountBoardModel::KindRole).toString()),
                   QColor(QString::fromLatin1(pair.ink.data(), int(pair.ink.size()))), 18));
    // Balance.
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    const bool negative = index.data(AccountBoardModel::NegativeRole).toBool();
    painter->setPen(theme->color(negative ? t.negative : t.ink));
    const QString balance = index.data(AccountBoardModel::BalanceRole).toString();
    // The balance width is measured first, so the name column can stop 24 px short of it.
    const int balanceWidth = tabularWidth(font, balance);
    paintTabular(*painter, top, balance, Qt::AlignRight);
    // Name and kind.
    const QRect texts = top.adjusted(44, 8, -(balanceWidth + 24), -8);
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(theme->color(t.ink));
    // The name is drawn bottom-aligned in the upper half of the column and the subtitle
    // top-aligned in the lower half. Both are elided to the column's width.
    painter->drawText(
        texts.adjusted(0, 0, 0, -texts.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
        QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, texts.width()));
    font.setWeight(QFont::Normal);
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(theme->color(t.inkMuted));
    painter->drawText(
        texts.adjusted(0, texts.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
        QFontMetrics(font).elidedText(index.data(AccountBoardModel::SubtitleRole).toString(),
                                      Qt::ElideRight, texts.width()));
    // Credit usage: the bar, the usage text and the used / limit line.
    const QString state = index.data(AccountBoardModel::CreditStateRole).toString();
    if (!state.isEmpty()) {
        // The bar lines up with the text column, starting 44 px in, and runs just below the top
        // band.
        const QRect bar(inner.left() + 44, top.bottom() + 2, inner.width() - 44, 6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme->color(t.surfaceSunken));
        painter->drawRoundedRect(bar, 3, 3);
        const int fill = index.data(AccountBoardModel::CreditFillRole).toInt();
        QColor fillColor = theme->color(t.positive);
        // "warn" uses the warning ink and "high" and "over" the negative colour. Any other
        // non-empty state, such as "ok", stays positive.
        if (state == "warn") {
            fillColor = theme->color(t.warningInk);
        } else if (state == "high" || state == "over") {
            fillColor = theme->color(t.negative);
        }
        // A non-zero fill is at least 6 px wide, so its rounded ends still show. For example, 1%
        // of a 300 px bar is 3 px, which is drawn as 6 px.
        if (fill > 0) {
            painter->setBrush(fillColor);
            painter->drawRoundedRect(
                QRect(bar.left(), bar.top(), std::max(6, bar.width() * fill / 100), bar.height()),
                3, 3);
        }
        const QRect line(bar.left(), bar.bottom() + 6, bar.width(), 18);
        // For "ok" the usage text is muted. Other states draw it in the bar's fill colour.
        painter->setPen(state == "ok" ? theme->color(t.inkMuted) : fillColor);
        const QString detail = index.data(AccountBoardModel::CreditDetailRole).toString();
        // The detail is drawn at its full width on the right. The usage text is elided to what is
        // left, minus a 16 px gap.
        const int detailWidth = QFontMetrics(font).horizontalAdvance(detail);
        painter->drawText(
            line.adjusted(0, 0, -(detailWidth + 16), 0), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(index.data(AccountBoardModel::CreditTextRole).toString(),
                                          Qt::ElideRight, line.width() - detailWidth - 16));
        painter->setPen(theme->color(t.inkMuted));
        painter->drawText(line, Qt::AlignRight | Qt::AlignVCenter, detail);
    }
    painter->restore();
}

QSize AccountBoardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (index.data(AccountBoardModel::HeaderRole).toBool()) {
        return {240, kHeaderHeight};
    }
    // A header row is 40 px tall, a plain card 66 px and a card with credit data 96 px. The width
    // of 240 is only nominal, since the list view stretches rows to its own width.
    return {240, index.data(AccountBoardModel::CreditStateRole).toString().isEmpty()
                     ? kCardHeight + 6
                     : kCreditHeight};
}

AccountBoardView::AccountBoardView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new AccountBoardDelegate(this));
    setMouseTracking(true);
    // With no scroll bars, the view shows every row at the fixed height that fitRows sets.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // The drop itself goes to the model's dropMimeData, which turns it into moveRequested.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setUniformItemSizes(false);
}

QSize AccountBoardView::sizeHint() const {
    int height = 0;
    if (model() != nullptr) {
        for (int row = 0; row < model()->rowCount(); ++row) {
            height += sizeHintForRow(row);
        }
    }
    // The height is the sum of every row's height, at least 8 px, plus 4 px.
    return {240, std::max(height, 8) + 4};
}

void AccountBoardView::fitRows() {
    // Callers run this again after the rows change. Otherwise the fixed height still fits the old
    // rows and cards get cut off or leave blank space.
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

}  // namespace zorvik::ui
