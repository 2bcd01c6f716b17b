/*
 * Builds the side drawer that creates a new account or edits an existing one, with fields for
 * name, kind, currency, opening balance, credit limit and colour. The constructor lays out every
 * widget and wires the signals; for a non-empty id it marks the drawer busy and reads the account
 * asynchronously, and fill copies the result into the fields and into stored_, which then decides
 * between create and update. Edits pass through kindChanged (default colour, limit row, virtual
 * note) and updateRate (conversion-rate row, Save enablement). Saving goes submit → write, which
 * validates with checkAccountForm and then creates the account, shows a conversion preview for
 * confirmation, or writes the patch, while busy_ blocks re-entry during pending reads and writes.
 */
#include "ui/drawers/account/account_drawer.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "appcore/accounts_view.h"
#include "appcore/screen_data.h"
#include "ledger/currency.h"
#include "ledger/local_month.h"
#include "ledger/money.h"
#include "ledger/palette.h"
#include "ui/kit/text.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Formats a minor-unit amount with toDecimalString and swaps the dot for a comma to match the
// "0,00" placeholders; if toDecimalString yields "12.50", the field shows "12,50".
QString decimalText(std::int64_t minor) {
    QString text = qs(ledger::toDecimalString(minor));
    text.replace('.', ',');
    return text;
}

// Builds the QString from the view's explicit size, so the view need not be null-terminated.
QString sv(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// On each user edit, the typed text goes through filterAmountInput and is written back only when
// the cleaned text differs. textEdited is not emitted by setText, so the rewrite does not re-enter
// the handler.
void filterAmount(QLineEdit* field) {
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& typed) {
        const QString cleaned = qs(ledger::filterAmountInput(typed.toStdString()));
        if (cleaned != typed) {
            field->setText(cleaned);
        }
    });
}

}  // namespace

