/*
 * Computes per-book statistics over live completed operations: counts, net sums by category,
 * counterparty and actor, income and expense per month or day, expense by weekday, years that have
 * operations, and a time-ordered list of balance changes. Most functions go through
 * completedTotals, which asks rangeTotals for pre-aggregated rows in one dimension and,
 * optionally, one time bucket. Each function then folds those rows into its own result, often
 * skipping transfer rows. A few functions query the transaction table directly through pinned
 * indexes. Shared helpers turn millisecond timestamps into UTC civil dates and format "YYYY-MM"
 * and "YYYY-MM-DD" keys.
 */
#include "ledger/transaction_aggregates.h"

#include <cstdio>
#include <limits>

#include "db/local_layer.h"
#include "ledger/range_totals.h"
#include "ledger/transaction_query.h"

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asText;

// The starting upper bound in operationYears, so the first probe sees every row of the book.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Pasted into SQL by literal concatenation; its single placeholder is the book id, so every query
// using it binds bookId first.
#define LIVE_COMPLETED "book_id = ? AND deleted_at IS NULL AND status = 'completed'"

// Days from 1970-01-01 to a civil date (proleptic Gregorian, UTC).
std::int64_t daysFromCivil(int y, int m, int d) {
    // Counts years from March so that Feb 29 falls at the end of a year, and splits them into
    // 400-year eras rounded toward minus infinity. For example, 1970-03-01 gives doy 0, era 4, yoe
    // 370, doe 135139, and 584388 + 135139 − 719468 = 59, which is 31 + 28 days after 1970-01-01.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct YearMonth {
    int year;
    int month;
};

YearMonth utcYearMonth(std::int64_t ms) {
    // Floor division, so negative instants fall on the earlier day: −1 ms gives (−1 − 86399999) /
    // 86400000 = −1, which is 1969-12-31.
    std::int64_t days = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
    // civil_from_days
    days += 719468;
    // Inverse of daysFromCivil: adding 719468 shifts day 0 to 0000-03-01, and mp counts months
    // from March. The year then bumps by one for January and February.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe) + static_cast<int>(era * 400) + (m <= 2 ? 1 : 0);
    return {y, m};
}

// Zero-padded key such as "2024-03". It is used for month buckets and as the prefix of day keys.
std::string monthKey(int y, int m) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
    return buf;
}

// The derived totals of the completed operations in the range.
std::vector<RangeTotalsRow> completedTotals(const db::Db& db, const std::string& bookId,
                                            db::TotalsDim dim, const TimeRange& range,
                                            TotalsBucket bucket = TotalsBucket::None) {
    RangeTotalsQuery q;
    q.bookId = bookId;
    q.dim = dim;
    q.fromAt = range.fromAt;
    q.toAt = range.toAt;
    q.bucket = bucket;
    return rangeTotals(db, q);
}

bool isTransfer(const RangeTotalsRow& r) {
    return r.kind == "transfer";
}

// A month index here is year·12 + month − 1, the same scale lastMonthsTotals uses. The day of the
// month is the day's offset from the month's first day plus one.
std::string dayKey(std::int64_t day) {
    const std::int64_t month = utcMonthOfDay(day);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%s-%02lld",
                  monthKey(static_cast<int>(month / 12), static_cast<int>(month % 12) + 1).c_str(),
                  static_cast<long long>(day - firstUtcDayOfMonth(month) + 1));
    return buf;
}

}  // namespace

// Adds the count of every row the book dimension returns under a default range, transfer rows
// included.
std::int64_t countCompletedTransactions(const db::Db& db, const std::string& bookId) {
    std::int64_t n = 0;
    for (const auto& r : completedTotals(db, bookId, db::TotalsDim::Book, {})) {
        n += r.count;
    }
    return n;
}

