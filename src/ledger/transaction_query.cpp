#include "ledger/transaction_query.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "db/local_layer.h"
#include "host/log.h"
#include "ledger/category.h"
#include "ledger/range_totals.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

struct Where {
    std::string sql;
    host::SqlValues params;
    bool matchesNothing = false;
};

// Above this many candidates from the search index a first page is found sooner by
// walking the book newest first (matches are then frequent) than by reading and sorting
// every candidate.
constexpr std::int64_t kListCandidateLimit = 10'000;

// The page the walk budget is given for; larger pages walk proportionally further.
constexpr std::int64_t kWalkBudgetPage = 20;

SearchPlanLimits& mutableSearchPlanLimits() {
    static SearchPlanLimits limits;
    return limits;
}
const SearchPlanLimits& searchPlanLimits() {
    return mutableSearchPlanLimits();
}
// A count reads every candidate; beyond a quarter of the rows in its dates one pass over
// those rows is cheaper than that many lookups.
constexpr std::int64_t kCountCandidateShare = 4;
// Trigram index: a shorter needle is looked up by the trigrams it begins.
constexpr std::size_t kMinIndexedNeedleChars = 3;

std::size_t codePoints(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

std::string searchNeedle(const TransactionFilter& f) {
    if (!f.search) {
        return {};
    }
    if (const std::size_t n = codePoints(*f.search); n > kMaxSearchTextChars) {
        throw SearchTextTooLongError("Текст поиска длиннее " + std::to_string(kMaxSearchTextChars) +
                                     " символов (в нём " + std::to_string(n) + "): сократите его.");
    }
    return normalizeSearchText(*f.search);
}

// The operations a search may match, as a row source `cand(r)` of "transaction" rowids:
// descriptions from the trigram index over the stored normal form (the LIKE of the WHERE
// still rechecks every row exactly) and every operation of a category or counterparty
// whose name matches.
struct Candidates {
    std::string sql;
    host::SqlValues params;
};

// An FTS5 string: double quotes inside are doubled.
std::string ftsString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// A needle of one or two characters begins more trigrams than this in a few books only;
// the walk in date order serves those better than a query of that many terms.
constexpr std::int64_t kMaxNeedleTrigrams = 300;

// What to ask the search index for the descriptions containing `needle`: the needle as one
// phrase, or for a shorter needle every indexed trigram that begins with it (the index
// pads each description, so each of its characters begins one). An empty text when no
// description can contain the needle; none when the index should not be asked.
std::optional<std::string> indexMatch(const db::Db& db, const std::string& needle) {
    if (codePoints(needle) >= kMinIndexedNeedleChars) {
        return ftsString(needle);
    }
    // The terms are compared byte by byte: those that begin with the needle lie below the
    // needle with its last byte that can grow grown (texts need not be valid UTF-8).
    std::string end = needle;
    while (!end.empty() && static_cast<unsigned char>(end.back()) == 0xFF) {
        end.pop_back();
    }
    if (end.empty()) {
        return std::nullopt;
    }
    end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
    auto rs = db.all(
        "SELECT term FROM local_tx_fts_vocab WHERE term >= ? AND term < ? ORDER BY term LIMIT ?",
        {needle, end, kMaxNeedleTrigrams + 1});
    if (static_cast<std::int64_t>(rs.rows.size()) > kMaxNeedleTrigrams) {
        return std::nullopt;
    }
    std::string match;
    for (const auto& r : rs.rows) {
        match += (match.empty() ? "" : " OR ") + ftsString(host::asText(r[0]));
    }
    return match;
}

// The operations whose search entries still wait in the layer's queue (a few dozen at
// most), as a JSON array of rowids, and how many.
struct Queued {
    std::string rowids;
    std::int64_t count = 0;
};
Queued queuedForSearchIndex(const db::Db& db) {
    auto row = db.get(std::string("SELECT json_group_array(r), count(*) FROM (") +
                      db::kSearchIndexPendingSql + ")");
    return row ? Queued{host::asText(row->at(0)), host::asInt(row->at(1))} : Queued{"[]", 0};
}

Candidates searchCandidates(const std::string& bookId, const std::string& needle,
                            const std::string& match, const Queued& queued) {
    const std::string pattern = containsLikePattern(needle);
    Candidates c;
    if (!match.empty()) {
        c.sql = "SELECT rowid AS r FROM local_tx_fts WHERE local_tx_fts MATCH ? UNION ";
        c.params.push_back(match);
    }
    // The queued rowids travel as a bound list: the planner takes a table of unknown size
    // for a large one and would then filter the whole book to probe it.
    c.sql = "(" + c.sql +
            "SELECT rowid AS r FROM \"transaction\" WHERE category_id IN (SELECT c.id FROM "
            "category c WHERE c.book_id = ? AND c.name_norm LIKE ? ESCAPE '\\') UNION SELECT "
            "rowid FROM \"transaction\" WHERE counterparty_id IN (SELECT cp.id FROM counterparty "
            "cp WHERE cp.book_id = ? AND cp.name_norm LIKE ? ESCAPE '\\') UNION SELECT value "
            "FROM json_each(?)) cand";
    for (const auto& v : host::SqlValues{bookId, pattern, bookId, pattern, queued.rowids}) {
        c.params.push_back(v);
    }
    return c;
}

// How many candidates a search has, counted no further than `cap` + 1.
std::int64_t countCandidates(const db::Db& db, const std::string& bookId, const std::string& needle,
                             const std::string& match, const Queued& queued, std::int64_t cap) {
    const std::string pattern = containsLikePattern(needle);
    std::int64_t described = queued.count;
    if (!match.empty()) {
        auto row = db.get(
            "SELECT count(*) FROM (SELECT 1 FROM local_tx_fts WHERE local_tx_fts MATCH ? LIMIT ?)",
            {match, cap + 1});
        described += row ? host::asInt(row->at(0)) : 0;
        if (described > cap) {
            return described;
        }
    }
    // The named ones from the derived totals.
    auto row = db.get(
        "SELECT (SELECT coalesce(sum(cnt), 0) FROM local_tx_total WHERE book_id = ? AND "
        "grain = 0 AND dim = ? AND value IN (SELECT c.id FROM category c WHERE c.book_id = ? "
        "AND c.name_norm LIKE ? ESCAPE '\\')), (SELECT coalesce(sum(cnt), 0) FROM local_tx_total "
        "WHERE book_id = ? AND grain = 0 AND dim = ? AND value IN (SELECT cp.id FROM counterparty "
        "cp WHERE cp.book_id = ? AND cp.name_norm LIKE ? ESCAPE '\\'))",
        {bookId, static_cast<std::int64_t>(db::TotalsDim::Category), bookId, pattern, bookId,
         static_cast<std::int64_t>(db::TotalsDim::Counterparty), bookId, pattern});
    if (!row) {
        return described;
    }
    return described + host::asInt(row->at(0)) + host::asInt(row->at(1));
}

// The candidate source when the search index is the better way to answer: the local layer
// present, and no more candidates than `cap`.
std::optional<Candidates> indexedSearch(const db::Db& db, const TransactionFilter& f,
                                        std::int64_t cap) {
    const std::string needle = searchNeedle(f);
    if (needle.empty() || !db::localLayerReady(db)) {
        return std::nullopt;
    }
    const std::optional<std::string> match = indexMatch(db, needle);
    const Queued queued = queuedForSearchIndex(db);
    if (!match || countCandidates(db, f.bookId, needle, *match, queued, cap) > cap) {
        return std::nullopt;
    }
    return searchCandidates(f.bookId, needle, *match, queued);
}

// The conditions shared by the list and the count. Which clauses appear depends only on
// which filters are given (and on the number of category ids), never on their values.
// The exact search condition: every other plan only narrows the rows it is asked of.
void appendSearch(Where& w, const TransactionFilter& f) {
    const std::string needle = searchNeedle(f);
    if (needle.empty()) {
        return;
    }
    const std::string pattern = containsLikePattern(needle);
    // The name lists are small: each sub-select runs once, not per operation.
    w.sql +=
        " AND (t.description_norm LIKE ? ESCAPE '\\'"
        " OR t.category_id IN (SELECT c.id FROM category c WHERE c.book_id = ? AND "
        "c.name_norm LIKE ? ESCAPE '\\')"
        " OR t.counterparty_id IN (SELECT cp.id FROM counterparty cp WHERE cp.book_id = ? "
        "AND cp.name_norm LIKE ? ESCAPE '\\'))";
    w.params.push_back(pattern);
    w.params.push_back(f.bookId);
    w.params.push_back(pattern);
    w.params.push_back(f.bookId);
    w.params.push_back(pattern);
}

Where buildWhere(const TransactionFilter& f, bool withCursor, bool withSearch = true) {
    Where w;
    w.sql = " WHERE t.book_id = ? AND t.deleted_at IS NULL";
    w.params.push_back(f.bookId);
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
    if (withSearch) {
        appendSearch(w, f);
    }
    if (withCursor && f.cursor) {
        // The first comparison lets the (book_id, occurred_at) index start at the cursor.
        if (f.order == SortOrder::Desc) {
            w.sql += " AND t.occurred_at <= ? AND (t.occurred_at, t.id) < (?, ?)";
        } else {
            w.sql += " AND t.occurred_at >= ? AND (t.occurred_at, t.id) > (?, ?)";
        }
        w.params.push_back(f.cursor->occurredAt);
        w.params.push_back(f.cursor->occurredAt);
        w.params.push_back(f.cursor->id);
    }
    return w;
}

// "transaction" for a walk in date order, pinned to the date index its filter allows:
// the book's, one account's or one category's. Statistics do not choose it: on a book the
// program built, the schema's indexes have none, and the planner then took the (book,
// status, account, amount) index and sorted every row of the book for a page of twenty.
// Other filters (a counterparty, several categories, an import) are left to the planner.
std::string dateWalkSource(const TransactionFilter& f) {
    const std::size_t categories = f.categoryIds ? f.categoryIds->size() : 0;
    if (f.counterpartyId || f.importBatchId || categories > 1 || (f.accountId && categories == 1)) {
        return " FROM \"transaction\" t";
    }
    const char* index = f.accountId       ? "idx_tx_account_occurred"
                        : categories == 1 ? "idx_tx_category_occurred"
                                          : "idx_tx_book_occurred";
    return std::string(" FROM \"transaction\" t INDEXED BY ") + index;
}

// The count from the derived totals when the filter is one they keep: status, kind, a
// date range and at most one of account, categories and counterparty.
std::optional<std::int64_t> countFromTotals(const db::Db& db, const TransactionFilter& f) {
    if (!searchNeedle(f).empty() || f.importBatchId) {
        return std::nullopt;
    }
    const int keyed = (f.accountId ? 1 : 0) + (f.categoryIds ? 1 : 0) + (f.counterpartyId ? 1 : 0);
    if (keyed > 1 || !db::localLayerReady(db)) {
        return std::nullopt;
    }
    RangeTotalsQuery q;
    q.bookId = f.bookId;
    q.statuses = f.status == "all" ? std::vector<std::string>{} : std::vector{f.status};
    q.fromAt = f.fromAt;
    q.toAt = f.toAt;
    if (f.accountId) {
        q.dim = db::TotalsDim::Account;
        q.values = std::vector{*f.accountId};
    } else if (f.categoryIds) {
        q.dim = db::TotalsDim::Category;
        q.values = *f.categoryIds;
    } else if (f.counterpartyId) {
        q.dim = db::TotalsDim::Counterparty;
        q.values = std::vector{*f.counterpartyId};
    }
    std::int64_t n = 0;
    for (const auto& r : rangeTotals(db, q)) {
        if (!f.kind || r.kind == *f.kind) {
            n += r.count;
        }
    }
    return n;
}

// The first `budget` rows of the filter without its search, in the page's order: one
// walk of the date index, or for several categories one walk per category merged (the
// planner would otherwise sort every row of them). Binds into `params`.
std::string walkedRowsSql(const TransactionFilter& f, std::int64_t budget,
                          host::SqlValues& params) {
    const char* dir = f.order == SortOrder::Desc ? " DESC" : " ASC";
    auto one = [&](const TransactionFilter& part) {
        Where w = buildWhere(part, true, false);
        params.insert(params.end(), w.params.begin(), w.params.end());
        params.push_back(budget);
        return "SELECT t.rowid AS r, t.occurred_at AS o, t.id AS i" + dateWalkSource(part) + w.sql +
               " ORDER BY t.occurred_at" + dir + ", t.id" + dir + " LIMIT ?";
    };
    if (!f.categoryIds || f.categoryIds->size() < 2) {
        return one(f);
    }
    std::string parts;
    for (const auto& id : *f.categoryIds) {
        TransactionFilter part = f;
        part.categoryIds = std::vector{id};
        parts +=
            std::string(parts.empty() ? "" : " UNION ALL ") + "SELECT * FROM (" + one(part) + ")";
    }
    params.push_back(budget);
    return "SELECT * FROM (" + parts + ") ORDER BY o" + dir + ", i" + dir + " LIMIT ?";
}

std::vector<Transaction> transactionsOf(const host::ResultSet& rs) {
    std::vector<Transaction> out;
    out.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        out.push_back(transactionFromRow(r));
    }
    return out;
}

