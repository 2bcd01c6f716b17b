/*
 * Drives the drawer that creates, edits and deletes a planned payment, and the overlay that asks
 * how far an action on a recurring series reaches. The constructor lays out a disabled form and
 * starts a background read; fill() then either shows only the read's problem text or fills the
 * choices and enables saving. Each edit to kind, amount, dates or repeat rebuilds a snapshot with
 * form() and refreshes the hints from it. submit() and requestDelete() validate, ask for a
 * SeriesScope when the plan belongs to a series, and pick one ledger write, run through
 * runWrite(), which keeps busy_ set until the write's callback runs.
 */
#include "ui/drawers/planned_payment/planned_payment_drawer.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include "ledger/money.h"
#include "ledger/planned_payment.h"
#include "ledger/planned_series.h"
#include "ui/kit/drawer_footer.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

namespace {

// A day picked for a new plan is expected at local noon: the date then reads the same
// in every time zone the person travels through.
constexpr int kNoonHour = 12;

// The leading "none" item stores an empty string, so it reads as nullopt; any other item yields
// its id.
std::optional<std::string> choice(const QComboBox* box) {
    const QString id = box->currentData().toString();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    return id.toStdString();
}

// Index 0 is always the `none` entry with empty data, so real items start at index 1, which is why
// fill() and refillCategories() select index 1 for the first item.
void fillChoices(QComboBox* box, const std::vector<appcore::PlannedChoice>& items,
                 const QString& none) {
    box->clear();
    box->addItem(none, QString());
    for (const auto& item : items) {
        box->addItem(qs(item.name), qs(item.id));
    }
}

// nullopt selects the `none` entry; an id not in the list also falls back to index 0 instead of
// leaving no current item.
void select(QComboBox* box, const std::optional<std::string>& id) {
    const int at = id ? box->findData(qs(*id)) : 0;
    box->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace

// Overlay frame that covers `over`. Each scope button hides the overlay, emits chosen with its
// scope and then schedules its own deletion; cancel only deletes it, so no scope is emitted and
// the pending action is dropped.
SeriesScopeDialog::SeriesScopeDialog(bool deleting, QWidget* over) : QFrame(over) {
    setObjectName("seriesScopeDialog");
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = makeCard(this);
    outer->addWidget(card);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addWidget(makeLabel(
        text(deleting ? "planned-drawer.scope.delete-title" : "planned-drawer.scope.save-title"),
        "section", card));
    column->addWidget(makeLabel(text("planned-drawer.scope.text"), "muted", card));
    auto make = [&](const char* key, const char* name, ledger::SeriesScope scope) {
        auto* b = new QPushButton(text(key), card);
        b->setObjectName(name);
        b->setAutoDefault(true);
        b->setCursor(Qt::PointingHandCursor);
        column->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, scope] {
            hide();
            Q_EMIT chosen(scope);
            deleteLater();
        });
        return b;
    };
    single_ = make("planned-drawer.scope.single", "scopeSingle", ledger::SeriesScope::Single);
    future_ = make("planned-drawer.scope.future", "scopeFuture", ledger::SeriesScope::Future);
    series_ = make("planned-drawer.scope.series", "scopeSeries", ledger::SeriesScope::Series);
    auto* cancel = new QPushButton(text("planned-drawer.scope.cancel"), card);
    cancel->setObjectName("scopeCancel");
    cancel->setProperty("role", "ghost");
    connect(cancel, &QPushButton::clicked, this, &QObject::deleteLater);
    column->addWidget(cancel);
    // Watching the parent lets eventFilter resize the overlay whenever the parent is resized.
    over->installEventFilter(this);
}

// Expects to be shown over a parent: it fills the parent's whole rect, sits above its siblings and
// puts focus on the single-instance choice.
void SeriesScopeDialog::open() {
    setGeometry(parentWidget()->rect());
    raise();
    show();
    single_->setFocus();
}

// Only the parent's resize is acted on; passing the event on to the base class lets it continue
// normally.
bool SeriesScopeDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QFrame::eventFilter(watched, event);
}

