/*
 * Tests source detection and the per-source parsers. detectBestSource picks a source and
 * confidence from a file name and the file's first bytes. findParser(source)->parse turns the
 * bytes into ImportRow entries, each holding a transaction, a transfer, an error or a skip reason,
 * plus warnings and suggested accounts. Some cases read fixtures, others build CSV text or an XLSX
 * on the spot. The checks cover kinds, minor-unit amounts, category and counterparty paths,
 * descriptions joined with " · ", dropped debt rows, and ParserFormatError when required columns
 * are missing.
 */
#include "io/source_parsers.h"

#include <gtest/gtest.h>

#include "io/import_mapping.h"
#include "io/io_test_support.h"

namespace zorvik::io {
namespace {

using test::fixture;

// Parses with the named source's parser, using the given bytes or, when none are given, the
// fixture named file. The name is always passed on as the file name, and {"RUB"} is passed as the
// third argument.
ParserResult parse(const std::string& source, const std::string& file,
                   const std::string& bytes = {}) {
    return findParser(source)->parse(bytes.empty() ? fixture(file) : bytes, file, {"RUB"});
}

// Keeps pointers to rows with a transaction or transfer, dropping error and skip rows. The
// pointers stay valid only while r lives.
std::vector<const ImportRow*> operations(const ParserResult& r) {
    std::vector<const ImportRow*> out;
    for (const auto& row : r.rows) {
        if (row.tx || row.transfer) {
            out.push_back(&row);
        }
    }
    return out;
}

// Warnings begin with fixed wording followed by details, so only the start of each warning is
// matched.
bool hasWarningStarting(const ParserResult& r, const std::string& prefix) {
    for (const auto& w : r.warnings) {
        if (w.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

TEST(Detection, RealShapesAndNames) {
    struct Case {
        std::string file;
        std::string name;  // the name the file is given
        std::optional<std::string> source;
        bool automatic;  // above the preset threshold
    };
    // Each case gives a fixture, the name it is detected under, the expected source or none, and
    // whether the confidence must exceed 0.85.
    const std::vector<Case> cases{
        {"zenmoney_full.csv", "export.csv", "zenmoney", true},
        {"zenmoney_period.csv", "transactions.csv", "zenmoney", true},
        {"coinkeeper.csv", "report.csv", "coinkeeper", true},
        {"coinkeeper.qif", "data.qif", "coinkeeper", false},
        {"onemoney_en.csv", "export.csv", "onemoney", true},
        {"onemoney_ru.csv", "export.csv", "onemoney", true},
        {"tbank.csv", "operations.csv", "bank-tbank", true},
        // A statement named like an app's export is still the statement.
        {"tbank.csv", "zenmoney.csv", "bank-tbank", true},
        {"alzex.csv", "alzex_2024.csv", "alzex", true},
        // The program's own export is not the template, whatever its name.
        {"own_export.csv", "zorvik_export_20240301_1200.csv", std::nullopt, false},
        {"template.csv", "export_template.csv", "spreadsheet-template", false},
    };
    for (const auto& c : cases) {
        const std::string bytes = fixture(c.file);
        // Detection sees only the name and at most the first 4096 bytes.
        const auto best = detectBestSource(c.name, std::string_view(bytes).substr(0, 4096));
        // For the program's own export, only the template source is ruled out. No result, or any
        // other source, passes.
        if (!c.source) {
            EXPECT_TRUE(!best || best->source != "spreadsheet-template") << c.file;
            continue;
        }
        ASSERT_TRUE(best) << c.file;
        EXPECT_EQ(best->source, *c.source) << c.file << " as " << c.name;
        EXPECT_EQ(best->confidence > 0.85, c.automatic) << c.file;
    }
    // A template-like name with empty content scores exactly 0.85, which is not above the
    // threshold. An unknown extension with empty content gives no source.
    EXPECT_DOUBLE_EQ(detectBestSource("export_template.csv", "")->confidence, 0.85);
    EXPECT_FALSE(detectBestSource("notes.bin", ""));
}

TEST(ZenMoney, FullHistoryForm) {
    // Five rows in order: an expense with a two-level category and a counterparty, and an income
    // whose description joins two texts with " · ". Then a currency exchange as a transfer with
    // different amounts on each side, a debt row turned into an error, and a plain transfer.
    // Warnings count the dropped debts and the exchanges.
    const ParserResult r = parse("zenmoney", "zenmoney_full.csv");
    ASSERT_EQ(r.rows.size(), 5u);
    ASSERT_TRUE(r.rows[0].tx);
    EXPECT_EQ(r.rows[0].tx->kind, "expense");
    EXPECT_EQ(r.rows[0].tx->amountMinor, 50000);
    EXPECT_EQ(r.rows[0].tx->categoryPath, (std::vector<std::string>{"Продукты", "Овощи"}));
    EXPECT_EQ(r.rows[0].tx->counterpartyPath, (std::vector<std::string>{"Пятёрочка"}));
    EXPECT_EQ(r.rows[1].tx->kind, "income");
    EXPECT_EQ(*r.rows[1].tx->description, "ООО Ромашка · аванс");
    ASSERT_TRUE(r.rows[2].transfer);
    EXPECT_EQ(r.rows[2].transfer->amountFromMinor, 10000);
    EXPECT_EQ(r.rows[2].transfer->amountToMinor, 150);
    EXPECT_EQ(*r.rows[2].transfer->description, "Обмен валют: Карта → Валютный");
    EXPECT_EQ(r.rows[3].error, "Долги Дзен-мани не переносятся, внесите вручную");
    EXPECT_EQ(*r.rows[4].transfer->description, "Перевод: Карта → Наличные");
    EXPECT_TRUE(hasWarningStarting(r, "Пропущено долговых операций: 1."));
    EXPECT_TRUE(hasWarningStarting(r, "Обнаружены обмены валют: 1."));
}

TEST(ZenMoney, PerPeriodFormWithDumpLineAndGroupedAmounts) {
    // Only two operations come out of this form, with grouped amounts read as 2500000 and 150050
    // minor units.
    const ParserResult r = parse("zenmoney", "zenmoney_period.csv");
    const auto ops = operations(r);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]->tx->amountMinor, 2500000);
    EXPECT_EQ(ops[0]->tx->kind, "expense");
    EXPECT_EQ(ops[1]->tx->amountMinor, 150050);
    EXPECT_EQ(ops[1]->tx->account.name, "Наличные");
}

TEST(ZenMoney, XlsxAndMissingColumns) {
    // The same column names in an XLSX sheet: an outcome of 120.5 becomes an expense of 12050
    // minor units.
    const std::string bytes = test::xlsxWithSheet(test::inlineSheet({
        {"date", "categoryName", "payee", "comment", "outcomeAccountName", "outcome",
         "outcomeCurrencyShortTitle", "incomeAccountName", "income", "incomeCurrencyShortTitle"},
        {"2024-03-01", "Кафе", "", "", "Карта", "120.5", "RUB", "", "", ""},
    }));
    const ParserResult r = parse("zenmoney", "zenmoney.xlsx", bytes);
    ASSERT_EQ(operations(r).size(), 1u);
    EXPECT_EQ(operations(r)[0]->tx->amountMinor, 12050);
    try {
        // Without the account and income columns, parse throws ParserFormatError, whose message
        // names the file and each missing column.
        parse("zenmoney", "zenmoney.csv", "date;outcome\n2024-01-01;1\n");
        FAIL();
    } catch (const ParserFormatError& e) {
        EXPECT_STREQ(e.what(),
                     "Не похоже на выгрузку Дзен-мани: в файле «zenmoney.csv» нет колонок "
                     "outcomeAccountName, incomeAccountName, income.");
    }
}

TEST(CoinKeeper, CsvWithSepLineFromToColumnsAndTrailingTables) {
    // Only three rows come out, so the tables after the operations are not read as operations.
    // Tags stay in the description and raise a warning. The transfer's target is suggested as an
    // account of kind savings.
    const ParserResult r = parse("coinkeeper", "coinkeeper.csv");
    ASSERT_EQ(r.rows.size(), 3u);  // the category and account tables are not operations
    const auto& expense = *r.rows[0].tx;
    EXPECT_EQ(expense.account.name, "Карта");
    EXPECT_EQ(expense.categoryPath, (std::vector<std::string>{"Продукты"}));
    EXPECT_EQ(expense.kind, "expense");
    EXPECT_EQ(*expense.description, "Ашан #семья #еда");
    EXPECT_EQ(expense.occurredAt, localInstant(2024, 3, 15, 12, 0, 0));
    const auto& income = *r.rows[1].tx;
    EXPECT_EQ(income.account.name, "Карта");
    EXPECT_EQ(income.categoryPath, (std::vector<std::string>{"Зарплата"}));
    EXPECT_EQ(income.kind, "income");
    ASSERT_TRUE(r.rows[2].transfer);
    EXPECT_EQ(r.rows[2].transfer->to.name, "Копилка на отпуск");
    bool savings = false;
    for (const auto& a : r.suggestedAccounts) {
        savings = savings || (a.name == "Копилка на отпуск" && a.kind == "savings");
    }
    EXPECT_TRUE(savings);
    EXPECT_TRUE(hasWarningStarting(r, "Теги CoinKeeper"));
}

TEST(CoinKeeper, QifTransferSeenFromBothAccountsIsOneTransfer) {
    // A transfer listed under both of its accounts is merged into one transfer, leaving two
    // operations in all.
    const ParserResult r = parse("coinkeeper", "coinkeeper.qif");
    const auto ops = operations(r);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]->tx->occurredAt, localInstant(2024, 3, 15, 12, 0, 0));
    EXPECT_EQ(ops[0]->tx->amountMinor, 45000);
    ASSERT_TRUE(ops[1]->transfer);
    EXPECT_EQ(ops[1]->transfer->from.name, "Карта");
    EXPECT_EQ(ops[1]->transfer->to.name, "Копилка");
    EXPECT_EQ(ops[1]->transfer->amountFromMinor, 500000);
}

TEST(OneMoney, EnglishAndRussianFormsWithBalanceTables) {
    // Both the English and Russian forms work. Total rows equal the operations, so the balance
    // tables add no rows.
    const ParserResult en = parse("onemoney", "onemoney_en.csv");
    auto ops = operations(en);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0]->tx->categoryPath, (std::vector<std::string>{"Food"}));
    EXPECT_EQ(ops[0]->tx->account.name, "Card");
    EXPECT_EQ(ops[0]->tx->occurredAt, localInstant(2024, 3, 15, 12, 0, 0));
    EXPECT_EQ(ops[1]->tx->kind, "income");
    EXPECT_EQ(ops[1]->tx->categoryPath, (std::vector<std::string>{"Salary"}));
    EXPECT_EQ(ops[2]->transfer->to.name, "Cash");
    EXPECT_EQ(en.rows.size(), 3u);

    const ParserResult ru = parse("onemoney", "onemoney_ru.csv");
    ops = operations(ru);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]->tx->categoryPath, (std::vector<std::string>{"Еда"}));
    EXPECT_EQ(ops[0]->tx->account.name, "Карта");
    EXPECT_EQ(ru.rows.size(), 2u);
}

