/*
 * Builds the operations calendar: it picks a layout from the chosen period, gathers per-day money
 * flows by currency, picks the rows each shown day lists, and turns all of it into localized view
 * text. readCalendarView runs readCalendarData (layout, day flows, rows), then readCalendarNames
 * (book currency, category and counterparty names), then calendarView. Day flows come either from
 * the filtered rows themselves or, for simple filters, from per-UTC-day totals split at local
 * midnights. They are keyed by local day number and then by currency, and transfers are dropped at
 * each stage. calendarView works out its heat scales from every day in the data before it builds
 * any cell.
 */
#include "insights/operations_calendar.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "base/json.h"
#include "i18n/count_format.h"
#include "insights/compact_amount.h"
#include "insights/period_labels.h"
#include "ledger/amount_limits.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/category_style.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ledger/range_totals.h"
#include "ledger/search_text.h"
#include "ledger/transaction_query.h"

namespace zorvik::insights {

namespace {

// Absolute value as unsigned. Writing it as -(minor + 1) + 1 avoids negating INT64_MIN: -5 gives 4
// + 1 = 5, and INT64_MIN gives INT64_MAX + 1 = 2^63.
std::uint64_t magnitudeOf(std::int64_t minor) {
    return minor < 0 ? static_cast<std::uint64_t>(-(minor + 1)) + 1
                     : static_cast<std::uint64_t>(minor);
}

// Saturating: bounded amounts never get near, but a figure must not wrap.
void addTo(std::int64_t& sum, std::int64_t value) {
    // The builtin stores the wrapped sum and reports overflow. Overflow is only possible when both
    // operands share a sign, so the sign of `value` picks which bound to clamp to.
    if (__builtin_add_overflow(sum, value, &sum)) {
        sum = value < 0 ? INT64_MIN : INT64_MAX;
    }
}

// With sign = -1 this subtracts a piece from a total, which is how the split UTC days are divided.
// The count is added without saturation.
void addFlow(CalendarFlow& into, const CalendarFlow& part, int sign = 1) {
    addTo(into.spend, sign * part.spend);
    addTo(into.income, sign * part.income);
    into.count += sign * part.count;
}

// Transfers never count. With no wanted kind, every other kind counts; otherwise only the one kind
// matches.
bool countsAsFlow(const std::string& kind, const std::optional<std::string>& wanted) {
    return kind != "transfer" && (!wanted || *wanted == kind);
}

// The local day of instants read mostly in order: one time-zone lookup per day.
class LocalDays {
  public:
    // Returns the cached day while the instant stays inside [from_, to_). Otherwise it looks the
    // date up once and caches the bounds of that local day, so a run of instants on one day costs
    // a single lookup.
    std::int64_t dayOf(std::int64_t at) {
        if (at < from_ || at >= to_) {
            const LocalDate date = localDateOf(at);
            day_ = dayNumber(date);
            from_ = localMidnight(date);
            to_ = localMidnight(addDays(date, 1));
        }
        return day_;
    }