QPushButton* SeriesScopeDialog::button(ledger::SeriesScope scope) const {
    switch (scope) {
        case ledger::SeriesScope::Single:
            return single_;
        case ledger::SeriesScope::Future:
            return future_;
        case ledger::SeriesScope::Series:
            return series_;
    }
    // Reached only for a value outside the three enumerators, which then maps to the single
    // button.
    return single_;
}

// An "id" argument means editing an existing plan (and makes the delete button visible); "kind" is
// the kind preferred for a new plan, applied in fill().
PlannedPaymentDrawer::PlannedPaymentDrawer(ShellApi& shell, const DrawerArgs& args, QWidget* parent)
    : Drawer(parent), shell_(shell) {
    setObjectName("plannedPaymentDrawer");
    if (const QString id = args.value(QStringLiteral("id")).toString(); !id.isEmpty()) {
        planId_ = id.toStdString();
    }
    askedKind_ = args.value(QStringLiteral("kind")).toString();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    problem_ = makeLabel({}, "muted", this);
    problem_->setObjectName("plannedProblem");
    problem_->hide();
    outer->addWidget(problem_);

    form_ = new QWidget(this);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // With `box`, the caption and input go into a fresh layout on that box, and the box is added
    // to the column, so the whole row (repeat, until) can be hidden as one widget.
    auto field = [&](const char* key, QWidget* input, QWidget* box = nullptr) {
        QWidget* host = box != nullptr ? box : form_;
        QVBoxLayout* into = column;
        if (box != nullptr) {
            into = new QVBoxLayout(box);
            into->setContentsMargins(0, 0, 0, 0);
            into->setSpacing(6);
            column->addWidget(box);
        }
        into->addWidget(makeLabel(text(key), "muted", host));
        input->setAccessibleName(text(key));
        into->addWidget(input);
        column->addSpacing(4);
    };

    kind_ = new QComboBox(form_);
    kind_->setObjectName("plannedKind");
    kind_->addItem(text("planned-drawer.kind.expense"), QStringLiteral("expense"));
    kind_->addItem(text("planned-drawer.kind.income"), QStringLiteral("income"));
    kind_->setAccessibleName(text("planned-drawer.kind.expense"));
    column->addWidget(kind_);
    column->addSpacing(4);

    amount_ = new QLineEdit(form_);
    amount_->setObjectName("plannedAmount");
    amount_->setPlaceholderText(QStringLiteral("0,00"));
    amount_->setAlignment(Qt::AlignRight);
    field("planned-drawer.field.amount", amount_);
    amountHint_ = makeLabel({}, "faint", form_);
    amountHint_->setObjectName("plannedAmountHint");
    column->addWidget(amountHint_);
    // Same input filter as the amount fields elsewhere, plus a hint refresh on each edit, because
    // the amount hint depends on the typed text.
    connect(amount_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString cleaned = qs(ledger::filterAmountInput(typed.toStdString()));
        if (cleaned != typed) {
            amount_->setText(cleaned);
        }
        updateHints();
    });

    category_ = new QComboBox(form_);
    category_->setObjectName("plannedCategory");
    field("planned-drawer.field.category", category_);
    counterparty_ = new QComboBox(form_);
    counterparty_->setObjectName("plannedCounterparty");
    field("planned-drawer.field.counterparty", counterparty_);
    account_ = new QComboBox(form_);
    account_->setObjectName("plannedAccount");
    field("planned-drawer.field.account", account_);
    date_ = new QDateEdit(form_);
    date_->setObjectName("plannedDate");
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    date_->setDate(QDate::currentDate());
    field("planned-drawer.field.date", date_);
    name_ = new QLineEdit(form_);
    name_->setObjectName("plannedName");
    name_->setPlaceholderText(text("planned-drawer.placeholder.name"));
    name_->setMaxLength(200);
    field("planned-drawer.field.name", name_);

    repeatBox_ = new QWidget(form_);
    repeat_ = new QComboBox(repeatBox_);
    repeat_->setObjectName("plannedRepeat");
    // Item data is a bool, false for one-off and true for monthly; the repeat handler below shows
    // the until row only for true.
    repeat_->addItem(text("planned-drawer.repeat.none"), false);
    repeat_->addItem(text("planned-drawer.repeat.monthly"), true);
    field("planned-drawer.field.repeat", repeat_, repeatBox_);
    untilBox_ = new QWidget(form_);
    until_ = new QDateEdit(untilBox_);
    until_->setObjectName("plannedUntil");
    until_->setDisplayFormat(QStringLiteral("MM.yyyy"));
    field("planned-drawer.field.until", until_, untilBox_);
    preview_ = makeLabel({}, "faint", form_);
    preview_->setObjectName("plannedPreview");
    column->addWidget(preview_);
    // The until row and series preview start hidden and appear only once monthly repeat is chosen.
    untilBox_->hide();
    preview_->hide();

    notice_ = makeLabel({}, "muted", form_);
    notice_->setObjectName("plannedNotice");
    notice_->hide();
    column->addWidget(notice_);
    error_ = makeLabel({}, "muted", form_);
    error_->setObjectName("plannedError");
    error_->setStyleSheet(QStringLiteral("color: palette(highlight);"));
    error_->hide();
    column->addWidget(error_);
    outer->addWidget(form_);
    outer->addStretch(1);

    const DrawerFooter footer =
        makeDrawerFooter(this, "planned", text("planned-drawer.delete"), "ghost",
                         text("planned-drawer.cancel"), text("planned-drawer.save"));
    delete_ = footer.remove;
    cancel_ = footer.cancel;
    save_ = footer.save;
    // Delete exists only when editing; save and the whole form stay disabled until fill() has the
    // loaded data.
    delete_->setVisible(planId_.has_value());
    save_->setEnabled(false);
    outer->addLayout(footer.row);
    form_->setEnabled(false);

    connect(cancel_, &QPushButton::clicked, this, [this] { shell_.closeDrawer(); });
    connect(save_, &QPushButton::clicked, this, &PlannedPaymentDrawer::submit);
    connect(delete_, &QPushButton::clicked, this, &PlannedPaymentDrawer::requestDelete);
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] {
        refillCategories();
        updateHints();
    });
    connect(repeat_, &QComboBox::currentIndexChanged, this, [this] {
        untilBox_->setVisible(repeat_->currentData().toBool());
        updateHints();
    });
    connect(date_, &QDateEdit::dateChanged, this, [this] { updateHints(); });
    connect(until_, &QDateEdit::dateChanged, this, [this] { updateHints(); });

    setTabOrder(kind_, amount_);
    setTabOrder(amount_, category_);
    setTabOrder(category_, counterparty_);
    setTabOrder(counterparty_, account_);
    setTabOrder(account_, date_);
    setTabOrder(date_, name_);
    setTabOrder(name_, repeat_);
    setTabOrder(repeat_, until_);
    setTabOrder(until_, delete_);
    setTabOrder(delete_, cancel_);
    setTabOrder(cancel_, save_);

    // With no book data yet the read gets an empty book id; its result is handed to fill() on
    // completion.
    const auto* data = shell_.data();
    const std::string bookId = data != nullptr ? data->book.id : std::string();
    shell_.read(
        this,
        [bookId, planId = planId_](db::Store& store) {
            return appcore::loadPlannedDrawer(store.db(), bookId, planId);
        },
        [this](appcore::PlannedDrawerData loaded) { fill(std::move(loaded)); },
        i18n::t("planned-drawer.action.load"));
    // Run once on the empty form so the hint labels are not blank before the data arrive.
    updateHints();
}

