// The normal form of names and descriptions that every search compares, and the text key
// the journal sorts descriptions by. The database keeps the normal form in its *_norm
// columns (lower() and then one replace() per Russian capital); these are the same bytes
// computed in one scan, and the SQL functions `text_norm` and `text_sort_key` that every
// connection registers (host/sqlite_connection) call them.
#pragma once

#include <string>
#include <string_view>

namespace zorvik::base {

// Latin A–Z and the 33 Russian capitals А–Я, Ё become small letters; every other byte is
// kept, so this equals the triggers' lower() followed by their replace() steps even on
// text that is not valid UTF-8. No other case folding, no "ё"/"е" merging, no trimming.
std::string normalForm(std::string_view text);

// The normal form with every "ё" read as "е" (byte for byte what replace(norm, 'ё', 'е')
// gives): equal texts that differ only there sort together.
std::string sortKey(std::string_view text);

}  // namespace zorvik::base
