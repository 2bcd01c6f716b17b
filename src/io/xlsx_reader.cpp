// The XLSX reader: the first worksheet of a workbook as text cells. The sheet is scanned
// as a stream of tags rather than loaded as a tree, cells are kept sparse (a declared
// dimension such as A1:XFD1048576 allocates nothing), and every part is inflated under a
// byte cap, so a hostile or broken file is refused quickly instead of eating the memory.
#include <zip.h>

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_set>

#include "io/import_table.h"
#include "ledger/search_text.h"

namespace zorvik::io {
namespace {

// Every reader error goes through here so the messages share one prefix; the direct throws in
// parseXlsx carry none.
[[noreturn]] void fail(const std::string& message) {
    throw XlsxParseError("Не удалось прочитать Excel: " + message);
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Owns the archive opened over the caller's bytes. The buffer source is created without taking
// ownership, so `bytes` must outlive the Workbook.
class Workbook {
  public:
    explicit Workbook(std::string_view bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (src == nullptr) {
            zip_error_fini(&error);
            fail("не удалось открыть архив");
        }
        // On failure the archive has not taken the source, so it is freed by hand. On success the
        // archive owns it, and zip_discard in ZipCloser releases both.
        zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
        if (z == nullptr) {
            zip_source_free(src);
            const std::string msg = zip_error_strerror(&error);
            zip_error_fini(&error);
            fail("файл не является книгой XLSX (" + msg + ")");
        }
        zip_error_fini(&error);
        zip_.reset(z);
    }

    bool has(const std::string& name) const {
        return zip_name_locate(zip_.get(), name.c_str(), ZIP_FL_NOCASE) >= 0;
    }

    // The part inflated under the byte cap; nothing when it is absent.
    std::optional<std::string> read(const std::string& name) const {
        const zip_int64_t index = zip_name_locate(zip_.get(), name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) {
            return std::nullopt;
        }
        zip_stat_t st;
        // The declared size is checked first, so an oversized part is refused before any byte is
        // inflated. A part with no known size relies on the check in the loop below.
        if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE) && st.size > kMaxXlsxPartBytes) {
            fail("лист «" + name + "» слишком большой (больше 200 МБ в распакованном виде)");
        }
        zip_file_t* f = zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(index), 0);
        if (f == nullptr) {
            fail("не удалось распаковать «" + name + "»");
        }
        std::string out;
        // Inflates in 64 KiB chunks, so the cap is tested before the string grows past it.
        char buf[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(f, buf, sizeof buf);
            if (n < 0) {
                zip_fclose(f);
                fail("повреждённый архив («" + name + "»)");
            }
            if (n == 0) {
                break;
            }
            // The declared size may lie: the cap holds for what actually inflates.
            if (out.size() + static_cast<std::size_t>(n) > kMaxXlsxPartBytes) {
                zip_fclose(f);
                fail("лист «" + name + "» слишком большой (больше 200 МБ в распакованном виде)");
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        zip_fclose(f);
        return out;
    }

  private:
    std::unique_ptr<zip_t, ZipCloser> zip_;
};

// Drops a namespace prefix ("x:sheet" → "sheet"), so prefixed and unprefixed documents match the
// same names.
std::string localName(const char* name) {
    std::string_view n(name);
    const auto colon = n.find(':');
    return std::string(colon == std::string_view::npos ? n : n.substr(colon + 1));
}

// Returns the first child with that local name, or an empty node. Calls on an empty pugixml node
// return empty results, so lookups chain without checks.
pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
    for (auto c : node.children()) {
        if (localName(c.name()) == name) {
            return c;
        }
    }
    return {};
}

std::string textOfRuns(const pugi::xml_node& si) {
    // Plain <t> or rich-text runs <r><t>; phonetic runs (<rPh>) are not part of the value.
    std::string out;
    for (auto c : si.children()) {
        const std::string n = localName(c.name());
        if (n == "t") {
            out += c.text().get();
        } else if (n == "r") {
            out += child(c, "t").text().get();
        }
    }
    return out;
}

pugi::xml_document parseXml(const std::string& text, const std::string& part) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) {
        fail("повреждённая часть книги «" + part + "»");
    }
    return doc;
}

