/*
 * Checks, builds and runs the writes of a book's operations, and reads them back. Writers validate
 * the input, fill a Transaction, and turn it into statement lists, each a row change plus its sync
 * event. These lists run as one db.batch, with a check on the book's gross added where an amount
 * changes. The statement builders are separate from the writers that run them, so they can be
 * combined into other batches. kTransactionFields is the single column map used both to read rows
 * and to produce JSON. Soft deletion takes a transfer's other leg and link along, and may then
 * call a process-wide cross-book hook that setCrossBookCascadeHook installs.
 */
#include "ledger/transaction.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>

#include "db/change_log.h"
#include "db/local_layer.h"
#include "host/log.h"
#include "ledger/account.h"
#include "ledger/amount_limits.h"
#include "ledger/cross_book_transfer.h"
#include "ledger/search_text.h"
#include "ledger/transfer.h"

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asOptInt;
using host::asOptText;
using host::asText;

// Stored attributes are the JSON text of an object; anything else reads as null.
std::optional<Json> parseAttributes(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    // Parsing does not throw: invalid JSON comes back discarded and, like an array or a number,
    // reads as null instead of failing the whole row.
    Json parsed = Json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<std::string> attributesText(const std::optional<Json>& attributes) {
    // An absent value and a JSON null both give no text, so the column is written as SQL NULL; an
    // object becomes its compact dump, e.g. {"a":1}.
    if (!attributes || attributes->is_null()) {
        return std::nullopt;
    }
    return attributes->dump();
}

// The sync payload carries attributes as a string holding the dump, not as a nested object, and
// null when there is none.
Json attributesPayload(const std::optional<Json>& attributes) {
    auto text = attributesText(attributes);
    return text ? Json(*text) : Json(nullptr);
}

bool isKnownKind(std::string_view kind) {
    return kind == "income" || kind == "expense" || kind == "transfer" || kind == "adjustment";
}

std::int64_t absAmount(std::int64_t amount) {
    // |INT64_MIN| does not fit: refuse rather than wrap.
    if (amount == INT64_MIN) {
        throw TransactionValidationError("Сумма слишком велика");
    }
    return amount < 0 ? -amount : amount;
}

void requireNonZero(std::int64_t amount) {
    if (amount == 0) {
        throw TransactionValidationError("Сумма не может быть нулевой");
    }
}

// Used by updates; creation reads the same fact through readCreateChecks.
void requireCategoryOfBook(const db::Db& db, const std::string& bookId, const std::string& id) {
    if (!db.get("SELECT 1 FROM category WHERE book_id = ? AND id = ? AND deleted_at IS NULL",
                {bookId, id})) {
        throw TransactionValidationError("Категория " + id + " не найдена в этой книге.");
    }
}

void requireCounterpartyOfBook(const db::Db& db, const std::string& bookId, const std::string& id) {
    if (!db.get("SELECT 1 FROM counterparty WHERE id = ? AND book_id = ? AND deleted_at IS NULL",
                {id, bookId})) {
        throw TransactionValidationError("Контрагент " + id + " не найден в этой книге.");
    }
}

// requireAccount is given the id alone, so the book is compared here.
Account requireAccountOfBook(const db::Db& db, const std::string& bookId, const std::string& id) {
    Account account = requireAccount(db, id);
    if (account.bookId != bookId) {
        throw TransactionValidationError("Счёт " + id + " принадлежит другой книге.");
    }
    return account;
}

// What a new operation is checked against, read in one statement instead of three: its
// account, and whether its category and counterparty are live in the book. nullopt
// without the account. (The book's gross is checked inside the write, guardBookGross.)
struct CreateChecks {
    std::string accountBookId;
    std::string accountCurrency;
    bool categoryLive = true;
    bool counterpartyLive = true;
};
// Numbered parameters let one value serve several places, e.g. ?4 is the book in both subqueries.
// "?2 IS NULL OR EXISTS" makes an absent category count as live, and ?3 works the same for the
// counterparty. No row at all means the account is missing or deleted.
std::optional<CreateChecks> readCreateChecks(const db::Db& db, const NewTransaction& in) {
    static const std::string whole =
        "SELECT a.book_id, a.currency, ?2 IS NULL OR EXISTS (SELECT 1 FROM category "
        "WHERE book_id = ?4 AND id = ?2 AND deleted_at IS NULL), ?3 IS NULL OR EXISTS "
        "(SELECT 1 FROM counterparty WHERE id = ?3 AND book_id = ?4 AND deleted_at IS "
        "NULL) FROM account a WHERE a.id = ?1 AND a.deleted_at IS NULL";
    const auto row = db.get(
        whole, {in.accountId, optText(in.categoryId), optText(in.counterpartyId), in.bookId});
    if (!row) {
        return std::nullopt;
    }
    const auto& r = *row;
    CreateChecks c;
    c.accountBookId = asText(r[0]);
    c.accountCurrency = asText(r[1]);
    c.categoryLive = asInt(r[2]) != 0;
    c.counterpartyLive = asInt(r[3]) != 0;
    return c;
}

// One side of a transfer, within the book (a "transfer" leg) or between books (a leg a
// live cross-book link names).
bool isTransferLeg(const db::Db& db, const Transaction& t) {
    // Any one of the three marks a leg; the cross-book lookup costs a query and runs only when the
    // first two tests fail.
    return t.kind == "transfer" || t.transferLinkId ||
           findCrossBookLinkByTransactionId(db, t.id).has_value();
}

// Function-local statics, created on first call; every read and write of the hook slot holds this
// mutex.
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
CrossBookCascadeHook& hookSlot() {
    static CrossBookCascadeHook hook;
    return hook;
}

// 23 columns and 23 placeholders, in the order insertValues returns them; the bulk writer reuses
// the text before " VALUES ".
const std::string kInsertSql =
    "INSERT INTO \"transaction\" (id, book_id, account_id, category_id, counterparty_id, kind, "
    "amount_minor, currency, occurred_at, description, transfer_link_id, recurring_source_id, "
    "import_batch_id, is_pending, created_at, updated_at, deleted_at, hlc, device_id, "
    "actor_member_id, attributes, status, expected_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace

namespace {

// The operation row: its columns, reader and JSON names (`description_norm` is read but
// not shown).
constexpr auto kTransactionFields = joinFields(
    std::array<RecordField<Transaction>, 15>{{
        field<&Transaction::id>("id"),
        field<&Transaction::bookId>("book_id"),
        field<&Transaction::accountId>("account_id"),
        field<&Transaction::categoryId>("category_id"),
        field<&Transaction::counterpartyId>("counterparty_id"),
        field<&Transaction::kind>("kind"),
        field<&Transaction::amountMinor>("amount_minor"),
        field<&Transaction::currency>("currency"),
        field<&Transaction::occurredAt>("occurred_at"),
        field<&Transaction::description>("description"),
        hiddenField<&Transaction::descriptionNorm>("description_norm"),
        field<&Transaction::transferLinkId>("transfer_link_id"),
        field<&Transaction::recurringSourceId>("recurring_source_id"),
        field<&Transaction::importBatchId>("import_batch_id"),
        field<&Transaction::isPending>("is_pending"),
    }},
    stampFields<Transaction>(),
    std::array<RecordField<Transaction>, 3>{{
        {"attributes",
         [](Transaction& t, const host::SqlValue& v) {
             // Stored text that is not a JSON object reads as no attributes; on output, absent
             // attributes show as null.
             t.attributes = parseAttributes(asOptText(v));
         },
         [](const Transaction& t) { return t.attributes ? *t.attributes : Json(nullptr); }},
        field<&Transaction::status>("status"),
        field<&Transaction::expectedAt>("expected_at"),
    }});
// The build fails when fieldsCoverTable rejects the field list against db::kTransactionColumns.
static_assert(fieldsCoverTable(kTransactionFields, db::kTransactionColumns));

}  // namespace

// Built from kTransactionFields, so any SELECT using it returns columns in the positions
// transactionFromRow reads.
const char* const kTransactionColumns = columnList<kTransactionFields>();
const char* const kTransactionColumnsT = columnList<kTransactionFields, 't'>();

Transaction transactionFromRow(const host::SqlValues& r) {
    return readRecord(kTransactionFields, r);
}

Json transactionToJson(const Transaction& t) {
    return recordToJson(kTransactionFields, t);
}

// Expenses are stored negative and every other kind positive, whatever sign the caller gave. For
// example, expense 500 or −500 gives −500, income −500 gives 500, and adjustment −30 gives 30.
// INT64_MIN throws in absAmount.
std::int64_t signedAmountForKind(std::string_view kind, std::int64_t amount) {
    std::int64_t a = absAmount(amount);
    return kind == "expense" ? -a : a;
}

// ---- builders

Transaction newTransactionRow(const db::Db& db, const db::WriteContext& ctx) {
    // Only the id and the write stamps are set; callers fill in the rest.
    Transaction t;
    t.id = db.newId();
    t.createdAt = ctx.now;
    t.updatedAt = ctx.now;
    t.hlc = ctx.hlc;
    t.deviceId = ctx.deviceId;
    t.actorMemberId = ctx.actorMemberId;
    return t;
}

namespace {

// Must equal both the column count of kInsertSql and the length of the list insertValues returns.
constexpr std::size_t kInsertColumnCount = 23;

host::SqlValues insertValues(const Transaction& t, const std::optional<std::string>& attrs) {
    // The order must match kInsertSql column by column; a swapped pair would go into the wrong
    // columns without an error wherever the types allow it.
    return {t.id,
            t.bookId,
            t.accountId,
            optText(t.categoryId),
            optText(t.counterpartyId),
            t.kind,
            t.amountMinor,
            t.currency,
            t.occurredAt,
            optText(t.description),
            optText(t.transferLinkId),
            optText(t.recurringSourceId),
            optText(t.importBatchId),
            t.isPending,
            t.createdAt,
            t.updatedAt,
            optInt(t.deletedAt),
            t.hlc,
            t.deviceId,
            optText(t.actorMemberId),
            optText(attrs),
            t.status,
            optInt(t.expectedAt)};
}

Json insertPayload(const Transaction& t, const std::optional<std::string>& attrs,
                   TransactionInsertPayload payload) {
    Json fields = Json::object();
    fields["book_id"] = t.bookId;
    fields["account_id"] = t.accountId;
    fields["category_id"] = optJson(t.categoryId);
    fields["counterparty_id"] = optJson(t.counterpartyId);
    fields["kind"] = t.kind;
    fields["amount_minor"] = t.amountMinor;
    fields["currency"] = t.currency;
    fields["occurred_at"] = t.occurredAt;
    fields["description"] = optJson(t.description);
    fields["transfer_link_id"] = optJson(t.transferLinkId);
    fields["recurring_source_id"] = optJson(t.recurringSourceId);
    fields["import_batch_id"] = optJson(t.importBatchId);
    fields["is_pending"] = t.isPending;
    fields["created_at"] = t.createdAt;
    fields["updated_at"] = t.updatedAt;
    fields["deleted_at"] = optJson(t.deletedAt);
    fields["hlc"] = t.hlc;
    fields["device_id"] = t.deviceId;
    fields["actor_member_id"] = optJson(t.actorMemberId);
    // Only the Full payload names attributes, status and expected_at; any other payload value
    // stops at actor_member_id.
    if (payload == TransactionInsertPayload::Full) {
        fields["attributes"] = attrs ? Json(*attrs) : Json(nullptr);
        fields["status"] = t.status;
        fields["expected_at"] = optJson(t.expectedAt);
    }
    return fields;
}

}  // namespace

db::StatementList transactionInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                              const Transaction& t,
                                              TransactionInsertPayload payload) {
    db::StatementList out;
    // Attributes are serialised once and used for both the row and the event.
    const auto attrs = attributesText(t.attributes);
    out.push_back({kInsertSql, insertValues(t, attrs)});
    append(out, db::syncEventStatements(db,
                                        {t.bookId, "transaction", t.id, db::SyncOp::Insert,
                                         insertPayload(t, attrs, payload)},
                                        ctx));
    return out;
}

