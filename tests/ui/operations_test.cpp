// The operations journal driven by key presses on a small book: pager texts, sorting
// over the whole set, search after its pause, the row → editor path and drill-down.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "insights/local_calendar.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/cross_book_transfer.h"
#include "ledger/transaction.h"
#include "ui/kit/period_selector.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/operations/column_picker.h"
#include "ui/screens/operations/journal_model.h"
#include "ui/screens/operations/operations_screen.h"
#include "ui/shell/app_root.h"
#include "ui/shell/drawer_host.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

// A drawer with a fixed title and an empty submit, so opening the transaction editor needs no real
// form.
class ProbeDrawer : public Drawer {
  public:
    using Drawer::Drawer;
    QString title() const override { return "probe"; }
    void submit() override {}
};

struct Journal : ::testing::Test {
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        // The same factory is registered for "tx" and "new-tx". It stores the DrawerArgs it was
        // called with in the static lastArgs, which a lambda without captures can reach.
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
                // Only i=7 carries the counterparty "КОФЕЙНЯ", and only i=0 to 4 carry the first
                // category; the search and drill-down tests count on these.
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

    bool settle() { return settle(screen); }
    // The static overload also serves the journal embedded in the account page. Settled means both
    // the page read and the total count have finished.
    static bool settle(OperationsScreen* journal) {
        return test::waitFor([&] { return !journal->loading() && !journal->counting(); });
    }

    // Reads the local store through the AppRoot singleton and returns nullopt when the key is
    // absent.
    static std::optional<std::string> stored(const std::string& key) {
        return AppRoot::instance()->localStore().get(key);
    }

    // Answers the next modal question with `answer` and keeps its text.
    void answerNextQuestion(const QString& answer) {
        // question receives the text of the dialog that was answered, so a test can check which
        // question was asked.
        test::answerNextQuestion(screen, answer, &question);
    }
    QString question;

    // The account's page, with its embedded table read; null when it did not open.
    OperationsScreen* openAccountPage() {
        // Returns null when the page does not open, when its model gets no operations, or when the
        // journal does not settle within the wait.
        home.shell().navigate("account", {{"id", QString::fromStdString(accountId)}});
        auto* page = static_cast<AccountScreen*>(home.shell().screenWidget("account"));
        if (page == nullptr) {
            return nullptr;
        }
        OperationsScreen* journal = page->journal();
        const bool read = test::waitFor([&] { return journal->model()->operationCount() > 0; });
        return read && settle(journal) ? journal : nullptr;
    }

    QString page() { return screen->pagerText()->text(); }
    QString footer() { return screen->footer()->text(); }

    test::DesktopHome home;
    std::string bookId, accountId, coffeeId, categoryId, incomeId;
    OperationsScreen* screen = nullptr;
    // static inline so the capture-less drawer factory can write to it.
    static inline DrawerArgs lastArgs;
};

TEST_F(Journal, PagerTextsAndPageKeys) {
    // 45 operations at 20 per page make three pages, with 45 − 40 = 5 rows on the last.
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
    // The column order can be changed, so the amount's index is looked up in the model rather than
    // assumed.
    const int amount = static_cast<int>(
        std::find(columns.begin(), columns.end(), ledger::OperationColumn::Amount) -
        columns.begin());
    // The press lands 5 px inside the amount section's left edge, at half the header's height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(amount) + 5, header->height() / 2));
    ASSERT_TRUE(settle());
    // The income from the third page comes first, so the sort is applied to the whole set and not
    // just to the loaded page.
    EXPECT_EQ(screen->model()->operationId(0).toStdString(), incomeId);
    EXPECT_EQ(page(), "1 / 3");
    EXPECT_FALSE(screen->model()->isHeader(0));  // no day headers outside the date order
}

TEST_F(Journal, SlashTypingAndThePauseSearchCounterpartyNames) {
    // The slash is sent to the window; processEvents lets the focus move before it is checked.
    QTest::keyClick(&home.window(), Qt::Key_Slash);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), screen->searchField());
    test::typeText(screen->searchField(), "кофе");
    // Typing does not wait for a read; the read starts after the pause.
    EXPECT_FALSE(screen->loading());
    ASSERT_TRUE(test::waitFor([&] { return screen->filter().search == "кофе"; }));
    ASSERT_TRUE(settle());
    // The lowercase query matches the uppercase name of the single operation with that
    // counterparty, so 1 of 1 is shown.
    EXPECT_EQ(footer(), "Показано 1 из 1");
    EXPECT_TRUE(screen->resetButton()->isEnabled());
    QTest::mouseClick(screen->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(footer(), "Показано 20 из 45");
    EXPECT_TRUE(static_cast<QLineEdit*>(screen->searchField())->text().isEmpty());
}

