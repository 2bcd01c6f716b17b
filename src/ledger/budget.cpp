/*
 * Stores budgets and works out how far each one's spending has gone against its cap. A budget's
 * own row lives in `budget`, while its target lives as a separate row in `budget_category` or
 * `budget_counterparty`; a budget is visible only while it has a live target row, and when
 * concurrent edits leave several, `winningTargets` picks one. Every write builds one statement
 * list holding its sync-log events and runs it through a single `db.batch`, with any guard
 * statements placed first; `saveBudget` reruns its create-or-merge step when a guard reports a
 * conflict. Progress follows `listBudgets` → `budgetTarget` → `readBudgetSpending` (only the sums
 * some budget needs) → `computeBudgetProgress`, which groups budgets by currency and sorts all
 * rows once at the end.
 */
#include "ledger/budget.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_set>

#include "db/change_log.h"
#include "db/write_context.h"
#include "host/sql_value.h"
#include "ledger/amount_limits.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/category_style.h"
#include "ledger/counterparty.h"
#include "ledger/money.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asOptInt;
using host::asOptText;
using host::asText;

// Maps each stored `budget` column to its `Budget` member, with the stamp columns appended; the
// target is not here because it lives in its own tables and is filled in separately.
constexpr auto kBudgetFields = joinFields(std::array<RecordField<Budget>, 10>{{
                                              field<&Budget::id>("id"),
                                              field<&Budget::bookId>("book_id"),
                                              field<&Budget::name>("name"),
                                              field<&Budget::period>("period"),
                                              field<&Budget::periodStart>("period_start"),
                                              field<&Budget::periodEnd>("period_end"),
                                              field<&Budget::limitMinor>("limit_minor"),
                                              field<&Budget::currency>("currency"),
                                              field<&Budget::rollover>("rollover"),
                                              field<&Budget::notifyAtPct>("notify_at_pct"),
                                          }},
                                          stampFields<Budget>());
// The build fails unless `fieldsCoverTable` accepts this field list against `db::kBudgetColumns`,
// so a column added to the table must also be added here.
static_assert(fieldsCoverTable(kBudgetFields, db::kBudgetColumns));
// Ends in a space so that callers can append a `WHERE` clause directly.
const std::string kSelectBudget =
    std::string("SELECT ") + columnList<kBudgetFields>() + " FROM budget ";

// The row must come from `kSelectBudget`, whose column list is built from the same
// `kBudgetFields`; `subject` and `targetRowId` stay default and are filled in by callers.
Budget budgetFromRow(const host::SqlValues& row) {
    return readRecord(kBudgetFields, row);
}

// The columns of budget that events carry (every one but id).
Json budgetFields(const Budget& b) {
    // The target keys that `budgetToJson` adds are dropped too: they are not columns of `budget`,
    // and the target row logs its own events.
    Json j = budgetToJson(b);
    j.erase("id");
    j.erase("target_type");
    j.erase("target_id");
    return j;
}

// One live target row from either table; `subject.targetType` says which table it came from.
struct TargetRow {
    std::string rowId;
    std::string budgetId;
    BudgetSubject subject;
    std::int64_t updatedAt = 0;
};

// Live target rows of the book's budgets (or of one budget), from both tables.
std::vector<TargetRow> liveTargetRows(const db::Db& db, const std::string& bookId,
                                      const std::optional<std::string>& budgetId) {
    std::vector<TargetRow> out;
    // The extra filter and its second parameter are added together, so the placeholders always
    // match the parameters.
    const std::string oneBudget = budgetId ? " AND t.budget_id = ?" : "";
    host::SqlValues params{bookId};
    if (budgetId) {
        params.emplace_back(*budgetId);
    }
    // Category target rows carry their own `book_id`; counterparty rows do not, so the second
    // query joins `budget` to filter by book.
    for (const auto& r :
         db.all("SELECT t.id, t.budget_id, t.category_id, t.updated_at FROM budget_category t "
                "WHERE t.book_id = ? AND t.deleted_at IS NULL" +
                    oneBudget,
                params)
             .rows) {
        out.push_back(
            {asText(r[0]), asText(r[1]), BudgetSubject::category(asText(r[2])), asInt(r[3])});
    }
    for (const auto& r : db.all("SELECT t.id, t.budget_id, t.counterparty_id, t.updated_at "
                                "FROM budget_counterparty t JOIN budget b ON b.id = t.budget_id "
                                "WHERE b.book_id = ? AND t.deleted_at IS NULL" +
                                    oneBudget,
                                params)
                             .rows) {
        out.push_back(
            {asText(r[0]), asText(r[1]), BudgetSubject::counterparty(asText(r[2])), asInt(r[3])});
    }
    return out;
}

