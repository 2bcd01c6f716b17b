/*
 * Writes an XLSX package from an XlsxWorkbook. packageParts registers every style of every sheet
 * in one StyleTable. It then builds the content types, relationships, workbook and styles XML as
 * text, and wraps each sheet in a SheetXml that yields its XML piece by piece. xlsxPackageParts
 * renders all parts into strings. buildXlsxWorkbook passes text parts to libzip as buffers and
 * sheets as SheetSource callbacks, so sheets are generated and deflated during zip_close into an
 * in-memory archive that is then read back.
 */
#include "io/xlsx_writer.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "io/cell_text.h"

namespace zorvik::io {
namespace {

constexpr const char* kXmlDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Gives the shortest round-trip text of a double (9.140625 → "9.140625"). Non-finite values and a
// failed conversion both give "0".
std::string numberText(double v) {
    if (!std::isfinite(v)) {
        return "0";
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : "0";
}

// Writes a minor-unit integer as fixed-point text with minorDigits places after the point, padding
// with leading zeros as needed. Minor 5 with 2 digits becomes "005" and then "0.05". Minor -123456
// with 2 digits gives "-1234.56", and 0 digits gives a plain integer.
std::string amountText(const XlsxAmount& a) {
    const bool negative = a.minor < 0;
    // Through unsigned, so the most negative amount has a magnitude too.
    std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(a.minor) + 1 : static_cast<std::uint64_t>(a.minor);
    std::string digits = std::to_string(magnitude);
    // A negative scale is treated as 0.
    const int scale = a.minorDigits < 0 ? 0 : a.minorDigits;
    if (scale > 0) {
        if (digits.size() <= static_cast<std::size_t>(scale)) {
            digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    }
    return negative ? "-" + digits : digits;
}

// Fonts, number formats and cell formats, shared by every sheet of the workbook.
class StyleTable {
  public:
    // The cell format (cellXfs index) of a style; 0 for none.
    int cellFormatOf(const std::optional<XlsxStyle>& style) {
        if (!style) {
            return 0;
        }
        // A font is registered only when bold or a size is set. An unset size is keyed as 11, so
        // bold with no size and bold at 11 share one font. Ids start at 1 because 0 is the default
        // font written first by xml().
        int font = 0;
        if (style->font && (style->font->bold || style->font->size)) {
            const auto key = std::make_tuple(style->font->bold, style->font->size.value_or(11.0));
            auto [it, added] = fonts_.try_emplace(key, static_cast<int>(fonts_.size()) + 1);
            if (added) {
                fontOrder_.push_back(key);
            }
            font = it->second;
        }
        const int fmt = style->numFmt ? numFmtOf(*style->numFmt) : 0;
        return cellFormat(font, fmt);
    }

    // Cell format with only a number format, used for column styles.
    int cellFormatOfNumFmt(const std::string& code) { return cellFormat(0, numFmtOf(code)); }

    // Each list is written in first-request order after a built-in default at position 0, so every
    // id handed out earlier equals its element's index here. Each count includes the default.
    std::string xml() const {
        std::string s = kXmlDecl;
        s += "<styleSheet xmlns=\"";
        s += kMainNs;
        s += "\">";
        if (!numFmtOrder_.empty()) {
            s += "<numFmts count=\"" + std::to_string(numFmtOrder_.size()) + "\">";
            for (std::size_t i = 0; i < numFmtOrder_.size(); ++i) {
                // Ids from 164 upward, matching what numFmtOf handed out.
                s += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" +
                     xmlEscape(numFmtOrder_[i]) + "\"/>";
            }
            s += "</numFmts>";
        }
        s += "<fonts count=\"" + std::to_string(fontOrder_.size() + 1) + "\">";
        s += fontXml(false, 11.0);
        for (const auto& [bold, size] : fontOrder_) {
            s += fontXml(bold, size);
        }
        s += "</fonts>";
        s += R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)";
        s +=
            R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)";
        s +=
            R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)";
        s += "<cellXfs count=\"" + std::to_string(xfOrder_.size() + 1) + "\">";
        // The default cell format, index 0, which cells without a style use.
        s += R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)";
        for (const auto& [font, fmt] : xfOrder_) {
            s += "<xf numFmtId=\"" + std::to_string(fmt) + "\" fontId=\"" + std::to_string(font) +
                 "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
            // Apply flags are set only for the parts that differ from the default.
            if (fmt != 0) {
                s += " applyNumberFormat=\"1\"";
            }
            if (font != 0) {
                s += " applyFont=\"1\"";
            }
            s += "/>";
        }
        s += "</cellXfs>";
        s +=
            R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)";
        s += "</styleSheet>";
        return s;
    }

  private:
    static std::string fontXml(bool bold, double size) {
        std::string s = "<font>";
        if (bold) {
            s += "<b/>";
        }
        s += "<sz val=\"" + numberText(size) + "\"/><name val=\"Calibri\"/></font>";
        return s;
    }

    // Custom number formats are numbered from 164 in first-request order, and the same code always
    // returns the same id.
    int numFmtOf(const std::string& code) {
        auto [it, added] = numFmts_.try_emplace(code, 164 + static_cast<int>(numFmts_.size()));
        if (added) {
            numFmtOrder_.push_back(code);
        }
        return it->second;
    }

    // Cell formats are keyed by (font, number format), and (0, 0) is the default and is never
    // stored. Example: a first request for (1, 0) gets 1, then (0, 164) gets 2, and (1, 0) again
    // returns 1.
    int cellFormat(int font, int fmt) {
        if (font == 0 && fmt == 0) {
            return 0;
        }
        const auto key = std::make_pair(font, fmt);
        auto [it, added] = xfs_.try_emplace(key, static_cast<int>(xfs_.size()) + 1);
        if (added) {
            xfOrder_.push_back(key);
        }
        return it->second;
    }

    // Each map gives the id of a key, and the matching vector keeps insertion order for writing.
    std::map<std::tuple<bool, double>, int> fonts_;
    std::vector<std::tuple<bool, double>> fontOrder_;
    std::map<std::string, int> numFmts_;
    std::vector<std::string> numFmtOrder_;
    std::map<std::pair<int, int>, int> xfs_;
    std::vector<std::pair<int, int>> xfOrder_;
};