db::StatementList transactionsBulkInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                                   const std::string& bookId,
                                                   const std::vector<Transaction>& rows) {
    db::StatementList out;
    std::vector<db::BulkSyncEvent> events;
    events.reserve(rows.size());
    // Rows are split into multi-row INSERTs of at most kBulkInsertRows each; with
    // 2·kBulkInsertRows + 5 rows that gives two full chunks and one of 5.
    for (std::size_t start = 0; start < rows.size(); start += kBulkInsertRows) {
        const std::size_t n = std::min(kBulkInsertRows, rows.size() - start);
        db::SqlStatement s;
        // Full chunks share one text, so the statement cache holds at most two of them.
        s.sql = kInsertSql.substr(0, kInsertSql.find(" VALUES ")) + " VALUES " +
                db::placeholderRows(n, kInsertColumnCount);
        s.params.reserve(n * kInsertColumnCount);
        for (std::size_t i = start; i < start + n; ++i) {
            const Transaction& t = rows[i];
            // A row of another book throws while the list is still being built, so nothing is
            // written.
            if (t.bookId != bookId) {
                throw TransactionValidationError("Операция " + t.id + " принадлежит другой книге.");
            }
            const auto attrs = attributesText(t.attributes);
            for (auto& v : insertValues(t, attrs)) {
                s.params.push_back(std::move(v));
            }
            events.push_back({"transaction", t.id, db::SyncOp::Insert,
                              insertPayload(t, attrs, TransactionInsertPayload::Full)});
        }
        out.push_back(std::move(s));
    }
    // The insert events of all chunks become statements in one call, after every insert.
    append(out, db::syncEventsBulkStatements(db, bookId, events, ctx));
    return db::withBulkTotals(db, std::move(out));
}

