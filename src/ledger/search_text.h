// Text search over names and descriptions: the one normal form that every search
// compares (byte for byte what the database triggers keep in the *_norm columns), the
// LIKE pattern made from a needle, the keyboard-layout-tolerant match of the pickers,
// and the Russian name order of lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvik::ledger {

// Latin A–Z and the 33 Russian capitals А–Я, Ё become small letters; every other byte is
// kept, so this equals the triggers' lower() followed by their replace() steps even on
// text that is not valid UTF-8. No other case folding, no "ё"/"е" merging, no trimming.
std::string normalizeSearchText(std::string_view text);

// "\", "%" and "_" prefixed with "\", for a LIKE pattern with ESCAPE '\'.
std::string escapeLikePattern(std::string_view text);

// The pattern that finds `needle` anywhere in a *_norm column: "%" + the escaped
// normal form + "%". Use it as `… LIKE ? ESCAPE '\'`.
std::string containsLikePattern(std::string_view needle);

// The ESCAPE clause that goes with the patterns above.
inline constexpr std::string_view kLikeEscapeClause = "ESCAPE '\\'";

// Without leading and trailing white space: ASCII, no-break and the other Unicode spaces,
// line separators and the byte-order mark.
std::string_view trimText(std::string_view text);

// Lower case for matching what a person typed: Latin (with Latin-1 and Extended-A),
// Greek and Cyrillic capitals. Bytes that are not valid UTF-8 are kept.
std::string lowerCaseText(std::string_view text);

// The needle re-typed on the other keyboard layout: each key of one layout replaced by
// the key in the same place of the other; characters off the map are kept.
std::string retypeLatinToRussian(std::string_view text);
std::string retypeRussianToLatin(std::string_view text);

// Where `needle` occurs in `haystack`, both lower-cased: as typed, else re-typed from the
// Latin to the Russian layout, else from the Russian to the Latin one. The position
// counts characters (code points) of the haystack; −1 when nothing matches.
std::ptrdiff_t findLayoutTolerant(std::string_view haystack, std::string_view needle);

// Name order of the lists and pickers: case-insensitive, punctuation before digits
// before Cyrillic (ё beside е) before Latin, then accents, then small before capital.
int compareRussianCollation(std::string_view a, std::string_view b);
inline bool russianCollationLess(std::string_view a, std::string_view b) {
    return compareRussianCollation(a, b) < 0;
}

}  // namespace zorvik::ledger