// Column and row are both 1-based: cellRef(2, 3) is "B3".
std::string cellRef(int column, std::size_t row) {
    return xlsxColumnLetters(column) + std::to_string(row);
}

// Gives every style of the sheet its format number in the order the sheet's XML first
// meets it, so that styles.xml can be written before the sheets are streamed.
void registerStyles(const XlsxSheet& sheet, StyleTable& styles) {
    // Column formats are registered first, the same order in which head() requests them.
    for (const auto& c : sheet.columns) {
        if (c.numFmt) {
            styles.cellFormatOfNumFmt(*c.numFmt);
        }
    }
    for (const auto& row : sheet.rows) {
        styles.cellFormatOf(row.style);
        for (const auto& cell : row.cells) {
            // Uses the same skip rules as SheetXml::row: empty cells and empty strings are not
            // written, so their styles are not registered.
            if (cell.style && !std::holds_alternative<std::monostate>(cell.value)) {
                if (const auto* text = std::get_if<std::string>(&cell.value);
                    !text || !text->empty()) {
                    styles.cellFormatOf(cell.style);
                }
            }
        }
    }
}

// A sheet's XML in pieces (the head, one row at a time, the tail), so that a sheet of a
// hundred thousand rows is compressed as it is written and never held whole. The styles
// must have been registered first: lookups then only find.
class SheetXml {
  public:
    // Holds references, so the sheet and the style table must outlive this object.
    SheetXml(const XlsxSheet& sheet, StyleTable& styles) : sheet_(sheet), styles_(styles) {}

    // Appends the next piece to `out`; false once the sheet is complete.
    bool next(std::string& out) {
        if (stage_ == Stage::Head) {
            head(out);
            stage_ = Stage::Rows;
        } else if (stage_ == Stage::Rows && row_ < sheet_.rows.size()) {
            row(row_++, out);
        } else if (stage_ == Stage::Rows) {
            tail(out);
            stage_ = Stage::Done;
        } else {
            return false;
        }
        return true;
    }

