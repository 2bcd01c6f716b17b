/*
 * Turns many new operations of one book into a few statements. Each row's single-row INSERT is
 * rendered and its parameters are appended to a chunk of at most kBulkInsertChunkRows rows. Every
 * chunk reuses the text before VALUES and the column count taken from the first row. After the
 * INSERTs come bulk insert events for all rows, in the order of `rows`.
 */
#include "ledger/transaction_bulk.h"

#include <algorithm>

#include "db/change_log.h"
#include "ledger/row_values.h"

namespace zorvik::ledger {

namespace {

// The single-row statement's text up to its VALUES list, so the column list is kept in
// one place.
std::string insertPrefix(const db::SqlStatement& single) {
    const auto at = single.sql.rfind(" VALUES ");
    // at + 8 keeps " VALUES " itself, which is eight characters, so only the placeholder rows are
    // appended.
    return single.sql.substr(0, at + 8);
}

}  // namespace

db::StatementList transactionsBulkInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                                   const std::string& bookId,
                                                   const std::vector<Transaction>& rows) {
    db::StatementList out;
    if (rows.empty()) {
        return out;
    }
    std::string prefix;
    std::size_t columns = 0;
    for (std::size_t start = 0; start < rows.size(); start += kBulkInsertChunkRows) {
        // The last chunk takes the remainder: 450 rows give chunks of 200, 200 and 50.
        const std::size_t n = std::min(kBulkInsertChunkRows, rows.size() - start);
        db::SqlStatement chunk;
        for (std::size_t i = start; i < start + n; ++i) {
            auto single = transactionInsertRowStatement(rows[i]);
            if (prefix.empty()) {
                prefix = insertPrefix(single);
                columns = single.params.size();
            }
            chunk.params.insert(chunk.params.end(), std::make_move_iterator(single.params.begin()),
                                std::make_move_iterator(single.params.end()));
        }
        // Each chunk has n groups of `columns` placeholders, matching the n rows of parameters
        // moved in above.
        chunk.sql = prefix + db::placeholderRows(n, columns);
        out.push_back(std::move(chunk));
    }
    std::vector<db::BulkSyncEvent> events;
    events.reserve(rows.size());
    for (const auto& row : rows) {
        events.push_back({"transaction", row.id, db::SyncOp::Insert, transactionInsertFields(row)});
    }
    append(out, db::syncEventsBulkStatements(db, bookId, events, ctx));
    return out;
}

}  // namespace zorvik::ledger
