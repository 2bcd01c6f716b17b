/*
 * Implements plans and plan links. A link records that a completed operation pays part of a plan.
 * A plan's closed part is the sum of its live links whose payment is also live, and it is computed
 * in SQL each time, so deleting a payment or a link reopens the plan without touching the plan
 * row. Writes are built as statement lists and committed with one db.batch call. Guard statements
 * in the batch re-check values that were read earlier and refuse the write if another writer
 * changed them. The close paths run a read-then-write attempt under retryOnConflict, so a refused
 * attempt is rebuilt from a fresh read.
 */
#include "ledger/planned_payment.h"

#include "db/change_log.h"
#include "ledger/amount_limits.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asOptInt;
using host::asOptText;
using host::asText;

// Maps each PlanLink member to its column, then appends the shared stamp fields. The static_assert
// checks at compile time that this map covers the table, and kLinkColumns is derived from the same
// order, so reads, inserts and JSON stay in step.
constexpr auto kLinkFields =
    joinFields(std::array<RecordField<PlanLink>, 4>{{
                   field<&PlanLink::id>("id"),
                   field<&PlanLink::plannedTransactionId>("planned_transaction_id"),
                   field<&PlanLink::actualTransactionId>("actual_transaction_id"),
                   field<&PlanLink::amountMinor>("amount_minor"),
               }},
               stampFields<PlanLink>());
static_assert(fieldsCoverTable(kLinkFields, db::kPlannedTransactionLinkColumns));
constexpr const char* kLinkColumns = columnList<kLinkFields>();

// The closed part of plan `t`: links of live payments only, so that deleting a payment
// reopens what it closed.
constexpr const char* kClosedOfT =
    "(SELECT coalesce(sum(l.amount_minor), 0) FROM planned_transaction_link l "
    "JOIN \"transaction\" a ON a.id = l.actual_transaction_id AND a.deleted_at IS NULL "
    "WHERE l.planned_transaction_id = t.id AND l.deleted_at IS NULL)";

// The part of payment `a` already linked to live plans: what it paid cannot close more.
constexpr const char* kLinkedOfA =
    "(SELECT coalesce(sum(l.amount_minor), 0) FROM planned_transaction_link l "
    "JOIN \"transaction\" p ON p.id = l.planned_transaction_id AND p.deleted_at IS NULL "
    "WHERE l.actual_transaction_id = a.id AND l.deleted_at IS NULL)";

// The row must come from a query that lists the columns in kLinkFields order, as listPlanLinks
// does, so that positions line up.
PlanLink linkFromRow(const host::SqlValues& r) {
    return readRecord(kLinkFields, r);
}

// Plan and payment amounts are stored with a sign set by their kind, so remaining and limits are
// worked on magnitudes. For example, a stored −10000 expense plan with 4000 closed has 6000
// remaining.
std::int64_t absOf(std::int64_t v) {
    return v < 0 ? -v : v;
}

// Only these two kinds can be settled; the close paths skip plans of any other kind.
bool isIncomeOrExpense(const std::string& kind) {
    return kind == "income" || kind == "expense";
}

// The ten placeholders take the four link fields and then the six stamp values, in kLinkColumns
// order. The sync event for the same book follows in the same list, so the row and its event are
// written together.
db::StatementList linkInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                       const std::string& bookId, const PlanLink& l) {
    db::StatementList out;
    out.push_back(
        {std::string("INSERT INTO planned_transaction_link (") + kLinkColumns + ") VALUES (" +
             db::placeholders(10) + ")",
         {l.id, l.plannedTransactionId, l.actualTransactionId, l.amountMinor, l.createdAt,
          l.updatedAt, optInt(l.deletedAt), l.hlc, l.deviceId, optText(l.actorMemberId)}});
    // The event's field map drops id because the row id is passed to the event separately.
    Json fields = planLinkToJson(l);
    fields.erase("id");
    append(out,
           db::syncEventStatements(
               db, {bookId, "planned_transaction_link", l.id, db::SyncOp::Insert, fields}, ctx));
    return out;
}

// Every link built from one write context shares its now, hlc, device and actor. createdAt equals
// updatedAt, and deletedAt stays empty.
PlanLink newLink(const db::Db& db, const db::WriteContext& ctx, const std::string& planId,
                 const std::string& actualId, std::int64_t amount) {
    PlanLink l;
    l.id = db.newId();
    l.plannedTransactionId = planId;
    l.actualTransactionId = actualId;
    l.amountMinor = amount;
    l.createdAt = ctx.now;
    l.updatedAt = ctx.now;
    l.hlc = ctx.hlc;
    l.deviceId = ctx.deviceId;
    l.actorMemberId = ctx.actorMemberId;
    return l;
}

