/*
 * Opens the shared store lazily for one CLI run and prints command results, either as single-line
 * JSON or as escaped human-readable lines. store() opens the store only on its first call and
 * caches it in store_, so every later call in the same process gets the same instance. print
 * passes every human line through terminalSafe.
 */
#include "cli/cli_context.h"

#include <iostream>

#include "db/store.h"

namespace zorvik::cli {

std::shared_ptr<db::Store> CliContext::store() {
    // The store is opened only when nothing is cached yet, and its location comes from dirs, so
    // dirs must be resolved before the first call.
    if (!store_) {
        store_ = db::openStore(db::defaultStoreOptions(dirs));
    }
    return store_;
}

std::string terminalSafe(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 controls (U+0080…U+009F, two bytes in UTF-8) act like ESC sequences on some
        // terminals.
        if (c == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                out += "\\u00";
                out += kHex[next >> 4];
                out += kHex[next & 0xf];
                ++i;
                continue;
            }
        }
        // Bidirectional embeddings, overrides and isolates (U+202A…U+202E, U+2066…U+2069)
        // reorder what follows them on the screen: an id or an amount could show as
        // another.
        if (c == 0xe2 && i + 2 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if ((b1 == 0x80 && b2 >= 0xaa && b2 <= 0xae) ||
                (b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9)) {
                const unsigned cp = 0x2000u | ((b1 & 0x3fu) << 6) | (b2 & 0x3fu);
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4) {
                    out += kHex[(cp >> shift) & 0xf];
                }
                i += 2;
                continue;
            }
        }
        // Every other byte from 0x20 up, except DEL, passes unchanged, so multibyte UTF-8 text
        // stays intact. Only C0 controls and DEL reach the switch.
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
            case 0x1b:
                out += "\\e";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The remaining controls, such as 0x07 or 0x7f, are written as \x followed by two
                // lowercase hex digits.
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
        }
    }
    return out;
}

void CliContext::print(const Json& value, const std::vector<std::string>& human) const {
    if (json) {
        // An indent of -1 keeps the dump on one line. error_handler_t::replace substitutes invalid
        // UTF-8 instead of throwing, so a malformed stored string cannot abort the output.
        std::cout << value.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        return;
    }
    for (const auto& line : human) {
        std::cout << terminalSafe(line) << '\n';
    }
}

}  // namespace zorvik::cli