// When concurrent edits left live rows in both tables, the later write wins and a
// category row wins a tie; within one table, the later write, then the smaller row id.
bool targetWins(const TargetRow& a, const TargetRow& b) {
    // Example: a row written at 200 beats one written at 100. At equal times a category row beats
    // a counterparty row, and between two rows of one table the smaller id wins by string
    // comparison.
    if (a.updatedAt != b.updatedAt) {
        return a.updatedAt > b.updatedAt;
    }
    if (a.subject.targetType != b.subject.targetType) {
        return a.subject.targetType == BudgetTargetType::Category;
    }
    return a.rowId < b.rowId;
}

// Keyed by budget id: the first row seen for a budget is stored, and a later row replaces it only
// when `targetWins` prefers it.
std::map<std::string, TargetRow> winningTargets(const std::vector<TargetRow>& rows) {
    std::map<std::string, TargetRow> out;
    for (const auto& r : rows) {
        auto [it, inserted] = out.emplace(r.budgetId, r);
        if (!inserted && targetWins(r, it->second)) {
            it->second = r;
        }
    }
    return out;
}

// Loads only this budget's target rows. A live budget with no live target counts as missing, just
// as in `listBudgets`.
std::optional<Budget> findLiveBudget(const db::Db& db, const std::string& id) {
    auto row = db.get(std::string(kSelectBudget) + "WHERE id = ? AND deleted_at IS NULL", {id});
    if (!row) {
        return std::nullopt;
    }
    Budget b = budgetFromRow(*row);
    auto targets = winningTargets(liveTargetRows(db, b.bookId, b.id));
    auto it = targets.find(b.id);
    if (it == targets.end()) {
        return std::nullopt;
    }
    b.subject = it->second.subject;
    b.targetRowId = it->second.rowId;
    return b;
}

std::string notFound(const std::string& id) {
    return "Бюджет " + id + " не найден.";
}

// Zero is refused as well as negatives, for example a limit of 0 throws `InvalidBudgetLimitError`.
void requireLimit(std::int64_t limitMinor) {
    if (limitMinor <= 0) {
        throw InvalidBudgetLimitError("Лимит бюджета должен быть > 0 (получено " +
                                      std::to_string(limitMinor) + ").");
    }
}

// A target must be a live category or counterparty of the budget's book: anything else
// would be refused by the store with a raw key error, or saved and never shown.
void requireSubject(const db::Db& db, const std::string& bookId, const BudgetSubject& subject) {
    // The result of `getCategory` is not used; the call is made only for what it does when the
    // category is not found in the book.
    if (subject.targetType == BudgetTargetType::Category) {
        getCategory(db, bookId, subject.id);
        return;
    }
    // A counterparty that is absent, soft-deleted or belongs to another book gives the same
    // not-found error.
    auto cp = findCounterparty(db, subject.id);
    if (!cp || cp->deletedAt || cp->bookId != bookId) {
        throw CounterpartyNotFoundError("Контрагент " + subject.id + " не найден.");
    }
}