AccountDrawer::AccountDrawer(ShellApi& shell, const QString& accountId, QWidget* parent)
    : Drawer(parent), shell_(shell), accountId_(accountId) {
    // The object name tells a new-account drawer apart from an account card.
    setObjectName(accountId.isEmpty() ? "newAccountDrawer" : "accountDrawer");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto label = [&](const QString& caption, QWidget* parentWidget) {
        return makeLabel(caption, "muted", parentWidget);
    };
    // Adds the caption, gives the input the same accessible name, then adds the input and a 6px
    // gap. Balance and limit are laid out by hand below because each needs a hint line between the
    // input and the gap.
    auto field = [&](const char* key, QWidget* input) {
        column->addWidget(label(text(key), this));
        input->setAccessibleName(text(key));
        column->addWidget(input);
        column->addSpacing(6);
    };
    name_ = new QLineEdit(this);
    name_->setObjectName("accountName");
    name_->setPlaceholderText(text("accountForm.placeholder.name"));
    name_->setMaxLength(120);
    field("accountForm.field.name", name_);

    kind_ = new QComboBox(this);
    kind_->setObjectName("accountKind");
    for (const auto& kind : ledger::kAccountKinds) {
        kind_->addItem(qs(appcore::accountKindLabel(kind.kind)), sv(kind.kind));
    }
    // The default kind is "card". If no item carries that data, findData returns -1 and the combo
    // is left with no selection.
    kind_->setCurrentIndex(kind_->findData("card"));
    field("accountForm.field.kind", kind_);
    virtualNote_ = makeLabel(text("accountForm.virtualNote"), "faint", this);
    virtualNote_->setObjectName("accountVirtualNote");
    virtualNote_->hide();
    column->addWidget(virtualNote_);

    currency_ = new QComboBox(this);
    currency_->setObjectName("accountCurrency");
    for (const auto& seed : ledger::kSeedCurrencies) {
        const std::string code(seed.code);
        currency_->addItem(qs(code) + QStringLiteral(" · ") + qs(ledger::currencySymbol(code)),
                           qs(code));
    }
    // Preselects the book's default currency. An unknown code falls back to the first seed
    // currency, and without shell data the combo keeps its first item.
    if (const auto* data = shell_.data()) {
        const int at = currency_->findData(qs(data->book.defaultCurrency));
        currency_->setCurrentIndex(at >= 0 ? at : 0);
    }
    field("accountForm.field.currency", currency_);

    // Only when a card's currency changes: the rate of the conversion.
    rateRow_ = new QWidget(this);
    auto* rateColumn = new QVBoxLayout(rateRow_);
    rateColumn->setContentsMargins(0, 0, 0, 6);
    rateColumn->setSpacing(6);
    rateLabel_ = label({}, rateRow_);
    rateColumn->addWidget(rateLabel_);
    rate_ = new QLineEdit(rateRow_);
    rate_->setObjectName("accountRate");
    rate_->setPlaceholderText(QStringLiteral("0,011"));
    rateColumn->addWidget(rate_);
    rateHint_ = makeLabel({}, "faint", rateRow_);
    rateColumn->addWidget(rateHint_);
    // The row stays hidden until updateRate finds that a conversion rate is needed; its label and
    // hint texts are filled in there.
    rateRow_->hide();
    column->addWidget(rateRow_);

    balance_ = new QLineEdit(this);
    balance_->setObjectName("accountBalance");
    balance_->setPlaceholderText(QStringLiteral("0,00"));
    balance_->setAlignment(Qt::AlignRight);
    filterAmount(balance_);
    column->addWidget(label(text("accountForm.field.balance"), this));
    balance_->setAccessibleName(text("accountForm.field.balance"));
    column->addWidget(balance_);
    column->addWidget(makeLabel(text("accountForm.hint.balance"), "faint", this));
    column->addSpacing(6);

    limitRow_ = new QWidget(this);
    auto* limitColumn = new QVBoxLayout(limitRow_);
    limitColumn->setContentsMargins(0, 0, 0, 6);
    limitColumn->setSpacing(6);
    limitColumn->addWidget(label(text("accountForm.field.limit"), limitRow_));
    limit_ = new QLineEdit(limitRow_);
    limit_->setObjectName("accountLimit");
    limit_->setPlaceholderText(QStringLiteral("0,00"));
    limit_->setAlignment(Qt::AlignRight);
    limit_->setAccessibleName(text("accountForm.field.limit"));
    filterAmount(limit_);
    limitColumn->addWidget(limit_);
    limitColumn->addWidget(makeLabel(text("accountForm.hint.limit"), "faint", limitRow_));
    // Only kindChanged shows this row, and only for the "credit" kind.
    limitRow_->hide();
    column->addWidget(limitRow_);

    column->addWidget(label(text("accountForm.field.color"), this));
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(6);
    colors_ = new QButtonGroup(this);
    colors_->setExclusive(true);
    // Theme::instance() may be null. In that case the light colour pair and a "#000" ring and
    // focus colour are used.
    const bool dark =
        Theme::instance() && Theme::instance()->resolved() == appcore::ResolvedTheme::Dark;
    const QString ring = Theme::instance() ? qs(Theme::instance()->tokens().ink) : "#000";
    for (const auto& colour : ledger::colorPairs()) {
        auto* swatch = new QPushButton(this);
        const QString id = sv(colour.id);
        swatch->setObjectName("swatch-" + id);
        swatch->setCheckable(true);
        swatch->setFixedSize(26, 26);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setProperty("colorId", id);
        swatch->setAccessibleName(text(colour.nameKey));
        swatch->setToolTip(text(colour.nameKey));
        const auto pair = dark ? colour.dark : colour.light;
        // Fill and border share the swatch ink, so an unchecked swatch is a plain circle (radius
        // 13 on a 26px button). Checked draws the ring colour. The focus rule comes last, so a
        // focused, checked swatch shows the accent border.
        swatch->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: %1; border: 2px solid %1; border-radius: 13px;"
                " padding: 0; min-height: 0; }"
                "QPushButton:checked { border: 2px solid %2; }"
                "QPushButton:focus { border: 2px solid %3; }")
                .arg(sv(pair.ink), ring,
                     Theme::instance() ? qs(Theme::instance()->tokens().accent)
                                       : QStringLiteral("#000")));
        colors_->addButton(swatch);
        swatches->addWidget(swatch);
        // A click goes through pickColor, which sets colorPicked_, so later kind changes stop
        // replacing the chosen colour.
        connect(swatch, &QPushButton::clicked, this, [this, id] { pickColor(id); });
    }
    swatches->addStretch(1);
    column->addLayout(swatches);

    error_ = makeLabel({}, "error", this);
    error_->setObjectName("accountError");
    error_->hide();
    column->addWidget(error_);

    // The confirmation of a currency change, inside the drawer so the keyboard reaches it.
    confirm_ = new QFrame(this);
    // Hidden until write gets a conversion preview. OK calls write(true) to apply the patch
    // without another preview. Cancel clears confirming_, hides the panel and returns focus to the
    // rate field.
    confirm_->setObjectName("card");
    auto* confirmColumn = new QVBoxLayout(confirm_);
    confirmColumn->setContentsMargins(16, 14, 16, 14);
    confirmColumn->setSpacing(10);
    confirmColumn->addWidget(makeLabel(text("accountForm.convert.title"), "section", confirm_));
    confirmText_ = makeLabel({}, nullptr, confirm_);
    confirmText_->setObjectName("accountConfirmText");
    confirmColumn->addWidget(confirmText_);
    auto* confirmButtons = new QHBoxLayout;
    confirmCancel_ = new QPushButton(text("accountForm.cancel"), confirm_);
    confirmOk_ = new QPushButton(text("accountForm.convert.ok"), confirm_);
    confirmOk_->setObjectName("accountConfirmOk");
    confirmOk_->setProperty("role", "primary");
    confirmButtons->addStretch(1);
    confirmButtons->addWidget(confirmCancel_);
    confirmButtons->addWidget(confirmOk_);
    confirmColumn->addLayout(confirmButtons);
    confirm_->hide();
    column->addWidget(confirm_);
    connect(confirmOk_, &QPushButton::clicked, this, [this] { write(true); });
    connect(confirmCancel_, &QPushButton::clicked, this, [this] {
        confirming_ = false;
        confirm_->hide();
        rate_->setFocus();
    });
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    archive_ = new QPushButton(this);
    archive_->setObjectName("accountArchive");
    archive_->setProperty("role", "ghost");
    archive_->hide();
    cancel_ = new QPushButton(text("accountForm.cancel"), this);
    cancel_->setObjectName("accountCancel");
    save_ = new QPushButton(text(accountId_.isEmpty() ? "accountForm.create" : "accountForm.save"),
                            this);
    save_->setObjectName("accountSave");
    save_->setProperty("role", "primary");
    buttons->addWidget(archive_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { shell_.closeDrawer(); });
    connect(save_, &QPushButton::clicked, this, &AccountDrawer::submit);
    connect(archive_, &QPushButton::clicked, this, &AccountDrawer::toggleArchive);
    // These handlers are connected after the initial setCurrentIndex calls above, so those first
    // selections did not fire kindChanged or updateRate while the layout was still being built.
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
    connect(currency_, &QComboBox::currentIndexChanged, this, [this] { updateRate(); });
    connect(rate_, &QLineEdit::textChanged, this, [this] { updateRate(); });

    // The chain runs through widgets that may be hidden (rate, limit, confirm buttons, archive).
    // Qt skips hidden widgets when tabbing, so one chain serves every state.
    setTabOrder(name_, kind_);
    setTabOrder(kind_, currency_);
    setTabOrder(currency_, rate_);
    setTabOrder(rate_, balance_);
    setTabOrder(balance_, limit_);
    QWidget* previous = limit_;
    for (QAbstractButton* swatch : colors_->buttons()) {
        setTabOrder(previous, swatch);
        previous = swatch;
    }
    setTabOrder(previous, confirmCancel_);
    setTabOrder(confirmCancel_, confirmOk_);
    setTabOrder(confirmOk_, archive_);
    setTabOrder(archive_, cancel_);
    setTabOrder(cancel_, save_);

    // Run once by hand because the initial kind was set before the connect: this applies the
    // kind's default colour and sets limit-row and note visibility. An existing account stays busy
    // until fill clears it.
    kindChanged();
    if (!accountId_.isEmpty()) {
        setBusy(true);
        load();
    }
}