    // Rewinds to the head so the XML can be produced again from the start.
    void restart() {
        stage_ = Stage::Head;
        row_ = 0;
    }

  private:
    enum class Stage { Head, Rows, Done };

    void head(std::string& s) {
        s += kXmlDecl;
        s += "<worksheet xmlns=\"";
        s += kMainNs;
        s += "\" xmlns:r=\"";
        s += kRelNs;
        s += "\">";
        // Example: freezeRows 1 splits below row 1, with the pane starting at A2.
        if (sheet_.freezeRows > 0) {
            const std::string top = "A" + std::to_string(sheet_.freezeRows + 1);
            s += "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"" +
                 std::to_string(sheet_.freezeRows) + "\" topLeftCell=\"" + top +
                 "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" "
                 "activeCell=\"" +
                 top + "\" sqref=\"" + top + "\"/></sheetView></sheetViews>";
        }
        s += R"(<sheetFormatPr defaultRowHeight="15"/>)";

        // Filled here and read by row() for cells with neither a cell nor a row style, so head()
        // must run before any row.
        columnFormats_.assign(sheet_.columns.size(), 0);
        std::string cols;
        for (std::size_t i = 0; i < sheet_.columns.size(); ++i) {
            const auto& c = sheet_.columns[i];
            if (!c.width && !c.numFmt) {
                continue;
            }
            const std::string pos = std::to_string(i + 1);
            cols += "<col min=\"" + pos + "\" max=\"" + pos + "\" width=\"" +
                    numberText(c.width.value_or(9.140625)) + "\"";
            if (c.width) {
                cols += " customWidth=\"1\"";
            }
            if (c.numFmt) {
                columnFormats_[i] = styles_.cellFormatOfNumFmt(*c.numFmt);
                cols += " style=\"" + std::to_string(columnFormats_[i]) + "\"";
            }
            cols += "/>";
        }
        if (!cols.empty()) {
            s += "<cols>" + cols + "</cols>";
        }
        s += "<sheetData>";
    }

    void row(std::size_t r, std::string& s) {
        const auto& row = sheet_.rows[r];
        const std::size_t rowNumber = r + 1;
        const int rowFormat = styles_.cellFormatOf(row.style);
        s += "<row r=\"" + std::to_string(rowNumber) + "\"";
        if (rowFormat != 0) {
            s += " s=\"" + std::to_string(rowFormat) + "\" customFormat=\"1\"";
        }
        s += ">";
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const auto& cell = row.cells[c];
            // An empty variant and an empty string produce no cell element at all.
            if (std::holds_alternative<std::monostate>(cell.value)) {
                continue;
            }
            if (const auto* text = std::get_if<std::string>(&cell.value); text && text->empty()) {
                continue;
            }
            // The cell's own style comes first, then the row's format, then the column's.
            int format = cell.style ? styles_.cellFormatOf(cell.style) : 0;
            if (!cell.style) {
                format = rowFormat != 0 ? rowFormat
                                        : (c < columnFormats_.size() ? columnFormats_[c] : 0);
            }
            // Cells are 0-based within the row but 1-based in references.
            s += "<c r=\"" + cellRef(static_cast<int>(c) + 1, rowNumber) + "\"";
            if (format != 0) {
                s += " s=\"" + std::to_string(format) + "\"";
            }
            if (const auto* text = std::get_if<std::string>(&cell.value)) {
                // Strings are written inline rather than through a shared-strings part, and
                // xml:space keeps leading and trailing spaces.
                s += " t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                     xmlEscape(neutralizeFormulaText(*text)) + "</t></is></c>";
                continue;
            }
            std::string number;
            if (const auto* d = std::get_if<double>(&cell.value)) {
                number = numberText(*d);
            } else if (const auto* i = std::get_if<std::int64_t>(&cell.value)) {
                number = std::to_string(*i);
            } else {
                // The remaining alternative is an amount in minor units, written as fixed-point
                // text.
                number = amountText(std::get<XlsxAmount>(cell.value));
            }
            s += "><v>" + number + "</v></c>";
        }
        s += "</row>";
    }

    void tail(std::string& s) {
        s += "</sheetData>";
        if (!sheet_.merges.empty()) {
            s += "<mergeCells count=\"" + std::to_string(sheet_.merges.size()) + "\">";
            for (const auto& m : sheet_.merges) {
                // Merge bounds are taken as 1-based column and row numbers, as cellRef expects.
                s += "<mergeCell ref=\"" + cellRef(m.left, static_cast<std::size_t>(m.top)) + ":" +
                     cellRef(m.right, static_cast<std::size_t>(m.bottom)) + "\"/>";
            }
            s += "</mergeCells>";
        }
        s += "</worksheet>";
    }

    const XlsxSheet& sheet_;
    StyleTable& styles_;
    Stage stage_ = Stage::Head;
    std::size_t row_ = 0;
    std::vector<int> columnFormats_;
};