// Refuses the batch as a conflict unless plan `p` is still live and planned with the
// closed part it was read with: a close by another program since then changes what is
// left, and the write is built again from a fresh read.
db::SqlStatement closedPartGuard(const PlanProgress& p) {
    // Yields a row exactly when no live planned row with id ?1 has closed part ?2. That happens if
    // the plan was deleted, changed status, or gained or lost live links since it was read.
    static const std::string sql =
        std::string(
            "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM \"transaction\" t WHERE t.id = ?1 "
            "AND t.deleted_at IS NULL AND t.status = 'planned' AND ") +
        kClosedOfT + " = ?2)";
    return db::unchangedGuard(sql, {p.plan.id, p.closedMinor});
}

// The payment that settles the plan's remaining, and its link, for a caller's batch; its
// guard keeps the plan as read.
db::StatementList settleStatements(const db::Db& db, const db::WriteContext& ctx,
                                   const PlanProgress& p) {
    // The payment copies the plan's book, account, kind, currency, category, counterparty and
    // description, and is dated now. It is signed for the kind. An income plan of 10000 with 3000
    // closed gets a payment and a link of 7000.
    Transaction t = newTransactionRow(db, ctx);
    t.bookId = p.plan.bookId;
    t.accountId = p.plan.accountId;
    t.kind = p.plan.kind;
    t.amountMinor = signedAmountForKind(p.plan.kind, p.remainingMinor);
    t.currency = p.plan.currency;
    t.categoryId = p.plan.categoryId;
    t.counterpartyId = p.plan.counterpartyId;
    t.description = p.plan.description;
    t.occurredAt = ctx.now;
    // The guard is placed first, ahead of the payment and link inserts, so it checks the plan as
    // it stands when the write runs.
    db::StatementList out{closedPartGuard(p)};
    append(out, transactionInsertStatements(db, ctx, t));
    append(out, linkInsertStatements(db, ctx, p.plan.bookId,
                                     newLink(db, ctx, p.plan.id, t.id, p.remainingMinor)));
    return out;
}

std::optional<PlanProgress> findPlanProgress(const db::Db& db, const std::string& id) {
    // The closed-part subquery is the last selected column, which row->back() reads. Deleted plans
    // are not found, but a plan of any status is returned, and callers check the status.
    static const std::string sql =
        std::string("SELECT ") + kTransactionColumnsT + ", " + kClosedOfT +
        " FROM \"transaction\" t WHERE t.id = ? AND t.deleted_at IS NULL";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    // Remaining is filled in after construction because it needs the parsed amount. Callers treat
    // remaining at or below zero as nothing to close.
    PlanProgress p{transactionFromRow(*row), asInt(row->back()), 0};
    p.remainingMinor = absOf(p.plan.amountMinor) - p.closedMinor;
    return p;
}

}  // namespace

// ---- plans

Transaction createPlannedTransaction(const db::Db& db, const db::WriteContext& ctx,
                                     NewTransaction in) {
    // Status is forced to planned whatever the input holds. A given expectedAt also becomes
    // occurredAt, so the plan is dated at its expected day; every other check is left to
    // createTransaction.
    in.status = std::string(kTransactionStatusPlanned);
    if (in.expectedAt) {
        in.occurredAt = *in.expectedAt;
    }
    return createTransaction(db, ctx, in);
}

