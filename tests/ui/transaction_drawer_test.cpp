// The operation drawer driven by key presses on an open book; what it stores is read
// back through the core.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "appcore/tx_editor.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/counterparty.h"
#include "ledger/recurrence.h"
#include "ledger/recurring_rule.h"
#include "ledger/transaction.h"
#include "ledger/transfer.h"
#include "ui/drawers/transaction/scope_dialog.h"
#include "ui/drawers/transaction/transaction_drawer.h"
#include "ui/kit/quick_create_dialog.h"
#include "ui/kit/tree_picker.h"
#include "ui/shell/drawer_host.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

namespace tx = appcore::tx;

// Each test runs the real program on its own home. Drawer kinds are registered, remembered editor
// choices are cleared, and a book is seeded with its first account plus a USD cash account. Then
// the app boots and waits for the book to load.
struct TransactionDrawerTest : ::testing::Test {
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        registerTransactionDrawers(Registry::instance());
        // The first test checks tx::remembered(); clearing it keeps a previous test's account from
        // showing up.
        tx::forgetRemembered();
        appcore::FirstBook book;
        book.name = "Дом";
        bookId = home.seedBook(book);
        {
            auto store = home.openStore();
            ledger::setCurrentBookId(store->db(), bookId);
            cardId = ledger::listAccounts(store->db(), bookId).front().id;
            usdId =
                ledger::createAccount(store->db(), store->ctx(), {bookId, "Доллары", "cash", "USD"})
                    .id;
        }
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
        // Boot being Ready is not enough: the shell's data must also carry the book id before
        // drawers are opened.
        ASSERT_TRUE(test::waitFor([&] { return !shell().data()->book.id.empty(); }));
    }

    ShellView& shell() { return home.shell(); }
    QWidget* focus() { return QApplication::focusWidget(); }
    TransactionDrawer* drawer() {
        return qobject_cast<TransactionDrawer*>(shell().drawerHost()->drawer());
    }
    // Opens a drawer through the shell and waits until it reports loaded. If the wait fails,
    // EXPECT only records the failure and the returned drawer may be null.
    TransactionDrawer* openLoaded(const std::string& kind, const DrawerArgs& args = {}) {
        shell().openDrawer(kind, args);
        EXPECT_TRUE(test::waitFor([&] { return drawer() && drawer()->isLoaded(); }));
        return drawer();
    }
    // Ctrl+Return goes to whichever widget has focus; the tests rely on it saving from any field
    // of the drawer.
    void ctrlEnter() { QTest::keyClick(focus(), Qt::Key_Return, Qt::ControlModifier); }

    // Reads through a fresh store, ordered by id. Rows with deleted_at set are skipped, which is
    // how a deletion shows up as an empty list.
    std::vector<ledger::Transaction> stored() {
        auto store = home.openStore();
        std::vector<ledger::Transaction> out;
        for (const auto& row :
             store->db()
                 .all("SELECT id FROM \"transaction\" WHERE deleted_at IS NULL ORDER BY id")
                 .rows) {
            out.push_back(*ledger::getTransaction(store->db(), host::asText(row.at(0))));
        }
        return out;
    }

    test::DesktopHome home;
    std::string bookId;
    std::string cardId;
    std::string usdId;
};

TEST_F(TransactionDrawerTest, NThenAnAmountThenCtrlEnterRecordsAnExpenseOnTheDefaultAccount) {
    shell().setFocus();
    // N on the shell opens a new-operation drawer with the amount field focused.
    QTest::keyClick(&shell(), Qt::Key_N);
    ASSERT_TRUE(shell().drawerHost()->isOpen());
    ASSERT_NE(drawer(), nullptr);
    EXPECT_EQ(focus(), drawer()->amountField());
    QTest::keyClicks(focus(), "1234");
    ctrlEnter();
    ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));
    const auto ops = stored();
    ASSERT_EQ(ops.size(), 1u);
    // The typed 1234 rubles become 123400 minor units, negative for an expense.
    EXPECT_EQ(ops[0].amountMinor, -123400);
    EXPECT_EQ(ops[0].kind, "expense");
    EXPECT_EQ(ops[0].accountId, cardId);
    // Saving makes the account the remembered default.
    EXPECT_EQ(tx::remembered().accountId, cardId);
}

TEST_F(TransactionDrawerTest, AmountChecksMarkTheFieldAndKeepTheDrawerOpen) {
    struct Case {
        const char* typed;
        const char* shown;
        const char* error;
    };
    // Each case holds the typed text, the text the field shows and the expected error under the
    // amount.
    const Case cases[] = {{"abc", "abc", "Невалидная сумма"},
                          {"0", "0", "Сумма не может быть нулевой"},
                          {"", "", "Введите сумму"}};
    for (const auto& c : cases) {
        TransactionDrawer* d = openLoaded("new-tx");
        QTest::keyClicks(d->amountField(), c.typed);
        EXPECT_EQ(d->amountField()->text(), c.shown);
        // Focus is moved away so the test can see a failed save return it to the amount field.
        d->descriptionField()->setFocus();
        ctrlEnter();
        EXPECT_TRUE(shell().drawerHost()->isOpen());
        EXPECT_EQ(d->errorLabel(tx::Field::Amount)->text(), c.error) << c.typed;
        EXPECT_TRUE(d->errorLabel(tx::Field::Amount)->isVisibleTo(d));
        EXPECT_EQ(focus(), d->amountField());
        // Closing gives the next case a fresh drawer.
        shell().closeDrawer();
    }
    TransactionDrawer* d = openLoaded("new-tx");
    // Grouping spaces and a leading minus are accepted: "-1 500" is stored as -150000.
    QTest::keyClicks(d->amountField(), "-1 500");
    ctrlEnter();
    ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].amountMinor, -150000);
    EXPECT_TRUE(stored().empty() == false);
}