QString AccountDrawer::title() const {
    return text(accountId_.isEmpty() ? "accountForm.title.new" : "accountForm.title.edit");
}

QWidget* AccountDrawer::firstField() const {
    return name_;
}

QString AccountDrawer::colorId() const {
    // Returns an empty string when no swatch is checked.
    QAbstractButton* checked = colors_->checkedButton();
    return checked ? checked->property("colorId").toString() : QString();
}

// The button group is exclusive, so checking the matching swatch unchecks the rest. An unknown id
// leaves the selection unchanged. This does not set colorPicked_, so selections made in code keep
// following the kind.
void AccountDrawer::selectColor(const QString& id) {
    for (QAbstractButton* swatch : colors_->buttons()) {
        if (swatch->property("colorId").toString() == id) {
            swatch->setChecked(true);
        }
    }
}

void AccountDrawer::pickColor(const QString& id) {
    colorPicked_ = true;
    selectColor(id);
}

void AccountDrawer::kindChanged() {
    const QString kind = kind_->currentData().toString();
    // Until the user picks a swatch, the colour follows the kind's default colour from
    // findAccountKind.
    if (!colorPicked_) {
        if (const auto* info = ledger::findAccountKind(kind.toStdString())) {
            selectColor(sv(info->defaultColor));
        }
    }
    limitRow_->setVisible(kind == "credit");
    const auto* data = shell_.data();
    // The note about virtual accounts appears only when the open book is a business book.
    virtualNote_->setVisible(kind == "virtual" && data != nullptr && data->book.isBusiness());
}