Transaction updatePlannedTransaction(const db::Db& db, const db::WriteContext& ctx,
                                     const std::string& id, const PlannedPatch& p) {
    const std::string fn = "updatePlannedTransaction: ";
    auto row = findTransactionRow(db, id);
    if (!row) {
        throw PlannedTransactionNotFoundError(fn + "транзакция " + id + " не найдена.");
    }
    if (row->deletedAt) {
        throw PlannedTransactionError(fn + "plan-транзакция уже удалена.");
    }
    if (row->status != kTransactionStatusPlanned) {
        throw PlannedTransactionError(fn + "статус '" + row->status +
                                      "', редактировать можно только 'planned'.");
    }
    if (p.kind && !isIncomeOrExpense(*p.kind)) {
        throw PlannedTransactionError(fn + "kind должен быть income|expense, получено '" + *p.kind +
                                      "'.");
    }
    // A plan cannot be shrunk below what payments already cover. With 3000 closed, 2500 is
    // refused, while 3000 is accepted and leaves nothing remaining.
    if (p.amountMinor) {
        if (*p.amountMinor <= 0) {
            throw PlannedTransactionError(fn + "amount_minor должен быть > 0.");
        }
        const std::int64_t closed = getPlannedClosedAmount(db, id);
        if (*p.amountMinor < closed) {
            throw PlannedTransactionError(fn + "сумма " + std::to_string(*p.amountMinor) +
                                          " меньше уже закрытой части " + std::to_string(closed) +
                                          ".");
        }
    }
    // A close committed after the read above must not leave the plan closed beyond its
    // new amount: the same rule again, inside the write.
    db::StatementList guards;
    if (p.amountMinor) {
        // The selected row is the message in ?3 completed with the closed part and a period. It
        // exists only when the closed part seen inside the write exceeds the new amount ?2.
        static const std::string sql = std::string("SELECT ?3 || ") + kClosedOfT +
                                       " || '.' FROM \"transaction\" t WHERE t.id = ?1 AND " +
                                       kClosedOfT + " > ?2";
        guards.push_back(db::guardStatement<PlannedTransactionError>(
            sql, {id, *p.amountMinor,
                  fn + "сумма " + std::to_string(*p.amountMinor) + " меньше уже закрытой части "}));
    }
    // Only the fields set in the patch are carried over. expectedAt also moves occurredAt, as on
    // create.
    TransactionPatch tp;
    tp.accountId = p.accountId;
    tp.categoryId = p.categoryId;
    tp.counterpartyId = p.counterpartyId;
    tp.description = p.description;
    if (p.expectedAt) {
        tp.expectedAt = *p.expectedAt;
        tp.occurredAt = *p.expectedAt;
    }
    // Kind and amount go as a pair, the amount as a magnitude. A kind-only patch reuses the stored
    // magnitude, and an amount-only patch reuses the stored kind.
    if (p.kind || p.amountMinor) {
        tp.kind = p.kind.value_or(row->kind);
        tp.amountMinor = p.amountMinor.value_or(absOf(row->amountMinor));
    }
    // The guards are handed to updateTransaction so that they run in the same batch as the update.
    return updateTransaction(db, ctx, id, tp, std::move(guards));
}

std::vector<PlanProgress> listPlanProgress(const db::Db& db, const std::string& bookId,
                                           const PlannedFilter& f) {
    // Every optional clause pushes its value in step with its ?, so clauses and params must stay
    // in the same order. Ordering by expected_at and then id keeps plans with equal dates in a
    // stable order.
    std::string sql = std::string("SELECT ") + kTransactionColumnsT + ", " + kClosedOfT +
                      " FROM \"transaction\" t WHERE t.book_id = ? AND t.status = 'planned' AND "
                      "t.deleted_at IS NULL";
    host::SqlValues params{bookId};
    if (f.counterpartyId) {
        sql += " AND t.counterparty_id = ?";
        params.push_back(*f.counterpartyId);
    }
    if (f.kind) {
        sql += " AND t.kind = ?";
        params.push_back(*f.kind);
    }
    if (f.toAt) {
        sql += " AND t.expected_at <= ?";
        params.push_back(*f.toAt);
    }
    sql += " ORDER BY t.expected_at, t.id";
    std::vector<PlanProgress> out;
    for (const auto& row : db.all(sql, params).rows) {
        PlanProgress p{transactionFromRow(row), asInt(row.back()), 0};
        p.remainingMinor = absOf(p.plan.amountMinor) - p.closedMinor;
        out.push_back(std::move(p));
    }
    return out;
}

// Keeps listPlanProgress's order and drops the closed and remaining values.
std::vector<Transaction> listPlannedTransactions(const db::Db& db, const std::string& bookId,
                                                 const PlannedFilter& filter) {
    std::vector<Transaction> out;
    for (auto& p : listPlanProgress(db, bookId, filter)) {
        out.push_back(std::move(p.plan));
    }
    return out;
}

// This is the same sum as kClosedOfT, for a plan given by id. An aggregate without GROUP BY always
// returns one row, and coalesce turns "no links" into 0, so at(0) always has a value.
std::int64_t getPlannedClosedAmount(const db::Db& db, const std::string& planId) {
    static const std::string sql =
        "SELECT coalesce(sum(l.amount_minor), 0) FROM planned_transaction_link l "
        "JOIN \"transaction\" a ON a.id = l.actual_transaction_id AND a.deleted_at IS NULL "
        "WHERE l.planned_transaction_id = ? AND l.deleted_at IS NULL";
    return asInt(db.get(sql, {planId})->at(0));
}

