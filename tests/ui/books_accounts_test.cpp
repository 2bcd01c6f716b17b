// The books and accounts screens and their drawers on a small book: the figures they
// show, the drawers' checks as a person meets them with the keyboard, and what the
// ledger holds afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>

#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/business_passport.h"
#include "ledger/transaction.h"
#include "ui/drawers/account/account_drawer.h"
#include "ui/drawers/book/book_drawers.h"
#include "ui/drawers/book/passport_form.h"
#include "ui/kit/text.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/accounts/account_board.h"
#include "ui/screens/accounts/accounts_screen.h"
#include "ui/screens/books/books_screen.h"
#include "ui/shell/drawer_host.h"
#include "ui/shell/notice_banner.h"
#include "ui/shell/sidebar.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

// Next to the account that seeding creates, the fixture adds a credit card, a cash wallet and an
// archived savings account; balances and limits are in minor units, so -810000 reads as −8 100,00.
struct BooksAccounts : ::testing::Test {
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        appcore::FirstBook book;
        book.name = "Дом";
        bookId = home.seedBook(book);
        {
            // The store is opened in its own block so it is released before home.start() boots the
            // app on the same home.
            auto store = home.openStore();
            auto add = [&](const char* name, const char* kind, std::int64_t balance,
                           std::optional<std::int64_t> limit = std::nullopt) {
                ledger::NewAccount account;
                account.bookId = bookId;
                account.name = name;
                account.kind = kind;
                account.initialBalanceMinor = balance;
                account.creditLimitMinor = limit;
                return ledger::createAccount(store->db(), store->ctx(), account).id;
            };
            // A negative balance: the card has used 8 100,00 of its 10 000,00 limit.
            creditId = add("Кредитка", "credit", -810000, 1000000);
            cashId = add("Кошелёк", "cash", 150000);
            const auto old = add("Старая", "savings", 700);
            // Archived so the screens count it apart from the active accounts.
            ledger::archiveAccount(store->db(), store->ctx(), old);
            // Makes the seeded book current, so the boot opens it.
            ledger::setCurrentBookId(store->db(), bookId);
        }
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
    }

    ShellView& shell() { return home.shell(); }
    // The widget with keyboard focus, which the drawer tests compare against their fields.
    QWidget* focus() { return QApplication::focusWidget(); }
    template <typename T>
    T* drawer() {
        // qobject_cast yields null when the open drawer is of another type, which the tests catch
        // with ASSERT_NE.
        return qobject_cast<T*>(shell().drawerHost()->drawer());
    }
    AccountsScreen* openAccounts() {
        shell().navigate("accounts");
        auto* screen = static_cast<AccountsScreen*>(shell().screenWidget("accounts"));
        // The screen loads its view asynchronously; an empty bookId means it has not arrived yet.
        EXPECT_TRUE(test::waitFor([&] { return !screen->view().bookId.empty(); }));
        return screen;
    }
    // Finds an account's row by its id role, or -1; the board also has group header rows, so row
    // numbers are not account positions.
    int rowOf(AccountBoardModel* model, const std::string& id) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row).data(AccountBoardModel::IdRole).toString() == qs(id)) {
                return row;
            }
        }
        return -1;
    }
    // Drawers close after their save ends, so tests wait for the host to report closed before
    // reading the store.
    void waitClosed() {
        ASSERT_TRUE(test::waitFor([&] { return !shell().drawerHost()->isOpen(); }));
    }

    test::DesktopHome home;
    std::string bookId;
    std::string creditId;
    std::string cashId;
};

