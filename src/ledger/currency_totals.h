// Range sums of one book's completed operations kept apart by currency, so that a
// screen never adds two currencies: flow totals (income, expense, transfer legs), and
// per-category and per-counterparty sums. Each reads the derived range totals, so its cost
// follows the number of days and months in the range rather than of operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/query.h"
#include "ledger/transaction_aggregates.h"

namespace zorvik::ledger {

struct CurrencyFlowTotals {
    std::string currency;
    std::int64_t incomeMinor = 0;       // Σ positive amounts of other kinds than transfer
    std::int64_t expenseMinor = 0;      // Σ negative amounts of other kinds, as positive
    std::int64_t transferInMinor = 0;   // Σ positive transfer legs
    std::int64_t transferOutMinor = 0;  // Σ negative transfer legs, as positive
};

// Completed operations in the range, one entry per currency seen, by currency code.
std::vector<CurrencyFlowTotals> flowTotalsByCurrency(const db::Db& db, const std::string& bookId,
                                                     const TimeRange& range);

struct CategoryCurrencySum {
    std::string categoryId;
    std::string currency;
    std::int64_t count = 0;
    std::int64_t sumMinor = 0;  // signed
};

// Completed, with a category, in the range (transfers included, as sumByCategory).
std::vector<CategoryCurrencySum> sumByCategoryAndCurrency(const db::Db& db,
                                                          const std::string& bookId,
                                                          const TimeRange& range);

struct CounterpartyCurrencySum {
    std::string counterpartyId;
    std::string currency;
    std::int64_t positiveMinor = 0;
    std::int64_t negativeMinor = 0;  // ≤ 0
};

// Completed, with a counterparty, in the range.
std::vector<CounterpartyCurrencySum> sumByCounterpartyAndCurrency(const db::Db& db,
                                                                  const std::string& bookId,
                                                                  const TimeRange& range);

}  // namespace zorvik::ledger
