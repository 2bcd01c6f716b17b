// The operations journal driven by key presses on a small book: pager texts, sorting
// over the whole set, search after its pause, the row → editor path and drill-down.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "insights/local_calendar.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/transaction.h"
#include "ui/screens/operations/journal_model.h"
#include "ui/screens/operations/operations_screen.h"
#include "ui/shell/drawer_host.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

class ProbeDrawer : public Drawer {
  public:
    using Drawer::Drawer;
    QString title() const override { return "probe"; }
    void submit() override {}
};

struct Journal : ::testing::Test {
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        for (const char* kind : {"tx", "new-tx"}) {
            Registry::instance().addDrawer(
                {kind, [](ShellApi&, const DrawerArgs& args, QWidget* p) {
                     lastArgs = args;
                     return static_cast<Drawer*>(new ProbeDrawer(p));
                 }});
        }
        appcore::FirstBook book;
        book.name = "Дом";
        bookId = home.seedBook(book);
        {
            auto store = home.openStore();
            const auto& db = store->db();
            ledger::setCurrentBookId(db, bookId);
            accountId = ledger::listAccounts(db, bookId).front().id;
            ledger::NewCounterparty cp;
            cp.bookId = bookId;
            cp.name = "КОФЕЙНЯ";
            coffeeId = ledger::createCounterparty(db, store->ctx(), cp).id;
            categoryId = ledger::listCategories(db, bookId).front().id;
            // 45 operations over the last days; one large income among them, early on.
            const std::int64_t now = store->now();
            for (int i = 0; i < 45; ++i) {
                ledger::NewTransaction in;
                in.bookId = bookId;
                in.accountId = accountId;
                in.kind = i == 40 ? "income" : "expense";
                in.amountMinor = i == 40 ? 5'000'000 : 1000 + i;
                in.occurredAt = now - (i + 1) * 3'600'000;
                if (i == 7) {
                    in.counterpartyId = coffeeId;
                }
                if (i < 5) {
                    in.categoryId = categoryId;
                }
                auto tx = ledger::createTransaction(db, store->ctx(), in);
                if (i == 40) {
                    incomeId = tx.id;
                }
            }
        }
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
        home.shell().navigate("diary");
        screen = static_cast<OperationsScreen*>(home.shell().screenWidget("diary"));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(settle());
    }

    bool settle() {
        return test::waitFor([&] { return !screen->loading(); });
    }

    QString page() { return screen->pagerText()->text(); }
    QString footer() { return screen->footer()->text(); }

    test::DesktopHome home;
    std::string bookId, accountId, coffeeId, categoryId, incomeId;
    OperationsScreen* screen = nullptr;
    static inline DrawerArgs lastArgs;
};

TEST_F(Journal, PagerTextsAndPageKeys) {
    EXPECT_EQ(page(), "1 / 3");
    EXPECT_EQ(footer(), "Показано 20 из 45");
    EXPECT_TRUE(screen->subtitle()->text().contains("45 операций"));
    screen->table()->setFocus();
    QTest::keyClick(screen->table(), Qt::Key_PageDown);
    ASSERT_TRUE(settle());
    QTest::keyClick(screen->table(), Qt::Key_PageDown);
    ASSERT_TRUE(settle());
    EXPECT_EQ(page(), "3 / 3");
    EXPECT_EQ(footer(), "Показано 5 из 45");
    EXPECT_EQ(screen->model()->operationCount(), 5);
    QTest::keyClick(screen->table(), Qt::Key_PageUp);
    ASSERT_TRUE(settle());
    EXPECT_EQ(page(), "2 / 3");
}

TEST_F(Journal, SortingByAmountPutsTheLargestIncomeOfTheWholeSetFirst) {
    // The income lies on the third page in date order.
    auto* header = screen->table()->horizontalHeader();
    const auto& columns = screen->model()->columns();
    const int amount = static_cast<int>(
        std::find(columns.begin(), columns.end(), ledger::OperationColumn::Amount) -
        columns.begin());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(amount) + 5, header->height() / 2));
    ASSERT_TRUE(settle());
    EXPECT_EQ(screen->model()->operationId(0).toStdString(), incomeId);
    EXPECT_EQ(page(), "1 / 3");
    EXPECT_FALSE(screen->model()->isHeader(0));  // no day headers outside the date order
}

TEST_F(Journal, SlashTypingAndThePauseSearchCounterpartyNames) {
    QTest::keyClick(&home.window(), Qt::Key_Slash);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), screen->searchField());
    test::typeText(screen->searchField(), "кофе");
    // Typing does not wait for a read; the read starts after the pause.
    EXPECT_FALSE(screen->loading());
    ASSERT_TRUE(test::waitFor([&] { return screen->filter().search == "кофе"; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(footer(), "Показано 1 из 1");
    EXPECT_TRUE(screen->resetButton()->isEnabled());
    QTest::mouseClick(screen->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(footer(), "Показано 20 из 45");
    EXPECT_TRUE(static_cast<QLineEdit*>(screen->searchField())->text().isEmpty());
}

TEST_F(Journal, ArrowsAndEnterOpenTheEditorOnTheRow) {
    screen->table()->setFocus();
    QTest::keyClick(screen->table(), Qt::Key_Down);
    const QString id = screen->model()->operationId(screen->table()->currentIndex().row());
    ASSERT_FALSE(id.isEmpty());
    QTest::keyClick(screen->table(), Qt::Key_Return);
    ASSERT_TRUE(home.shell().drawerHost()->isOpen());
    EXPECT_EQ(home.shell().drawerHost()->kind(), "tx");
    EXPECT_EQ(lastArgs.value("id").toString(), id);
}

TEST_F(Journal, DrillDownFilterFromAnotherScreen) {
    home.shell().navigate("diary",
                          {{"categoryIds", QStringList{QString::fromStdString(categoryId)}}});
    ASSERT_TRUE(settle());
    EXPECT_EQ(footer(), "Показано 5 из 5");
    EXPECT_EQ(page(), "1 / 1");
    EXPECT_TRUE(screen->resetButton()->isEnabled());
}

}  // namespace
}  // namespace zorvik::ui
