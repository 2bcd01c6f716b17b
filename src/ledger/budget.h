// Budgets: a monthly spending limit for one expense category (with its sub-categories)
// or for one counterparty — the record and its target row, their writes with change-log
// events, the month's spending per target, and the progress rows the budgets screen and
// the summary show.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/change_log.h"
#include "db/query.h"
#include "ledger/currency_totals.h"
#include "ledger/transaction_aggregates.h"

namespace zorvik::db {
struct WriteContext;
}  // namespace zorvik::db

namespace zorvik::ledger {

struct Category;
struct Counterparty;

ZORVIK_DEFINE_ERROR(BudgetNotFoundError, Error);
ZORVIK_DEFINE_ERROR(InvalidBudgetLimitError, Error);
// A budget moved onto a category or counterparty that another live budget limits already.
ZORVIK_DEFINE_ERROR(BudgetTargetTakenError, Error);

enum class BudgetTargetType { Category, Counterparty };

// "category" / "counterparty".
std::string_view budgetTargetTypeName(BudgetTargetType type);

// What a budget limits: a category (with its descendants) or a counterparty.
struct BudgetSubject {
    BudgetTargetType targetType = BudgetTargetType::Category;
    std::string id;  // category id or counterparty id

    static BudgetSubject category(std::string id) {
        return {BudgetTargetType::Category, std::move(id)};
    }
    static BudgetSubject counterparty(std::string id) {
        return {BudgetTargetType::Counterparty, std::move(id)};
    }
    friend bool operator==(const BudgetSubject&, const BudgetSubject&) = default;
};

struct Budget {
    std::string id;
    std::string bookId;
    std::string name;
    std::string period = "month";
    std::optional<std::int64_t> periodStart;
    std::optional<std::int64_t> periodEnd;
    std::int64_t limitMinor = 0;
    std::string currency;
    bool rollover = false;
    std::int64_t notifyAtPct = 80;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;