  private:
    // from_ = 1 and to_ = 0 make an empty interval, so the first call always does the lookup.
    std::int64_t from_ = 1, to_ = 0, day_ = 0;
};

// Largest |amount| first; then the later, then by id — the order of the SQL read too.
bool largerFirst(const CalendarOperation& a, const CalendarOperation& b) {
    // Compares by unsigned magnitude so INT64_MIN still orders as the largest amount.
    const auto ma = magnitudeOf(a.amountMinor), mb = magnitudeOf(b.amountMinor);
    if (ma != mb) {
        return ma > mb;
    }
    if (a.occurredAt != b.occurredAt) {
        return a.occurredAt > b.occurredAt;
    }
    return a.id < b.id;
}

// The days of a layout that show rows: [first, last] as day numbers.
std::optional<std::pair<std::int64_t, std::int64_t>> shownDays(const CalendarLayout& l) {
    // Today covers one day. Strips and grids run count days from first, so first = day 100 with
    // count 7 gives [100, 106]. Month runs to the month's last day. Month-based layouts show no
    // rows and get nothing.
    switch (l.kind) {
        case CalendarLayoutKind::Today:
            return std::make_pair(dayNumber(l.first), dayNumber(l.first));
        case CalendarLayoutKind::DayStrip:
        case CalendarLayoutKind::DayGrid:
            return std::make_pair(dayNumber(l.first), dayNumber(l.first) + l.count - 1);
        case CalendarLayoutKind::Month:
            return std::make_pair(dayNumber(l.first), dayNumber(lastOfMonth(l.first)));
        default:
            return std::nullopt;
    }
}

// The column order is the index order operationFromRow reads from.
const char* const kOperationColumns =
    "SELECT t.id, t.occurred_at, t.kind, t.amount_minor, t.currency, t.category_id, "
    "t.counterparty_id, t.description";

// Reads the columns by position as kOperationColumns lists them. A NULL category, counterparty or
// description leaves its optional empty.
CalendarOperation operationFromRow(const host::SqlValues& r) {
    CalendarOperation o;
    o.id = host::asText(r[0]);
    o.occurredAt = host::asInt(r[1]);
    o.kind = host::asText(r[2]);
    o.amountMinor = host::asInt(r[3]);
    o.currency = host::asText(r[4]);
    if (!host::isNull(r[5])) {
        o.categoryId = host::asText(r[5]);
    }
    if (!host::isNull(r[6])) {
        o.counterpartyId = host::asText(r[6]);
    }
    if (!host::isNull(r[7])) {
        o.description = host::asText(r[7]);
    }
    return o;
}

// One filter per chosen account, counterparty and kind (their sets never overlap).
std::vector<ledger::TransactionFilter> calendarFilters(const db::Db& db, const CalendarRequest& r) {
    // The calendar keeps a business book's future: only the "hide future" chip ends it.
    JournalRequest j;
    // The journal's own filter builder is reused with the request's filter and clock, so the
    // calendar matches the same operations the journal does.
    j.bookId = r.bookId;
    j.bookKind = JournalBookKind::Personal;
    j.filter = r.filter;
    j.nowMs = r.nowMs;
    std::vector<ledger::TransactionFilter> filters = journalReadFilters(db, j);
    // The journal pages its reads. The calendar needs every matching row, so each filter drops its
    // limit and is marked unbounded.
    for (auto& f : filters) {
        f.limit.reset();
        f.unbounded = true;
    }
    return filters;
}

// Earliest occurred_at across all the filters. A filter that matches nothing, or whose min is NULL
// because it has no rows, adds nothing. The result is empty when no filter has a row.
std::optional<std::int64_t> earliestOf(const db::Db& db,
                                       const std::vector<ledger::TransactionFilter>& filters) {
    std::optional<std::int64_t> earliest;
    for (const auto& f : filters) {
        auto sql = ledger::transactionFilterSql(db, f, ledger::kSearchCandidateLimit);
        if (sql.matchesNothing) {
            continue;
        }
        // Reuses the filter's FROM and WHERE, so the earliest date honours the same conditions as
        // the rows.
        auto rs = db.all("SELECT min(t.occurred_at)" + sql.from + sql.where, sql.params);
        if (!rs.rows.empty() && !host::isNull(rs.rows[0][0])) {
            const std::int64_t at = host::asInt(rs.rows[0][0]);
            earliest = earliest ? std::min(*earliest, at) : at;
        }
    }
    return earliest;
}

// `tail` is appended straight after the WHERE clause, so it can add more conditions before its
// ORDER BY, as the per-day read in readCalendarData does.
std::vector<CalendarOperation> readOperations(const db::Db& db, const ledger::TransactionFilter& f,
                                              const std::string& tail) {
    auto sql = ledger::transactionFilterSql(db, f, ledger::kSearchCandidateLimit);
    if (sql.matchesNothing) {
        return {};
    }
    auto rs = db.all(kOperationColumns + sql.from + sql.where + tail, sql.params);
    std::vector<CalendarOperation> out;
    out.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        out.push_back(operationFromRow(r));
    }
    return out;
}

// The dimension the derived totals answer the filter by.
struct TotalsDimension {
    db::TotalsDim dim = db::TotalsDim::Book;
    std::optional<std::vector<std::string>> values;
    const char* column = nullptr;
};

// Precedence is account, then categories, then counterparty. With none of them it stays on the
// whole book with a null column, so no extra IN clause is added to the split read.
TotalsDimension totalsDimension(const ledger::TransactionFilter& f) {
    if (f.accountId) {
        return {db::TotalsDim::Account, std::vector<std::string>{*f.accountId}, "account_id"};
    }
    if (f.categoryIds) {
        return {db::TotalsDim::Category, *f.categoryIds, "category_id"};
    }
    if (f.counterpartyId) {
        return {db::TotalsDim::Counterparty, std::vector<std::string>{*f.counterpartyId},
                "counterparty_id"};
    }
    return {};
}

using Flows = std::map<std::string, CalendarFlow>;
using KindFlows = std::map<std::pair<std::string, std::string>, CalendarFlow>;  // kind, currency

// Day flows from the per-UTC-day totals. A UTC day that a local midnight cuts into two
// pieces is split exactly: the shorter piece is read from the operations (one statement
// for all of them), the longer one is the day's total less that piece.
// The stretch of local time an instant falls in: its key (a day number) and where it ends.
struct Segment {
    // A day number. For month segments it is the day number of the first day of the stretch.
    std::int64_t key;
    std::int64_t end;
};
using Segmenter = std::function<Segment(std::int64_t)>;

// The segment ends at the next local midnight (exclusive), so a piece never crosses into the
// following local day.
Segment localDaySegment(std::int64_t at) {
    const LocalDate date = localDateOf(at);
    return {dayNumber(date), localMidnight(addDays(date, 1))};
}

// Local months, the current one cut at tomorrow's midnight: the year matrix shows months
// only, and a month counts only its days that have come.
Segmenter localMonthSegments(std::int64_t nowMs) {
    // The cut is tomorrow's local midnight, so today still falls before it.
    const LocalDate tomorrow = addDays(localDateOf(nowMs), 1);
    const std::int64_t cut = localMidnight(tomorrow);
    return [tomorrow, cut](std::int64_t at) {
        const LocalDate date = localDateOf(at);
        const LocalDate first{date.year, date.month, 1};
        const std::int64_t start = localMidnight(first);
        const std::int64_t end = localMidnight(firstOfMonthShifted(first, 1));
        // Only the month that contains the cut is split. With now on 15 March, March instants
        // before 16 March 00:00 are keyed to 1 March, and later ones to 16 March's day number up
        // to 1 April. calendarView drops days after today from month sums, so the second part
        // stays out.
        if (start < cut && cut < end) {
            return at < cut ? Segment{dayNumber(first), cut} : Segment{dayNumber(tomorrow), end};
        }
        return Segment{dayNumber(first), end};
    };
}

// Per-UTC-day bucket totals are read for the filter's book, range and dimension, and grouped by
// UTC day number and then by kind and currency. bucket * kDayMs is the UTC day's first instant.
DayFlows dayFlowsFromTotals(const db::Db& db, const ledger::TransactionFilter& f,
                            const Segmenter& segmentOf) {
    const TotalsDimension dim = totalsDimension(f);
    ledger::RangeTotalsQuery q;
    q.bookId = f.bookId;
    q.dim = dim.dim;
    q.fromAt = f.fromAt;
    q.toAt = f.toAt;
    q.bucket = ledger::TotalsBucket::Day;
    q.values = dim.values;
    std::map<std::int64_t, KindFlows> utcDays;
    for (const auto& r : ledger::rangeTotals(db, q)) {
        if (r.kind == "transfer") {
            continue;  // never shown; kept out before any piece is read
        }
        CalendarFlow& flow = utcDays[r.bucket][{r.kind, r.currency}];
        // negativeMinor is negated, matching the sign dayFlowsOf gives spend.
        addTo(flow.spend, -r.negativeMinor);
        addTo(flow.income, r.positiveMinor);
        flow.count += r.count;
    }

    // The part of one UTC day that falls in one segment, keyed by that segment's local day.
    struct Piece {
        std::int64_t localDay;
        std::int64_t from, to;  // clipped to the filter's range
    };
    // A UTC day that falls into two or more pieces. Its longest piece is derived by subtraction
    // and every other piece is read from the rows.
    struct Split {
        std::int64_t utcDay;
        std::vector<Piece> pieces;
        std::size_t longest = 0;
        std::vector<std::size_t> rawIndex;  // per piece: its index in the raw read, or npos
    };
    std::vector<Split> splits;
    Json intervals = Json::array();
    DayFlows out;
    for (const auto& [utcDay, flows] : utcDays) {
        const std::int64_t u0 = utcDay * kDayMs, u1 = u0 + kDayMs;
        Split s{utcDay, {}, 0, {}};
        std::int64_t start = u0;
        // Walks the segments across the UTC day. In a UTC+3 zone, local midnight falls at 21:00
        // UTC, giving [00:00, 21:00) for local day D and [21:00, 24:00) for D+1. Pieces outside
        // the filter's range clip to nothing and are skipped.
        while (start < u1) {
            const Segment segment = segmentOf(start);
            const std::int64_t next = std::min(u1, segment.end);
            const std::int64_t from = std::max(start, f.fromAt.value_or(start));
            const std::int64_t to = std::min(next, f.toAt.value_or(next));
            if (from < to) {
                s.pieces.push_back({segment.key, from, to});
            }
            start = next;
        }
        // With at most one piece, the whole UTC total belongs to one local day and needs no extra
        // read. With no surviving piece, the day of the UTC start is used.
        if (s.pieces.size() <= 1) {
            Flows& day = out[s.pieces.empty() ? segmentOf(u0).key : s.pieces[0].localDay];
            for (const auto& [key, flow] : flows) {
                if (countsAsFlow(key.first, f.kind)) {
                    addFlow(day[key.second], flow);
                }
            }
            continue;
        }
        // Picks the longest piece; on a tie the strict > keeps the earlier one. Deriving the
        // longest piece leaves only the short ones to read row by row; in the UTC+3 example that
        // is 3 hours, not 21.
        for (std::size_t i = 0; i < s.pieces.size(); ++i) {
            if (s.pieces[i].to - s.pieces[i].from >
                s.pieces[s.longest].to - s.pieces[s.longest].from) {
                s.longest = i;
            }
        }
        // The longest piece keeps npos. Every other piece gets its position in `intervals`, which
        // is also the array index json_each reports as j.key.
        s.rawIndex.assign(s.pieces.size(), std::string::npos);
        for (std::size_t i = 0; i < s.pieces.size(); ++i) {
            if (i != s.longest) {
                s.rawIndex[i] = intervals.size();
                intervals.push_back(Json::array({s.pieces[i].from, s.pieces[i].to}));
            }
        }
        splits.push_back(std::move(s));
    }
    // No UTC day was split, so the statement for short pieces is not needed.
    if (splits.empty()) {
        return out;
    }

    // One statement covers every short piece: json_each expands the interval array, and each
    // transaction in a half-open interval is grouped by interval index, kind and currency.
    // Positive and negative amounts are summed apart, each through the two columns splitSumColumns
    // builds.
    std::string sql = "SELECT CAST(j.key AS INTEGER), t.kind, t.currency, count(*), " +
                      ledger::splitSumColumns("max(t.amount_minor, 0)") + ", " +
                      ledger::splitSumColumns("min(t.amount_minor, 0)") +
                      " FROM json_each(?) AS j JOIN \"transaction\" AS t ON t.book_id = ? AND "
                      "t.status = 'completed' AND t.deleted_at IS NULL AND t.occurred_at >= "
                      "json_extract(j.value, '$[0]') AND t.occurred_at < "
                      "json_extract(j.value, '$[1]') AND t.kind != 'transfer'";
    host::SqlValues params{intervals.dump(), f.bookId};
    // Only the account, category and counterparty dimensions set a column; the book dimension adds
    // no IN clause.
    if (dim.column) {
        sql += std::string(" AND t.") + dim.column + " IN (" +
               db::placeholders(dim.values->size()) + ")";
        for (const auto& v : *dim.values) {
            params.push_back(v);
        }
    }
    sql += " GROUP BY 1, 2, 3";
    std::vector<KindFlows> raw(intervals.size());
    for (const auto& r : db.all(sql, params).rows) {
        // j.key is the interval's index, and `raw` has one slot per interval, so at() lands on the
        // piece's slot.
        CalendarFlow& flow = raw.at(
            static_cast<std::size_t>(host::asInt(r[0])))[{host::asText(r[1]), host::asText(r[2])}];
        flow.count += host::asInt(r[3]);
        // The two halves of each sum are joined and saturated to int64. Spend is negated so it
        // stays positive like the totals.
        flow.income =
            ledger::saturateToInt64(ledger::joinSplitSum(host::asInt(r[4]), host::asInt(r[5])));
        flow.spend =
            ledger::saturateToInt64(-ledger::joinSplitSum(host::asInt(r[6]), host::asInt(r[7])));
    }
    for (const auto& s : splits) {
        // A copy of the UTC day's totals, from which the short pieces are taken away.
        KindFlows rest = utcDays[s.utcDay];
        for (std::size_t i = 0; i < s.pieces.size(); ++i) {
            if (i == s.longest) {
                continue;
            }
            // Each short piece goes to its own local day and is subtracted from the copy at the
            // same time.
            Flows& day = out[s.pieces[i].localDay];
            for (const auto& [key, flow] : raw[s.rawIndex[i]]) {
                addFlow(rest[key], flow, -1);
                if (countsAsFlow(key.first, f.kind)) {
                    addFlow(day[key.second], flow);
                }
            }
        }
        // What is left of the UTC day after the short pieces are subtracted belongs to the longest
        // piece's day.
        Flows& day = out[s.pieces[s.longest].localDay];
        for (const auto& [key, flow] : rest) {
            // A kind and currency whose count dropped to zero had all its rows on the short
            // pieces, so it is not added.
            if (countsAsFlow(key.first, f.kind) && flow.count > 0) {
                addFlow(day[key.second], flow);
            }
        }
    }
    // A currency whose rows all fell on the other piece leaves nothing behind.
    for (auto it = out.begin(); it != out.end();) {
        // Zero-count currencies are removed first, then any day left with no currency, so every
        // day in the map has at least one counted currency.
        std::erase_if(it->second, [](const auto& e) { return e.second.count == 0; });
        it = it->second.empty() ? out.erase(it) : std::next(it);
    }
    return out;
}

}  // namespace

