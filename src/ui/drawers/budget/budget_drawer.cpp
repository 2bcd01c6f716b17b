/*
 * Shows the form that creates a budget or edits one: a preview card, the target kind switch, a
 * category or counterparty list, the monthly limit, an optional name and the save/delete footer.
 * The constructor builds the form disabled and calls load(), which reads ledger::BudgetDrawerData
 * through the shell; apply() then fills and enables it. Each change of kind, target or amount ends
 * in refresh(). There ledger::checkBudgetDrawer decides whether save is allowed, and
 * ledger::budgetDrawerPreview gives the preview texts. submit() repeats the check and hands a
 * BudgetDraft to writeAndClose. busy_ blocks a second save or delete while a write runs, and
 * loaded_ blocks submit before the data has come.
 */
#include "ui/drawers/budget/budget_drawer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ledger/currency.h"
#include "ledger/money.h"
#include "ui/kit/drawer_footer.h"
#include "ui/kit/drawer_form.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

// An "id" argument puts the drawer in edit mode; "categoryId" and "counterpartyId" only pick the
// initial target of a new budget.
BudgetDrawer::BudgetDrawer(ShellApi& shell, const DrawerArgs& args, QWidget* parent)
    : Drawer(parent),
      shell_(shell),
      editingId_(drawerArgText(args, "id")),
      preselectCategory_(drawerArgText(args, "categoryId")),
      preselectCounterparty_(drawerArgText(args, "counterpartyId")) {
    setObjectName("budgetDrawer");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The preview of what is being saved.
    auto* preview = makeCard(this);
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(16, 12, 16, 12);
    previewColumn->setSpacing(2);
    previewTitle_ = makeLabel({}, "section", preview);
    previewTitle_->setObjectName("budgetPreviewTitle");
    previewLimit_ = makeLabel({}, "muted", preview);
    previewLimit_->setObjectName("budgetPreviewLimit");
    previewColumn->addWidget(previewTitle_);
    previewColumn->addWidget(previewLimit_);
    column->addWidget(preview);
    column->addSpacing(8);

    column->addWidget(makeLabel(text("budgets.drawer.field.kind"), "muted", this));
    kinds_ = addTargetKindSwitch(this, column, "budget", text("budgets.drawer.kind.category"),
                                 text("budgets.drawer.kind.counterparty"),
                                 text("budgets.drawer.kind.locked"), editingId_.has_value(),
                                 text("budgets.drawer.field.kind"));
    column->addSpacing(8);

    targetLabel_ = makeLabel({}, "muted", this);
    column->addWidget(targetLabel_);
    target_ = new QComboBox(this);
    target_->setObjectName("budgetTarget");
    target_->setMaxVisibleItems(14);
    column->addWidget(target_);
    column->addSpacing(8);

    amountLabel_ = makeLabel({}, "muted", this);
    column->addWidget(amountLabel_);
    amount_ = new QLineEdit(this);
    amount_->setObjectName("budgetAmount");
    amount_->setPlaceholderText(QStringLiteral("0,00"));
    amount_->setAlignment(Qt::AlignRight);
    column->addWidget(amount_);
    column->addSpacing(8);

    column->addWidget(makeLabel(text("budgets.drawer.field.name"), "muted", this));
    name_ = new QLineEdit(this);
    name_->setObjectName("budgetName");
    name_->setMaxLength(120);
    name_->setAccessibleName(text("budgets.drawer.field.name"));
    column->addWidget(name_);

    error_ = makeFormError("budgetError", this);
    column->addWidget(error_);
    column->addStretch(1);

    footer_ = makeRecordFooter(this, "budget", "budgets.drawer.", "ghost", editingId_.has_value());
    // Built right after the footer because it wraps footer_.remove.
    confirmDelete_.emplace(footer_.remove, text("budgets.drawer.delete"),
                           text("budgets.drawer.deleteConfirm"));
    column->addLayout(footer_.row);

    connect(kinds_.category, &QPushButton::clicked, this,
            [this] { setKind(ledger::BudgetTargetType::Category); });
    connect(kinds_.counterparty, &QPushButton::clicked, this,
            [this] { setKind(ledger::BudgetTargetType::Counterparty); });
    connect(target_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    // Rewrites the text only when the filter changed it. setText() does not emit textEdited, so
    // this does not loop, while the textChanged connection below still refreshes the preview.
    connect(amount_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString cleaned = qs(ledger::filterAmountInput(typed.toStdString()));
        if (cleaned != typed) {
            amount_->setText(cleaned);
        }
    });
    connect(amount_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(amount_, &QLineEdit::returnPressed, this, &BudgetDrawer::submit);
    connect(name_, &QLineEdit::returnPressed, this, &BudgetDrawer::submit);
    connect(footer_.cancel, &QPushButton::clicked, this, [this] { shell_.closeDrawer(); });
    connect(footer_.save, &QPushButton::clicked, this, &BudgetDrawer::submit);
    connect(footer_.remove, &QPushButton::clicked, this, &BudgetDrawer::remove);

    setTabChain({kinds_.category, kinds_.counterparty, target_, amount_, name_, footer_.remove,
                 footer_.cancel, footer_.save});

    // Runs before any data arrives: the target list is empty and, with loaded_ still false, shows
    // the "missing" placeholder rather than "none".
    setKind(kind_);
    // Stays disabled until apply() has the loaded data; if the shell has no data, load() returns
    // early and the form stays disabled.
    setEnabled(false);
    load();
}

QString BudgetDrawer::title() const {
    return text(editingId_ ? "budgets.drawer.title.edit" : "budgets.drawer.title.new");
}

QWidget* BudgetDrawer::firstField() const {
    return editingId_ ? static_cast<QWidget*>(amount_) : static_cast<QWidget*>(kinds_.category);
}

void BudgetDrawer::load() {
    const auto* data = shell_.data();
    if (data == nullptr) {
        return;
    }
    // The worker lambda captures only the book id and the edited id by value; the result comes
    // back through apply().
    shell_.read(
        this,
        [bookId = data->book.id, id = editingId_](db::Store& store) {
            return ledger::loadBudgetDrawer(store.db(), bookId, id);
        },
        [this](ledger::BudgetDrawerData loaded) { apply(std::move(loaded)); },
        i18n::t("budgets.action.load"));
}

void BudgetDrawer::apply(ledger::BudgetDrawerData data) {
    data_ = std::move(data);
    if (editingId_ && !data_.editing) {
        // The budget went away (another device, a deleted target): nothing to edit.
        shell_.closeDrawer();
        return;
    }
    amountLabel_->setText(
        text("budgets.drawer.field.amount", {{"symbol", ledger::currencySymbol(data_.currency)}}));
    amount_->setAccessibleName(amountLabel_->text());
    // A card takes its kind, limit and name from the stored budget. A new budget switches to
    // counterparties only when one was preselected, because a preselected category already fits
    // the default kind.
    if (data_.editing) {
        const ledger::Budget& b = *data_.editing;
        kind_ = b.subject.targetType;
        amount_->setText(qs(ledger::formatMoney(b.limitMinor)));
        name_->setText(qs(b.name));
    } else if (preselectCounterparty_) {
        kind_ = ledger::BudgetTargetType::Counterparty;
    }
    setEnabled(true);
    kinds_.show(kind_ == ledger::BudgetTargetType::Category, editingId_.has_value());
    // Re-fills the target list now that the choices are loaded, which also picks the wanted entry
    // and refreshes the preview and save state.
    setKind(kind_);
    loaded_ = true;
    // Focus moves only when the drawer is already on screen.
    if (QWidget* first = firstField(); first != nullptr && isVisible()) {
        first->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT loadedChanged();
}

void BudgetDrawer::setKind(ledger::BudgetTargetType kind) {
    kind_ = kind;
    const bool category = kind == ledger::BudgetTargetType::Category;
    targetLabel_->setText(
        text(category ? "budgets.drawer.field.category" : "budgets.drawer.field.counterparty"));
    target_->setAccessibleName(targetLabel_->text());
    fillTargets();
    refresh();
}

void BudgetDrawer::fillTargets() {
    // Blocks currentIndexChanged while the list is rebuilt, so refresh() does not run for each
    // item; setKind() refreshes once afterwards.
    const QSignalBlocker blocker(target_);
    target_->clear();
    const bool category = kind_ == ledger::BudgetTargetType::Category;
    std::optional<std::string> wanted;
    // The stored target is wanted only while the shown kind is the budget's own. Otherwise the
    // preselected id for this kind is used, if there is one.
    if (data_.editing && data_.editing->subject.targetType == kind_) {
        wanted = data_.editing->subject.id;
    } else {
        wanted = category ? preselectCategory_ : preselectCounterparty_;
    }
    if (category) {
        for (const auto& c : data_.choices.categories) {
            target_->addItem(qs(c.name), qs(c.id));
        }
    } else {
        for (const auto& c : data_.choices.counterparties) {
            target_->addItem(qs(c.name), qs(c.id));
        }
    }
    // The "none" placeholder appears only once loaded data has no choices of this kind; before
    // loading, the "missing" text is shown.
    target_->setPlaceholderText(target_->count() == 0 && loaded_
                                    ? text("budgets.drawer.none")
                                    : text(category ? "budgets.drawer.missing.category"
                                                    : "budgets.drawer.missing.counterparty"));
    // findData() gives -1 for an id not in the list, so a vanished or unknown target leaves
    // nothing chosen and the placeholder shown.
    target_->setCurrentIndex(wanted ? target_->findData(qs(*wanted)) : -1);
}

std::optional<std::string> BudgetDrawer::chosenTargetId() const {
    if (target_->currentIndex() < 0) {
        return std::nullopt;
    }
    return target_->currentData().toString().toStdString();
}

QString BudgetDrawer::chosenTargetName() const {
    return target_->currentIndex() < 0 ? QString() : target_->currentText();
}

void BudgetDrawer::refresh() {
    // Runs on every edit. The core parses the limit and returns a reason that blocks save, plus
    // the error message that submit() shows.
    const auto check = ledger::checkBudgetDrawer(amount_->text().toStdString(), kind_,
                                                 chosenTargetId().has_value());
    const QString name = chosenTargetName();
    // With no target chosen the preview gets no name. Before data arrives the currency is empty,
    // and "RUB" is used instead.
    const auto preview = ledger::budgetDrawerPreview(
        name.isEmpty() ? std::nullopt : std::optional<std::string>(name.toStdString()),
        check.limitMinor, data_.currency.empty() ? "RUB" : data_.currency);
    previewTitle_->setText(qs(preview.title));
    previewLimit_->setText(qs(preview.limitText));
    // Save also stays off while a write runs, and the blocking reason becomes the button's
    // tooltip.
    footer_.save->setEnabled(!check.saveBlockedReason && !busy_);
    footer_.save->setToolTip(check.saveBlockedReason ? qs(*check.saveBlockedReason) : QString());
    confirmDelete_->reset();
}

void BudgetDrawer::submit() {
    // Guards Enter in the amount or name field as well as the save button.
    if (busy_ || !loaded_) {
        return;
    }
    const auto* data = shell_.data();
    const auto targetId = chosenTargetId();
    const auto check =
        ledger::checkBudgetDrawer(amount_->text().toStdString(), kind_, targetId.has_value());
    // If the shell has no data and the check found no error, the error label is hidden. Focus goes
    // to the amount when the limit is absent or not above zero, and otherwise to the target list.
    if (check.error || data == nullptr) {
        error_->setText(check.error ? qs(*check.error) : QString());
        error_->setVisible(check.error.has_value());
        const bool amountWrong = !check.limitMinor || *check.limitMinor <= 0;
        (amountWrong ? static_cast<QWidget*>(amount_) : static_cast<QWidget*>(target_))->setFocus();
        return;
    }
    ledger::BudgetDraft draft;
    draft.bookId = data->book.id;
    draft.editingId = editingId_;
    draft.subject = {kind_, *targetId};
    draft.limitMinor = *check.limitMinor;
    // The name is trimmed, and an empty one is passed as an empty string.
    draft.name = name_->text().trimmed().toStdString();
    // Save is disabled at once. The last callback clears busy_ and runs refresh() so save can be
    // enabled again.
    busy_ = true;
    footer_.save->setEnabled(false);
    error_->hide();
    writeAndClose(
        shell_, [draft](db::Store& store) { ledger::saveBudget(store.db(), store.ctx(), draft); },
        i18n::t("budgets.action.save"),
        [this] {
            busy_ = false;
            refresh();
        });
}

void BudgetDrawer::remove() {
    // Only a card can delete, and only after the two-step confirmation reports confirmed.
    if (!editingId_ || busy_) {
        return;
    }
    if (!confirmDelete_->confirmed()) {
        return;
    }
    busy_ = true;
    writeAndClose(
        shell_,
        [id = *editingId_](db::Store& store) { ledger::deleteBudget(store.db(), store.ctx(), id); },
        i18n::t("budgets.action.delete"), [this] { busy_ = false; });
}

}  // namespace zorvik::ui
