// The books and accounts: both screens, the account page, the account card with a
// currency change waiting for its confirmation, and the book drawers.
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include "ledger/account.h"
#include "ledger/book.h"
#include "screenshot_scenes.h"
#include "ui/drawers/account/account_drawer.h"
#include "ui/drawers/book/book_drawers.h"
#include "ui/drawers/book/passport_form.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/accounts/accounts_screen.h"
#include "ui/screens/books/books_screen.h"
#include "ui/shell/drawer_host.h"

namespace {

using namespace zorvik;

template <typename T>
T* openedDrawer(test::SceneContext& ctx) {
    return qobject_cast<T*>(ctx.shell.drawerHost()->drawer());
}

}  // namespace

ZORVIK_SCREENSHOT_SCENES(books_accounts) {
    // An archived account and an archived book, so that both archives have a row.
    {
        // The store is opened inside its own block, so it lives only while the archived account
        // and book are written directly through the ledger.
        auto store = ctx.home.openStore();
        ledger::NewAccount old;
        old.bookId = ctx.sample.personalId;
        old.name = ctx.russian() ? "Старая карта" : "Old card";
        old.kind = "card";
        old.initialBalanceMinor = 0;
        // The new account starts with a zero balance and is archived right after it is created.
        const auto account = ledger::createAccount(store->db(), store->ctx(), old);
        ledger::archiveAccount(store->db(), store->ctx(), account.id);
        ledger::NewBook book;
        book.name = ctx.russian() ? "Ремонт дачи" : "Cottage repairs";
        const auto archived = ledger::createBook(store->db(), store->ctx(), book);
        ledger::archiveBook(store->db(), store->ctx(), archived.id);
    }
    // The rows above were written straight to the store rather than through the shell, so every
    // screen is refreshed before it is shown.
    ctx.shell.refreshAll();

    ctx.shell.navigate("accounts");
    auto* accounts = static_cast<ui::AccountsScreen*>(ctx.shell.screenWidget("accounts"));
    // The wait expects the archive to hold exactly the account made above. Any other count keeps
    // the scene waiting.
    test::waitFor([&] { return accounts->view().archived.size() == 1; });
    // The toggle is clicked only once the archived row has loaded, so the opened archive shows it.
    accounts->archivedToggle()->click();
    ctx.shot("accounts");

    ctx.shell.navigate(
        "account", {{"id", QString::fromStdString(ctx.sample.personalAccounts.at("Кредитка"))}});
    auto* page = static_cast<ui::AccountScreen*>(ctx.shell.screenWidget("account"));
    // navigate returns before the page has loaded, so the scene waits until the page's view
    // carries the requested account id.
    test::waitFor(
        [&] { return page->view().account.id == ctx.sample.personalAccounts.at("Кредитка"); });
    ctx.shot("account-page");

    ctx.shell.openDrawer(
        "account", {{"id", QString::fromStdString(ctx.sample.personalAccounts.at("Наличные"))}});
    // qobject_cast gives null when no account drawer is open, so the filling is skipped but the
    // shot is still taken.
    if (auto* drawer = openedDrawer<ui::AccountDrawer>(ctx)) {
        test::waitFor([&] { return drawer->loaded(); });
        // findData matches the item data, not the visible text. If no item holds "USD", it returns
        // -1 and the index is set to -1, which leaves the combo with no selection.
        drawer->currencyField()->setCurrentIndex(drawer->currencyField()->findData("USD"));
        // The rate is typed with a decimal comma, as in the other amounts of these scenes.
        drawer->rateField()->setText("0,011");
        drawer->submit();
        // Submitting with a changed currency is followed by a wait for the confirmation panel to
        // show. The shot captures that panel before anything confirms it.
        test::waitFor([&] { return !drawer->confirmPanel()->isHidden(); });
    }
    ctx.shot("drawer-account-currency");
    // Each drawer is closed before the next one is opened, so each picture holds only its own
    // drawer.
    ctx.shell.closeDrawer();

    ctx.shell.openDrawer("new-account");
    if (auto* drawer = openedDrawer<ui::AccountDrawer>(ctx)) {
        drawer->nameField()->setText(ctx.tr("Кредитка Альфа", "Alpha credit card"));
        drawer->kindField()->setCurrentIndex(drawer->kindField()->findData("credit"));
        // The opening balance is negative and uses a space as the thousands separator.
        drawer->balanceField()->setText("-1 200");
        drawer->limitField()->setText("50 000");
    }
    ctx.shot("drawer-new-account-credit");
    ctx.shell.closeDrawer();

    ctx.shell.navigate("books");
    auto* books = static_cast<ui::BooksScreen*>(ctx.shell.screenWidget("books"));
    // As with the accounts, the wait expects exactly one archived book, the one created at the
    // start.
    test::waitFor([&] { return books->view().archived.size() == 1; });
    books->archivedToggle()->click();
    ctx.shot("books");
    // Deletion is requested for the first archived book, and the shot is taken while its
    // confirmation is still pending.
    books->askDelete(QString::fromStdString(books->view().archived[0].id));
    ctx.shot("books-delete-confirm");

    ctx.shell.openDrawer("new-book");
    if (auto* drawer = openedDrawer<ui::NewBookDrawer>(ctx)) {
        // The kind-choice step is shot before any kind is chosen.
        ctx.shot("drawer-new-book-kind");
        drawer->chooseKind("business");
        // The name and passport fields are filled only after chooseKind and submit, so the
        // business form is the one that receives them.
        drawer->submit();
        drawer->nameField()->setText(ctx.tr("ИП Соколова", "Sokolova, sole trader"));
        drawer->passport()->legalNameField()->setText(
            ctx.tr("ИП Соколова Анна Сергеевна", "Sole trader Anna Sokolova"));
        drawer->passport()->innField()->setText("500100732259");
        drawer->passport()->ogrnField()->setText("304500116000157");
        // check is called after all three identifiers are set, so it sees the complete passport in
        // the picture.
        drawer->passport()->check();
    }
    ctx.shot("drawer-new-book-business");
    ctx.shell.closeDrawer();

    ctx.shell.openDrawer("book", {{"id", QString::fromStdString(ctx.sample.businessId)}});
    if (auto* drawer = openedDrawer<ui::BookDrawer>(ctx)) {
        // The scene waits until the drawer has loaded the business book named by the id argument.
        test::waitFor([&] { return drawer->loaded(); });
    }
    ctx.shot("drawer-book");
    ctx.shell.closeDrawer();
}
