#include "cli/cli_book.h"

#include "base/error.h"
#include "db/store.h"
#include "ledger/book.h"

namespace zorvik::cli {

std::string resolveBookId(CliContext& ctx) {
    const db::Db& db = ctx.store()->db();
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

}  // namespace zorvik::cli