QString PlannedPaymentDrawer::title() const {
    return text(planId_ ? "planned-drawer.title.edit" : "planned-drawer.title.new");
}

QWidget* PlannedPaymentDrawer::firstField() const {
    return amount_;
}

void PlannedPaymentDrawer::fill(appcore::PlannedDrawerData data) {
    data_ = std::move(data);
    // A non-empty problem replaces the form: only the text remains, save and delete are hidden,
    // and submit() refuses to run; ready is still emitted so whoever waits for the load can
    // proceed.
    if (!data_.problem.empty()) {
        problem_->setText(qs(data_.problem));
        problem_->show();
        form_->hide();
        delete_->hide();
        save_->hide();
        ready_ = true;
        Q_EMIT ready();
        return;
    }
    fillChoices(counterparty_, data_.counterparties, text("planned-drawer.choose"));
    fillChoices(account_, data_.accounts, text("planned-drawer.choose"));
    // With exactly one account, that account (index 1, after `none`) is preselected.
    if (data_.accounts.size() == 1) {
        account_->setCurrentIndex(1);
    }
    const bool editing = data_.plan.has_value();
    // The repeat row is offered only for new plans; an existing plan cannot be turned into a
    // series from here.
    repeatBox_->setVisible(!editing);
    if (editing) {
        const auto& p = *data_.plan;
        kind_->setCurrentIndex(kind_->findData(qs(p.kind)));
        // Rebuilds the category list for the plan's kind before its category is selected; the
        // explicit call covers the case where setting the kind did not change the index and so
        // emitted no signal.
        refillCategories();
        // The amount is shown as an absolute value; the direction comes from the kind selector.
        amount_->setText(
            qs(ledger::formatMoney(p.amountMinor < 0 ? -p.amountMinor : p.amountMinor)));
        select(category_, p.categoryId);
        select(counterparty_, p.counterpartyId);
        select(account_, p.accountId);
        // The stored expected time wins; occurredAt is the fallback when no expected time was
        // saved.
        const std::int64_t at = p.expectedAt.value_or(p.occurredAt);
        date_->setDate(QDateTime::fromMSecsSinceEpoch(at).date());
        name_->setText(qs(p.description.value_or("")));
        // Notes are separated by a blank line, and the notice stays hidden when there are none.
        QStringList notes;
        if (const auto closed = appcore::plannedClosedNote(data_.closedMinor, data_.currency);
            !closed.empty()) {
            notes << qs(closed);
        }
        if (p.recurringSourceId) {
            notes << text("planned-drawer.note.series");
        }
        notice_->setText(notes.join(QStringLiteral("\n\n")));
        notice_->setVisible(!notes.isEmpty());
    } else {
        // An unknown or empty requested kind falls back to index 0, the expense item.
        const int asked = kind_->findData(askedKind_);
        kind_->setCurrentIndex(asked < 0 ? 0 : asked);
        refillCategories();
    }
    // The until picker shows only month and year, so the default month is stored as its first day.
    const auto until = appcore::defaultSeriesUntil(expectedAt());
    until_->setDate(QDate(until.year, until.month, 1));
    form_->setEnabled(true);
    save_->setEnabled(true);
    updateHints();
    ready_ = true;
    Q_EMIT ready();
}

