/*
 * Builds one page of the operations journal in the order of any column, all inside SQL.
 * listOperationsPage chooses the path. Date order goes through listTransactions' keyset, or
 * through a merge of per-category walks. Other columns give an empty page when the filter matches
 * nothing. A candidate set or a small narrowed set is sorted whole by sortedPage; otherwise
 * textOrderPage's index walk is tried, with a sort of the whole filtered set as the fallback. A
 * page carries a cursor only when it is full, holding the last row's sort value, occurred_at and
 * id, and the next call resumes after that row. listOperationsPageSortingAll takes the whole-set
 * sort for every column but date.
 */
#include "ledger/operations_query.h"

#include <algorithm>
#include <array>

#include "db/local_layer.h"
#include "ledger/operations_text_order.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

// Must follow OperationColumn's enumerator order, because operationColumnId and
// parseOperationColumnId convert by position in this array.
constexpr std::array<std::string_view, 6> kColumnIds = {"date",         "description", "name",
                                                        "counterparty", "account",     "amount"};

// A filter leaving at most this many rows sorts them all instead of walking the whole
// book in the column's order and skipping the rest.
constexpr std::int64_t kSmallSetRows = 20'000;

// ё sorts beside е, as in the name order of the lists.
std::string folded(const std::string& expr) {
    return "replace(" + expr + ", 'ё', 'е')";
}

struct SortSql {
    std::string key;  // empty for date
    bool numeric = false;
    host::SqlValues params;  // bound where `key` appears
};

// Only the Account key carries parameters; the subqueries of the other text keys are scoped to the
// operation's own book.
SortSql sortKeySql(const db::Db& db, const TransactionFilter& f, OperationColumn column) {
    const std::string cpName =
        "(SELECT cp.name_norm FROM counterparty cp WHERE cp.id = t.counterparty_id AND "
        "cp.book_id = t.book_id)";
    const std::string catName =
        "(SELECT c.name_norm FROM category c WHERE c.id = t.category_id AND c.book_id = "
        "t.book_id)";
    switch (column) {
        case OperationColumn::Date:
            return {};
        case OperationColumn::Amount:
            return {"t.amount_minor", true, {}};
        case OperationColumn::Name:
            return {db::kSortTextKey, false, {}};
        case OperationColumn::Counterparty:
            return {folded("coalesce(" + cpName + ", '')"), false, {}};
        case OperationColumn::Description:
            // The key is the first non-empty of counterparty name, category name and description.
            // An operation whose counterparty name is '' and whose category name is 'еда' sorts
            // under 'еда'.
            return {folded("coalesce(nullif(" + cpName + ", ''), nullif(" + catName +
                           ", ''), nullif(t.description_norm, ''), '')"),
                    false,
                    {}};
        case OperationColumn::Account: {
            // Account names have no stored normal form; the book has few accounts, so
            // their normal forms travel with the statement.
            auto rs = db.all("SELECT id, name FROM account WHERE book_id = ?", {f.bookId});
            if (rs.rows.empty()) {
                // With no accounts every row sorts under the same empty literal, and there are no
                // parameters to bind.
                return {"''", false, {}};
            }
            SortSql s{"", false, {}};
            std::string expr = "CASE t.account_id";
            for (const auto& r : rs.rows) {
                // Each account adds an id placeholder and a name placeholder, in the CASE's
                // textual order. This gives 2 × accounts parameters, which must be appended again
                // at every place the key text is spliced in.
                expr += " WHEN ? THEN ?";
                s.params.push_back(r[0]);
                s.params.push_back(normalizeSearchText(trimText(host::asText(r[1]))));
            }
            expr += " ELSE '' END";
            s.key = folded(expr);
            return s;
        }
    }
    return {};
}

