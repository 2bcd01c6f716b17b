// Sums and counts of live operations over any [from, to) range, answered from the local
// layer's derived totals: whole UTC months and days from the per-month and per-day rows,
// the partial days at the two edges from the operations themselves, so the answer is
// exact for any instants — a local day or month of any time zone included. Every row
// keeps its currency: callers decide what may be added.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/local_layer.h"
#include "db/query.h"

namespace zorvik::ledger {

enum class TotalsBucket { None, Day, Month };

struct RangeTotalsQuery {
    std::string bookId;
    db::TotalsDim dim = db::TotalsDim::Book;
    std::vector<std::string> statuses = {"completed"};  // empty: every status
    std::optional<std::int64_t> fromAt;                 // fromAt ≤ occurred_at
    std::optional<std::int64_t> toAt;                   // occurred_at < toAt
    // Day: one row per UTC day (days since 1970-01-01); Month: per UTC month
    // (year·12 + month − 1).
    TotalsBucket bucket = TotalsBucket::None;
    // Only these keys of the dimension; none means every key.
    std::optional<std::vector<std::string>> values;
};

struct RangeTotalsRow {
    std::int64_t bucket = 0;  // 0 without buckets
    std::string value;        // the dimension's key; "" for the book
    std::string status;
    std::string kind;
    std::string currency;
    std::int64_t count = 0;
    std::int64_t positiveMinor = 0;
    std::int64_t negativeMinor = 0;  // ≤ 0
    std::int64_t negativeCount = 0;
};

// Rows with a count above zero, ordered by (bucket, value, status, kind, currency).
// Without the local layer the same rows are grouped from the operations (slower).
std::vector<RangeTotalsRow> rangeTotals(const db::Db& db, const RangeTotalsQuery& query);

// UTC calendar arithmetic shared with the buckets above.
std::int64_t utcDayOf(std::int64_t ms);
std::int64_t utcMonthOfDay(std::int64_t day);  // year·12 + month − 1
std::int64_t firstUtcDayOfMonth(std::int64_t month);

}  // namespace zorvik::ledger
