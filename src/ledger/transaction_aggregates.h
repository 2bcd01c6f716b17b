// The sums and counts the dashboard, analytics and pickers read over one book's live
// operations, answered from the local layer's derived totals (ledger/range_totals.h);
// day, month, weekday and year buckets follow the UTC calendar. (Per-account sums are
// sumBalancesByAccount in ledger/account.h.)
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/query.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {

// fromAt ≤ occurred_at < toAt; either bound may be absent.
struct TimeRange {
    std::optional<std::int64_t> fromAt;
    std::optional<std::int64_t> toAt;
};

struct CountAndSum {
    std::int64_t count = 0;
    std::int64_t sumMinor = 0;  // signed
};

struct PositiveNegative {
    std::int64_t positiveMinor = 0;
    std::int64_t negativeMinor = 0;  // ≤ 0
};

struct TotalsWithCount {
    std::int64_t positiveMinor = 0;
    std::int64_t negativeMinor = 0;  // ≤ 0
    std::int64_t count = 0;
};

// Completed operations of the book.
std::int64_t countCompletedTransactions(const db::Db& db, const std::string& bookId);

// Completed, with a category, in the range: category id → {count, Σ amount}.
std::unordered_map<std::string, CountAndSum> sumByCategory(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range = {});

// Completed: id → the latest `occurred_at`.
std::unordered_map<std::string, std::int64_t> lastUsedByCategory(const db::Db& db,
                                                                 const std::string& bookId);
std::unordered_map<std::string, std::int64_t> lastUsedByCounterparty(const db::Db& db,
                                                                     const std::string& bookId);

// Completed, with a counterparty, in the range: id → {Σ positive, Σ negative}.
std::unordered_map<std::string, PositiveNegative> sumByCounterparty(const db::Db& db,
                                                                    const std::string& bookId,
                                                                    const TimeRange& range = {});

// Completed, not transfers, in the range.
TotalsWithCount totalsExcludingTransfers(const db::Db& db, const std::string& bookId,
                                         const TimeRange& range = {});

struct MonthTotals {
    std::string month;  // "YYYY-MM" (UTC)
    std::int64_t positiveMinor = 0;
    std::int64_t negativeMinor = 0;
};

// The last `n` UTC months up to the one holding `nowMs`, oldest first, months without
// operations as zeros (completed, not transfers).
std::vector<MonthTotals> lastMonthsTotals(const db::Db& db, const std::string& bookId, int n,
                                          std::int64_t nowMs);

enum class BucketUnit { Day, Month };

struct BucketTotals {
    std::string bucket;        // "%Y-%m-%d" or "%Y-%m" (UTC)
    std::int64_t startAt = 0;  // the bucket's first instant (UTC)
    std::int64_t positiveMinor = 0;
    std::int64_t negativeMinor = 0;
};

// Buckets holding completed non-transfer operations in [fromAt, toAt), in order; empty
// when toAt ≤ fromAt.
std::vector<BucketTotals> bucketTotals(const db::Db& db, const std::string& bookId, BucketUnit unit,
                                       std::int64_t fromAt, std::int64_t toAt);

struct WeekdayExpense {
    std::int64_t sumAbsMinor = 0;
    std::int64_t distinctDates = 0;
};

// Index 0 = Monday … 6 = Sunday (UTC): completed non-transfer expenses (amount < 0).
std::array<WeekdayExpense, 7> expenseByWeekday(const db::Db& db, const std::string& bookId,
                                               const TimeRange& range = {});

// Completed, in the range: actor → count (operations without an actor left out).
std::unordered_map<std::string, std::int64_t> countByActor(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range = {});

struct ActorTotals {
    std::int64_t count = 0;
    std::int64_t incomeMinor = 0;
    std::int64_t expenseMinor = 0;  // ≤ 0
};

// Completed, with an actor, not transfers, in the range.
std::unordered_map<std::string, ActorTotals> totalsByActor(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range = {});

struct BalanceEvent {
    std::string accountId;
    std::int64_t occurredAt = 0;
    std::int64_t amountMinor = 0;
};

// Every completed operation by `occurred_at`, then id.
std::vector<BalanceEvent> balanceEvents(const db::Db& db, const std::string& bookId);

// The distinct UTC years of the book's operations (any status), newest first.
std::vector<int> operationYears(const db::Db& db, const std::string& bookId);

// The newest `n` completed operations.
std::vector<Transaction> recentTransactions(const db::Db& db, const std::string& bookId,
                                            std::int64_t n);

}  // namespace zorvik::ledger
