// The reads as they were before the local layer, kept verbatim so that the benchmarks
// measure each new read beside the SQL it replaced, on the same generated data (a copy
// of the book without the local layer's indexes), and check that both answer alike.
#include "bench/legacy_reads.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "host/log.h"
#include "ledger/search_text.h"

namespace zorvik::bench::legacy {

// The first branch adds every live row that has a counterparty. The other three subtract the rows
// that are not completed: planned rows, statuses sorting before 'completed', and statuses after it
// other than 'planned', which the second branch already took off. E.g. 5 live rows, 2 of them
// planned, net 5 − 2 = 3. HAVING drops counterparties whose rows were all subtracted. The single
// ?1 binds the book in all four branches.
const char* const kCounterpartyStatsAllTimeSql =
    "SELECT counterparty_id, sum(n), sum(income), sum(expense) FROM ("
    " SELECT counterparty_id, count(*) AS n,"
    "  sum(CASE WHEN amount_minor > 0 THEN amount_minor ELSE 0 END) AS income,"
    "  sum(CASE WHEN amount_minor < 0 THEN amount_minor ELSE 0 END) AS expense"
    " FROM \"transaction\" INDEXED BY idx_tx_book_counterparty_amount"
    " WHERE book_id = ?1 AND deleted_at IS NULL AND counterparty_id IS NOT NULL"
    " GROUP BY counterparty_id"
    " UNION ALL"
    " SELECT counterparty_id, -count(*),"
    "  -sum(CASE WHEN amount_minor > 0 THEN amount_minor ELSE 0 END),"
    "  -sum(CASE WHEN amount_minor < 0 THEN amount_minor ELSE 0 END)"
    " FROM \"transaction\" INDEXED BY idx_tx_status_expected"
    " WHERE book_id = ?1 AND deleted_at IS NULL AND status = 'planned'"
    "  AND counterparty_id IS NOT NULL"
    " GROUP BY counterparty_id"
    " UNION ALL"
    " SELECT counterparty_id, -count(*),"
    "  -sum(CASE WHEN amount_minor > 0 THEN amount_minor ELSE 0 END),"
    "  -sum(CASE WHEN amount_minor < 0 THEN amount_minor ELSE 0 END)"
    " FROM \"transaction\" INDEXED BY idx_tx_book_status_account_amount"
    " WHERE book_id = ?1 AND deleted_at IS NULL AND status < 'completed'"
    "  AND counterparty_id IS NOT NULL"
    " GROUP BY counterparty_id"
    " UNION ALL"
    " SELECT counterparty_id, -count(*),"
    "  -sum(CASE WHEN amount_minor > 0 THEN amount_minor ELSE 0 END),"
    "  -sum(CASE WHEN amount_minor < 0 THEN amount_minor ELSE 0 END)"
    " FROM \"transaction\" INDEXED BY idx_tx_book_status_account_amount"
    " WHERE book_id = ?1 AND deleted_at IS NULL AND status > 'completed'"
    "  AND status <> 'planned' AND counterparty_id IS NOT NULL"
    " GROUP BY counterparty_id"
    ") GROUP BY counterparty_id HAVING sum(n) > 0";

// Filters on status directly and needs no HAVING, since a group exists only when a completed row
// in [?2, ?3) has that counterparty. INDEXED BY makes SQLite refuse the statement, rather than
// pick another plan, when the named index is missing.
const char* const kCounterpartyStatsRangeSql =
    "SELECT counterparty_id, count(*),"
    " sum(CASE WHEN amount_minor > 0 THEN amount_minor ELSE 0 END),"
    " sum(CASE WHEN amount_minor < 0 THEN amount_minor ELSE 0 END)"
    " FROM \"transaction\" INDEXED BY idx_tx_book_occurred"
    " WHERE book_id = ? AND deleted_at IS NULL AND occurred_at >= ? AND occurred_at < ?"
    "  AND status = 'completed' AND counterparty_id IS NOT NULL"
    " GROUP BY counterparty_id";

using namespace zorvik::ledger;
using host::asInt;
using host::asText;

namespace {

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

// The macros are spliced into statement text by literal concatenation. LIVE_COMPLETED carries one
// placeholder and IN_RANGE two, so the values must be bound as bookId, from, to in that order.
#define LIVE_COMPLETED "book_id = ? AND deleted_at IS NULL AND status = 'completed'"
#define IN_RANGE " AND occurred_at >= ? AND occurred_at < ?"
// coalesce turns the NULL that sum yields over no rows into 0, so an empty range reads as zeros.
#define POS_SUM "coalesce(sum(CASE WHEN amount_minor > 0 THEN amount_minor ELSE 0 END), 0)"
#define NEG_SUM "coalesce(sum(CASE WHEN amount_minor < 0 THEN amount_minor ELSE 0 END), 0)"
// Expands to two arguments of an SQLite date function: milliseconds become whole seconds by
// integer division and are read as a UTC Unix time, as in strftime('%Y-%m', (occurred_at / 1000),
// 'unixepoch').
#define UTC_SECONDS "(occurred_at / 1000), 'unixepoch'"

// Days from 1970-01-01 to a civil date (proleptic Gregorian, UTC).
std::int64_t daysFromCivil(int y, int m, int d) {
    // Counts years from March so the leap day falls at the end of the year, and splits them into
    // 400-year eras of 146097 days so the arithmetic inside an era stays unsigned. Worked example
    // for 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 4·146097 + 135080
    // − 719468 = 0.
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
    // Floor division, so instants before the epoch fall on the previous day: ms = −1 gives (−1 −
    // 86399999) / 86400000 = −1, not 0.
    std::int64_t days = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
    // civil_from_days
    days += 719468;
    // Inverse of daysFromCivil: splits the day count into eras, then finds year, day and month
    // within a March-based year. January and February (mp 10 and 11) belong to the next civil
    // year, hence the +1 on y.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe) + static_cast<int>(era * 400) + (m <= 2 ? 1 : 0);
    return {y, m};
}

// Zero-padded so the key equals the '%Y-%m' text SQLite produces, which lastMonthsTotals compares
// as strings.
std::string monthKey(int y, int m) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
    return buf;
}

}  // namespace