TEST(OneMoney, BothIncomeAndExpenseMakeATransfer) {
    // Equal income and expense with two accounts give one transfer, not two operations.
    const ParserResult r = parse("onemoney", "1money.csv",
                                 "date,account,toaccount,income,expense\n"
                                 "2024-03-01,Карта,Наличные,500,500\n");
    ASSERT_EQ(operations(r).size(), 1u);
    EXPECT_TRUE(operations(r)[0]->transfer);
}

TEST(Alzex, PathsDebtsAndTransfers) {
    // Four rows: an expense with a two-level category and a description that keeps its tag, then a
    // transfer, a debt turned into an error, and a fourth row.
    const ParserResult r = parse("alzex", "alzex.csv");
    ASSERT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.rows[0].tx->categoryPath, (std::vector<std::string>{"Еда", "Кафе"}));
    EXPECT_EQ(r.rows[0].tx->amountMinor, 35000);
    EXPECT_EQ(r.rows[0].tx->kind, "expense");
    EXPECT_EQ(*r.rows[0].tx->description, "Кофейня · капучино #утро");
    EXPECT_TRUE(r.rows[1].transfer);
    EXPECT_EQ(r.rows[2].error, "Долги Alzex не переносятся, внесите вручную");
    EXPECT_TRUE(hasWarningStarting(r, "Пропущено долговых операций: 1."));
}

