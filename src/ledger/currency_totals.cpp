#include "ledger/currency_totals.h"

#include <limits>

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asText;

// Absent bounds become the extremes, so that the (book_id, occurred_at) index applies
// with one SQL text.
host::SqlValues bookAndRange(const std::string& bookId, const TimeRange& r) {
    return {bookId, r.fromAt.value_or(std::numeric_limits<std::int64_t>::min()),
            r.toAt.value_or(std::numeric_limits<std::int64_t>::max())};
}

#define LIVE_COMPLETED_IN_RANGE                                                         \
    "book_id = ? AND deleted_at IS NULL AND status = 'completed' AND occurred_at >= ? " \
    "AND occurred_at < ?"

}  // namespace

std::vector<CurrencyFlowTotals> flowTotalsByCurrency(const db::Db& db, const std::string& bookId,
                                                     const TimeRange& range) {
    static const std::string sql =
        "SELECT currency, "
        "coalesce(sum(CASE WHEN kind != 'transfer' AND amount_minor > 0 THEN amount_minor END), "
        "0), "
        "coalesce(sum(CASE WHEN kind != 'transfer' AND amount_minor < 0 THEN -amount_minor END), "
        "0), "
        "coalesce(sum(CASE WHEN kind = 'transfer' AND amount_minor > 0 THEN amount_minor END), 0), "
        "coalesce(sum(CASE WHEN kind = 'transfer' AND amount_minor < 0 THEN -amount_minor END), 0) "
        "FROM \"transaction\" WHERE " LIVE_COMPLETED_IN_RANGE
        " GROUP BY currency ORDER BY currency";
    std::vector<CurrencyFlowTotals> out;
    for (const auto& r : db.all(sql, bookAndRange(bookId, range)).rows) {
        out.push_back({asText(r[0]), asInt(r[1]), asInt(r[2]), asInt(r[3]), asInt(r[4])});
    }
    return out;
}

std::vector<CategoryCurrencySum> sumByCategoryAndCurrency(const db::Db& db,
                                                          const std::string& bookId,
                                                          const TimeRange& range) {
    static const std::string sql =
        "SELECT category_id, currency, count(*), sum(amount_minor) FROM \"transaction\" "
        "WHERE " LIVE_COMPLETED_IN_RANGE
        " AND category_id IS NOT NULL GROUP BY category_id, currency";
    std::vector<CategoryCurrencySum> out;
    for (const auto& r : db.all(sql, bookAndRange(bookId, range)).rows) {
        out.push_back({asText(r[0]), asText(r[1]), asInt(r[2]), asInt(r[3])});
    }
    return out;
}

std::vector<CounterpartyCurrencySum> sumByCounterpartyAndCurrency(const db::Db& db,
                                                                  const std::string& bookId,
                                                                  const TimeRange& range) {
    static const std::string sql =
        "SELECT counterparty_id, currency, "
        "coalesce(sum(CASE WHEN amount_minor > 0 THEN amount_minor END), 0), "
        "coalesce(sum(CASE WHEN amount_minor < 0 THEN amount_minor END), 0) "
        "FROM \"transaction\" WHERE " LIVE_COMPLETED_IN_RANGE
        " AND counterparty_id IS NOT NULL GROUP BY counterparty_id, currency";
    std::vector<CounterpartyCurrencySum> out;
    for (const auto& r : db.all(sql, bookAndRange(bookId, range)).rows) {
        out.push_back({asText(r[0]), asText(r[1]), asInt(r[2]), asInt(r[3])});
    }
    return out;
}

}  // namespace zorvik::ledger
