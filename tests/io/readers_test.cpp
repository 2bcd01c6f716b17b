/*
 * Tests the import readers that turn uploaded bytes into an ImportTable of headers, rows and the
 * detected delimiter. They cover text decoding, CSV delimiter detection and quoting, JSON arrays
 * of objects, and XLSX workbooks. The XLSX cases build their packages in memory through
 * xlsxWithSheet, so each test sets its own shared strings, styles and sheet XML. Error cases check
 * the exception type and, where the user sees it, the exact Russian message, so a changed message
 * in a reader must be changed here too.
 */
#include "io/import_table.h"

#include <gtest/gtest.h>

#include <chrono>

#include "io/io_test_support.h"

namespace zorvik::io {
namespace {

using test::fixture;
using test::inlineSheet;
using test::xlsxWithSheet;

// Each encoded form must decode to the same UTF-8 text. The two UTF-16 forms differ only in byte
// order and BOM. The third has no BOM and must be taken as Windows-1251, and text that is already
// UTF-8 passes through unchanged.
TEST(TextDecode, BomsUtf8AndWindows1251) {
    // "Дата" in each encoding.
    const std::string utf16le("\xFF\xFE\x14\x04\x30\x04\x42\x04\x30\x04", 10);
    const std::string utf16be("\xFE\xFF\x04\x14\x04\x30\x04\x42\x04\x30", 10);
    const std::string cp1251("\xC4\xE0\xF2\xE0");
    EXPECT_EQ(decodeText(utf16le), "Дата");
    EXPECT_EQ(decodeText(utf16be), "Дата");
    EXPECT_EQ(decodeText(cp1251), "Дата");
    EXPECT_EQ(decodeText("Дата"), "Дата");
}

// Counts are taken per line. In the first case each line has two tabs, two semicolons and one
// comma, so the tab only ties and the semicolon beats the comma. In the second case two tabs beat
// one of each.
TEST(CsvReader, DelimiterRules) {
    struct Case {
        std::string text;
        std::string delimiter;
    };
    const std::vector<Case> cases{
        // Tab needs strictly more than both others.
        {"a\tb\tc;d;e,f\n1\t2\t3;4;5,6\n", ";"},
        {"a\tb\tc;d,e\n1\t2\t3;4,5\n", "\t"},
        {"a,b;c,d\n", ","},
        // Delimiters inside quotes do not count.
        {"\"a;b;c\",d,e\n", ","},
        // An Excel hint line names the delimiter and is not a row.
        {"sep=;\na,b;c\n1,2;3\n", ";"},
        // A preamble with a stray comma does not decide a ";" file.
        {"Остаток: 10 000,00\nДата;Сумма;Описание\n01.01.2024;1,00;x\n", ";"},
    };
    for (const auto& c : cases) {
        // The input text is streamed into the failure message so the failing case can be
        // identified.
        EXPECT_EQ(parseCsv(c.text).delimiter, c.delimiter) << c.text;
    }
}

// Row 0, column 6 is a quoted field holding both the delimiter and a line break. Row 1 checks that
// doubled quotes inside a quoted field collapse to one.
TEST(CsvReader, QuotedFieldsSpanLinesAndKeepQuotes) {
    const ImportTable t = parseCsv(fixture("own_export.csv"));
    ASSERT_EQ(t.delimiter, ";");
    ASSERT_EQ(t.headers.front(), "Дата");  // the BOM is gone
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0][6], "Хлеб; молоко\nи яйца");
    EXPECT_EQ(t.rows[1][6], "Аванс \"март\"");
    EXPECT_EQ(t.rows[2][3], "Наличные");
}

// Input made only of blank lines is refused with its own message, distinct from plain empty input.
// In the last table the ",," line counts as blank too, so the rows are "1,2", "3,4" and "x,y".
// rowsAfterBlankLine is 2 because two data rows come before the gap.
TEST(CsvReader, EmptyInputsAndBlankSeparatedTables) {
    EXPECT_THROW(parseCsv(""), CsvParseError);
    try {
        parseCsv("\n\r\n\n");
        FAIL();
    } catch (const CsvParseError& e) {
        EXPECT_STREQ(e.what(), "Пустой CSV (только пустые строки)");
    }
    const ImportTable t = parseCsv("a,b\n1,2\n3,4\n\n,,\nx,y\n");
    EXPECT_EQ(t.rows.size(), 3u);
    ASSERT_TRUE(t.rowsAfterBlankLine);
    EXPECT_EQ(*t.rowsAfterBlankLine, 2u);
}