// A part of the package: a text written whole, or a sheet written as it is read.
struct PackagePart {
    std::string name;
    std::string text;
    // Null for text parts; for sheet parts, text stays empty until rendered.
    std::unique_ptr<SheetXml> sheet;
};

// What libzip reads a streamed sheet through: pieces are produced as the compressor asks
// for bytes, at most one piece beyond what it took.
class SheetSource {
  public:
    explicit SheetSource(SheetXml& sheet) : sheet_(sheet) { zip_error_init(&error_); }
    ~SheetSource() { zip_error_fini(&error_); }

    // Static trampoline for libzip: `self` is the SheetSource given to zip_source_function.
    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<SheetSource*>(self)->handle(data, len, cmd);
    }

  private:
    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                // Every open restarts the sheet from its head, so each open yields the same bytes.
                sheet_.restart();
                pending_.clear();
                offset_ = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                // Tops up the buffer until len unread bytes are ready or the sheet ends, dropping
                // the consumed prefix first so memory stays near one request plus one piece. With
                // len 8192 and 100 unread bytes, the read part is erased and rows are appended
                // until 8192 are unread.
                while (pending_.size() - offset_ < len) {
                    if (offset_ > 0) {
                        pending_.erase(0, offset_);
                        offset_ = 0;
                    }
                    if (!sheet_.next(pending_)) {
                        break;
                    }
                }
                // Fewer than len bytes come only at the end, and 0 tells libzip the data is
                // complete.
                const std::size_t n =
                    std::min<std::size_t>(static_cast<std::size_t>(len), pending_.size() - offset_);
                std::memcpy(data, pending_.data() + offset_, n);
                offset_ += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE:
                // Assigning a fresh string releases the buffer's memory, which clear() would keep.
                pending_ = std::string();
                offset_ = 0;
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                // No stat field is marked valid, so no size is promised in advance.
                zip_stat_init(st);
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            case ZIP_SOURCE_FREE:
                // The SheetSource is owned by sheetSources in buildXlsxWorkbook, so nothing is
                // freed here.
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                // Any command outside this set fails with ZIP_ER_OPNOTSUPP below.
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    SheetXml& sheet_;
    std::string pending_;
    std::size_t offset_ = 0;
    zip_error_t error_;
};