TEST_F(BooksAccounts, CreditCardAtHighUsageAndTheArchivedCount) {
    auto* screen = openAccounts();
    auto* model = screen->model();
    const int credit = rowOf(model, creditId);
    ASSERT_GE(credit, 0);
    const QModelIndex card = model->index(credit);
    // 810000 minor units show as −8 100,00 ₽.
    EXPECT_EQ(card.data(AccountBoardModel::BalanceRole).toString(),
              QString::fromUtf8("−8 100,00 ₽"));
    // 810000 of a 1000000 limit is 81%, which the board rates as "high".
    EXPECT_EQ(card.data(AccountBoardModel::CreditStateRole).toString(), "high");
    EXPECT_EQ(card.data(AccountBoardModel::CreditTextRole).toString(),
              QString::fromUtf8("Использовано 81% от лимита"));
    EXPECT_EQ(card.data(AccountBoardModel::CreditDetailRole).toString(),
              QString::fromUtf8("8 100,00 / 10 000,00 ₽"));
    // Groups in the screen's order: cash, card, credit.
    EXPECT_EQ(model->index(0).data().toString(), QString::fromUtf8("Наличные · 1"));
    // The toggle counts the one archived account; the list stays hidden until the toggle is
    // clicked.
    EXPECT_EQ(screen->archivedToggle()->text(), QString::fromUtf8("Архивные счета · 1"));
    EXPECT_TRUE(screen->archivedList()->isHidden());
    QTest::mouseClick(screen->archivedToggle(), Qt::LeftButton);
    EXPECT_FALSE(screen->archivedList()->isHidden());
    EXPECT_EQ(screen->archivedList()->model()->index(0, 0).data().toString(),
              QString::fromUtf8("Старая"));
}

TEST_F(BooksAccounts, DropIntoAnotherGroupChangesTheKindRenumbersAndTellsIt) {
    auto* screen = openAccounts();
    auto* model = screen->model();
    const int cash = rowOf(model, cashId);
    const int credit = rowOf(model, creditId);
    // Drag data for the wallet card, as a drag on the board would produce.
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(cash)}));
    QSignalSpy applied(screen, &AccountsScreen::viewApplied);
    // Dropped before the credit card: into the credit group, first in it.
    model->dropMimeData(mime.get(), Qt::MoveAction, credit, 0, {});
    // The move is written in the background; the banner appears once it is done.
    ASSERT_TRUE(test::waitFor([&] { return shell().banner()->isVisible(); }));
    EXPECT_EQ(shell().banner()->text(),
              QString::fromUtf8("Счёт «Кошелёк» перенесён в группу «Кредитная карта»."));
    auto store = home.openStore();
    const auto moved = ledger::requireAccount(store->db(), cashId);
    // The drop gave the wallet the kind of the group it landed in.
    EXPECT_EQ(moved.kind, "credit");
    std::vector<std::int64_t> orders;
    for (const auto& account : ledger::listAccounts(store->db(), bookId)) {
        if (!account.isArchived()) {
            orders.push_back(account.sortOrder);
        }
    }
    // The three active accounts are renumbered 0, 1, 2 after the move; the archived one is left
    // out of the check.
    EXPECT_EQ(orders, (std::vector<std::int64_t>{0, 1, 2}));
    // The board reloads after the write; once it has, the wallet sits right above the credit card.
    ASSERT_TRUE(test::waitFor([&] { return rowOf(model, cashId) == rowOf(model, creditId) - 1; }));
}