std::vector<CounterpartyReceivables> getReceivablesByCounterparty(const db::Db& db,
                                                                  const std::string& bookId) {
    // The plans are read through the planned-status partial index; each plan's links
    // through the link index. Only what is still open counts.
    static const std::string sql =
        std::string(
            "SELECT counterparty_id, "
            "sum(CASE WHEN kind = 'income' THEN remaining ELSE 0 END), "
            "sum(CASE WHEN kind = 'expense' THEN remaining ELSE 0 END) "
            "FROM (SELECT t.counterparty_id, t.kind, abs(t.amount_minor) - ") +
        kClosedOfT +
        " AS remaining FROM \"transaction\" t WHERE t.book_id = ? AND t.status = 'planned' "
        "AND t.deleted_at IS NULL AND t.counterparty_id IS NOT NULL "
        "AND t.kind IN ('income', 'expense')) WHERE remaining > 0 "
        "GROUP BY counterparty_id ORDER BY counterparty_id";
    // Only plans with a remaining above zero reach the groups. For one counterparty, an income
    // plan of 5000 with 2000 closed plus an expense plan of 1000 give receivables 3000 and
    // payables 1000.
    std::vector<CounterpartyReceivables> out;
    for (const auto& row : db.all(sql, {bookId}).rows) {
        CounterpartyReceivables r{asText(row[0]), asInt(row[1]), asInt(row[2])};
        if (r.receivablesMinor != 0 || r.payablesMinor != 0) {
            out.push_back(std::move(r));
        }
    }
    return out;
}

// ---- links

Json planLinkToJson(const PlanLink& l) {
    // Uses the same field map as row reading, so the JSON keys match the sync event fields.
    return recordToJson(kLinkFields, l);
}

// Checks run in this order: positive amount, plan in the book, plan still planned, payment in the
// book and completed, same kind, same currency. Only then are the two guards and the link insert
// batched together.
PlanLink closePlannedTransaction(const db::Db& db, const db::WriteContext& ctx,
                                 const ClosePlanInput& in) {
    const std::string fn = "closePlannedTransaction: ";
    if (in.amountMinor <= 0) {
        throw PlannedTransactionError(fn + "amount_minor должен быть > 0.");
    }
    auto plan = findPlanProgress(db, in.plannedId);
    // A plan of another book is reported as not found, the same as a missing one.
    if (!plan || plan->plan.bookId != in.bookId) {
        throw PlannedTransactionNotFoundError("Plan-транзакция " + in.plannedId + " не найдена.");
    }
    if (plan->plan.status != kTransactionStatusPlanned) {
        throw PlannedTransactionError(fn + "исходная транзакция не plan.");
    }
    // A link to anything but a live payment of the book would close the plan with
    // money that never moved.
    auto actual = getTransaction(db, in.actualId);
    if (!actual || actual->bookId != in.bookId || actual->status != kTransactionStatusCompleted) {
        throw PlannedTransactionNotFoundError(fn + "фактическая операция " + in.actualId +
                                              " не найдена.");
    }
    // Money received does not settle a payment due, nor roubles a dollar plan.
    if (actual->kind != plan->plan.kind) {
        throw PlannedTransactionError(fn + "операция " + in.actualId + " вида '" + actual->kind +
                                      "' не закрывает план вида '" + plan->plan.kind + "'.");
    }
    if (actual->currency != plan->plan.currency) {
        throw PlannedTransactionError(fn + "валюта операции " + actual->currency +
                                      " не совпадает с валютой плана " + plan->plan.currency + ".");
    }
    // Both limits are read again inside the write, under its lock: two closes started
    // together cannot both take the same remaining or the same payment.
    static const std::string remainingSql =
        std::string("SELECT ?3 || (abs(t.amount_minor) - ") + kClosedOfT +
        ") || '.' FROM \"transaction\" t WHERE t.id = ?1 AND ?2 > abs(t.amount_minor) - " +
        kClosedOfT;
    static const std::string paidSql =
        std::string("SELECT ?3 || (abs(a.amount_minor) - ") + kLinkedOfA +
        ") || '.' FROM \"transaction\" a WHERE a.id = ?1 AND ?2 > abs(a.amount_minor) - " +
        kLinkedOfA;
    const std::string amount = std::to_string(in.amountMinor);
    db::StatementList batch;
    // Refused when the amount exceeds the plan's remaining at write time. A 10000 plan with 7000
    // closed refuses 4000, and the message ends with 3000.
    batch.push_back(db::guardStatement<PlannedTransactionError>(
        remainingSql,
        {in.plannedId, in.amountMinor, fn + "сумма " + amount + " превышает остаток плана "}));
    // Refused when the amount exceeds the part of the payment that is not yet linked to live
    // plans. A 5000 payment already linked for 5000 refuses any further link.
    batch.push_back(db::guardStatement<PlannedTransactionError>(
        paidSql, {in.actualId, in.amountMinor,
                  fn + "сумма " + amount + " превышает непривязанную часть операции "}));
    // Only the link is written. The plan row keeps its amount and status, since its closed part is
    // always derived from links.
    PlanLink link = newLink(db, ctx, in.plannedId, in.actualId, in.amountMinor);
    append(batch, linkInsertStatements(db, ctx, in.bookId, link));
    db.batch(batch);
    return link;
}