bool TransactionColumnChanges::empty() const {
    return !accountId && !categoryId && !counterpartyId && !description && !occurredAt &&
           !attributes && !expectedAt && !kind && !amountMinor && !currency;
}

db::StatementList transactionUpdateStatements(const db::Db& db, const db::WriteContext& ctx,
                                              const std::string& bookId, const std::string& id,
                                              const TransactionColumnChanges& c) {
    // With nothing to change there are no statements at all: no stamp change and no event.
    if (c.empty()) {
        return {};
    }
    // The column list varies only by which of these fixed names are given, so the
    // bridge's statement cache sees a bounded set of texts; values are always bound.
    std::string sql = "UPDATE \"transaction\" SET ";
    host::SqlValues params;
    Json fields = Json::object();
    // Each given column adds its SQL text, its bound value and its event payload under the same
    // name, so the three stay in step.
    auto set = [&](const char* column, host::SqlValue value, Json payload) {
        sql += column;
        sql += " = ?, ";
        params.push_back(std::move(value));
        fields[column] = std::move(payload);
    };
    if (c.accountId) {
        set("account_id", *c.accountId, *c.accountId);
    }
    if (c.categoryId) {
        set("category_id", optText(*c.categoryId), optJson(*c.categoryId));
    }
    if (c.counterpartyId) {
        set("counterparty_id", optText(*c.counterpartyId), optJson(*c.counterpartyId));
    }
    if (c.kind) {
        set("kind", *c.kind, *c.kind);
    }
    if (c.amountMinor) {
        set("amount_minor", *c.amountMinor, *c.amountMinor);
    }
    if (c.currency) {
        set("currency", *c.currency, *c.currency);
    }
    if (c.occurredAt) {
        set("occurred_at", *c.occurredAt, *c.occurredAt);
    }
    if (c.description) {
        set("description", optText(*c.description), optJson(*c.description));
    }
    // Attributes are stored and sent as text; a null or absent object clears the column.
    if (c.attributes) {
        auto text = attributesText(*c.attributes);
        set("attributes", optText(text), attributesPayload(*c.attributes));
    }
    if (c.expectedAt) {
        set("expected_at", optInt(*c.expectedAt), optJson(*c.expectedAt));
    }
    // The stamps are written on every update, but only the changed columns go into the event
    // payload; the row is matched by id alone, and the book only labels the event.
    sql += "updated_at = ?, hlc = ?, device_id = ?, actor_member_id = ? WHERE id = ?";
    params.push_back(ctx.now);
    params.push_back(ctx.hlc);
    params.push_back(ctx.deviceId);
    params.push_back(optText(ctx.actorMemberId));
    params.push_back(id);

    db::StatementList out;
    out.push_back({std::move(sql), std::move(params)});
    append(out, db::syncEventStatements(
                    db, {bookId, "transaction", id, db::SyncOp::Update, std::move(fields)}, ctx));
    return out;
}