// ---- layout

CalendarLayout calendarLayoutForSpan(std::int64_t a, std::int64_t b) {
    // Span length in whole days, at least 1. Rounding absorbs clock changes: 6 days 23 hours is
    // 6.96 and rounds to 7.
    const auto d = std::max<std::int64_t>(
        1, std::llround(static_cast<double>(b - a) / static_cast<double>(kDayMs)));
    CalendarLayout l;
    if (d <= 7) {
        l.kind = CalendarLayoutKind::DayStrip;
        l.first = localDateOf(a);
        l.count = static_cast<int>(d);
    } else if (d <= 35) {
        // The grid is anchored at its end: the last day is the date of b minus a day and the first
        // is d - 1 days earlier. With b at 1 June 00:00 and d = 30, that gives 2 May to 31 May.
        l.kind = CalendarLayoutKind::DayGrid;
        l.count = static_cast<int>(d);
        l.first = addDays(localDateOf(b - kDayMs), -(d - 1));
    } else if (d <= 366) {
        l.kind = CalendarLayoutKind::MiniMonths;
        const LocalDate from = localDateOf(a);
        // b is exclusive, so the last month is the month of b - 1. From 15 January to 3 March
        // gives count (3 - 1) + 1 = 3.
        const LocalDate to = localDateOf(b - 1);
        l.first = {from.year, from.month, 1};
        l.count = (to.year - from.year) * 12 + (to.month - from.month) + 1;
    } else {
        l.kind = CalendarLayoutKind::YearMatrix;
        // Whole calendar years from the year of a to the year of b - 1.
        const int fromYear = localDateOf(a).year;
        l.first = {fromYear, 1, 1};
        l.count = localDateOf(b - 1).year - fromYear + 1;
    }
    return l;
}

