// The Russian plural rule the screen texts follow: one (1, 21, 101…), few (2–4, 22–24…),
// many (0, 5–20, 25…); 11–14 always take the many form.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvik::ledger {

inline std::string_view russianPlural(std::int64_t n, std::string_view one, std::string_view few,
                                      std::string_view many) {
    const std::int64_t abs = n < 0 ? -(n % 100) : n % 100;
    if (abs >= 11 && abs <= 14) {
        return many;
    }
    switch (abs % 10) {
        case 1:
            return one;
        case 2:
        case 3:
        case 4:
            return few;
        default:
            return many;
    }
}

}  // namespace zorvik::ledger