// The select yields a row when either leg is deleted or differs in account, amount or currency
// from what the caller read, or when fewer than two of the ids exist; db::unchangedGuard is built
// from it.
db::SqlStatement legsAsReadGuard(const Transaction& first, const Transaction& second) {
    return db::unchangedGuard(
        "SELECT 1 FROM \"transaction\" WHERE id IN (?1, ?5) AND NOT ((id = ?1 AND deleted_at IS "
        "NULL AND account_id = ?2 AND amount_minor = ?3 AND currency = ?4) OR (id = ?5 AND "
        "deleted_at IS NULL AND account_id = ?6 AND amount_minor = ?7 AND currency = ?8)) "
        "UNION ALL SELECT 1 WHERE (SELECT count(*) FROM \"transaction\" WHERE id IN (?1, ?5)) < 2 "
        "LIMIT 1",
        {first.id, first.accountId, first.amountMinor, first.currency, second.id, second.accountId,
         second.amountMinor, second.currency});
}

db::StatementList transactionSoftDeleteStatements(const db::Db& db, const db::WriteContext& ctx,
                                                  const std::string& bookId,
                                                  const std::string& id) {
    db::StatementList out;
    // The row is matched by id with no deleted_at test.
    out.push_back(
        {"UPDATE \"transaction\" SET deleted_at = ?, updated_at = ?, hlc = ?, "
         "device_id = ?, actor_member_id = ? WHERE id = ?",
         {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), id}});
    append(out, db::syncEventStatements(
                    db, {bookId, "transaction", id, db::SyncOp::Delete, std::nullopt}, ctx));
    return out;
}

