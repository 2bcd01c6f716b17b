#include "ui/screens/accounts/accounts_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/kit/account_list.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

AccountsScreen::AccountsScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this) {
    page_.title->setText(text("shell.accounts.title"));
    search_ = new QLineEdit(this);
    search_->setObjectName("accountsSearch");
    search_->setPlaceholderText(text("shell.accounts.search"));
    search_->setAccessibleName(text("shell.accounts.search"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(240);
    if (const Theme* theme = Theme::instance()) {
        search_->addAction(icon("search", theme->color(theme->tokens().inkFaint), 16),
                           QLineEdit::LeadingPosition);
    }
    newAccount_ = new QPushButton(text("shell.accounts.new"), this);
    newAccount_->setObjectName("accountsNew");
    newAccount_->setProperty("role", "primary");
    newAccount_->setAccessibleName(text("shell.accounts.new"));
    newAccount_->setCursor(Qt::PointingHandCursor);
    newAccount_->setVisible(Registry::instance().hasDrawer("new-account"));
    page_.actions->addWidget(search_);
    page_.actions->addWidget(newAccount_);
    connect(newAccount_, &QPushButton::clicked, this, [this] { shell_.openDrawer("new-account"); });
    connect(search_, &QLineEdit::textChanged, this, [this] { refilter(); });

    auto* card = makeCard(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 8, 24, 16);
    model_ = new AccountListModel(this);
    list_ = new AccountListView(card);
    list_->setObjectName("accountsList");
    list_->setAccessibleName(text("shell.accounts.title"));
    list_->setModel(model_);
    column->addWidget(list_);
    empty_ = makeLabel(text("shell.accounts.empty"), "muted", card);
    empty_->setContentsMargins(0, 16, 0, 8);
    column->addWidget(empty_);
    page_.body->addWidget(card);
    setTabOrder(search_, newAccount_);
    setTabOrder(newAccount_, list_);
}

void AccountsScreen::setData(const appcore::ScreenData& data) {
    data_ = data;
    page_.subtitle->setText(text("shell.accounts.subtitle", {{"count", data.activeAccountCount}}));
    refilter();
}

void AccountsScreen::refilter() {
    model_->setSections(data_.sections, true, search_->text().trimmed());
    list_->fitRows();
    const bool none = model_->rowCount() == 0;
    list_->setVisible(!none);
    empty_->setText(data_.activeAccountCount == 0 ? text("shell.home.empty")
                                                  : text("shell.accounts.empty"));
    empty_->setVisible(none);
}

QWidget* AccountsScreen::searchField() const {
    return search_;
}

void AccountsScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