// The page of several categories from the first `budget` rows of each, when they hold a
// whole page (then no later row can come before them); none when they do not.
std::optional<std::vector<Transaction>> boundedWalkPage(const db::Db& db,
                                                        const TransactionFilter& f,
                                                        std::int64_t budget) {
    const std::int64_t limit = std::max<std::int64_t>(0, *f.limit);
    if (limit == 0) {
        return std::vector<Transaction>{};
    }
    host::SqlValues params;
    const std::string walked = walkedRowsSql(f, budget, params);
    const char* dir = f.order == SortOrder::Desc ? " DESC" : " ASC";
    params.push_back(limit);
    auto rs = db.all(std::string("SELECT ") + kTransactionColumnsT + " FROM (" + walked +
                         ") w CROSS JOIN \"transaction\" t ON t.rowid = w.r ORDER BY w.o" + dir +
                         ", w.i" + dir + " LIMIT ?",
                     params);
    if (static_cast<std::int64_t>(rs.rows.size()) < limit) {
        return std::nullopt;
    }
    return transactionsOf(rs);
}

// The date of the `n`-th row of the filter (search and cursor left out) in the page's
// order; none when it has fewer rows. Dates alone: the date indexes answer without
// ordering equal dates by id.
std::optional<std::int64_t> nthDate(const db::Db& db, const TransactionFilter& f, std::int64_t n) {
    const char* dir = f.order == SortOrder::Desc ? " DESC" : " ASC";
    host::SqlValues params;
    auto one = [&](const TransactionFilter& part) {
        Where w = buildWhere(part, false, false);
        params.insert(params.end(), w.params.begin(), w.params.end());
        params.push_back(n);
        return "SELECT t.occurred_at AS o" + dateWalkSource(part) + w.sql +
               " ORDER BY t.occurred_at" + dir + " LIMIT ?";
    };
    std::string sql;
    if (!f.categoryIds || f.categoryIds->size() < 2) {
        // Straight from the walk: read through a subquery, its rows would be sorted again.
        sql = one(f);
        params.back() = 1;
    } else {
        // One walk per category, merged: the planner would sort every row of them.
        std::string rows;
        for (const auto& id : *f.categoryIds) {
            TransactionFilter part = f;
            part.categoryIds = std::vector{id};
            rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT * FROM (" + one(part) +
                    ")";
        }
        sql = "SELECT o FROM (" + rows + ") ORDER BY o" + dir + " LIMIT 1";
    }
    params.push_back(n - 1);
    auto row = db.get(sql + " OFFSET ?", params);
    if (!row) {
        return std::nullopt;
    }
    return host::asInt(row->at(0));
}

// The searched page from the first `budget` rows of the filter in the page's order, when
// they hold a whole page of matches (then no later row can come before them) or are all
// the rows there are; none otherwise. The rows are searched as they are walked, a stretch
// of dates at a time, so a frequent needle costs the rows it needs rather than the budget.
std::optional<std::vector<Transaction>> walkedSearchPage(const db::Db& db,
                                                         const TransactionFilter& f,
                                                         std::int64_t budget) {
    const std::int64_t limit = std::max<std::int64_t>(0, *f.limit);
    std::vector<Transaction> out;
    if (limit == 0) {
        return out;
    }
    constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
    const bool desc = f.order == SortOrder::Desc;
    // The dates not walked yet, as the filter's own [fromAt, toAt).
    TransactionFilter rest = f;
    rest.cursor.reset();
    rest.search.reset();
    rest.limit.reset();
    if (f.cursor) {
        // Later rows lie on the cursor's date or beyond it; the exact cursor is applied to
        // the rows of each stretch.
        const std::int64_t at = f.cursor->occurredAt;
        if (desc && at < kLatest) {
            rest.toAt = std::min(rest.toAt.value_or(kLatest), at + 1);
        } else if (!desc) {
            rest.fromAt = std::max(rest.fromAt.value_or(kEarliest), at);
        }
    }
    // The first stretch is an eighth of the budget and each next one twice the last: a
    // page met early reads few rows, one met late few statements.
    std::int64_t stretch = std::max(limit, budget / 8);
    for (std::int64_t left = budget; left > 0;) {
        stretch = std::min(stretch, left);
        left -= stretch;
        // The stretch ends after every row on the date of its last row, or holds the rest.
        std::optional<std::int64_t> edge = nthDate(db, rest, stretch);
        TransactionFilter part = f;
        part.fromAt = rest.fromAt;
        part.toAt = rest.toAt;
        if (edge && desc) {
            part.fromAt = std::max(part.fromAt.value_or(kEarliest), *edge);
        } else if (edge && *edge < kLatest) {
            part.toAt = std::min(part.toAt.value_or(kLatest), *edge + 1);
        } else {
            edge.reset();
        }
        Where w = buildWhere(part, true);
        w.params.push_back(limit - static_cast<std::int64_t>(out.size()));
        auto rs =
            db.all(std::string("SELECT ") + kTransactionColumnsT + dateWalkSource(part) + w.sql +
                       (desc ? " ORDER BY t.occurred_at DESC, t.id DESC LIMIT ?"
                             : " ORDER BY t.occurred_at ASC, t.id ASC LIMIT ?"),
                   w.params);
        for (auto& row : transactionsOf(rs)) {
            out.push_back(std::move(row));
        }
        if (static_cast<std::int64_t>(out.size()) == limit || !edge) {
            return out;
        }
        if (desc) {
            rest.toAt = *edge;
        } else {
            rest.fromAt = *edge + 1;
        }
        stretch = stretch <= left / 2 ? stretch * 2 : left;
    }
    return std::nullopt;
}

}  // namespace

