/*
 * Tests exporting a book's operations to CSV, JSON and XLSX. readExportRows selects rows by the
 * request's filter and account, and the format functions render them. exportOperations also picks
 * a file name that never replaces an existing file. The fixture pins the zone to Moscow so local
 * times in the output are fixed. It seeds two rouble accounts, a category and a counterparty whose
 * name starts with "=". request() sets the clock used for file names and the export stamp.
 */
#include "io/operations_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <set>

#include "db/db_test_support.h"
#include "insights/insights_test_support.h"
#include "io/xlsx_writer.h"
#include "io/zip_test_support.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/transaction.h"
#include "ledger/transfer.h"
#include "support/test_support.h"

namespace zorvik::io {
namespace {

namespace fs = std::filesystem;
using insights::test::localAt;

struct OperationsExportTest : ::testing::Test {
    // The zone member comes before t, so the zone is set before any data exists and restored only
    // after the database is destroyed.
    insights::test::ScopedTimeZone zone{"Europe/Moscow"};
    db::test::TestDb t;
    std::string bookId = t.addBook("Книга");
    std::string card, cash, food, shop;

    void SetUp() override {
        // Currencies are seeded first so the RUB accounts below can be created.
        ledger::ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        card = ledger::createAccount(t.db, t.nextCtx(), {bookId, "Карта", "card", "RUB"}).id;
        cash = ledger::createAccount(t.db, t.nextCtx(), {bookId, "Наличные", "cash", "RUB"}).id;
        food = ledger::createCategory(t.db, t.nextCtx(), {bookId, "Еда"}).id;
        // A counterparty name shaped like a spreadsheet formula, to check how each export escapes
        // such text.
        shop = ledger::createCounterparty(t.db, t.nextCtx(), {bookId, "=HYPERLINK(\"x\")"}).id;
    }

    // Creates one transaction. The amount is in positive minor units and the kind gives its
    // direction: an expense of 5 exports as -0,05. With withRefs, the category and counterparty
    // are attached.
    std::string add(const std::string& account, const std::string& kind, std::int64_t amount,
                    std::int64_t at, std::optional<std::string> description = std::nullopt,
                    bool withRefs = false) {
        ledger::NewTransaction in;
        in.bookId = bookId;
        in.accountId = account;
        in.kind = kind;
        in.amountMinor = amount;
        in.occurredAt = at;
        in.description = std::move(description);
        if (withRefs) {
            in.categoryId = food;
            in.counterpartyId = shop;
        }
        return ledger::createTransaction(t.db, t.nextCtx(), in).id;
    }