// Fixed presets map to fixed layouts around today. Custom and all-time spans go through
// calendarLayoutForSpan, and every other case shows the current month.
CalendarLayout calendarLayout(const PeriodState& period, std::int64_t nowMs,
                              std::optional<std::int64_t> earliestOccurredAt) {
    const LocalDate today = localDateOf(nowMs);
    const std::string& p = period.period;
    if (p == "today") {
        return {CalendarLayoutKind::Today, today, 1};
    }
    if (p == "week") {
        return {CalendarLayoutKind::DayStrip, mondayOf(today), 7};
    }
    if (p == "7d") {
        return {CalendarLayoutKind::DayStrip, addDays(today, -6), 7};
    }
    if (p == "30d") {
        return {CalendarLayoutKind::DayGrid, addDays(today, -29), 30};
    }
    if (p == "quarter") {
        return {CalendarLayoutKind::MiniMonths,
                quarterStart(today.year, quarterOfMonth(today.month)), 3};
    }
    if (p == "year") {
        return {CalendarLayoutKind::MiniMonths, {today.year, 1, 1}, 12};
    }
    if (p == "custom") {
        auto from = parseIsoDate(period.customFrom);
        auto to = parseIsoDate(period.customTo);
        // A custom start left empty or invalid falls back to the first of this month. The end date
        // is inclusive, so the span ends at the following midnight, or a day after now if it is
        // missing.
        const std::int64_t a =
            from ? localMidnight(*from) : localMidnight({today.year, today.month, 1});
        const std::int64_t b = to ? localMidnight(addDays(*to, 1)) : nowMs + kDayMs;
        return calendarLayoutForSpan(a, b);
    }
    // An unknown id counts as "all", as it does in the filter.
    if ((p == "all" || !parsePresetId(p)) && earliestOccurredAt) {
        // Runs from the first operation through tomorrow. With no operations at all, all-time
        // falls through to the current month.
        return calendarLayoutForSpan(*earliestOccurredAt, nowMs + kDayMs);
    }
    return {CalendarLayoutKind::Month, {today.year, today.month, 1}, 1};
}

// -1 means no cap (Today lists every row), 0 means the layout lists no rows, and a positive number
// is the most rows a day keeps.
int calendarRowsPerDay(CalendarLayoutKind kind) {
    switch (kind) {
        case CalendarLayoutKind::Today:
            return -1;
        case CalendarLayoutKind::DayStrip:
            return 8;
        case CalendarLayoutKind::DayGrid:
        case CalendarLayoutKind::Month:
            return 1;
        default:
            return 0;
    }
}

// ---- heat

double heatIntensity(std::int64_t value, std::int64_t limit) {
    // A zero or negative value, or a limit that is not positive, gives no heat. Otherwise the
    // ratio is clamped: 300 against a limit of 1200 gives 0.25.
    if (limit <= 0 || value <= 0) {
        return 0;
    }
    return std::clamp(static_cast<double>(value) / static_cast<double>(limit), 0.0, 1.0);
}

double spendShade(double t) {
    // t^0.85 scaled to 0–0.66 and rounded to hundredths: t = 0 gives 0, t = 1 gives 0.66.
    return std::round(std::pow(std::clamp(t, 0.0, 1.0), 0.85) * 66) / 100.0;
}

double incomeShade(double t) {
    // Income never drops below 0.24: 0.24 + t^0.7 * 0.46, rounded to hundredths, so t = 1 gives
    // 0.70.
    return std::round((0.24 + std::pow(std::clamp(t, 0.0, 1.0), 0.7) * 0.46) * 100) / 100.0;
}

// Drops the sign and truncates the minor units by dividing by 100, then groups digits in threes
// with spaces. 123456789 gives 1234567, written "1 234 567".
std::string wholeAmount(std::int64_t minor) {
    const std::string digits = std::to_string(magnitudeOf(minor) / 100);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ' ';
        }
        out += digits[i];
    }
    return out;
}

// ---- the read