std::string formatTransactionCursor(const TransactionCursor& c) {
    return std::to_string(c.occurredAt) + ":" + c.id;
}

TransactionCursor parseTransactionCursor(const std::string& text) {
    auto colon = text.find(':');
    TransactionCursor c;
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) {
        throw TransactionCursorError("Неверный курсор страницы: «" + text + "»");
    }
    const char* begin = text.data();
    auto [ptr, ec] = std::from_chars(begin, begin + colon, c.occurredAt);
    if (ec != std::errc() || ptr != begin + colon) {
        throw TransactionCursorError("Неверный курсор страницы: «" + text + "»");
    }
    c.id = text.substr(colon + 1);
    return c;
}

std::vector<Transaction> listTransactions(const db::Db& db, const TransactionFilter& f) {
    Where w = buildWhere(f, true);
    if (w.matchesNothing) {
        return {};
    }
    std::string from = dateWalkSource(f);
    if (searchNeedle(f).empty() && f.categoryIds && f.categoryIds->size() > 1 && f.limit) {
        // The planner would sort every row of the categories; the first rows of one walk
        // per category, merged, are the page (when the categories hold a whole page).
        if (auto page = boundedWalkPage(db, f, std::max<std::int64_t>(1, *f.limit))) {
            return std::move(*page);
        }
    } else if (!searchNeedle(f).empty()) {
        const SearchPlanLimits& limits = searchPlanLimits();
        // A rare needle reads its few candidates.
        std::optional<Candidates> cand = indexedSearch(db, f, limits.listCandidates);
        // A frequent one is met within the first rows in date order; where it is not
        // (the other filters or the dates hold few of its matches), the candidates are
        // still fewer lookups than the rest of the walk.
        if (!cand && f.limit) {
            // The budget grows with the page: a page of 200 needs ten times the rows.
            const std::int64_t pages =
                std::max<std::int64_t>(1, (*f.limit + kWalkBudgetPage - 1) / kWalkBudgetPage);
            if (auto page = walkedSearchPage(db, f, limits.walkBudget * pages)) {
                return std::move(*page);
            }
            cand = indexedSearch(db, f, limits.fallbackCandidates);
        }
        if (cand) {
            // CROSS JOIN keeps the candidates outside: the planner must not walk the book.
            from = " FROM " + cand->sql + " CROSS JOIN \"transaction\" t ON t.rowid = cand.r";
            w.params.insert(w.params.begin(), cand->params.begin(), cand->params.end());
        }
    }
    std::string sql = std::string("SELECT ") + kTransactionColumnsT + from + w.sql +
                      (f.order == SortOrder::Desc ? " ORDER BY t.occurred_at DESC, t.id DESC"
                                                  : " ORDER BY t.occurred_at ASC, t.id ASC");
    if (f.limit) {
        sql += " LIMIT ?";
        w.params.push_back(std::max<std::int64_t>(0, *f.limit));
    }
    auto rs = db.all(sql, w.params);
    std::vector<Transaction> out;
    out.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        out.push_back(transactionFromRow(r));
    }
    if (!f.limit && !f.unbounded &&
        static_cast<std::int64_t>(out.size()) > kUnlimitedListWarnRows) {
        host::logWarn("[zorvik] listTransactions(book=" + f.bookId + ") без limit вернул " +
                      std::to_string(out.size()) +
                      " строк — передайте число или явный limit: 'unbounded'");
    }
    return out;
}

