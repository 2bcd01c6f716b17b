#include "ledger/operations_text_order.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "db/local_layer.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

// One operation with the text it sorts by.
struct Keyed {
    std::string key;
    Transaction row;
};

// ё sorts beside е, exactly as replace() in the statements folds it.
std::string folded(std::string text) {
    static const std::string yo = "ё";
    static const std::string ye = "е";
    for (auto p = text.find(yo); p != std::string::npos; p = text.find(yo, p + ye.size())) {
        text.replace(p, yo.size(), ye);
    }
    return text;
}

// Equal keys go against the chosen direction: descending shows the oldest first.
bool tieBefore(const Transaction& a, const Transaction& b, bool desc) {
    const auto ta = std::tie(a.occurredAt, a.id);
    const auto tb = std::tie(b.occurredAt, b.id);
    return desc ? ta < tb : tb < ta;
}

// Texts compare byte by byte, as SQLite's BINARY collation does.
bool keyedBefore(const Keyed& a, const Keyed& b, bool desc) {
    const int c = a.key.compare(b.key);
    if (c != 0) {
        return desc ? c > 0 : c < 0;
    }
    return tieBefore(a.row, b.row, desc);
}

std::string tieOrder(bool desc) {
    return desc ? " ORDER BY t.occurred_at ASC, t.id ASC"
                : " ORDER BY t.occurred_at DESC, t.id DESC";
}

// Rows after the cursor's row among rows of the same key.
void appendTieCursor(std::string& sql, host::SqlValues& params, bool desc,
                     const OperationCursor& c) {
    sql += desc ? " AND t.occurred_at >= ? AND (t.occurred_at, t.id) > (?, ?)"
                : " AND t.occurred_at <= ? AND (t.occurred_at, t.id) < (?, ?)";
    params.push_back(c.occurredAt);
    params.push_back(c.occurredAt);
    params.push_back(c.id);
}

// What every statement of one page shares.
struct Walk {
    const db::Db& db;
    const TransactionFilterSql& filter;
    bool desc;
    const std::optional<OperationCursor>& after;
    std::int64_t limit;
};

// How the operations of one named row (or of none) are read in date order: `column`
// equal to the id by `index`, or NULL by `nullIndex`; `extra` repeats the conditions of
// a partial index in the words its definition uses, so the planner may take it.
struct EntityIndexes {
    const char* column;
    const char* index;
    const char* nullIndex;
    std::string extra;
};

// Operations whose key is one text: one or more named rows (none stands for the rows
// that name nothing).
struct Group {
    std::string key;
    std::vector<std::optional<std::string>> ids;
};

std::vector<Transaction> sourceRows(const Walk& w, const EntityIndexes& e,
                                    const std::optional<std::string>& id, bool atCursor,
                                    std::int64_t limit) {
    std::string sql = std::string("SELECT ") + kTransactionColumnsT + " FROM \"transaction\" t " +
                      "INDEXED BY " + (id ? e.index : e.nullIndex) + w.filter.where + e.extra;
    host::SqlValues params = w.filter.params;
    if (id) {
        sql += std::string(" AND ") + e.column + " = ?";
        params.push_back(*id);
    } else {
        sql += std::string(" AND ") + e.column + " IS NULL";
    }
    if (atCursor) {
        appendTieCursor(sql, params, w.desc, *w.after);
    }
    sql += tieOrder(w.desc) + " LIMIT ?";
    params.push_back(limit);
    std::vector<Transaction> out;
    for (const auto& r : w.db.all(sql, params).rows) {
        out.push_back(transactionFromRow(r));
    }
    return out;
}

// `groups` in key order: each group's rows in date order until the page is full. A
// group costs one probe when the filter leaves nothing in it.
std::vector<Keyed> walkGroups(const Walk& w, const EntityIndexes& e,
                              const std::vector<Group>& groups) {
    std::vector<Keyed> out;
    for (const auto& g : groups) {
        const auto room = w.limit - static_cast<std::int64_t>(out.size());
        if (room <= 0) {
            break;
        }
        bool atCursor = false;
        if (w.after) {
            const int c = g.key.compare(w.after->text);
            if (c == 0) {
                atCursor = true;
            } else if (w.desc ? c > 0 : c < 0) {
                continue;
            }
        }
        std::vector<Transaction> rows;
        for (const auto& id : g.ids) {
            auto part = sourceRows(w, e, id, atCursor, room);
            rows.insert(rows.end(), std::make_move_iterator(part.begin()),
                        std::make_move_iterator(part.end()));
        }
        if (g.ids.size() > 1) {
            std::sort(rows.begin(), rows.end(), [&](const Transaction& a, const Transaction& b) {
                return tieBefore(a, b, w.desc);
            });
            if (static_cast<std::int64_t>(rows.size()) > room) {
                rows.resize(static_cast<std::size_t>(room));
            }
        }
        for (auto& r : rows) {
            out.push_back({g.key, std::move(r)});
        }
    }
    return out;
}

