// Settlements of a business book: the screen's rows and closing them, the planned-payment
// drawer's checks and writes (a monthly series, a series edit by scope), and the shell's
// recurring-operations timer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "db/change_log.h"
#include "ledger/account.h"
#include "ledger/counterparty.h"
#include "ledger/planned_payment.h"
#include "ledger/planned_series.h"
#include "ledger/recurrence.h"
#include "ledger/recurring_rule.h"
#include "ledger/row_values.h"
#include "ui/drawers/planned_payment/planned_payment_drawer.h"
#include "ui/screens/receivables/receivables_model.h"
#include "ui/screens/receivables/receivables_screen.h"
#include "ui/shell/drawer_host.h"
#include "ui/shell/recurrence_ticker.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

// Milliseconds in a day: 24 × 60 × 60 × 1000 = 86 400 000. It is used to offset the store's
// millisecond clock.
constexpr std::int64_t kDay = 86'400'000;

// Each test starts from a started desktop home whose current book is a business book with two
// counterparties and three planned operations. The client Ромашка owes 1 000 000 minor units due
// three days ago and 500 000 due in five days, and the book owes the supplier Арбуз 200 000 in two
// days.
struct Receivables : ::testing::Test {
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        appcore::FirstBook book;
        book.kind = "business";
        book.name = "ИП Орлов";
        bookId = home.seedBook(book);
        auto store = home.openStore();
        accountId = ledger::listAccounts(store->db(), bookId).front().id;
        client = ledger::createCounterparty(store->db(), store->ctx(), {bookId, "Ромашка"}).id;
        supplier = ledger::createCounterparty(store->db(), store->ctx(), {bookId, "Арбуз"}).id;
        // The due dates are offsets from the store's own clock, so "late" and "upcoming" are
        // measured against the same clock the ledger reads.
        now = store->db().now();
        // Only the overdue plan's id is kept, because later tests open, delete and partly close
        // it.
        late = plan(*store, "income", client, 1'000'000, now - 3 * kDay, "Аванс");
        plan(*store, "income", client, 500'000, now + 5 * kDay, "Остаток");
        plan(*store, "expense", supplier, 200'000, now + 2 * kDay, "Аренда");
        ledger::setCurrentBookId(store->db(), bookId);
        // The shell starts only after the seed is written, and the assertion stops the test if the
        // shell did not boot to Ready.
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
    }

    // Writes an operation with status "planned" and its due time in expectedAt, then returns the
    // new id. The amount is passed as a positive number, and the kind decides which way the money
    // goes.
    std::string plan(db::Store& store, const char* kind, const std::string& party,
                     std::int64_t amount, std::int64_t at, const char* description) {
        ledger::NewTransaction in;
        in.bookId = bookId;
        in.accountId = accountId;
        in.kind = kind;
        in.amountMinor = amount;
        in.counterpartyId = party;
        in.description = description;
        in.status = "planned";
        in.expectedAt = at;
        return ledger::createPlannedTransaction(store.db(), store.ctx(), in).id;
    }

    ShellView& shell() { return home.shell(); }

    // The model fills after navigation, so the helper polls until rows appear; every test here
    // seeds at least one row.
    ReceivablesScreen* openScreen() {
        shell().navigate("receivables");
        auto* screen = static_cast<ReceivablesScreen*>(shell().screenWidget("receivables"));
        EXPECT_TRUE(test::waitFor([&] { return screen->model()->rowCount() > 0; }));
        return screen;
    }

    // Opens a drawer through the shell and waits for it to report ready before returning it. A
    // drawer of another class comes back null and fails the check.
    PlannedPaymentDrawer* openDrawer(const std::string& kind, const DrawerArgs& args = {}) {
        shell().openDrawer(kind, args);
        auto* drawer = qobject_cast<PlannedPaymentDrawer*>(shell().drawerHost()->drawer());
        EXPECT_NE(drawer, nullptr);
        EXPECT_TRUE(test::waitFor([&] { return drawer->isReady(); }));
        return drawer;
    }

    // Ctrl+Return goes to the focused child when there is one, and to the drawer itself otherwise.
    void submit(QWidget* drawer) {
        QTest::keyClick(drawer->focusWidget() ? drawer->focusWidget() : drawer, Qt::Key_Return,
                        Qt::ControlModifier);
    }

    // Opens a fresh store on each call, so it reads whatever the UI has written by then.
    std::vector<ledger::PlanProgress> plans() {
        return ledger::listPlanProgress(home.openStore()->db(), bookId);
    }

    // What a click on the cell does (the offscreen window does not lay the table out
    // where a synthetic click could find it).
    void clickCell(ReceivablesScreen* screen, const QModelIndex& index) {
        Q_EMIT screen->table()->clicked(index);
    }

    test::DesktopHome home;
    std::string bookId;
    std::string accountId;
    std::string client;
    std::string supplier;
    std::string late;
    std::int64_t now = 0;
};

TEST_F(Receivables, ScreenFiguresRowsAndFilters) {
    auto* screen = openScreen();
    const auto& text = screen->screenData().text;
    // There is one top-level row per counterparty. Ромашка's plans sum to 1 000 000 + 500 000 = 1
    // 500 000 minor units, shown as 15 000,00 ₽.
    ASSERT_EQ(screen->model()->rowCount(), 2);
    // The late client comes first.
    EXPECT_EQ(screen->model()->index(0, ReceivablesModel::Name).data().toString(), "Ромашка");
    EXPECT_EQ(screen->model()->index(0, ReceivablesModel::OwedToMe).data().toString(),
              "15 000,00 ₽");
    EXPECT_EQ(screen->model()->index(0, ReceivablesModel::Due).data().toString(),
              "просрочка 3 дн.");
    // Арбуз is owed 200 000 and owes nothing, so its net is −2 000,00 ₽. The footer is 15 000 − 2
    // 000 = 13 000 in the user's favour.
    EXPECT_EQ(screen->model()->index(1, ReceivablesModel::Net).data().toString(),
              "−2 000,00 ₽");
    // The late row has one child per plan.
    EXPECT_EQ(screen->model()->rowCount(screen->model()->index(0, 0)), 2);
    EXPECT_EQ(text.subtitle, "2 контрагента · 1 с просрочкой");
    EXPECT_EQ(text.footer, "Итог по нетто: 13 000,00 ₽ в вашу пользу");
    EXPECT_FALSE(screen->resetFilters()->isVisible());

    QSignalSpy loaded(screen, &ReceivablesScreen::loaded);
    // Filtering to expenses leaves only the supplier and makes the reset button visible.
    screen->kindFilter()->setCurrentIndex(screen->kindFilter()->findData("expense"));
    ASSERT_TRUE(test::waitFor([&] { return screen->model()->rowCount() == 1; }));
    EXPECT_EQ(screen->model()->index(0, 0).data().toString(), "Арбуз");
    EXPECT_TRUE(screen->resetFilters()->isVisible());
    // The supplier's only plan is due in two days, so adding the overdue filter empties the table
    // and shows the filter-specific empty line.
    screen->overdueFilter()->setChecked(true);
    ASSERT_TRUE(test::waitFor([&] { return screen->model()->rowCount() == 0; }));
    EXPECT_EQ(screen->findChild<QLabel*>("receivablesEmptyLine")->text(),
              "По выбранным фильтрам ничего не найдено.");
    // Reset clears both filters and brings back both rows.
    QTest::mouseClick(screen->resetFilters(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return screen->model()->rowCount() == 2; }));
}