void PlannedPaymentDrawer::refillCategories() {
    // A kind switch preselects the new kind's first category, or `none` if it has none; the
    // previous choice is restored only if the new list still holds it (findData > 0 skips `none`).
    const auto current = choice(category_);
    const auto items =
        appcore::categoriesForKind(data_.categories, kind_->currentData().toString().toStdString());
    fillChoices(category_, items, text("planned-drawer.no-category"));
    // A kind change preselects that kind's first category.
    category_->setCurrentIndex(items.empty() ? 0 : 1);
    if (current && category_->findData(qs(*current)) > 0) {
        select(category_, current);
    }
}

// For an existing plan the stored instant is kept if its day is unchanged; on a new day the old
// time of day is kept, so a plan at 09:30 moved to another day stays at 09:30. A new plan gets
// local noon.
std::int64_t PlannedPaymentDrawer::expectedAt() const {
    const QDate day = date_->date();
    if (data_.plan) {
        const std::int64_t was = data_.plan->expectedAt.value_or(data_.plan->occurredAt);
        const QDateTime before = QDateTime::fromMSecsSinceEpoch(was);
        if (before.date() == day) {
            return was;
        }
        return QDateTime(day, before.time()).toMSecsSinceEpoch();
    }
    return QDateTime(day, QTime(kNoonHour, 0)).toMSecsSinceEpoch();
}