std::int64_t countTransactions(const db::Db& db, const TransactionFilter& f,
                               std::optional<std::int64_t> atMost) {
    Where w = buildWhere(f, false);
    if (w.matchesNothing) {
        return 0;
    }
    if (auto n = countFromTotals(db, f)) {
        return *n;
    }
    std::string from = " FROM \"transaction\" t";
    if (searchNeedle(f).size() > 0) {
        // The rows the plain count would walk: the book, or the dates asked for.
        RangeTotalsQuery all;
        all.bookId = f.bookId;
        all.statuses = {};
        all.fromAt = f.fromAt;
        all.toAt = f.toAt;
        std::int64_t live = 0;
        for (const auto& r : rangeTotals(db, all)) {
            live += r.count;
        }
        const std::int64_t cap = std::max(kListCandidateLimit, live / kCountCandidateShare);
        if (auto cand = indexedSearch(db, f, cap)) {
            from = " FROM " + cand->sql + " CROSS JOIN \"transaction\" t ON t.rowid = cand.r";
            w.params.insert(w.params.begin(), cand->params.begin(), cand->params.end());
        } else if (!f.accountId && !f.categoryIds && !f.counterpartyId && !f.importBatchId) {
            // Left alone, the planner walks an index on (book, status, amount) and looks up
            // every row out of order: several times slower than reading them by date.
            from = " FROM \"transaction\" t INDEXED BY idx_tx_book_occurred";
        }
    }
    if (atMost) {
        // Stopped at the first atMost + 1 rows of whichever walk the plan takes.
        w.params.push_back(std::max<std::int64_t>(0, *atMost) + 1);
        auto row = db.get("SELECT count(*) FROM (SELECT 1" + from + w.sql + " LIMIT ?)", w.params);
        return row ? host::asInt(row->at(0)) : 0;
    }
    auto row = db.get("SELECT count(*)" + from + w.sql, w.params);
    return row ? host::asInt(row->at(0)) : 0;
}

