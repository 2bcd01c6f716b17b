#include "ledger/amount_limits.h"

#include <fmt/format.h>

#include "db/local_layer.h"
#include "host/sql_value.h"
#include "ledger/exchange_rate.h"

namespace zorvik::ledger {

std::string splitSumColumns(const std::string& expr) {
    // SQLite shifts negative numbers arithmetically, so high·2^32 + low is the value.
    return "coalesce(sum((" + expr + ") >> 32), 0), coalesce(sum((" + expr + ") & 4294967295), 0)";
}

__int128 joinSplitSum(std::int64_t highSum, std::int64_t lowSum) {
    return static_cast<__int128>(highSum) * (static_cast<__int128>(1) << 32) +
           static_cast<__int128>(lowSum);
}

namespace {

const char* const kOverflowText =
    "Сумма слишком велика: остатки и итоги книги вышли бы за пределы допустимого "
    "диапазона. Операция не сохранена.";

// The sums of the high and of the low 32 bits of `expr` over `from`, as scalar subqueries.
struct SplitSums {
    std::string high;
    std::string low;
};
SplitSums splitSums(const std::string& expr, const std::string& from) {
    return {fmt::format("(SELECT coalesce(sum(({}) >> 32), 0) {})", expr, from),
            fmt::format("(SELECT coalesce(sum(({}) & 4294967295), 0) {})", expr, from)};
}

// Gives the refusal text (?2) when the book's gross (?1) plus the added gross, split into
// its high (?3) and low (?4) 32 bits, leaves int64. The gross is carried as high and low
// sums: with the low part's carry moved up, the total fits exactly when the high part is
// below 2^31. Magnitudes: -(v + 1) is |v| − 1 for a negative v, and the negatives add the
// ones back.
std::string grossGuardSql(bool layerReady) {
    const std::string magnitude = "CASE WHEN v >= 0 THEN v ELSE -(v + 1) END";
    const std::string accounts =
        "FROM (SELECT initial_balance_minor AS v FROM account WHERE book_id = ?1 AND "
        "deleted_at IS NULL)";
    std::string high;
    std::string low;
    auto add = [&](const SplitSums& sums, const char* sign) {
        high += fmt::format(" {} {}", sign, sums.high);
        low += fmt::format(" {} {}", sign, sums.low);
    };
    if (layerReady) {
        // The derived all-time totals keep positive and negative parts apart; a sum stored
        // as a real (an older file, beyond int64) counts as its nearest integer.
        auto whole = [](const char* c) {
            return fmt::format(
                "CASE WHEN typeof({0}) = 'integer' THEN {0} ELSE CAST(round({0}) AS INTEGER) END",
                c);
        };
        const std::string derived =
            "FROM local_tx_total WHERE book_id = ?1 AND grain = 0 AND dim = 0 AND cnt != 0";
        add(splitSums(whole("pos_sum"), derived), "+");
        add(splitSums(whole("neg_sum"), derived), "-");
    } else {
        const std::string operations =
            "FROM (SELECT amount_minor AS v FROM \"transaction\" WHERE book_id = ?1 AND "
            "deleted_at IS NULL)";
        add(splitSums(magnitude, operations), "+");
        low += " + (SELECT coalesce(sum(v < 0), 0) " + operations + ")";
    }
    add(splitSums(magnitude, accounts), "+");
    low += " + (SELECT coalesce(sum(v < 0), 0) " + accounts + ")";
    return fmt::format(
        "SELECT ?2 FROM (SELECT ({}) + ?3 AS h, ({}) + ?4 AS l) WHERE h + (l >> 32) > 2147483647",
        high, low);
}

}  // namespace

void guardBookGross(db::StatementList& batch, const db::Db& db, const std::string& bookId,
                    __int128 addedGross) {
    if (addedGross <= 0) {
        return;
    }
    if (addedGross > INT64_MAX) {
        throw AmountOverflowError(kOverflowText);
    }
    static const std::string withLayer = grossGuardSql(true);
    static const std::string withoutLayer = grossGuardSql(false);
    const auto added = static_cast<std::int64_t>(addedGross);
    batch.insert(batch.begin(),
                 db::guardStatement<AmountOverflowError>(
                     db::localLayerReady(db) ? withLayer : withoutLayer,
                     {bookId, std::string(kOverflowText), added >> 32, added & 4294967295LL}));
}

}  // namespace zorvik::ledger
