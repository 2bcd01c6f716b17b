/*
 * Builds the drawer form for a new account (name, kind, currency, opening balance) and submits it
 * as a ledger write. The constructor lays out captioned fields, filters the balance as it is
 * typed, and wires cancel to close the drawer and create to submit(). submit() checks the name and
 * parses the balance into minor units, then passes a ledger::NewAccount to the shell's background
 * write. busy_ and the disabled create button block a second submit until the write's callback
 * runs; that callback closes the drawer only when the write reported no error.
 */
#include "ui/drawers/new_account/new_account_drawer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "appcore/first_book.h"
#include "appcore/screen_data.h"
#include "ledger/account.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

NewAccountDrawer::NewAccountDrawer(ShellApi& shell, QWidget* parent)
    : Drawer(parent), shell_(shell) {
    setObjectName("newAccountDrawer");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Each input gets a muted caption above it, the same text as its accessible name, and 8 px of
    // spacing below.
    auto field = [&](const char* key, QWidget* input) {
        column->addWidget(makeLabel(text(key), "muted", this));
        input->setAccessibleName(text(key));
        column->addWidget(input);
        column->addSpacing(8);
    };
    name_ = new QLineEdit(this);
    name_->setObjectName("newAccountName");
    name_->setPlaceholderText(text("shell.newAccount.placeholder.name"));
    name_->setMaxLength(120);
    field("shell.newAccount.field.name", name_);

    kind_ = new QComboBox(this);
    kind_->setObjectName("newAccountKind");
    for (const auto& kind : ledger::kAccountKinds) {
        kind_->addItem(qs(appcore::accountKindLabel(kind.kind)), qs(std::string(kind.kind)));
    }
    // Preselects the "card" kind; if no item carries that data, findData gives -1 and the combo is
    // left with no current item.
    kind_->setCurrentIndex(kind_->findData("card"));
    field("shell.newAccount.field.kind", kind_);

    currency_ = new QComboBox(this);
    currency_->setObjectName("newAccountCurrency");
    for (const auto& code : appcore::onboardingCurrencies()) {
        currency_->addItem(qs(code) + QStringLiteral(" · ") + text("onboarding.currency." + code),
                           qs(code));
    }
    // Before book data exist, the first listed currency stays current; once they exist, the book's
    // default currency is selected, and a code missing from the list clears the selection.
    if (const auto* data = shell_.data()) {
        currency_->setCurrentIndex(currency_->findData(qs(data->book.defaultCurrency)));
    }
    field("shell.newAccount.field.currency", currency_);

    balance_ = new QLineEdit(this);
    balance_->setObjectName("newAccountBalance");
    balance_->setPlaceholderText(QStringLiteral("0,00"));
    balance_->setAlignment(Qt::AlignRight);
    field("shell.newAccount.field.balance", balance_);
    // textEdited fires only on user edits, so the setText below does not re-enter this lambda; the
    // text is replaced only when the filter actually dropped characters.
    connect(balance_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString cleaned = qs(ledger::filterAmountInput(typed.toStdString()));
        if (cleaned != typed) {
            balance_->setText(cleaned);
        }
    });

    error_ = makeLabel({}, "muted", this);
    error_->setObjectName("newAccountError");
    error_->hide();
    column->addWidget(error_);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(text("shell.newAccount.cancel"), this);
    cancel_->setObjectName("newAccountCancel");
    cancel_->setAccessibleName(cancel_->text());
    create_ = new QPushButton(text("shell.newAccount.create"), this);
    create_->setObjectName("newAccountCreate");
    create_->setProperty("role", "primary");
    create_->setAccessibleName(create_->text());
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(create_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { shell_.closeDrawer(); });
    connect(create_, &QPushButton::clicked, this, &NewAccountDrawer::submit);
    setTabOrder(name_, kind_);
    setTabOrder(kind_, currency_);
    setTabOrder(currency_, balance_);
    setTabOrder(balance_, cancel_);
    setTabOrder(cancel_, create_);
}

QString NewAccountDrawer::title() const {
    return text("shell.newAccount.title");
}

QWidget* NewAccountDrawer::firstField() const {
    return name_;
}

void NewAccountDrawer::submit() {
    if (busy_) {
        return;
    }
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        error_->setText(text("shell.newAccount.error.name"));
        error_->show();
        name_->setFocus();
        return;
    }
    // An empty or whitespace-only balance means an opening balance of 0; any other text must pass
    // parseMoney, and a throw shows the amount error and returns focus to the field.
    std::int64_t initial = 0;
    const std::string typed = balance_->text().toStdString();
    if (!ledger::trimMoneyWhitespace(typed).empty()) {
        try {
            initial = ledger::parseMoney(typed);
        } catch (const std::exception&) {
            error_->setText(text("shell.newAccount.error.amount"));
            error_->show();
            balance_->setFocus();
            return;
        }
    }
    // Without loaded book data there is no book id, so the submit ends quietly without an error.
    const auto* data = shell_.data();
    if (data == nullptr) {
        return;
    }
    ledger::NewAccount input;
    input.bookId = data->book.id;
    input.name = name.toStdString();
    input.kind = kind_->currentData().toString().toStdString();
    input.currency = currency_->currentData().toString().toStdString();
    input.initialBalanceMinor = initial;
    // Set before the write starts so that repeated clicks or submit() calls return at the busy_
    // check until the callback clears it.
    busy_ = true;
    create_->setEnabled(false);
    error_->hide();
    // The callback reaches the drawer only through QPointer: if the drawer was destroyed before
    // the write finished, self is null and nothing is touched.
    ShellApi& shell = shell_;
    QPointer<NewAccountDrawer> self(this);
    shell.write(
        [input](db::Store& store) { ledger::createAccount(store.db(), store.ctx(), input); },
        i18n::t("shell.newAccount.action"),
        [self, &shell](std::exception_ptr error) {
            if (!self) {
                return;
            }
            self->busy_ = false;
            self->create_->setEnabled(true);
            // On failure the drawer stays open with the typed values and an enabled button, so the
            // user can try again.
            if (!error) {
                shell.closeDrawer();
            }
        });
}

}  // namespace zorvik::ui