// Targets are relative to xl/ unless absolute: "worksheets/sheet2.xml" and
// "/xl/worksheets/sheet2.xml" both give "xl/worksheets/sheet2.xml".
std::string resolveTarget(const std::string& target) {
    if (target.starts_with("/")) {
        return target.substr(1);
    }
    return "xl/" + target;
}

// Built-in number formats that show a date or time.
bool builtinDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) ||
           (id >= 50 && id <= 58);
}

// A format is a date when a date or time letter remains after skipping quoted literals, bracketed
// sections and backslash-escaped characters. "dd.mm.yyyy" is true at its first d. "General" and
// "0.00E+00" are false, and "\"d\"0" is false because its d is quoted.
bool customDateFormat(std::string_view code) {
    bool quoted = false;
    bool bracket = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '[') {
            bracket = true;
        } else if (c == ']') {
            bracket = false;
        } else if (bracket) {
            continue;
        } else if (c == '\\') {
            ++i;
        } else if (c == 'y' || c == 'Y' || c == 'd' || c == 'D' || c == 'm' || c == 'M' ||
                   c == 'h' || c == 'H' || c == 's' || c == 'S') {
            return true;
        }
    }
    return false;
}

// Which cell styles (indexes into cellXfs) show dates.
std::vector<bool> dateStyles(const Workbook& book) {
    std::vector<bool> out;
    const auto text = book.read("xl/styles.xml");
    if (!text) {
        return out;
    }
    const auto doc = parseXml(*text, "styles.xml");
    const auto sheet = child(doc, "styleSheet");
    std::unordered_set<int> customDates;
    // Custom formats are collected first because cellXfs refers to them by numFmtId.
    for (auto f : child(sheet, "numFmts").children()) {
        if (customDateFormat(f.attribute("formatCode").value())) {
            customDates.insert(f.attribute("numFmtId").as_int());
        }
    }
    for (auto xf : child(sheet, "cellXfs").children()) {
        const int id = xf.attribute("numFmtId").as_int();
        out.push_back(builtinDateFormat(id) || customDates.count(id) > 0);
    }
    return out;
}

// Shortest decimal text of a stored number ("1234.5", not "1.2345E3").
std::string numberText(std::string_view v) {
    // Fixed notation below 1e21 keeps exponents out, and to_chars without a precision gives the
    // shortest text that reads back to the same double. Text that is not a finite number is
    // returned unchanged.
    double d = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
    if (r.ec != std::errc() || !std::isfinite(d)) {
        return std::string(v);
    }
    char buf[64];
    const auto fmt = std::fabs(d) < 1e21 ? std::chars_format::fixed : std::chars_format::general;
    const auto w = std::to_chars(buf, buf + sizeof buf, d, fmt);
    return std::string(buf, w.ptr);
}

// A date serial (days since 1899-12-30, the 1900 system) as YYYY-MM-DD[ HH:MM:SS].
std::string serialDateText(std::string_view v) {
    double d = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
    // A serial that does not parse, or lies outside 0..2958466, is formatted as a plain number
    // instead.
    if (r.ec != std::errc() || !std::isfinite(d) || d < 0 || d > 2958466) {
        return numberText(v);
    }
    auto days = static_cast<std::int64_t>(std::floor(d));
    // The fraction is rounded to whole seconds: .5 gives 43200, that is 12:00:00. A fraction that
    // rounds up to 86400 moves to the next day at 00:00:00.
    auto seconds =
        static_cast<std::int64_t>(std::llround((d - static_cast<double>(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // Civil date of day number (days since 1970-01-01): Howard Hinnant's algorithm.
    std::int64_t z = days - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t dd = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t mm = mp < 10 ? mp + 3 : mp - 9;
    y += mm <= 2;
    char buf[160];
    // A time of exactly midnight prints the date alone.
    if (seconds == 0) {
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                      static_cast<long long>(mm), static_cast<long long>(dd));
    } else {
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                      static_cast<long long>(y), static_cast<long long>(mm),
                      static_cast<long long>(dd), static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60));
    }
    return buf;
}

// Decodes the five XML named entities and numeric references into UTF-8. An unknown entity, or an
// & with no later semicolon, is copied as it stands. "&#x41;" gives "A", "&#1078;" gives two
// bytes, and "&nbsp;" stays "&nbsp;".
void appendUnescaped(std::string& out, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const auto semi = s.find(';', i);
        if (semi == std::string_view::npos) {
            out += s[i];
            continue;
        }
        const std::string_view ent = s.substr(i + 1, semi - i - 1);
        if (ent == "amp") {
            out += '&';
        } else if (ent == "lt") {
            out += '<';
        } else if (ent == "gt") {
            out += '>';
        } else if (ent == "quot") {
            out += '"';
        } else if (ent == "apos") {
            out += '\'';
        } else if (ent.starts_with("#")) {
            std::uint32_t cp = 0;
            const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            const std::string_view digits = ent.substr(hex ? 2 : 1);
            std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (cp >> 18));
                out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        } else {
            out.append(s.substr(i, semi - i + 1));
        }
        // Resumes after the semicolon once the loop increments.
        i = semi;
    }
}

