/*
 * Answers a range query by splitting [fromAt, toAt) into pieces that do not overlap: partial UTC
 * days at the edges grouped from the operations, whole days from per-day derived rows, and whole
 * months from per-month rows. Without the local layer, one raw grouping covers the whole range. A
 * Collector adds every piece into one map keyed by bucket, value, status, kind and currency, so
 * pieces with the same key merge. Sums are held in 128 bits and saturated to int64 only on output.
 * The UTC helpers convert between days since the epoch and month indexes.
 */
#include "ledger/range_totals.h"

#include "ledger/amount_limits.h"

#include <cmath>
#include <map>
#include <tuple>

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asText;

constexpr std::int64_t kDayMs = 86'400'000;

// C++ division truncates toward zero, so this subtracts one when a remainder exists and the signs
// differ: floorDiv(-1, kDayMs) is -1, which puts instants before the epoch on day -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
// ceilDiv(1, kDayMs) = -floorDiv(-1, kDayMs) = 1.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return -floorDiv(-a, b);
}

struct Civil {
    std::int64_t year;
    int month;
    int day;
};

// Days since 1970-01-01 to a Gregorian date, counted from a March-based year so the leap day falls
// last; 719468 shifts the epoch to 0000-03-01, and an era is 400 years or 146097 days.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp 0..9 are March to December and 10..11 are January and February, which belong to the next
    // calendar year (the +1 below).
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Inverse of civilFromDays: daysFromCivil(1970, 1, 1) is 0.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

using Key = std::tuple<std::int64_t, std::string, std::string, std::string, std::string>;
// 128-bit sums let many int64 sums add up without overflow; rows() saturates them back to int64.
struct Sums {
    std::int64_t count = 0, negativeCount = 0;
    __int128 positive = 0, negative = 0;
};

// A derived sum beyond int64 (rows written around the bound, in an older file) is stored
// by SQLite as a real; it reads as the nearest limit instead of failing.
__int128 sumValue(const host::SqlValue& v) {
    if (const auto* d = std::get_if<double>(&v)) {
        if (*d >= 9.2233720368547758e18) {
            return INT64_MAX;
        }
        if (*d <= -9.2233720368547758e18) {
            return INT64_MIN;
        }
        // Doubles inside the int64 range round to the nearest integer.
        return static_cast<std::int64_t>(std::llround(*d));
    }
    return asInt(v);
}

// The text is pasted into SQL as is; Book yields the literal '' so all rows group under one empty
// value.
const char* dimColumn(db::TotalsDim dim) {
    switch (dim) {
        case db::TotalsDim::Book:
            return "''";
        case db::TotalsDim::Account:
            return "account_id";
        case db::TotalsDim::Category:
            return "category_id";
        case db::TotalsDim::Counterparty:
            return "counterparty_id";
        case db::TotalsDim::Actor:
            return "actor_member_id";
    }
    return "''";
}

class Collector {
  public:
    explicit Collector(const db::Db& db, const RangeTotalsQuery& q) : db_(db), q_(q) {}

    // Live operations with fromAt ≤ occurred_at < toAt, grouped by the wanted bucket.
    void raw(std::optional<std::int64_t> fromAt, std::optional<std::int64_t> toAt) {
        // Floors even for negative times: occurred_at -1 gives remainder (-1 % D + D) % D = D-1,
        // then (-1-(D-1))/D = -1.
        const std::string day =
            "((occurred_at - ((occurred_at % 86400000) + 86400000) % 86400000) / 86400000)";
        std::string sql = "SELECT " + std::string(q_.bucket == TotalsBucket::None ? "0" : day) +
                          " AS b, " + dimColumn(q_.dim) +
                          " AS v, status, kind, currency, count(*), " +
                          splitSumColumns("max(amount_minor, 0)") + ", " +
                          splitSumColumns("min(amount_minor, 0)") +
                          ", sum(amount_minor < 0) FROM \"transaction\"" +
                          // A bounded read walks the dates: left to itself the planner may
                          // take a counterparty or category index and read most of the book.
                          (fromAt || toAt ? " INDEXED BY idx_tx_book_occurred" : "") +
                          " WHERE book_id = ? AND deleted_at IS NULL";
        host::SqlValues params{q_.bookId};
        addStatuses(sql, params, "status");
        // Absent bounds are left out rather than bound as extremes, which would keep the
        // planner on the date index for a read of the whole book.
        if (fromAt) {
            sql += " AND occurred_at >= ?";
            params.push_back(*fromAt);
        }
        if (toAt) {
            sql += " AND occurred_at < ?";
            params.push_back(*toAt);
        }
        if (q_.dim != db::TotalsDim::Book) {
            sql += std::string(" AND ") + dimColumn(q_.dim) + " IS NOT NULL";
        }
        addValues(sql, params, dimColumn(q_.dim));
        sql += " GROUP BY b, v, status, kind, currency";
        // With Month buckets, take turns each raw day bucket into its month.
        take(db_.all(sql, params), q_.bucket == TotalsBucket::Month, true);
    }

