// Counts as a person reads them.
#pragma once

#include <cstdint>
#include <string>

namespace zorvik::i18n {

// Grouped in threes like the integer part of money: 1234 → "1 234", -1234567 →
// "-1 234 567". Integer arguments named count, shown, total, n, m, operations or more
// are interpolated this way.
std::string formatCount(std::int64_t n);

}  // namespace zorvik::i18n