// The insert of a target row with its event.
db::StatementList insertTargetStatements(const db::Db& db, const db::WriteContext& ctx,
                                         const std::string& bookId, const std::string& budgetId,
                                         const BudgetSubject& subject, std::string* rowIdOut) {
    // The same id goes into the insert and its event; `rowIdOut` lets the caller record it as
    // `targetRowId`.
    const std::string rowId = db.newId();
    Json fields = Json::object();
    fields["budget_id"] = budgetId;
    db::StatementList out;
    std::string table;
    // Only `budget_category` has a `book_id` column, so only the category branch puts it in the
    // event fields; each event's fields match the columns its insert writes.
    if (subject.targetType == BudgetTargetType::Category) {
        table = "budget_category";
        fields["book_id"] = bookId;
        fields["category_id"] = subject.id;
        out.push_back(
            {"INSERT INTO budget_category (id, budget_id, book_id, category_id, "
             "created_at, updated_at, deleted_at, hlc, device_id, actor_member_id) "
             "VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
             {rowId, budgetId, bookId, subject.id, ctx.now, ctx.now, ctx.hlc, ctx.deviceId,
              optText(ctx.actorMemberId)}});
    } else {
        table = "budget_counterparty";
        fields["counterparty_id"] = subject.id;
        out.push_back(
            {"INSERT INTO budget_counterparty (id, budget_id, counterparty_id, "
             "created_at, updated_at, deleted_at, hlc, device_id, actor_member_id) "
             "VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?)",
             {rowId, budgetId, subject.id, ctx.now, ctx.now, ctx.hlc, ctx.deviceId,
              optText(ctx.actorMemberId)}});
    }
    // The stamp fields repeat the values bound in the insert, so a device replaying the event
    // rebuilds the same row.
    fields["created_at"] = ctx.now;
    fields["updated_at"] = ctx.now;
    fields["deleted_at"] = nullptr;
    fields["hlc"] = ctx.hlc;
    fields["device_id"] = ctx.deviceId;
    fields["actor_member_id"] = optJson(ctx.actorMemberId);
    // The event is logged under the budget's book, whichever table the row is in.
    append(out, db::syncEventStatements(
                    db, {bookId, table, rowId, db::SyncOp::Insert, std::move(fields)}, ctx));
    if (rowIdOut != nullptr) {
        *rowIdOut = rowId;
    }
    return out;
}

std::string_view targetTable(BudgetTargetType type) {
    return type == BudgetTargetType::Category ? "budget_category" : "budget_counterparty";
}

// Soft-deletes of the given rows (statements here, events appended to `events`).
void softDeleteRows(const std::vector<std::pair<std::string, std::string>>& tableAndIds,
                    const db::WriteContext& ctx, db::StatementList& statements,
                    std::vector<db::BulkSyncEvent>& events) {
    // The `deleted_at IS NULL` condition leaves an already deleted row's stamps untouched. Each
    // row's delete event is collected rather than written here, so the caller can log them all in
    // one bulk call under the right book.
    for (const auto& [table, rowId] : tableAndIds) {
        statements.push_back(
            {"UPDATE " + table +
                 " SET deleted_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
                 "actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
             {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), rowId}});
        events.push_back({table, rowId, db::SyncOp::Delete, std::nullopt});
    }
}

// The budget (when live) and every live target row of it.
std::vector<std::pair<std::string, std::string>> rowsOfBudget(const db::Db& db,
                                                              const std::string& bookId,
                                                              const std::string& budgetId,
                                                              bool budgetLive) {
    // Target rows come first and the budget row last; every live target row is included, not just
    // the winning one, so duplicates left by concurrent edits go too.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& t : liveTargetRows(db, bookId, budgetId)) {
        out.emplace_back(std::string(targetTable(t.subject.targetType)), t.rowId);
    }
    // `updateBudget` passes false because a retarget replaces the target rows but keeps the
    // budget.
    if (budgetLive) {
        out.emplace_back("budget", budgetId);
    }
    return out;
}

}  // namespace

std::string_view budgetTargetTypeName(BudgetTargetType type) {
    return type == BudgetTargetType::Category ? "category" : "counterparty";
}

std::string_view budgetStateName(BudgetState state) {
    // The return after the switch covers a value outside the three enumerators.
    switch (state) {
        case BudgetState::Over:
            return "over";
        case BudgetState::Edge:
            return "edge";
        case BudgetState::OnPlan:
            return "ok";
    }
    return "ok";
}

// `target_type` and `target_id` come from the winning subject, not from any stored column of
// `budget`.
Json budgetToJson(const Budget& b) {
    Json j = recordToJson(kBudgetFields, b);
    j["target_type"] = std::string(budgetTargetTypeName(b.subject.targetType));
    j["target_id"] = b.subject.id;
    return j;
}