std::unordered_map<std::string, CountAndSum> sumByCategory(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range) {
    std::unordered_map<std::string, CountAndSum> out;
    // Several rows can share one category value (for example, one per kind), so they are merged.
    // The sum is net: the positive part plus the negative part, which is stored signed.
    for (const auto& r : completedTotals(db, bookId, db::TotalsDim::Category, range)) {
        auto& s = out[r.value];
        s.count += r.count;
        s.sumMinor += r.positiveMinor + r.negativeMinor;
    }
    return out;
}

std::unordered_map<std::string, std::int64_t> lastUsedByCategory(const db::Db& db,
                                                                 const std::string& bookId) {
    // One index probe per category on (category_id, occurred_at), newest first, instead of
    // grouping every operation of the book; pinned, for without statistics the planner
    // walked the whole book per category.
    std::unordered_map<std::string, std::int64_t> out;
    auto rs = db.all(
        "SELECT c.id, (SELECT t.occurred_at FROM \"transaction\" t INDEXED BY "
        "idx_tx_category_occurred WHERE t.category_id = c.id "
        "AND t.book_id = c.book_id AND t.deleted_at IS NULL AND t.status = 'completed' "
        "ORDER BY t.occurred_at DESC LIMIT 1) FROM category c WHERE c.book_id = ?",
        {bookId});
    for (const auto& r : rs.rows) {
        // A category with no live completed operation gets NULL from the subquery and is left out
        // of the map.
        if (!host::isNull(r[1])) {
            out[asText(r[0])] = asInt(r[1]);
        }
    }
    return out;
}

std::unordered_map<std::string, std::int64_t> lastUsedByCounterparty(const db::Db& db,
                                                                     const std::string& bookId) {
    std::unordered_map<std::string, std::int64_t> out;
    host::ResultSet rs;
    // The recursive query pins local_idx_tx_cp_last, so it runs only when the local layer is
    // ready. Otherwise a plain GROUP BY gives the same pairs of counterparty id and newest
    // occurred_at.
    if (db::localLayerReady(db)) {
        // Skips from one counterparty to the next through the index of completed live
        // operations (book_id, counterparty_id, occurred_at), then one probe for each
        // newest date: two index seeks per counterparty instead of grouping every
        // operation that has one.
        rs = db.all(
            "WITH RECURSIVE cp(id) AS (SELECT min(counterparty_id) FROM \"transaction\" "
            "INDEXED BY local_idx_tx_cp_last WHERE book_id = ?1 AND deleted_at IS NULL AND "
            "status = 'completed' AND counterparty_id IS NOT NULL UNION ALL SELECT (SELECT "
            "min(counterparty_id) FROM \"transaction\" INDEXED BY local_idx_tx_cp_last WHERE "
            "book_id = ?1 AND deleted_at IS NULL AND status = 'completed' AND counterparty_id "
            "IS NOT NULL AND counterparty_id > cp.id) FROM cp WHERE cp.id IS NOT NULL) "
            "SELECT id, (SELECT max(occurred_at) FROM \"transaction\" INDEXED BY "
            "local_idx_tx_cp_last WHERE book_id = ?1 AND deleted_at IS NULL AND status = "
            "'completed' AND counterparty_id IS NOT NULL AND counterparty_id = cp.id) FROM cp "
            "WHERE id IS NOT NULL",
            {bookId});
    } else {
        // Counterparty-less operations are excluded by the filter, so every key is a real id.
        rs = db.all(
            "SELECT counterparty_id, max(occurred_at) FROM \"transaction\" WHERE " LIVE_COMPLETED
            " AND counterparty_id IS NOT NULL GROUP BY counterparty_id",
            {bookId});
    }
    for (const auto& r : rs.rows) {
        out[asText(r[0])] = asInt(r[1]);
    }
    return out;
}

std::unordered_map<std::string, PositiveNegative> sumByCounterparty(const db::Db& db,
                                                                    const std::string& bookId,
                                                                    const TimeRange& range) {
    std::unordered_map<std::string, PositiveNegative> out;
    for (const auto& r : completedTotals(db, bookId, db::TotalsDim::Counterparty, range)) {
        auto& s = out[r.value];
        s.positiveMinor += r.positiveMinor;
        s.negativeMinor += r.negativeMinor;
    }
    return out;
}