TEST_F(BooksAccounts, AltArrowsMoveTheSelectedCardAcrossGroups) {
    auto* screen = openAccounts();
    auto* model = screen->model();
    // Groups: cash (Кошелёк), card (Карта), credit (Кредитка). Alt+Up from the credit
    // card puts it at the end of the card group.
    screen->board()->setFocus();
    screen->board()->setCurrentIndex(model->index(rowOf(model, creditId)));
    QTest::keyClick(screen->board(), Qt::Key_Up, Qt::AltModifier);
    // Polls the store, since the kind changes only after the write finishes.
    ASSERT_TRUE(test::waitFor([&] {
        auto store = home.openStore();
        return ledger::requireAccount(store->db(), creditId).kind == "card";
    }));
    // The selection follows the moved card to its new row.
    ASSERT_TRUE(test::waitFor([&] {
        return screen->board()->currentIndex().data(AccountBoardModel::IdRole).toString() ==
               qs(creditId);
    }));
    EXPECT_TRUE(test::waitFor([&] {
        return shell().banner()->text() ==
               QString::fromUtf8("Счёт «Кредитка» перенесён в группу «Дебетовая карта».");
    }));
    // Alt+Down at the end of a group moves it to the top of the next group: cash → card.
    screen->board()->setCurrentIndex(model->index(rowOf(model, cashId)));
    QTest::keyClick(screen->board(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(test::waitFor([&] {
        auto store = home.openStore();
        return ledger::requireAccount(store->db(), cashId).kind == "card";
    }));
}

TEST_F(BooksAccounts, NewAccountDrawerChecksKindColourAndLimit) {
    shell().navigate("accounts");
    shell().openDrawer("new-account");
    auto* d = drawer<AccountDrawer>();
    ASSERT_NE(d, nullptr);
    // The drawer opens with focus on the name field.
    EXPECT_EQ(focus(), d->nameField());
    // Ctrl+Return with an empty name stops at the check and leaves focus in the name field.
    QTest::keyClick(focus(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(d->errorLabel()->text(), QString::fromUtf8("Введите название счёта"));
    EXPECT_EQ(focus(), d->nameField());
    test::typeText(d->nameField(), QString::fromUtf8("Альфа"));
    EXPECT_EQ(d->colorId(), "denim");  // the default kind is a debit card
    EXPECT_TRUE(d->limitRow()->isHidden());
    d->kindField()->setCurrentIndex(d->kindField()->findData("credit"));
    // Switching to credit gives the credit colour and shows the limit row, which the debit card
    // kind hid.
    EXPECT_EQ(d->colorId(), "wine");
    EXPECT_FALSE(d->limitRow()->isHidden());
    // A colour picked by hand stays: the kind switches that follow no longer change it.
    d->pickColor("moss");
    d->kindField()->setCurrentIndex(d->kindField()->findData("cash"));
    EXPECT_EQ(d->colorId(), "moss");  // picked here: the kind no longer sets it
    d->kindField()->setCurrentIndex(d->kindField()->findData("credit"));
    d->balanceField()->setText("12,3,4");  // pasted: typing drops the second comma
    QTest::keyClick(d->balanceField(), Qt::Key_Return, Qt::ControlModifier);
    // The bad balance is reported and focus moves to the field with the error.
    EXPECT_EQ(d->errorLabel()->text(), QString::fromUtf8("Невалидный начальный баланс"));
    EXPECT_EQ(focus(), d->balanceField());
    d->balanceField()->clear();
    // "-100" is minus 100,00, stored as -10000 minor; the limit 50000 becomes 5000000.
    QTest::keyClicks(d->balanceField(), "-100");
    QTest::keyClicks(d->limitField(), "50000");
    QTest::keyClick(d->limitField(), Qt::Key_Return, Qt::ControlModifier);
    waitClosed();
    auto store = home.openStore();
    bool found = false;
    for (const auto& account : ledger::listAccounts(store->db(), bookId)) {
        if (account.name == "Альфа") {
            found = true;
            EXPECT_EQ(account.kind, "credit");
            EXPECT_EQ(account.initialBalanceMinor, -10000);
            EXPECT_EQ(account.creditLimitMinor, 5000000);
            EXPECT_EQ(account.color, "moss");
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(BooksAccounts, CurrencyChangeAsksForTheRateAndConfirmsTheConversion) {
    {
        auto store = home.openStore();
        ledger::NewTransaction tx;
        tx.bookId = bookId;
        tx.accountId = cashId;
        tx.kind = "expense";
        tx.amountMinor = 40;  // 0,44 ¢ at the rate: stored as −0,01 $
        tx.occurredAt = store->now();
        ledger::createTransaction(store->db(), store->ctx(), tx);
    }
    // Opens the wallet's card; the expense above gives the conversion one operation to report.
    shell().openDrawer("account", {{"id", qs(cashId)}});
    auto* d = drawer<AccountDrawer>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), QString::fromUtf8("Карточка счёта"));
    ASSERT_TRUE(test::waitFor([&] { return d->loaded(); }));
    EXPECT_EQ(d->archiveButton()->text(), QString::fromUtf8("В архив"));
    // The rate row is hidden until another currency is picked.
    EXPECT_TRUE(d->rateRow()->isHidden());
    d->currencyField()->setCurrentIndex(d->currencyField()->findData("USD"));
    EXPECT_FALSE(d->rateRow()->isHidden());
    // Save stays disabled, with a tooltip, until a rate is typed; -1 enables it but is refused on
    // submit.
    EXPECT_FALSE(d->saveButton()->isEnabled());
    EXPECT_EQ(d->saveButton()->toolTip(),
              QString::fromUtf8("Заполните курс конвертации для новой валюты"));
    QTest::keyClicks(d->rateField(), "-1");
    EXPECT_TRUE(d->saveButton()->isEnabled());
    QTest::keyClick(d->rateField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(d->errorLabel()->text(), QString::fromUtf8("Курс должен быть положительным числом"));
    d->rateField()->clear();
    // At 0,011 the wallet's 150000 minor (1 500,00 ₽) becomes 16,50 $, that is 1650 minor.
    QTest::keyClicks(d->rateField(), "0,011");
    QTest::keyClick(d->rateField(), Qt::Key_Return, Qt::ControlModifier);
    // Instead of saving at once, the drawer first shows a confirmation naming the one operation
    // and the ±0,01 rounding.
    ASSERT_TRUE(test::waitFor([&] { return !d->confirmPanel()->isHidden(); }));
    EXPECT_TRUE(d->confirmText()->text().contains(QString::fromUtf8("1 операция")));
    EXPECT_TRUE(d->confirmText()->text().contains(QString::fromUtf8("±0,01")));
    {
        auto store = home.openStore();
        // Until confirmed the account stays in roubles.
        EXPECT_EQ(ledger::requireAccount(store->db(), cashId).currency, "RUB");
    }
    // Ctrl+Return on the focused widget confirms.
    QTest::keyClick(focus(), Qt::Key_Return, Qt::ControlModifier);
    waitClosed();
    auto store = home.openStore();
    const auto account = ledger::requireAccount(store->db(), cashId);
    EXPECT_EQ(account.currency, "USD");
    EXPECT_EQ(account.initialBalanceMinor, 1650);
    // 1650 less the 0,01 $ expense leaves 1649.
    EXPECT_EQ(ledger::getAccountBalance(store->db(), cashId), 1649);
}

TEST_F(BooksAccounts, AccountPageShowsTheMonthAndOpensTheCard) {
    // Opening the diary first shows that the sidebar marks the accounts entry for the page,
    // whatever screen it came from.
    shell().navigate("diary");
    shell().navigate("account", {{"id", qs(creditId)}});
    auto* page = static_cast<AccountScreen*>(shell().screenWidget("account"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return page->view().account.id == creditId; }));
    // The credit card has no operations in the fixture, so the month line reports no movement.
    EXPECT_TRUE(page->monthLine()->text().startsWith(QString::fromUtf8("Без движений за ")));
    EXPECT_EQ(page->view().credit->state, "high");
    EXPECT_EQ(page->view().balanceText, "−8 100,00 ₽");
    // The page belongs to the accounts entry of the sidebar, wherever it was opened from.
    EXPECT_TRUE(shell().sidebar()->entry("accounts")->isChecked());
    QTest::mouseClick(page->findChild<QPushButton*>("accountEdit"), Qt::LeftButton);
    auto* d = drawer<AccountDrawer>();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return d->loaded(); }));
    EXPECT_EQ(d->nameField()->text(), QString::fromUtf8("Кредитка"));
    // The limit of 1000000 minor shows as 10000,00 in the field, without group spaces.
    EXPECT_EQ(d->limitField()->text(), "10000,00");
}

TEST_F(BooksAccounts, NewBusinessBookWithAPassportByKeyboard) {
    shell().navigate("books");
    shell().openDrawer("new-book");
    auto* d = drawer<NewBookDrawer>();
    ASSERT_NE(d, nullptr);
    // The drawer starts at step 0, the choice of book kind, with focus on the personal tile.
    EXPECT_EQ(d->step(), 0);
    EXPECT_EQ(focus(), d->personalChoice());
    // The two kinds are one group: the arrows move between them, Space picks.
    QTest::keyClick(focus(), Qt::Key_Down);
    EXPECT_EQ(focus(), d->businessChoice());
    QTest::keyClick(focus(), Qt::Key_Space);
    // Ctrl+Return moves on to step 1, with focus on the name.
    QTest::keyClick(focus(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(d->step(), 1);
    EXPECT_EQ(focus(), d->nameField());
    QTest::keyClick(focus(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(d->errorLabel()->text(), QString::fromUtf8("Введите название книги"));
    test::typeText(d->nameField(), QString::fromUtf8("ИП Орлов"));
    auto* passport = d->passport();
    // For a business book the passport form is shown on this step.
    ASSERT_FALSE(passport->isHidden());
    passport->taxField()->setCurrentIndex(passport->taxField()->findData("npd"));
    // This number fails the checksum, so the error shows and the Ctrl+Return below leaves the
    // drawer open.
    QTest::keyClicks(passport->innField(), "500100732258");
    EXPECT_EQ(passport->errorLabel()->text(),
              QString::fromUtf8("ИНН не прошёл проверку контрольной суммы по алгоритму ФНС."));
    QTest::keyClick(passport->innField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(shell().drawerHost()->isOpen());
    passport->innField()->clear();
    // The dashes are dropped as typed, leaving 12 digits; this number passes the check.
    QTest::keyClicks(passport->innField(), "5001-0073-2259");
    EXPECT_EQ(passport->innField()->text(), "500100732259");
    // A KPP next to a 12-digit INN is refused, as the error text says.
    QTest::keyClicks(passport->kppField(), "773601001");
    EXPECT_EQ(
        passport->errorLabel()->text(),
        QString::fromUtf8("КПП не задаётся для индивидуального предпринимателя (12-значный ИНН)."));
    passport->kppField()->clear();
    QTest::keyClicks(passport->kppField(), "");
    QTest::keyClick(passport->kppField(), Qt::Key_Return, Qt::ControlModifier);
    // Waits until the root is Ready with a shell whose data names the new book, then checks the
    // store.
    ASSERT_TRUE(test::waitFor([&] {
        return home.root().status() == appcore::BootStatus::Ready && home.root().shell() &&
               shell().data()->book.name == "ИП Орлов";
    }));
    auto store = home.openStore();
    const auto book = ledger::requireBook(store->db(), shell().data()->book.id);
    EXPECT_EQ(book.kind, "business");
    EXPECT_EQ(book.inn, "500100732259");
    EXPECT_EQ(book.taxRegime, "npd");
    // The new book is also made the current one.
    EXPECT_EQ(ledger::getCurrentBookId(store->db()), book.id);
}

TEST_F(BooksAccounts, NewBookTilesAreInTheTabOrderAndTakeEnter) {
    shell().navigate("books");
    shell().openDrawer("new-book");
    auto* d = drawer<NewBookDrawer>();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(focus(), d->personalChoice());
    // Tab moves from one tile to the other, so both tiles are in the tab order.
    QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), d->businessChoice());
    // Enter picks the focused tile and unpicks the other.
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_TRUE(d->businessChoice()->isChecked());
    EXPECT_FALSE(d->personalChoice()->isChecked());
    // Enter again keeps the choice: a picked tile is not unpicked.
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_TRUE(d->businessChoice()->isChecked());
    QTest::keyClick(focus(), Qt::Key_Backtab);
    ASSERT_EQ(focus(), d->personalChoice());
    // Space picks as well.
    QTest::keyClick(focus(), Qt::Key_Space);
    EXPECT_TRUE(d->personalChoice()->isChecked());
    EXPECT_FALSE(d->businessChoice()->isChecked());
}

TEST_F(BooksAccounts, BooksScreenFiguresAndDeleteOnlyFromTheArchive) {
    std::string oldId;
    {
        // An archived book with no accounts or operations, so the confirm text below counts zeros.
        auto store = home.openStore();
        ledger::NewBook old;
        old.name = "Старая книга";
        oldId = ledger::createBook(store->db(), store->ctx(), old).id;
        ledger::archiveBook(store->db(), store->ctx(), oldId);
    }
    shell().navigate("books");
    auto* screen = static_cast<BooksScreen*>(shell().screenWidget("books"));
    ASSERT_TRUE(test::waitFor([&] { return !screen->view().active.empty(); }));
    // Only the seeded book is active; the archived one is counted on the toggle.
    ASSERT_EQ(screen->view().active.size(), 1u);
    const auto& tile = screen->view().active[0];
    EXPECT_TRUE(tile.current);
    EXPECT_EQ(tile.accountsText, "3 счёта");  // "Карта", the credit card and the wallet
    EXPECT_EQ(screen->archivedToggle()->text(), QString::fromUtf8("Архив · 1"));
    QTest::mouseClick(screen->archivedToggle(), Qt::LeftButton);
    // The delete button is looked up by its object name once the toggle has opened the archive.
    auto* remove = screen->findChild<QPushButton*>("archivedBookDelete");
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    // Deleting asks first, naming the book and what goes with it.
    EXPECT_FALSE(screen->deleteConfirm()->isHidden());
    EXPECT_TRUE(screen->deleteConfirmText()->text().startsWith(
        QString::fromUtf8("Книга «Старая книга» будет удалена вместе с 0 счетами, 0 операциями")));
    QTest::mouseClick(screen->deleteConfirmButton(), Qt::LeftButton);
    // The archived list empties once the delete finishes.
    ASSERT_TRUE(test::waitFor([&] { return screen->view().archived.empty(); }));
    auto store = home.openStore();
    // getBook returns empty once the book is gone.
    EXPECT_FALSE(ledger::getBook(store->db(), oldId).has_value());
    EXPECT_EQ(shell().banner()->text(), QString::fromUtf8("Книга «Старая книга» удалена."));
}

TEST_F(BooksAccounts, BookCardClearsThePassportWhenRegisteredIsTurnedOff) {
    std::string bizId;
    {
        // A business book with an INN and the "osn" regime, written to the store before the drawer
        // opens.
        auto store = home.openStore();
        ledger::NewBook biz;
        biz.name = "ООО";
        biz.kind = "business";
        bizId = ledger::createBook(store->db(), store->ctx(), biz).id;
        ledger::BusinessPassportPatch patch;
        patch.inn = std::optional<std::string>("7707083893");
        patch.taxRegime = std::optional<std::string>("osn");
        ledger::updateBusinessPassport(store->db(), store->ctx(), bizId, patch);
    }
    shell().openDrawer("book", {{"id", qs(bizId)}});
    auto* d = drawer<BookDrawer>();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return d->loaded(); }));
    EXPECT_EQ(d->title(), QString::fromUtf8("Карточка книги"));
    EXPECT_TRUE(d->passport()->registeredField()->isChecked());
    EXPECT_EQ(d->passport()->innField()->text(), "7707083893");
    // The VAT box comes up checked for this passport.
    EXPECT_TRUE(d->passport()->vatField()->isChecked());
    d->nameField()->clear();
    // Emptying the name and submitting shows the name error and keeps the drawer open.
    QTest::keyClick(d->nameField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(d->errorLabel()->text(), QString::fromUtf8("Введите название книги"));
    test::typeText(d->nameField(), QString::fromUtf8("ООО «Ромашка»"));
    // Turning "registered" off and saving drops the passport, as hasBusinessPassport shows
    // afterwards.
    d->passport()->registeredField()->setChecked(false);
    QTest::keyClick(d->nameField(), Qt::Key_Return, Qt::ControlModifier);
    waitClosed();
    auto store = home.openStore();
    const auto book = ledger::requireBook(store->db(), bizId);
    EXPECT_EQ(book.name, "ООО «Ромашка»");
    EXPECT_FALSE(ledger::hasBusinessPassport(book));
}

TEST_F(BooksAccounts, ArchivingTheOnlyActiveBookIsRefusedInTheBanner) {
    // The seeded book is the only active one in this fixture.
    shell().openDrawer("book", {{"id", qs(bookId)}});
    auto* d = drawer<BookDrawer>();
    ASSERT_TRUE(test::waitFor([&] { return d->loaded(); }));
    QTest::mouseClick(d->archiveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return shell().banner()->isVisible(); }));
    // The refusal comes in the shell's banner.
    EXPECT_TRUE(shell().banner()->text().contains(
        QString::fromUtf8("Нельзя архивировать последнюю активную книгу.")));
    auto store = home.openStore();
    // The refused archive leaves the book as it was.
    EXPECT_FALSE(ledger::requireBook(store->db(), bookId).isArchived());
}

}  // namespace
}  // namespace zorvik::ui