// A name the spreadsheet programs accept: at most 31 characters, none of []:*?/\, not
// empty, not starting or ending with an apostrophe, and unique in the workbook (case
// folded for ASCII), else they ask to repair the file.
std::string sheetNameOf(const std::string& wanted, std::set<std::string>& taken) {
    std::string name;
    std::size_t chars = 0;
    const std::string safe = xmlSafeText(wanted);
    // Copies up to 31 characters, taking each UTF-8 sequence's length from its lead byte.
    for (std::size_t i = 0; i < safe.size() && chars < 31;) {
        const auto c = static_cast<unsigned char>(safe[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::string ch = safe.substr(i, n);
        if (ch.size() == 1 && std::string_view("[]:*?/\\").find(ch[0]) != std::string_view::npos) {
            ch = "_";
        }
        if (ch.size() == 1 && (ch[0] == '\r' || ch[0] == '\n' || ch[0] == '\t')) {
            ch = " ";
        }
        name += ch;
        ++chars;
        i += n;
    }
    // Apostrophes are stripped after truncation, so the name may end up shorter than 31
    // characters.
    while (!name.empty() && name.front() == '\'') {
        name.erase(0, 1);
    }
    while (!name.empty() && name.back() == '\'') {
        name.pop_back();
    }
    if (name.empty()) {
        name = "Sheet";
    }
    // The spreadsheet programs compare names without case.
    const auto folded = [](const std::string& text) { return lowerCaseText(text); };
    std::string candidate = name;
    // Adds " (2)", " (3)" and so on until the folded name is free. With "data" taken, "Data"
    // becomes "Data (2)".
    for (int n = 2; taken.count(folded(candidate)) != 0; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        std::string base = name;
        // Keep the suffix inside 31 characters (counting bytes is stricter, so safe).
        while (base.size() + suffix.size() > 31 && !base.empty()) {
            // Removes whole UTF-8 sequences, continuation bytes first and then their lead byte, so
            // the name is never cut inside a character.
            do {
                base.pop_back();
            } while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80);
            if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xC0) {
                base.pop_back();
            }
        }
        candidate = base + suffix;
    }
    taken.insert(folded(candidate));
    return candidate;
}

// Discards the archive on destruction, so one abandoned by an exception writes nothing.
struct ZipArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

// Uses base 26 with 1 = "A" and no zero digit. 28 gives rem 1 ('B'), then 1 gives rem 0 ('A'), so
// "AB". 0 or less gives an empty string.
std::string xlsxColumnLetters(int column) {
    std::string letters;
    while (column > 0) {
        const int rem = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rem));
        column = (column - 1) / 26;
    }
    return letters;
}

namespace {

// The parts in package order; the sheets as streams over `styles`, which must outlive them.
std::vector<PackagePart> packageParts(const XlsxWorkbook& workbook, StyleTable& styles) {
    if (workbook.sheets.empty()) {
        throw XlsxWriteError("XLSX workbook must contain at least one sheet");
    }
    const std::size_t n = workbook.sheets.size();
    // Registers styles for all sheets before styles.xml is rendered below, so every cell format a
    // sheet later asks for is already in it.
    for (const auto& sheet : workbook.sheets) {
        registerStyles(sheet, styles);
    }

    std::string types = kXmlDecl;
    types +=
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
    for (std::size_t i = 1; i <= n; ++i) {
        types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
                 ".xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    types += "</Types>";

    std::string rootRels = kXmlDecl;
    rootRels += "<Relationships xmlns=\"";
    rootRels += kPackageRelNs;
    rootRels +=
        "\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

    std::string book = kXmlDecl;
    book += "<workbook xmlns=\"";
    book += kMainNs;
    book += "\" xmlns:r=\"";
    book += kRelNs;
    book += "\"><sheets>";
    std::set<std::string> taken;
    // Sheet i gets sheetId i and rId i, matching the worksheet relationships written next; the
    // styles relationship takes rId n+1.
    for (std::size_t i = 1; i <= n; ++i) {
        book += "<sheet name=\"" + xmlEscape(sheetNameOf(workbook.sheets[i - 1].name, taken)) +
                "\" sheetId=\"" + std::to_string(i) + "\" r:id=\"rId" + std::to_string(i) + "\"/>";
    }
    book += "</sheets></workbook>";

    std::string bookRels = kXmlDecl;
    bookRels += "<Relationships xmlns=\"";
    bookRels += kPackageRelNs;
    bookRels += "\">";
    for (std::size_t i = 1; i <= n; ++i) {
        bookRels += "<Relationship Id=\"rId" + std::to_string(i) +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships/worksheet\" Target=\"worksheets/sheet" +
                    std::to_string(i) + ".xml\"/>";
    }
    bookRels += "<Relationship Id=\"rId" + std::to_string(n + 1) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "styles\" Target=\"styles.xml\"/></Relationships>";

    std::vector<PackagePart> parts;
    parts.push_back({"[Content_Types].xml", std::move(types), nullptr});
    parts.push_back({"_rels/.rels", std::move(rootRels), nullptr});
    parts.push_back({"xl/workbook.xml", std::move(book), nullptr});
    parts.push_back({"xl/_rels/workbook.xml.rels", std::move(bookRels), nullptr});
    // Rendered after registerStyles and before any sheet is streamed.
    parts.push_back({"xl/styles.xml", styles.xml(), nullptr});
    for (std::size_t i = 0; i < n; ++i) {
        parts.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                         {},
                         std::make_unique<SheetXml>(workbook.sheets[i], styles)});
    }
    return parts;
}

}  // namespace

