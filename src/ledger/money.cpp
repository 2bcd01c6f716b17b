#include "ledger/money.h"

#include <limits>

#include "ledger/currency.h"

namespace zorvik::ledger {

namespace {

constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;
constexpr std::string_view kDisplayMinus = "\u2212";
constexpr std::string_view kGroupSeparator = " ";

struct CodePoint {
    char32_t value = kInvalidCodePoint;
    std::size_t length = 1;
};

// Decodes one UTF-8 sequence at `pos`. A malformed byte decodes as one invalid code
// point of length 1, so the callers treat it like any other unexpected character.
CodePoint decodeAt(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        return {b0, 1};
    }
    std::size_t len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return {};
    }
    if (pos + len > s.size()) {
        return {};
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            return {};
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {};
    }
    return {cp, len};
}

// The whitespace a pasted amount may carry: ASCII blanks and line breaks, the no-break
// spaces other programs group thousands with, and the other Unicode space separators.
bool isMoneyWhitespace(char32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

std::uint64_t powerOfTen(int exponent) {
    std::uint64_t p = 1;
    for (int i = 0; i < exponent; ++i) {
        p *= 10;
    }
    return p;
}

void checkMinorUnit(const char* function, int minorUnit) {
    if (minorUnit < 0 || minorUnit > kMaxMinorUnit) {
        throw Error(std::string(function) + ": minor_unit должен быть от 0 до " +
                    std::to_string(kMaxMinorUnit) + ", получено " + std::to_string(minorUnit));
    }
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// The magnitude of an int64 without the undefined negation of its smallest value.
std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

std::string decimalDigits(unsigned __int128 v) {
    if (v == 0) {
        return "0";
    }
    std::string digits;
    while (v > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return digits;
}

std::string groupThousands(const std::string& digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            out += kGroupSeparator;
        }
        out += digits[i];
    }
    return out;
}

// Grouped whole units with the display minus: the common tail of formatMoneyWhole.
std::string formatGroupedInteger(__int128 v) {
    const bool negative = v < 0;
    const unsigned __int128 mag =
        negative ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    std::string out = negative ? std::string(kDisplayMinus) : std::string();
    out += groupThousands(decimalDigits(mag));
    return out;
}

// `tenths` as "123.4" followed by the suffix.
std::string formatTenths(__int128 tenths, const char* suffix) {
    std::string out = decimalDigits(static_cast<unsigned __int128>(tenths / 10));
    out += '.';
    out += static_cast<char>('0' + static_cast<int>(tenths % 10));
    out += suffix;
    return out;
}

}  // namespace

std::string_view trimMoneyWhitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint cp = decodeAt(text, begin);
        if (!isMoneyWhitespace(cp.value)) {
            break;
        }
        begin += cp.length;
    }
    // Walk forward to find where the trailing run of whitespace starts: UTF-8 cannot be
    // decoded backwards reliably when it is malformed.
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        const CodePoint cp = decodeAt(text, pos);
        pos += cp.length;
        if (!isMoneyWhitespace(cp.value)) {
            end = pos;
        }
    }
    return text.substr(begin, end - begin);
}

__int128 divideRoundingHalfUp(__int128 n, __int128 d) {
    __int128 q = n / d;
    __int128 r = n % d;
    if (r < 0) {
        q -= 1;
        r += d;
    }
    // r ≥ d/2 without computing 2r, which could overflow for a large divisor.
    if (r >= d - r) {
        q += 1;
    }
    return q;
}

std::int64_t parseMoney(std::string_view text, int minorUnit) {
    checkMinorUnit("parseMoney", minorUnit);

    std::string s;
    s.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const CodePoint cp = decodeAt(text, pos);
        if (!isMoneyWhitespace(cp.value)) {
            s.append(text.substr(pos, cp.length));
        }
        pos += cp.length;
    }

    std::size_t dots = 0;
    std::size_t commas = 0;
    for (char c : s) {
        dots += c == '.';
        commas += c == ',';
    }
    if (dots > 0 && commas > 0) {
        throw MoneyParseError("Неоднозначный десятичный разделитель: " + quoted(text));
    }
    if (dots > 1 || commas > 1) {
        throw MoneyParseError("Несколько разделителей: " + quoted(text));
    }

    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t intBegin = i;
    while (i < s.size() && isAsciiDigit(s[i])) {
        ++i;
    }
    const std::size_t intEnd = i;
    std::size_t fracBegin = i;
    std::size_t fracEnd = i;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        fracBegin = ++i;
        while (i < s.size() && isAsciiDigit(s[i])) {
            ++i;
        }
        fracEnd = i;
        if (fracEnd == fracBegin) {
            i = std::string::npos;  // "1." is not a number
        }
    }
    if (intEnd == intBegin || i != s.size()) {
        throw MoneyParseError("Не число: " + quoted(text));
    }

    const std::size_t fracDigits = fracEnd - fracBegin;
    if (fracDigits > static_cast<std::size_t>(minorUnit)) {
        throw MoneyParseError("Слишком много знаков после запятой: " + quoted(text) +
                              " для minor_unit=" + std::to_string(minorUnit));
    }

    // Any integer part above 2^63 already fails the range check below, so reading stops
    // there and the 128-bit accumulator never overflows, however many digits were typed.
    constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(1) << 63;
    unsigned __int128 integerPart = 0;
    for (std::size_t k = intBegin; k < intEnd; ++k) {
        integerPart = integerPart * 10 + static_cast<unsigned>(s[k] - '0');
        if (integerPart > kLimit) {
            throw MoneyParseError("Переполнение: " + quoted(text));
        }
    }
    unsigned __int128 fraction = 0;
    for (std::size_t k = fracBegin; k < fracEnd; ++k) {
        fraction = fraction * 10 + static_cast<unsigned>(s[k] - '0');
    }
    fraction *= powerOfTen(minorUnit - static_cast<int>(fracDigits));

    const unsigned __int128 total = integerPart * powerOfTen(minorUnit) + fraction;
    const unsigned __int128 allowed = negative ? kLimit : kLimit - 1;
    if (total > allowed) {
        throw MoneyParseError("Переполнение: " + quoted(text));
    }
    if (negative) {
        return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(total));
    }
    return static_cast<std::int64_t>(total);
}

