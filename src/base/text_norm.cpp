#include "base/text_norm.h"

namespace zorvik::base {

std::string normalForm(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 'A' && b <= 'Z') {
            out += static_cast<char>(b + 32);
            continue;
        }
        // The capitals are the byte pairs D0 90–D0 AF (А–Я) and D0 81 (Ё). No capital's
        // second byte is D0, so pairs never overlap and the order of the triggers'
        // replace() steps cannot matter: one scan gives the same bytes.
        if (b == 0xD0 && i + 1 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            if (b1 >= 0x90 && b1 <= 0x9F) {  // А–П → а–п (D0 B0–D0 BF)
                out += static_cast<char>(0xD0);
                out += static_cast<char>(b1 + 0x20);
                ++i;
                continue;
            }
            if (b1 >= 0xA0 && b1 <= 0xAF) {  // Р–Я → р–я (D1 80–D1 8F)
                out += static_cast<char>(0xD1);
                out += static_cast<char>(b1 - 0x20);
                ++i;
                continue;
            }
            if (b1 == 0x81) {  // Ё → ё (D1 91)
                out += static_cast<char>(0xD1);
                out += static_cast<char>(0x91);
                ++i;
                continue;
            }
        }
        out += static_cast<char>(b);
    }
    return out;
}

std::string sortKey(std::string_view text) {
    std::string out = normalForm(text);
    // replace() scans left to right and never re-reads what it wrote; "е" (D0 B5) holds
    // no D1, so rewriting in place does the same.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) == 0xD1 &&
            static_cast<unsigned char>(out[i + 1]) == 0x91) {
            out[i] = static_cast<char>(0xD0);
            out[i + 1] = static_cast<char>(0xB5);
            ++i;
        }
    }
    return out;
}

}  // namespace zorvik::base
