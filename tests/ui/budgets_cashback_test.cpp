// The budgets and cashback screens and drawers of a small book: the figures drawn, the
// drawers' checks by key presses, the second budget of a target raising the first, the
// kind locked on a card, the delete asking twice; read back through the core.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ledger/account.h"
#include "ledger/budget.h"
#include "ledger/cashback.h"
#include "ledger/category.h"
#include "ledger/transaction.h"
#include "ui/drawers/budget/budget_drawer.h"
#include "ui/drawers/cashback/cashback_drawer.h"
#include "ui/screens/budgets/budget_list.h"
#include "ui/screens/budgets/budgets_screen.h"
#include "ui/screens/cashback/cashback_list.h"
#include "ui/screens/cashback/cashback_screen.h"
#include "ui/shell/drawer_host.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

struct BudgetsCashback : ::testing::Test {
    void SetUp() override {
        // Russian is set before the book is seeded. Every expected text below uses its wording and
        // its number format, with a space between thousands, a decimal comma and the ₽ sign.
        i18n::setLanguage(i18n::Language::Ru);
        appcore::FirstBook book;
        book.name = "Дом";
        bookId = home.seedBook(book);
        auto store = home.openStore();
        // Marks the seeded book as the current one in the store before the shell is started by any
        // test.
        ledger::setCurrentBookId(store->db(), bookId);
        // Only expense categories are kept, keyed by name. If two expense categories shared a
        // name, the one listed last would win.
        for (const auto& c : ledger::listCategories(store->db(), bookId)) {
            if (c.kind == ledger::CategoryKind::Expense) {
                categoryIds[c.name] = c.id;
            }
        }
        // at(0) throws if the seeded book has no account. Every test then spends from and binds
        // rules to this first account.
        accountId = ledger::listAccounts(store->db(), bookId).at(0).id;
        store->closeDb();
    }

    // Records one expense dated at the store's now. The amount is in minor units, so 600'000 is 6
    // 000,00 ₽. An unknown category name makes categoryIds.at throw.
    void spend(const std::string& category, std::int64_t minor) {
        auto store = home.openStore();
        ledger::NewTransaction tx;
        tx.bookId = bookId;
        tx.accountId = accountId;
        tx.kind = "expense";
        tx.amountMinor = minor;
        tx.occurredAt = store->now();
        tx.categoryId = categoryIds.at(category);
        ledger::createTransaction(store->db(), store->ctx(), tx);
        store->closeDb();
    }

    // Reads budgets back through the core on a fresh store, independent of what the screens show.
    std::vector<ledger::Budget> budgets() {
        auto store = home.openStore();
        auto out = ledger::listBudgets(store->db(), bookId);
        store->closeDb();
        return out;
    }

    std::vector<ledger::CashbackRule> rules() {
        auto store = home.openStore();
        auto out = ledger::listCashbackRules(store->db(), bookId);
        store->closeDb();
        return out;
    }

    ShellView& shell() { return home.shell(); }
    QWidget* focus() { return QApplication::focusWidget(); }

    // qobject_cast yields nullptr when the open drawer is of another type. That records a failure
    // and skips the wait, so callers still ASSERT_NE on the result. Fields are read only after
    // loaded() turns true.
    template <typename T>
    T* openDrawer(const std::string& kind, const DrawerArgs& args = {}) {
        shell().openDrawer(kind, args);
        auto* drawer = qobject_cast<T*>(shell().drawerHost()->drawer());
        EXPECT_NE(drawer, nullptr);
        if (drawer != nullptr) {
            EXPECT_TRUE(test::waitFor([&] { return drawer->loaded(); }));
        }
        return drawer;
    }