    OperationsExportRequest request() {
        OperationsExportRequest r;
        r.bookId = bookId;
        // 2026-02-10 09:05 Moscow time. This gives the 20260210_0905 in file names and 06:05Z in
        // the JSON stamp.
        r.nowMs = localAt(2026, 2, 10, 9, 5);
        return r;
    }
};

TEST_F(OperationsExportTest, CsvRowsNewestFirstWithTransfersQuotingAndAmounts) {
    add(card, "expense", 5, localAt(2026, 1, 1, 1, 0), "кофе; с собой\nи булка", true);
    add(card, "income", 123456, localAt(2026, 1, 2, 12, 30), "-5 за доставку");
    ledger::NewTransfer tr;
    tr.bookId = bookId;
    tr.sourceAccountId = card;
    tr.targetAccountId = cash;
    tr.amountSourceMinor = 1000;
    tr.occurredAt = localAt(2026, 1, 3, 8, 0);
    ledger::createTransfer(t.db, t.nextCtx(), tr);

    const auto csv = operationsCsv(readExportRows(t.db, request()));
    // The expected CSV has a UTF-8 BOM, ";" separators and CRLF line ends. A transfer shows as two
    // rows: the source leg negative, the target leg positive. Text starting with "-" or "=" gets a
    // leading apostrophe. Fields holding ";", a newline or quotes are quoted, with inner quotes
    // doubled. 123456 minor units show as 1234,56.
    const std::string expected =
        "\xEF\xBB\xBF"
        "Дата;Тип;Счёт;Счёт назначения;Категория;Контрагент;Описание;Сумма;Валюта\r\n"
        "2026-01-03 08:00;Перевод;Наличные;Карта;;;;10,00;RUB\r\n"
        "2026-01-03 08:00;Перевод;Карта;Наличные;;;;-10,00;RUB\r\n"
        "2026-01-02 12:30;Доход;Карта;;;;'-5 за доставку;1234,56;RUB\r\n"
        "2026-01-01 01:00;Расход;Карта;;Еда;\"'=HYPERLINK(\"\"x\"\")\";\"кофе; с собой\nи "
        "булка\";-0,05;"
        "RUB\r\n";
    // The two legs share an instant; their order is by id, so compare as a set of lines.
    auto lines = [](const std::string& s) {
        // Splits on CRLF into a multiset, so duplicate lines still count. The bare \n inside the
        // quoted description does not split a line.
        std::multiset<std::string> out;
        std::size_t start = 0;
        for (std::size_t p; (p = s.find("\r\n", start)) != std::string::npos; start = p + 2) {
            out.insert(s.substr(start, p - start));
        }
        return out;
    };
    EXPECT_EQ(lines(csv), lines(expected));
    // The last row also ends with CRLF.
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
    // The expense at 01:00 Moscow on 1 January is in January, newest first overall.
    EXPECT_NE(csv.find("2026-01-01 01:00"), std::string::npos);
    EXPECT_LT(csv.find("2026-01-02"), csv.find("2026-01-01"));
}

TEST_F(OperationsExportTest, FilterSummaryUsesLocalDatesAndNames) {
    auto r = request();
    // With no filter the summary names the whole book.
    EXPECT_EQ(exportFilterSummary(t.db, r), "все операции книги");
    r.filter.accountIds = {card};
    r.filter.kinds = {"expense"};
    r.filter.search = "кофе";
    // The range runs from local 1 January to local 1 February. The summary shows 31 January as its
    // end, so the upper bound is exclusive and the last included day is printed.
    insights::setCustomInstants(r.filter, localAt(2026, 1, 1), localAt(2026, 2, 1));
    EXPECT_EQ(exportFilterSummary(t.db, r),
              "счёт: Карта; тип: расходы; период: 2026-01-01..2026-01-31; поиск: «кофе»");
    r.filter = {};
    r.filter.categoryIds = {food};
    // An id that matches no counterparty appears as the id itself.
    r.filter.counterpartyIds = {"gone"};
    EXPECT_EQ(exportFilterSummary(t.db, r), "категория: Еда; контрагент: gone");
}

TEST_F(OperationsExportTest, JsonDocumentAndAccountPageExport) {
    add(card, "expense", 250, localAt(2026, 1, 5, 10, 0), std::nullopt, true);
    add(cash, "expense", 700, localAt(2026, 1, 6, 10, 0));
    auto r = request();
    // accountId limits the export to that account, here the single cash expense. countExportRows
    // agrees with the rows read.
    r.accountId = cash;
    const auto rows = readExportRows(t.db, r);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(countExportRows(t.db, r), 1);
    const auto doc = Json::parse(operationsJson(rows, r.nowMs, exportFilterSummary(t.db, r)));
    // JSON times are UTC ISO strings with milliseconds: 09:05 Moscow (UTC+3) becomes 06:05Z.
    EXPECT_EQ(doc["exported_at"], "2026-02-10T06:05:00.000Z");
    EXPECT_EQ(doc["filter_summary"], "счёт: Наличные");
    EXPECT_EQ(doc["count"], 1);
    const auto& item = doc["items"][0];
    // Keys are collected in iteration order and compared as a list, so the field order of each
    // item is part of the check.
    std::vector<std::string> keys;
    for (auto it = item.begin(); it != item.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "occurred_at", "kind", "account_name",
                                              "account_destination_name", "category_name",
                                              "counterparty_name", "description", "amount_minor",
                                              "currency"}));
    // An expense of 700 appears as the signed value -700.
    EXPECT_EQ(item["amount_minor"], -700);
    EXPECT_EQ(item["occurred_at"], "2026-01-06T07:00:00.000Z");
}