    BudgetSubject subject;    // the winning live target row
    std::string targetRowId;  // its id in budget_category or budget_counterparty
};

// The record under the database column names, with "target_type" and "target_id".
Json budgetToJson(const Budget& budget);

// A budget as the screens and the summary take it: its target and its cap.
struct BudgetTarget {
    std::string id;  // the budget's id
    BudgetTargetType targetType = BudgetTargetType::Category;
    std::optional<std::string> categoryId;
    std::optional<std::string> counterpartyId;
    std::int64_t capMinor = 0;
    std::string currency;
};

BudgetTarget budgetTarget(const Budget& budget);

struct NewBudget {
    std::string bookId;
    BudgetSubject subject;  // a live category or counterparty of the book
    std::int64_t limitMinor = 0;
    std::string currency;
    std::string period = "month";
    std::string name;
};

// The budget and its target row, each with its insert event, in one atomic batch.
Budget createBudget(const db::Db& db, const db::WriteContext& ctx, const NewBudget& input);

struct BudgetPatch {
    std::optional<std::int64_t> limitMinor;
    std::optional<std::string> name;
    std::optional<BudgetSubject> subject;
};

// Writes name and limit with an update event; a subject other than the current one
// replaces the target rows (a delete event each, an insert event for the new one). One
// atomic batch. BudgetNotFoundError unless the budget is live and has a target.
Budget updateBudget(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                    const BudgetPatch& patch);

// Soft-deletes the budget and its live target rows, each with its delete event, in one
// atomic batch. An id without a row, or a budget already gone, is a no-op.
void deleteBudget(const db::Db& db, const db::WriteContext& ctx, const std::string& id);

// The statements and events that delete every live budget of the book whose live target
// is `subject`, for the caller's batch (deleting a category or a counterparty takes its
// budgets along). `deletedBudgets`, when given, receives how many budgets go.
db::StatementList deleteBudgetsTargetingStatements(const db::Db& db, const std::string& bookId,
                                                   const BudgetSubject& subject,
                                                   std::vector<db::BulkSyncEvent>& events,
                                                   const db::WriteContext& ctx,
                                                   std::size_t* deletedBudgets = nullptr);

// The live budget with a live target, else BudgetNotFoundError.
Budget getBudget(const db::Db& db, const std::string& id);

// Live budgets of the book that have a live target, in `created_at` order.
std::vector<Budget> listBudgets(const db::Db& db, const std::string& bookId);

// The live budget of the book whose target is `subject`, if any (the oldest one).
std::optional<Budget> findBudgetForSubject(const db::Db& db, const std::string& bookId,
                                           const BudgetSubject& subject);

struct BudgetDraft {
    std::string bookId;
    std::optional<std::string> editingId;  // the budget being edited, if any
    BudgetSubject subject;
    std::int64_t limitMinor = 0;
    std::optional<std::string> name;  // kept as it is when absent
};

struct SavedBudget {
    Budget budget;
    // A new budget for a target that already had one raised that budget's limit.
    bool mergedIntoExisting = false;
    bool created = false;
};

// Saving the budget drawer: an edit updates the budget's target and limit; a new budget
// whose target already has one updates that budget's limit instead of adding a second;
// otherwise a new budget in the book's default currency.
SavedBudget saveBudget(const db::Db& db, const db::WriteContext& ctx, const BudgetDraft& draft);

// --- Spending and progress ---------------------------------------------------------------

// Target id → spent. A value beyond the int64 range means the sum could not be read
// exactly (a stored book past the amount bound): the figures built on it are not shown.
using BudgetSpent = std::unordered_map<std::string, __int128>;

// A range's spending as budgets read it, one map per currency: a budget counts only the
// operations in its own currency.
struct BudgetSpending {
    // Currency → category id → spent: only categories whose completed operations in that
    // currency sum to a negative amount count, as the absolute value (a refund that
    // outweighs the month's purchases leaves the category out rather than lowering
    // another one).
    std::map<std::string, BudgetSpent> byCategory;
    // Currency → counterparty id → the absolute sum of its negative completed amounts.
    std::map<std::string, BudgetSpent> byCounterparty;
};

// From the range's sums per currency (either list may be empty when no budget reads it).
BudgetSpending budgetSpending(const std::vector<CategoryCurrencySum>& categories,
                              const std::vector<CounterpartyCurrencySum>& counterparties);
// Reads those sums for the range: the category ones and the counterparty ones only when
// asked for.
BudgetSpending readBudgetSpending(const db::Db& db, const std::string& bookId,
                                  const TimeRange& range, bool categories, bool counterparties);

enum class BudgetState { OnPlan, Edge, Over };

// "over", "edge", "ok" (JSON and the command line).
std::string_view budgetStateName(BudgetState state);

struct BudgetProgress {
    BudgetTarget target;
    std::string targetName;
    // The category's resolved palette colour; nothing for counterparty rows.
    std::optional<std::string> color;
    std::int64_t spentMinor = 0;
    std::int64_t capMinor = 0;
    std::int64_t remainingMinor = 0;  // cap − spent, negative when over
    // False when spent or remaining leaves the int64 range (a stored book past the amount
    // bound): the two hold the nearest int64 then, and no text shows them as figures.
    bool figuresFit = true;
    int pct = 0;     // min(120, spent / cap × 100 rounded), 0 when cap is 0
    int barPct = 0;  // min(100, pct)
    BudgetState state = BudgetState::OnPlan;
};

// Per row: a category budget's spent is the sum over the category and all its
// descendants, a counterparty budget's that counterparty's alone. Budgets whose target
// is not among the live `categories` / `counterparties` are left out. Largest spending
// first (then cap, then budget id, so equal rows keep one order).
std::vector<BudgetProgress> computeBudgetProgress(const std::vector<BudgetTarget>& budgets,
                                                  const std::vector<Category>& categories,
                                                  const std::vector<Counterparty>& counterparties,
                                                  const BudgetSpent& spentByCategory,
                                                  const BudgetSpent& spentByCounterparty);

// The same for budgets of any currencies: each budget reads the spending in its own
// currency only. One order over all rows, as above.
std::vector<BudgetProgress> computeBudgetProgress(const std::vector<BudgetTarget>& budgets,
                                                  const std::vector<Category>& categories,
                                                  const std::vector<Counterparty>& counterparties,
                                                  const BudgetSpending& spending);

// The progress of every budget of the book over `range` (the budgets screen and the
// summary pass one local month, see localMonthRange): reads the budgets, the live
// categories and counterparties and the range's two grouped sums.
std::vector<BudgetProgress> loadBudgetProgress(const db::Db& db, const std::string& bookId,
                                               const TimeRange& range);

}  // namespace zorvik::ledger