// The rows `index` holds in the order of the description key (kSortTextKey), after the
// cursor: the rest of the cursor's text first, then the texts beyond it.
std::vector<Keyed> walkTextIndex(const Walk& w, const char* index, const std::string& extra) {
    const std::string key = db::kSortTextKey;
    const std::string head = std::string("SELECT ") + kTransactionColumnsT + ", " + key +
                             " FROM \"transaction\" t INDEXED BY " + index + w.filter.where + extra;
    std::vector<Keyed> out;
    auto read = [&](const std::string& sql, host::SqlValues params) {
        params.push_back(w.limit - static_cast<std::int64_t>(out.size()));
        for (auto& r : w.db.all(sql + " LIMIT ?", params).rows) {
            std::string text = host::asText(r.back());
            r.pop_back();
            out.push_back({std::move(text), transactionFromRow(r)});
        }
    };
    if (w.after) {
        std::string sql = head + " AND " + key + " = ?";
        host::SqlValues params = w.filter.params;
        params.push_back(w.after->text);
        appendTieCursor(sql, params, w.desc, *w.after);
        read(sql + tieOrder(w.desc), params);
    }
    if (static_cast<std::int64_t>(out.size()) < w.limit) {
        std::string sql = head;
        host::SqlValues params = w.filter.params;
        if (w.after) {
            sql += " AND " + key + (w.desc ? " < ?" : " > ?");
            params.push_back(w.after->text);
        }
        sql += w.desc ? " ORDER BY " + key + " DESC, t.occurred_at ASC, t.id ASC"
                      : " ORDER BY " + key + " ASC, t.occurred_at DESC, t.id DESC";
        read(sql, params);
    }
    return out;
}

// Live operations of all time per key of `dim` under the filter's status and kind: a
// named row without any is never probed.
std::map<std::string, std::int64_t> allTimeCounts(const db::Db& db, const TransactionFilter& f,
                                                  db::TotalsDim dim) {
    std::string sql =
        "SELECT value, sum(cnt) FROM local_tx_total WHERE book_id = ? AND grain = 0 AND dim = ? "
        "AND period = 0";
    host::SqlValues params{f.bookId, static_cast<std::int64_t>(dim)};
    if (f.status != "all") {
        sql += " AND status = ?";
        params.push_back(f.status);
    }
    if (f.kind) {
        sql += " AND kind = ?";
        params.push_back(*f.kind);
    }
    std::map<std::string, std::int64_t> out;
    for (const auto& r : db.all(sql + " GROUP BY value", params).rows) {
        out[host::asText(r[0])] = host::asInt(r[1]);
    }
    return out;
}

struct Named {
    std::string id;
    std::string key;
};

std::vector<Named> namedRows(const db::Db& db, const std::string& table,
                             const TransactionFilter& f) {
    std::vector<Named> out;
    if (table == "account") {
        // Account names have no stored normal form.
        for (const auto& r :
             db.all("SELECT id, name FROM account WHERE book_id = ?", {f.bookId}).rows) {
            out.push_back(
                {host::asText(r[0]), folded(normalizeSearchText(trimText(host::asText(r[1]))))});
        }
        return out;
    }
    for (const auto& r :
         db.all("SELECT id, coalesce(name_norm, '') FROM " + table + " WHERE book_id = ?",
                {f.bookId})
             .rows) {
        out.push_back({host::asText(r[0]), folded(host::asText(r[1]))});
    }
    return out;
}

bool anyEmptyKey(const std::vector<Named>& named) {
    return std::any_of(named.begin(), named.end(), [](const Named& n) { return n.key.empty(); });
}

// The named rows with operations under the filter, grouped by key in the page's order;
// rows naming nothing join the empty key when `withoutCount` is above zero. None when an
// operation names a row of another book (its key would be empty, and no walk finds it).
// `only` keeps one named row: the filter's own.
std::optional<std::vector<Group>> groupsOf(const std::vector<Named>& named,
                                           const std::map<std::string, std::int64_t>& counts,
                                           std::int64_t withoutCount,
                                           const std::optional<std::vector<std::string>>& only,
                                           bool desc) {
    std::map<std::string, const Named*> byId;
    for (const auto& n : named) {
        byId[n.id] = &n;
    }
    for (const auto& [id, count] : counts) {
        if (count > 0 && !byId.count(id)) {
            return std::nullopt;
        }
    }
    std::map<std::string, Group> byKey;
    for (const auto& n : named) {
        auto c = counts.find(n.id);
        if (c == counts.end() || c->second <= 0) {
            continue;
        }
        if (only && std::find(only->begin(), only->end(), n.id) == only->end()) {
            continue;
        }
        auto& g = byKey[n.key];
        g.key = n.key;
        g.ids.push_back(n.id);
    }
    if (withoutCount > 0) {
        auto& g = byKey[""];
        g.ids.push_back(std::nullopt);
    }
    std::vector<Group> out;
    for (auto& [key, g] : byKey) {
        out.push_back(std::move(g));
    }
    if (desc) {
        std::reverse(out.begin(), out.end());
    }
    return out;
}

std::int64_t sumOf(const std::map<std::string, std::int64_t>& counts) {
    std::int64_t n = 0;
    for (const auto& [id, count] : counts) {
        n += count;
    }
    return n;
}

