/*
 * Builds the cashback screen of one book: a header with a "new rule" button, an introduction card
 * for a book without rules, and one card per group of rules, each with an optional balance line,
 * an "add" button when the group has an account, and a list of its rules. setData stores the book
 * id and calls reload, which reads the screen from the store through the shell and passes the
 * result to present only if no newer read has started since. present replaces every group card,
 * chains the tab order from "new rule" through each card's add button and list, and emits
 * shownChanged.
 */
#include "ui/screens/cashback/cashback_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ledger/money.h"
#include "ui/kit/text.h"
#include "ui/screens/cashback/cashback_list.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

CashbackScreen::CashbackScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this) {
    setObjectName("cashbackScreen");
    page_.eyebrow->setText(text("cashback.eyebrow"));
    page_.title->setText(text("cashback.title"));
    newRule_ = new QPushButton(text("cashback.new"), this);
    newRule_->setObjectName("cashbackNew");
    newRule_->setProperty("role", "primary");
    newRule_->setAccessibleName(newRule_->text());
    newRule_->setCursor(Qt::PointingHandCursor);
    page_.actions->addWidget(newRule_);
    // Opens the new-rule drawer with no account; the "add" button of a group card passes its
    // account instead.
    connect(newRule_, &QPushButton::clicked, this, [this] { shell_.openDrawer("new-cashback"); });

    // The introduction of a book without rules.
    intro_ = makeCard(this);
    intro_->setObjectName("card");
    auto* introColumn = new QVBoxLayout(intro_);
    introColumn->setContentsMargins(32, 28, 32, 28);
    introColumn->setSpacing(12);
    auto* introTitle = makeLabel(text("cashback.empty.title"), "title", intro_);
    introColumn->addWidget(introTitle);
    introColumn->addWidget(makeLabel(text("cashback.empty.text"), "muted", intro_));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(16);
    // Three tiles, each read from the keys cashback.empty.tile1 to tile3 with a ".title" and a
    // ".text" suffix.
    for (int i = 1; i <= 3; ++i) {
        auto* tile = new QFrame(intro_);
        tile->setObjectName("card");
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(4);
        const std::string stem = "cashback.empty.tile" + std::to_string(i);
        column->addWidget(makeLabel(text(stem + ".title"), "section", tile));
        column->addWidget(makeLabel(text(stem + ".text"), "faint", tile));
        // The stretch takes any height a tile has beyond its text, so both labels stay at its top.
        column->addStretch(1);
        // Equal stretch factors let the three tiles share the row's spare width evenly.
        tiles->addWidget(tile, 1);
    }
    introColumn->addLayout(tiles);
    introAction_ = new QPushButton(text("cashback.empty.action"), intro_);
    introAction_->setObjectName("cashbackIntroAction");
    introAction_->setProperty("role", "primary");
    introAction_->setAccessibleName(introAction_->text());
    introAction_->setCursor(Qt::PointingHandCursor);
    introColumn->addWidget(introAction_, 0, Qt::AlignLeft);
    connect(introAction_, &QPushButton::clicked, this,
            [this] { shell_.openDrawer("new-cashback"); });
    // Stays hidden until present shows it for a result with no rules, so nothing of it appears
    // before the first read.
    intro_->hide();
    page_.body->addWidget(intro_);

    groups_ = new QWidget(this);
    groupsColumn_ = new QVBoxLayout(groups_);
    groupsColumn_->setContentsMargins(0, 0, 0, 0);
    groupsColumn_->setSpacing(16);
    page_.body->addWidget(groups_);
    // Only the link to the introduction's button is set here; present chains the group cards on
    // from the "new rule" button.
    setTabOrder(newRule_, introAction_);
}

void CashbackScreen::setData(const appcore::ScreenData& data) {
    bookId_ = data.book.id;
    reload();
}