void append(host::SqlValues& to, const host::SqlValues& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// For a date sort the sort value is occurred_at itself, so `key` is ignored. A text key keeps
// `number` at 0, and a numeric key keeps `text` empty.
OperationCursor cursorOf(const Transaction& row, const host::SqlValue& key, bool numeric,
                         bool dateKey) {
    OperationCursor c;
    c.occurredAt = row.occurredAt;
    c.id = row.id;
    if (dateKey) {
        c.number = row.occurredAt;
    } else if (numeric) {
        c.number = host::asInt(key);
    } else {
        c.text = host::asText(key);
    }
    return c;
}

// A date-ordered page of several categories: one walk per category in its own
// (category, date) index, merged. A top category with a hundred thousand operations
// then costs a page per child instead of a sort of all of them.
OperationPage mergedCategoryPage(const db::Db& db, const TransactionFilter& f, SortOrder dir,
                                 const std::optional<OperationCursor>& after, std::int64_t limit) {
    const char* order = dir == SortOrder::Desc ? " DESC" : " ASC";
    std::string parts;
    host::SqlValues params;
    // Each category branch takes at most `limit` rows, because the merged page can never use more
    // rows than that from any one category.
    for (const auto& id : *f.categoryIds) {
        TransactionFilter one = f;
        one.categoryIds = std::vector{id};
        TransactionFilterSql s = transactionFilterSql(db, one, 0);
        std::string where = s.where;
        if (after) {
            where += dir == SortOrder::Desc
                         ? " AND t.occurred_at <= ? AND (t.occurred_at, t.id) < (?, ?)"
                         : " AND t.occurred_at >= ? AND (t.occurred_at, t.id) > (?, ?)";
            s.params.push_back(after->occurredAt);
            s.params.push_back(after->occurredAt);
            s.params.push_back(after->id);
        }
        parts += std::string(parts.empty() ? "" : " UNION ALL ") +
                 "SELECT * FROM (SELECT t.rowid AS r, t.occurred_at AS o, t.id AS i" + s.from +
                 where + " ORDER BY t.occurred_at" + order + ", t.id" + order + " LIMIT ?)";
        // The parameter order follows the placeholders: the filter's, then the cursor's three,
        // then this branch's LIMIT.
        append(params, s.params);
        params.push_back(limit);
    }
    // The outer query re-reads whole rows by rowid and applies the final order and the page LIMIT
    // over all branches.
    const std::string sql = std::string("SELECT ") + kTransactionColumnsT + " FROM (" + parts +
                            ") m CROSS JOIN \"transaction\" t ON t.rowid = m.r ORDER BY m.o" +
                            order + ", m.i" + order + " LIMIT ?";
    params.push_back(limit);
    OperationPage page;
    for (const auto& r : db.all(sql, params).rows) {
        page.rows.push_back(transactionFromRow(r));
    }
    // Only a full page gets a cursor. A limit of 0 yields no rows and no cursor.
    if (static_cast<std::int64_t>(page.rows.size()) == limit && limit > 0) {
        page.next = cursorOf(page.rows.back(), host::SqlValue{}, true, true);
    }
    return page;
}

// The rows a selective filter leaves, read by the index of its most selective part, as
// the row source of the whole-set sort; none when the filter has no such part.
struct SmallSet {
    std::string from;
    host::SqlValues params;  // bound before the filter's own
};

std::optional<SmallSet> smallSetSource(const TransactionFilter& f) {
    SmallSet out;
    std::string where;
    // The first present part wins, in this priority: categories, counterparty, account, date
    // range. A present but empty category list falls through to the next part.
    if (f.categoryIds && !f.categoryIds->empty()) {
        where = "category_id IN (" + db::placeholders(f.categoryIds->size()) + ")";
        out.params.assign(f.categoryIds->begin(), f.categoryIds->end());
    } else if (f.counterpartyId) {
        where = "counterparty_id = ?";
        out.params.push_back(*f.counterpartyId);
    } else if (f.accountId) {
        where = "account_id = ?";
        out.params.push_back(*f.accountId);
    } else if (f.fromAt || f.toAt) {
        where = "book_id = ?";
        out.params.push_back(f.bookId);
        if (f.fromAt) {
            where += " AND occurred_at >= ?";
            out.params.push_back(*f.fromAt);
        }
        if (f.toAt) {
            where += " AND occurred_at < ?";
            out.params.push_back(*f.toAt);
        }
    } else {
        return std::nullopt;
    }
    // Rows with deleted_at set are dropped here. The caller still applies the filter's own WHERE
    // to t, so this subquery only narrows the rows and the filter's conditions are kept.
    out.from = " FROM (SELECT rowid AS r FROM \"transaction\" WHERE deleted_at IS NULL AND " +
               where + ") small CROSS JOIN \"transaction\" t ON t.rowid = small.r";
    return out;
}

// Every row of the filter with its sort key, sorted in SQL: exact for any filter, cheap
// for a small set (a selective filter, a search's candidates).
OperationPage sortedPage(const db::Db& db, const TransactionFilter& f, TransactionFilterSql s,
                         const OperationSort& sort, const std::optional<OperationCursor>& after,
                         std::int64_t limit, const std::optional<SmallSet>& small) {
    SortSql key = sortKeySql(db, f, sort.key);
    std::string from = s.from;
    if (small) {
        from = small->from;
        // The small set's parameters go before the filter's, because its subquery sits in FROM,
        // ahead of the WHERE text.
        s.params.insert(s.params.begin(), small->params.begin(), small->params.end());
    }

    host::SqlValues params;
    std::string sql = std::string("SELECT ") + kTransactionColumnsT + ", " + key.key +
                      " AS sort_key" + from + s.where;
    // Binding order: the key's parameters for the select list, then FROM and WHERE, then the
    // cursor's copies.
    append(params, key.params);
    append(params, s.params);
    if (after) {
        const bool desc = sort.dir == SortOrder::Desc;
        // For a descending sort with a cursor of key 500, occurred_at 10 and id "b", this keeps
        // keys below 500 and also key 500 at (11, …) or at (10, "c"). It drops (10, "b") and any
        // earlier tie, because ties were already served ascending.
        sql += " AND " + key.key + (desc ? " <= ?" : " >= ?") + " AND NOT (" + key.key +
               " = ? AND (t.occurred_at, t.id) " + (desc ? "<=" : ">=") + " (?, ?))";
        const host::SqlValue value =
            key.numeric ? host::SqlValue{after->number} : host::SqlValue{after->text};
        append(params, key.params);
        params.push_back(value);
        append(params, key.params);
        params.push_back(value);
        params.push_back(after->occurredAt);
        params.push_back(after->id);
    }
    // Ties go against the chosen direction: newest first when ascending.
    sql += sort.dir == SortOrder::Desc
               ? " ORDER BY sort_key DESC, t.occurred_at ASC, t.id ASC LIMIT ?"
               : " ORDER BY sort_key ASC, t.occurred_at DESC, t.id DESC LIMIT ?";
    params.push_back(limit);

    OperationPage page;
    auto rs = db.all(sql, params);
    for (auto& r : rs.rows) {
        // sort_key is the last selected column; it is popped before the row is decoded.
        host::SqlValue value = r.back();
        r.pop_back();
        page.rows.push_back(transactionFromRow(r));
        // LIMIT caps the rows at `limit`, so this fires only on the final row, and only when the
        // page is full.
        if (static_cast<std::int64_t>(page.rows.size()) == limit) {
            page.next = cursorOf(page.rows.back(), value, key.numeric, false);
        }
    }
    return page;
}

// The filter's own cursor and limit are cleared, so only the page's `after` and `limit` shape the
// result.
TransactionFilter pageFilter(const TransactionFilter& filter) {
    TransactionFilter f = filter;
    f.cursor.reset();
    f.limit.reset();
    f.unbounded = true;
    return f;
}

bool searchingIn(const TransactionFilter& f) {
    return f.search && !f.search->empty();
}

}  // namespace

