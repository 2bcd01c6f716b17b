/*
 * Tests the XLSX writer from the XlsxWorkbook model down to the ZIP package, plus the cell-text
 * helpers shared with CSV output. Most tests call xlsxPackageParts to get the named XML parts in
 * package order and parse them with pugixml. One test goes through buildXlsxWorkbook and unzips
 * the result to check entry order and compression. Assertions cover the links between parts (sheet
 * ids, relationship ids, the shared style table) as well as cell encoding, references, merges,
 * frozen panes and sheet-name rules.
 */
#include "io/xlsx_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <pugixml.hpp>

#include "io/cell_text.h"
#include "io/zip_test_support.h"

namespace zorvik::io {
namespace {

// When the XML is not well formed, this records a failure with the parser's description and the
// whole XML, but still returns the document so the caller can continue.
pugi::xml_document parse(const std::string& xml) {
    pugi::xml_document doc;
    const auto result = doc.load_string(xml.c_str());
    EXPECT_TRUE(result) << result.description() << "\n" << xml;
    return doc;
}

// A bold style with an optional point size; the second member of XlsxStyle is left empty.
XlsxStyle bold(std::optional<double> size = std::nullopt) {
    return XlsxStyle{XlsxFont{true, size}, std::nullopt};
}

TEST(XlsxWriter, PackageHoldsThePartsInOrderEachWellFormed) {
    XlsxWorkbook book;
    // Two sheets are used so that numbering past the first sheet is visible.
    book.sheets.push_back(XlsxSheet{"Первый", {}, {XlsxRow{{XlsxCell("a")}}}, {}, 0});
    book.sheets.push_back(XlsxSheet{"Второй", {}, {XlsxRow{{XlsxCell(1.5)}}}, {}, 0});
    const auto entries = test::unzipEntries(buildXlsxWorkbook(book));
    std::vector<std::string> order;
    std::map<std::string, std::string> files;
    for (const auto& e : entries) {
        // Every entry must be deflated, not stored.
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
        order.push_back(e.name);
        files[e.name] = e.data;
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                        "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                        "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}));
    for (const auto& [name, text] : files) {
        // Each part must open with the standalone XML declaration at offset 0 and contain no
        // newline at all.
        EXPECT_EQ(text.rfind(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)", 0), 0u)
            << name;
        EXPECT_EQ(text.find('\n'), std::string::npos) << name;
        parse(text);
    }
    auto wb = parse(files.at("xl/workbook.xml"));
    auto sheet2 = wb.child("workbook").child("sheets").first_child().next_sibling();
    EXPECT_STREQ(sheet2.attribute("name").value(), "Второй");
    // Sheets are numbered from 1 in order, so the second has sheetId 2 and relationship rId2.
    EXPECT_STREQ(sheet2.attribute("sheetId").value(), "2");
    EXPECT_STREQ(sheet2.attribute("r:id").value(), "rId2");
    auto rels = parse(files.at("xl/_rels/workbook.xml.rels"));
    // The styles relationship comes after all sheet relationships: with two sheets it is rId3.
    auto last = rels.child("Relationships").last_child();
    EXPECT_STREQ(last.attribute("Id").value(), "rId3");
    EXPECT_STREQ(last.attribute("Target").value(), "styles.xml");
    // Each sheet part must also be declared in the content types.
    EXPECT_NE(files.at("[Content_Types].xml").find("/xl/worksheets/sheet2.xml"), std::string::npos);
}

TEST(XlsxWriter, NoSheetsIsRefused) {
    try {
        buildXlsxWorkbook({});
        FAIL();
    } catch (const XlsxWriteError& e) {
        EXPECT_STREQ(e.what(), "XLSX workbook must contain at least one sheet");
    }
}

// The same custom number format on both sheets must yield one numFmt entry, numbered 164 as the
// first custom id, and one cell format at index 1.
TEST(XlsxWriter, StylesAreSharedAcrossSheets) {
    XlsxWorkbook book;
    XlsxSheet first{"A", {XlsxColumn{std::nullopt, "#,##0.00"}}, {XlsxRow{{XlsxCell(1.0)}}}, {}, 0};
    // A bold 14-point title and a bold header: two fonts besides the default.
    first.rows.push_back(XlsxRow{{XlsxCell(std::string("Title"), bold(14.0))}});
    first.rows.push_back(XlsxRow{{XlsxCell("Header")}, bold()});
    XlsxSheet second{"B", {XlsxColumn{12.0, "#,##0.00"}}, {XlsxRow{{XlsxCell(2.0)}}}, {}, 0};
    book.sheets = {first, second};
    const auto parts = xlsxPackageParts(book);
    std::map<std::string, std::string> files(parts.begin(), parts.end());
    const auto stylesDoc = parse(files.at("xl/styles.xml"));
    auto styles = stylesDoc.child("styleSheet");
    EXPECT_STREQ(styles.child("numFmts").attribute("count").value(), "1");
    EXPECT_STREQ(styles.child("numFmts").child("numFmt").attribute("numFmtId").value(), "164");
    EXPECT_STREQ(styles.child("fonts").attribute("count").value(), "3");
    // Cell format 1 applies only the number format, so applyFont is absent.
    auto xf1 = styles.child("cellXfs").first_child().next_sibling();
    EXPECT_STREQ(xf1.attribute("numFmtId").value(), "164");
    EXPECT_STREQ(xf1.attribute("applyNumberFormat").value(), "1");
    EXPECT_TRUE(xf1.attribute("applyFont").empty());
    // Both sheets' columns use cell format 1; the second also has a custom width.
    const auto sheet1 = parse(files.at("xl/worksheets/sheet1.xml"));
    auto col1 = sheet1.child("worksheet").child("cols").child("col");
    EXPECT_STREQ(col1.attribute("style").value(), "1");
    // A column without a width gets 9.140625 and no customWidth flag; the second sheet's 12.0 sets
    // customWidth.
    EXPECT_STREQ(col1.attribute("width").value(), "9.140625");
    EXPECT_TRUE(col1.attribute("customWidth").empty());
    const auto sheet2 = parse(files.at("xl/worksheets/sheet2.xml"));
    auto col2 = sheet2.child("worksheet").child("cols").child("col");
    EXPECT_STREQ(col2.attribute("style").value(), "1");
    EXPECT_STREQ(col2.attribute("customWidth").value(), "1");
    // The number cell takes its column's format; the bold row marks itself and its cell.
    auto data = sheet1.child("worksheet").child("sheetData");
    auto rows = data.children("row");
    auto it = rows.begin();
    // The first row's number cell has no style of its own and takes s=1 from its column.
    EXPECT_STREQ(it->child("c").attribute("s").value(), "1");
    ++it;
    // Skipping the title row reaches the header row, whose row style must be flagged and also
    // copied onto its cell.
    ++it;
    EXPECT_STREQ(it->attribute("customFormat").value(), "1");
    EXPECT_STREQ(it->attribute("s").value(), it->child("c").attribute("s").value());
}

// Fifty-three cells reach column BA, so indexes 26, 51 and 52 map to AA, AZ and BA. The default
// cells between them are not asserted.
TEST(XlsxWriter, CellsValuesReferencesAndEscapes) {
    XlsxSheet sheet;
    sheet.name = "S";
    XlsxRow row;
    row.cells.resize(53);
    row.cells[0] = XlsxCell(std::string("<a & b>"));
    row.cells[1] = XlsxCell(0.0);
    row.cells[2] = XlsxCell(std::string());  // empty text is not written
    // An amount with 2 decimals is written as exact text. -5 gives -0.05, and INT64_MIN gives all
    // its digits with the point moved two places, without overflowing when negated.
    row.cells[3] = XlsxCell(XlsxAmount{-5, 2});
    row.cells[4] = XlsxCell(XlsxAmount{INT64_MIN, 2});
    row.cells[5] = XlsxCell(std::string("=SUM(A1:A2)"));
    // The control byte and the byte sequence after "and " are both dropped, leaving two spaces.
    row.cells[6] = XlsxCell(std::string("bell\x07 and \xED\xA0\x80 half"));
    // A non-finite number is written as 0, as the check on H1 shows.
    row.cells[7] = XlsxCell(1.0 / 0.0);
    row.cells[26] = XlsxCell(std::string("aa"));
    row.cells[51] = XlsxCell(std::string("az"));
    row.cells[52] = XlsxCell(std::string("ba"));
    sheet.rows.push_back(row);
    // The merge spans row 1, columns 1 to 4, so its reference is A1:D1.
    sheet.merges.push_back(XlsxMerge{1, 1, 1, 4});
    // Freezing one row puts the split below row 1, so the scrolling pane starts at A2 and the
    // active pane is bottomLeft.
    sheet.freezeRows = 1;
    const auto parts = xlsxPackageParts(XlsxWorkbook{{sheet}});
    // The last part is the XML of the only sheet.
    const auto doc = parse(parts.back().second);
    auto ws = doc.child("worksheet");
    std::map<std::string, pugi::xml_node> cells;
    for (auto c : ws.child("sheetData").child("row").children("c")) {
        cells[c.attribute("r").value()] = c;
    }
    EXPECT_EQ(cells.count("C1"), 0u);
    EXPECT_STREQ(cells["A1"].child("is").child("t").text().get(), "<a & b>");
    EXPECT_STREQ(cells["A1"].attribute("t").value(), "inlineStr");
    EXPECT_STREQ(cells["B1"].child("v").text().get(), "0");
    EXPECT_STREQ(cells["D1"].child("v").text().get(), "-0.05");
    EXPECT_STREQ(cells["E1"].child("v").text().get(), "-92233720368547758.08");
    EXPECT_STREQ(cells["F1"].child("is").child("t").text().get(), "'=SUM(A1:A2)");
    EXPECT_STREQ(cells["G1"].child("is").child("t").text().get(), "bell and  half");
    EXPECT_STREQ(cells["H1"].child("v").text().get(), "0");
    EXPECT_STREQ(cells["AA1"].child("is").child("t").text().get(), "aa");
    EXPECT_STREQ(cells["AZ1"].child("is").child("t").text().get(), "az");
    EXPECT_STREQ(cells["BA1"].child("is").child("t").text().get(), "ba");
    EXPECT_STREQ(ws.child("mergeCells").child("mergeCell").attribute("ref").value(), "A1:D1");
    auto pane = ws.child("sheetViews").child("sheetView").child("pane");
    EXPECT_STREQ(pane.attribute("ySplit").value(), "1");
    EXPECT_STREQ(pane.attribute("topLeftCell").value(), "A2");
    EXPECT_STREQ(pane.attribute("activePane").value(), "bottomLeft");
}

// Each of ':', '/', '[', ']' and '?' becomes '_', and an empty name becomes "Sheet". A name equal
// to an earlier one ignoring case gets " (2)". Long names are cut to 31 characters, counted as
// characters rather than bytes.
TEST(XlsxWriter, SheetNamesAreOnesSpreadsheetsAccept) {
    XlsxWorkbook book;
    for (const char* name : {"Отчёт: 01/2026 [итог]?", "", "same", "SAME",
                             "Очень длинное имя листа, которое не влезает"}) {
        book.sheets.push_back(XlsxSheet{name, {}, {}, {}, 0});
    }
    const auto parts = xlsxPackageParts(book);
    // Part 2 is xl/workbook.xml in package order.
    const auto doc = parse(parts[2].second);
    auto sheets = doc.child("workbook").child("sheets");
    std::vector<std::string> names;
    for (auto s : sheets.children("sheet")) {
        names.push_back(s.attribute("name").value());
    }
    EXPECT_EQ(names[0], "Отчёт_ 01_2026 _итог__");
    EXPECT_EQ(names[1], "Sheet");
    EXPECT_EQ(names[2], "same");
    EXPECT_EQ(names[3], "SAME (2)");
    EXPECT_EQ(names[4], "Очень длинное имя листа, которо");  // 31 characters
}

// Text starting with =, +, -, @, tab or carriage return gets a leading apostrophe. Text containing
// the delimiter, a quote, a newline or a carriage return is also wrapped in quotes, with inner
// quotes doubled. The banner-like "=== Раздел ===" is neutralised like any formula.
TEST(CellText, FormulaNeutralisingAndCsvQuoting) {
    struct Case {
        std::string in;
        std::string csv;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"=1+2", "'=1+2"},
        {"+7 999", "'+7 999"},
        {"-5 за доставку", "'-5 за доставку"},
        {"@cmd", "'@cmd"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"=== Раздел ===", "'=== Раздел ==="},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csvTextCell(c.in), c.csv) << c.in;
    }
    // Number cells are not neutralised, so a leading minus stays as it is.
    EXPECT_EQ(csvNumberCell("-0,05"), "-0,05");
    // Of the control characters only tab and newline survive, and the trailing multi-byte
    // sequences are dropped as well.
    EXPECT_EQ(xmlSafeText("a\x01\x1f\tb\n\xEF\xBF\xBE\xF4\x90\x80\x80"), "a\tb\n");
}

}  // namespace
}  // namespace zorvik::io
