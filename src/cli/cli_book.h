// The book a zorvik-cli command works on: the global `--book ID`, else the current book.
#pragma once

#include <string>

#include "cli/cli_context.h"
#include "ledger/account.h"
#include "ledger/transaction.h"

namespace zorvik::cli {

// The `--book` id when given (BookNotFoundError when it names no live book), else the
// current book (the `current_book_id` book when it is active, else the first active
// book). With no active book at all it fails with a message that says how to make one.
std::string resolveBookId(CliContext& ctx);

// The live account of the book resolveBookId names; an account of another book is not
// found there ("Счёт {id} не найден."), as ids of categories and counterparties are not.
ledger::Account requireAccountOfBook(CliContext& ctx, const std::string& id);
// The live operation of that book, else "Операция {id} не найдена.".
ledger::Transaction requireOperationOfBook(CliContext& ctx, const std::string& id);

}  // namespace zorvik::cli