    // Derived rows of one grain with from ≤ period < to.
    void derived(db::TotalsGrain grain, std::optional<std::int64_t> from,
                 std::optional<std::int64_t> to) {
        std::string sql =
            "SELECT period, value, status, kind, currency, cnt, pos_sum, neg_sum, neg_cnt FROM "
            "local_tx_total WHERE book_id = ? AND grain = ? AND dim = ?";
        host::SqlValues params{q_.bookId, static_cast<std::int64_t>(grain),
                               static_cast<std::int64_t>(q_.dim)};
        addStatuses(sql, params, "status");
        if (from) {
            sql += " AND period >= ?";
            params.push_back(*from);
        }
        if (to) {
            sql += " AND period < ?";
            params.push_back(*to);
        }
        addValues(sql, params, "value");
        auto rs = db_.all(sql, params);
        // Without buckets every period folds to 0, so one key per group gathers all periods.
        if (q_.bucket == TotalsBucket::None) {
            for (auto& r : rs.rows) {
                r[0] = std::int64_t{0};
            }
        }
        // Only Day-grain rows need conversion to months; Month-grain periods are already month
        // indexes, compared with fromMonth and toMonth.
        take(rs, grain == db::TotalsGrain::Day && q_.bucket == TotalsBucket::Month, false);
    }

    std::vector<RangeTotalsRow> rows() const {
        std::vector<RangeTotalsRow> out;
        out.reserve(sums_.size());
        for (const auto& [k, s] : sums_) {
            // Keys whose counts add to zero are dropped; std::map yields the rest in key order.
            if (s.count == 0) {
                continue;
            }
            out.push_back({std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k),
                           std::get<4>(k), s.count, saturateToInt64(s.positive),
                           saturateToInt64(s.negative), s.negativeCount});
        }
        return out;
    }

  private:
    void addStatuses(std::string& sql, host::SqlValues& params, const char* column) const {
        if (q_.statuses.empty()) {
            return;
        }
        sql += std::string(" AND ") + column +
               (q_.statuses.size() == 1 ? " = ?"
                                        : " IN (" + db::placeholders(q_.statuses.size()) + ")");
        for (const auto& s : q_.statuses) {
            params.push_back(s);
        }
    }

    void addValues(std::string& sql, host::SqlValues& params, const char* column) const {
        // No list means no filter. An empty list never reaches here, because rangeTotals returns
        // early.
        if (!q_.values) {
            return;
        }
        sql += std::string(" AND ") + column + " IN (" + db::placeholders(q_.values->size()) + ")";
        for (const auto& v : *q_.values) {
            params.push_back(v);
        }
    }

    // Operations' sums come split in 32-bit halves (no order of rows can overflow inside
    // SQLite); derived rows hold whole sums.
    void take(const host::ResultSet& rs, bool dayToMonth, bool splitSums) {
        for (const auto& r : rs.rows) {
            std::int64_t bucket = asInt(r[0]);
            if (dayToMonth) {
                bucket = utcMonthOfDay(bucket);
            }
            // Rows from different sources that share a key add into the same Sums.
            Sums& s = sums_[Key{bucket, asText(r[1]), asText(r[2]), asText(r[3]), asText(r[4])}];
            s.count += asInt(r[5]);
            if (splitSums) {
                s.positive += joinSplitSum(asInt(r[6]), asInt(r[7]));
                s.negative += joinSplitSum(asInt(r[8]), asInt(r[9]));
                s.negativeCount += asInt(r[10]);
            } else {
                s.positive += sumValue(r[6]);
                s.negative += sumValue(r[7]);
                s.negativeCount += asInt(r[8]);
            }
        }
    }

    const db::Db& db_;
    // Held by reference: the Collector must not outlive the query.
    const RangeTotalsQuery& q_;
    std::map<Key, Sums> sums_;
};

}  // namespace