void CashbackScreen::reload() {
    // Without a book there is nothing to read, and the generation is left as it is.
    if (bookId_.empty()) {
        return;
    }
    // Each read takes a new number: if reads 1 and 2 are running and 1 finishes last, its 1 no
    // longer equals generation_ (2), so its result is dropped.
    const std::uint64_t generation = ++generation_;
    shell_.read(
        this,
        [bookId = bookId_](db::Store& store) {
            return ledger::loadCashbackScreen(store.db(), bookId, store.now());
        },
        [this, generation](ledger::CashbackScreen screen) {
            if (generation == generation_) {
                present(std::move(screen));
            }
        },
        i18n::t("cashback.action.load"));
}

void CashbackScreen::present(ledger::CashbackScreen screen) {
    shown_ = std::move(screen);
    // Set by the first result that is presented and never cleared.
    loaded_ = true;
    page_.subtitle->setText(qs(shown_.subtitle));
    // Exactly one of the introduction and the group cards is visible.
    intro_->setVisible(shown_.empty);
    groups_->setVisible(!shown_.empty);

    // Cards are rebuilt: there is one per account that has rules, a handful at most.
    while (QLayoutItem* item = groupsColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->deleteLater();
        }
        delete item;
    }
    // Cleared together with the cards, so lists() only ever holds the lists of the result now
    // shown.
    lists_.clear();
    // The tab chain starts at "new rule" and runs through each card's add button (if any) and then
    // its list.
    QWidget* previous = newRule_;
    for (const auto& group : shown_.groups) {
        auto* card = makeCard(groups_);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(24, 16, 24, 12);
        column->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->setSpacing(12);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto* title = makeLabel(qs(group.title), "section", card);
        title->setWordWrap(false);
        titles->addWidget(title);
        // The balance line needs both the amount and the currency; a group with only one of them
        // gets none.
        if (group.balanceMinor && group.currency) {
            auto* balance = makeLabel(text("cashback.card.balance",
                                           {{"amount", ledger::formatMoneyWithSymbol(
                                                           *group.balanceMinor, *group.currency)}}),
                                      "muted", card);
            balance->setWordWrap(false);
            titles->addWidget(balance);
        }
        header->addLayout(titles, 1);
        // Only groups tied to an account get the button that opens the new-rule drawer for that
        // account.
        if (group.accountId) {
            auto* add = new QPushButton(text("cashback.card.add"), card);
            add->setProperty("role", "ghost");
            add->setAccessibleName(add->text() + QStringLiteral(": ") + qs(group.title));
            add->setCursor(Qt::PointingHandCursor);
            // Without a theme instance the button keeps its text and gets no icon.
            if (const Theme* theme = Theme::instance()) {
                add->setIcon(icon("plus", theme->color(theme->tokens().inkMuted), 16));
            }
            // Converted and captured by value, since group belongs to shown_, which the next
            // present replaces.
            const QString accountId = qs(*group.accountId);
            connect(add, &QPushButton::clicked, this, [this, accountId] {
                shell_.openDrawer("new-cashback", {{"accountId", accountId}});
            });
            header->addWidget(add, 0, Qt::AlignTop);
            setTabOrder(previous, add);
            previous = add;
        }
        column->addLayout(header);
        // Parented to the card, so the model is destroyed with the card when present rebuilds.
        auto* model = new CashbackListModel(card);
        model->setRules(group.rules);
        auto* list = new CashbackListView(card);
        list->setModel(model);
        list->setAccessibleName(qs(group.title));
        list->fitRows();
        column->addWidget(list);
        // Maps the clicked row to its rule id through the model; rule() uses at(), so a row
        // outside the rules throws.
        connect(list, &CashbackListView::openRequested, this, [this, model](int row) {
            shell_.openDrawer("cashback", {{"id", qs(model->rule(row).rule.id)}});
        });
        setTabOrder(previous, list);
        previous = list;
        lists_.push_back(list);
        groupsColumn_->addWidget(card);
    }
    // Emitted after every presented result, with rules or without.
    Q_EMIT shownChanged();
}

void CashbackScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
