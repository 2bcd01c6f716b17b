#include "base/fuzzy_match.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zorvik {

namespace {

// Lower case for the scripts the labels are written in (Latin, Latin-1, Cyrillic), with
// "ё" as "е" because people rarely type the dots.
char32_t foldCase(char32_t c) {
    if (c >= U'A' && c <= U'Z') {
        return c + 0x20;
    }
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return c + 0x20;
    }
    if (c >= 0x410 && c <= 0x42F) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        c += 0x50;
    }
    if (c == 0x451) {
        return 0x435;
    }
    return c;
}

// UTF-8 → folded code points; a malformed byte counts as one U+FFFD, so any input is
// matched rather than refused.
std::vector<char32_t> foldedCodePoints(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(foldCase(c));
        i += length;
    }
    return out;
}

// Fewest edits that turn the pattern into some substring of the text, when at most
// `maxErrors`. Bitap (shift-and with errors): bit i of level[d] says that the first i+1
// pattern characters match a substring ending at the current text character with at
// most d edits. Patterns longer than a machine word go to editDistanceInText.
std::optional<std::size_t> bitapErrors(const std::vector<char32_t>& pattern,
                                       const std::vector<char32_t>& text, std::size_t maxErrors) {
    const std::size_t m = pattern.size();
    std::unordered_map<char32_t, std::uint64_t> masks;
    for (std::size_t i = 0; i < m; ++i) {
        masks[pattern[i]] |= std::uint64_t{1} << i;
    }
    const std::uint64_t found = std::uint64_t{1} << (m - 1);
    std::vector<std::uint64_t> level(maxErrors + 1);
    for (std::size_t d = 0; d <= maxErrors; ++d) {
        // Up to d leading pattern characters may be dropped before any text is read.
        level[d] = d >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << d) - 1;
    }
    auto best = [&]() -> std::optional<std::size_t> {
        for (std::size_t d = 0; d <= maxErrors; ++d) {
            if (level[d] & found) {
                return d;
            }
        }
        return std::nullopt;
    };
    std::optional<std::size_t> fewest = best();
    for (char32_t c : text) {
        if (fewest == std::size_t{0}) {
            break;
        }
        const auto it = masks.find(c);
        const std::uint64_t mask = it == masks.end() ? 0 : it->second;
        std::uint64_t previousOld = level[0];
        level[0] = ((level[0] << 1) | 1) & mask;
        for (std::size_t d = 1; d <= maxErrors; ++d) {
            const std::uint64_t old = level[d];
            level[d] = (((old << 1) | 1) & mask)     // match
                       | ((previousOld << 1) | 1)    // substitution
                       | previousOld                 // extra character in the text
                       | ((level[d - 1] << 1) | 1);  // pattern character missing
            previousOld = old;
        }
        if (auto now = best(); now && (!fewest || *now < *fewest)) {
            fewest = now;
        }
    }
    return fewest && *fewest <= maxErrors ? fewest : std::nullopt;
}

// The same measure by dynamic programming (a match may start anywhere in the text), for
// patterns beyond Bitap's 64 characters.
std::size_t editDistanceInText(const std::vector<char32_t>& pattern,
                               const std::vector<char32_t>& text) {
    const std::size_t m = pattern.size();
    std::vector<std::size_t> column(m + 1);
    for (std::size_t i = 0; i <= m; ++i) {
        column[i] = i;
    }
    std::size_t fewest = column[m];
    for (char32_t c : text) {
        std::size_t diagonal = column[0];  // a match may start here: row 0 stays 0
        for (std::size_t i = 1; i <= m; ++i) {
            const std::size_t above = column[i];
            column[i] =
                std::min({above + 1, column[i - 1] + 1, diagonal + (pattern[i - 1] == c ? 0 : 1)});
            diagonal = above;
        }
        fewest = std::min(fewest, column[m]);
    }
    return fewest;
}

}  // namespace

std::optional<double> fuzzyScore(std::string_view pattern, std::string_view text,
                                 double threshold) {
    const std::vector<char32_t> p = foldedCodePoints(pattern);
    if (p.empty()) {
        // Nothing typed yet matches every label equally.
        return 0.0;
    }
    if (!(threshold >= 0)) {
        return std::nullopt;
    }
    const std::vector<char32_t> s = foldedCodePoints(text);
    const std::size_t m = p.size();
    const double limit = std::min(threshold, 1.0);
    // The most edits the threshold allows; the epsilon keeps 0.4 × 5 at 2, not 1.999….
    const auto maxErrors = std::min(m, static_cast<std::size_t>(std::floor(limit * m + 1e-9)));
    std::optional<std::size_t> errors;
    if (m <= 64) {
        errors = bitapErrors(p, s, maxErrors);
    } else if (std::size_t e = editDistanceInText(p, s); e <= maxErrors) {
        errors = e;
    }
    if (!errors) {
        return std::nullopt;
    }
    return static_cast<double>(*errors) / static_cast<double>(m);
}

}  // namespace zorvik