DayFlows dayFlowsOf(const std::vector<CalendarOperation>& operations) {
    // Flows keyed by local day, then by currency. A negative amount adds its magnitude to spend,
    // and zero or positive adds to income. Every non-transfer operation adds one to the count.
    DayFlows out;
    LocalDays days;
    for (const auto& o : operations) {
        if (o.kind == "transfer") {
            continue;
        }
        CalendarFlow& flow = out[days.dayOf(o.occurredAt)][o.currency];
        if (o.amountMinor < 0) {
            addTo(flow.spend, -o.amountMinor);
        } else {
            addTo(flow.income, o.amountMinor);
        }
        ++flow.count;
    }
    return out;
}

// Keeps rows only on shown days that have already started (local midnight at or before now). Each
// day's rows are sorted largest first and cut to the layout's per-day cap unless it is negative.
std::map<std::int64_t, std::vector<CalendarOperation>> shownRowsOf(
    const std::vector<CalendarOperation>& operations, const CalendarLayout& layout,
    std::int64_t nowMs) {
    std::map<std::int64_t, std::vector<CalendarOperation>> out;
    const auto range = shownDays(layout);
    const int perDay = calendarRowsPerDay(layout.kind);
    if (!range || perDay == 0) {
        return out;
    }
    LocalDays days;
    for (const auto& o : operations) {
        if (o.kind == "transfer") {
            continue;
        }
        const std::int64_t day = days.dayOf(o.occurredAt);
        if (day >= range->first && day <= range->second &&
            localMidnight(dateOfDayNumber(day)) <= nowMs) {
            out[day].push_back(o);
        }
    }
    for (auto& [day, rows] : out) {
        std::sort(rows.begin(), rows.end(), largerFirst);
        if (perDay > 0 && rows.size() > static_cast<std::size_t>(perDay)) {
            rows.resize(static_cast<std::size_t>(perDay));
        }
    }
    return out;
}

// The totals path needs at most one of account, category or counterparty to be chosen; categories
// may still be several, since the totals take a list. It also needs at most one kind and no search
// text.
bool calendarUsesTotals(const OperationsFilter& filter) {
    const int dims = (filter.accountIds.empty() ? 0 : 1) + (filter.categoryIds.empty() ? 0 : 1) +
                     (filter.counterpartyIds.empty() ? 0 : 1);
    // The totals hold one account, counterparty and kind at a time.
    const bool single = filter.accountIds.size() <= 1 && filter.counterpartyIds.size() <= 1 &&
                        filter.kinds.size() <= 1;
    return dims <= 1 && single && ledger::trimText(filter.search).empty();
}

CalendarData readCalendarData(const db::Db& db, const CalendarRequest& r) {
    const std::vector<ledger::TransactionFilter> filters = calendarFilters(db, r);
    const ledger::TransactionFilter& f = filters.front();
    CalendarData data;
    const std::string& p = r.filter.period.period;
    // Only all-time, or a period id that isn't recognised, needs the earliest operation to size
    // its layout, so other periods skip that query.
    const bool all = p == "all" || !parsePresetId(p);
    const std::optional<std::int64_t> earliest = all ? earliestOf(db, filters) : std::nullopt;
    data.layout = calendarLayout(r.filter.period, r.nowMs, earliest);

    if (!calendarUsesTotals(r.filter)) {
        // Several dimensions or ids at once, or a search: the filtered rows themselves, all
        // of them.
        std::vector<CalendarOperation> operations;
        // Each filter's rows arrive in time order, which keeps the LocalDays cache hitting. The
        // joined list is not ordered across filters, and dayFlowsOf and shownRowsOf still give the
        // same result.
        for (const auto& one : filters) {
            auto part = readOperations(db, one, " ORDER BY t.occurred_at");
            operations.insert(operations.end(), std::make_move_iterator(part.begin()),
                              std::make_move_iterator(part.end()));
        }
        data.days = dayFlowsOf(operations);
        data.rows = shownRowsOf(operations, data.layout, r.nowMs);
        return data;
    }
    // The year matrix shows months: pieces are cut at local month starts only, so a zone
    // that is not UTC reads a day's worth of rows per month instead of part of every day.
    data.days = data.layout.kind == CalendarLayoutKind::YearMatrix
                    ? dayFlowsFromTotals(db, f, localMonthSegments(r.nowMs))
                    : dayFlowsFromTotals(db, f, localDaySegment);
    // Rows are read only for days that have flows and lie in the shown range, each day with its
    // own query clipped to the filter's range.
    const auto range = shownDays(data.layout);
    const int perDay = calendarRowsPerDay(data.layout.kind);
    if (!range || perDay == 0) {
        return data;
    }
    for (auto it = data.days.lower_bound(range->first);
         it != data.days.end() && it->first <= range->second; ++it) {
        const LocalDate date = dateOfDayNumber(it->first);
        const std::int64_t from = localMidnight(date);
        // Days are in order, so the first day that has not begun ends the loop.
        if (from > r.nowMs) {
            break;
        }
        ledger::TransactionFilter day = f;
        day.fromAt = std::max(from, f.fromAt.value_or(from));
        const std::int64_t to = localMidnight(addDays(date, 1));
        day.toAt = std::min(to, f.toAt.value_or(to));
        // The LIMIT is added only for a positive cap; Today's -1 reads every row of the day.
        const std::string limit = perDay > 0 ? " LIMIT " + std::to_string(perDay) : "";
        auto rows = readOperations(
            db, day,
            " AND t.kind != 'transfer' ORDER BY abs(t.amount_minor) DESC, t.occurred_at DESC, "
            "t.id" +
                limit);
        if (!rows.empty()) {
            data.rows[it->first] = std::move(rows);
        }
    }
    return data;
}

// The book currency stays empty when the book is not found. Each category's style is resolved
// against the full category list.
CalendarNames readCalendarNames(const db::Db& db, const std::string& bookId) {
    CalendarNames names;
    if (auto book = ledger::getBook(db, bookId)) {
        names.bookCurrency = book->defaultCurrency;
    }
    const auto categories = ledger::listCategories(db, bookId);
    for (const auto& c : categories) {
        const auto style = ledger::resolveCategoryStyle(c, categories);
        names.categories[c.id] = {c.name, style.icon, style.color};
    }
    for (const auto& cp : ledger::listCounterparties(db, bookId)) {
        names.counterparties[cp.id] = cp.name;
    }
    return names;
}

