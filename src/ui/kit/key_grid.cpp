/*
 * Shows a wrapping grid of keys, one cell each, in one of two modes: palette colours drawn as
 * circles, or registry icons tinted with the palette colour set by setColorId. setKeys fills the
 * model from key and name pairs; the key goes in KeyRole and the name serves as tooltip and spoken
 * text. The view emits picked with the key when the current cell changes, but setKeys and
 * setCurrentKey raise quiet_ so their own changes emit nothing. The free functions build the key
 * lists from the ledger's icon groups and colour pairs.
 */
#include "ui/kit/key_grid.h"

#include <QPainter>

#include "ledger/category_style.h"
#include "ledger/counterparty.h"
#include "ledger/palette.h"
#include "ui/kit/text.h"
#include "ui/theme/registry_icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

constexpr int kCell = 36;
constexpr int kSwatch = 30;

// Turns a palette colour string into a QColor.
QColor hex(std::string_view value) {
    return QColor(QString::fromLatin1(value.data(), static_cast<int>(value.size())));
}

// False when no theme exists; otherwise selects the dark palette variant whenever the theme
// resolves to dark.
bool dark() {
    const Theme* theme = Theme::instance();
    return theme != nullptr && theme->resolved() == appcore::ResolvedTheme::Dark;
}

QString fromView(std::string_view v) {
    return QString::fromUtf8(v.data(), static_cast<int>(v.size()));
}

}  // namespace