// Exactly one of `categoryId` and `counterpartyId` is set, according to the target type.
BudgetTarget budgetTarget(const Budget& b) {
    BudgetTarget t;
    t.id = b.id;
    t.targetType = b.subject.targetType;
    if (b.subject.targetType == BudgetTargetType::Category) {
        t.categoryId = b.subject.id;
    } else {
        t.counterpartyId = b.subject.id;
    }
    t.capMinor = b.limitMinor;
    t.currency = b.currency;
    return t;
}

namespace {

// The live budgets of the book limiting `subject` (?1 book, ?2 target id), other than ?3.
std::string budgetsOfSubjectSql(const char* select, BudgetTargetType type) {
    // The numbered placeholders let one parameter list serve both tables. `?3` is compared with
    // `IS NOT`, so binding NULL excludes no budget, and `LIMIT 1` is enough because a single hit
    // decides the guard.
    return std::string(select) +
           (type == BudgetTargetType::Category
                ? " FROM budget_category t JOIN budget b ON b.id = t.budget_id AND b.deleted_at IS "
                  "NULL WHERE b.book_id = ?1 AND t.category_id = ?2"
                : " FROM budget_counterparty t JOIN budget b ON b.id = t.budget_id AND "
                  "b.deleted_at IS NULL WHERE b.book_id = ?1 AND t.counterparty_id = ?2") +
           " AND t.deleted_at IS NULL AND b.id IS NOT ?3 LIMIT 1";
}

// Refuses the batch as a conflict when the subject has a live budget of the book: a save
// by another program committed since this one looked, and the retry updates that budget
// instead of making a second one.
db::SqlStatement noBudgetForSubjectGuard(const std::string& bookId, const BudgetSubject& subject) {
    // The NULL third parameter means that any live budget of the subject counts, since no budget
    // exists yet for this save to exclude.
    return db::unchangedGuard(budgetsOfSubjectSql("SELECT 1", subject.targetType),
                              {bookId, subject.id, host::SqlValue()});
}

// One budget per target for a budget moved onto another one: checked under the write lock,
// since the drawer's list of free targets and the CLI's argument may both be older than
// another program's save.
db::SqlStatement targetFreeGuard(const std::string& bookId, const std::string& budgetId,
                                 const BudgetSubject& subject) {
    // Binding the moving budget's id as `?3` keeps its own old target rows from counting. The
    // selected text names the budget that already holds the target; for example, moving B onto a
    // category that A limits reports A.
    return db::guardStatement<BudgetTargetTakenError>(
        budgetsOfSubjectSql("SELECT 'Для этой цели уже есть бюджет ' || b.id || '.'",
                            subject.targetType),
        {bookId, subject.id, budgetId});
}

// The limit and the subject are checked before anything is built. The period bounds, rollover and
// notify percentage are fixed literals in the insert; they equal the `Budget` defaults, so the
// insert event built from `b` matches the stored row.
Budget createBudgetGuarded(const db::Db& db, const db::WriteContext& ctx, const NewBudget& input,
                           db::StatementList guards) {
    requireLimit(input.limitMinor);
    requireSubject(db, input.bookId, input.subject);
    Budget b;
    b.id = db.newId();
    b.bookId = input.bookId;
    b.name = input.name;
    b.period = input.period;
    b.limitMinor = input.limitMinor;
    b.currency = input.currency;
    b.createdAt = ctx.now;
    b.updatedAt = ctx.now;
    b.hlc = ctx.hlc;
    b.deviceId = ctx.deviceId;
    b.actorMemberId = ctx.actorMemberId;
    b.subject = input.subject;

    db::StatementList statements;
    statements.push_back(
        {"INSERT INTO budget (id, book_id, name, period, period_start, period_end, limit_minor, "
         "currency, rollover, notify_at_pct, created_at, updated_at, deleted_at, hlc, device_id, "
         "actor_member_id) VALUES (?, ?, ?, ?, NULL, NULL, ?, ?, 0, 80, ?, ?, NULL, ?, ?, ?)",
         {b.id, b.bookId, b.name, b.period, b.limitMinor, b.currency, b.createdAt, b.updatedAt,
          b.hlc, b.deviceId, optText(b.actorMemberId)}});
    // The budget's insert event comes before the target row's insert and event.
    append(statements,
           db::syncEventStatements(
               db, {b.bookId, "budget", b.id, db::SyncOp::Insert, budgetFields(b)}, ctx));
    append(statements, insertTargetStatements(db, ctx, b.bookId, b.id, b.subject, &b.targetRowId));
    // The guards are moved to the front so they run before any insert; because the batch is
    // atomic, a refusing guard leaves nothing written.
    statements.insert(statements.begin(), std::make_move_iterator(guards.begin()),
                      std::make_move_iterator(guards.end()));
    db.batch(statements);
    return b;
}

}  // namespace