TEST_F(Journal, TabLeavesTheTableAndArrowsStayInIt) {
    screen->table()->setFocus();
    // Arrow keys move the current row but keep the focus in the table; Tab then moves it to
    // another widget.
    QTest::keyClick(screen->table(), Qt::Key_Down);
    QTest::keyClick(screen->table(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), screen->table());
    QTest::keyClick(screen->table(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), screen->table());
}

TEST_F(Journal, SearchWithoutResultsShowsTheEmptyStateWithAReset) {
    screen->searchField()->setFocus();
    test::typeText(screen->searchField(), "нетакого");
    ASSERT_TRUE(test::waitFor([&] { return screen->filter().search == "нетакого"; }));
    ASSERT_TRUE(settle());
    // No operation matches, so the table is hidden and the empty label shows the query. Its own
    // reset clears the search and brings back all 45 operations.
    EXPECT_EQ(screen->emptyLabel()->text(), QString::fromUtf8("Ничего не нашлось по «нетакого»"));
    EXPECT_TRUE(screen->emptyLabel()->isVisibleTo(screen));
    EXPECT_FALSE(screen->table()->isVisibleTo(screen));
    ASSERT_TRUE(screen->emptyResetButton()->isVisibleTo(screen));
    QTest::mouseClick(screen->emptyResetButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return screen->filter().search.empty(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(footer(), "Показано 20 из 45");
    EXPECT_TRUE(screen->table()->isVisibleTo(screen));
}

// Disabled: the keys do not yet reach the shortcuts after Escape offscreen (to be mended).
TEST_F(Journal, EscapeInTheSearchClearsItAndGivesTheKeysBack) {
    QTest::keyClick(&home.window(), Qt::Key_Slash);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), screen->searchField());
    test::typeText(screen->searchField(), "zzzz");
    QTest::keyClick(screen->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(static_cast<QLineEdit*>(screen->searchField())->text().isEmpty());
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, screen->searchField());
    // Once the search has given the focus back, the keys g and then s are expected to open the
    // summary screen.
    QTest::keyClick(now, Qt::Key_G);
    QTest::keyClick(now, Qt::Key_S);
    EXPECT_EQ(home.shell().currentScreen(), "summary");
}

TEST_F(Journal, ArrowsAndEnterOpenTheEditorOnTheRow) {
    screen->table()->setFocus();
    QTest::keyClick(screen->table(), Qt::Key_Down);
    // One Down makes a row current. Return then opens a "tx" drawer, and the probe factory
    // receives that row's id.
    const QString id = screen->model()->operationId(screen->table()->currentIndex().row());
    ASSERT_FALSE(id.isEmpty());
    QTest::keyClick(screen->table(), Qt::Key_Return);
    ASSERT_TRUE(home.shell().drawerHost()->isOpen());
    EXPECT_EQ(home.shell().drawerHost()->kind(), "tx");
    EXPECT_EQ(lastArgs.value("id").toString(), id);
}

TEST_F(Journal, DrillDownFilterFromAnotherScreen) {
    // Only the five operations i<5 carry categoryId, so the drill-down shows 5 of 5 on one page.
    // The reset is enabled because a filter is set.
    home.shell().navigate("diary",
                          {{"categoryIds", QStringList{QString::fromStdString(categoryId)}}});
    ASSERT_TRUE(settle());
    EXPECT_EQ(footer(), "Показано 5 из 5");
    EXPECT_EQ(page(), "1 / 1");
    EXPECT_TRUE(screen->resetButton()->isEnabled());
}