std::string_view operationColumnId(OperationColumn column) {
    return kColumnIds[static_cast<std::size_t>(column)];
}

std::optional<OperationColumn> parseOperationColumnId(std::string_view id) {
    for (std::size_t i = 0; i < kColumnIds.size(); ++i) {
        if (kColumnIds[i] == id) {
            return static_cast<OperationColumn>(i);
        }
    }
    return std::nullopt;
}

OperationSort sortAfterClick(const OperationSort& current, OperationColumn clicked) {
    if (current.key == clicked) {
        return {clicked, current.dir == SortOrder::Desc ? SortOrder::Asc : SortOrder::Desc};
    }
    const bool numeric = clicked == OperationColumn::Date || clicked == OperationColumn::Amount;
    return {clicked, numeric ? SortOrder::Desc : SortOrder::Asc};
}

OperationPage listOperationsPage(const db::Db& db, const TransactionFilter& filter,
                                 const OperationSort& sort,
                                 const std::optional<OperationCursor>& after, std::int64_t limit) {
    // A negative limit becomes 0, which yields an empty page with no cursor.
    limit = std::max<std::int64_t>(0, limit);
    TransactionFilter f = pageFilter(filter);
    const bool searching = searchingIn(f);

    if (sort.key == OperationColumn::Date) {
        // A search disables the per-category merge; a search goes through listTransactions with
        // the combined filter.
        if (f.categoryIds && f.categoryIds->size() > 1 && !searching) {
            return mergedCategoryPage(db, f, sort.dir, after, limit);
        }
        f.order = sort.dir;
        if (after) {
            f.cursor = TransactionCursor{after->occurredAt, after->id};
        }
        f.limit = limit;
        OperationPage page;
        page.rows = listTransactions(db, f);
        if (static_cast<std::int64_t>(page.rows.size()) == limit && limit > 0) {
            page.next = cursorOf(page.rows.back(), host::SqlValue{}, true, true);
        }
        return page;
    }

    TransactionFilterSql s = transactionFilterSql(db, f, kSearchCandidateLimit);
    if (s.matchesNothing) {
        return {};
    }
    // Search candidates are already a bounded set, so sorting all of them in SQL is exact.
    if (s.fromCandidates) {
        return sortedPage(db, f, std::move(s), sort, after, limit, std::nullopt);
    }
    const bool narrowed = f.accountId || f.categoryIds || f.counterpartyId || f.kind || f.fromAt ||
                          f.toAt || f.importBatchId;
    if (narrowed && !searching) {
        // A filter that leaves few rows: sorting them beats walking the whole book in the
        // column's order looking for them. The count is cheap here (derived totals).
        const std::int64_t n = countTransactions(db, f);
        // With no matching rows, the filter's SQL is never run.
        if (n == 0) {
            return {};
        }
        if (n <= kSmallSetRows) {
            return sortedPage(db, f, std::move(s), sort, after, limit, smallSetSource(f));
        }
    }
    // Amount has no index walk. textOrderPage also returns none whenever its indexes or the
    // filter's status rule the walk out, and then the full sort is used.
    if (sort.key != OperationColumn::Amount) {
        if (auto page = textOrderPage(db, f, s, sort, after, limit)) {
            return std::move(*page);
        }
    }
    return sortedPage(db, f, std::move(s), sort, after, limit, std::nullopt);
}

OperationPage listOperationsPageSortingAll(const db::Db& db, const TransactionFilter& filter,
                                           const OperationSort& sort,
                                           const std::optional<OperationCursor>& after,
                                           std::int64_t limit) {
    limit = std::max<std::int64_t>(0, limit);
    const TransactionFilter f = pageFilter(filter);
    // The date order has only one path here, so delegating gives the same rows.
    if (sort.key == OperationColumn::Date) {
        return listOperationsPage(db, f, sort, after, limit);
    }
    TransactionFilterSql s = transactionFilterSql(db, f, kSearchCandidateLimit);
    if (s.matchesNothing) {
        return {};
    }
    return sortedPage(db, f, std::move(s), sort, after, limit, std::nullopt);
}

}  // namespace zorvik::ledger
