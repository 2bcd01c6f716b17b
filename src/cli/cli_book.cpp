/*
 * Decides which book a CLI command acts on, and looks up accounts and operations only within that
 * book. Both lookups call resolveBookId first, so a bad --book or an installation with no active
 * book fails before any id is searched. A record that exists but belongs to another book is
 * reported exactly like a missing one.
 */
#include "cli/cli_book.h"

#include "base/error.h"
#include "db/store.h"
#include "ledger/book.h"

namespace zorvik::cli {

std::string resolveBookId(CliContext& ctx) {
    const db::Db& db = ctx.store()->db();
    // An explicit --book is checked through requireBook and is never replaced by the current book.
    if (ctx.book) {
        return ledger::requireBook(db, *ctx.book).id;
    }
    if (auto id = ledger::chooseCurrentBookId(db)) {
        return *id;
    }
    throw Error(
        "Нет ни одной активной книги. Создайте книгу командой «zorvik-cli book add НАЗВАНИЕ» "
        "или верните книгу из архива.");
}

ledger::Account requireAccountOfBook(CliContext& ctx, const std::string& id) {
    const std::string bookId = resolveBookId(ctx);
    auto account = ledger::getAccount(ctx.store()->db(), id);
    // The book comparison keeps an account of another book from being shown or changed through
    // this one.
    if (!account || account->bookId != bookId) {
        throw ledger::AccountNotFoundError("Счёт " + id + " не найден.");
    }
    return *account;
}

ledger::Transaction requireOperationOfBook(CliContext& ctx, const std::string& id) {
    const std::string bookId = resolveBookId(ctx);
    auto op = ledger::getTransaction(ctx.store()->db(), id);
    if (!op || op->bookId != bookId) {
        throw ledger::TransactionNotFoundError("Операция " + id + " не найдена.");
    }
    return *op;
}

}  // namespace zorvik::cli