// Floors, so -1 ms is day -1.
std::int64_t utcDayOf(std::int64_t ms) {
    return floorDiv(ms, kDayMs);
}

std::int64_t utcMonthOfDay(std::int64_t day) {
    Civil c = civilFromDays(day);
    // Example: any day in January 1970 gives 1970·12 + 0 = 23640.
    return c.year * 12 + c.month - 1;
}

std::int64_t firstUtcDayOfMonth(std::int64_t month) {
    // 23640 gives year 1970, month 0+1 = January, day 1, which is day 0.
    return daysFromCivil(floorDiv(month, 12),
                         static_cast<int>(month - floorDiv(month, 12) * 12) + 1, 1);
}

std::vector<RangeTotalsRow> rangeTotals(const db::Db& db, const RangeTotalsQuery& q) {
    Collector c(db, q);
    // An empty key list can match nothing.
    if (q.values && q.values->empty()) {
        return {};
    }
    // An empty or reversed range has no operations.
    if (q.fromAt && q.toAt && *q.toAt <= *q.fromAt) {
        return {};
    }
    if (!db::localLayerReady(db)) {
        c.raw(q.fromAt, q.toAt);
        return c.rows();
    }
    // An unbounded, unbucketed query reads only the All-grain rows.
    if (!q.fromAt && !q.toAt && q.bucket == TotalsBucket::None) {
        c.derived(db::TotalsGrain::All, std::nullopt, std::nullopt);
        return c.rows();
    }
    // Whole UTC days [fromDay, toDay); the partial days outside them come from the rows.
    std::optional<std::int64_t> fromDay, toDay;
    if (q.fromAt) {
        // fromDay is the first whole day at or after fromAt, and toDay the day holding toAt.
        // Example: fromAt at 1.5 days and toAt at 3.5 days gives raw reads of [1.5d, 2d) and [3d,
        // 3.5d) and the derived day 2.
        fromDay = ceilDiv(*q.fromAt, kDayMs);
    }
    if (q.toAt) {
        toDay = floorDiv(*q.toAt, kDayMs);
    }
    // With no whole day inside the range, the raw rows cover all of it.
    if (fromDay && toDay && *fromDay >= *toDay) {
        c.raw(q.fromAt, q.toAt);
        return c.rows();
    }
    // A leading partial day exists only when fromAt is not at midnight.
    if (q.fromAt && *q.fromAt < *fromDay * kDayMs) {
        c.raw(q.fromAt, *fromDay * kDayMs);
    }
    if (q.toAt && *toDay * kDayMs < *q.toAt) {
        c.raw(*toDay * kDayMs, q.toAt);
    }
    if (q.bucket == TotalsBucket::Day) {
        c.derived(db::TotalsGrain::Day, fromDay, toDay);
        return c.rows();
    }
    // Whole months [fromMonth, toMonth) inside the days; the days around them by day.
    std::optional<std::int64_t> fromMonth, toMonth;
    if (fromDay) {
        const std::int64_t m = utcMonthOfDay(*fromDay);
        // fromMonth is fromDay's month only when fromDay is its first day, else the next month.
        // Example: fromDay on Jan 15 and toDay on Apr 10 give months Feb–Mar, plus days Jan 15–31
        // and Apr 1–9.
        fromMonth = firstUtcDayOfMonth(m) == *fromDay ? m : m + 1;
    }
    if (toDay) {
        toMonth = utcMonthOfDay(*toDay);
    }
    // With no whole month inside, the day rows alone cover the range.
    if (fromMonth && toMonth && *fromMonth >= *toMonth) {
        c.derived(db::TotalsGrain::Day, fromDay, toDay);
        return c.rows();
    }
    // An unset bound reads from that end of the derived rows.
    c.derived(db::TotalsGrain::Month, fromMonth, toMonth);
    if (fromDay && *fromDay < firstUtcDayOfMonth(*fromMonth)) {
        c.derived(db::TotalsGrain::Day, fromDay, firstUtcDayOfMonth(*fromMonth));
    }
    if (toDay && firstUtcDayOfMonth(*toMonth) < *toDay) {
        c.derived(db::TotalsGrain::Day, firstUtcDayOfMonth(*toMonth), toDay);
    }
    return c.rows();
}

}  // namespace zorvik::ledger