// Unlike `saveBudget`, this path adds no guard against a second budget for the same subject.
Budget createBudget(const db::Db& db, const db::WriteContext& ctx, const NewBudget& input) {
    return createBudgetGuarded(db, ctx, input, {});
}

Budget updateBudget(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                    const BudgetPatch& patch) {
    // A budget without a live target cannot be updated; the same not-found error covers both
    // cases.
    std::optional<Budget> found = findLiveBudget(db, id);
    if (!found) {
        throw BudgetNotFoundError(notFound(id));
    }
    Budget b = std::move(*found);
    if (patch.limitMinor) {
        requireLimit(*patch.limitMinor);
        b.limitMinor = *patch.limitMinor;
    }
    if (patch.name) {
        b.name = *patch.name;
    }
    // A patch repeating the current subject is not a retarget, so no target rows are rewritten and
    // no target events are logged.
    const bool retarget = patch.subject && *patch.subject != b.subject;
    if (retarget) {
        requireSubject(db, b.bookId, *patch.subject);
    }

    // The update event carries name, limit and the write-context stamps, the same values the
    // `UPDATE` binds.
    Json fields = Json::object();
    fields["name"] = b.name;
    fields["limit_minor"] = b.limitMinor;
    fields.update(writeContextFields(ctx));
    db::StatementList statements;
    statements.push_back(
        {"UPDATE budget SET name = ?, limit_minor = ?, updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
         {b.name, b.limitMinor, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), id}});
    append(statements,
           db::syncEventStatements(
               db, {b.bookId, "budget", id, db::SyncOp::Update, std::move(fields)}, ctx));
    if (retarget) {
        // The guard sits in the same batch as the writes, so a target taken by another budget
        // aborts the name and limit change as well.
        statements.push_back(targetFreeGuard(b.bookId, id, *patch.subject));
        std::vector<db::BulkSyncEvent> events;
        // With `budgetLive` false only target rows are collected: every live one, including losers
        // from concurrent edits, is soft-deleted before the new row is inserted.
        softDeleteRows(rowsOfBudget(db, b.bookId, id, false), ctx, statements, events);
        append(statements, db::syncEventsBulkStatements(db, b.bookId, events, ctx));
        append(statements,
               insertTargetStatements(db, ctx, b.bookId, id, *patch.subject, &b.targetRowId));
        // `targetRowId` was already set through the pointer passed to `insertTargetStatements`.
        b.subject = *patch.subject;
    }
    db.batch(statements);
    // The in-memory stamps change only after the batch has succeeded; a throwing batch skips them.
    b.updatedAt = ctx.now;
    b.hlc = ctx.hlc;
    b.deviceId = ctx.deviceId;
    b.actorMemberId = ctx.actorMemberId;
    return b;
}

void deleteBudget(const db::Db& db, const db::WriteContext& ctx, const std::string& id) {
    // The second column is the live flag as an integer (1 when `deleted_at` is NULL); a missing
    // row means there is nothing to do.
    auto row = db.get("SELECT book_id, deleted_at IS NULL FROM budget WHERE id = ?", {id});
    if (!row) {
        return;
    }
    const std::string bookId = asText(row->at(0));
    // A budget deleted on this device may still have a target that another device's edit
    // brought back: that row goes too.
    auto rows = rowsOfBudget(db, bookId, id, asInt(row->at(1)) != 0);
    // When neither the budget nor any target row is live, no batch runs and no events are logged.
    if (rows.empty()) {
        return;
    }
    db::StatementList statements;
    std::vector<db::BulkSyncEvent> events;
    softDeleteRows(rows, ctx, statements, events);
    append(statements, db::syncEventsBulkStatements(db, bookId, events, ctx));
    db.batch(statements);
}

