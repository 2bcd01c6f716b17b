/*
 * Turns a built business report into an XLSX or CSV file. Both entry points first check for the
 * operations register and hand its first section's rows, converted field by field, to the
 * operations export. Any other report is written section by section. In XLSX each section becomes
 * a sheet with a bold title, an optional note, a frozen header row, data rows and an optional bold
 * totals row. In CSV the sections follow one another in one semicolon-separated text, each later
 * section introduced by a separator line naming a unique per-section file.
 */
#include "io/report_files.h"

#include <cstdio>
#include <ctime>
#include <set>

#include "io/cell_text.h"
#include "io/operations_export.h"
#include "io/xlsx_writer.h"
#include "ledger/money.h"

namespace zorvik::io {
namespace {

using insights::ReportDecimal;
using insights::ReportRecord;
using insights::ReportSection;
using insights::ReportValue;

// Integers and strings pass as they are, decimals become a scaled amount with its digit count, and
// anything else, such as an empty value, becomes an empty cell.
XlsxValue xlsxValueOf(const ReportValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        return *i;
    }
    if (const auto* d = std::get_if<ReportDecimal>(&v)) {
        return XlsxAmount{d->scaled, d->digits};
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    return std::monostate{};
}

// The shortest decimal text with a comma: 1234,5; 1234; -0,05.
std::string csvNumber(const ReportValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        return std::to_string(*i);
    }
    // Callers pass only integers and decimals here; std::get throws bad_variant_access for any
    // other alternative.
    const auto& d = std::get<ReportDecimal>(v);
    std::string s = ledger::toDecimalString(d.scaled, d.digits);
    // Zeros are stripped only after a decimal point, so 1000 keeps its own; "1234.50" becomes
    // "1234.5", then "1234,5", and "12.00" ends as "12".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    for (auto& ch : s) {
        if (ch == '.') {
            ch = ',';
        }
    }
    return s;
}

std::string csvCellOf(const ReportValue& v) {
    if (std::holds_alternative<std::monostate>(v)) {
        return {};
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        return csvTextCell(*s);
    }
    return csvNumberCell(csvNumber(v));
}

// The totals row: "Итого" in the first column unless that column has a total itself.
ReportRecord totalsRow(const ReportSection& s) {
    // Callers check s.totals before calling, and the copy leaves the section untouched; a section
    // with no columns gets its totals unchanged.
    ReportRecord row = *s.totals;
    if (!s.columns.empty() && row.find(s.columns.front().key) == row.end()) {
        row[s.columns.front().key] = std::string("Итого");
    }
    return row;
}

std::string utcStamp(std::int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d UTC", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return buf;
}

std::string localDate(std::int64_t ms) {
    // Floors milliseconds to seconds so instants before the epoch land on the right second: -1500
    // ms gives -1 - 1 = -2, not -1.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return buf;
}

// One cell per section column in column order; a missing key gives an empty cell, and record keys
// without a column are ignored.
XlsxRow recordRow(const ReportSection& s, const ReportRecord& r, bool bold) {
    XlsxRow row;
    for (const auto& col : s.columns) {
        auto it = r.find(col.key);
        row.cells.emplace_back(it == r.end() ? XlsxValue{} : xlsxValueOf(it->second));
    }
    if (bold) {
        row.style = XlsxStyle{XlsxFont{true, std::nullopt}, std::nullopt};
    }
    return row;
}

// A sheet-wide line: one text in the first cell, merged across the columns.
void addMergedLine(XlsxSheet& sheet, int columns, std::string text,
                   std::optional<XlsxStyle> style = std::nullopt) {
    XlsxRow row;
    row.cells.emplace_back(std::move(text), style);
    sheet.rows.push_back(std::move(row));
    if (columns > 1) {
        // The row just pushed is the last, so the row count is its 1-based number: the third line
        // of a 5-column sheet merges row 3, columns 1 to 5.
        const int r = static_cast<int>(sheet.rows.size());
        sheet.merges.push_back(XlsxMerge{r, 1, r, columns});
    }
}

// The section title without the characters sheet names cannot hold, trimmed; "Лист N" when
// nothing is left. The writer keeps names unique and within 31 characters.
std::string sheetNameOf(const std::string& title, std::size_t n) {
    // Each forbidden character becomes a space, so "Доходы/Расходы" becomes "Доходы Расходы";
    // spaces at both ends are then cut.
    std::string name = title;
    for (auto& ch : name) {
        if (std::string_view("[]:*?/\\").find(ch) != std::string_view::npos) {
            ch = ' ';
        }
    }
    const auto first = name.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "Лист " + std::to_string(n);
    }
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// The operations register is saved as the operations export with the business profile,
// from the fields its rows carry beside the preview's columns.
bool isOperationsRegister(const insights::BusinessReport& report) {
    // The non-empty check matters because registerRows reads the first section without checking.
    return report.meta.reportType == "transactions-extended" && !report.sections.empty();
}