TEST(Elba, StatementAndIncomeBook) {
    // In a bank statement sheet without an account column, the account is named Расчётный счёт. A
    // row with both income and expense filled becomes an error instead of a guess.
    const std::string statement = test::xlsxWithSheet(test::inlineSheet({
        {"Дата", "Контрагент", "Назначение платежа", "Приход", "Расход"},
        {"01.03.2024", "ООО Ромашка", "Оплата по счёту 5", "10000", ""},
        {"02.03.2024", "Банк", "Комиссия", "", "150,50"},
        {"03.03.2024", "Х", "", "1", "1"},
    }));
    const ParserResult s = parse("elba", "elba.xlsx", statement);
    ASSERT_EQ(s.rows.size(), 3u);
    EXPECT_EQ(s.rows[0].tx->kind, "income");
    EXPECT_EQ(s.rows[0].tx->account.name, "Расчётный счёт");
    EXPECT_EQ(s.rows[1].tx->amountMinor, 15050);
    EXPECT_EQ(s.rows[2].error, "Одновременно заполнены приход и расход — внесите вручную");

    // In the income book, Графа 4 gives an income and Графа 6 an expense, each under its own
    // category. The total row adds nothing, and a warning says the book itself is not recreated.
    const std::string book = test::xlsxWithSheet(test::inlineSheet({
        {"Дата и номер первичного документа", "Содержание операции", "Графа 4", "Графа 5",
         "Графа 6", "Графа 7"},
        {"12.03.2024 № 15", "Выручка", "1000", "", "200", ""},
        {"", "Итого", "1000", "", "200", ""},
    }));
    const ParserResult k = parse("elba", "kudir.xlsx", book);
    const auto ops = operations(k);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]->tx->categoryPath, (std::vector<std::string>{"Доходы УСН"}));
    EXPECT_EQ(ops[1]->tx->categoryPath, (std::vector<std::string>{"Расходы УСН"}));
    EXPECT_EQ(ops[1]->tx->kind, "expense");
    EXPECT_TRUE(hasWarningStarting(k, "КУДиР в zorvik не воспроизводится"));
}

