/*
 * Shows the form that creates or edits a cashback rule. It holds the account, the target kind and
 * target, the rate with quick chips, the period (month, until a date, permanent) and an optional
 * monthly limit. It is built disabled; load() reads ledger::CashbackDrawerData with the store's
 * current time, and apply() fills and enables it. Every change ends in refresh(), which packs the
 * fields through input() and lets ledger::checkCashbackDrawer decide whether save is allowed.
 * submit() repeats that check and, through writeAndClose, writes either a CashbackRulePatch for an
 * existing rule or a NewCashbackRule.
 */
#include "ui/drawers/cashback/cashback_drawer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "ledger/money.h"
#include "ui/kit/drawer_footer.h"
#include "ui/kit/drawer_form.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

namespace {

// The date field's value that stands for "no date chosen yet".
const QDate kNoDate(2000, 1, 1);

// Removes the last character of the core's rate text so the field holds just the number, in the
// same form the chips type in.
QString pctInputText(double pct) {
    QString s = qs(ledger::cashbackPctText(pct));
    s.chop(1);  // the "%"
    return s;
}

}  // namespace

// An "id" argument opens an existing rule; "accountId" only preselects the account of a new one.
CashbackDrawer::CashbackDrawer(ShellApi& shell, const DrawerArgs& args, QWidget* parent)
    : Drawer(parent),
      shell_(shell),
      editingId_(drawerArgText(args, "id")),
      preselectAccount_(drawerArgText(args, "accountId")) {
    setObjectName("cashbackDrawer");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto label = [&](const char* key) { column->addWidget(makeLabel(text(key), "muted", this)); };

    // The subtitle appears only for a new rule.
    if (!editingId_) {
        column->addWidget(makeLabel(text("cashback.drawer.subtitle"), "faint", this));
        column->addSpacing(6);
    }

    label("cashback.drawer.field.account");
    account_ = new QComboBox(this);
    account_->setObjectName("cashbackAccount");
    account_->setAccessibleName(text("cashback.drawer.field.account"));
    account_->setPlaceholderText(text("cashback.drawer.missing.account"));
    column->addWidget(account_);
    column->addSpacing(8);

    label("cashback.drawer.field.target");
    // The kind switch is locked when editing, so a rule keeps its target kind.
    kinds_ = addTargetKindSwitch(this, column, "cashback", text("cashback.drawer.kind.category"),
                                 text("cashback.drawer.kind.counterparty"),
                                 text("cashback.drawer.kind.locked"), editingId_.has_value());
    target_ = new QComboBox(this);
    target_->setObjectName("cashbackTarget");
    target_->setMaxVisibleItems(14);
    column->addWidget(target_);
    column->addSpacing(8);

    label("cashback.drawer.field.pct");
    auto* pctRow = new QHBoxLayout;
    pctRow->setSpacing(6);
    pct_ = new QLineEdit(this);
    pct_->setObjectName("cashbackPct");
    pct_->setAccessibleName(text("cashback.drawer.field.pct"));
    pct_->setPlaceholderText(QStringLiteral("0"));
    pct_->setMaximumWidth(96);
    pct_->setAlignment(Qt::AlignRight);
    pctRow->addWidget(pct_);
    std::vector<QPushButton*> chips;
    // Each chip writes its whole number into the rate field, e.g. 5 gives "5". The textChanged
    // connection below then re-runs the check.
    for (int chip : {1, 3, 5, 7, 10}) {
        auto* b = new QPushButton(QString::number(chip) + QStringLiteral(" %"), this);
        b->setProperty("role", "segment");
        b->setObjectName(QStringLiteral("cashbackChip%1").arg(chip));
        b->setAccessibleName(text("cashback.drawer.field.pct") + QStringLiteral(" ") + b->text());
        b->setFocusPolicy(Qt::StrongFocus);
        connect(b, &QPushButton::clicked, this,
                [this, chip] { pct_->setText(QString::number(chip)); });
        pctRow->addWidget(b);
        chips.push_back(b);
    }
    pctRow->addStretch(1);
    column->addLayout(pctRow);
    column->addWidget(makeLabel(text("cashback.drawer.pct.hint"), "faint", this));
    column->addSpacing(8);

    label("cashback.drawer.field.period");
    auto* periods = new QHBoxLayout;
    periods->setSpacing(8);
    periodMonth_ = makeSegment(text("cashback.drawer.period.month"), "cashbackPeriodMonth", this);
    periodUntil_ = makeSegment(text("cashback.drawer.period.until"), "cashbackPeriodUntil", this);
    periodPermanent_ =
        makeSegment(text("cashback.drawer.period.permanent"), "cashbackPeriodPermanent", this);
    // The group keeps one period segment checked at a time; setPeriod() checks the segment that
    // matches period_.
    auto* periodGroup = new QButtonGroup(this);
    for (QPushButton* b : {periodMonth_, periodUntil_, periodPermanent_}) {
        periodGroup->addButton(b);
        periods->addWidget(b);
    }
    periods->addStretch(1);
    column->addLayout(periods);
    until_ = new QDateEdit(this);
    until_->setObjectName("cashbackUntil");
    until_->setAccessibleName(text("cashback.drawer.period.until"));
    until_->setCalendarPopup(true);
    until_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // With the minimum equal to kNoDate, QDateEdit shows the special value text for that date. The
    // field therefore reads as having no date until one is picked, and no earlier day can be set.
    until_->setMinimumDate(kNoDate);
    until_->setSpecialValueText(text("cashback.drawer.period.noDate"));
    until_->setDate(kNoDate);
    column->addWidget(until_);
    periodHint_ = makeLabel({}, "faint", this);
    column->addWidget(periodHint_);
    column->addSpacing(8);

    limitOn_ = new QCheckBox(text("cashback.drawer.field.limit"), this);
    limitOn_->setObjectName("cashbackLimitOn");
    limitOn_->setAccessibleName(limitOn_->text());
    column->addWidget(limitOn_);
    limit_ = new QLineEdit(this);
    limit_->setObjectName("cashbackLimit");
    limit_->setAccessibleName(text("cashback.drawer.field.limit"));
    limit_->setPlaceholderText(QStringLiteral("3 000"));
    limit_->setAlignment(Qt::AlignRight);
    // Enabled only while the limit checkbox is on; the toggled handler below and apply() keep the
    // two in step.
    limit_->setEnabled(false);
    column->addWidget(limit_);
    column->addWidget(makeLabel(text("cashback.drawer.limit.hint"), "faint", this));

    error_ = makeFormError("cashbackError", this);
    column->addWidget(error_);
    column->addStretch(1);

    footer_ =
        makeRecordFooter(this, "cashback", "cashback.drawer.", "ghost", editingId_.has_value());
    confirmDelete_.emplace(footer_.remove, text("cashback.drawer.delete"),
                           text("cashback.drawer.deleteConfirm"));
    column->addLayout(footer_.row);

    connect(account_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(target_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(kinds_.category, &QPushButton::clicked, this,
            [this] { setKind(ledger::CashbackTarget::Kind::Category); });
    connect(kinds_.counterparty, &QPushButton::clicked, this,
            [this] { setKind(ledger::CashbackTarget::Kind::Counterparty); });
    connect(periodMonth_, &QPushButton::clicked, this,
            [this] { setPeriod(ledger::CashbackPeriodKind::Month); });
    connect(periodUntil_, &QPushButton::clicked, this,
            [this] { setPeriod(ledger::CashbackPeriodKind::Until); });
    connect(periodPermanent_, &QPushButton::clicked, this,
            [this] { setPeriod(ledger::CashbackPeriodKind::Permanent); });
    connect(until_, &QDateEdit::dateChanged, this, [this] { refresh(); });
    connect(pct_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(limit_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(limitOn_, &QCheckBox::toggled, this, [this](bool on) {
        limit_->setEnabled(on);
        refresh();
    });
    // Enter in the rate or limit field saves, just like the save button.
    for (QLineEdit* field : {pct_, limit_}) {
        connect(field, &QLineEdit::returnPressed, this, &CashbackDrawer::submit);
    }
    connect(footer_.cancel, &QPushButton::clicked, this, [this] { shell_.closeDrawer(); });
    connect(footer_.save, &QPushButton::clicked, this, &CashbackDrawer::submit);
    connect(footer_.remove, &QPushButton::clicked, this, &CashbackDrawer::remove);

    // The chips sit in the tab order between the rate field and the period segments.
    std::vector<QWidget*> order{account_, kinds_.category, kinds_.counterparty, target_, pct_};
    order.insert(order.end(), chips.begin(), chips.end());
    order.insert(order.end(), {periodMonth_, periodUntil_, periodPermanent_, until_, limitOn_,
                               limit_, footer_.remove, footer_.cancel, footer_.save});
    setTabChain(order);

    // Checks the current period's segment and sets the visibility of the date field and hint
    // before any data arrives.
    setPeriod(period_);
    setEnabled(false);
    load();
}

QString CashbackDrawer::title() const {
    return text(editingId_ ? "cashback.drawer.title.edit" : "cashback.drawer.title.new");
}

QWidget* CashbackDrawer::firstField() const {
    return editingId_ ? static_cast<QWidget*>(pct_) : static_cast<QWidget*>(account_);
}

// Month, and any value not listed, maps to the month segment.
QPushButton* CashbackDrawer::periodButton(ledger::CashbackPeriodKind kind) const {
    switch (kind) {
        case ledger::CashbackPeriodKind::Until:
            return periodUntil_;
        case ledger::CashbackPeriodKind::Permanent:
            return periodPermanent_;
        case ledger::CashbackPeriodKind::Month:
            break;
    }
    return periodMonth_;
}

void CashbackDrawer::load() {
    const auto* data = shell_.data();
    if (data == nullptr) {
        return;
    }
    // Only the book id, the edited id and the store's clock reach the loader; the result goes to
    // apply().
    shell_.read(
        this,
        [bookId = data->book.id, id = editingId_](db::Store& store) {
            return ledger::loadCashbackDrawer(store.db(), bookId, id, store.now());
        },
        [this](ledger::CashbackDrawerData loaded) { apply(std::move(loaded)); },
        i18n::t("cashback.action.load"));
}

void CashbackDrawer::apply(ledger::CashbackDrawerData data) {
    data_ = std::move(data);
    // An id whose rule is no longer found closes the drawer instead of showing an empty form.
    if (editingId_ && !data_.editing) {
        shell_.closeDrawer();
        return;
    }
    {
        // Refilling with signals blocked keeps refresh() from running for each item. The wanted
        // account is the rule's own or the preselected one, and an id not in the list leaves
        // nothing chosen.
        const QSignalBlocker blocker(account_);
        account_->clear();
        for (const auto& a : data_.accounts) {
            account_->addItem(qs(a.name), qs(a.id));
        }
        std::optional<std::string> wanted =
            data_.editing ? std::optional<std::string>(data_.editing->accountId)
                          : preselectAccount_;
        account_->setCurrentIndex(wanted ? account_->findData(qs(*wanted)) : -1);
    }
    if (data_.editing) {
        const ledger::CashbackRule& r = *data_.editing;
        kind_ = r.target.kind;
        // A rule without periodUntil leaves the date field at kNoDate.
        pct_->setText(pctInputText(r.pct));
        period_ = r.periodKind;
        if (r.periodUntil) {
            const auto day = ledger::cashbackDayOf(*r.periodUntil);
            const QSignalBlocker blocker(until_);
            until_->setDate(QDate(day.year, day.month, day.day));
        }
        if (r.monthlyLimitMinor) {
            // Signals are blocked so the toggled handler does not run; that is why limit_ is
            // enabled here by hand.
            const QSignalBlocker blocker(limitOn_);
            limitOn_->setChecked(true);
            limit_->setEnabled(true);
            limit_->setText(qs(ledger::formatMoney(*r.monthlyLimitMinor)));
        }
    }
    setEnabled(true);
    kinds_.show(kind_ == ledger::CashbackTarget::Kind::Category, editingId_.has_value());
    limit_->setEnabled(limitOn_->isChecked());
    // loaded_ is set before fillTargets() and setPeriod() because refresh(), which setPeriod()
    // calls, enables save only once loaded.
    loaded_ = true;
    fillTargets();
    setPeriod(period_);
    if (QWidget* first = firstField(); first != nullptr && isVisible()) {
        first->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT loadedChanged();
}

void CashbackDrawer::setKind(ledger::CashbackTarget::Kind kind) {
    kind_ = kind;
    fillTargets();
    refresh();
}

void CashbackDrawer::fillTargets() {
    // Blocks signals while rebuilding; setKind() and apply() refresh afterwards.
    const QSignalBlocker blocker(target_);
    target_->clear();
    const bool category = kind_ == ledger::CashbackTarget::Kind::Category;
    target_->setAccessibleName(
        text(category ? "cashback.drawer.kind.category" : "cashback.drawer.kind.counterparty"));
    target_->setPlaceholderText(text(category ? "cashback.drawer.missing.category"
                                              : "cashback.drawer.missing.counterparty"));
    int wanted = -1;
    const auto* editing = data_.editing ? &*data_.editing : nullptr;
    if (category) {
        for (const auto& c : data_.categories) {
            target_->addItem(qs(c.name), qs(c.id));
            // A category matches by the loaded editingCategoryId. A counterparty matches by the
            // rule's counterpartyId, and only when the rule has this kind.
            if (data_.editingCategoryId && c.id == *data_.editingCategoryId) {
                wanted = target_->count() - 1;
            }
        }
        // A rule whose category is gone keeps its stored name as a choice, so that an
        // edit of its rate does not force another category on it.
        if (editing && editing->target.kind == kind_ && !data_.editingCategoryId) {
            // Inserted first with empty item data. This still yields a target, because
            // chosenTarget() takes a category by its shown name, not by its data.
            target_->insertItem(0, qs(editing->target.category), QString());
            wanted = 0;
        }
    } else {
        for (const auto& c : data_.counterparties) {
            target_->addItem(qs(c.name), qs(c.id));
            if (editing && editing->target.kind == kind_ &&
                c.id == editing->target.counterpartyId) {
                wanted = target_->count() - 1;
            }
        }
    }
    // -1 leaves nothing chosen and shows the placeholder when no entry matched.
    target_->setCurrentIndex(wanted);
}

void CashbackDrawer::setPeriod(ledger::CashbackPeriodKind kind) {
    period_ = kind;
    periodButton(kind)->setChecked(true);
    const bool until = kind == ledger::CashbackPeriodKind::Until;
    // The date field shows only for "until", and the month hint only for "month", with its text
    // built from the loaded today.
    until_->setVisible(until);
    periodHint_->setVisible(kind == ledger::CashbackPeriodKind::Month);
    periodHint_->setText(qs(ledger::cashbackMonthHint(data_.today)));
    refresh();
}

// Categories become a target by their shown name, counterparties by the id in item data: choosing
// category "Food" gives forCategory("Food").
std::optional<ledger::CashbackTarget> CashbackDrawer::chosenTarget() const {
    if (target_->currentIndex() < 0) {
        return std::nullopt;
    }
    if (kind_ == ledger::CashbackTarget::Kind::Category) {
        return ledger::CashbackTarget::forCategory(target_->currentText().toStdString());
    }
    return ledger::CashbackTarget::forCounterparty(target_->currentData().toString().toStdString());
}

ledger::CashbackDrawerInput CashbackDrawer::input() const {
    ledger::CashbackDrawerInput in;
    // The check only learns whether an account and a target are chosen, not which ones.
    in.accountChosen = account_->currentIndex() >= 0;
    in.targetKind = kind_;
    in.targetChosen = target_->currentIndex() >= 0;
    in.pctText = pct_->text().toStdString();
    in.periodKind = period_;
    // kNoDate counts as no date, so untilDay stays empty. A picked date is passed even when the
    // period is not "until", and the check decides what to do with it.
    if (until_->date() != kNoDate) {
        const QDate d = until_->date();
        in.untilDay = ledger::LocalDate{d.year(), d.month(), d.day()};
    }
    in.limitOn = limitOn_->isChecked();
    in.limitText = limit_->text().toStdString();
    return in;
}

void CashbackDrawer::refresh() {
    const auto check = ledger::checkCashbackDrawer(input());
    // Unlike the budget drawer, save here also waits for loaded_.
    footer_.save->setEnabled(!check.saveBlockedReason && !busy_ && loaded_);
    footer_.save->setToolTip(check.saveBlockedReason ? qs(*check.saveBlockedReason) : QString());
    confirmDelete_->reset();
}

void CashbackDrawer::submit() {
    if (busy_ || !loaded_) {
        return;
    }
    const auto* data = shell_.data();
    const ledger::CashbackDrawerInput in = input();
    const auto check = ledger::checkCashbackDrawer(in);
    if (check.error || data == nullptr) {
        error_->setText(check.error ? qs(*check.error) : QString());
        error_->setVisible(check.error.has_value());
        // Focus goes to the first wrong field in form order: account, then target, then rate. Next
        // comes the date, when the period is "until" without one; otherwise focus goes to the
        // limit.
        QWidget* focus = !in.accountChosen  ? account_
                         : !in.targetChosen ? target_
                         : !check.pct       ? pct_
                         : period_ == ledger::CashbackPeriodKind::Until && !in.untilDay
                             ? static_cast<QWidget*>(until_)
                             : limit_;
        focus->setFocus();
        return;
    }
    const auto target = *chosenTarget();
    const std::string accountId = account_->currentData().toString().toStdString();
    std::function<void(db::Store&)> job;
    if (editingId_) {
        ledger::CashbackRulePatch patch;
        // Only a changed account goes into the patch. Target, rate, period, end day and limit are
        // always written, the last two as the check parsed them.
        if (accountId != data_.editing->accountId) {
            patch.accountId = accountId;
        }
        patch.target = target;
        patch.pct = *check.pct;
        patch.periodKind = period_;
        patch.periodUntil = check.periodUntil;
        patch.monthlyLimitMinor = check.monthlyLimitMinor;
        // The job owns its own copy of the patch and runs against the store.
        job = [id = *editingId_, patch](db::Store& store) {
            ledger::updateCashbackRule(store.db(), store.ctx(), id, patch);
        };
    } else {
        // A new rule takes its book id from the shell data read at submit time.
        ledger::NewCashbackRule rule;
        rule.bookId = data->book.id;
        rule.accountId = accountId;
        rule.target = target;
        rule.pct = *check.pct;
        rule.periodKind = period_;
        rule.periodUntil = check.periodUntil;
        rule.monthlyLimitMinor = check.monthlyLimitMinor;
        job = [rule](db::Store& store) {
            ledger::createCashbackRule(store.db(), store.ctx(), rule);
        };
    }
    // busy_ blocks a second save or delete. The last callback clears it, and refresh() restores
    // the save button.
    busy_ = true;
    footer_.save->setEnabled(false);
    error_->hide();
    writeAndClose(shell_, std::move(job), i18n::t("cashback.action.save"), [this] {
        busy_ = false;
        refresh();
    });
}

void CashbackDrawer::remove() {
    // Only an existing rule can be deleted, and only once the two-step confirmation reports
    // confirmed.
    if (!editingId_ || busy_) {
        return;
    }
    if (!confirmDelete_->confirmed()) {
        return;
    }
    busy_ = true;
    writeAndClose(
        shell_,
        [id = *editingId_](db::Store& store) {
            ledger::deleteCashbackRule(store.db(), store.ctx(), id);
        },
        i18n::t("cashback.action.delete"), [this] { busy_ = false; });
}

}  // namespace zorvik::ui
