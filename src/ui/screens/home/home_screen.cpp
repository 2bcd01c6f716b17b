/*
 * Builds the home screen: a card with the total balance and a card with the book's accounts,
 * listed through an account list model. The constructor lays out every widget once; setData only
 * fills them from the screen data, so it can run again for each book or result without rebuilding
 * anything.
 */
#include "ui/screens/home/home_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/kit/account_list.h"
#include "ui/kit/money.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

HomeScreen::HomeScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this) {
    newAccount_ = new QPushButton(text("shell.accounts.new"), this);
    newAccount_->setObjectName("homeNewAccount");
    newAccount_->setProperty("role", "primary");
    newAccount_->setAccessibleName(text("shell.accounts.new"));
    newAccount_->setCursor(Qt::PointingHandCursor);
    // Shown only when the registry has a "new-account" drawer for the button to open.
    newAccount_->setVisible(Registry::instance().hasDrawer("new-account"));
    page_.actions->addWidget(newAccount_);
    connect(newAccount_, &QPushButton::clicked, this, [this] { shell_.openDrawer("new-account"); });

    // The total balance card.
    auto* totalCard = makeCard(this);
    auto* totalColumn = new QVBoxLayout(totalCard);
    totalColumn->setContentsMargins(24, 20, 24, 20);
    totalColumn->setSpacing(4);
    auto* totalLabel = makeLabel(text("shell.home.total"), "muted", totalCard);
    total_ = new MoneyLabel(totalCard);
    total_->setObjectName("homeTotal");
    total_->setPixelSize(34);
    totalHint_ = makeLabel({}, "faint", totalCard);
    totalColumn->addWidget(totalLabel);
    totalColumn->addWidget(total_, 0, Qt::AlignLeft);
    totalColumn->addWidget(totalHint_);
    page_.body->addWidget(totalCard);

    // The accounts card.
    auto* accountsCard = makeCard(this);
    auto* accountsColumn = new QVBoxLayout(accountsCard);
    accountsColumn->setContentsMargins(24, 16, 24, 16);
    accountsColumn->setSpacing(8);
    auto* accountsHeader = new QHBoxLayout;
    accountsHeader->addWidget(makeLabel(text("shell.home.accounts"), "section", accountsCard), 1);
    allAccounts_ = new QPushButton(text("shell.home.allAccounts"), accountsCard);
    allAccounts_->setObjectName("homeAllAccounts");
    allAccounts_->setProperty("role", "ghost");
    allAccounts_->setAccessibleName(text("shell.home.allAccounts"));
    allAccounts_->setCursor(Qt::PointingHandCursor);
    // Likewise hidden when the registry has no "accounts" screen to go to.
    allAccounts_->setVisible(Registry::instance().hasScreen("accounts"));
    connect(allAccounts_, &QPushButton::clicked, this, [this] { shell_.navigate("accounts"); });
    accountsHeader->addWidget(allAccounts_);
    accountsColumn->addLayout(accountsHeader);
    // The model is parented to the screen, while its list belongs to the accounts card.
    model_ = new AccountListModel(this);
    list_ = new AccountListView(accountsCard);
    list_->setObjectName("homeAccounts");
    list_->setAccessibleName(text("shell.home.accounts"));
    list_->setModel(model_);
    accountsColumn->addWidget(list_);
    empty_ = makeLabel(text("shell.home.empty"), "muted", accountsCard);
    accountsColumn->addWidget(empty_);
    page_.body->addWidget(accountsCard);
    // Focus runs from "new account" to "all accounts" and then into the list.
    setTabOrder(newAccount_, allAccounts_);
    setTabOrder(allAccounts_, list_);
}

void HomeScreen::setData(const appcore::ScreenData& data) {
    // Only a book kind that maps to "business" gets the business eyebrow; every other kind gets
    // the personal one.
    const bool business = ledger::bookKindOf(data.book.kind) == "business";
    page_.eyebrow->setText(
        text(business ? "shell.home.eyebrow.business" : "shell.home.eyebrow.personal").toUpper());
    page_.title->setText(qs(data.book.name));
    page_.subtitle->setText(qs(data.bookCardHint));
    total_->setAmount(qs(data.totalBalanceText), data.totalNegative);
    // The active account count is put into the hint's text.
    totalHint_->setText(text("shell.accounts.subtitle", {{"count", data.activeAccountCount}}));
    model_->setSections(data.sections, false);
    // Called after the sections are set, so the list is fitted to the new rows.
    list_->fitRows();
    // The list and the empty label are shown in turn: a count of 0 hides the list and shows the
    // empty text.
    list_->setVisible(data.activeAccountCount > 0);
    empty_->setVisible(data.activeAccountCount == 0);
}

void HomeScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