TotalsWithCount totalsExcludingTransfers(const db::Db& db, const std::string& bookId,
                                         const TimeRange& range) {
    TotalsWithCount out;
    // Transfer rows are skipped so that both legs do not inflate income and expense.
    for (const auto& r : completedTotals(db, bookId, db::TotalsDim::Book, range)) {
        if (!isTransfer(r)) {
            out.positiveMinor += r.positiveMinor;
            out.negativeMinor += r.negativeMinor;
            out.count += r.count;
        }
    }
    return out;
}

std::vector<MonthTotals> lastMonthsTotals(const db::Db& db, const std::string& bookId, int n,
                                          std::int64_t nowMs) {
    std::vector<MonthTotals> out;
    if (n <= 0) {
        return out;
    }
    YearMonth now = utcYearMonth(nowMs);
    // The month index of the first of the n months ending with the current one. For example, now =
    // 2024-03 and n = 3 give total 24288, so y0 = 2024, m0 = 1 and the keys are 2024-01, 2024-02
    // and 2024-03.
    int total = now.year * 12 + (now.month - 1) - (n - 1);
    int y0 = total / 12;
    int m0 = total % 12 + 1;
    std::int64_t fromAt = daysFromCivil(y0, m0, 1) * 86'400'000;
    for (int i = 0; i < n; ++i) {
        int t = total + i;
        // Entries are pre-filled with zeros, so months without operations still appear, in order.
        out.push_back({monthKey(t / 12, t % 12 + 1), 0, 0});
    }
    for (const auto& r : completedTotals(db, bookId, db::TotalsDim::Book, {fromAt, std::nullopt},
                                         TotalsBucket::Month)) {
        // The range has no upper end, so rows in months after now are possible. Those, and any
        // bucket before total, are dropped by the index check.
        const std::int64_t i = r.bucket - total;
        if (isTransfer(r) || i < 0 || i >= n) {
            continue;
        }
        out[static_cast<std::size_t>(i)].positiveMinor += r.positiveMinor;
        out[static_cast<std::size_t>(i)].negativeMinor += r.negativeMinor;
    }
    return out;
}

std::vector<BucketTotals> bucketTotals(const db::Db& db, const std::string& bookId, BucketUnit unit,
                                       std::int64_t fromAt, std::int64_t toAt) {
    std::vector<BucketTotals> out;
    // An empty or inverted range yields no buckets.
    if (toAt <= fromAt) {
        return out;
    }
    const bool byDay = unit == BucketUnit::Day;
    std::optional<std::int64_t> last;
    for (const auto& r : completedTotals(db, bookId, db::TotalsDim::Book, {fromAt, toAt},
                                         byDay ? TotalsBucket::Day : TotalsBucket::Month)) {
        if (isTransfer(r)) {
            continue;
        }
        // Rows come ordered by bucket: a new bucket starts a new entry.
        if (last != r.bucket) {
            last = r.bucket;
            // Unlike lastMonthsTotals, only buckets that have a non-transfer row produce an entry.
            // Each entry carries the key and the bucket's first instant in ms.
            const std::int64_t startDay = byDay ? r.bucket : firstUtcDayOfMonth(r.bucket);
            out.push_back({byDay ? dayKey(r.bucket)
                                 : monthKey(static_cast<int>(r.bucket / 12),
                                            static_cast<int>(r.bucket % 12) + 1),
                           startDay * 86'400'000, 0, 0});
        }
        out.back().positiveMinor += r.positiveMinor;
        out.back().negativeMinor += r.negativeMinor;
    }
    return out;
}