// ---- the view

namespace {

// Empty when there is no id or the id is unknown.
std::string trimmedName(const std::map<std::string, std::string>& names,
                        const std::optional<std::string>& id) {
    if (!id) {
        return {};
    }
    auto it = names.find(*id);
    return it == names.end() ? std::string() : std::string(ledger::trimText(it->second));
}

std::string categoryName(const CalendarNames& n, const std::optional<std::string>& id) {
    if (!id) {
        return {};
    }
    auto it = n.categories.find(*id);
    return it == n.categories.end() ? std::string()
                                    : std::string(ledger::trimText(it->second.name));
}

std::string signedText(std::int64_t minor, const std::string& magnitude) {
    return std::string(minor < 0 ? "−" : "+") + magnitude;
}

// The title is the first non-empty of counterparty, category and description, else a dash. Full
// rows add the description as a note when it is not already the title. Compact amounts clamp the
// magnitude to INT64_MAX, because INT64_MIN's magnitude is 2^63. A zero amount counts as income.
CalendarRow calendarRow(Lang lang, const CalendarOperation& o, const CalendarNames& n, bool full) {
    CalendarRow row;
    row.id = o.id;
    const std::string counterparty = trimmedName(n.counterparties, o.counterpartyId);
    const std::string category = categoryName(n, o.categoryId);
    const std::string description =
        o.description ? std::string(ledger::trimText(*o.description)) : std::string();
    row.title = !counterparty.empty()  ? counterparty
                : !category.empty()    ? category
                : !description.empty() ? description
                                       : std::string("—");
    if (full && (!counterparty.empty() || !category.empty()) && description != row.title) {
        row.note = description;
    }
    const std::uint64_t magnitude = magnitudeOf(o.amountMinor);
    row.amount = signedText(
        o.amountMinor, full ? wholeAmount(o.amountMinor)
                            : compactAmount(lang, static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                      magnitude, INT64_MAX))));
    row.income = o.amountMinor >= 0;
    if (o.categoryId) {
        if (auto it = n.categories.find(*o.categoryId); it != n.categories.end()) {
            row.hasCategory = true;
            row.icon = it->second.icon;
            row.color = it->second.color;
        }
    }
    return row;
}

// ASCII bytes are upper-cased one at a time. Any other sequence is measured from its lead byte (4
// from 0xF0, 3 from 0xE0, else 2) and passed whole to capitalized.
std::string firstUpper(std::string_view text) {
    // Each letter of a short name: Latin and the Cyrillic of the catalogues.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(std::toupper(c));
            ++i;
            continue;
        }
        std::size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : 2;
        out += capitalized(text.substr(i, len));
        i += len;
    }
    return out;
}

// The first UTF-8 character, upper-cased. Its length is clamped to the text so a cut sequence
// can't read past the end.
std::string firstLetter(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const auto c = static_cast<unsigned char>(text[0]);
    const std::size_t len = c < 0x80 ? 1 : (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : 2;
    return firstUpper(text.substr(0, std::min(len, text.size())));
}

std::string weekdayShort(Lang lang, int weekday) {
    return text(lang, "period.weekday.short." + std::to_string(weekday));
}

// "5 марта 2025", "March 5, 2025": a day's text followed by its year.
std::string withYear(Lang lang, const std::string& date, int year) {
    return text(lang, "operations.calendar.dateWithYear",
                {{"date", date}, {"year", std::to_string(year)}});
}

std::string dateWithYear(Lang lang, const LocalDate& d) {
    return withYear(lang, dayMonthLabel(lang, d), d.year);
}

// Same month gives "3 – 9 March 2025". Same year gives both short dates with one year, and
// otherwise each side carries its own year.
std::string spanTitle(Lang lang, const LocalDate& a, const LocalDate& b) {
    auto withShort = [&](const LocalDate& d) { return dayShortMonthLabel(lang, d); };
    if (a.year == b.year && a.month == b.month) {
        return std::to_string(a.day) + " – " + dateWithYear(lang, b);
    }
    if (a.year == b.year) {
        return withShort(a) + " – " + withYear(lang, withShort(b), b.year);
    }
    return withYear(lang, withShort(a), a.year) + " – " + withYear(lang, withShort(b), b.year);
}

// A full calendar year is shown as the bare year number. Otherwise month names are given with the
// year once when both ends share it.
std::string monthsTitle(Lang lang, const LocalDate& a, const LocalDate& b) {
    auto full = [&](const LocalDate& d) {
        return capitalized(monthName(lang, d.month, MonthForm::Nominative));
    };
    if (a.year == b.year && a.month == 1 && b.month == 12) {
        return std::to_string(a.year);
    }
    if (a.year == b.year && a.month == b.month) {
        return full(a) + " " + std::to_string(a.year);
    }
    if (a.year == b.year) {
        return full(a) + " – " + full(b) + " " + std::to_string(b.year);
    }
    return full(a) + " " + std::to_string(a.year) + " – " + full(b) + " " + std::to_string(b.year);
}

std::vector<std::string> currenciesOf(const Flows& flows) {
    std::vector<std::string> out;
    for (const auto& [currency, flow] : flows) {
        out.push_back(currency);
    }
    return out;
}

// "1 250 ₽ · 15 $": the chosen currency first, then the others; each never added to another.
std::string flowText(const std::string& currency, std::int64_t value,
                     const std::map<std::string, CalendarFlow>& others, bool spend) {
    // Empty when every figure is zero, so callers can tell that nothing was spent or earned.
    std::string out;
    if (value != 0) {
        out = wholeAmount(value) + " " + ledger::currencySymbol(currency);
    }
    for (const auto& [code, flow] : others) {
        const std::int64_t v = spend ? flow.spend : flow.income;
        if (v != 0) {
            out += (out.empty() ? "" : " · ") + wholeAmount(v) + " " + ledger::currencySymbol(code);
        }
    }
    return out;
}

struct DayFigure {
    std::string currency;
    CalendarFlow main;
    std::map<std::string, CalendarFlow> others;
    std::int64_t count = 0;
};

// The main currency is what commonCurrency picks from the currencies present and the book's
// currency. Every other currency goes to `others`, and the count sums over all of them. Without
// flows it is the book currency with zero figures.
DayFigure dayFigure(const Flows* flows, const std::string& bookCurrency) {
    DayFigure d;
    d.currency = flows ? ledger::commonCurrency(currenciesOf(*flows), bookCurrency) : bookCurrency;
    if (!flows) {
        return d;
    }
    for (const auto& [code, flow] : *flows) {
        d.count += flow.count;
        if (code == d.currency) {
            d.main = flow;
        } else {
            d.others[code] = flow;
        }
    }
    return d;
}

struct MonthKey {
    int year;
    int month;
    auto operator<=>(const MonthKey&) const = default;
};

}  // namespace