// ---- writes

Transaction createTransaction(const db::Db& db, const db::WriteContext& ctx,
                              const NewTransaction& in) {
    // The checks that need no database come first: status, kind, amount and the shape of
    // attributes. The single combined read follows.
    const bool planned = in.status == kTransactionStatusPlanned;
    if (planned) {
        if (!in.expectedAt) {
            throw TransactionValidationError(
                "createTransaction: plan-транзакция требует expected_at (ADR-0036).");
        }
        if (in.kind != "income" && in.kind != "expense") {
            throw TransactionValidationError(
                "createTransaction: plan-транзакция допустима только для kind=income|expense, "
                "получено '" +
                in.kind + "' (ADR-0036).");
        }
    } else if (in.status != kTransactionStatusCompleted) {
        throw TransactionValidationError("createTransaction: неизвестный статус '" + in.status +
                                         "'");
    }
    if (in.kind == "transfer") {
        // A leg without its link would be refused by the store; transfers have their own
        // writer that creates both legs and the link together.
        throw TransactionValidationError(
            "createTransaction: перевод создаётся через createTransfer, а не createTransaction");
    }
    if (!isKnownKind(in.kind)) {
        throw TransactionValidationError("createTransaction: неизвестный вид операции '" + in.kind +
                                         "'");
    }
    // Zero is refused; the sign is chosen by kind further down.
    requireNonZero(in.amountMinor);
    if (in.attributes && !in.attributes->is_null() && !in.attributes->is_object()) {
        throw TransactionValidationError("createTransaction: attributes должны быть объектом");
    }
    // A missing account is reported as AccountNotFoundError, the other failures as validation
    // errors.
    auto checks = readCreateChecks(db, in);
    if (!checks) {
        throw AccountNotFoundError("Счёт " + in.accountId + " не найден.");
    }
    if (checks->accountBookId != in.bookId) {
        throw TransactionValidationError("Счёт " + in.accountId + " принадлежит другой книге.");
    }
    // The account's currency is used when none is given, and a given one must equal it.
    const std::string currency = checks->accountCurrency;
    if (in.currency && *in.currency != currency) {
        throw TransactionValidationError("Валюта операции " + *in.currency +
                                         " не совпадает с валютой счёта " + currency + ".");
    }
    if (!checks->categoryLive) {
        throw TransactionValidationError("Категория " + *in.categoryId +
                                         " не найдена в этой книге.");
    }
    if (!checks->counterpartyLive) {
        throw TransactionValidationError("Контрагент " + *in.counterpartyId +
                                         " не найден в этой книге.");
    }

    Transaction t = newTransactionRow(db, ctx);
    t.bookId = in.bookId;
    t.accountId = in.accountId;
    t.categoryId = in.categoryId;
    t.counterpartyId = in.counterpartyId;
    t.kind = in.kind;
    t.amountMinor = signedAmountForKind(in.kind, in.amountMinor);
    t.currency = currency;
    t.occurredAt = in.occurredAt;
    t.description = in.description;
    t.importBatchId = in.importBatchId;
    // A JSON null is stored as no attributes.
    t.attributes = in.attributes && in.attributes->is_object() ? in.attributes : std::nullopt;
    t.status = in.status;
    // Only planned operations keep expected_at; a completed one drops any value given.
    t.expectedAt = planned ? in.expectedAt : std::nullopt;
    auto batch = transactionInsertStatements(db, ctx, t);
    // guardBookGross adds the book-gross check for this amount's magnitude to the batch, so the
    // check and the insert run together.
    guardBookGross(batch, db, t.bookId, magnitude(t.amountMinor));
    db.batch(batch);
    // Computed locally so the returned row carries the same normal form the database keeps in
    // description_norm, without reading the row back.
    if (t.description) {
        t.descriptionNorm = normalizeSearchText(*t.description);
    }
    return t;
}