// "BC12" → column 54 (0-based); -1 without letters.
int columnOfRef(std::string_view ref) {
    // Reads letters left to right in base 26 with A = 1. A value past 16384 returns -1 at once, so
    // a long run of letters cannot overflow.
    int col = 0;
    std::size_t i = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') {
        col = col * 26 + (ref[i] - 'A' + 1);
        if (col > 16384) {
            return -1;
        }
        ++i;
    }
    return i == 0 ? -1 : col - 1;
}

// Returns the value of attribute `name` in a tag's text, or an empty view when it is absent. The
// name must follow whitespace and be followed by optional spaces, "=" and a quoted value, so "r"
// is not matched inside another name. In `c r="B2" s="3" t="s"`, "s" yields "3".
std::string_view attr(std::string_view tag, std::string_view name) {
    std::size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string_view::npos) {
        const bool boundary = pos > 0 && (tag[pos - 1] == ' ' || tag[pos - 1] == '\t' ||
                                          tag[pos - 1] == '\n' || tag[pos - 1] == '\r');
        std::size_t eq = pos + name.size();
        while (eq < tag.size() && tag[eq] == ' ') {
            ++eq;
        }
        if (boundary && eq < tag.size() && tag[eq] == '=') {
            std::size_t q = eq + 1;
            while (q < tag.size() && tag[q] == ' ') {
                ++q;
            }
            if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
                const auto end = tag.find(tag[q], q + 1);
                if (end != std::string_view::npos) {
                    return tag.substr(q + 1, end - q - 1);
                }
            }
        }
        pos += name.size();
    }
    return {};
}

// column is 0-based, and only cells with non-empty text are stored.
struct SparseCell {
    int column;
    std::string text;
};
using SparseRow = std::vector<SparseCell>;

struct SheetScan {
    std::vector<SparseRow> rows;  // in sheet order, empty rows dropped
};