// needsConversionRate compares the selected currency with the stored one; a new account passes no
// stored currency. When a rate is needed, the label and hint name the old and new codes. Save
// stays disabled while busy or while a needed rate is blank, and a tooltip explains why.
void AccountDrawer::updateRate() {
    appcore::AccountFormInput input;
    input.currency = currency_->currentData().toString().toStdString();
    if (stored_) {
        input.storedCurrency = stored_->currency;
    }
    const bool needed = appcore::needsConversionRate(input);
    rateRow_->setVisible(needed);
    if (needed) {
        const QString from = qs(stored_->currency);
        const QString to = currency_->currentData().toString();
        rateLabel_->setText(text("accountForm.field.rate",
                                 {{"old", from.toStdString()}, {"new", to.toStdString()}}));
        rate_->setAccessibleName(rateLabel_->text());
        rateHint_->setText(text("accountForm.hint.rate",
                                {{"old", from.toStdString()}, {"new", to.toStdString()}}));
    }
    const bool empty = needed && rate_->text().trimmed().isEmpty();
    save_->setEnabled(!busy_ && !empty);
    save_->setToolTip(empty ? text("accountForm.rate.tooltip") : QString());
    // If the currency returns to one that needs no rate while the confirmation is open, the panel
    // closes so a stale preview cannot be confirmed.
    if (!needed && confirming_) {
        confirming_ = false;
        confirm_->hide();
    }
}

void AccountDrawer::load() {
    QPointer<AccountDrawer> self(this);
    // The worker lambda captures only a std::string copy of the id and touches no widgets. The
    // result reaches fill on the drawer's side.
    shell_.read(
        this,
        [id = accountId_.toStdString()](db::Store& store) {
            return ledger::requireAccount(store.db(), id);
        },
        [this](ledger::Account account) { fill(account); }, i18n::t("accountForm.action.load"));
}

void AccountDrawer::fill(const ledger::Account& account) {
    // stored_ is set first because updateRate and write read it to choose between create and
    // update and to pass the stored currency.
    stored_ = account;
    name_->setText(qs(account.name));
    // An unknown kind falls back to the first item. Changing the index fires kindChanged, which
    // may apply the kind's default colour; selectColor below then restores the account's own
    // colour.
    kind_->setCurrentIndex(std::max(0, kind_->findData(qs(account.kind))));
    int at = currency_->findData(qs(account.currency));
    // A currency outside the seed list is appended so the account's currency can still be shown
    // and saved unchanged.
    if (at < 0) {
        currency_->addItem(qs(account.currency), qs(account.currency));
        at = currency_->count() - 1;
    }
    currency_->setCurrentIndex(at);
    // A zero opening balance shows an empty field, so the "0,00" placeholder appears instead.
    balance_->setText(account.initialBalanceMinor == 0 ? QString()
                                                       : decimalText(account.initialBalanceMinor));
    limit_->setText(account.creditLimitMinor ? decimalText(*account.creditLimitMinor) : QString());
    selectColor(qs(ledger::accountDisplayColor(account)));
    archive_->setText(text(account.isArchived() ? "accountForm.restore" : "accountForm.archive"));
    archive_->setAccessibleName(archive_->text());
    archive_->show();
    // Busy is cleared before updateRate, because updateRate enables Save only when busy_ is false.
    setBusy(false);
    updateRate();
    Q_EMIT accountLoaded();
}

void AccountDrawer::showError(const QString& message, QWidget* field) {
    error_->setText(message);
    error_->show();
    if (field) {
        field->setFocus();
    }
}

// Leaving busy re-enables Save unconditionally; callers that care about a blank rate run
// updateRate afterwards, as fill does.
void AccountDrawer::setBusy(bool busy) {
    busy_ = busy;
    save_->setEnabled(!busy);
    archive_->setEnabled(!busy);
    confirmOk_->setEnabled(!busy);
}

void AccountDrawer::submit() {
    if (busy_) {
        return;
    }
    // While the confirmation panel is open, confirming_ is true, so Save or the drawer's submit
    // confirms the conversion just as OK does.
    write(confirming_);
}