// Only budgets returned by `listBudgets` are considered, so the match is against each budget's
// winning target. Each match adds all its live rows; the delete events go into the caller's
// `events`, which the caller must log in its own batch.
db::StatementList deleteBudgetsTargetingStatements(const db::Db& db, const std::string& bookId,
                                                   const BudgetSubject& subject,
                                                   std::vector<db::BulkSyncEvent>& events,
                                                   const db::WriteContext& ctx,
                                                   std::size_t* deletedBudgets) {
    db::StatementList statements;
    std::size_t count = 0;
    for (const Budget& b : listBudgets(db, bookId)) {
        if (b.subject == subject) {
            softDeleteRows(rowsOfBudget(db, bookId, b.id, true), ctx, statements, events);
            ++count;
        }
    }
    if (deletedBudgets != nullptr) {
        *deletedBudgets = count;
    }
    return statements;
}

Budget getBudget(const db::Db& db, const std::string& id) {
    auto b = findLiveBudget(db, id);
    if (!b) {
        throw BudgetNotFoundError(notFound(id));
    }
    return *b;
}

// Two queries cover the whole book, one for all target rows and one for all budgets, instead of
// one query per budget. `rowid` breaks ties between equal `created_at` values.
std::vector<Budget> listBudgets(const db::Db& db, const std::string& bookId) {
    auto targets = winningTargets(liveTargetRows(db, bookId, std::nullopt));
    std::vector<Budget> out;
    for (const auto& row :
         db.all(std::string(kSelectBudget) +
                    "WHERE book_id = ? AND deleted_at IS NULL ORDER BY created_at, rowid",
                {bookId})
             .rows) {
        Budget b = budgetFromRow(row);
        auto it = targets.find(b.id);
        if (it == targets.end()) {
            continue;
        }
        b.subject = it->second.subject;
        b.targetRowId = it->second.rowId;
        out.push_back(std::move(b));
    }
    return out;
}

std::optional<Budget> findBudgetForSubject(const db::Db& db, const std::string& bookId,
                                           const BudgetSubject& subject) {
    // `listBudgets` order makes the first match the one with the earliest `created_at`.
    for (Budget& b : listBudgets(db, bookId)) {
        if (b.subject == subject) {
            return std::move(b);
        }
    }
    return std::nullopt;
}

SavedBudget saveBudget(const db::Db& db, const db::WriteContext& ctx, const BudgetDraft& draft) {
    // Editing passes the draft's subject through, so the edit may retarget; an absent name leaves
    // the stored name unchanged.
    if (draft.editingId) {
        BudgetPatch patch;
        patch.limitMinor = draft.limitMinor;
        patch.subject = draft.subject;
        patch.name = draft.name;
        return {updateBudget(db, ctx, *draft.editingId, patch), false, false};
    }
    // Checked outside the retry, so an invalid limit is refused at once rather than run through
    // the conflict loop.
    requireLimit(draft.limitMinor);
    // Each attempt looks again for an existing budget, so a conflict caused by another program's
    // save turns the rerun into a merge.
    return db::retryOnConflict([&]() -> SavedBudget {
        // A merge changes only the limit and the name; the existing budget's subject already
        // equals the draft's.
        if (auto existing = findBudgetForSubject(db, draft.bookId, draft.subject)) {
            BudgetPatch patch;
            patch.limitMinor = draft.limitMinor;
            patch.name = draft.name;
            return {updateBudget(db, ctx, existing->id, patch), true, false};
        }
        NewBudget input;
        input.bookId = draft.bookId;
        input.subject = draft.subject;
        input.limitMinor = draft.limitMinor;
        // A new budget without a name is stored with an empty name.
        input.name = draft.name.value_or("");
        // The currency comes from the book's default, not from the draft.
        input.currency = requireBook(db, draft.bookId).defaultCurrency;
        return {createBudgetGuarded(db, ctx, input,
                                    {noBudgetForSubjectGuard(draft.bookId, draft.subject)}),
                false, true};
    });
}