// Renders every part, sheets included, into plain strings. The StyleTable is local, so the
// SheetXml objects that refer to it are used up before returning.
std::vector<std::pair<std::string, std::string>> xlsxPackageParts(const XlsxWorkbook& workbook) {
    StyleTable styles;
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& part : packageParts(workbook, styles)) {
        if (part.sheet) {
            while (part.sheet->next(part.text)) {
            }
        }
        out.emplace_back(std::move(part.name), std::move(part.text));
    }
    return out;
}

// Builds the .xlsx bytes in memory. Parts are only registered with the archive here; libzip reads
// them, streamed sheets included, during zip_close. So `parts` and `sheetSources` must stay alive
// until then.
std::string buildXlsxWorkbook(const XlsxWorkbook& workbook) {
    StyleTable styles;
    const auto parts = packageParts(workbook, styles);
    std::vector<std::unique_ptr<SheetSource>> sheetSources;

    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source that the archive writes into.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer == nullptr) {
        throw XlsxWriteError(std::string("XLSX: ") + zip_error_strerror(&error));
    }
    std::unique_ptr<zip_t, ZipArchiveCloser> archive(
        zip_open_from_source(buffer, ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(buffer);
        throw XlsxWriteError(std::string("XLSX: ") + zip_error_strerror(&error));
    }
    // The archive frees the buffer on close; keep it to read the bytes back.
    zip_source_keep(buffer);
    auto fail = [&](const char* what) {
        const std::string message =
            std::string("XLSX: ") + what + ": " + zip_strerror(archive.get());
        // Drops the reference taken by zip_source_keep. The archive itself is discarded by its
        // unique_ptr while the exception unwinds.
        zip_source_free(buffer);
        throw XlsxWriteError(message);
    };
    for (const auto& part : parts) {
        zip_source_t* src = nullptr;
        if (part.sheet) {
            sheetSources.push_back(std::make_unique<SheetSource>(*part.sheet));
            src = zip_source_function(archive.get(), &SheetSource::callback,
                                      sheetSources.back().get());
        } else {
            // Not copied and not freed by libzip: the source points into part.text, which `parts`
            // keeps alive until zip_close.
            src = zip_source_buffer(archive.get(), part.text.data(), part.text.size(), 0);
        }
        if (src == nullptr) {
            fail("source");
        }
        const zip_int64_t index =
            zip_file_add(archive.get(), part.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source rejected by zip_file_add still belongs to the caller.
            zip_source_free(src);
            fail("add");
        }
        zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 6);
    }
    // Every part is read and deflated here, the sheets through their callbacks.
    if (zip_close(archive.get()) != 0) {
        fail("close");
    }
    // A successful zip_close frees the archive, so ownership is dropped to avoid discarding it
    // again.
    archive.release();

    std::string bytes;
    // The kept buffer now holds the finished archive. It is sized by seeking to its end, then read
    // back in one piece.
    if (zip_source_open(buffer) != 0) {
        zip_source_free(buffer);
        throw XlsxWriteError("XLSX: cannot read the archive back");
    }
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    if (read != size) {
        throw XlsxWriteError("XLSX: cannot read the archive back");
    }
    return bytes;
}

}  // namespace zorvik::io