// Builds every cell, title and tooltip from the read data. The heat maxima come first, because
// each cell's heat is relative to them.
CalendarView calendarView(Lang lang, const PeriodState& period, const CalendarData& data,
                          const CalendarNames& names, std::int64_t nowMs) {
    CalendarView v;
    v.layout = data.layout;
    const LocalDate today = localDateOf(nowMs);
    const std::int64_t todayNumber = dayNumber(today);

    // The heat scale spans every filtered day and month, not only the ones on screen.
    std::map<MonthKey, Flows> monthFlows;
    for (const auto& [day, flows] : data.days) {
        const DayFigure f = dayFigure(&flows, names.bookCurrency);
        // The day maximum takes every day, even those after today, while month sums below skip
        // future days.
        v.dayMaxSpend = std::max(v.dayMaxSpend, f.main.spend);
        if (day > todayNumber) {
            continue;  // a month sums only its days that have come
        }
        const LocalDate date = dateOfDayNumber(day);
        for (const auto& [code, flow] : flows) {
            addFlow(monthFlows[{date.year, date.month}][code], flow);
        }
    }
    for (const auto& [key, flows] : monthFlows) {
        const DayFigure f = dayFigure(&flows, names.bookCurrency);
        // Month heat is scaled by the main-currency net: gains and losses each against their own
        // maximum.
        v.monthMaxGain = std::max(v.monthMaxGain, f.main.income - f.main.spend);
        v.monthMaxLoss = std::max(v.monthMaxLoss, f.main.spend - f.main.income);
    }

    // Only the single-day layout shows full amounts and notes on its rows.
    const bool fullRows = v.layout.kind == CalendarLayoutKind::Today;
    auto dayOf = [&](const LocalDate& date) {
        CalendarDay d;
        d.date = date;
        const std::int64_t number = dayNumber(date);
        auto it = data.days.find(number);
        const DayFigure f =
            dayFigure(it == data.days.end() ? nullptr : &it->second, names.bookCurrency);
        d.currency = f.currency;
        d.spend = f.main.spend;
        d.income = f.main.income;
        d.others = f.others;
        d.count = f.count;
        d.today = number == todayNumber;
        d.future = localMidnight(date) > nowMs;
        const std::string symbol = ledger::currencySymbol(d.currency);
        if (!d.future) {
            d.heat = heatIntensity(d.spend, v.dayMaxSpend);
            d.spendText = flowText(d.currency, d.spend, d.others, true);
            if (d.spendText.empty()) {
                d.spendText = "0";
            }
            // The compact figure is the main currency's spend or, when that is zero, the first
            // non-zero spend among the other currencies in code order.
            std::int64_t compact = d.spend;
            for (const auto& [code, flow] : d.others) {
                if (compact == 0) {
                    compact = flow.spend;
                }
            }
            d.spendCompact = compact == 0 ? "0" : compactAmount(lang, compact);
            const std::string income = flowText(d.currency, d.income, d.others, false);
            d.incomeText = income.empty() ? std::string() : "+" + income;
        }
        // Rows appear only on days that have begun. The label is the top row's title, followed by
        // the day's count over all currencies when that is more than one.
        if (auto rows = data.rows.find(number); rows != data.rows.end() && !d.future) {
            for (const auto& o : rows->second) {
                d.rows.push_back(calendarRow(lang, o, names, fullRows));
            }
            if (!d.rows.empty()) {
                d.label = d.rows.front().title;
                if (d.count > 1) {
                    d.label += " · " + i18n::formatCount(d.count);
                }
            }
        }
        d.tooltip =
            capitalized(weekdayShort(lang, weekdayOf(date))) + ", " + dateWithYear(lang, date);
        if (!d.future) {
            d.tooltip +=
                "\n" + text(lang, "operations.calendar.tooltip.spend", {{"amount", d.spendText}});
            if (!d.incomeText.empty()) {
                d.tooltip += "\n" + text(lang, "operations.calendar.tooltip.income",
                                         {{"amount", d.incomeText}});
            }
        }
        return d;
    };

    // Week headings start on Monday: weekday ids 1–6, then 0 for Sunday.
    for (int wd : {1, 2, 3, 4, 5, 6, 0}) {
        v.weekdayHeads.push_back(weekdayShort(lang, wd));
        v.weekdayInitials.push_back(firstLetter(weekdayShort(lang, wd)));
    }
    for (int m = 1; m <= 12; ++m) {
        v.monthHeads.push_back(monthName(lang, m, MonthForm::Short));
    }
    v.legendSpend = text(lang, "operations.calendar.legend.spend");
    v.legendIncome = text(lang, "operations.calendar.legend.income");
    v.legendFuture = text(lang, "operations.calendar.legend.future");
    v.noRowsText = text(lang, "operations.calendar.noOps");

    // In the year matrix a month is future when it starts after the current month. Elsewhere it is
    // future when its first local midnight lies after now. Heat compares the net against the gain
    // or the loss maximum by its sign.
    auto monthOf = [&](const LocalDate& first, bool yearMatrix) {
        CalendarMonth m;
        m.first = first;
        auto it = monthFlows.find({first.year, first.month});
        const DayFigure f =
            dayFigure(it == monthFlows.end() ? nullptr : &it->second, names.bookCurrency);
        m.currency = f.currency;
        m.spend = f.main.spend;
        m.income = f.main.income;
        m.current = first.year == today.year && first.month == today.month;
        m.future = yearMatrix ? first > LocalDate{today.year, today.month, 1}
                              : localMidnight(first) > nowMs;
        const std::int64_t net = m.income - m.spend;
        m.gain = net > 0;
        if (!m.future) {
            m.heat =
                net > 0 ? heatIntensity(net, v.monthMaxGain) : heatIntensity(-net, v.monthMaxLoss);
        }
        const std::string compact =
            net == 0 ? std::string()
                     : compactAmount(lang, static_cast<std::int64_t>(std::min<std::uint64_t>(
                                               magnitudeOf(net), INT64_MAX)));
        if (yearMatrix) {
            m.label = monthName(lang, first.month, MonthForm::Short);
            m.netText = m.future ? std::string() : compact;
        } else {
            m.label = monthName(lang, first.month, MonthForm::Short);
            if (first.year != today.year) {
                // Two-digit year suffix for months of another year, so 2024 gives "’24". Adding
                // 100 before the second modulo keeps negative years in 0–99.
                const int yy = ((first.year % 100) + 100) % 100;
                m.label += std::string(" ’") + static_cast<char>('0' + yy / 10) +
                           static_cast<char>('0' + yy % 10);
            }
            // A dash for a future month or a net of zero, otherwise the signed compact net.
            m.netText = m.future || net == 0 ? "—" : signedText(net, compact);
            // The Monday-based index of the month's first day is how many cells come before it in
            // the first week row.
            m.lead = mondayIndexOf(first);
            for (int d = 0; d < daysInMonth(first.year, first.month); ++d) {
                m.days.push_back(dayOf(addDays(first, d)));
            }
        }
        m.tooltip = capitalized(monthYearLabel(lang, first));
        if (!m.future) {
            const std::string spend = flowText(m.currency, m.spend, f.others, true);
            const std::string income = flowText(m.currency, m.income, f.others, false);
            m.tooltip += "\n" + text(lang, "operations.calendar.tooltip.spend",
                                     {{"amount", spend.empty() ? "0" : spend}});
            if (!income.empty()) {
                m.tooltip += "\n" + text(lang, "operations.calendar.tooltip.income",
                                         {{"amount", "+" + income}});
            }
        }
        return m;
    };

    const auto& l = v.layout;
    switch (l.kind) {
        case CalendarLayoutKind::Today: {
            v.title = text(lang, "operations.calendar.today");
            const std::string weekday =
                text(lang, "operations.calendar.weekday." + std::to_string(weekdayOf(today)));
            v.hint = capitalized(weekday) + ", " + dateWithYear(lang, today);
            CalendarDay d = dayOf(today);
            v.todayNumber = std::to_string(today.day);
            v.todayWeekday = capitalized(weekday);
            v.todayBadge = text(lang, "operations.calendar.badgeToday");
            const std::string spent = flowText(d.currency, d.spend, d.others, true);
            v.spentLabel = text(
                lang, spent.empty() ? "operations.calendar.noSpend" : "operations.calendar.spent");
            v.spentText = spent.empty() ? "—" : "−" + spent;
            v.fullDate = dateWithYear(lang, today);
            v.todayIncome = d.incomeText;
            v.dayRowsTitle = text(lang, "operations.calendar.dayRows");
            v.emptyDayText = text(lang, "operations.calendar.emptyToday");
            v.days.push_back(std::move(d));
            break;
        }
        case CalendarLayoutKind::DayStrip:
        case CalendarLayoutKind::DayGrid:
        case CalendarLayoutKind::Month: {
            // A month layout shows every day of its month; strips and grids show their stored
            // count.
            const int count = l.kind == CalendarLayoutKind::Month
                                  ? daysInMonth(l.first.year, l.first.month)
                                  : l.count;
            for (int i = 0; i < count; ++i) {
                v.days.push_back(dayOf(addDays(l.first, i)));
            }
            v.title = l.kind == CalendarLayoutKind::Month
                          ? monthYearTitle(lang, l.first)
                          : spanTitle(lang, l.first, addDays(l.first, count - 1));
            if (l.kind != CalendarLayoutKind::DayStrip) {
                v.lead = mondayIndexOf(l.first);
                // Rounds up to whole weeks: a month starting on Saturday (lead 5) with 31 days
                // gives (5 + 31 + 6) / 7 = 6 rows.
                v.weeks = (v.lead + count + 6) / 7;
            }
            break;
        }
        case CalendarLayoutKind::MiniMonths: {
            for (int i = 0; i < l.count; ++i) {
                v.months.push_back(monthOf(firstOfMonthShifted(l.first, i), false));
            }
            // At most four mini months per line, and at least one.
            v.monthsPerLine = std::min(4, std::max(1, l.count));
            v.title = monthsTitle(lang, l.first, firstOfMonthShifted(l.first, l.count - 1));
            v.hint = text(lang, "operations.calendar.cellDay");
            break;
        }
        case CalendarLayoutKind::YearMatrix: {
            for (int y = 0; y < l.count; ++y) {
                CalendarYear year{l.first.year + y, {}};
                for (int m = 1; m <= 12; ++m) {
                    year.months.push_back(monthOf({l.first.year + y, m, 1}, true));
                }
                v.years.push_back(std::move(year));
            }
            // Only the literal "all" id gets the all-time title; a custom span or an unknown id is
            // titled as custom.
            v.title = text(lang, period.period == "all" ? "operations.calendar.allTime"
                                                        : "operations.calendar.custom");
            const int last = l.first.year + l.count - 1;
            const std::string years =
                l.count == 1 ? std::to_string(l.first.year)
                             : std::to_string(l.first.year) + "–" + std::to_string(last);
            v.hint = years + ", " + text(lang, "operations.calendar.cellMonth");
            break;
        }
    }
    // The heading is the title alone when there is no hint.
    v.heading = v.hint.empty() ? v.title : v.title + " · " + v.hint;
    return v;
}

// Reads the data and the names, then builds the view from them at the request's clock.
CalendarView readCalendarView(const db::Db& db, Lang lang, const CalendarRequest& request) {
    return calendarView(lang, request.filter.period, readCalendarData(db, request),
                        readCalendarNames(db, request.bookId), request.nowMs);
}

}  // namespace zorvik::insights
