// The CSV reader: delimiter detection and a quote-aware split in which a quoted field may
// hold delimiters, doubled quotes and line breaks (the program's own export writes those).
#include <algorithm>

#include "io/import_table.h"
#include "ledger/search_text.h"

namespace zorvik::io {
namespace {

struct Counts {
    int comma = 0;
    int semicolon = 0;
    int tab = 0;
    int total() const { return comma + semicolon + tab; }
};

Counts countDelimiters(std::string_view line) {
    Counts c;
    bool quoted = false;
    for (char ch : line) {
        if (ch == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            c.comma += ch == ',';
            c.semicolon += ch == ';';
            c.tab += ch == '\t';
        }
    }
    return c;
}

char pickDelimiter(const Counts& c) {
    if (c.tab > c.comma && c.tab > c.semicolon) {
        return '\t';
    }
    return c.semicolon > c.comma ? ';' : ',';
}

std::string_view stripCr(std::string_view line) {
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// The delimiter and where the records begin (after an Excel "sep=X" line). Counted on
// the line with the most delimiters among the first lines: a statement's preamble
// ("Входящий остаток: 10 000,00") must not decide it.
std::pair<char, std::size_t> findDelimiter(std::string_view text) {
    std::size_t pos = 0;
    bool first = true;
    Counts best;
    int seen = 0;
    while (pos < text.size() && seen < 20) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = stripCr(text.substr(pos, end - pos));
        if (first && line.size() == 5 && line.substr(0, 4) == "sep=") {
            return {line[4], end + 1};
        }
        if (!line.empty()) {
            first = false;
            ++seen;
            const Counts c = countDelimiters(line);
            if (c.total() > best.total()) {
                best = c;
            }
        }
        pos = end + 1;
    }
    return {pickDelimiter(best), 0};
}

}  // namespace

ImportTable parseCsv(std::string_view text) {
    if (text.empty()) {
        throw CsvParseError("Пустой CSV");
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const auto [delimiter, start] = findDelimiter(text);
    text.remove_prefix(std::min(start, text.size()));

    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string cell;
    bool quoted = false;
    bool lineHasContent = false;
    std::optional<std::size_t> afterBlank;
    auto endRecord = [&] {
        if (lineHasContent) {
            record.push_back(std::move(cell));
        }
        // A line of empty cells (";;;;") separates tables as a blank line does.
        const bool blank = std::all_of(record.begin(), record.end(), [](const std::string& c) {
            return ledger::trimText(c).empty();
        });
        if (lineHasContent && !blank) {
            records.push_back(std::move(record));
        } else if (records.size() >= 2 && !afterBlank) {
            afterBlank = records.size() - 1;  // a row index: the header is record 0
        }
        record.clear();
        cell.clear();
        lineHasContent = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            if (ch == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                // A line break inside a quoted cell is kept as one LF.
            } else {
                cell += ch;
            }
            continue;
        }
        if (ch == '\n') {
            endRecord();
            continue;
        }
        if (ch == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) {
            continue;
        }
        lineHasContent = true;
        if (ch == '"') {
            quoted = true;
        } else if (ch == delimiter) {
            record.push_back(std::move(cell));
            cell.clear();
        } else {
            cell += ch;
        }
    }
    endRecord();

    if (records.empty()) {
        throw CsvParseError("Пустой CSV (только пустые строки)");
    }
    ImportTable table;
    table.delimiter = std::string(1, delimiter);
    for (auto& h : records.front()) {
        table.headers.emplace_back(ledger::trimText(h));
    }
    table.rows.assign(std::make_move_iterator(records.begin() + 1),
                      std::make_move_iterator(records.end()));
    if (afterBlank && *afterBlank < table.rows.size()) {
        table.rowsAfterBlankLine = afterBlank;
    }
    return table;
}

}  // namespace zorvik::io
