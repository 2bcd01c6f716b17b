/*
 * Builds the fixed-width navigation column: a brand row, a clickable book card, and one checkable
 * nav button per entry in an exclusive group, with main entries above a stretch and bottom entries
 * below it. The card and buttons only emit signals (bookCardClicked, and navigateRequested with
 * the screen id), so the shell decides what happens. setCurrent and setData both end in
 * refreshIcons, which recolours each entry icon by its checked state and repaints the card's
 * avatar and chevron from the theme, reaching into the card's own widgets and kind.
 */
#include "ui/shell/sidebar.h"

#include "ui/kit/eliding_label.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/text.h"
#include "ui/shell/shell_api.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

BookCard::BookCard(QWidget* parent) : QFrame(parent) {
    setObjectName("bookCard");
    // Strong focus lets the card take focus by Tab or click, so keyPressEvent receives Enter and
    // Space.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 10, 10);
    row->setSpacing(10);
    avatar_ = new QLabel(this);
    avatar_->setFixedSize(32, 32);
    avatar_->setAlignment(Qt::AlignCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // A long name ends in "…" with the whole name in the tooltip, never cut mid-letter.
    name_ = new ElidingLabel(this);
    name_->setProperty("role", "bookName");
    name_->setObjectName("bookCardName");
    hint_ = new ElidingLabel(this);
    hint_->setProperty("role", "faint");
    hint_->setObjectName("bookCardHint");
    texts->addWidget(name_);
    texts->addWidget(hint_);
    chevron_ = new QLabel(this);
    chevron_->setFixedSize(16, 16);
    row->addWidget(avatar_);
    row->addLayout(texts, 1);
    row->addWidget(chevron_);
}

// The kind is only stored here; the avatar that depends on it is drawn by Sidebar::refreshIcons,
// which setData calls right after.
void BookCard::setBook(const QString& name, const QString& hint, const QString& kind) {
    kind_ = kind;
    name_->setFullText(name);
    hint_->setFullText(hint);
    setAccessibleName(text("shell.bookCard.aria", {{"name", name.toStdString()}}));
    setAccessibleDescription(hint);
    setToolTip(name);
}

QString BookCard::hint() const {
    return hint_->fullText();
}

QString BookCard::name() const {
    return name_->fullText();
}

// Any mouse button emits on press rather than release.
void BookCard::mousePressEvent(QMouseEvent*) {
    Q_EMIT clicked();
}

// Enter, Return and Space act as a click; other keys go to QFrame so focus movement still works.
void BookCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

Sidebar::Sidebar(const appcore::Navigation& navigation, QWidget* parent) : QWidget(parent) {
    setObjectName("sidebar");
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(248);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(8);
    brandIcon_ = new QLabel(this);
    // The brand icon is set once here, not in refreshIcons, so it keeps the icon it had when the
    // sidebar was built.
    brandIcon_->setPixmap(applicationIcon().pixmap(24, 24));
    brandIcon_->setFixedSize(24, 24);
    auto* brandName = makeLabel(QStringLiteral("zorvik"), "brand", this);
    brandName->setWordWrap(false);
    brand->addWidget(brandIcon_);
    brand->addWidget(brandName, 1);
    column->addLayout(brand);
    column->addSpacing(12);

    card_ = new BookCard(this);
    column->addWidget(card_);
    column->addSpacing(16);
    connect(card_, &BookCard::clicked, this, &Sidebar::bookCardClicked);

    // Exclusive: checking one entry unchecks the previously checked one.
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    auto* caption = makeLabel(text("shell.nav.caption"), "eyebrow", this);
    // Uppercasing is applied after translation, to whatever text the key yields.
    caption->setText(caption->text().toUpper());
    caption->setContentsMargins(10, 0, 0, 4);
    column->addWidget(caption);
    addEntries(column, navigation.main);
    column->addStretch(1);
    addEntries(column, navigation.bottom);
    refreshIcons();
}

// A registered screen's non-empty icon overrides the entry's own icon name. The chosen name is
// kept per screen id so refreshIcons can recolour it later.
void Sidebar::addEntries(QVBoxLayout* layout, const std::vector<appcore::NavEntry>& entries) {
    const Registry& registry = Registry::instance();
    for (const auto& entry : entries) {
        auto* button = new QPushButton(text(entry.labelKey), this);
        button->setObjectName(QString::fromStdString("nav-" + entry.screen));
        button->setProperty("role", "nav");
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(text(entry.labelKey));
        button->setIconSize(QSize(18, 18));
        QString iconName = QString::fromStdString(entry.icon);
        if (const ScreenEntry* screen = registry.screen(entry.screen)) {
            if (!screen->icon.isEmpty()) {
                iconName = screen->icon;
            }
        }
        icons_[entry.screen] = iconName;
        group_->addButton(button);
        entries_[entry.screen] = button;
        layout->addWidget(button);
        const std::string id = entry.screen;
        // The id is copied per entry so each button emits its own screen id.
        connect(button, &QPushButton::clicked, this, [this, id] { Q_EMIT navigateRequested(id); });
    }
}

void Sidebar::setCurrent(const std::string& screen) {
    if (auto it = entries_.find(screen); it != entries_.end()) {
        it->second->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        // A screen without an entry (the books) highlights none rather than the last one.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
    // Repaints so the newly checked button takes the accent colour and the previous one returns to
    // the muted ink.
    refreshIcons();
}

void Sidebar::setData(const appcore::ScreenData& data) {
    card_->setBook(qs(data.book.name), qs(data.bookCardHint),
                   qs(ledger::bookKindOf(data.book.kind)));
    refreshIcons();
}

QPushButton* Sidebar::entry(const std::string& screen) const {
    auto it = entries_.find(screen);
    return it == entries_.end() ? nullptr : it->second;
}

void Sidebar::refreshIcons() {
    // Without a theme nothing is painted, so the constructor's call leaves icons empty until a
    // later refresh.
    const Theme* theme = Theme::instance();
    if (theme == nullptr) {
        return;
    }
    const auto& t = theme->tokens();
    for (const auto& [id, button] : entries_) {
        const bool current = button->isChecked();
        button->setIcon(icon(icons_[id], theme->color(current ? t.accent : t.inkMuted)));
    }
    // Only the kind "business" gets the briefcase; any other kind, empty included, gets the book.
    const bool business = card_->kind_ == "business";
    // A 64×64 pixmap at device pixel ratio 2 gives a 32×32 logical avatar, and the painter below
    // works in logical units.
    QPixmap avatar(QSize(32, 32) * 2);
    avatar.setDevicePixelRatio(2);
    avatar.fill(Qt::transparent);
    {
        QPainter painter(&avatar);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme->color(t.accentSoft));
        painter.drawRoundedRect(QRectF(0, 0, 32, 32), 8, 8);
        // An 18 px icon at (7, 7) leaves 7 px on each side: 7 + 18 + 7 = 32.
        painter.drawPixmap(QPointF(7, 7),
                           iconPixmap(business ? "briefcase" : "book", theme->color(t.accent), 18));
    }
    card_->avatar_->setPixmap(avatar);
    card_->chevron_->setPixmap(iconPixmap("selector", theme->color(t.inkFaint), 16));
}

}  // namespace zorvik::ui