TEST_F(TransactionDrawerTest, TwoCurrencyTransferWaitsForTheReceivedAmountAndStoresTheRate) {
    TransactionDrawer* d = openLoaded("new-tx", {{"kind", "transfer"}});
    EXPECT_TRUE(d->tab(tx::Kind::Transfer)->isChecked());
    QTest::keyClicks(d->amountField(), "9250");
    QComboBox* target = d->targetBox();
    const int usd = target->findData(QString::fromStdString(usdId));
    ASSERT_GE(usd, 0);
    target->setCurrentIndex(usd);
    // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
    // test emits it to run the drawer's handler.
    Q_EMIT target->activated(usd);
    // Accounts in two currencies keep Save disabled until the received amount is given.
    EXPECT_FALSE(d->saveButton()->isEnabled());
    EXPECT_EQ(d->saveButton()->toolTip(), "Заполните курс конвертации для разных валют");

    QTest::keyClicks(d->receivedField(), "100");
    EXPECT_TRUE(d->saveButton()->isEnabled());
    // The rate shown is 9 250 / 100 = 92.5 ₽ per dollar.
    EXPECT_EQ(d->footnote()->text(),
              "9 250,00 ₽ превратятся в 100,00 $ · по курсу 92,5 ₽ за "
              "доллар");
    ctrlEnter();
    ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));
    const auto ops = stored();
    // A transfer is stored as two transactions, one per leg.
    ASSERT_EQ(ops.size(), 2u);
    auto store = home.openStore();
    const auto transfer = ledger::loadTransferByTransactionId(store->db(), ops[0].id);
    ASSERT_TRUE(transfer);
    // The source leg is −9 250 × 100 and the target leg is 100 × 100.
    EXPECT_EQ(transfer->source.amountMinor, -925000);
    EXPECT_EQ(transfer->target.amountMinor, 10000);
    // The stored rate is target per source: 100 / 9 250 = 0.0108108…, kept to six decimals as
    // 0.010811.
    EXPECT_EQ(transfer->link.exchangeRate, "0.010811");
}

TEST_F(TransactionDrawerTest, AnExistingExpenseKeepsItsKindAndCanBeEdited) {
    std::string id;
    {
        auto store = home.openStore();
        ledger::NewTransaction in;
        in.bookId = bookId;
        in.accountId = cardId;
        in.kind = "expense";
        // The amount is stored positive with kind "expense"; the drawer shows it as "500,00".
        in.amountMinor = 50000;
        in.occurredAt = store->now();
        id = ledger::createTransaction(store->db(), store->ctx(), in).id;
    }
    TransactionDrawer* d = openLoaded("tx", {{"id", QString::fromStdString(id)}});
    EXPECT_EQ(d->title(), "Карточка операции");
    // An existing expense cannot become a transfer, and the disabled tab explains why in its
    // tooltip.
    EXPECT_FALSE(d->tab(tx::Kind::Transfer)->isEnabled());
    EXPECT_EQ(d->tab(tx::Kind::Transfer)->toolTip(),
              "Этот тип операции нельзя сменить на «Перевод»");
    EXPECT_EQ(d->amountField()->text(), "500,00");
    EXPECT_EQ(focus(), d->amountField());
    // The whole amount starts selected, so typing "750" replaces it and is stored as −75000.
    EXPECT_EQ(d->amountField()->selectedText(), "500,00");
    QTest::keyClicks(d->amountField(), "750");
    ctrlEnter();
    ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));
    const auto ops = stored();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].amountMinor, -75000);

    // Delete asks for a second click.
    d = openLoaded("tx", {{"id", QString::fromStdString(id)}});
    // The first click only arms the button and changes its text; the second click deletes.
    QTest::mouseClick(d->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(d->deleteButton()->text(), "Удалить · Да");
    EXPECT_TRUE(shell().drawerHost()->isOpen());
    QTest::mouseClick(d->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));
    // Deletion sets deleted_at, so stored() no longer returns the row.
    EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace zorvik::ui