std::vector<ExportRow> registerRows(const insights::BusinessReport& report) {
    // A missing key or a value of another type gives an empty string here, or no value in
    // instantOf, rather than an error.
    auto textOf = [](const ReportRecord& r, const char* key) {
        auto it = r.find(key);
        const std::string* s = it == r.end() ? nullptr : std::get_if<std::string>(&it->second);
        return s ? *s : std::string();
    };
    auto instantOf = [](const ReportRecord& r, const char* key) -> std::optional<std::int64_t> {
        auto it = r.find(key);
        const std::int64_t* i = it == r.end() ? nullptr : std::get_if<std::int64_t>(&it->second);
        return i ? std::optional<std::int64_t>(*i) : std::nullopt;
    };
    std::vector<ExportRow> rows;
    for (const auto& r : report.sections.front().rows) {
        ExportRow e;
        e.id = textOf(r, "id");
        e.occurredAt = instantOf(r, "occurredAt").value_or(0);
        e.kind = textOf(r, "storedKind");
        e.accountName = textOf(r, "account");
        e.accountDestinationName = textOf(r, "accountDestination");
        e.categoryName = textOf(r, "category");
        e.counterpartyName = textOf(r, "counterparty");
        e.description = textOf(r, "description");
        // The amount is taken only when it is a decimal; otherwise the row keeps ExportRow's own
        // amount fields.
        if (auto it = r.find("amount"); it != r.end()) {
            if (const auto* d = std::get_if<ReportDecimal>(&it->second)) {
                e.amountMinor = d->scaled;
                e.minorDigits = d->digits;
            }
        }
        e.currency = textOf(r, "currency");
        e.business = ExportRow::Business{textOf(r, "counterpartyInn"), textOf(r, "counterpartyKpp"),
                                         textOf(r, "statusFile"), instantOf(r, "expectedAt"),
                                         instantOf(r, "paidAt")};
        rows.push_back(std::move(e));
    }
    return rows;
}

}  // namespace