// Example: a category sum of -1500 is stored as 1500, while a sum of +200 (refunds outweighing
// purchases) adds no entry. Negating INT64_MIN in 128 bits gives 2^63, one past the int64 maximum,
// which `fitsInt64` later reports. `emplace` keeps the first entry for a repeated currency and id.
BudgetSpending budgetSpending(const std::vector<CategoryCurrencySum>& categories,
                              const std::vector<CounterpartyCurrencySum>& counterparties) {
    // The sums arrive as int64, INT64_MIN standing for any sum below it: negated in 128
    // bits it lies beyond the range and is never shown as a figure.
    BudgetSpending out;
    for (const auto& c : categories) {
        if (c.sumMinor < 0) {
            out.byCategory[c.currency].emplace(c.categoryId, -static_cast<__int128>(c.sumMinor));
        }
    }
    for (const auto& c : counterparties) {
        if (c.negativeMinor < 0) {
            out.byCounterparty[c.currency].emplace(c.counterpartyId,
                                                   -static_cast<__int128>(c.negativeMinor));
        }
    }
    return out;
}

BudgetSpending readBudgetSpending(const db::Db& db, const std::string& bookId,
                                  const TimeRange& range, bool categories, bool counterparties) {
    // An unrequested side gets an empty list, so its query is never run.
    return budgetSpending(categories ? sumByCategoryAndCurrency(db, bookId, range)
                                     : std::vector<CategoryCurrencySum>{},
                          counterparties ? sumByCounterpartyAndCurrency(db, bookId, range)
                                         : std::vector<CounterpartyCurrencySum>{});
}

namespace {

// Largest spending first, then cap, then budget id, so equal rows keep one order.
void sortBySpending(std::vector<BudgetProgress>& rows) {
    // The comparator breaks every tie down to the budget id, so the order does not depend on input
    // order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const BudgetProgress& a, const BudgetProgress& b) {
                         if (a.spentMinor != b.spentMinor) {
                             return a.spentMinor > b.spentMinor;
                         }
                         if (a.capMinor != b.capMinor) {
                             return a.capMinor > b.capMinor;
                         }
                         return a.target.id < b.target.id;
                     });
}

// True only when the value can be stored in an int64 unchanged.
bool fitsInt64(__int128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() &&
           v <= std::numeric_limits<std::int64_t>::max();
}

}  // namespace

std::vector<BudgetProgress> computeBudgetProgress(const std::vector<BudgetTarget>& budgets,
                                                  const std::vector<Category>& categories,
                                                  const std::vector<Counterparty>& counterparties,
                                                  const BudgetSpent& spentByCategory,
                                                  const BudgetSpent& spentByCounterparty) {
    // These maps point into the caller's vectors and are valid only during this call; for a
    // repeated id, `emplace` keeps the first element.
    std::unordered_map<std::string, const Category*> categoryById;
    for (const auto& c : categories) {
        categoryById.emplace(c.id, &c);
    }
    std::unordered_map<std::string, const Counterparty*> counterpartyById;
    for (const auto& c : counterparties) {
        counterpartyById.emplace(c.id, &c);
    }
    // A target with no recorded spending counts as 0.
    auto spentOf = [](const BudgetSpent& m, const std::string& id) {
        auto it = m.find(id);
        return it == m.end() ? __int128{0} : it->second;
    };

    std::vector<BudgetProgress> rows;
    for (const BudgetTarget& t : budgets) {
        BudgetProgress row;
        row.target = t;
        __int128 spent = 0;  // a few sums of int64 values: exact in 128 bits
        if (t.targetType == BudgetTargetType::Category) {
            // A missing id, or a category not among the given ones, skips the row entirely instead
            // of showing it as zero.
            auto it = t.categoryId ? categoryById.find(*t.categoryId) : categoryById.end();
            if (it == categoryById.end()) {
                continue;
            }
            row.targetName = it->second->name;
            row.color = resolveCategoryStyle(*it->second, categories).color;
            // The spending of the category and each of its descendants is added together; the sums
            // are computed in 128 bits so they cannot overflow.
            for (const std::string& id : categoryWithDescendants(*t.categoryId, categories)) {
                spent += spentOf(spentByCategory, id);
            }
        } else {
            auto it = t.counterpartyId ? counterpartyById.find(*t.counterpartyId)
                                       : counterpartyById.end();
            if (it == counterpartyById.end()) {
                continue;
            }
            row.targetName = it->second->name;
            spent = spentOf(spentByCounterparty, *t.counterpartyId);
        }
        row.capMinor = t.capMinor;
        // Computed in 128 bits as well; for example a cap of 10000 and 12500 spent gives -2500.
        const __int128 remaining = static_cast<__int128>(row.capMinor) - spent;
        row.figuresFit = fitsInt64(spent) && fitsInt64(remaining);
        // Out-of-range values are stored at the nearest int64, and `figuresFit` tells the screens
        // not to print them.
        row.spentMinor = saturateToInt64(spent);
        row.remainingMinor = saturateToInt64(remaining);
        // Example: 8950 spent against a cap of 10000 gives 895000 / 10000 = 89.5, which rounds to
        // 90. 12500 spent gives 125, which is clamped to 120. With a cap of 0, `pct` stays 0.
        if (row.capMinor > 0) {
            // Beyond the range the share is far past the 120 % the row shows anyway.
            const __int128 p =
                fitsInt64(spent) ? divideRoundingHalfUp(spent * 100, row.capMinor) : __int128{120};
            row.pct = static_cast<int>(std::clamp<__int128>(p, -120, 120));
        }
        // Clamping into 0..100 keeps a negative `pct` from producing a negative bar.
        row.barPct = std::clamp(row.pct, 0, 100);
        // Over requires spending strictly above the cap: spending exactly the cap gives `pct` 100
        // and the state Edge.
        const bool over = row.capMinor > 0 && spent > row.capMinor;
        row.state =
            over ? BudgetState::Over : (row.pct >= 90 ? BudgetState::Edge : BudgetState::OnPlan);
        rows.push_back(std::move(row));
    }
    sortBySpending(rows);
    return rows;
}

