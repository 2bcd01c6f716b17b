#include "ledger/transaction_query.h"

#include <charconv>

#include "host/log.h"
#include "ledger/category.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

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
    if (f.search) {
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
            w.params.push_back(pattern);
            w.params.push_back(f.bookId);
            w.params.push_back(pattern);
            w.params.push_back(f.bookId);
            w.params.push_back(pattern);
        }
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
    std::string sql = std::string("SELECT ") + kTransactionColumnsT + " FROM \"transaction\" t" +
                      w.sql +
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

std::int64_t countTransactions(const db::Db& db, const TransactionFilter& f) {
    Where w = buildWhere(f, false);
    if (w.matchesNothing) {
        return 0;
    }
    auto row = db.get("SELECT count(*) FROM \"transaction\" t" + w.sql, w.params);
    return row ? host::asInt(row->at(0)) : 0;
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
