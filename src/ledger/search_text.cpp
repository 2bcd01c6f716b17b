/*
 * UTF-8 helpers behind search and sorting: trimming, lowering, LIKE patterns, keyboard-layout
 * retyping, layout-tolerant matching and a Russian-first comparison. All decoding goes through
 * decodeAt, which reads one code point or marks a single stray byte as invalid, and each public
 * function copies such bytes unchanged instead of failing. lowerCodePoint maps each code point to
 * exactly one code point, so lowering never changes the code-point count. Collation builds three
 * weights per character in weightsOf, and compareRussianCollation compares them level by level.
 */
#include "ledger/search_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "base/text_norm.h"

namespace zorvik::ledger {
namespace {

// One decoded character, or one byte that does not start a valid UTF-8 sequence.
struct Decoded {
    char32_t cp = 0;
    // This is the number of bytes to advance. It is 1 for every invalid byte, so decoding resumes
    // at the very next byte.
    std::size_t length = 1;
    bool valid = true;
};

// The caller keeps i < s.size(). Example: bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9 with length
// 2.
Decoded decodeAt(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return {b0, 1, false};
    }
    // A sequence cut off by the end of the text is invalid at its lead byte.
    if (i + len > s.size()) {
        return {b0, 1, false};
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return {b0, 1, false};
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // This rejects overlong forms, values past 0x10FFFF and surrogate halves. For example, C0 80
    // decodes to 0, which is below min 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {b0, 1, false};
    }
    return {cp, len, true};
}

// Callers pass only valid decoded points or lowerCodePoint's results, all at most 0x10FFFF, so
// four bytes always suffice.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Lowers ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals one to one. Everything
// else, small letters included, comes back unchanged.
char32_t lowerCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z') {
        return c + 32;
    }
    if (c < 0xC0) {
        return c;
    }
    // Capitals 0xC0–0xDE sit 32 below their small letters. 0xDF lies past this range and falls
    // through unchanged.
    if (c <= 0xDE) {
        return c == 0xD7 ? c : c + 32;  // × is not a letter
    }
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130) {
            return U'i';
        }
        if (c == 0x178) {
            return 0xFF;
        }
        // In these runs each capital is even and its small letter the next odd point, so 0x100
        // becomes 0x101. In the runs below, the capital is odd.
        if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
            return (c % 2 == 0) ? c + 1 : c;
        }
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            return (c % 2 == 1) ? c + 1 : c;
        }
        return c;
    }
    if (c >= 0x386 && c <= 0x3AB) {
        if (c == 0x386) {
            return 0x3AC;
        }
        if (c >= 0x388 && c <= 0x38A) {
            return c + 37;
        }
        if (c == 0x38C) {
            return 0x3CC;
        }
        if (c == 0x38E || c == 0x38F) {
            return c + 63;
        }
        if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) {
            return c + 32;
        }
        return c;
    }
    // 0x400–0x40F lower by +80 and 0x410–0x42F by +32, so 0x410 becomes 0x430.
    if (c >= 0x400 && c <= 0x40F) {
        return c + 80;
    }
    if (c >= 0x410 && c <= 0x42F) {
        return c + 32;
    }
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c == 0x4C0) {
        return 0x4CF;
    }
    if (c >= 0x4C1 && c <= 0x4CE) {
        return (c % 2 == 1) ? c + 1 : c;
    }
    return c;
}

// A stray byte b becomes 0x110000 + b, above every valid code point. It never matches a real
// character, and different stray bytes stay distinct.
std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = decodeAt(s, i);
        // A stray byte stands for itself, kept apart from every real character.
        out.push_back(d.valid ? d.cp : 0x110000 + d.cp);
        i += d.length;
    }
    return out;
}

// The two keyboard layouts, key by key.
constexpr std::u32string_view kLatinKeys = U"qwertyuiop[]asdfghjkl;'zxcvbnm,./`";
// The strings pair by index: the key at index k in one layout types the character at index k in
// the other, so "ghbdtn" retypes to "привет".
constexpr std::u32string_view kRussianKeys = U"йцукенгшщзхъфывапролджэячсмитьбю.ё";
static_assert(kLatinKeys.size() == kRussianKeys.size());

