// The one bound every write that adds money keeps, and the sums that never fail: all
// amounts a book holds, taken without their signs, fit in int64 together — so every
// balance and every total a screen adds up from them fits as well.
#pragma once

#include <cstdint>
#include <string>

#include "db/query.h"

namespace zorvik::ledger {

// Guards a write that adds `addedGross` to the book's gross: a guard statement put at the
// front of `batch` refuses it (AmountOverflowError) when the gross read under the batch's
// write lock plus `addedGross` would leave the int64 range, so two writers that each fit
// alone can never both pass. Nothing is added when the write adds nothing; a write that
// adds more than the whole range is refused at once.
void guardBookGross(db::StatementList& batch, const db::Db& db, const std::string& bookId,
                    __int128 addedGross);

// |amount| without the INT64_MIN trap.
inline __int128 magnitude(std::int64_t amount) {
    return amount < 0 ? -static_cast<__int128>(amount) : static_cast<__int128>(amount);
}

// The nearest int64: a read shows the limit rather than fail on a stored book.
inline std::int64_t saturateToInt64(__int128 v) {
    if (v > INT64_MAX) {
        return INT64_MAX;
    }
    if (v < INT64_MIN) {
        return INT64_MIN;
    }
    return static_cast<std::int64_t>(v);
}

// SQL aggregates of an integer expression that cannot overflow inside SQLite: the high
// and the low 32 bits are summed apart (each fits for up to 2^31 rows) and joined by
// joinSplitSum. `expr` is a fixed column expression, never input.
std::string splitSumColumns(const std::string& expr);
__int128 joinSplitSum(std::int64_t highSum, std::int64_t lowSum);

}  // namespace zorvik::ledger
