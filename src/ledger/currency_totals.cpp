/*
 * Folds rangeTotals rows into sums per currency, or per key and currency. Each public function
 * asks completedTotals for one dimension and accumulates into an ordered std::map in 128-bit
 * integers, so adding many int64 rows cannot overflow. Only when copying out is each sum saturated
 * back to int64. Because the maps are ordered, results come sorted by currency, or by key and then
 * currency.
 */
#include "ledger/currency_totals.h"

#include <map>
#include <utility>

#include "ledger/amount_limits.h"
#include "ledger/range_totals.h"

namespace zorvik::ledger {
namespace {

// Completed operations of the book in the range, from the derived totals.
std::vector<RangeTotalsRow> completedTotals(const db::Db& db, const std::string& bookId,
                                            const TimeRange& range, db::TotalsDim dim) {
    // Only book, dimension and the range bounds are set; every other query field keeps its
    // default.
    RangeTotalsQuery q;
    q.bookId = bookId;
    q.dim = dim;
    q.fromAt = range.fromAt;
    q.toAt = range.toAt;
    return rangeTotals(db, q);
}

}  // namespace

std::vector<CurrencyFlowTotals> flowTotalsByCurrency(const db::Db& db, const std::string& bookId,
                                                     const TimeRange& range) {
    // Intermediate sums stay exact in 128 bits; saturateToInt64 clamps only in the output.
    struct Sums {
        __int128 income = 0, expense = 0, in = 0, out = 0;
    };
    std::map<std::string, Sums> byCurrency;
    for (const auto& r : completedTotals(db, bookId, range, db::TotalsDim::Book)) {
        // operator[] creates a zeroed Sums the first time a currency appears.
        Sums& s = byCurrency[r.currency];
        // Transfer rows feed in/out, every other kind income/expense. negativeMinor is subtracted
        // so out and expense grow as positive numbers: a row with negativeMinor -500 adds 500.
        if (r.kind == "transfer") {
            s.in += r.positiveMinor;
            s.out -= r.negativeMinor;
        } else {
            s.income += r.positiveMinor;
            s.expense -= r.negativeMinor;
        }
    }
    std::vector<CurrencyFlowTotals> out;
    out.reserve(byCurrency.size());
    for (const auto& [currency, s] : byCurrency) {
        out.push_back({currency, saturateToInt64(s.income), saturateToInt64(s.expense),
                       saturateToInt64(s.in), saturateToInt64(s.out)});
    }
    return out;
}

std::vector<CategoryCurrencySum> sumByCategoryAndCurrency(const db::Db& db,
                                                          const std::string& bookId,
                                                          const TimeRange& range) {
    // Key is (category value, currency); value is (row count, signed sum).
    std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, __int128>> sums;
    for (const auto& r : completedTotals(db, bookId, range, db::TotalsDim::Category)) {
        auto& [count, sum] = sums[{r.value, r.currency}];
        count += r.count;
        // Nets the row: positive 1200 and negative -300 add 900. Casting the first operand makes
        // the addition itself 128-bit.
        sum += static_cast<__int128>(r.positiveMinor) + r.negativeMinor;
    }
    std::vector<CategoryCurrencySum> out;
    out.reserve(sums.size());
    for (const auto& [key, value] : sums) {
        out.push_back({key.first, key.second, value.first, saturateToInt64(value.second)});
    }
    return out;
}

std::vector<CounterpartyCurrencySum> sumByCounterpartyAndCurrency(const db::Db& db,
                                                                  const std::string& bookId,
                                                                  const TimeRange& range) {
    // Unlike the category sums, the two sides are kept apart rather than netted.
    std::map<std::pair<std::string, std::string>, std::pair<__int128, __int128>> sums;
    for (const auto& r : completedTotals(db, bookId, range, db::TotalsDim::Counterparty)) {
        auto& [positive, negative] = sums[{r.value, r.currency}];
        positive += r.positiveMinor;
        negative += r.negativeMinor;
    }
    std::vector<CounterpartyCurrencySum> out;
    out.reserve(sums.size());
    for (const auto& [key, value] : sums) {
        out.push_back(
            {key.first, key.second, saturateToInt64(value.first), saturateToInt64(value.second)});
    }
    return out;
}

}  // namespace zorvik::ledger
