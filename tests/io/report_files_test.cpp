/*
 * Checks the two export formats of a BusinessReport. reportXlsx is read back by unzipping it and
 * parsing its XML with pugixml; reportCsv is compared byte for byte. Both use one sample report
 * whose two section titles differ only by case and whose rows mix a plain integer, money amounts
 * and a formula-like string. Together these exercise name de-duplication, number formatting and
 * formula neutralising.
 */
#include "io/report_files.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "io/zip_test_support.h"

namespace zorvik::io {
namespace {

using insights::BusinessReport;
using insights::money;
using insights::ReportColumn;
using insights::ReportSection;

// money() takes minor units: 123450 shows as 1234,5 in the CSV and -5 as -0,05. Section b has a
// column but no rows, note or totals.
BusinessReport sample() {
    BusinessReport r;
    r.meta.reportType = "kudir-usn6";
    r.meta.title = "КУДиР · УСН 6% · 2025";
    r.meta.book = {"b", "Книга", std::string("ИП Иванов"), std::string("500100732259"),
                   std::string("usn_income")};
    r.meta.generatedAtMs = 1'750'000'000'000;  // 15.06.2025 15:06 UTC
    ReportSection a;
    a.title = "Раздел: I";
    a.columns = {ReportColumn{"no", "№", 7, std::nullopt},
                 ReportColumn{"income", "Доход, ₽", 14, std::string("#,##0.00")}};
    a.rows = {{{"no", std::int64_t{1}}, {"income", money(123450)}},
              {{"no", std::string("=1+1")}, {"income", money(-5)}}};
    a.totals = insights::ReportRecord{{"income", money(123445)}};
    a.note = "заметка";
    ReportSection b;
    b.title = "раздел: i";  // the same name but for case
    b.columns = {ReportColumn{"note", "Примечание", 80, std::nullopt}};
    r.sections = {a, b};
    return r;
}

TEST(ReportFiles, XlsxHeaderLinesSheetsAndTotals) {
    const auto file = reportXlsx(sample());
    EXPECT_EQ(file.ext, "xlsx");
    const auto entries = test::unzipEntries(file.bytes);
    pugi::xml_document book;
    ASSERT_TRUE(book.load_string(test::entryData(entries, "xl/workbook.xml").c_str()));
    std::vector<std::string> names;
    for (auto s : book.child("workbook").child("sheets").children("sheet")) {
        names.push_back(s.attribute("name").value());
    }
    // Sheet names are made unique ignoring case, so the second gets " (2)"; the colon in each
    // title becomes a space.
    EXPECT_EQ(names, (std::vector<std::string>{"Раздел  I", "раздел  i (2)"}));

    pugi::xml_document sheet;
    ASSERT_TRUE(sheet.load_string(test::entryData(entries, "xl/worksheets/sheet1.xml").c_str()));
    auto ws = sheet.child("worksheet");
    std::vector<std::string> firstCells;
    // Collects the first inline-string text of each row. Index 7 is the column header row and the
    // last row is the totals row.
    for (auto row : ws.child("sheetData").children("row")) {
        firstCells.push_back(row.child("c").child("is").child("t").text().get());
    }
    EXPECT_EQ(firstCells[0], "КУДиР · УСН 6% · 2025");
    EXPECT_EQ(firstCells[2], "Книга: ИП Иванов · ИНН: 500100732259 · Налоговый режим: usn_income");
    EXPECT_EQ(firstCells[3], "Сформирован: 15.06.2025 15:06 UTC");
    EXPECT_EQ(firstCells[5], "Раздел: I");
    EXPECT_EQ(firstCells[6], "заметка");
    EXPECT_EQ(firstCells[7], "№");
    EXPECT_EQ(firstCells.back(), "Итого");
    // The rows down to the header are frozen; the title lines are merged over both columns.
    EXPECT_STREQ(
        ws.child("sheetViews").child("sheetView").child("pane").attribute("ySplit").value(), "8");
    EXPECT_STREQ(ws.child("mergeCells").child("mergeCell").attribute("ref").value(), "A1:B1");
}

// The CSV starts with a UTF-8 BOM and uses CRLF, semicolons and decimal commas. The first
// section's note becomes a "#" line. The later section gets a banner naming its own file; the
// banner starts with "=", so it is neutralised with an apostrophe. The file name gains "-2"
// because the lower-cased titles collide.
TEST(ReportFiles, CsvSectionsNumbersAndNeutralisedSeparators) {
    const auto file = reportCsv(sample());
    const std::string expected =
        "\xEF\xBB\xBF"
        "# заметка\r\n"
        "№;Доход, ₽\r\n"
        "1;1234,5\r\n"
        "'=1+1;-0,05\r\n"
        "Итого;1234,45\r\n"
        "\r\n"
        "'=== kudir-usn6-раздел-i-2.csv ===\r\n"
        "\r\n"
        "Примечание\r\n";
    EXPECT_EQ(file.bytes, expected);
    // Text is lower-cased and each run of spaces, underscores and slashes collapses into one
    // hyphen. A title that leaves nothing falls back to the second argument.
    EXPECT_EQ(reportSectionFileName("Раздел IV — Расходы_ / налог", "x"),
              "раздел-iv-—-расходы-налог");
    EXPECT_EQ(reportSectionFileName("  ***  ", "section-3"), "section-3");
}

}  // namespace
}  // namespace zorvik::io
