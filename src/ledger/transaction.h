// Operations: one movement of money on one account (income, expense, a transfer leg or
// an adjustment) — the record, its writes with their change-log events, and the
// statement builders that transfers use to put legs and link into one batch.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_value.h"

namespace zorvik::ledger {

// Input the operation writes refuse (planned rules, unknown kind, zero amount, an
// account of another book, a currency move without an amount).
ZORVIK_DEFINE_ERROR(TransactionValidationError, Error);
ZORVIK_DEFINE_ERROR(TransactionNotFoundError, Error);

inline constexpr std::string_view kTransactionStatusCompleted = "completed";

// Refusal of an amount, account or kind change on one side of a transfer.
inline constexpr std::string_view kTransferLegEditText =
    "Операция — часть перевода: сумма, счёт и вид меняются только у перевода целиком "
    "(transfer edit), иначе стороны разойдутся.";
inline constexpr std::string_view kTransactionStatusPlanned = "planned";

struct Transaction {
    std::string id;
    std::string bookId;
    std::string accountId;
    std::optional<std::string> categoryId;
    std::optional<std::string> counterpartyId;
    std::string kind;  // "income", "expense", "transfer", "adjustment"
    std::int64_t amountMinor = 0;
    std::string currency;
    std::int64_t occurredAt = 0;
    std::optional<std::string> description;
    std::optional<std::string> descriptionNorm;
    std::optional<std::string> transferLinkId;
    std::optional<std::string> recurringSourceId;
    std::optional<std::string> importBatchId;
    std::int64_t isPending = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
    std::optional<Json> attributes;  // an object; unreadable JSON reads as null
    std::string status = std::string(kTransactionStatusCompleted);
    std::optional<std::int64_t> expectedAt;
};

// The record under the database column names (what `--json` prints); `description_norm`
// is left out.
Json transactionToJson(const Transaction& tx);

// The column list every read of a whole row uses (in the order transactionFromRow
// expects), unqualified; prefix-free so callers may alias the table.
extern const char* const kTransactionColumns;
// The same list with every column prefixed by "t.".
extern const char* const kTransactionColumnsT;
Transaction transactionFromRow(const host::SqlValues& row);

// `amount` with the sign of `kind`: −|a| for "expense", +|a| otherwise (transfer legs
// are signed by their side, which the transfer writer knows).
std::int64_t signedAmountForKind(std::string_view kind, std::int64_t amount);

struct NewTransaction {
    std::string bookId;
    std::string accountId;
    std::string kind;              // "income", "expense" or "adjustment"
    std::int64_t amountMinor = 0;  // sign ignored; never 0
    // The account's currency; when given it must be the account's.
    std::optional<std::string> currency;
    std::int64_t occurredAt = 0;
    std::optional<std::string> categoryId;
    std::optional<std::string> counterpartyId;
    std::optional<std::string> description;
    std::optional<std::string> importBatchId;
    std::optional<Json> attributes;                                 // an object or absent
    std::string status = std::string(kTransactionStatusCompleted);  // or "planned"
    std::optional<std::int64_t> expectedAt;  // required for planned, dropped for completed
};

// Validates (planned rules, kind, non-zero amount, a live account of the book and its
// currency, a live category and counterparty of the book), then inserts the row and its
// insert event (every column but `id` and `description_norm`) in one atomic batch.
Transaction createTransaction(const db::Db& db, const db::WriteContext& ctx,
                              const NewTransaction& input);

// ---- builders for callers' batches (transfers, imports)

// Which columns an insert event carries: every column but `id` and `description_norm`,
// or for a transfer leg also without `status`, `expected_at` and `attributes`.
enum class TransactionInsertPayload { Full, TransferLeg };

// The row a writer inserts, with a new id and the write-context columns; nothing is
// read or checked. `kind`, `amountMinor` (already signed), `transferLinkId` etc. are
// the caller's.
Transaction newTransactionRow(const db::Db& db, const db::WriteContext& ctx);

// The INSERT of `row` (as given, id included) followed by its insert event statements
// (db::syncEventStatements), for one atomic batch.
db::StatementList transactionInsertStatements(
    const db::Db& db, const db::WriteContext& ctx, const Transaction& row,
    TransactionInsertPayload payload = TransactionInsertPayload::Full);

// Rows per multi-row INSERT of transactionsBulkInsertStatements.
inline constexpr std::size_t kBulkInsertRows = 100;

// Many new operations of one book as statements for one atomic batch (an import): the
// rows as multi-row INSERTs, then their insert events and field clocks in bulk
// (db::syncEventsBulkStatements), the local layer's derived totals folded in once for
// the batch (db::withBulkTotals). Every row comes from newTransactionRow with this
// `ctx`; nothing is read or checked but the book of each row.
db::StatementList transactionsBulkInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                                   const std::string& bookId,
                                                   const std::vector<Transaction>& rows);