TEST(SpreadsheetTemplate, RowsAndRequiredColumns) {
    // A row without an account gets Основной. A file lacking date and amount columns throws.
    const ParserResult r = parse("spreadsheet-template", "template.csv");
    const auto ops = operations(r);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0]->tx->account.name, "Карта");
    EXPECT_EQ(ops[1]->tx->account.name, "Основной");
    EXPECT_EQ(*ops[0]->tx->description, "Ашан · неделя");
    EXPECT_THROW(parse("spreadsheet-template", "t.csv", "Описание;Счёт\nx;y\n"), ParserFormatError);
}

TEST(BankPresets, TbankStatementSkipsFailedOperations) {
    // Three rows. The failed operation is skipped as NotCarriedOut, and the description joins the
    // merchant with its MCC code.
    const ParserResult r = parse("bank-tbank", "tbank.csv");
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].tx->amountMinor, 125000);
    EXPECT_EQ(r.rows[0].tx->kind, "expense");
    EXPECT_EQ(r.rows[0].tx->account.name, "Т-Банк");
    EXPECT_EQ(r.rows[0].tx->categoryPath, (std::vector<std::string>{"Супермаркеты"}));
    EXPECT_EQ(*r.rows[0].tx->description, "Пятёрочка · MCC 5411");
    EXPECT_EQ(r.rows[1].reason, SkipReason::NotCarriedOut);
    EXPECT_EQ(r.rows[2].tx->kind, "income");
}