// Snapshot used for hints and validation; category and title are read separately in save().
// expectedAt is set only for a valid date, and monthly can only be true for a new plan.
appcore::PlannedPaymentForm PlannedPaymentDrawer::form() const {
    appcore::PlannedPaymentForm f;
    f.kind = kind_->currentData().toString().toStdString();
    f.amountText = amount_->text().toStdString();
    f.counterpartyId = choice(counterparty_);
    f.accountId = choice(account_);
    if (date_->date().isValid()) {
        f.expectedAt = expectedAt();
    }
    f.monthly = !data_.plan && repeat_->currentData().toBool();
    if (until_->date().isValid()) {
        f.until = ledger::LocalMonth{until_->date().year(), until_->date().month()};
    }
    f.closedMinor = data_.closedMinor;
    return f;
}

// The series preview shows only when monthly repeat is chosen and a date is set; the amount hint
// is refreshed every time.
void PlannedPaymentDrawer::updateHints() {
    const auto f = form();
    amountHint_->setText(qs(appcore::plannedAmountHint(f.kind, f.amountText)));
    const bool monthly = f.monthly && f.expectedAt;
    preview_->setVisible(monthly);
    if (monthly) {
        preview_->setText(qs(appcore::plannedSeriesPreview(*f.expectedAt, f.until).text));
    }
}

// Shows the message and moves focus to the field named in the error.
void PlannedPaymentDrawer::showError(const appcore::PlannedFormError& e) {
    error_->setText(qs(e.message));
    error_->show();
    switch (e.field) {
        case appcore::PlannedField::Amount:
            amount_->setFocus();
            break;
        case appcore::PlannedField::Counterparty:
            counterparty_->setFocus();
            break;
        case appcore::PlannedField::Account:
            account_->setFocus();
            break;
        case appcore::PlannedField::Date:
            date_->setFocus();
            break;
        case appcore::PlannedField::Until:
            until_->setFocus();
            break;
    }
}

// Ignored while a write runs, before the data have loaded, or when the load reported a problem.
void PlannedPaymentDrawer::submit() {
    if (busy_ || !ready_ || !data_.problem.empty()) {
        return;
    }
    const auto checked = appcore::checkPlannedPaymentForm(form());
    if (checked.error) {
        showError(*checked.error);
        return;
    }
    error_->hide();
    // A plan that belongs to a series needs a scope first; the checked amount is captured so the
    // overlay's choice saves with it.
    if (data_.plan && data_.plan->recurringSourceId) {
        const std::int64_t amount = checked.amountMinor;
        askScope(false, [this, amount](ledger::SeriesScope scope) { save(scope, amount); });
        return;
    }
    save(std::nullopt, checked.amountMinor);
}

// At most one scope overlay at a time: an older one is scheduled for deletion before the new one
// opens, and its chosen signal goes to `then` with this drawer as context.
void PlannedPaymentDrawer::askScope(bool deleting, std::function<void(ledger::SeriesScope)> then) {
    if (scope_) {
        scope_->deleteLater();
    }
    auto* dialog = new SeriesScopeDialog(deleting, this);
    scope_ = dialog;
    connect(dialog, &SeriesScopeDialog::chosen, this, std::move(then));
    dialog->open();
}