KeyGrid::KeyGrid(Mode mode, QWidget* parent) : QListView(parent), mode_(mode) {
    model_ = new QStandardItemModel(this);
    setModel(model_);
    setItemDelegate(new KeyGridDelegate(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    // Colour swatches sit edge to edge. Icon cells keep 2 pixels apart, which sizeHint counts as 4
    // per cell.
    setSpacing(mode == Mode::Colors ? 0 : 2);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // The height is fixed from sizeHint to show visibleRows_ rows, and further keys scroll
    // vertically.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

void KeyGrid::setKeys(const std::vector<std::pair<QString, QString>>& keysAndNames) {
    // quiet_ is raised before clear(), so current-row changes during the rebuild emit no picked.
    quiet_ = true;
    model_->clear();
    for (const auto& [key, name] : keysAndNames) {
        auto* item = new QStandardItem(name);
        item->setData(key, KeyRole);
        item->setData(name, Qt::AccessibleTextRole);
        item->setToolTip(name);
        item->setEditable(false);
        model_->appendRow(item);
    }
    quiet_ = false;
    updateGeometry();
}

QString KeyGrid::currentKey() const {
    return currentIndex().data(KeyRole).toString();
}

// Only the first exact KeyRole match is taken, and an unknown key leaves the current cell as it
// was. Either way no picked is emitted.
void KeyGrid::setCurrentKey(const QString& key) {
    const auto found = model_->match(model_->index(0, 0), KeyRole, key, 1, Qt::MatchExactly);
    quiet_ = true;
    if (!found.isEmpty()) {
        setCurrentIndex(found.front());
        scrollTo(found.front());
    }
    quiet_ = false;
}

void KeyGrid::setColorId(const QString& colorId) {
    colorId_ = colorId;
    viewport()->update();
}

void KeyGrid::setVisibleRows(int rows) {
    // Kept to at least one row, and the fixed height follows at once.
    visibleRows_ = std::max(1, rows);
    setFixedHeight(sizeHint().height());
}

QSize KeyGrid::sizeHint() const {
    // An icon cell counts 36 plus 4 of spacing and a swatch counts 30, eight cells wide. With 3
    // visible rows, icons give 320 by 124 and colours give 240 by 94.
    const int cell = mode_ == Mode::Colors ? kSwatch : kCell + 4;
    return {cell * 8, visibleRows_ * cell + 4};
}

void KeyGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // The selection is forced onto the current cell, so the delegate's Selected state follows
    // keyboard moves too.
    if (current.isValid()) {
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    }
    if (!quiet_ && current.isValid()) {
        Q_EMIT picked(current.data(KeyRole).toString());
    }
}

KeyGridDelegate::KeyGridDelegate(KeyGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

QSize KeyGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Colours are fewer and smaller: the twelve fit on one line of a drawer.
    return grid_->mode() == KeyGrid::Mode::Colors ? QSize(kSwatch, kSwatch) : QSize(kCell, kCell);
}

void KeyGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const Theme* theme = Theme::instance();
    if (theme == nullptr) {
        return;
    }
    const auto& t = theme->tokens();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(2, 2, -2, -2);
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = (option.state & QStyle::State_HasFocus) && grid_->hasFocus();
    const bool enabled = grid_->isEnabled();
    const QString key = index.data(KeyGrid::KeyRole).toString();
    // Colour mode draws the key itself as a swatch; icon mode tints every icon with the colour set
    // by setColorId.
    if (grid_->mode() == KeyGrid::Mode::Colors) {
        const auto pair = ledger::paletteColor(key.toStdString(), dark());
        painter->setPen(QPen(hex(pair.ink), 1.5));
        painter->setBrush(hex(pair.tint));
        // A disabled grid dims its swatches to 35% opacity, except the selected one.
        painter->setOpacity(enabled || selected ? 1.0 : 0.35);
        painter->drawEllipse(QRectF(r).adjusted(4, 4, -4, -4));
        if (selected) {
            painter->setBrush(Qt::NoBrush);
            // The selection ring uses the accent only while the grid has focus.
            painter->setPen(QPen(theme->color(focused ? t.accent : t.ink), 2));
            painter->drawEllipse(QRectF(r).adjusted(1, 1, -1, -1));
        }
    } else {
        const auto pair = ledger::paletteColor(grid_->colorId().toStdString(), dark());
        // The selected icon sits on a tile in the chosen colour's tint, outlined in accent while
        // focused; a hovered icon gets the sunken surface instead.
        if (selected) {
            painter->setPen(focused ? QPen(theme->color(t.accent), 2) : Qt::NoPen);
            painter->setBrush(hex(pair.tint));
            painter->drawRoundedRect(QRectF(r), 8, 8);
        } else if (option.state & QStyle::State_MouseOver) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(theme->color(t.surfaceSunken));
            painter->drawRoundedRect(QRectF(r), 8, 8);
        }
        const QColor ink = selected ? hex(pair.ink) : theme->color(t.inkMuted);
        // The 18-pixel icon is centred on the cell, shifted one pixel right and down.
        painter->drawPixmap(r.center().x() - 9 + 1, r.center().y() - 9 + 1,
                            registryIconPixmap(key.toStdString(), ink, 18));
    }
    painter->restore();
}

// Each icon is named by its group's translated name and its key: a group name G and a key k give
// "G · k", which is used as tooltip and spoken text.
std::vector<std::pair<QString, QString>> categoryIconKeys() {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& group : ledger::categoryIconGroups()) {
        const QString groupName = text(group.nameKey);
        for (const auto key : group.keys) {
            out.emplace_back(fromView(key), groupName + QStringLiteral(" · ") + fromView(key));
        }
    }
    return out;
}

// Built the same way as categoryIconKeys, from the counterparty icon groups.
std::vector<std::pair<QString, QString>> counterpartyIconKeys() {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& group : ledger::counterpartyIconGroups()) {
        const QString groupName = text(group.nameKey);
        for (const auto key : group.keys) {
            out.emplace_back(fromView(key), groupName + QStringLiteral(" · ") + fromView(key));
        }
    }
    return out;
}

// Colour keys are palette ids, each named by its translated name.
std::vector<std::pair<QString, QString>> paletteKeys() {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& color : ledger::colorPairs()) {
        out.emplace_back(fromView(color.id), text(color.nameKey));
    }
    return out;
}

}  // namespace zorvik::ui