void AccountDrawer::write(bool confirmed) {
    // Does nothing while busy or when the shell has no data.
    if (busy_ || shell_.data() == nullptr) {
        return;
    }
    appcore::AccountFormInput input;
    input.name = name_->text().toStdString();
    input.kind = kind_->currentData().toString().toStdString();
    input.currency = currency_->currentData().toString().toStdString();
    if (stored_) {
        input.storedCurrency = stored_->currency;
    }
    input.balanceText = balance_->text().toStdString();
    input.limitText = limit_->text().toStdString();
    input.rateText = rate_->text().toStdString();
    const auto check = appcore::checkAccountForm(input);
    if (!check.ok()) {
        // Focuses the field named by check.field. Any other name, including "rate", lands on the
        // rate field.
        QWidget* field = check.field == "name"      ? static_cast<QWidget*>(name_)
                         : check.field == "balance" ? static_cast<QWidget*>(balance_)
                         : check.field == "limit"   ? static_cast<QWidget*>(limit_)
                                                    : static_cast<QWidget*>(rate_);
        showError(qs(check.message), field);
        return;
    }
    error_->hide();
    // Passed to writeAndClose to clear the busy state.
    auto settle = [this] { setBusy(false); };
    if (!stored_) {
        // With an id but no stored_, the account has not loaded yet. Returning here keeps a save
        // from creating a second account instead of updating.
        if (!accountId_.isEmpty()) {
            return;  // the card is still loading
        }
        // Amounts come from the validated check, not from the raw text. The colour is the checked
        // swatch, or empty if none is checked.
        ledger::NewAccount account;
        account.bookId = shell_.data()->book.id;
        account.name = input.name;
        account.kind = input.kind;
        account.currency = input.currency;
        account.initialBalanceMinor = check.initialBalanceMinor;
        account.creditLimitMinor = check.creditLimitMinor;
        account.color = colorId().toStdString();
        setBusy(true);
        writeAndClose(
            shell_,
            [account](db::Store& store) {
                ledger::createAccount(store.db(), store.ctx(), account);
            },
            i18n::t("accountForm.action.create"), settle);
        return;
    }
    // First pass with a currency change: the conversion is previewed and the confirmation panel is
    // shown. The second pass arrives with confirmed true and falls through to the patch.
    if (check.rate && !confirmed) {
        // Tell what the rewrite does before anything is written.
        setBusy(true);
        shell_.read(
            this,
            [id = stored_->id, rate = *check.rate](db::Store& store) {
                return ledger::previewAccountConversion(store.db(), id, rate);
            },
            [this, from = stored_->currency, to = input.currency,
             rate = *check.rate](ledger::ConversionPreview preview) {
                // Busy is cleared before focus moves to OK, because setBusy(true) had disabled
                // confirmOk_.
                setBusy(false);
                confirming_ = true;
                confirmText_->setText(qs(appcore::conversionConfirmText(preview, from, to, rate)));
                confirm_->show();
                confirmOk_->setFocus();
            },
            i18n::t("accountForm.action.update"));
        return;
    }
    ledger::AccountPatch patch;
    patch.name = input.name;
    patch.kind = input.kind;
    patch.currency = input.currency;
    // Wrapped in an optional so the colour is always part of the patch, even when empty.
    patch.color = std::optional<std::string>(colorId().toStdString());
    patch.initialBalanceMinor = check.initialBalanceMinor;
    // Any kind but a credit card keeps no limit: an empty inner value clears it.
    patch.creditLimitMinor.emplace(check.creditLimitMinor);
    // Empty unless the currency changed, in which case validation produced the rate.
    patch.conversionRate = check.rate;
    setBusy(true);
    writeAndClose(
        shell_,
        [id = stored_->id, patch](db::Store& store) {
            ledger::updateAccount(store.db(), store.ctx(), id, patch);
        },
        i18n::t("accountForm.action.update"), settle);
}

void AccountDrawer::toggleArchive() {
    if (!stored_ || busy_) {
        return;
    }
    // The direction follows the stored state: an archived account is restored, any other account
    // is archived. The request is ignored before the account has loaded or while busy.
    const bool restore = stored_->isArchived();
    setBusy(true);
    writeAndClose(
        shell_,
        [id = stored_->id, restore](db::Store& store) {
            if (restore) {
                ledger::unarchiveAccount(store.db(), store.ctx(), id);
            } else {
                ledger::archiveAccount(store.db(), store.ctx(), id);
            }
        },
        i18n::t(restore ? "accounts.action.restore" : "accounts.action.archive"),
        [this] { setBusy(false); });
}

}  // namespace zorvik::ui