TEST_F(Receivables, CloseAllAsksThenClosesEveryPlanOfTheCounterparty) {
    auto* screen = openScreen();
    // Action on the first row asks for confirmation before closing all of Ромашка's plans.
    clickCell(screen, screen->model()->index(0, ReceivablesModel::Action));
    ASSERT_TRUE(test::waitFor([&] { return screen->confirmation() != nullptr; }));
    EXPECT_TRUE(screen->confirmation()->text().startsWith("Будет создано 2 операции типа «факт»"));
    // Both plans are income, so 15 000,00 ₽ comes in, nothing goes out, and the net equals the
    // inflow.
    EXPECT_EQ(
        screen->confirmation()->informativeText(),
        "Поступит: 15 000,00 ₽ · Уйдёт: 0,00 ₽ · Нетто: 15 000,00 ₽");
    QTest::mouseClick(screen->confirmation()->findChild<QPushButton*>("receivablesCloseAllOk"),
                      Qt::LeftButton);
    // Once confirmed, Ромашка has nothing left and drops out of the table, while the supplier's
    // plan is untouched.
    ASSERT_TRUE(test::waitFor([&] { return screen->model()->rowCount() == 1; }));
    for (const auto& p : plans()) {
        EXPECT_EQ(p.remainingMinor, p.plan.counterpartyId == client ? 0 : 200'000);
    }
}

TEST_F(Receivables, CloseOneFromTheExpandedRow) {
    auto* screen = openScreen();
    const QModelIndex row = screen->model()->index(1, 0);  // Арбуз, one plan
    screen->table()->expand(row);
    // Action on a child row closes that single plan at once, without waiting for a confirmation.
    clickCell(screen, screen->model()->index(0, ReceivablesModel::Action, row));
    ASSERT_TRUE(test::waitFor([&] { return screen->model()->rowCount() == 1; }));
    const auto owed = ledger::getReceivablesByCounterparty(home.openStore()->db(), bookId);
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(owed[0].counterpartyId, client);
}

TEST_F(Receivables, DrawerChecksInOrderThenCreatesAMonthlySeries) {
    auto* drawer = openDrawer("new-planned-payment", {{"kind", "income"}});
    EXPECT_EQ(drawer->title(), "Ожидаемый платёж");
    EXPECT_EQ(drawer->kindField()->currentData().toString(), "income");
    EXPECT_EQ(drawer->amountHint()->text(), "введите сумму");
    // The checks run in a fixed order: empty amount, then zero, then a missing counterparty. Each
    // submit reports the first check that fails.
    drawer->amountField()->setFocus();
    submit(drawer);
    EXPECT_EQ(drawer->errorLabel()->text(), "Введите сумму");
    test::typeText(drawer->amountField(), "0");
    submit(drawer);
    EXPECT_EQ(drawer->errorLabel()->text(), "Сумма не может быть нулевой");
    drawer->amountField()->clear();
    // 12 500 becomes 1 250 000 minor units, as the series check below confirms.
    test::typeText(drawer->amountField(), "12 500");
    EXPECT_EQ(drawer->amountHint()->text(), "ожидаемое поступление");
    submit(drawer);
    EXPECT_EQ(drawer->errorLabel()->text(), "Выберите контрагента");
    // A missing counterparty also moves focus to the counterparty field.
    EXPECT_EQ(QApplication::focusWidget(), drawer->counterpartyField());
    drawer->counterpartyField()->setCurrentIndex(
        drawer->counterpartyField()->findData(QString::fromStdString(client)));

    // Index 1 of the repeat list is the monthly choice, as the preview text confirms.
    drawer->repeatField()->setCurrentIndex(1);
    const QDate start = drawer->dateField()->date();
    // 40 months runs past three years (36 months), so the series is refused and the user is asked
    // for an earlier end date.
    drawer->untilField()->setDate(start.addMonths(40));
    submit(drawer);
    EXPECT_EQ(drawer->errorLabel()->text(),
              "Серии длиннее 3 лет создаются в несколько этапов; выберите более раннюю дату");
    drawer->untilField()->setDate(start.addMonths(5));
    // The start month plus five more months gives 6 monthly payments, counting both ends.
    EXPECT_EQ(drawer->previewLabel()->text(),
              "Будет создано 6 платежей — по одному платежу в месяц.");
    submit(drawer);
    ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));

    // Series members are told apart by recurringSourceId, which the three seeded plans lack, so
    // exactly six must match.
    int series = 0;
    for (const auto& p : plans()) {
        if (p.plan.recurringSourceId) {
            ++series;
            EXPECT_EQ(p.plan.amountMinor, 1'250'000);
            EXPECT_EQ(p.plan.counterpartyId, client);
        }
    }
    EXPECT_EQ(series, 6);
}