Transaction updateTransaction(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                              const TransactionPatch& p) {
    // The same as the guarded form with no extra guards.
    return updateTransaction(db, ctx, id, p, {});
}

Transaction updateTransaction(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                              const TransactionPatch& p, db::StatementList guards) {
    // findTransactionRow also returns soft-deleted rows, so a deleted operation can still be
    // patched; its gross check is then skipped below.
    auto current = findTransactionRow(db, id);
    if (!current) {
        throw TransactionNotFoundError("Операция " + id + " не найдена.");
    }
    // Changing one side alone would create or destroy money (or flip the side's sign):
    // the amounts, accounts and kinds of a transfer's legs move only together.
    const bool moneyChange = p.amountMinor || (p.kind && *p.kind != current->kind) ||
                             (p.accountId && *p.accountId != current->accountId);
    // moneyChange counts a given amount even when it equals the current one, but counts kind and
    // account only when they actually differ.
    if (moneyChange && isTransferLeg(db, *current)) {
        throw TransactionValidationError(std::string(kTransferLegEditText));
    }
    TransactionColumnChanges c;
    c.categoryId = p.categoryId;
    c.counterpartyId = p.counterpartyId;
    c.description = p.description;
    c.occurredAt = p.occurredAt;
    c.expectedAt = p.expectedAt;
    if (p.attributes) {
        if (*p.attributes && !(*p.attributes)->is_null() && !(*p.attributes)->is_object()) {
            throw TransactionValidationError("updateTransaction: attributes должны быть объектом");
        }
        c.attributes = p.attributes;
    }
    // When only the kind changes, the current amount is re-signed, so an expense of −500 turned
    // into income becomes 500. A change into or out of transfer is refused in both directions.
    if (p.kind || p.amountMinor) {
        std::string kind = p.kind.value_or(current->kind);
        if (!isKnownKind(kind)) {
            throw TransactionValidationError("updateTransaction: неизвестный вид операции '" +
                                             kind + "'");
        }
        if ((kind == "transfer") != (current->kind == "transfer")) {
            throw TransactionValidationError(
                "updateTransaction: вид «перевод» меняется только через переводы");
        }
        // Uses the stored status, which this patch cannot change.
        if (current->status == kTransactionStatusPlanned && kind != "income" && kind != "expense") {
            throw TransactionValidationError(
                "updateTransaction: plan-транзакция допустима только для kind=income|expense, "
                "получено '" +
                kind + "' (ADR-0036).");
        }
        std::int64_t amount = p.amountMinor.value_or(current->amountMinor);
        requireNonZero(amount);
        c.kind = kind;
        c.amountMinor = signedAmountForKind(kind, amount);
    }
    // A different account must be live in the same book. If its currency differs, the caller must
    // give the amount in the new currency, and the row's currency follows the account. Giving the
    // current account id only rewrites the column.
    if (p.accountId && *p.accountId != current->accountId) {
        Account account = requireAccountOfBook(db, current->bookId, *p.accountId);
        c.accountId = *p.accountId;
        if (account.currency != current->currency) {
            // An amount in one currency must never be booked in another.
            if (!p.amountMinor) {
                throw TransactionValidationError("Счёт " + account.name + " ведётся в " +
                                                 account.currency + ", а операция — в " +
                                                 current->currency +
                                                 ": укажите сумму в валюте нового счёта.");
            }
            c.currency = account.currency;
        }
    } else if (p.accountId) {
        c.accountId = *p.accountId;
    }
    // Clearing to null needs no check; only a new id must be live in the book.
    if (c.categoryId && *c.categoryId) {
        requireCategoryOfBook(db, current->bookId, **c.categoryId);
    }
    if (c.counterpartyId && *c.counterpartyId) {
        requireCounterpartyOfBook(db, current->bookId, **c.counterpartyId);
    }
    auto batch = transactionUpdateStatements(db, ctx, current->bookId, id, c);
    // The caller's guards go first in the batch, and only when there is something to update; with
    // no change they are dropped and the batch stays empty.
    if (!batch.empty()) {
        batch.insert(batch.begin(), std::make_move_iterator(guards.begin()),
                     std::make_move_iterator(guards.end()));
    }
    // The gross changes by the difference in magnitude: −500 to −800 adds 300, and 800 to −200
    // adds −600.
    if (c.amountMinor && !current->deletedAt) {
        guardBookGross(batch, db, current->bookId,
                       magnitude(*c.amountMinor) - magnitude(current->amountMinor));
    }
    db.batch(batch);
    // Read again after the write, falling back to the row as it was before the write if the read
    // finds nothing.
    return findTransactionRow(db, id).value_or(*current);
}

