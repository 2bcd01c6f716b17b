// The screen reads as the program made them before the local layer: the baseline the
// benchmarks print beside each new read.
#pragma once

#include <array>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/query.h"
#include "ledger/counterparty.h"
#include "ledger/transaction_aggregates.h"
#include "ledger/transaction_query.h"

namespace zorvik::bench::legacy {

using ledger::ActorTotals;
using ledger::BucketTotals;
using ledger::BucketUnit;
using ledger::CountAndSum;
using ledger::MonthTotals;
using ledger::PositiveNegative;
using ledger::TimeRange;
using ledger::TotalsWithCount;
using ledger::TransactionFilter;
using ledger::WeekdayExpense;

// Counts the book's live completed operations over all time.
std::int64_t countCompletedTransactions(const db::Db& db, const std::string& bookId);
// Unset bounds of range read as the int64 extremes, so a range with neither bound covers the whole
// history.
std::unordered_map<std::string, CountAndSum> sumByCategory(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range = {});
std::unordered_map<std::string, std::int64_t> lastUsedByCategory(const db::Db& db,
                                                                 const std::string& bookId);
std::unordered_map<std::string, std::int64_t> lastUsedByCounterparty(const db::Db& db,
                                                                     const std::string& bookId);
std::unordered_map<std::string, PositiveNegative> sumByCounterparty(const db::Db& db,
                                                                    const std::string& bookId,
                                                                    const TimeRange& range = {});
TotalsWithCount totalsExcludingTransfers(const db::Db& db, const std::string& bookId,
                                         const TimeRange& range = {});
// Returns exactly n months, oldest first, ending with the UTC month of nowMs. Months without
// operations carry zeros, and n ≤ 0 gives an empty vector.
std::vector<MonthTotals> lastMonthsTotals(const db::Db& db, const std::string& bookId, int n,
                                          std::int64_t nowMs);
// Buckets cover [fromAt, toAt) in UTC, in ascending order, one per day or month that has
// non-transfer operations; an empty range gives none.
std::vector<BucketTotals> bucketTotals(const db::Db& db, const std::string& bookId, BucketUnit unit,
                                       std::int64_t fromAt, std::int64_t toAt);
// Index 0 is Monday, 6 is Sunday.
std::array<WeekdayExpense, 7> expenseByWeekday(const db::Db& db, const std::string& bookId,
                                               const TimeRange& range = {});
// Only operations with an acting member are counted.
std::unordered_map<std::string, std::int64_t> countByActor(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range = {});
std::unordered_map<std::string, ActorTotals> totalsByActor(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range = {});
// An empty category id list gives an empty result without a query; the cursor and limit page the
// list.
std::vector<ledger::Transaction> listTransactions(const db::Db& db, const TransactionFilter& f);
// Uses the same filter as the list, with the cursor and limit ignored.
std::int64_t countTransactions(const db::Db& db, const TransactionFilter& f);
std::unordered_map<std::string, std::int64_t> sumBalancesByAccount(const db::Db& db,
                                                                   const std::string& bookId);
// The statements getCounterpartyStatsByBook ran: all time, and a range (?2, ?3) of
// completed operations. The raw sqlite3 baselines prepare the same texts.
extern const char* const kCounterpartyStatsAllTimeSql;
extern const char* const kCounterpartyStatsRangeSql;
// Runs the all-time statement only when neither bound of range is set; both paths count completed
// operations only.
std::map<std::string, ledger::CounterpartyStats> getCounterpartyStatsByBook(
    const db::Db& db, const std::string& bookId, const ledger::StatsRange& range = {});

}  // namespace zorvik::bench::legacy