// Reads the worksheet as a flat run of tags, keeping per-cell state from <c> to its close and
// flushing rows at <row> boundaries. The text of v and inline t is taken raw up to the next "</"
// and unescaped here, since no XML parser is used.
SheetScan scanSheet(std::string_view xml, const std::vector<std::string>& shared,
                    const std::vector<bool>& dateStyle) {
    SheetScan scan;
    SparseRow row;
    // Counts the non-empty cells stored so far across the whole sheet, against kMaxXlsxCells.
    std::size_t cells = 0;
    // State of the cell being read.
    bool inCell = false;
    int cellColumn = 0;
    // Column for a cell with no usable r attribute: one past the previous cell, or 0 at a row
    // start.
    int nextColumn = 0;
    std::string type;
    int style = -1;
    std::string value;
    std::string inlineText;
    bool inInline = false;
    bool haveValue = false;

    // Builds the cell's text by type: a shared-string index, inline text, formula string, boolean,
    // error, or number. An unparsable or out-of-range shared index and every error cell give no
    // text. For numbers the style chooses date or number formatting. Empty text stores nothing, so
    // blank cells cost no memory and do not count towards the limit.
    auto finishCell = [&] {
        std::string text;
        if (type == "s") {
            std::size_t idx = 0;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), idx);
            if (r.ec == std::errc() && idx < shared.size()) {
                text = shared[idx];
            }
        } else if (type == "inlineStr") {
            text = inlineText;
        } else if (type == "str") {
            text = value;
        } else if (type == "b") {
            text = haveValue ? (value == "1" ? "true" : "false") : "";
        } else if (type == "e") {
            text.clear();
        } else if (haveValue && !value.empty()) {
            const bool isDate = style >= 0 && static_cast<std::size_t>(style) < dateStyle.size() &&
                                dateStyle[static_cast<std::size_t>(style)];
            text = isDate ? serialDateText(value) : numberText(value);
        }
        if (!text.empty()) {
            if (++cells > kMaxXlsxCells) {
                fail("на листе больше 1 000 000 ячеек");
            }
            row.push_back({cellColumn, std::move(text)});
        }
        nextColumn = cellColumn + 1;
        inCell = false;
    };
    // Stores the row only if it holds a cell; this is how empty rows are dropped.
    auto finishRow = [&] {
        if (!row.empty()) {
            scan.rows.push_back(std::move(row));
        }
        row.clear();
        nextColumn = 0;
    };

    std::size_t pos = 0;
    // A tag is the text between '<' and the next '>'. An unterminated tag ends the scan with what
    // was read so far.
    while ((pos = xml.find('<', pos)) != std::string_view::npos) {
        const auto end = xml.find('>', pos);
        if (end == std::string_view::npos) {
            break;
        }
        std::string_view tag = xml.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        const bool closing = tag.starts_with("/");
        if (closing) {
            tag.remove_prefix(1);
        }
        const bool selfClosing = tag.ends_with("/");
        std::size_t nameEnd = tag.find_first_of(" \t\r\n/");
        std::string_view name = tag.substr(0, nameEnd);
        // Strips the prefix as localName does, so namespaced sheets scan the same.
        if (const auto colon = name.find(':'); colon != std::string_view::npos) {
            name = name.substr(colon + 1);
        }
        if (name == "row") {
            if (closing) {
                finishRow();
            } else {
                // An opening row tag also flushes, so a row without a closing tag is not merged
                // into the next one.
                finishRow();
                if (selfClosing) {
                    continue;
                }
            }
        } else if (name == "c") {
            if (closing) {
                // A closing tag with no open cell is ignored.
                if (inCell) {
                    finishCell();
                }
                continue;
            }
            inCell = true;
            const int col = columnOfRef(attr(tag, "r"));
            cellColumn = col >= 0 ? col : nextColumn;
            type = std::string(attr(tag, "t"));
            const auto s = attr(tag, "s");
            style = -1;
            if (!s.empty()) {
                std::from_chars(s.data(), s.data() + s.size(), style);
            }
            value.clear();
            inlineText.clear();
            haveValue = false;
            inInline = false;
            // A self-closing c has no content and is finished at once.
            if (selfClosing) {
                finishCell();
            }
        } else if (name == "v" && !closing && !selfClosing && inCell) {
            // The value runs to the next closing tag. pos is left on that tag so the loop reads it
            // next.
            const auto close = xml.find("</", pos);
            if (close == std::string_view::npos) {
                break;
            }
            value.clear();
            appendUnescaped(value, xml.substr(pos, close - pos));
            haveValue = true;
            pos = close;
        } else if (name == "is") {
            // Inline t is read only between is and its close, so a t elsewhere is ignored.
            inInline = !closing && !selfClosing;
        } else if (name == "t" && !closing && !selfClosing && inCell && inInline) {
            const auto close = xml.find("</", pos);
            if (close == std::string_view::npos) {
                break;
            }
            appendUnescaped(inlineText, xml.substr(pos, close - pos));
            pos = close;
        } else if (name == "rPh" && !closing && !selfClosing) {
            // Phonetic hints are not part of the value: skip to their end.
            const auto close = xml.find("rPh>", pos);
            // Jumps past the end of the closing rPh tag, or to the end of the text when none
            // exists, so its t children never reach inlineText.
            pos = close == std::string_view::npos ? xml.size() : close + 4;
        }
    }
    // Flushes a last row left open at the end of the text.
    finishRow();
    return scan;
}

}  // namespace

