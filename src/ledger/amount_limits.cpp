#include "ledger/amount_limits.h"

#include "host/sql_value.h"
#include "ledger/exchange_rate.h"
#include "ledger/range_totals.h"

namespace zorvik::ledger {

std::string splitSumColumns(const std::string& expr) {
    // SQLite shifts negative numbers arithmetically, so high·2^32 + low is the value.
    return "coalesce(sum((" + expr + ") >> 32), 0), coalesce(sum((" + expr + ") & 4294967295), 0)";
}

__int128 joinSplitSum(std::int64_t highSum, std::int64_t lowSum) {
    return static_cast<__int128>(highSum) * (static_cast<__int128>(1) << 32) +
           static_cast<__int128>(lowSum);
}

__int128 bookGrossMinor(const db::Db& db, const std::string& bookId) {
    // Operations of every status from the derived all-time totals (positive and negative
    // parts are kept apart there), so a write on a large book reads a handful of rows.
    RangeTotalsQuery q;
    q.bookId = bookId;
    q.dim = db::TotalsDim::Book;
    q.statuses = {};
    __int128 gross = 0;
    for (const auto& r : rangeTotals(db, q)) {
        gross += static_cast<__int128>(r.positiveMinor) - static_cast<__int128>(r.negativeMinor);
    }
    // -(v + 1) is |v| − 1 for a negative v and never overflows; the negatives are counted
    // to add the ones back.
    static const std::string sql =
        "SELECT " + splitSumColumns("CASE WHEN v >= 0 THEN v ELSE -(v + 1) END") +
        ", coalesce(sum(v < 0), 0) FROM (SELECT initial_balance_minor AS v FROM account "
        "WHERE book_id = ?1 AND deleted_at IS NULL)";
    const auto row = db.get(sql, {bookId});
    if (row) {
        gross += joinSplitSum(host::asInt(row->at(0)), host::asInt(row->at(1))) +
                 static_cast<__int128>(host::asInt(row->at(2)));
    }
    return gross;
}

void requireBookGrossFits(const db::Db& db, const std::string& bookId, __int128 addedGross) {
    if (addedGross <= 0) {
        return;
    }
    requireGrossFits(bookGrossMinor(db, bookId), addedGross);
}

void requireGrossFits(__int128 bookGross, __int128 addedGross) {
    if (addedGross > 0 && bookGross + addedGross > INT64_MAX) {
        throw AmountOverflowError(
            "Сумма слишком велика: остатки и итоги книги вышли бы за пределы допустимого "
            "диапазона. Операция не сохранена.");
    }
}

}  // namespace zorvik::ledger