std::int64_t countCompletedTransactions(const db::Db& db, const std::string& bookId) {
    // count(*) without GROUP BY yields one row even for an unknown book; a missing row reads as 0.
    auto row = db.get("SELECT count(*) FROM \"transaction\" WHERE " LIVE_COMPLETED, {bookId});
    return row ? asInt(row->at(0)) : 0;
}

std::unordered_map<std::string, CountAndSum> sumByCategory(const db::Db& db,
                                                           const std::string& bookId,
                                                           const TimeRange& range) {
    std::unordered_map<std::string, CountAndSum> out;
    // Only live completed rows with a category are grouped, so categories without such rows in the
    // range are absent rather than zero.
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
    // Lists every category of the book, children included. A category with no live completed
    // operation gets NULL from the sub-select and is left out of the map.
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
    // Unlike the category version, this groups the book's operations, keeping the newest
    // occurred_at per counterparty; counterparties never used are absent.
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
    // Splits each counterparty's rows by sign: incoming amounts in the first sum, outgoing amounts
    // (still negative) in the second.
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
    // An aggregate without GROUP BY returns one row even when nothing matches, and the coalesced
    // sums and count then read 0.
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
    // Months are numbered as year·12 + (month − 1), so stepping back n − 1 months crosses year
    // ends by plain arithmetic: month 1 of year Y with n = 2 gives 12Y − 1, i.e. month 12 of year
    // Y − 1.
    int total = now.year * 12 + (now.month - 1) - (n - 1);
    int y0 = total / 12;
    int m0 = total % 12 + 1;
    // Midnight UTC on the first day of the oldest month, in milliseconds. The query has no upper
    // bound, so rows after nowMs's month come back, match no key below, and are dropped.
    std::int64_t fromAt = daysFromCivil(y0, m0, 1) * 86'400'000;
    // Every requested month gets an entry up front, oldest first, so months without operations
    // stay in the result with zero totals.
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
        // Each SQL row matches at most one entry, since the month keys are distinct.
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
    // An empty or reversed half-open range yields no buckets without querying.
    if (toAt <= fromAt) {
        return out;
    }
    // Built once on first use. The second column is the bucket start: the day truncated to
    // midnight UTC, turned back into seconds and scaled to milliseconds.
    static const std::string daySql =
        "SELECT strftime('%Y-%m-%d', " UTC_SECONDS
        ") AS b, "
        "CAST(strftime('%s', date(" UTC_SECONDS ")) AS INTEGER) * 1000, " POS_SUM ", " NEG_SUM
        " FROM \"transaction\" WHERE " LIVE_COMPLETED " AND kind != 'transfer'" IN_RANGE
        " GROUP BY b ORDER BY b";
    // As the day query, but buckets start on the first of the month. Only periods with operations
    // appear, and ordering by the zero-padded text key is chronological.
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
    // Weekdays with no expense keep the value-initialised entry from out{}.
    std::array<WeekdayExpense, 7> out{};
    // Only negative, non-transfer amounts count. Negating the sum reports the expense as a
    // positive figure, and the distinct-date count tells how many days of that weekday had any
    // expense.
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
    // Rows without an acting member are skipped, so the map holds only members who acted in the
    // range.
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
    // Income and expense are chosen here by kind, not by the sign of the amount as in the other
    // sums; transfers are left out of both the sums and the count.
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

namespace {

// sql starts with " WHERE" and appends to a FROM clause that uses the alias t. params line up
// one-to-one with its placeholders in text order. matchesNothing tells callers to answer empty
// without querying.
struct Where {
    std::string sql;
    host::SqlValues params;
    bool matchesNothing = false;
};

// The conditions shared by the list and the count. Which clauses appear depends only on
// which filters are given (and on the number of category ids), never on their values.
Where buildWhere(const TransactionFilter& f, bool withCursor) {
    Where w;
    w.sql = " WHERE t.book_id = ? AND t.deleted_at IS NULL";
    w.params.push_back(f.bookId);
    // The value "all" drops the status condition; any other value is matched exactly.
    if (f.status != "all") {
        w.sql += " AND t.status = ?";
        w.params.push_back(f.status);
    }
    if (f.accountId) {
        w.sql += " AND t.account_id = ?";
        w.params.push_back(*f.accountId);
    }
    if (f.categoryIds) {
        const auto& ids = *f.categoryIds;
        // An explicitly empty id list can match no row. The SQL is left unfinished on this return,
        // so callers must test matchesNothing before using it.
        if (ids.empty()) {
            w.matchesNothing = true;
            return w;
        }
        if (ids.size() == 1) {
            w.sql += " AND t.category_id = ?";
        } else {
            w.sql += " AND t.category_id IN (" + db::placeholders(ids.size()) + ")";
        }
        for (const auto& id : ids) {
            w.params.push_back(id);
        }
    }
    if (f.counterpartyId) {
        w.sql += " AND t.counterparty_id = ?";
        w.params.push_back(*f.counterpartyId);
    }
    if (f.kind) {
        w.sql += " AND t.kind = ?";
        w.params.push_back(*f.kind);
    }
    if (f.fromAt) {
        w.sql += " AND t.occurred_at >= ?";
        w.params.push_back(*f.fromAt);
    }
    if (f.toAt) {
        w.sql += " AND t.occurred_at < ?";
        w.params.push_back(*f.toAt);
    }
    if (f.importBatchId) {
        w.sql += " AND t.import_batch_id = ?";
        w.params.push_back(*f.importBatchId);
    }
    if (f.search) {
        // A search that is blank after trimming and normalising adds no condition. Otherwise the
        // pattern is tried against the normalised description and against the book's category and
        // counterparty names.
        std::string needle = normalizeSearchText(trimText(*f.search));
        if (!needle.empty()) {
            std::string pattern = containsLikePattern(needle);
            // The name lists are small: each sub-select runs once, not per operation.
            w.sql +=
                " AND (t.description_norm LIKE ? ESCAPE '\\'"
                " OR t.category_id IN (SELECT c.id FROM category c WHERE c.book_id = ? AND "
                "c.name_norm LIKE ? ESCAPE '\\')"
                " OR t.counterparty_id IN (SELECT cp.id FROM counterparty cp WHERE cp.book_id = ? "
                "AND cp.name_norm LIKE ? ESCAPE '\\'))";
            // Five values for the five placeholders above, in order: pattern, book, pattern, book,
            // pattern.
            w.params.push_back(pattern);
            w.params.push_back(f.bookId);
            w.params.push_back(pattern);
            w.params.push_back(f.bookId);
            w.params.push_back(pattern);
        }
    }
    // Keyset paging: the row-value comparison resumes strictly after the cursor row in the chosen
    // order. With a descending cursor at occurred_at 100 and id "b", a row at 100 with id "a"
    // qualifies, one at 100 with id "c" does not, and every row at 99 does.
    if (withCursor && f.cursor) {
        // The first comparison lets the (book_id, occurred_at) index start at the cursor.
        if (f.order == SortOrder::Desc) {
            w.sql += " AND t.occurred_at <= ? AND (t.occurred_at, t.id) < (?, ?)";
        } else {
            w.sql += " AND t.occurred_at >= ? AND (t.occurred_at, t.id) > (?, ?)";
        }
        // The timestamp is bound twice: for the plain bound and inside the row value.
        w.params.push_back(f.cursor->occurredAt);
        w.params.push_back(f.cursor->occurredAt);
        w.params.push_back(f.cursor->id);
    }
    return w;
}

}  // namespace

std::vector<Transaction> listTransactions(const db::Db& db, const TransactionFilter& f) {
    Where w = buildWhere(f, true);
    if (w.matchesNothing) {
        return {};
    }
    // Breaking ties on id gives a total order that matches the cursor tuple, so pages neither skip
    // nor repeat rows that share a timestamp.
    std::string sql = std::string("SELECT ") + kTransactionColumnsT + " FROM \"transaction\" t" +
                      w.sql +
                      (f.order == SortOrder::Desc ? " ORDER BY t.occurred_at DESC, t.id DESC"
                                                  : " ORDER BY t.occurred_at ASC, t.id ASC");
    if (f.limit) {
        // LIMIT is the last placeholder, so its value is appended after the filter's. A negative
        // limit is clamped to 0 and returns no rows.
        sql += " LIMIT ?";
        w.params.push_back(std::max<std::int64_t>(0, *f.limit));
    }
    auto rs = db.all(sql, w.params);
    std::vector<Transaction> out;
    out.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        out.push_back(transactionFromRow(r));
    }
    // With neither a limit nor the unbounded flag, a result above kUnlimitedListWarnRows is still
    // returned in full, but a warning is logged.
    if (!f.limit && !f.unbounded &&
        static_cast<std::int64_t>(out.size()) > kUnlimitedListWarnRows) {
        host::logWarn("[zorvik] listTransactions(book=" + f.bookId + ") без limit вернул " +
                      std::to_string(out.size()) +
                      " строк — передайте число или явный limit: 'unbounded'");
    }
    return out;
}