std::string toDecimalString(std::int64_t minor, int minorUnit) {
    checkMinorUnit("toDecimalString", minorUnit);
    const std::uint64_t scale = powerOfTen(minorUnit);
    const std::uint64_t mag = magnitude(minor);
    std::string out = minor < 0 ? "-" : "";
    out += std::to_string(mag / scale);
    if (minorUnit > 0) {
        std::string fraction = std::to_string(mag % scale);
        out += '.';
        out.append(static_cast<std::size_t>(minorUnit) - fraction.size(), '0');
        out += fraction;
    }
    return out;
}

std::string formatMoney(std::int64_t minor) {
    const std::uint64_t mag = magnitude(minor);
    const std::uint64_t fraction = mag % 100;
    std::string out = minor < 0 ? std::string(kDisplayMinus) : std::string();
    out += groupThousands(std::to_string(mag / 100));
    out += ',';
    out += static_cast<char>('0' + fraction / 10);
    out += static_cast<char>('0' + fraction % 10);
    return out;
}

std::string formatMoneyWithSymbol(std::int64_t minor, std::string_view currencyCode) {
    return formatMoney(minor) + " " + currencySymbol(currencyCode);
}

std::string formatMoneyWhole(std::int64_t minor) {
    // The size is rounded and the sign put back, so that a balance of −1 250,50 and an
    // expense of 1 250,50 shown with a "−" read the same "1 251".
    const __int128 v = minor;
    const __int128 units = ((v < 0 ? -v : v) + 50) / 100;
    return formatGroupedInteger(v < 0 ? -units : units);
}

std::string formatMoneyCompact(std::int64_t minor) {
    const __int128 units = divideRoundingHalfUp(minor, 100);
    if (units >= 1'000'000) {
        return formatTenths(divideRoundingHalfUp(units, 100'000), "M");
    }
    if (units >= 1'000) {
        return formatTenths(divideRoundingHalfUp(units, 100), "k");
    }
    // Below a thousand units the value fits an int64 comfortably.
    return std::to_string(static_cast<std::int64_t>(units));
}

std::string filterAmountInput(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    bool onlySpacesSoFar = true;
    bool onlySpacesAndSignSoFar = true;
    bool separatorPassed = false;

    const auto passSeparator = [&](std::string_view separator) {
        if (onlySpacesAndSignSoFar) {
            out += '0';
        }
        out += separator;
        separatorPassed = true;
        onlySpacesSoFar = false;
        onlySpacesAndSignSoFar = false;
    };

    for (std::size_t pos = 0; pos < text.size();) {
        const CodePoint cp = decodeAt(text, pos);
        const std::string_view bytes = text.substr(pos, cp.length);
        pos += cp.length;

        if (cp.value == U' ' || cp.value == 0xA0 || cp.value == 0x202F) {
            out += bytes;
        } else if (cp.value == U'+' || cp.value == U'-' || cp.value == 0x2212) {
            // The display minus comes back when a formatted amount is pasted; the parser
            // reads only the ASCII signs, so it is written as "-". A sign anywhere but in
            // front is dropped rather than read as a decimal separator.
            if (onlySpacesSoFar) {
                out += cp.value == U'+' ? '+' : '-';
                onlySpacesSoFar = false;
            }
        } else if (cp.value >= U'0' && cp.value <= U'9') {
            out += bytes;
            onlySpacesSoFar = false;
            onlySpacesAndSignSoFar = false;
        } else if (cp.value == U',' || cp.value == U'.') {
            if (!separatorPassed) {
                passSeparator(bytes);
            }
        } else if (cp.value == U'ю' || cp.value == U'б' || cp.value == U'Ю' || cp.value == U'Б') {
            // The period key of a Russian layout types these: a decimal separator meant.
            if (!separatorPassed) {
                passSeparator(",");
            }
        } else {
            // Anything else stays as typed, so that "1e5" or "5к" is refused as not a
            // number instead of being saved as 1,5 or 5,00.
            out += bytes;
            onlySpacesSoFar = false;
            onlySpacesAndSignSoFar = false;
        }
    }
    return out;
}

}  // namespace zorvik::ledger