TEST_F(OperationsExportTest, SavingNeverReplacesAFileAndNamesAreSafe) {
    add(card, "expense", 100, localAt(2026, 1, 5, 10, 0));
    zorvik::test::TempDir dir;
    // A second export in the same minute gets a _2 suffix instead of replacing the first. The path
    // is the directory joined with the chosen name.
    const auto first = exportOperations(t.db, request(), ExportFormat::Csv, dir.path());
    const auto second = exportOperations(t.db, request(), ExportFormat::Csv, dir.path());
    EXPECT_EQ(first.fileName, "zorvik_export_20260210_0905.csv");
    EXPECT_EQ(second.fileName, "zorvik_export_20260210_0905_2.csv");
    EXPECT_EQ(first.path, (dir.path() / first.fileName).string());
    // Past _999 the names go on; nothing is written over.
    for (int n = 3; n <= 999; ++n) {
        std::ofstream(dir.path() / ("zorvik_export_20260210_0905_" + std::to_string(n) + ".csv"))
            << "keep";
    }
    const auto next = exportOperations(t.db, request(), ExportFormat::Csv, dir.path());
    EXPECT_EQ(next.fileName, "zorvik_export_20260210_0905_1000.csv");
    EXPECT_EQ(zorvik::test::readFile(dir.path() / "zorvik_export_20260210_0905_999.csv"), "keep");

    struct Case {
        const char* in;
        const char* out;
    };
    // Characters forbidden in Windows names become "_", and reserved device names get a leading
    // "_" even with an extension. Leading dots and trailing dots or spaces are dropped, a tab
    // becomes "_", and an empty name becomes "file".
    for (const auto& c : std::vector<Case>{{"Отчёт: 2026/01", "Отчёт_ 2026_01"},
                                           {"a*b?c<d>e|f\"g", "a_b_c_d_e_f_g"},
                                           {"CON", "_CON"},
                                           {"nul.txt", "_nul.txt"},
                                           {"..hidden", "hidden"},
                                           {"tab\there. ", "tab_here"},
                                           {"", "file"}}) {
        EXPECT_EQ(safeFileBaseName(c.in), c.out) << c.in;
    }
}

TEST_F(OperationsExportTest, XlsxHasOneFrozenSheetWithNumbersForAmounts) {
    add(card, "expense", 5, localAt(2026, 1, 5, 10, 0), "=cmd|' /C calc'!A0");
    // Splits the workbook into its parts so each XML part can be parsed with pugixml.
    const auto entries = test::unzipEntries(operationsXlsx(readExportRows(t.db, request())));
    pugi::xml_document book;
    ASSERT_TRUE(book.load_string(test::entryData(entries, "xl/workbook.xml").c_str()));
    EXPECT_STREQ(book.child("workbook").child("sheets").child("sheet").attribute("name").value(),
                 "Операции");
    pugi::xml_document sheet;
    ASSERT_TRUE(sheet.load_string(test::entryData(entries, "xl/worksheets/sheet1.xml").c_str()));
    auto ws = sheet.child("worksheet");
    // ySplit 1 freezes the first row, the header, while scrolling.
    EXPECT_STREQ(
        ws.child("sheetViews").child("sheetView").child("pane").attribute("ySplit").value(), "1");
    std::vector<std::string> widths;
    for (auto col : ws.child("cols").children("col")) {
        widths.push_back(col.attribute("width").value());
    }
    // Nine widths, one per exported column, in the same order as the CSV header.
    EXPECT_EQ(widths,
              (std::vector<std::string>{"18", "12", "22", "22", "22", "22", "32", "14", "8"}));
    auto header = ws.child("sheetData").child("row");
    EXPECT_STREQ(header.attribute("customFormat").value(), "1");
    auto row = header.next_sibling("row");
    std::map<std::string, pugi::xml_node> cells;
    for (auto c : row.children("c")) {
        cells[c.attribute("r").value()] = c;
    }
    // The date is a text cell. Formula-like text gets the same apostrophe as in CSV, and the
    // amount is a number cell with a dot decimal and style 1.
    EXPECT_STREQ(cells["A2"].child("is").child("t").text().get(), "2026-01-05 10:00");
    EXPECT_STREQ(cells["G2"].child("is").child("t").text().get(), "'=cmd|' /C calc'!A0");
    EXPECT_STREQ(cells["H2"].child("v").text().get(), "-0.05");
    EXPECT_STREQ(cells["H2"].attribute("s").value(), "1");  // the column's "#,##0.00"
    EXPECT_EQ(cells.count("D2"), 0u);                       // no destination: no cell
}

}  // namespace
}  // namespace zorvik::io
