// The book a zorvik-cli command works on: the global `--book ID`, else the current book.
#pragma once

#include <string>

#include "cli/cli_context.h"

namespace zorvik::cli {

// The `--book` id when given (BookNotFoundError when it names no live book), else the
// current book (the `current_book_id` book when it is active, else the first active
// book). With no active book at all it fails with a message that says how to make one.
std::string resolveBookId(CliContext& ctx);

}  // namespace zorvik::cli