// Raw column writes of one operation; absent members are left alone. Used by
// updateTransaction and by transfer updates (which also move `currency`).
struct TransactionColumnChanges {
    std::optional<std::string> accountId;
    std::optional<std::optional<std::string>> categoryId;
    std::optional<std::optional<std::string>> counterpartyId;
    std::optional<std::optional<std::string>> description;
    std::optional<std::int64_t> occurredAt;
    std::optional<std::optional<Json>> attributes;
    std::optional<std::optional<std::int64_t>> expectedAt;
    std::optional<std::string> kind;
    std::optional<std::int64_t> amountMinor;  // stored as given (already signed)
    std::optional<std::string> currency;

    bool empty() const;
};

// The UPDATE of the given columns plus the write-context columns (whether or not the
// row is live) and its update event carrying exactly the given columns; an empty list
// when nothing is given.
db::StatementList transactionUpdateStatements(const db::Db& db, const db::WriteContext& ctx,
                                              const std::string& bookId, const std::string& id,
                                              const TransactionColumnChanges& changes);

// Sets `deleted_at` = now with the write-context columns, plus a delete event.
db::StatementList transactionSoftDeleteStatements(const db::Db& db, const db::WriteContext& ctx,
                                                  const std::string& bookId, const std::string& id);

// A guard that the two legs of a pair (a transfer, a cross-book transfer) are still live
// with the account, amount and currency read before the write: an edit built from one
// state of the pair must not land on another (a concurrent edit moving a leg to an account
// of another currency, or a delete), or the legs would disagree.
db::SqlStatement legsAsReadGuard(const Transaction& first, const Transaction& second);

// ---- edits

struct TransactionPatch {
    std::optional<std::string> accountId;
    std::optional<std::optional<std::string>> categoryId;
    std::optional<std::optional<std::string>> counterpartyId;
    std::optional<std::optional<std::string>> description;
    std::optional<std::int64_t> occurredAt;
    std::optional<std::optional<Json>> attributes;
    std::optional<std::optional<std::int64_t>> expectedAt;
    // Kind and amount are written as a pair; either alone takes the other from the row.
    std::optional<std::string> kind;
    std::optional<std::int64_t> amountMinor;  // sign ignored
};

// Writes the given fields (the row need not be live) and one update event with exactly
// those domain fields; an empty patch writes nothing. On a leg of a transfer (in the
// book or between books) an amount, another account or another kind is refused
// (kTransferLegEditText): a transfer is edited as a whole. A new amount that would take
// the book's totals out of range is refused (AmountOverflowError). Moving the operation to an
// account of another currency takes that currency and requires `amountMinor` in it. Returns the row
// as stored afterwards; TransactionNotFoundError when no row has the id.
Transaction updateTransaction(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                              const TransactionPatch& patch);
// The same with the caller's guards (db::guardStatement) run first inside the write.
Transaction updateTransaction(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                              const TransactionPatch& patch, db::StatementList guards);

struct SoftDeleteTransactionOptions {
    bool cascadeCrossBook = true;
};

// Soft-deletes the row (with a delete event) when it exists, in one batch with the rest
// of its transfer: the other leg and the link of an in-book transfer always, of a
// transfer between books unless `cascadeCrossBook` is false. Then, with the cascade on,
// lets the cross-book hook see the row. False when no row has the id.
bool softDeleteTransaction(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                           const SoftDeleteTransactionOptions& options = {});

// Filled by the cross-book transfers module: removes a live cross-book link naming
// `deleted` (as source or target) together with the other book's leg. The default does
// nothing.
using CrossBookCascadeHook =
    std::function<void(const db::Db&, const db::WriteContext&, const Transaction& deleted)>;
void setCrossBookCascadeHook(CrossBookCascadeHook hook);

// ---- reads

// The live operation, or nothing.
std::optional<Transaction> getTransaction(const db::Db& db, const std::string& id);
// The row whether or not it is live, or nothing.
std::optional<Transaction> findTransactionRow(const db::Db& db, const std::string& id);

// Keeps the first row of every id; logs the dropped ids when there were any.
std::vector<Transaction> dedupeTransactionsById(std::vector<Transaction> list);

}  // namespace zorvik::ledger