namespace {

// Builds one batch that settles every open income or expense plan of the counterparty, each with
// its own closed-part guard. A single refused guard refuses the whole batch, and retryOnConflict
// then rebuilds it.
CloseAllResult closeAllOnce(const db::Db& db, const db::WriteContext& ctx,
                            const std::string& bookId, const std::string& counterpartyId) {
    CloseAllResult result;
    PlannedFilter f;
    f.counterpartyId = counterpartyId;
    db::StatementList batch;
    // Uses 128 bits, so summing many remaining values cannot overflow before guardBookGross checks
    // the book's total.
    __int128 added = 0;
    for (const auto& p : listPlanProgress(db, bookId, f)) {
        // Plans of other kinds, and plans with nothing remaining, are neither settled nor counted.
        if (!isIncomeOrExpense(p.plan.kind) || p.remainingMinor <= 0) {
            continue;
        }
        append(batch, settleStatements(db, ctx, p));
        added += p.remainingMinor;
        ++result.closedCount;
        (p.plan.kind == "income" ? result.totalIncomeMinor : result.totalExpenseMinor) +=
            p.remainingMinor;
    }
    // The book-gross guard gets the total magnitude of the new payments; with no plans to settle
    // that total is 0.
    guardBookGross(batch, db, bookId, added);
    db.batch(batch);
    return result;
}

// A missing or deleted plan returns 0 instead of throwing. A plan of another book throws.
std::int64_t closeOneOnce(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
                          const std::string& planId) {
    auto p = findPlanProgress(db, planId);
    if (!p) {
        return 0;
    }
    if (p->plan.bookId != bookId) {
        throw PlannedTransactionError("closeOnePlanned: план принадлежит другой книге.");
    }
    // A plan that is no longer planned, is of another kind, or is already fully closed is not an
    // error; it closes 0.
    if (p->plan.status != kTransactionStatusPlanned || !isIncomeOrExpense(p->plan.kind) ||
        p->remainingMinor <= 0) {
        return 0;
    }
    auto batch = settleStatements(db, ctx, *p);
    guardBookGross(batch, db, bookId, p->remainingMinor);
    db.batch(batch);
    // Returns the remaining as read, which equals the amount of the settling payment and of its
    // link.
    return p->remainingMinor;
}

}  // namespace

// Both close what is left as read, and their guards refuse the write when another close
// has committed since; the retry then reads what is left now (often nothing).
CloseAllResult closeAllPlannedForCounterparty(const db::Db& db, const db::WriteContext& ctx,
                                              const std::string& bookId,
                                              const std::string& counterpartyId) {
    return db::retryOnConflict([&] { return closeAllOnce(db, ctx, bookId, counterpartyId); });
}

std::int64_t closeOnePlanned(const db::Db& db, const db::WriteContext& ctx,
                             const std::string& bookId, const std::string& planId) {
    return db::retryOnConflict([&] { return closeOneOnce(db, ctx, bookId, planId); });
}

std::vector<PlanLink> listPlanLinks(const db::Db& db, const std::string& bookId) {
    // Only the plan's book is compared, and the payment is only required to be live. Links written
    // in one batch share created_at, so id breaks the tie.
    static const std::string sql =
        std::string("SELECT ") + columnList<kLinkFields, 'l'>() +
        " FROM planned_transaction_link l "
        "JOIN \"transaction\" p ON p.id = l.planned_transaction_id "
        "JOIN \"transaction\" a ON a.id = l.actual_transaction_id "
        "WHERE l.deleted_at IS NULL AND p.deleted_at IS NULL AND p.book_id = ? "
        "AND a.deleted_at IS NULL ORDER BY l.created_at, l.id";
    std::vector<PlanLink> out;
    for (const auto& row : db.all(sql, {bookId}).rows) {
        out.push_back(linkFromRow(row));
    }
    return out;
}

}  // namespace zorvik::ledger