// Several ids: one chip entry stands for them all; the page is drawn before its count.
TEST_F(Journal, DrillDownWithSeveralIdsShowsThePageThenItsCount) {
    // The book must have at least two categories for at(1). The second one is on no operation, so
    // the result stays at the first one's five.
    std::string otherCategory;
    std::string firstName;
    {
        auto store = home.openStore();
        const auto categories = ledger::listCategories(store->db(), bookId);
        firstName = categories.front().name;
        otherCategory = categories.at(1).id;
    }
    QStringList footersWhenPageShown;
    // Records the footer at each pageShown. The last record must be the one where the count was
    // still loading, which shows that the page was drawn before its total arrived.
    QObject::connect(screen, &OperationsScreen::pageShown, screen,
                     [&] { footersWhenPageShown << footer(); });
    home.shell().navigate("diary",
                          {{"categoryIds", QStringList{QString::fromStdString(categoryId),
                                                       QString::fromStdString(otherCategory)}},
                           {"kinds", QStringList{"expense", "income"}}});
    ASSERT_TRUE(settle());
    ASSERT_FALSE(footersWhenPageShown.isEmpty());
    EXPECT_EQ(footersWhenPageShown.back(), "Показано 5 · догружаю…");
    EXPECT_EQ(footer(), "Показано 5 из 5");
    // The chip shows the first category's name with "+1" for the second, and the kinds chip shows
    // "Расход" with "+1" for income.
    EXPECT_EQ(screen->categoriesChip()->currentText(), QString::fromStdString(firstName + " +1"));
    EXPECT_EQ(screen->kindsChip()->currentText(), "Расход +1");
}

using ledger::OperationColumn;

