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

// `units` in `scale` (1 000 or 1 000 000): below ten with one decimal ("2,5", "1" for a
// whole one), from ten on to the nearest integer.
std::string scaled(Lang lang, unsigned __int128 units, unsigned __int128 scale) {
    const unsigned __int128 tenths = roundedDiv(units, scale / 10);
    if (tenths >= 100) {
        return digits(roundedDiv(units, scale));
    }
    std::string out = digits(tenths / 10);
    if (tenths % 10 != 0) {
        out += text(lang, "number.decimalMark") + digits(tenths % 10);
    }
    return out;
}

}  // namespace

std::string compactAmount(Lang lang, std::int64_t minor) {
    const __int128 signedMinor = minor;
    const unsigned __int128 magnitude =
        static_cast<unsigned __int128>(signedMinor < 0 ? -signedMinor : signedMinor);
    const unsigned __int128 units = roundedDiv(magnitude, 100);
    if (units < 1000) {
        return digits(units);
    }
    // 999 600 rounds to a thousand thousands: the millions take over from there.
    if (roundedDiv(units, 1000) < 1000) {
        return text(lang, "number.compact.thousands", {{"value", scaled(lang, units, 1000)}});
    }
    return text(lang, "number.compact.millions", {{"value", scaled(lang, units, 1'000'000)}});
}

}  // namespace zorvik::insights