// Reserving twice the size covers a one-byte Latin key becoming a two-byte Cyrillic letter.
// Characters not in from, and invalid bytes, are copied.
std::string retype(std::string_view text, std::u32string_view from, std::u32string_view to) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        if (!d.valid) {
            out += text[i];
            i += 1;
            continue;
        }
        // find() gives the first pairing, which is the one that wins for a key that
        // appears twice.
        auto pos = from.find(d.cp);
        appendUtf8(out, pos == std::u32string_view::npos ? d.cp : to[pos]);
        i += d.length;
    }
    return out;
}

// The index counts code points, not bytes; an empty needle matches at 0.
std::ptrdiff_t findCodePoints(const std::vector<char32_t>& haystack,
                              const std::vector<char32_t>& needle) {
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    if (it == haystack.end() && !needle.empty()) {
        return -1;
    }
    return it - haystack.begin();
}

// Collation weights of one character: primary (script group, then letter), secondary
// (accent or ё), tertiary (small before capital).
struct Weights {
    int group = 0;
    std::uint32_t primary = 0;
    std::uint32_t secondary = 0;
    std::uint32_t tertiary = 0;
};

// Latin-1 letters with their base letter; the accent only orders at the secondary level.
std::optional<char32_t> latinBase(char32_t c) {
    // This covers small letters only; weightsOf lowers first, so accented capitals reach here in
    // small form.
    static constexpr std::array<std::pair<char32_t, char32_t>, 30> kBases{{
        {0xE0, U'a'}, {0xE1, U'a'}, {0xE2, U'a'}, {0xE3, U'a'}, {0xE4, U'a'}, {0xE5, U'a'},
        {0xE7, U'c'}, {0xE8, U'e'}, {0xE9, U'e'}, {0xEA, U'e'}, {0xEB, U'e'}, {0xEC, U'i'},
        {0xED, U'i'}, {0xEE, U'i'}, {0xEF, U'i'}, {0xF1, U'n'}, {0xF2, U'o'}, {0xF3, U'o'},
        {0xF4, U'o'}, {0xF5, U'o'}, {0xF6, U'o'}, {0xF8, U'o'}, {0xF9, U'u'}, {0xFA, U'u'},
        {0xFB, U'u'}, {0xFC, U'u'}, {0xFD, U'y'}, {0xFF, U'y'}, {0xDF, U's'}, {0xE6, U'a'},
    }};
    for (const auto& [from, base] : kBases) {
        if (from == c) {
            return base;
        }
    }
    return std::nullopt;
}

// Groups order symbols, digits, Cyrillic, Latin, then the rest, so "9" < "а" < "a". tertiary is 1
// exactly when lowering changed the character.
Weights weightsOf(char32_t original) {
    const char32_t c = lowerCodePoint(original);
    Weights w;
    w.tertiary = c == original ? 0 : 1;
    if (c >= U'0' && c <= U'9') {
        w.group = 1;
        w.primary = c;
    } else if (c == 0x451) {  // ё: е with an accent
        w.group = 2;
        w.primary = 0x435;
        w.secondary = 1;
    } else if (c >= 0x430 && c <= 0x44F) {
        w.group = 2;
        w.primary = c;
    } else if (c >= U'a' && c <= U'z') {
        w.group = 3;
        w.primary = c;
    } else if (auto base = latinBase(c)) {
        w.group = 3;
        w.primary = *base;
        w.secondary = c;
    } else if (c < 0x80 || (c >= 0x2000 && c <= 0x206F) || (c >= 0xA0 && c <= 0xBF) ||
               c == 0x2212) {
        w.group = 0;  // spaces, punctuation and symbols
        w.primary = c;
    } else {
        w.group = 4;
        w.primary = c;
    }
    return w;
}