TEST_F(Receivables, EditOfASeriesPlanAsksTheScopeAndWritesTheFuture) {
    std::vector<std::string> ids;
    {
        auto store = home.openStore();
        ledger::NewPlannedSeries in;
        in.bookId = bookId;
        in.base.kind = "expense";
        in.base.amountMinor = 300'000;
        in.base.accountId = accountId;
        in.base.counterpartyId = supplier;
        // The series starts a day out and ends at 80 days. The test only needs three or more
        // plans, so the exact count is left to the schedule.
        in.base.expectedAt = now + kDay;
        in.until = now + 80 * kDay;
        for (const auto& p : ledger::createPlannedRecurrence(store->db(), store->ctx(), in).plans) {
            ids.push_back(p.id);
        }
    }
    ASSERT_GE(ids.size(), 3u);
    auto* drawer = openDrawer("planned-payment", {{"id", QString::fromStdString(ids[1])}});
    EXPECT_EQ(drawer->title(), "Редактировать плановую оплату");
    EXPECT_TRUE(drawer->noticeLabel()->text().startsWith("Эта плановая — часть повторяющейся"));
    drawer->amountField()->clear();
    // 3 500 is 350 000 minor units, and expenses read back as negative amounts.
    test::typeText(drawer->amountField(), "3 500");
    submit(drawer);
    ASSERT_TRUE(test::waitFor([&] { return drawer->scopeDialog() != nullptr; }));
    // The Future scope keeps the earlier plan, ids[0], at its old amount and rewrites ids[1] and
    // every plan after it.
    QTest::mouseClick(drawer->scopeDialog()->button(ledger::SeriesScope::Future), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));
    auto store = home.openStore();
    EXPECT_EQ(ledger::getTransaction(store->db(), ids[0])->amountMinor, -300'000);
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(ledger::getTransaction(store->db(), ids[i])->amountMinor, -350'000);
    }
}

