/*
 * Prepares text for spreadsheet cells in CSV and XML exports. Formula neutralising puts an
 * apostrophe before texts a spreadsheet would evaluate. The XML path first drops what XML 1.0
 * cannot carry, using a UTF-8 validator, and then escapes the five markup characters. A CSV text
 * cell is neutralised before it is quoted, while a number cell is only quoted. Lower-casing works
 * byte-wise on UTF-8 and covers ASCII and the basic Cyrillic alphabet.
 */
#include "io/cell_text.h"

#include <cstdint>

namespace zorvik::io {

std::string neutralizeFormulaText(std::string_view text) {
    if (!text.empty()) {
        const char c = text.front();
        // Only the first byte is checked, so " =1" with a leading space passes unchanged.
        if (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') {
            std::string out;
            out.reserve(text.size() + 1);
            out += '\'';
            out += text;
            return out;
        }
    }
    return std::string(text);
}

namespace {

// The length of the well-formed UTF-8 sequence at `i`, or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are not).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        return 1;
    }
    // cont(k) needs byte i+k to exist and to have the 10xxxxxx form, so a sequence cut off at the
    // end of the text yields 0.
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    // Lead bytes 0xC0 and 0xC1 are left out: they could only start overlong two-byte forms of
    // ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) {
            return 0;
        }
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        // E0 with a second byte below A0 would encode a code point below U+0800 in three bytes; ED
        // with A0 or more lands in D800–DFFF.
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0)) {
            return 0;  // overlong, or a surrogate half
        }
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) {
            return 0;
        }
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        // F0 with a second byte below 90 is overlong; F4 with 90 or more is past U+10FFFF, for
        // example F4 90 80 80 would be U+110000.
        if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90)) {
            return 0;
        }
        return 4;
    }
    // Bare continuation bytes 80–BF and leads F5–FF start no sequence.
    return 0;
}

}  // namespace

std::string xmlSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20) {
            if (c == '\t' || c == '\n' || c == '\r') {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t n = utf8SequenceLength(text, i);
        // Only the bad lead byte is dropped; its continuation bytes are then read as invalid leads
        // and dropped one at a time.
        if (n == 0) {
            ++i;
            continue;
        }
        // U+FFFE and U+FFFF are not XML characters either.
        if (n == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
            i += n;
            continue;
        }
        // A valid sequence is copied whole, so the output stays well-formed UTF-8.
        out.append(text, i, n);
        i += n;
    }
    return out;
}

std::string xmlEscape(std::string_view text) {
    // The entities added below are ASCII, so they need no second pass through xmlSafeText.
    const std::string safe = xmlSafeText(text);
    std::string out;
    out.reserve(safe.size() + safe.size() / 8);
    for (char c : safe) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                // Both quote marks become entities, so the result fits an attribute quoted with
                // either mark.
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string lowerCaseText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // In UTF-8, А–П are D0 90–9F and а–п are D0 B0–BF, so adding 0x20 lowers them; Р–Я (D0
        // A0–AF) become D1 80–8F, so the lead byte changes too: "Я" D0 AF gives D1 8F "я".
        if (b == 0xD0 && i + 1 < s.size()) {
            const auto n = static_cast<unsigned char>(s[i + 1]);
            if (n >= 0x90 && n <= 0x9F) {  // А–П
                out += static_cast<char>(0xD0);
                out += static_cast<char>(n + 0x20);
                ++i;
                continue;
            }
            if (n >= 0xA0 && n <= 0xAF) {  // Р–Я
                out += static_cast<char>(0xD1);
                out += static_cast<char>(n - 0x20);
                ++i;
                continue;
            }
            // Ё (D0 81) and ё (D1 91) lie outside both ranges.
            if (n == 0x81) {  // Ё
                out += static_cast<char>(0xD1);
                out += static_cast<char>(0x91);
                ++i;
                continue;
            }
        }
        // All other bytes, lower-case Cyrillic included, are copied; only ASCII A–Z is mapped.
        out += b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : s[i];
    }
    return out;
}

std::string csvNumberCell(std::string_view text) {
    // Commas do not force quoting, since these files use ";" between cells.
    if (text.find_first_of(";\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out = "\"";
    for (char c : text) {
        // Each inner quote is doubled: a"b becomes "a""b".
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string csvTextCell(std::string_view text) {
    // Neutralising comes first, so the apostrophe lands inside the quotes: =a;b becomes "'=a;b".
    return csvNumberCell(neutralizeFormulaText(text));
}

}  // namespace zorvik::io
