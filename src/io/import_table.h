// The readers of import files: bytes to text (BOM, UTF-16, UTF-8, else Windows-1251) and
// CSV, JSON and XLSX to one table of text cells that the mapping and the parsers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorvik::io {

// A CSV or JSON file the readers cannot turn into a table; the message is shown as is.
ZORVIK_DEFINE_ERROR(CsvParseError, Error);
// A workbook the reader cannot open or refuses ("Не удалось прочитать Excel: …").
ZORVIK_DEFINE_ERROR(XlsxParseError, Error);

struct ImportTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::string delimiter = ",";  // tab for XLSX
    std::optional<std::string> sourceLabel;
    // CSV: the index of the first row after a blank line that follows data rows. Exports
    // put a second table (balances, categories) there; the parsers stop before it.
    std::optional<std::size_t> rowsAfterBlankLine;
};

// Files larger than this are refused before they are read whole: a statement of a few
// hundred thousand rows stays far below it.
inline constexpr std::uintmax_t kMaxImportFileBytes = 200ull * 1024 * 1024;
// A workbook part that inflates past this, or a sheet past this many cells, is refused.
inline constexpr std::size_t kMaxXlsxPartBytes = 200ull * 1024 * 1024;
inline constexpr std::size_t kMaxXlsxCells = 1'000'000;

// UTF-8 text of a file's bytes: FF FE → UTF-16LE, FE FF → UTF-16BE (BOM dropped),
// otherwise strict UTF-8 (a UTF-8 BOM is kept for the readers to drop), else Windows-1251.
std::string decodeText(std::string_view bytes);
bool isValidUtf8(std::string_view text);
// The first `limit` bytes decoded as decodeText would decode the whole file: a UTF-8
// character cut at the limit does not make the head read as Windows-1251.
std::string decodeHead(std::string_view bytes, std::size_t limit);

// The CSV reader. The delimiter is counted (outside quotes) on the line with the most of
// ",", ";" and tab among the first 20 (a statement's preamble has few); an Excel "sep=X"
// first line names it. Quoted fields may span lines.
ImportTable parseCsv(std::string_view text);

// A JSON array of objects, or the first array property of an object.
ImportTable parseJsonTable(std::string_view text);

struct XlsxOptions {
    bool requireSingleSheet = false;
};
// The first worksheet of an XLSX file's bytes.
ImportTable parseXlsx(std::string_view bytes, const XlsxOptions& options = {});

// Bytes start with the ZIP local header "PK" 03 04.
bool looksLikeZip(std::string_view bytes);

// The whole file, refused (CsvParseError) past kMaxImportFileBytes or when unreadable.
std::string readImportFile(const std::string& path);

// Lower-cased extension without the dot ("csv"), empty when none.
std::string fileExtension(std::string_view fileName);

}  // namespace zorvik::io