std::vector<BudgetProgress> computeBudgetProgress(const std::vector<BudgetTarget>& budgets,
                                                  const std::vector<Category>& categories,
                                                  const std::vector<Counterparty>& counterparties,
                                                  const BudgetSpending& spending) {
    // `std::map` visits currencies in sorted order; the final sort sets the row order anyway.
    std::map<std::string, std::vector<BudgetTarget>> byCurrency;
    for (const BudgetTarget& t : budgets) {
        byCurrency[t.currency].push_back(t);
    }
    // A static empty map lets the lambda return a reference for a currency with no spending
    // without creating a temporary.
    static const BudgetSpent kNone;
    auto spentIn = [](const std::map<std::string, BudgetSpent>& m,
                      const std::string& currency) -> const BudgetSpent& {
        auto it = m.find(currency);
        return it == m.end() ? kNone : it->second;
    };
    std::vector<BudgetProgress> rows;
    for (const auto& [currency, targets] : byCurrency) {
        auto part = computeBudgetProgress(targets, categories, counterparties,
                                          spentIn(spending.byCategory, currency),
                                          spentIn(spending.byCounterparty, currency));
        rows.insert(rows.end(), std::make_move_iterator(part.begin()),
                    std::make_move_iterator(part.end()));
    }
    // Each currency group comes back already sorted; this sort merges them into one order across
    // all currencies.
    sortBySpending(rows);
    return rows;
}

std::vector<BudgetProgress> loadBudgetProgress(const db::Db& db, const std::string& bookId,
                                               const TimeRange& range) {
    std::vector<BudgetTarget> targets;
    bool anyCategory = false;
    bool anyCounterparty = false;
    // The two flags record which kinds of target exist, so only those spending sums are read.
    for (const Budget& b : listBudgets(db, bookId)) {
        targets.push_back(budgetTarget(b));
        (b.subject.targetType == BudgetTargetType::Category ? anyCategory : anyCounterparty) = true;
    }
    // A book without visible budgets reads no categories, counterparties or sums.
    if (targets.empty()) {
        return {};
    }
    // Only the sums some budget reads are asked for.
    const auto categories = listCategories(db, bookId);
    // Categories are always listed, but counterparties only when some budget targets one.
    const auto counterparties =
        anyCounterparty ? listCounterparties(db, bookId) : std::vector<Counterparty>{};
    return computeBudgetProgress(
        targets, categories, counterparties,
        readBudgetSpending(db, bookId, range, anyCategory, anyCounterparty));
}

}  // namespace zorvik::ledger
