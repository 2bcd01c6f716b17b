#include "ledger/transaction_aggregates.h"

#include <cstdio>
#include <limits>

#include "ledger/transaction_query.h"

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asText;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Absent bounds become the extremes, so that every aggregate keeps one SQL text and the
// (book_id, occurred_at) index still applies.
std::int64_t fromOf(const TimeRange& r) {
    return r.fromAt.value_or(kMin);
}
std::int64_t toOf(const TimeRange& r) {
    return r.toAt.value_or(kMax);
}

#define LIVE_COMPLETED "book_id = ? AND deleted_at IS NULL AND status = 'completed'"
#define IN_RANGE " AND occurred_at >= ? AND occurred_at < ?"
#define POS_SUM "coalesce(sum(CASE WHEN amount_minor > 0 THEN amount_minor ELSE 0 END), 0)"
#define NEG_SUM "coalesce(sum(CASE WHEN amount_minor < 0 THEN amount_minor ELSE 0 END), 0)"
#define UTC_SECONDS "(occurred_at / 1000), 'unixepoch'"

// Days from 1970-01-01 to a civil date (proleptic Gregorian, UTC).
std::int64_t daysFromCivil(int y, int m, int d) {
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
    std::int64_t days = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
    // civil_from_days
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe) + static_cast<int>(era * 400) + (m <= 2 ? 1 : 0);
    return {y, m};
}

std::string monthKey(int y, int m) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
    return buf;
}

}  // namespace

std::int64_t countCompletedTransactions(const db::Db& db, const std::string& bookId) {
    auto row = db.get("SELECT count(*) FROM \"transaction\" WHERE " LIVE_COMPLETED, {bookId});
    return row ? asInt(row->at(0)) : 0;
}

std::unordered_map<std::string, CountAndSum> sumByCategory(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range) {
    std::unordered_map<std::string, CountAndSum> out;
    auto rs = db.all(
        "SELECT category_id, count(*), sum(amount_minor) FROM \"transaction\" WHERE " LIVE_COMPLETED
        " AND category_id IS NOT NULL" IN_RANGE " GROUP BY category_id",
        {bookId, fromOf(range), toOf(range)});
    for (const auto& r : rs.rows) {
        out[asText(r[0])] = {asInt(r[1]), asInt(r[2])};
    }
    return out;
}

std::unordered_map<std::string, std::int64_t> lastUsedByCategory(const db::Db& db,
                                                                 const std::string& bookId) {
    // One index probe per category on (category_id, occurred_at), newest first, instead of
    // grouping every operation of the book.
    std::unordered_map<std::string, std::int64_t> out;
    auto rs = db.all(
        "SELECT c.id, (SELECT t.occurred_at FROM \"transaction\" t WHERE t.category_id = c.id "
        "AND t.book_id = c.book_id AND t.deleted_at IS NULL AND t.status = 'completed' "
        "ORDER BY t.occurred_at DESC LIMIT 1) FROM category c WHERE c.book_id = ?",
        {bookId});
    for (const auto& r : rs.rows) {
        if (!host::isNull(r[1])) {
            out[asText(r[0])] = asInt(r[1]);
        }
    }
    return out;
}

std::unordered_map<std::string, std::int64_t> lastUsedByCounterparty(const db::Db& db,
                                                                     const std::string& bookId) {
    std::unordered_map<std::string, std::int64_t> out;
    auto rs =
        db.all("SELECT counterparty_id, max(occurred_at) FROM \"transaction\" WHERE " LIVE_COMPLETED
               " AND counterparty_id IS NOT NULL GROUP BY counterparty_id",
               {bookId});
    for (const auto& r : rs.rows) {
        out[asText(r[0])] = asInt(r[1]);
    }
    return out;
}

std::unordered_map<std::string, PositiveNegative> sumByCounterparty(const db::Db& db,
                                                                    const std::string& bookId,
                                                                    const TimeRange& range) {
    std::unordered_map<std::string, PositiveNegative> out;
    auto rs = db.all("SELECT counterparty_id, " POS_SUM ", " NEG_SUM
                     " FROM \"transaction\" WHERE " LIVE_COMPLETED
                     " AND counterparty_id IS NOT NULL" IN_RANGE " GROUP BY counterparty_id",
                     {bookId, fromOf(range), toOf(range)});
    for (const auto& r : rs.rows) {
        out[asText(r[0])] = {asInt(r[1]), asInt(r[2])};
    }
    return out;
}

TotalsWithCount totalsExcludingTransfers(const db::Db& db, const std::string& bookId,
                                         const TimeRange& range) {
    auto row = db.get("SELECT " POS_SUM ", " NEG_SUM
                      ", count(*) FROM \"transaction\" WHERE " LIVE_COMPLETED
                      " AND kind != 'transfer'" IN_RANGE,
                      {bookId, fromOf(range), toOf(range)});
    if (!row) {
        return {};
    }
    return {asInt(row->at(0)), asInt(row->at(1)), asInt(row->at(2))};
}