TEST_F(Receivables, DeletingAPlanOutsideASeriesNeedsASecondClick) {
    auto* drawer = openDrawer("planned-payment", {{"id", QString::fromStdString(late)}});
    // The first click only arms the button, and the plan is still in the store.
    QTest::mouseClick(drawer->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(drawer->deleteButton()->text(), "Подтвердить удаление");
    EXPECT_TRUE(ledger::getTransaction(home.openStore()->db(), late).has_value());
    QTest::mouseClick(drawer->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));
    EXPECT_FALSE(ledger::getTransaction(home.openStore()->db(), late).has_value());

    // Reopening a deleted id shows the problem line instead of the form.
    auto* gone = openDrawer("planned-payment", {{"id", QString::fromStdString(late)}});
    EXPECT_EQ(gone->findChild<QLabel*>("plannedProblem")->text(),
              "Эта плановая уже закрыта или удалена.");
}

TEST_F(Receivables, APartlyClosedPlanRefusesAnAmountBelowItsClosedPart) {
    {
        // A real income of 400 000 is linked to the late plan for 400 000, closing part of its 1
        // 000 000.
        auto store = home.openStore();
        ledger::NewTransaction paid;
        paid.bookId = bookId;
        paid.accountId = accountId;
        paid.kind = "income";
        paid.amountMinor = 400'000;
        paid.occurredAt = now;
        const auto payment = ledger::createTransaction(store->db(), store->ctx(), paid);
        ledger::closePlannedTransaction(store->db(), store->ctx(),
                                        {bookId, late, payment.id, 400'000});
    }
    auto* drawer = openDrawer("planned-payment", {{"id", QString::fromStdString(late)}});
    EXPECT_EQ(drawer->noticeLabel()->text(),
              "Эта плановая частично закрыта на 4 000,00 ₽ — "
              "изменения "
              "не "
              "затронут "
              "связанные "
              "фактические операции.");
    drawer->amountField()->clear();
    // 3 000 is 300 000 minor units, below the 400 000 already closed, so submit is refused. The
    // error shows the closed part as 4000.00, while the notice shows 4 000,00 ₽.
    test::typeText(drawer->amountField(), "3 000");
    drawer->amountField()->setFocus();
    submit(drawer);
    EXPECT_EQ(drawer->errorLabel()->text(),
              "Сумма не может быть меньше уже закрытой части (4000.00)");
}

// The timer's run, triggered directly: a due personal rule is made, a broken one is
// skipped, and the screens are read again.
TEST(RecurrenceTimer, RunsDueRulesOnTheWorkerAndRefreshesTheScreens) {
    i18n::setLanguage(i18n::Language::Ru);
    test::DesktopHome home;
    appcore::FirstBook book;
    const std::string bookId = home.seedBook(book);
    std::string accountId;
    {
        auto store = home.openStore();
        accountId = ledger::listAccounts(store->db(), bookId).front().id;
        auto ctx = store->ctx();
        db::StatementList batch;
        for (std::int64_t amount : {0, 10'000}) {  // the first cannot make an operation
            ledger::RecurringRule r;
            r.id = store->db().newId();
            r.bookId = bookId;
            ledger::RecurrenceTemplate t;
            t.accountId = accountId;
            t.currency = "RUB";
            t.amountMinor = amount;
            r.templateText = ledger::recurrenceTemplateToJson(t).dump();
            Json schedule = Json::object();
            schedule["kind"] = "daily";
            // The anchor sits one second before the first run time two days back, so the daily
            // schedule falls due two days ago, yesterday and today.
            schedule["anchor"] = ledger::formatIsoInstant(ctx.now - 2 * kDay - 1000);
            r.scheduleText = schedule.dump();
            r.nextRunAt = ctx.now - 2 * kDay;
            r.createdAt = r.updatedAt = ctx.now;
            r.hlc = ctx.hlc;
            r.deviceId = ctx.deviceId;
            ledger::append(batch, ledger::recurringRuleInsertStatements(store->db(), ctx, r));
        }
        // Both rules are written in one batch before the home starts, so the run at open sees
        // them.
        store->db().batch(batch);
    }
    home.start();
    auto* ticker = home.shell().recurrenceTicker();
    ASSERT_NE(ticker, nullptr);
    // 10 × 60 × 1000 = 600 000 ms, so the timer runs every ten minutes.
    EXPECT_EQ(ticker->timer()->interval(), 10 * 60 * 1000);
    EXPECT_TRUE(ticker->timer()->isActive());
    // The run at open has made the good rule's three occurrences (two days ago, yesterday,
    // today); a second run finds nothing new.
    auto count = [&] {
        // Counts every operation in the book. The seeded book has no other operations, so the
        // count is the rules' output alone.
        return home.openStore()
            ->db()
            .get("SELECT count(*) FROM \"transaction\" WHERE book_id = ?", {bookId})
            ->at(0);
    };
    ASSERT_TRUE(test::waitFor([&] { return std::get<std::int64_t>(count()) == 3; }));
    QSignalSpy ran(ticker, &RecurrenceTicker::ran);
    // A direct tick runs at once. The ran signal carries the number of operations made, and 0 here
    // means the three due ones were not made twice.
    ticker->tick();
    ASSERT_TRUE(
        test::waitFor([&] { return !ran.isEmpty() && ran.last().at(0).toLongLong() == 0; }));
    EXPECT_EQ(std::get<std::int64_t>(count()), 3);
}

}  // namespace
}  // namespace zorvik::ui