TEST(BankPresets, SberSignsCreditsWithPlus) {
    // Unsigned amounts here are expenses, and a leading "+" marks income.
    const ParserResult r = parse("bank-sber", "sber.csv",
                                 "Дата операции;Дата обработки;Код авторизации;Категория;Описание "
                                 "операции;Сумма в валюте счёта\n"
                                 "01.03.2024;02.03.2024;123456;Супермаркеты;ПЯТЕРОЧКА;1 250,00\n"
                                 "03.03.2024;03.03.2024;;Перевод;Зарплата;+50 000,00\n");
    ASSERT_EQ(operations(r).size(), 2u);
    EXPECT_EQ(r.rows[0].tx->kind, "expense");
    EXPECT_EQ(r.rows[1].tx->kind, "income");
}

TEST(BankPresets, AlfaAndVtbColumns) {
    // The RUR code becomes RUB, and a 0 in the other column does not count as a second amount.
    const ParserResult alfa =
        parse("bank-alfa", "alfa.csv",
              "Тип счёта;Номер счета;Валюта;Дата операции;Референс проводки;Описание "
              "операции;Приход;Расход;\n"
              "Текущий;40817;RUR;01.03.24;REF1;Кафе;0;350,00;\n"
              "Текущий;40817;RUR;02.03.24;REF2;Зарплата;70 000,00;0;\n");
    ASSERT_EQ(operations(alfa).size(), 2u);
    EXPECT_EQ(alfa.rows[0].tx->kind, "expense");
    EXPECT_EQ(alfa.rows[0].tx->account.currency, "RUB");
    const ParserResult vtb =
        parse("bank-vtb", "vtb.csv",
              "Номер карты/счета/договора;Дата операции;Дата обработки;Сумма операции;Валюта "
              "операции;Сумма пересчитанная в валюте счета;Валюта счета;Основание;Статус\n"
              "*1111;01.03.2024 10:00:00;02.03.2024;-100,00;RUB;-100,00;RUB;Магазин;Исполнено\n");
    // For the second statement, the description comes from the Основание column.
    ASSERT_EQ(operations(vtb).size(), 1u);
    EXPECT_EQ(*vtb.rows[0].tx->description, "Магазин");
}

TEST(ParserReading, CsvIsDecodedLikeTheUniversalPath) {
    // The template in Windows-1251 and in UTF-16LE with a BOM.
    std::string cp1251;
    // Copies the byte literal one char at a time into a string. This is the single-byte-encoded
    // template that the parser must decode before it can find its columns.
    for (unsigned char c : std::string("\xC4\xE0\xF2\xE0;\xD1\xF3\xEC\xEC\xE0\n01.03.2024;-5\n")) {
        cp1251 += static_cast<char>(c);
    }
    EXPECT_EQ(operations(parse("spreadsheet-template", "t.csv", cp1251)).size(), 1u);
    // UTF-16LE text is the BOM bytes FF FE, then each ASCII byte followed by a zero byte.
    std::string utf16("\xFF\xFE", 2);
    for (char c : std::string("Date;Amount\n2024-03-01;-5\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    EXPECT_EQ(operations(parse("spreadsheet-template", "t.csv", utf16)).size(), 1u);
}

}  // namespace
}  // namespace zorvik::io