ScopedSearchPlanLimits::ScopedSearchPlanLimits(const SearchPlanLimits& limits)
    : saved_(mutableSearchPlanLimits()) {
    mutableSearchPlanLimits() = limits;
}
ScopedSearchPlanLimits::~ScopedSearchPlanLimits() {
    mutableSearchPlanLimits() = saved_;
}

TransactionFilterSql transactionFilterSql(const db::Db& db, const TransactionFilter& f,
                                          std::int64_t candidateCap) {
    Where w = buildWhere(f, false);
    TransactionFilterSql out;
    out.from = " FROM \"transaction\" t";
    if (w.matchesNothing) {
        out.matchesNothing = true;
        return out;
    }
    if (auto cand = indexedSearch(db, f, candidateCap)) {
        out.from = " FROM " + cand->sql + " CROSS JOIN \"transaction\" t ON t.rowid = cand.r";
        w.params.insert(w.params.begin(), cand->params.begin(), cand->params.end());
        out.fromCandidates = true;
    }
    out.where = std::move(w.sql);
    out.params = std::move(w.params);
    return out;
}

std::optional<TransactionCursor> cursorAfter(const std::vector<Transaction>& page) {
    if (page.empty()) {
        return std::nullopt;
    }
    return TransactionCursor{page.back().occurredAt, page.back().id};
}

std::vector<std::string> categoryFilterIds(const db::Db& db, const std::string& bookId,
                                           const std::string& categoryId) {
    return categoryWithDescendants(categoryId, listCategories(db, bookId));
}

}  // namespace zorvik::ledger