// Headers are the union of object keys in first-seen order, taken from the "items" array while the
// object-valued "meta" is passed over. In the second object, true becomes "true", and both the
// null "c" and the missing "b" become empty strings.
TEST(JsonReader, ShapesAndErrors) {
    const ImportTable t = parseJsonTable(
        R"({"meta": {"v": 1}, "items": [{"a": 1, "b": "x"}, {"c": null, "a": true}]})");
    EXPECT_EQ(t.headers, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(t.rows[1], (std::vector<std::string>{"true", "", ""}));
    struct Case {
        std::string text;
        std::string message;
    };
    // The JSON reader reports its failures as CsvParseError, each with exactly the listed message.
    for (const Case& c : std::vector<Case>{
             {"  ", "Пустой JSON"},
             {"[]", "JSON не содержит транзакций"},
             {"[1]", "Каждая транзакция должна быть объектом (key/value)"},
             {"{\"a\": 1}",
              "JSON должен быть массивом объектов или объектом с массивом транзакций"},
             {"5", "JSON должен быть массивом или объектом"},
         }) {
        try {
            parseJsonTable(c.text);
            ADD_FAILURE() << c.text;
        } catch (const CsvParseError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// The header row is the first row present in sheetData (here row 3), so the absent rows above it
// produce nothing. The shared string for B3 is split into two rich-text runs that must be joined.
// Style 1 points to built-in format 14 and style 2 to custom format 164 with a time part. So
// serial 45352 becomes ISO date text, and 45352.5 adds 12:00:00. Formula cells give their cached
// values, and t="b" with 1 gives "true". The error cell and the absent D5 both read as empty.
TEST(XlsxReader, SharedInlineFormulaDateAndBooleanCells) {
    const std::string shared =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>Дата</t></si><si><r><t>Сум</t></r><r><t>ма</t></r></si><si><t>Кофе</t></si></sst>";
    const std::string styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy hh:mm\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs>"
        "</styleSheet>";
    // The declared dimension is the whole grid: nothing may be allocated for it.
    const std::string sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<dimension ref=\"A1:XFD1048576\"/><sheetData>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"B3\" t=\"s\"><v>1</v></c>"
        "<c r=\"C3\" t=\"inlineStr\"><is><t>Заметка</t></is></c><c r=\"D3\" "
        "t=\"inlineStr\"><is><t>Флаг</t></is></c></row>"
        "<row r=\"4\"><c r=\"A4\" s=\"1\"><v>45352</v></c><c r=\"B4\"><f>1+1</f><v>1234.5</v></c>"
        "<c r=\"C4\" t=\"s\"><v>2</v></c><c r=\"D4\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" s=\"2\"><v>45352.5</v></c><c r=\"B5\" "
        "t=\"str\"><f>X</f><v>-7</v></c>"
        "<c r=\"C5\" t=\"e\"><v>#DIV/0!</v></c></row>"
        "</sheetData></worksheet>";
    // Two sheet names are given. Only the first sheet is read, and the label names it along with
    // the sheet count.
    const ImportTable t = parseXlsx(xlsxWithSheet(sheet, shared, styles, {"Январь", "Февраль"}));
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Дата", "Сумма", "Заметка", "Флаг"}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"2024-03-01", "1234.5", "Кофе", "true"}));
    EXPECT_EQ(t.rows[1], (std::vector<std::string>{"2024-03-01 12:00:00", "-7", "", ""}));
    EXPECT_EQ(t.delimiter, "\t");
    EXPECT_EQ(*t.sourceLabel, "Excel · «Январь» (из 2 листов)");
}

// Just over a million one-cell rows must be refused with the generic Excel read prefix. The rows
// carry no r attribute, so their positions come from order alone.
TEST(XlsxReader, RefusesSheetsPastTheCellLimitQuickly) {
    std::string sheet =
        "<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // Each row adds 26 bytes, so about 26 million bytes in all fit the reserved 40 million without
    // regrowth.
    sheet.reserve(40'000'000);
    for (std::size_t r = 1; r <= 1'000'001; ++r) {
        sheet += "<row><c><v>1</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    const auto bytes = xlsxWithSheet(sheet);
    try {
        parseXlsx(bytes);
        FAIL();
    } catch (const XlsxParseError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Не удалось прочитать Excel: ")) << e.what();
    }
}

TEST(XlsxReader, RefusesAPartThatInflatesPastTheByteLimit) {
    // 210 MB of spaces compress to a few hundred kilobytes.
    std::string sheet = "<worksheet><sheetData>";
    sheet.append(210u * 1024 * 1024, ' ');
    sheet += "</sheetData></worksheet>";
    const auto bytes = xlsxWithSheet(sheet);
    // The 210 MiB source is released before parsing so it is not held while the reader inflates
    // the part.
    sheet.clear();
    sheet.shrink_to_fit();
    // The archive itself is small, so the refusal must come from the inflated size, not the input
    // size.
    EXPECT_LT(bytes.size(), 5u * 1024 * 1024);
    try {
        parseXlsx(bytes);
        FAIL();
    } catch (const XlsxParseError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Не удалось прочитать Excel: ")) << e.what();
    }
}

TEST(XlsxReader, NotAWorkbookAndEmptySheet) {
    // Bytes that start with the ZIP local-header signature but are not an archive still fail as
    // XlsxParseError.
    EXPECT_THROW(parseXlsx("PK\x03\x04garbage"), XlsxParseError);
    try {
        // A sheet without rows is refused with a message naming the sheet, here the name used when
        // no sheet names are passed.
        parseXlsx(xlsxWithSheet(inlineSheet({})));
        FAIL();
    } catch (const XlsxParseError& e) {
        EXPECT_STREQ(e.what(), "Лист «Лист1» не содержит строк");
    }
}

}  // namespace
}  // namespace zorvik::io