std::optional<std::vector<std::string>> onlyOne(const std::optional<std::string>& id) {
    if (!id) {
        return std::nullopt;
    }
    return std::vector{*id};
}

// The counterparty index of the local layer holds completed operations only.
EntityIndexes counterpartyIndexes() {
    return {"t.counterparty_id", "local_idx_tx_cp_last", "local_idx_tx_no_cp",
            " AND t.status = 'completed'"};
}

std::optional<std::vector<Keyed>> counterpartyOrder(const Walk& w, const TransactionFilter& f) {
    if (f.status != "completed") {
        return std::nullopt;
    }
    const auto counts = allTimeCounts(w.db, f, db::TotalsDim::Counterparty);
    const auto book = allTimeCounts(w.db, f, db::TotalsDim::Book);
    const std::int64_t without = f.counterpartyId ? 0 : sumOf(book) - sumOf(counts);
    auto groups = groupsOf(namedRows(w.db, "counterparty", f), counts, without,
                           onlyOne(f.counterpartyId), w.desc);
    if (!groups) {
        return std::nullopt;
    }
    return walkGroups(w, counterpartyIndexes(), *groups);
}

std::optional<std::vector<Keyed>> accountOrder(const Walk& w, const TransactionFilter& f) {
    const auto counts = allTimeCounts(w.db, f, db::TotalsDim::Account);
    auto groups = groupsOf(namedRows(w.db, "account", f), counts, 0, onlyOne(f.accountId), w.desc);
    if (!groups) {
        return std::nullopt;
    }
    return walkGroups(w, {"t.account_id", "idx_tx_account_occurred", "", ""}, *groups);
}

// Counterparty name, else category name, else the description: three disjoint streams,
// each in key order, merged.
std::optional<std::vector<Keyed>> descriptionOrder(const Walk& w, const TransactionFilter& f) {
    if (f.status != "completed") {
        return std::nullopt;
    }
    const auto counterparties = namedRows(w.db, "counterparty", f);
    const auto categories = namedRows(w.db, "category", f);
    // An empty name passes its rows on to the next name, which no index here follows.
    if (anyEmptyKey(counterparties) || anyEmptyKey(categories)) {
        return std::nullopt;
    }
    auto byCounterparty =
        groupsOf(counterparties, allTimeCounts(w.db, f, db::TotalsDim::Counterparty), 0,
                 onlyOne(f.counterpartyId), w.desc);
    auto byCategory = groupsOf(categories, allTimeCounts(w.db, f, db::TotalsDim::Category), 0,
                               f.categoryIds, w.desc);
    if (!byCounterparty || !byCategory) {
        return std::nullopt;
    }
    std::vector<Keyed> rows = walkGroups(w, counterpartyIndexes(), *byCounterparty);
    if (!f.counterpartyId) {
        auto more = walkGroups(
            w,
            {"t.category_id", "local_idx_tx_no_cp_category", "", " AND t.counterparty_id IS NULL"},
            *byCategory);
        rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
        if (!f.categoryIds) {
            more = walkTextIndex(w, "local_idx_tx_bare_text",
                                 " AND t.counterparty_id IS NULL AND t.category_id IS NULL");
            rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                        std::make_move_iterator(more.end()));
        }
    }
    std::sort(rows.begin(), rows.end(),
              [&](const Keyed& a, const Keyed& b) { return keyedBefore(a, b, w.desc); });
    if (static_cast<std::int64_t>(rows.size()) > w.limit) {
        rows.resize(static_cast<std::size_t>(w.limit));
    }
    return rows;
}

}  // namespace

std::optional<OperationPage> textOrderPage(const db::Db& db, const TransactionFilter& f,
                                           const TransactionFilterSql& s, const OperationSort& sort,
                                           const std::optional<OperationCursor>& after,
                                           std::int64_t limit) {
    if (s.fromCandidates || !db::localLayerReady(db) || !db::localSortIndexesPresent(db)) {
        return std::nullopt;
    }
    const Walk w{db, s, sort.dir == SortOrder::Desc, after, limit};
    std::optional<std::vector<Keyed>> rows;
    switch (sort.key) {
        case OperationColumn::Name:
            // The index orders by text within one status.
            if (f.status == "all") {
                return std::nullopt;
            }
            rows = walkTextIndex(w, "local_idx_tx_text", "");
            break;
        case OperationColumn::Counterparty:
            rows = counterpartyOrder(w, f);
            break;
        case OperationColumn::Account:
            rows = accountOrder(w, f);
            break;
        case OperationColumn::Description:
            rows = descriptionOrder(w, f);
            break;
        default:
            return std::nullopt;
    }
    if (!rows) {
        return std::nullopt;
    }
    OperationPage page;
    for (auto& k : *rows) {
        page.rows.push_back(std::move(k.row));
    }
    if (limit > 0 && static_cast<std::int64_t>(rows->size()) == limit) {
        const Keyed& last = rows->back();
        page.next = OperationCursor{0, last.key, page.rows.back().occurredAt, page.rows.back().id};
    }
    return page;
}

}  // namespace zorvik::ledger