// Callers reach this only after submit's check passed; the account, counterparty and expected time
// are dereferenced without a test.
void PlannedPaymentDrawer::save(std::optional<ledger::SeriesScope> scope,
                                std::int64_t amountMinor) {
    const auto f = form();
    const std::string kind = f.kind;
    const std::string accountId = *f.accountId;
    const std::string counterpartyId = *f.counterpartyId;
    const auto categoryId = choice(category_);
    const QString typedName = name_->text().trimmed();
    const std::optional<std::string> description =
        typedName.isEmpty() ? std::nullopt : std::optional<std::string>(typedName.toStdString());
    const std::int64_t at = *f.expectedAt;

    // A new monthly plan becomes a series from a base entry and the instant of the until month; a
    // new one-off plan becomes one planned transaction whose expected and occurred times are both
    // `at`.
    if (!data_.plan) {
        if (f.monthly) {
            ledger::NewPlannedSeries in;
            in.bookId = data_.bookId;
            in.base = {kind,       amountMinor, accountId,    counterpartyId,
                       categoryId, description, std::nullopt, at};
            in.until = appcore::seriesUntilInstant(*f.until);
            runWrite(
                [in](db::Store& store) {
                    ledger::createPlannedRecurrence(store.db(), store.ctx(), in);
                },
                "planned-drawer.action.create");
            return;
        }
        ledger::NewTransaction in;
        in.bookId = data_.bookId;
        in.accountId = accountId;
        in.kind = kind;
        in.amountMinor = amountMinor;
        in.counterpartyId = counterpartyId;
        in.categoryId = categoryId;
        in.description = description;
        in.status = std::string(ledger::kTransactionStatusPlanned);
        in.expectedAt = at;
        in.occurredAt = at;
        runWrite(
            [in](db::Store& store) {
                ledger::createPlannedTransaction(store.db(), store.ctx(), in);
            },
            "planned-drawer.action.create");
        return;
    }
    const std::string id = data_.plan->id;
    // Without a scope (not a series) or with Single, only this transaction is patched; the outer
    // optionals are always set so that an empty category or title clears the stored value.
    if (!scope || *scope == ledger::SeriesScope::Single) {
        ledger::PlannedPatch patch;
        patch.kind = kind;
        patch.amountMinor = amountMinor;
        patch.accountId = accountId;
        // Explicit values, a cleared category or title included.
        patch.categoryId = std::make_optional(categoryId);
        patch.counterpartyId = std::make_optional(std::optional<std::string>(counterpartyId));
        patch.description = std::make_optional(description);
        patch.expectedAt = at;
        runWrite(
            [id, patch](db::Store& store) {
                ledger::updatePlannedTransaction(store.db(), store.ctx(), id, patch);
            },
            "planned-drawer.action.update");
        return;
    }
    // Future and Series scopes patch through this instance; the expected time is not in this
    // patch, so a changed date is not written on this path.
    ledger::PlannedSeriesPatch patch;
    patch.kind = kind;
    patch.amountMinor = amountMinor;
    patch.accountId = accountId;
    patch.counterpartyId = counterpartyId;
    patch.categoryId = std::make_optional(categoryId);
    patch.description = std::make_optional(description);
    runWrite(
        [id, scope = *scope, patch](db::Store& store) {
            ledger::updatePlannedFromInstance(store.db(), store.ctx(), id, scope, patch);
        },
        "planned-drawer.action.series-update");
}

void PlannedPaymentDrawer::requestDelete() {
    if (busy_ || !data_.plan) {
        return;
    }
    // Series members ask for a scope; a lone plan needs two clicks, the first only arming the
    // button and relabelling it as a confirmation.
    if (data_.plan->recurringSourceId) {
        askScope(true, [this](ledger::SeriesScope scope) { remove(scope); });
        return;
    }
    if (!deleteArmed_) {
        deleteArmed_ = true;
        delete_->setText(text("planned-drawer.delete-confirm"));
        return;
    }
    remove(std::nullopt);
}

void PlannedPaymentDrawer::remove(std::optional<ledger::SeriesScope> scope) {
    const std::string id = data_.plan->id;
    // A missing scope is treated as Single, which also picks the single-delete action label.
    const auto s = scope.value_or(ledger::SeriesScope::Single);
    runWrite(
        [id, s](db::Store& store) {
            ledger::deletePlannedFromInstance(store.db(), store.ctx(), id, s);
        },
        s == ledger::SeriesScope::Single ? "planned-drawer.action.delete"
                                         : "planned-drawer.action.series-delete");
}

// Marks the drawer busy and disables save for the duration of the write; the callback given to
// writeAndClose clears busy_ and re-enables save.
void PlannedPaymentDrawer::runWrite(std::function<void(db::Store&)> job, const char* actionKey) {
    busy_ = true;
    save_->setEnabled(false);
    writeAndClose(shell_, std::move(job), i18n::t(actionKey), [this] {
        busy_ = false;
        save_->setEnabled(true);
    });
}

}  // namespace zorvik::ui