    // Drives the combo as a keyboard would. For an item at index 3 it presses Home, then Down
    // three times. An unknown item or a mismatch fails fatally, but that only returns from this
    // helper.
    void chooseByKeys(QComboBox* box, const QString& item) {
        box->setFocus();
        const int at = box->findText(item);
        ASSERT_GE(at, 0) << item.toStdString();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < at; ++i) {
            QTest::keyClick(box, Qt::Key_Down);
        }
        ASSERT_EQ(box->currentText(), item);
    }

    // Each save or confirmed delete ends with the host closing the drawer. The tests read the
    // store only after this returns true.
    bool closedAfterWrite() {
        return test::waitFor([&] { return !shell().drawerHost()->isOpen(); });
    }

    // Holds the seeded book, its store and the shell that the tests start.
    test::DesktopHome home;
    std::string bookId;
    std::string accountId;
    std::map<std::string, std::string> categoryIds;
};

TEST_F(BudgetsCashback, TheScreenShowsAnOverspentCategoryWithItsSubCategories) {
    // Both categories are expected to count under the Еда budget: 600'000 + 500'000 = 1'100'000
    // minor spent.
    spend("Продукты", 600'000);
    spend("Кафе и рестораны", 500'000);
    {
        auto store = home.openStore();
        ledger::NewBudget b;
        b.bookId = bookId;
        b.subject = ledger::BudgetSubject::category(categoryIds.at("Еда"));
        b.limitMinor = 1'000'000;
        b.currency = "RUB";
        ledger::createBudget(store->db(), store->ctx(), b);
        store->closeDb();
    }
    home.start();
    shell().navigate("budgets");
    auto* screen = static_cast<BudgetsScreen*>(shell().screenWidget("budgets"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return screen->loaded(); }));
    const auto& s = screen->shown().screen;
    // 1'100'000 against a 1'000'000 limit is 110%, and the 100'000 minor over the limit is shown
    // as 1 000,00 ₽ of overspend.
    EXPECT_EQ(s.hero.usedText, "110%");
    EXPECT_EQ(s.hero.remainingText, "перерасход 1 000,00 ₽");
    EXPECT_EQ(s.tiles[1].hint, "110% от лимита");
    EXPECT_EQ(s.sections[0].title, "По категориям · 1");
    ASSERT_EQ(screen->model(0)->rowCount(), 1);
    const QModelIndex row = screen->model(0)->index(0);
    EXPECT_EQ(row.data().toString(), u("Еда"));
    EXPECT_EQ(row.data(BudgetListModel::AmountsRole).toString(),
              u("11 000,00 ₽ / 10 000,00 ₽"));
    EXPECT_EQ(row.data(BudgetListModel::StateTextRole).toString(),
              u("перерасход 1 000,00 ₽"));
    EXPECT_EQ(row.data(BudgetListModel::PctRole).toInt(), 110);
    // The bar is capped at 100 while the percentage role still reports 110.
    EXPECT_EQ(row.data(BudgetListModel::BarPctRole).toInt(), 100);
    // The row carries Еда's own id plus at least the two sub-categories spent in.
    EXPECT_GE(screen->model(0)->row(0).categoryIds.size(), 3);
    // The second section has no budget here, so its list is hidden.
    EXPECT_TRUE(screen->list(1)->isHidden());
    QApplication::processEvents();
    // The list is as tall as its rows and its card holds it whole.
    EXPECT_EQ(screen->list(0)->height(), screen->list(0)->sizeHint().height());
    EXPECT_GE(screen->list(0)->parentWidget()->height(), screen->list(0)->geometry().bottom());

    // Enter on the row opens the budget's card.
    screen->list(0)->setFocus();
    screen->list(0)->setCurrentIndex(row);
    QTest::keyClick(screen->list(0), Qt::Key_Return);
    ASSERT_TRUE(shell().drawerHost()->isOpen());
    EXPECT_EQ(shell().drawerHost()->kind(), "budget");
}

TEST_F(BudgetsCashback, BudgetDrawerChecksTheAmountAndTargetThenSaves) {
    home.start();
    shell().navigate("budgets");
    auto* drawer = openDrawer<BudgetDrawer>("new-budget");
    ASSERT_NE(drawer, nullptr);
    EXPECT_FALSE(drawer->saveButton()->isEnabled());
    // The tooltip names the first missing item; with nothing typed, that is the amount.
    EXPECT_EQ(drawer->saveButton()->toolTip(), u("Укажите сумму"));
    EXPECT_EQ(drawer->previewTitle()->text(), u("Новый бюджет"));
    EXPECT_EQ(drawer->previewLimit()->text(), u("Лимит на месяц · 0,00 ₽"));

    // Zero is refused on saving.
    QTest::keyClicks(drawer->amountField(), "0");
    // A typed "0" counts as filled for the tooltip, which moves on to the category. It is refused
    // only when the save runs.
    EXPECT_EQ(drawer->saveButton()->toolTip(), u("Выберите категорию"));
    // Ctrl+Return is the save shortcut; it works from whichever field has focus.
    QTest::keyClick(drawer->amountField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(shell().drawerHost()->isOpen());
    EXPECT_EQ(drawer->errorLabel()->text(), u("Лимит должен быть больше нуля"));

    drawer->amountField()->clear();
    QTest::keyClicks(drawer->amountField(), "15000");
    QTest::keyClick(drawer->amountField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(drawer->errorLabel()->text(), u("Выберите категорию"));
    // A failed save moves focus to the field it complains about.
    EXPECT_EQ(focus(), drawer->targetField());

    chooseByKeys(drawer->targetField(), u("Такси"));
    EXPECT_TRUE(drawer->saveButton()->isEnabled());
    EXPECT_EQ(drawer->previewTitle()->text(), u("Такси"));
    EXPECT_EQ(drawer->previewLimit()->text(), u("Лимит на месяц · 15 000,00 ₽"));
    QTest::keyClick(focus(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(closedAfterWrite());
    const auto saved = budgets();
    ASSERT_EQ(saved.size(), 1u);
    // 15000 typed becomes 1'500'000 minor units, i.e. 15000 × 100.
    EXPECT_EQ(saved[0].limitMinor, 1'500'000);
    EXPECT_EQ(saved[0].subject, ledger::BudgetSubject::category(categoryIds.at("Такси")));

    // The taken target is no longer offered to a new budget.
    drawer = openDrawer<BudgetDrawer>("new-budget");
    // findText returns -1: a category that already has a budget is left out of the targets.
    EXPECT_EQ(drawer->targetField()->findText(u("Такси")), -1);
}

TEST_F(BudgetsCashback, ASecondBudgetForTheSameTargetRaisesTheFirst) {
    home.start();
    shell().navigate("budgets");
    // The categoryId argument preselects the target, as the next line checks.
    auto* drawer = openDrawer<BudgetDrawer>("new-budget",
                                            {{"categoryId", u(categoryIds.at("Такси").c_str())}});
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->targetField()->currentText(), u("Такси"));
    // Meanwhile the same target got a budget (another device, another drawer).
    {
        // This budget is written behind the open drawer's back, after the drawer has loaded.
        auto store = home.openStore();
        ledger::NewBudget b;
        b.bookId = bookId;
        b.subject = ledger::BudgetSubject::category(categoryIds.at("Такси"));
        b.limitMinor = 100'000;
        b.currency = "RUB";
        ledger::createBudget(store->db(), store->ctx(), b);
        store->closeDb();
    }
    QTest::keyClicks(drawer->amountField(), "7000");
    QTest::keyClick(drawer->amountField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(closedAfterWrite());
    const auto saved = budgets();
    ASSERT_EQ(saved.size(), 1u);
    // Saving 7000 leaves a single budget, and its limit is the new 700'000, not the 100'000
    // written meanwhile.
    EXPECT_EQ(saved[0].limitMinor, 700'000);
}

TEST_F(BudgetsCashback, ABudgetCardLocksTheKindAndDeletesOnTheSecondClick) {
    std::string id;
    {
        auto store = home.openStore();
        ledger::NewBudget b;
        b.bookId = bookId;
        b.subject = ledger::BudgetSubject::category(categoryIds.at("Такси"));
        b.limitMinor = 100'000;
        b.currency = "RUB";
        // createBudget returns the stored record; its id opens the card below.
        id = ledger::createBudget(store->db(), store->ctx(), b).id;
        store->closeDb();
    }
    home.start();
    shell().navigate("budgets");
    auto* drawer = openDrawer<BudgetDrawer>("budget", {{"id", u(id.c_str())}});
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(shell().drawerHost()->findChild<QLabel*>("drawerTitle")->text(),
              u("Карточка бюджета"));
    // On an existing budget the kind switch is disabled.
    EXPECT_FALSE(drawer->counterpartyKind()->isEnabled());
    EXPECT_EQ(drawer->targetField()->currentText(), u("Такси"));
    // 100'000 minor is shown in the amount field as 1 000,00, and the card opens with focus on
    // that field.
    EXPECT_EQ(drawer->amountField()->text(), u("1 000,00"));
    EXPECT_EQ(focus(), drawer->amountField());

    // The first click only relabels the button to ask for confirmation; the store still holds the
    // budget.
    QTest::mouseClick(drawer->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(drawer->deleteButton()->text(), u("Удалить · Да"));
    EXPECT_TRUE(shell().drawerHost()->isOpen());
    EXPECT_EQ(budgets().size(), 1u);
    QTest::mouseClick(drawer->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(closedAfterWrite());
    EXPECT_TRUE(budgets().empty());
}

TEST_F(BudgetsCashback, CashbackDrawerBlocksSaveOnTheFirstMissingItemAndStoresTheRule) {
    home.start();
    shell().navigate("cashback");
    auto* screen = static_cast<CashbackScreen*>(shell().screenWidget("cashback"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return screen->loaded(); }));
    // A book without rules reports an empty screen and shows the intro.
    EXPECT_TRUE(screen->shown().empty);
    EXPECT_FALSE(screen->intro()->isHidden());

    auto* drawer = openDrawer<CashbackDrawer>("new-cashback");
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(focus(), drawer->accountField());
    // The tooltip goes through the missing items in order: account, category, percent.
    EXPECT_EQ(drawer->saveButton()->toolTip(), u("Выберите счёт"));
    chooseByKeys(drawer->accountField(), u("Карта"));
    EXPECT_EQ(drawer->saveButton()->toolTip(), u("Выберите категорию"));
    chooseByKeys(drawer->targetField(), u("Кафе и рестораны"));
    EXPECT_EQ(drawer->saveButton()->toolTip(), u("Укажите процент"));

    // "100,5" is a filled field, so save is enabled. The range check on save refuses it and
    // nothing is stored.
    QTest::keyClicks(drawer->pctField(), "100,5");
    EXPECT_TRUE(drawer->saveButton()->isEnabled());
    QTest::keyClick(drawer->pctField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(drawer->errorLabel()->text(), u("Процент должен быть числом от 0 до 100"));
    EXPECT_TRUE(rules().empty());

    // The 5% chip writes "5" into the percent field.
    QTest::mouseClick(drawer->findChild<QPushButton*>("cashbackChip5"), Qt::LeftButton);
    EXPECT_EQ(drawer->pctField()->text(), "5");
    // Choosing the Until period makes an end date required, so save is disabled until untilField
    // gets a date.
    QTest::mouseClick(drawer->periodButton(ledger::CashbackPeriodKind::Until), Qt::LeftButton);
    EXPECT_FALSE(drawer->saveButton()->isEnabled());
    EXPECT_EQ(drawer->saveButton()->toolTip(), u("Выберите дату окончания"));
    drawer->untilField()->setDate(QDate(2030, 6, 30));
    EXPECT_TRUE(drawer->saveButton()->isEnabled());

    drawer->limitSwitch()->setFocus();
    // Space toggles the limit switch, which enables the limit field.
    QTest::keyClick(drawer->limitSwitch(), Qt::Key_Space);
    ASSERT_TRUE(drawer->limitField()->isEnabled());
    QTest::keyClicks(drawer->limitField(), "abc");
    QTest::keyClick(drawer->limitField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(drawer->errorLabel()->text(), u("Лимит должен быть числом больше нуля"));
    drawer->limitField()->clear();
    // The space in "3 000" is accepted, and the limit is stored as 300'000 minor.
    QTest::keyClicks(drawer->limitField(), "3 000");
    QTest::keyClick(drawer->limitField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(closedAfterWrite());

    const auto saved = rules();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].accountId, accountId);
    // The rule's target is stored by category name, not by id.
    EXPECT_EQ(saved[0].target, ledger::CashbackTarget::forCategory("Кафе и рестораны"));
    EXPECT_EQ(saved[0].pct, 5);
    EXPECT_EQ(saved[0].periodKind, ledger::CashbackPeriodKind::Until);
    EXPECT_EQ(saved[0].periodUntil, 1'909'008'000'000);  // 2030-06-30 00:00 UTC
    EXPECT_EQ(saved[0].monthlyLimitMinor, 300'000);

    // The screen reloads after the save, so the test waits for it to stop being empty.
    ASSERT_TRUE(test::waitFor([&] { return !screen->shown().empty; }));
    ASSERT_EQ(screen->lists().size(), 1u);
    const QModelIndex rule = screen->lists()[0]->model()->index(0, 0);
    EXPECT_EQ(rule.data().toString(), u("Кафе и рестораны"));
    EXPECT_EQ(rule.data(CashbackListModel::PctRole).toString(), "5%");
    // The badges show the end date as day.month and the limit in whole rubles.
    EXPECT_EQ(rule.data(CashbackListModel::BadgesRole).toStringList(),
              (QStringList{u("до 30.06"), u("лимит 3 000 ₽")}));
    EXPECT_TRUE(screen->intro()->isHidden());
}

TEST_F(BudgetsCashback, ACashbackCardKeepsTheKindEditsTheRateAndDeletesOnTheSecondClick) {
    std::string id;
    {
        auto store = home.openStore();
        ledger::NewCashbackRule r;
        r.bookId = bookId;
        r.accountId = accountId;
        // The name is lower case with a trailing space; the card below still shows the category's
        // own spelling.
        r.target = ledger::CashbackTarget::forCategory("кафе и рестораны ");
        r.pct = 1.5;
        r.periodKind = ledger::CashbackPeriodKind::Permanent;
        id = ledger::createCashbackRule(store->db(), store->ctx(), r).id;
        store->closeDb();
    }
    home.start();
    shell().navigate("cashback");
    auto* drawer = openDrawer<CashbackDrawer>("cashback", {{"id", u(id.c_str())}});
    ASSERT_NE(drawer, nullptr);
    EXPECT_FALSE(drawer->counterpartyKind()->isEnabled());
    EXPECT_EQ(drawer->targetField()->currentText(), u("Кафе и рестораны"));
    // 1.5 is displayed with the Russian decimal comma.
    EXPECT_EQ(drawer->pctField()->text(), u("1,5"));
    EXPECT_TRUE(drawer->periodButton(ledger::CashbackPeriodKind::Permanent)->isChecked());
    EXPECT_EQ(focus(), drawer->pctField());
    drawer->pctField()->selectAll();
    // selectAll first, so typing replaces "1,5" with "0". Zero is accepted as a rate, and the
    // period is left untouched.
    QTest::keyClicks(drawer->pctField(), "0");
    QTest::keyClick(drawer->pctField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(closedAfterWrite());
    auto saved = rules();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].pct, 0);
    EXPECT_EQ(saved[0].periodKind, ledger::CashbackPeriodKind::Permanent);

    drawer = openDrawer<CashbackDrawer>("cashback", {{"id", u(id.c_str())}});
    // As on the budget card, the first click stores nothing and only the second deletes.
    QTest::mouseClick(drawer->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(rules().size(), 1u);
    QTest::mouseClick(drawer->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(closedAfterWrite());
    EXPECT_TRUE(rules().empty());
}

}  // namespace
}  // namespace zorvik::ui