bool isSpace(char32_t c) {
    return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

// Returns a view into text, valid only while text is. An invalid byte stops trimming on its side.
std::string_view trimText(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        Decoded d = decodeAt(text, begin);
        if (!d.valid || !isSpace(d.cp)) {
            break;
        }
        begin += d.length;
    }
    // Walk back over whole characters: find each one's first byte.
    std::size_t end = text.size();
    // Backs up over at most three continuation bytes to a candidate first byte. The character
    // counts only if it decodes and ends exactly at end, so a stray continuation byte stops
    // trimming.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               end - start < 4) {
            --start;
        }
        Decoded d = decodeAt(text, start);
        if (!d.valid || start + d.length != end || !isSpace(d.cp)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string normalizeSearchText(std::string_view text) {
    return base::normalForm(text);
}

// Working byte by byte suits UTF-8, because \, % and _ never occur inside a multi-byte sequence.
// Example: "50%_off" gives "50\%\_off", so the LIKE must name backslash as its ESCAPE character.
std::string escapeLikePattern(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char ch : text) {
        if (ch == '\\' || ch == '%' || ch == '_') {
            out += '\\';
        }
        out += ch;
    }
    return out;
}

// The % on both sides make the needle match anywhere in the value.
std::string containsLikePattern(std::string_view needle) {
    return "%" + escapeLikePattern(normalizeSearchText(needle)) + "%";
}

// Each code point gives exactly one lowered code point and invalid bytes are copied, so the
// code-point count is kept.
std::string lowerCaseText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        if (!d.valid) {
            out += text[i];
        } else {
            appendUtf8(out, lowerCodePoint(d.cp));
        }
        i += d.length;
    }
    return out;
}

std::string retypeLatinToRussian(std::string_view text) {
    return retype(text, kLatinKeys, kRussianKeys);
}

std::string retypeRussianToLatin(std::string_view text) {
    return retype(text, kRussianKeys, kLatinKeys);
}

// Lowering comes first because the layout tables hold small letters only; the first hit wins.
// Example: haystack "Привет", needle "GHBDTN" lowers to "ghbdtn", retypes to "привет" and is found
// at 0.
std::ptrdiff_t findLayoutTolerant(std::string_view haystack, std::string_view needle) {
    const auto hay = codePoints(lowerCaseText(haystack));
    const std::string lowered = lowerCaseText(needle);
    for (const std::string& candidate :
         {lowered, retypeLatinToRussian(lowered), retypeRussianToLatin(lowered)}) {
        std::ptrdiff_t pos = findCodePoints(hay, codePoints(candidate));
        if (pos >= 0) {
            return pos;
        }
    }
    return -1;
}

// All primaries are compared first, then secondaries, then tertiaries, so accents and case decide
// only between strings that tie on letters. The result is -1, 0 or 1.
int compareRussianCollation(std::string_view a, std::string_view b) {
    const auto ca = codePoints(a);
    const auto cb = codePoints(b);
    std::vector<Weights> wa;
    std::vector<Weights> wb;
    wa.reserve(ca.size());
    wb.reserve(cb.size());
    for (char32_t c : ca) {
        wa.push_back(weightsOf(c));
    }
    for (char32_t c : cb) {
        wb.push_back(weightsOf(c));
    }
    auto compareLevel = [&](auto key) {
        const std::size_t n = std::min(wa.size(), wb.size());
        for (std::size_t i = 0; i < n; ++i) {
            auto ka = key(wa[i]);
            auto kb = key(wb[i]);
            if (ka != kb) {
                return ka < kb ? -1 : 1;
            }
        }
        // A proper prefix sorts first. Once the primary pass gives 0 the lengths are equal, so the
        // later passes only compare position by position.
        if (wa.size() != wb.size()) {
            return wa.size() < wb.size() ? -1 : 1;
        }
        return 0;
    };
    if (int r = compareLevel([](const Weights& w) { return std::tie(w.group, w.primary); })) {
        return r;
    }
    if (int r = compareLevel([](const Weights& w) { return w.secondary; })) {
        return r;
    }
    // "Яблоко" and "яблоко" tie until this pass, where the capital's 1 puts "яблоко" first.
    if (int r = compareLevel([](const Weights& w) { return w.tertiary; })) {
        return r;
    }
    // Distinct strings can tie on every level; "İ" and "I" both lower to i with tertiary 1. The
    // byte comparison keeps 0 for equal strings only.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace zorvik::ledger