ReportFile reportXlsx(const insights::BusinessReport& report) {
    if (isOperationsRegister(report)) {
        return ReportFile{operationsXlsx(registerRows(report), true), "xlsx",
                          "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"};
    }
    XlsxWorkbook book;
    const XlsxStyle bold{XlsxFont{true, std::nullopt}, std::nullopt};
    for (std::size_t i = 0; i < report.sections.size(); ++i) {
        const auto& s = report.sections[i];
        XlsxSheet sheet;
        sheet.name = sheetNameOf(s.title, i + 1);
        const int columns = static_cast<int>(s.columns.size());
        for (const auto& c : s.columns) {
            sheet.columns.push_back(XlsxColumn{c.width, c.numFmt});
        }
        // The report header block goes on the first sheet only, followed by an empty spacer row.
        if (i == 0) {
            const auto& m = report.meta;
            addMergedLine(sheet, columns, m.title, XlsxStyle{XlsxFont{true, 14.0}, std::nullopt});
            addMergedLine(sheet, columns,
                          "Период: " + localDate(m.fromAt) + " — " + localDate(m.toAt));
            // The legal name wins when it has text, else the plain book name; INN and tax regime
            // are appended only when they have text.
            std::string bookLine =
                "Книга: " +
                (m.book.legalName && !m.book.legalName->empty() ? *m.book.legalName : m.book.name);
            if (m.book.inn && !m.book.inn->empty()) {
                bookLine += " · ИНН: " + *m.book.inn;
            }
            if (m.book.taxRegime && !m.book.taxRegime->empty()) {
                bookLine += " · Налоговый режим: " + *m.book.taxRegime;
            }
            addMergedLine(sheet, columns, bookLine);
            addMergedLine(sheet, columns, "Сформирован: " + utcStamp(m.generatedAtMs));
            sheet.rows.emplace_back();
        }
        addMergedLine(sheet, columns, s.title, bold);
        if (s.note) {
            addMergedLine(sheet, columns, *s.note);
        }
        XlsxRow header;
        for (const auto& c : s.columns) {
            header.cells.emplace_back(c.header);
        }
        header.style = bold;
        sheet.rows.push_back(std::move(header));
        // Freezing every row so far keeps the header lines, title, note and column headers in view
        // while the data scrolls.
        sheet.freezeRows = static_cast<int>(sheet.rows.size());
        for (const auto& r : s.rows) {
            sheet.rows.push_back(recordRow(s, r, false));
        }
        if (s.totals) {
            sheet.rows.push_back(recordRow(s, totalsRow(s), true));
        }
        book.sheets.push_back(std::move(sheet));
    }
    // A report with no sections still yields one sheet, named after the report title, so the
    // workbook is never without a sheet.
    if (book.sheets.empty()) {
        book.sheets.push_back(XlsxSheet{report.meta.title, {}, {}, {}, 0});
    }
    return ReportFile{buildXlsxWorkbook(book), "xlsx",
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"};
}

std::string reportSectionFileName(std::string_view text, std::string_view fallback) {
    // Characters that file names cannot hold become spaces, so the next pass turns them into
    // hyphens.
    std::string lower = lowerCaseText(text);
    for (auto& ch : lower) {
        if (std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos) {
            ch = ' ';
        }
    }
    // Runs of white space and underscores become one hyphen; hyphens never repeat.
    std::string out;
    for (char ch : lower) {
        const bool gap =
            ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '_' || ch == '-';
        if (gap) {
            // A gap adds a hyphen only after text and never after another hyphen: "cash  flow_q1"
            // gives "cash-flow-q1".
            if (!out.empty() && out.back() != '-') {
                out += '-';
            }
        } else {
            out += ch;
        }
    }
    while (!out.empty() && out.back() == '-') {
        out.pop_back();
    }
    // At most 64 characters, never half a letter.
    std::size_t chars = 0;
    std::size_t i = 0;
    // Bytes per character come from the UTF-8 lead byte; a Cyrillic letter takes two bytes but
    // counts once, so the cut after 64 characters falls between whole characters.
    while (i < out.size() && chars < 64) {
        const auto b = static_cast<unsigned char>(out[i]);
        i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        ++chars;
    }
    // A last lead byte can claim more bytes than remain, hence the min; the trim after it drops a
    // hyphen the cut left at the end.
    out.resize(std::min(i, out.size()));
    while (!out.empty() && out.back() == '-') {
        out.pop_back();
    }
    return out.empty() ? std::string(fallback) : out;
}

ReportFile reportCsv(const insights::BusinessReport& report) {
    if (isOperationsRegister(report)) {
        return ReportFile{operationsCsv(registerRows(report), true), "csv",
                          "text/csv;charset=utf-8"};
    }
    // The text starts with the UTF-8 byte order mark.
    std::string out = "\xEF\xBB\xBF";
    std::set<std::string> names;
    const std::string reportName = reportSectionFileName(report.meta.reportType, "report");
    for (std::size_t i = 0; i < report.sections.size(); ++i) {
        const auto& s = report.sections[i];
        // With several sections, each section after the first gets a separator line; the first
        // only records its name so a later section cannot take it. A single section gets neither.
        if (report.sections.size() > 1 && i > 0) {
            std::string name = reportName + "-" +
                               reportSectionFileName(s.title, "section-" + std::to_string(i + 1));
            std::string unique = name;
            // A taken name gets a counter: "report-sales" is followed by "report-sales-2", then
            // "-3", and so on.
            for (int n = 2; names.count(unique) != 0; ++n) {
                unique = name + "-" + std::to_string(n);
            }
            names.insert(unique);
            // The separator line is a cell text too: neutralised like any other.
            out += "\r\n" + csvTextCell("=== " + unique + ".csv ===") + "\r\n\r\n";
        } else if (report.sections.size() > 1) {
            names.insert(reportName + "-" +
                         reportSectionFileName(s.title, "section-" + std::to_string(i + 1)));
        }
        if (s.note) {
            out += csvTextCell("# " + *s.note) + "\r\n";
        }
        for (std::size_t c = 0; c < s.columns.size(); ++c) {
            out += (c ? ";" : "") + csvTextCell(s.columns[c].header);
        }
        out += "\r\n";
        // Writes one record in the header's column order, with an absent key leaving an empty
        // field between the semicolons.
        auto line = [&](const ReportRecord& r) {
            for (std::size_t c = 0; c < s.columns.size(); ++c) {
                auto it = r.find(s.columns[c].key);
                out += (c ? ";" : "") + (it == r.end() ? std::string() : csvCellOf(it->second));
            }
            out += "\r\n";
        };
        for (const auto& r : s.rows) {
            line(r);
        }
        if (s.totals) {
            line(totalsRow(s));
        }
    }
    return ReportFile{std::move(out), "csv", "text/csv;charset=utf-8"};
}

}  // namespace zorvik::io
