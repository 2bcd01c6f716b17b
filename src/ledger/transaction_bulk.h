// Many new operations of one book written as a handful of statements: multi-row INSERTs
// and their insert events in bulk. Materialising a rule that is far behind or creating
// a series of plans writes hundreds of rows at once; one statement per row and per
// event made those writes cost several times the rows themselves.
#pragma once

#include <string>
#include <vector>

#include "db/query.h"
#include "db/write_context.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {

// Rows per multi-row INSERT (23 parameters each, well under SQLite's variable limit).
inline constexpr std::size_t kBulkInsertChunkRows = 200;

// The INSERTs of `rows` (all of `bookId`, ids included) followed by their insert events
// (full payload, as transactionInsertStatements writes them), for one atomic batch.
// The events number consecutively in the order of `rows`.
db::StatementList transactionsBulkInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                                   const std::string& bookId,
                                                   const std::vector<Transaction>& rows);

}  // namespace zorvik::ledger
