#include "insights/compact_amount.h"

namespace zorvik::insights {

namespace {

// n / d to the nearest integer, halves up; both positive.
unsigned __int128 roundedDiv(unsigned __int128 n, unsigned __int128 d) {
    return (n + d / 2) / d;
}

std::string digits(unsigned __int128 v) {
    std::string out;
    do {
        out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return out;
}

}  // namespace

std::string compactAmount(Lang lang, std::int64_t minor) {
    const __int128 signedMinor = minor;
    const unsigned __int128 magnitude =
        static_cast<unsigned __int128>(signedMinor < 0 ? -signedMinor : signedMinor);
    const unsigned __int128 units = roundedDiv(magnitude, 100);
    // 999 999,6 thousand rounds to a million: the millions take over from there.
    if (units >= 1'000'000 || roundedDiv(units, 1000) >= 1000) {
        const unsigned __int128 tenths = roundedDiv(units, 100'000);
        std::string number = digits(tenths / 10);
        if (tenths < 100) {
            number += text(lang, "number.decimalMark") + digits(tenths % 10);
        } else {
            number = digits(roundedDiv(units, 1'000'000));
        }
        return text(lang, "number.compact.millions", {{"value", number}});
    }
    if (units >= 1000) {
        return text(lang, "number.compact.thousands", {{"value", digits(roundedDiv(units, 1000))}});
    }
    return digits(units);
}

}  // namespace zorvik::insights