std::int64_t countTransactions(const db::Db& db, const TransactionFilter& f) {
    // The cursor is left out, so the count covers every matching row, not only those after the
    // current page.
    Where w = buildWhere(f, false);
    if (w.matchesNothing) {
        return 0;
    }
    auto row = db.get("SELECT count(*) FROM \"transaction\" t" + w.sql, w.params);
    return row ? host::asInt(row->at(0)) : 0;
}

std::unordered_map<std::string, std::int64_t> sumBalancesByAccount(const db::Db& db,
                                                                   const std::string& bookId) {
    // Answered from the covering partial index (book_id, status, account_id, amount_minor).
    const auto rs = db.all(
        "SELECT account_id, sum(amount_minor) FROM \"transaction\" "
        "WHERE book_id = ? AND status = 'completed' AND deleted_at IS NULL GROUP BY account_id",
        {bookId});
    // Accounts with no live completed operation are absent from the map.
    std::unordered_map<std::string, std::int64_t> out;
    out.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        out.emplace(asText(r[0]), asInt(r[1]));
    }
    return out;
}

std::map<std::string, CounterpartyStats> getCounterpartyStatsByBook(const db::Db& db,
                                                                    const std::string& bookId,
                                                                    const StatsRange& range) {
    host::ResultSet rs;
    // If either bound is present, the range statement runs; a missing bound becomes the int64
    // extreme, as in fromOf and toOf.
    if (!range.fromAt && !range.toAt) {
        // All time: every live operation of the book is summed from the index
        // (book_id, counterparty_id, amount_minor) alone — the row itself is never read —
        // and the few that are not completed are found through the two status indexes
        // and taken off again; only those few rows are read. Filtering on status in one
        // query would read every row of the book (seven times slower at a million).
        rs = db.all(kCounterpartyStatsAllTimeSql, {bookId});
    } else {
        rs = db.all(kCounterpartyStatsRangeSql,
                    {bookId, range.fromAt.value_or(std::numeric_limits<std::int64_t>::min()),
                     range.toAt.value_or(std::numeric_limits<std::int64_t>::max())});
    }
    // Keyed and ordered by counterparty id, unlike the unordered maps of the other reads; both
    // statements yield one row per counterparty.
    std::map<std::string, CounterpartyStats> out;
    for (const auto& row : rs.rows) {
        out[host::asText(row.at(0))] = {host::asInt(row.at(1)), host::asInt(row.at(2)),
                                        host::asInt(row.at(3))};
    }
    return out;
}

}  // namespace zorvik::bench::legacy