std::vector<MonthTotals> lastMonthsTotals(const db::Db& db, const std::string& bookId, int n,
                                          std::int64_t nowMs) {
    std::vector<MonthTotals> out;
    if (n <= 0) {
        return out;
    }
    YearMonth now = utcYearMonth(nowMs);
    int total = now.year * 12 + (now.month - 1) - (n - 1);
    int y0 = total / 12;
    int m0 = total % 12 + 1;
    std::int64_t fromAt = daysFromCivil(y0, m0, 1) * 86'400'000;
    for (int i = 0; i < n; ++i) {
        int t = total + i;
        out.push_back({monthKey(t / 12, t % 12 + 1), 0, 0});
    }
    auto rs = db.all("SELECT strftime('%Y-%m', " UTC_SECONDS ") AS m, " POS_SUM ", " NEG_SUM
                     " FROM \"transaction\" WHERE " LIVE_COMPLETED
                     " AND kind != 'transfer' AND occurred_at >= ? GROUP BY m",
                     {bookId, fromAt});
    for (const auto& r : rs.rows) {
        const std::string& m = asText(r[0]);
        for (auto& mt : out) {
            if (mt.month == m) {
                mt.positiveMinor = asInt(r[1]);
                mt.negativeMinor = asInt(r[2]);
            }
        }
    }
    return out;
}

std::vector<BucketTotals> bucketTotals(const db::Db& db, const std::string& bookId, BucketUnit unit,
                                       std::int64_t fromAt, std::int64_t toAt) {
    std::vector<BucketTotals> out;
    if (toAt <= fromAt) {
        return out;
    }
    static const std::string daySql =
        "SELECT strftime('%Y-%m-%d', " UTC_SECONDS
        ") AS b, "
        "CAST(strftime('%s', date(" UTC_SECONDS ")) AS INTEGER) * 1000, " POS_SUM ", " NEG_SUM
        " FROM \"transaction\" WHERE " LIVE_COMPLETED " AND kind != 'transfer'" IN_RANGE
        " GROUP BY b ORDER BY b";
    static const std::string monthSql =
        "SELECT strftime('%Y-%m', " UTC_SECONDS
        ") AS b, "
        "CAST(strftime('%s', date(" UTC_SECONDS ", 'start of month')) AS INTEGER) * 1000, " POS_SUM
        ", " NEG_SUM " FROM \"transaction\" WHERE " LIVE_COMPLETED
        " AND kind != 'transfer'" IN_RANGE " GROUP BY b ORDER BY b";
    auto rs = db.all(unit == BucketUnit::Day ? daySql : monthSql, {bookId, fromAt, toAt});
    for (const auto& r : rs.rows) {
        out.push_back({asText(r[0]), asInt(r[1]), asInt(r[2]), asInt(r[3])});
    }
    return out;
}

std::array<WeekdayExpense, 7> expenseByWeekday(const db::Db& db, const std::string& bookId,
                                               const TimeRange& range) {
    std::array<WeekdayExpense, 7> out{};
    auto rs =
        db.all("SELECT CAST(strftime('%w', " UTC_SECONDS
               ") AS INTEGER) AS w, -sum(amount_minor), "
               "count(DISTINCT date(" UTC_SECONDS ")) FROM \"transaction\" WHERE " LIVE_COMPLETED
               " AND kind != 'transfer' AND amount_minor < 0" IN_RANGE " GROUP BY w",
               {bookId, fromOf(range), toOf(range)});
    for (const auto& r : rs.rows) {
        // SQLite counts from Sunday = 0; the screens start the week on Monday.
        int w = static_cast<int>((asInt(r[0]) + 6) % 7);
        out[w] = {asInt(r[1]), asInt(r[2])};
    }
    return out;
}

std::unordered_map<std::string, std::int64_t> countByActor(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range) {
    std::unordered_map<std::string, std::int64_t> out;
    auto rs = db.all("SELECT actor_member_id, count(*) FROM \"transaction\" WHERE " LIVE_COMPLETED
                     " AND actor_member_id IS NOT NULL" IN_RANGE " GROUP BY actor_member_id",
                     {bookId, fromOf(range), toOf(range)});
    for (const auto& r : rs.rows) {
        out[asText(r[0])] = asInt(r[1]);
    }
    return out;
}

std::unordered_map<std::string, ActorTotals> totalsByActor(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range) {
    std::unordered_map<std::string, ActorTotals> out;
    auto rs = db.all(
        "SELECT actor_member_id, count(*), "
        "coalesce(sum(CASE WHEN kind = 'income' THEN amount_minor ELSE 0 END), 0), "
        "coalesce(sum(CASE WHEN kind = 'expense' THEN amount_minor ELSE 0 END), 0) "
        "FROM \"transaction\" WHERE " LIVE_COMPLETED
        " AND actor_member_id IS NOT NULL AND kind != 'transfer'" IN_RANGE
        " GROUP BY actor_member_id",
        {bookId, fromOf(range), toOf(range)});
    for (const auto& r : rs.rows) {
        out[asText(r[0])] = {asInt(r[1]), asInt(r[2]), asInt(r[3])};
    }
    return out;
}

std::vector<BalanceEvent> balanceEvents(const db::Db& db, const std::string& bookId) {
    std::vector<BalanceEvent> out;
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
    TransactionFilter f;
    f.bookId = bookId;
    f.limit = n;
    return listTransactions(db, f);
}

}  // namespace zorvik::ledger