// Opens the package and takes the first sheet listed in workbook.xml, resolving its part through
// the workbook relationships. It loads shared strings and date styles, then scans the sheet. The
// first non-empty row becomes the headers and the rest become rows of that width.
ImportTable parseXlsx(std::string_view bytes, const XlsxOptions& options) {
    if (!looksLikeZip(bytes)) {
        fail("файл не является книгой XLSX");
    }
    Workbook book(bytes);
    const auto workbookXml = book.read("xl/workbook.xml");
    if (!workbookXml) {
        fail("в архиве нет xl/workbook.xml");
    }
    const auto wb = parseXml(*workbookXml, "workbook.xml");
    std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
    for (auto s : child(child(wb, "workbook"), "sheets").children()) {
        std::string rid;
        // The relationship id is matched by local name, so any prefix on the id attribute works.
        for (auto a : s.attributes()) {
            if (localName(a.name()) == "id") {
                rid = a.value();
            }
        }
        sheets.emplace_back(s.attribute("name").value(), rid);
    }
    if (sheets.empty()) {
        throw XlsxParseError("Файл не содержит листов");
    }
    if (options.requireSingleSheet && sheets.size() > 1) {
        std::string names;
        for (const auto& [n, id] : sheets) {
            names += (names.empty() ? "" : ", ") + n;
        }
        throw XlsxParseError("Поддерживается только один лист, в файле " +
                             std::to_string(sheets.size()) + ": " + names);
    }
    const std::string sheetName = sheets.front().first;
    // Used when there is no relationships part, or none with the sheet's id.
    std::string sheetPath = "xl/worksheets/sheet1.xml";
    if (const auto rels = book.read("xl/_rels/workbook.xml.rels")) {
        const auto doc = parseXml(*rels, "workbook.xml.rels");
        for (auto r : child(doc, "Relationships").children()) {
            if (sheets.front().second == r.attribute("Id").value()) {
                sheetPath = resolveTarget(r.attribute("Target").value());
            }
        }
    }
    std::vector<std::string> shared;
    if (const auto sst = book.read("xl/sharedStrings.xml")) {
        const auto doc = parseXml(*sst, "sharedStrings.xml");
        // Shared strings are kept in document order, so a cell's index is a position in this
        // vector.
        for (auto si : child(doc, "sst").children()) {
            shared.push_back(textOfRuns(si));
        }
    }
    const std::vector<bool> dates = dateStyles(book);
    const auto sheetXml = book.read(sheetPath);
    if (!sheetXml) {
        fail("в архиве нет листа «" + sheetName + "»");
    }
    SheetScan scan = scanSheet(*sheetXml, shared, dates);
    if (scan.rows.empty()) {
        throw XlsxParseError("Лист «" + sheetName + "» не содержит строк");
    }

    ImportTable table;
    table.delimiter = "\t";
    table.sourceLabel = sheets.size() > 1 ? "Excel · «" + sheetName + "» (из " +
                                                std::to_string(sheets.size()) + " листов)"
                                          : "Excel · «" + sheetName + "»";
    // The first non-empty row is the header, and its rightmost cell sets the width of every row.
    const SparseRow& head = scan.rows.front();
    int width = 0;
    for (const auto& c : head) {
        width = std::max(width, c.column + 1);
    }
    // Rows are padded to the header's width: refuse a header so wide that padding alone
    // would pass the cell limit.
    if (static_cast<std::size_t>(width) * scan.rows.size() > 4 * kMaxXlsxCells) {
        fail("на листе больше 1 000 000 ячеек");
    }
    table.headers.assign(static_cast<std::size_t>(width), {});
    for (const auto& c : head) {
        // Header texts are trimmed; data cells are kept as read.
        table.headers[static_cast<std::size_t>(c.column)] = std::string(ledger::trimText(c.text));
    }
    table.rows.reserve(scan.rows.size() - 1);
    for (std::size_t i = 1; i < scan.rows.size(); ++i) {
        std::vector<std::string> row(static_cast<std::size_t>(width));
        bool any = false;
        for (auto& c : scan.rows[i]) {
            // Cells right of the header's last column are dropped, and a row left with none is
            // skipped.
            if (c.column < width) {
                row[static_cast<std::size_t>(c.column)] = std::move(c.text);
                any = true;
            }
        }
        if (any) {
            table.rows.push_back(std::move(row));
        }
        // Releases each sparse row once copied, so the sparse and dense forms are never both held
        // whole.
        SparseRow().swap(scan.rows[i]);
    }
    return table;
}

}  // namespace zorvik::io