std::array<WeekdayExpense, 7> expenseByWeekday(const db::Db& db, const std::string& bookId,
                                               const TimeRange& range) {
    std::array<WeekdayExpense, 7> out{};
    std::int64_t lastDay = std::numeric_limits<std::int64_t>::min();
    for (const auto& r :
         completedTotals(db, bookId, db::TotalsDim::Book, range, TotalsBucket::Day)) {
        // Only rows with a negative part count. sumAbsMinor accumulates the magnitude of that
        // part.
        if (isTransfer(r) || r.negativeCount == 0) {
            continue;
        }
        // 1970-01-01 was a Thursday; the screens start the week on Monday.
        const auto w = static_cast<std::size_t>(((r.bucket + 3) % 7 + 7) % 7);
        out[w].sumAbsMinor -= r.negativeMinor;
        // Rows come ordered by day: each day is counted once, whatever its kinds.
        if (r.bucket != lastDay) {
            ++out[w].distinctDates;
            lastDay = r.bucket;
        }
    }
    return out;
}

std::unordered_map<std::string, std::int64_t> countByActor(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range) {
    std::unordered_map<std::string, std::int64_t> out;
    // Transfer rows are counted here, unlike in totalsByActor.
    for (const auto& r : completedTotals(db, bookId, db::TotalsDim::Actor, range)) {
        out[r.value] += r.count;
    }
    return out;
}

std::unordered_map<std::string, ActorTotals> totalsByActor(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range) {
    std::unordered_map<std::string, ActorTotals> out;
    for (const auto& r : completedTotals(db, bookId, db::TotalsDim::Actor, range)) {
        if (isTransfer(r)) {
            continue;
        }
        auto& a = out[r.value];
        a.count += r.count;
        // Adjustments add to the count but to neither sum. Each sum is the kind's net signed
        // amount.
        if (r.kind == "income") {
            a.incomeMinor += r.positiveMinor + r.negativeMinor;
        } else if (r.kind == "expense") {
            a.expenseMinor += r.positiveMinor + r.negativeMinor;
        }
    }
    return out;
}

std::vector<BalanceEvent> balanceEvents(const db::Db& db, const std::string& bookId) {
    std::vector<BalanceEvent> out;
    // Ordering by id after occurred_at keeps operations with equal timestamps in a fixed order.
    // Amounts are returned signed, as stored.
    auto rs = db.all(
        "SELECT account_id, occurred_at, amount_minor FROM \"transaction\" WHERE " LIVE_COMPLETED
        " ORDER BY occurred_at, id",
        {bookId});
    out.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        out.push_back({asText(r[0]), asInt(r[1]), asInt(r[2])});
    }
    return out;
}

std::vector<int> operationYears(const db::Db& db, const std::string& bookId) {
    // Walks the (book_id, occurred_at) index from the newest operation back one year at a
    // time: a handful of probes instead of reading every row.
    std::vector<int> out;
    // Each probe finds the newest live row before `before`, whatever its status, and then jumps to
    // January 1 of that row's year. For example, a newest row in 2024-05 yields 2024, and the next
    // probe looks below 2024-01-01. Years without rows are skipped, and the list comes out newest
    // first.
    std::int64_t before = kMax;
    for (;;) {
        auto row = db.get(
            "SELECT max(occurred_at) FROM \"transaction\" WHERE book_id = ? AND deleted_at IS "
            "NULL AND occurred_at < ?",
            {bookId, before});
        if (!row || host::isNull(row->at(0))) {
            break;
        }
        YearMonth ym = utcYearMonth(asInt(row->at(0)));
        out.push_back(ym.year);
        before = daysFromCivil(ym.year, 1, 1) * 86'400'000;
    }
    return out;
}

std::vector<Transaction> recentTransactions(const db::Db& db, const std::string& bookId,
                                            std::int64_t n) {
    // Only the book and the limit are set; every other filter keeps listTransactions' defaults.
    TransactionFilter f;
    f.bookId = bookId;
    f.limit = n;
    return listTransactions(db, f);
}

}  // namespace zorvik::ledger
