// What a text must look like before it goes into a spreadsheet cell: neutralised when a
// spreadsheet would read it as a formula, and, in XML, free of the characters XML 1.0
// cannot carry.
#pragma once

#include <string>
#include <string_view>

namespace zorvik::io {

// A text that starts with "=", "+", "-", "@", TAB or CR gets a leading apostrophe, so a
// spreadsheet shows it as text instead of running it as a formula. Other texts pass.
std::string neutralizeFormulaText(std::string_view text);

// The text without what XML 1.0 forbids: control characters other than TAB, LF and CR,
// and bytes that are not well-formed UTF-8 (which covers encoded surrogate halves).
std::string xmlSafeText(std::string_view text);

// `text` with & < > " ' as XML entities (after xmlSafeText).
std::string xmlEscape(std::string_view text);

// Lower case for the letters file names and sheet names mix: ASCII and Cyrillic (Ё too).
std::string lowerCaseText(std::string_view text);

// One CSV cell for ";"-separated files: neutralised, then quoted when it holds ";", a
// double quote, CR or LF (inner quotes doubled). Control characters stay inside.
std::string csvTextCell(std::string_view text);
// A cell that is a number the program wrote itself: quoted only when it must be, never
// neutralised ("-0,05" stays a number).
std::string csvNumberCell(std::string_view text);

}  // namespace zorvik::io