namespace zorvik::ui {
namespace {

TEST_F(TransactionDrawerTest, PickersSearchOnEitherLayoutAndCreateWithoutLeaving) {
    TransactionDrawer* d = openLoaded("new-tx");
    TreePicker* picker = d->categoryPicker();
    picker->setFocus();
    // Return on a focused picker opens its list.
    QTest::keyClick(picker, Qt::Key_Return);
    ASSERT_TRUE(picker->listOpen());
    // "tlf" is typed on the Latin keys that spell "еда" on the Russian layout, and the search
    // still finds "Еда".
    QTest::keyClicks(picker->searchField(), "tlf");
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    EXPECT_FALSE(picker->listOpen());
    EXPECT_EQ(picker->text(), "Еда");
    // Picking writes the category id into the drawer's state.
    EXPECT_EQ(d->state().categoryId, picker->currentId().toStdString());

    TreePicker* people = d->counterpartyPicker();
    people->setFocus();
    QTest::keyClick(people, Qt::Key_Return);
    // Cyrillic has to be typed through test::typeText rather than QTest::keyClicks.
    test::typeText(people->searchField(), QString::fromUtf8("Булочная"));
    QTest::keyClick(people->searchField(), Qt::Key_Up);
    QTest::keyClick(people->searchField(), Qt::Key_Return);  // the only row: create
    QuickCreateDialog* dialog = nullptr;
    // The quick-create dialog is a child of the drawer and is prefilled with the search text.
    ASSERT_TRUE(test::waitFor([&] { return (dialog = d->findChild<QuickCreateDialog*>()); }));
    EXPECT_EQ(dialog->nameField()->text(), QString::fromUtf8("Булочная"));
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    // The counterparty is created asynchronously; the test waits for its id to reach the drawer's
    // state.
    ASSERT_TRUE(test::waitFor([&] { return d->state().counterpartyId.has_value(); }));
    EXPECT_EQ(people->text(), QString::fromUtf8("Булочная"));

    QTest::keyClicks(d->amountField(), "99");
    QTest::keyClick(d->amountField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));
    const auto ops = stored();
    ASSERT_EQ(ops.size(), 1u);
    auto store = home.openStore();
    const auto cp = ledger::findCounterparty(store->db(), ops[0].counterpartyId.value());
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->name, "Булочная");
    // A counterparty created from this picker gets the kind "supplier".
    EXPECT_EQ(cp->kind, "supplier");
}

}  // namespace
}  // namespace zorvik::ui

namespace zorvik::ui {
namespace {

// Edits the third occurrence of a monthly rule with "future" scope. The original rule is expected
// to stay, a second rule anchored at that date to appear, and that rule to remake the operation
// with the new amount.
TEST_F(TransactionDrawerTest, FutureScopeOnTheThirdOperationOfASeriesStartsANewRule) {
    std::string third;
    std::int64_t thirdAt = 0;
    std::string ruleId;
    {
        auto store = home.openStore();
        Json templ = Json::object();
        templ["kind"] = "expense";
        templ["amountMinor"] = 70000;
        templ["accountId"] = cardId;
        templ["currency"] = "RUB";
        templ["description"] = "Интернет";
        Json schedule = Json::object();
        schedule["kind"] = "monthly";
        // The anchor is 100 days before now (86 400 000 ms per day), so the monthly schedule
        // already has past occurrences.
        schedule["anchor"] = ledger::formatIsoInstant(store->now() - 100LL * 86'400'000);
        ruleId =
            ledger::createPersonalRecurrence(store->db(), store->ctx(), {bookId, templ, schedule})
                .recurringId;
        // Takes three occurrences counted from time 0; index 2 is the third.
        thirdAt = ledger::nextOccurrences(schedule, 0, 3).at(2);
        // An occurrence's id is derived from the rule id and the occurrence time.
        third = ledger::occurrenceId(ruleId, thirdAt);
    }
    TransactionDrawer* d = openLoaded("tx", {{"id", QString::fromStdString(third)}});
    ASSERT_TRUE(d->mode().recurrence);
    QTest::keyClicks(d->amountField(), "800");
    ctrlEnter();
    ScopeDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (dialog = d->findChild<ScopeDialog*>()); }));
    // The scope dialog opens with "Future" already chosen.
    EXPECT_EQ(dialog->scope(), ledger::SeriesScope::Future);
    QTest::mouseClick(dialog->findChild<QPushButton*>("txScopeConfirm"), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));

    auto store = home.openStore();
    const auto rules = ledger::listRecurringRules(store->db(), bookId);
    ASSERT_EQ(rules.size(), 2u);
    // Of the two rules, the new one is whichever id differs from the original.
    const auto& fresh = rules[0].id == ruleId ? rules[1] : rules[0];
    const Json schedule = ledger::parseRuleJson(fresh.scheduleText).value();
    EXPECT_EQ(ledger::parseIsoInstant(schedule["anchor"].get<std::string>()), thirdAt);
    // The new rule made the operation of that date again, with the new amount.
    const auto remade =
        ledger::getTransaction(store->db(), ledger::occurrenceId(fresh.id, thirdAt));
    ASSERT_TRUE(remade);
    // The new amount of 800 rubles is stored as −80000.
    EXPECT_EQ(remade->amountMinor, -80000);
}

}  // namespace
}  // namespace zorvik::ui