// Space toggles a column, Alt+↓ and a drag by the handle move one; every change is stored
// at once and read back when the journal opens again; Esc closes the pop-over.
TEST_F(Journal, ColumnPickerTogglesAndReordersAndStoresAtOnce) {
    // Key of the column order for the journal that is not tied to an account.
    const std::string key = "zorvik.ops-columns.v1.personal.free";
    QTest::mouseClick(screen->columnsButton(), Qt::LeftButton);
    ColumnPicker* picker = screen->columnPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    ASSERT_NE(picker->row(OperationColumn::Date), nullptr);
    ASSERT_TRUE(picker->row(OperationColumn::Date)->hasFocus());
    // A hidden column's row has no drag handle; a shown one has a handle with an accessible name.
    EXPECT_EQ(picker->row(OperationColumn::Name)->handle(), nullptr);  // hidden: no handle
    EXPECT_EQ(picker->row(OperationColumn::Amount)->handle()->accessibleName(),
              "Перетащить столбец «Сумма»");

    // The default order is date, description, counterparty, account, amount. Alt+Down on the
    // focused Date row swaps it with description, and the new order is stored at once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(stored(key), R"(["description","date","counterparty","account","amount"])");
    // The moved column keeps the focus: a second press moves it on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(stored(key), R"(["description","counterparty","date","account","amount"])");

    picker->row(OperationColumn::Name)->setFocus();
    // Space shows Name and appends it last; Return on the same row hides it again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(stored(key), R"(["description","counterparty","date","account","amount","name"])");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // and hidden again
    EXPECT_EQ(stored(key), R"(["description","counterparty","date","account","amount"])");

    // A drag of the amount's handle onto the first row: it takes that row's place.
    QWidget* handle = picker->row(OperationColumn::Amount)->handle();
    // The drag is built from raw events so each move carries the held left button: a press at the
    // handle's centre, a move of 2 px up, then a move to the first row's centre and a release
    // there.
    QWidget* first = picker->row(OperationColumn::Description);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    const QPoint to = first->mapToGlobal(first->rect().center());
    for (const QPoint global : {handle->mapToGlobal(from + QPoint(0, -2)), to}) {
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(to), to, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    // Amount takes the first place and the others shift down by one. The model and its header
    // change at the same time as the stored key.
    EXPECT_EQ(stored(key), R"(["amount","description","counterparty","date","account"])");
    EXPECT_EQ(screen->model()->columns().front(), OperationColumn::Amount);
    EXPECT_EQ(screen->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Сумма");

    // Escape closes the pop-over. Its button toggles it, and a click on the footer, outside it,
    // closes it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    // A press outside closes it too; its button toggles it.
    QTest::mouseClick(screen->columnsButton(), Qt::LeftButton);
    ASSERT_TRUE(picker->isVisible());
    QTest::mouseClick(screen->columnsButton(), Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());
    QTest::mouseClick(screen->columnsButton(), Qt::LeftButton);
    ASSERT_TRUE(picker->isVisible());
    QTest::mouseClick(screen->footer(), Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());

    // Opened again, the journal reads the stored order.
    home.stop();
    // The window is restarted over the same home, so the amount-first order can only come from the
    // stored key. The screen pointer is looked up again because the old screen is gone.
    home.start();
    home.shell().navigate("diary");
    screen = static_cast<OperationsScreen*>(home.shell().screenWidget("diary"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(screen->model()->columns().front(), OperationColumn::Amount);

    // "По умолчанию" forgets the choice.
    QTest::mouseClick(screen->columnsButton(), Qt::LeftButton);
    // The reset removes the key entirely, and Date is first again.
    QTest::mouseClick(screen->columnPicker()->resetButton(), Qt::LeftButton);
    EXPECT_EQ(stored(key), std::nullopt);
    EXPECT_EQ(screen->model()->columns().front(), OperationColumn::Date);
}

// Delete on a row asks with the editor's words; a leg of a transfer between books warns
// about the other book and takes both legs.
TEST_F(Journal, DeleteKeyAsksAndDeletesTheRowAndTheOtherBooksLeg) {
    // The transfer between books is dated one minute ago, newer than every seeded operation, the
    // newest of which is an hour old. In date order row 0 is a day header, so its leg shows at row
    // 1.
    std::string legId;
    std::string otherLegId;
    {
        auto store = home.openStore();
        appcore::FirstBook family;
        family.name = "Семья";
        const std::string familyId = home.seedBook(family);
        const auto& db = store->db();
        ledger::NewCrossBookTransfer in;
        in.sourceBookId = bookId;
        in.targetBookId = familyId;
        in.sourceAccountId = accountId;
        in.targetAccountId = ledger::listAccounts(db, familyId).front().id;
        in.amountMinor = 7700;
        in.occurredAt = store->now() - 60'000;  // the newest row
        auto t = ledger::createCrossBookTransfer(db, store->ctx(), in);
        legId = t.source.id;
        otherLegId = t.target.id;
    }
    home.shell().refreshAll();
    ASSERT_TRUE(
        test::waitFor([&] { return screen->model()->operationId(1).toStdString() == legId; }));
    ASSERT_TRUE(settle());

    screen->table()->setFocus();
    screen->table()->selectFirstOperation();
    ASSERT_EQ(screen->model()->operationId(screen->table()->currentIndex().row()).toStdString(),
              legId);
    // The answer is armed before Delete raises the question. The question must name the other
    // book, and both legs must disappear.
    answerNextQuestion("Удалить · Да");
    QTest::keyClick(screen->table(), Qt::Key_Delete);
    ASSERT_TRUE(test::waitFor([&] { return !question.isEmpty(); }));
    EXPECT_EQ(question, "Это парная операция — удалится и вторая сторона в «Семья»");
    // Each check opens its own store; a transaction the store cannot read back counts as gone.
    auto gone = [&](const std::string& id) {
        auto store = home.openStore();
        return !ledger::getTransaction(store->db(), id).has_value();
    };
    ASSERT_TRUE(test::waitFor([&] { return gone(legId); }));
    EXPECT_TRUE(gone(otherLegId));
    // The write refreshes the journal.
    ASSERT_TRUE(test::waitFor([&] { return footer() == "Показано 20 из 45"; }));
    ASSERT_TRUE(settle());

    // An ordinary row: the plain question; "Отмена" keeps it.
    question.clear();
    screen->table()->setFocus();
    screen->table()->selectFirstOperation();
    const QString id = screen->model()->operationId(screen->table()->currentIndex().row());
    answerNextQuestion("Отмена");
    QTest::keyClick(screen->table(), Qt::Key_Delete);
    ASSERT_TRUE(test::waitFor([&] { return !question.isEmpty(); }));
    EXPECT_EQ(question, "Удалить эту операцию?");
    // The short wait gives a deletion time to run, so the check that the row still exists means
    // something.
    QTest::qWait(50);
    EXPECT_FALSE(gone(id.toStdString()));
}

// The account page embeds the table fixed to its account: no Счёт column shown nor
// offered, no account chip, its own stored key, and the reset keeps the account.
TEST_F(Journal, AccountPageHasTheTableWithoutTheAccountColumn) {
    // The embedded journal drops the account column, so 4 columns remain, and it hides the account
    // chip.
    OperationsScreen* journal = openAccountPage();
    ASSERT_NE(journal, nullptr);
    const auto& columns = journal->model()->columns();
    EXPECT_EQ(std::find(columns.begin(), columns.end(), OperationColumn::Account), columns.end());
    EXPECT_EQ(columns.size(), 4u);
    EXPECT_FALSE(journal->accountsChip()->isVisible());
    EXPECT_EQ(journal->footer()->text(), "Показано 20 из 45");

    QTest::mouseClick(journal->columnsButton(), Qt::LeftButton);
    ASSERT_NE(journal->columnPicker(), nullptr);
    // The picker offers no account row. A change is stored under the key for the fixed journal,
    // with Name appended, and the key for the free journal stays absent.
    EXPECT_EQ(journal->columnPicker()->row(OperationColumn::Account), nullptr);
    journal->columnPicker()->row(OperationColumn::Name)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(stored("zorvik.ops-columns.v1.personal.fixed"),
              R"(["date","description","counterparty","amount","name"])");
    EXPECT_EQ(stored("zorvik.ops-columns.v1.personal.free"), std::nullopt);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // A kind chosen, then the reset: the account stays.
    QComboBox* kinds = journal->kindsChip();
    // Down on the kinds chip picks "expense". The reset clears the kind but keeps the page's
    // account in the filter, and the reset is then disabled because nothing set by a person
    // remains.
    kinds->setFocus();
    QTest::keyClick(kinds, Qt::Key_Down);
    ASSERT_TRUE(settle(journal));
    EXPECT_EQ(journal->filter().kinds, std::vector<std::string>{"expense"});
    EXPECT_TRUE(journal->resetButton()->isEnabled());
    QTest::mouseClick(journal->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(settle(journal));
    EXPECT_EQ(journal->filter().accountIds, std::vector<std::string>{accountId});
    EXPECT_FALSE(journal->resetButton()->isEnabled());

    // The row opens the editor.
    journal->table()->setFocus();
    journal->table()->selectFirstOperation();
    QTest::keyClick(journal->table(), Qt::Key_Return);
    ASSERT_TRUE(home.shell().drawerHost()->isOpen());
    EXPECT_EQ(home.shell().drawerHost()->kind(), "tx");
}

// A narrow window: the list alone with the description and amount, no search nor
// subtitle; the stored view mode stays as chosen.
TEST_F(Journal, NarrowLayoutShowsDescriptionAndAmountOnly) {
    // Choosing the calendar stores "calendar" at once. At 500 px the screen turns narrow, shows
    // only the list with description and amount and hides the search and subtitle, and the stored
    // mode is left unchanged.
    screen->findChild<QPushButton*>("operationsCalendarView")->click();
    const std::string viewKey = "zorvik.ops-view-mode.v1.personal";
    EXPECT_EQ(stored(viewKey), "calendar");
    screen->resize(500, screen->height());
    ASSERT_TRUE(screen->narrow());
    ASSERT_TRUE(settle());
    EXPECT_EQ(
        screen->model()->columns(),
        (std::vector<OperationColumn>{OperationColumn::Description, OperationColumn::Amount}));
    EXPECT_TRUE(screen->table()->isVisibleTo(screen));
    EXPECT_FALSE(screen->searchField()->isVisibleTo(screen));
    EXPECT_FALSE(screen->subtitle()->isVisibleTo(screen));
    EXPECT_EQ(stored(viewKey), "calendar");
}

// A long custom period in a 1,200 px window: the chips take a second row inside their
// card instead of running past its edge, the reset button stays first, Tab walks the bar
// in its order and the table starts below the last row of chips.
TEST_F(Journal, FilterChipsWrapInsideTheirCard) {
    // The period runs from 1 January of this year to 1 January of the next. The chip shows 31
    // December as its end, one day before the given "to".
    ASSERT_EQ(home.window().width(), 1200);
    const int year = QDate::currentDate().year();
    home.shell().navigate(
        "diary", {{"from", QDateTime(QDate(year, 1, 1), QTime(0, 0)).toMSecsSinceEpoch()},
                  {"to", QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)).toMSecsSinceEpoch()}});
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    auto* period = screen->findChild<PeriodSelector*>("operationsPeriod");
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->chip()->text(), "1 января – 31 декабря");

    auto* reset = screen->findChild<QPushButton*>("operationsReset");
    // The bar lists the widgets in the order expected both on screen and in the Tab order.
    const std::vector<QWidget*> bar{reset,
                                    period,
                                    screen->accountsChip(),
                                    screen->categoriesChip(),
                                    screen->kindsChip(),
                                    screen->findChild<QCheckBox*>("operationsHideFuture"),
                                    screen->columnsButton()};
    QWidget* card = screen->table()->parentWidget();
    const QRect inside = card->contentsRect();
    int lowest = 0;
    for (QWidget* chip : bar) {
        ASSERT_NE(chip, nullptr);
        ASSERT_TRUE(chip->isVisibleTo(card)) << chip->objectName().toStdString();
        const QRect at(chip->mapTo(card, QPoint(0, 0)), chip->size());
        EXPECT_TRUE(inside.contains(at))
            << chip->objectName().toStdString() << " at " << at.x() << "," << at.y() << " "
            << at.width() << "x" << at.height() << " in a card " << inside.width() << " wide";
        // The lowest chip bottom must be below the reset's bottom, meaning a second row, and above
        // the table's top.
        lowest = std::max(lowest, at.bottom());
    }
    EXPECT_GT(lowest, reset->mapTo(card, QPoint(0, 0)).y() + reset->height())
        << "the chips were expected to need a second row";
    EXPECT_LT(lowest, screen->table()->mapTo(card, QPoint(0, 0)).y());
    const QPoint resetAt = reset->mapTo(card, QPoint(0, 0));
    for (QWidget* chip : bar) {
        const QPoint at = chip->mapTo(card, QPoint(0, 0));
        // Each widget is either on a lower row than the reset or not to its left, so the reset
        // comes first.
        EXPECT_TRUE(at.y() > resetAt.y() || at.x() >= resetAt.x())
            << chip->objectName().toStdString();
    }

    // Keyboard order: each chip after the one before it.
    std::vector<QWidget*> order;
    // Walks the focus chain from the reset for at most 200 steps, collecting the bar's widgets in
    // the order they are reached.
    QWidget* w = reset;
    for (int i = 0; i < 200 && order.size() < bar.size(); ++i, w = w->nextInFocusChain()) {
        if (std::find(bar.begin(), bar.end(), w) != bar.end()) {
            order.push_back(w);
        }
    }
    EXPECT_EQ(order, bar);
}

// On an account page the embedded table is as tall as its card: when its chips take a
// second row in a narrow window the card grows with them and its footer stays inside.
TEST_F(Journal, AccountPageGrowsWithItsWrappedChips) {
    // The layout is checked at 1200 and then 760 px. The wait and processEvents let the resize and
    // relayout finish before the footer must lie inside the journal and the kinds chip above the
    // table; below 1000 px the kinds chip must drop below the reset.
    OperationsScreen* journal = openAccountPage();
    ASSERT_NE(journal, nullptr);
    for (int width : {1200, 760}) {
        home.window().resize(width, home.window().height());
        QTest::qWait(50);
        ASSERT_TRUE(settle(journal));
        QApplication::processEvents();
        const QRect footer(journal->footer()->mapTo(journal, QPoint(0, 0)),
                           journal->footer()->size());
        EXPECT_TRUE(journal->rect().contains(footer))
            << width << ": footer at " << footer.y() << "+" << footer.height() << " in "
            << journal->height();
        const QWidget* reset = journal->resetButton();
        const QWidget* kinds = journal->kindsChip();
        EXPECT_LT(kinds->mapTo(journal, QPoint(0, 0)).y() + kinds->height(),
                  journal->table()->mapTo(journal, QPoint(0, 0)).y())
            << width;
        if (width < 1000) {
            EXPECT_GT(kinds->mapTo(journal, QPoint(0, 0)).y(),
                      reset->mapTo(journal, QPoint(0, 0)).y())
                << "the chips were expected to need a second row";
        }
    }
}

}  // namespace
}  // namespace zorvik::ui