bool softDeleteTransaction(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                           const SoftDeleteTransactionOptions& options) {
    // A row deleted or not goes on; false is returned only for an unknown id.
    auto row = findTransactionRow(db, id);
    if (!row) {
        return false;
    }
    // A transfer never loses one side alone: the other leg and the link go in the same
    // batch.
    db::StatementList statements = transactionSoftDeleteStatements(db, ctx, row->bookId, id);
    // A transfer within the book always takes its other leg and link along; a cross-book partner
    // is deleted only when the options ask for it.
    if (row->transferLinkId) {
        append(statements, transferDeleteStatements(db, ctx, *row->transferLinkId, id));
    } else if (options.cascadeCrossBook) {
        if (auto link = findCrossBookLinkByTransactionId(db, id)) {
            append(statements, crossBookTransferDeleteStatements(db, ctx, link->id, id));
        }
    }
    db.batch(statements);
    if (options.cascadeCrossBook) {
        // The hook is copied under the lock and called outside it, after the batch, with the row
        // as read before deletion. A hook can therefore call setCrossBookCascadeHook without
        // deadlocking.
        CrossBookCascadeHook hook;
        {
            std::lock_guard lock(hookMutex());
            hook = hookSlot();
        }
        if (hook) {
            hook(db, ctx, *row);
        }
    }
    return true;
}

void setCrossBookCascadeHook(CrossBookCascadeHook hook) {
    std::lock_guard lock(hookMutex());
    hookSlot() = std::move(hook);
}

// ---- reads

std::optional<Transaction> getTransaction(const db::Db& db, const std::string& id) {
    // Built once on first call; matches live rows only.
    static const std::string sql = std::string("SELECT ") + kTransactionColumns +
                                   " FROM \"transaction\" WHERE id = ? AND deleted_at IS NULL";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    return transactionFromRow(*row);
}

std::optional<Transaction> findTransactionRow(const db::Db& db, const std::string& id) {
    // Unlike getTransaction, also returns deleted rows.
    static const std::string sql =
        std::string("SELECT ") + kTransactionColumns + " FROM \"transaction\" WHERE id = ?";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    return transactionFromRow(*row);
}

// Keeps the first operation of each id in the original order; later copies are dropped and their
// ids logged in a single warning.
std::vector<Transaction> dedupeTransactionsById(std::vector<Transaction> list) {
    std::unordered_set<std::string> seen;
    std::vector<Transaction> out;
    out.reserve(list.size());
    std::vector<std::string> dropped;
    for (auto& t : list) {
        if (seen.insert(t.id).second) {
            out.push_back(std::move(t));
        } else {
            dropped.push_back(t.id);
        }
    }
    if (!dropped.empty()) {
        std::string ids;
        for (const auto& d : dropped) {
            if (!ids.empty()) {
                ids += ", ";
            }
            ids += d;
        }
        host::logWarn("[zorvik] dedupeTransactionsById: " + std::to_string(dropped.size()) +
                      " duplicate id(s) dropped: " + ids);
    }
    return out;
}

}  // namespace zorvik::ledger
