/*
 * Exercises buildBusinessReport against a real test database. The fixture creates a business book
 * in Moscow time with a rouble account (opening balance 1 000,00), a dollar account and one income
 * and one expense category. Its helpers add counterparties, operations and a tax regime, and
 * build() turns a local date range into a ReportRequest. Each test builds one report by id and
 * reads its rows by column key through text() and minor(). The tests cover the statutory registers
 * with their regime and period checks, profit and loss, cash flow, counterparties, reconciliation,
 * the extended operations register with its CSV, file base names and the report list per regime.
 */
#include "insights/business_report.h"

#include <gtest/gtest.h>

#include "db/db_test_support.h"
#include "insights/insights_test_support.h"
#include "io/report_files.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/business_passport.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/planned_payment.h"
#include "ledger/transaction.h"
#include "ledger/transfer.h"

namespace zorvik::insights {
namespace {

using test::localAt;

// A business book in Moscow time with a rouble and a dollar account.
struct ReportTest : ::testing::Test {
    // Sets the process time zone for the fixture's lifetime. localAt and localMidnight read dates
    // in it, so day and year boundaries are Moscow's.
    test::ScopedTimeZone zone{"Europe/Moscow"};
    db::test::TestDb t;
    std::string bookId;
    std::string rub, usd, sales, rent;
    // A fixed now keeps the report metadata independent of the clock.
    std::int64_t now = localAt(2025, 12, 20, 12, 0);

    void SetUp() override {
        // Currencies are seeded before any account in RUB or USD is created.
        ledger::ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        bookId = ledger::createBook(t.db, t.nextCtx(), {"ООО Ромашка", "business", "RUB"}).id;
        // 100000 minor units = 1 000,00 opening balance. The cash-flow test relies on it.
        rub = ledger::createAccount(t.db, t.nextCtx(), {bookId, "Расчётный", "bank", "RUB", 100000})
                  .id;
        usd = ledger::createAccount(t.db, t.nextCtx(), {bookId, "Валютный", "bank", "USD"}).id;
        sales = category("Продажи", ledger::CategoryKind::Income);
        rent = category("Аренда", ledger::CategoryKind::Expense);
    }

    // Sets only the tax regime, leaving the other passport fields untouched.
    void regime(const char* id) {
        ledger::BusinessPassportPatch p;
        p.taxRegime = std::optional<std::string>(id);
        ledger::updateBusinessPassport(t.db, t.nextCtx(), bookId, p);
    }

    std::string category(const std::string& name, ledger::CategoryKind kind,
                         std::optional<std::string> parent = std::nullopt) {
        ledger::NewCategory in{bookId, name, kind};
        in.parentId = std::move(parent);
        return ledger::createCategory(t.db, t.nextCtx(), in).id;
    }

    std::string counterparty(const std::string& name, std::optional<std::string> inn = {},
                             std::optional<std::string> legalForm = {},
                             std::optional<std::string> ogrn = {}) {
        ledger::NewCounterparty in{bookId, name};
        in.inn = std::move(inn);
        in.legalForm = std::move(legalForm);
        in.ogrn = std::move(ogrn);
        return ledger::createCounterparty(t.db, t.nextCtx(), in).id;
    }

    std::string op(const std::string& kind, std::int64_t amount, std::int64_t at,
                   std::optional<std::string> cat = {}, std::optional<std::string> cp = {},
                   const std::string& account = "") {
        ledger::NewTransaction in;
        in.bookId = bookId;
        // An empty account argument means the rouble account.
        in.accountId = account.empty() ? rub : account;
        in.kind = kind;
        in.amountMinor = amount;
        in.occurredAt = at;
        in.categoryId = std::move(cat);
        in.counterpartyId = std::move(cp);
        return ledger::createTransaction(t.db, t.nextCtx(), in).id;
    }

    BusinessReport build(const std::string& id, LocalDate from, LocalDate to,
                         ReportParams params = {}) {
        ReportRequest r;
        r.bookId = bookId;
        r.reportId = id;
        r.fromAt = localMidnight(from);
        // The range runs from midnight of from to one millisecond before midnight after to, so the
        // whole last day is included.
        r.toAt = localMidnight(addDays(to, 1)) - 1;
        r.nowMs = now;
        r.params = std::move(params);
        return buildBusinessReport(t.db, r);
    }
};

std::string text(const ReportRecord& r, const std::string& key) {
    auto it = r.find(key);
    // A missing key gives a visible marker instead of an exception, so the failure message shows
    // it.
    if (it == r.end()) {
        return "<absent>";
    }
    return reportValueText(it->second);
}

std::int64_t minor(const ReportRecord& r, const std::string& key) {
    auto it = r.find(key);
    // A missing or non-decimal cell is recorded as a failure, and -1 comes back so the test can go
    // on.
    if (it == r.end() || !std::holds_alternative<ReportDecimal>(it->second)) {
        ADD_FAILURE() << "no figure under " << key;
        return -1;
    }
    // scaled is the amount in hundredths, so 1'000'00 is 1 000,00.
    return std::get<ReportDecimal>(it->second).scaled;
}

TEST_F(ReportTest, KudirUsn6WritesQuarterSubtotalsAroundTheRowsOnTheLocalCalendar) {
    regime("usn_income");
    const auto client = counterparty("Клиент", std::string("7707083893"));
    op("income", 1'000'00, localAt(2025, 8, 5, 10), sales, client);
    // 1 January 01:00 Moscow is still 31 December in UTC: it belongs to the new year.
    op("income", 777'00, localAt(2026, 1, 1, 1));
    const auto report = build("kudir-usn6", {2025, 1, 1}, {2025, 12, 31});
    EXPECT_EQ(report.meta.title, "КУДиР · УСН 6% · 2025");
    const auto& rows = report.sections.at(0).rows;
    // Five rows: the Q1 and half-year subtotals (both zero) come before the August row, followed
    // by the 9-month and year subtotals.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(text(rows[0], "content"), "Итого за I квартал");
    EXPECT_EQ(minor(rows[0], "income"), 0);
    EXPECT_EQ(text(rows[1], "content"), "Итого за I полугодие");
    EXPECT_EQ(text(rows[2], "content"), "Клиент · Продажи");
    EXPECT_EQ(text(rows[2], "inn"), "7707083893");
    EXPECT_EQ(text(rows[2], "date"), "05.08.2025");
    EXPECT_EQ(text(rows[3], "content"), "Итого за 9 месяцев");
    EXPECT_EQ(minor(rows[3], "income"), 1'000'00);
    EXPECT_EQ(text(rows[4], "content"), "Итого за год");
    // No insurance category in this book: Section IV says so.
    EXPECT_EQ(text(report.sections.at(1).rows.at(0), "period"),
              "Категория «Страховые взносы ИП» не найдена — Раздел IV не собран (ADR-0039).");
}

TEST_F(ReportTest, StatutoryRegistersRefuseTheWrongRegimeAndASecondYear) {
    regime("usn_income");
    // Each register rejects a book with a different regime by its own error type.
    EXPECT_THROW(build("kudir-usn15", {2025, 1, 1}, {2025, 12, 31}), KudirUsn15RegimeError);
    EXPECT_THROW(build("npd-registry", {2025, 1, 1}, {2025, 12, 31}), NpdRegisterRegimeError);
    op("income", 500'00, localAt(2026, 1, 10, 12));
    try {
        build("kudir-usn6", {2025, 12, 1}, {2026, 1, 31});
        FAIL() << "a period over two years must be refused";
    } catch (const ReportParameterError& e) {
        // A period spanning two years is refused, and the message names both years.
        EXPECT_NE(std::string(e.what()).find("2025 и 2026"), std::string::npos) << e.what();
    }
    ReportParams q;
    q.quarter = 5;
    // Quarter 5 is out of range.
    EXPECT_THROW(build("kudir-usn6", {2025, 1, 1}, {2025, 12, 31}, q), ReportParameterError);
}

TEST_F(ReportTest, KudirUsn15MinimumTaxIsAnnual) {
    regime("usn_income_minus_expenses");
    op("income", 600'000'00, localAt(2025, 2, 1, 12), sales);
    op("expense", 590'000'00, localAt(2025, 2, 2, 12), rent);
    op("income", 400'000'00, localAt(2025, 11, 1, 12), sales);
    op("expense", 390'000'00, localAt(2025, 11, 2, 12), rent);
    const auto report = build("kudir-usn15", {2025, 1, 1}, {2025, 12, 31});
    const auto& rows = report.sections.at(0).rows;
    // Rows 0 and 1 are the two February operations, so the Q1 subtotal is row 2. Its base is 600
    // 000 − 590 000 = 10 000, and 15% of that is 1 500.
    const auto& q1 = rows.at(2);
    EXPECT_EQ(text(q1, "content"), "Итого за I квартал");
    EXPECT_EQ(minor(q1, "taxableBase"), 10'000'00);
    EXPECT_EQ(minor(q1, "tax15"), 1'500'00);
    // Minimum tax appears only on the year row.
    EXPECT_EQ(q1.count("minTax"), 0u);
    EXPECT_EQ(minor(q1, "taxDue"), 1'500'00);
    const auto& year = rows.back();
    EXPECT_EQ(text(year, "content"), "Итого за год");
    EXPECT_EQ(minor(year, "income"), 1'000'000'00);
    EXPECT_EQ(minor(year, "expense"), 980'000'00);
    EXPECT_EQ(minor(year, "taxableBase"), 20'000'00);
    EXPECT_EQ(minor(year, "tax15"), 3'000'00);
    // The year base is 1 000 000 − 980 000 = 20 000, and tax at 15% is 3 000. The minimum tax is
    // 1% of income, 10 000, which is higher, so 10 000 is due.
    EXPECT_EQ(minor(year, "minTax"), 10'000'00);
    EXPECT_EQ(minor(year, "taxDue"), 10'000'00);
    EXPECT_EQ(report.sections.size(), 3u);
}

TEST_F(ReportTest, NpdRatesFollowTheLegalFormThenTheRegistrationNumbers) {
    regime("npd");
    struct Case {
        const char* name;
        std::optional<std::string> inn, legalForm, ogrn;
        const char* type;
        std::int64_t tax;  // of 1 000,00
    };
    // The rate is 4% (40,00 of 1 000,00) for individuals and 6% for companies and sole traders. An
    // explicit legal form comes first, overriding a 10-digit INN. Next a 10-digit INN, 15-digit
    // OGRNIP or 13-digit OGRN means a company or sole trader. A 12-digit INN alone is an
    // individual marked with *, and no details at all is an individual.
    const std::vector<Case> cases = {
        {"Физлицо по форме",
         std::string("7707083893"),
         std::string("individual"),
         {},
         "Физлицо",
         40'00},
        {"Компания по ИНН", std::string("7707083893"), {}, {}, "Юрлицо / ИП", 60'00},
        {"ИП по ОГРНИП", {}, {}, std::string("304500116000157"), "Юрлицо / ИП", 60'00},
        {"Компания по ОГРН", {}, {}, std::string("1027700132195"), "Юрлицо / ИП", 60'00},
        {"12 цифр", std::string("500100732259"), {}, {}, "Физлицо*", 40'00},
        {"Без реквизитов", {}, {}, {}, "Физлицо", 40'00},
    };
    std::int64_t day = 1;
    for (const auto& c : cases) {
        // Each case gets its own March day, so the rows come out in case order.
        op("income", 1'000'00, localAt(2025, 3, static_cast<int>(day++), 12), std::nullopt,
           counterparty(c.name, c.inn, c.legalForm, c.ogrn));
    }
    // A dollar income with no stored rate, listed after the rouble rows.
    op("income", 50'00, localAt(2025, 3, 20, 12), std::nullopt, std::nullopt, usd);
    const auto report = build("npd-registry", {2025, 3, 1}, {2025, 3, 31});
    const auto& s = report.sections.at(0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(text(s.rows[i], "type"), cases[i].type) << cases[i].name;
        EXPECT_EQ(minor(s.rows[i], "tax"), cases[i].tax) << cases[i].name;
    }
    // A dollar income without a stored rate is shown apart and not in the sums.
    EXPECT_EQ(text(s.rows[cases.size()], "amount"), "50,00 USD");
    const auto& total = s.rows.back();
    EXPECT_EQ(text(total, "counterparty"), "Итого");
    // Six rouble incomes of 1 000,00 make 6 000,00. Tax is 3 × 40,00 + 3 × 60,00 = 300,00, and the
    // dollar income is excluded.
    EXPECT_EQ(minor(total, "amount"), 6'000'00);
    EXPECT_EQ(minor(total, "tax"), 3 * 40'00 + 3 * 60'00);
    ASSERT_TRUE(s.note);
    // The note counts the 12-digit-INN counterparties and mentions the income without a rate.
    EXPECT_NE(s.note->find("12-значным ИНН: 1"), std::string::npos) << *s.note;
    EXPECT_NE(s.note->find("без курса"), std::string::npos) << *s.note;
    // Progress toward the limit uses only the rouble income.
    EXPECT_EQ(report.meta.npdLimitProgress->incomeMinor, 6'000'00);
}

TEST_F(ReportTest, ProfitAndLossByMonthsKeepsCurrenciesApart) {
    const auto food = category("Еда", ledger::CategoryKind::Expense);
    op("income", 100'000'00, localAt(2025, 2, 3, 12), sales);
    op("expense", 70'000'00, localAt(2025, 2, 4, 12), rent);
    // Booked into an income category, this expense lands under the expense side's uncategorised
    // line.
    op("expense", 5'000'00, localAt(2025, 2, 5, 12), sales);  // an expense in an income category
    op("expense", 30'00, localAt(2025, 3, 3, 12), food, std::nullopt, usd);
    // A transfer between own accounts. Expenses of 75 000 = 70 000 + 5 000 show it is not counted
    // in profit and loss.
    ledger::NewTransfer tr;
    tr.bookId = bookId;
    tr.sourceAccountId = rub;
    tr.targetAccountId = usd;
    tr.amountSourceMinor = 900'00;
    tr.amountTargetMinor = 10'00;
    tr.occurredAt = localAt(2025, 2, 10, 12);
    ledger::createTransfer(t.db, t.nextCtx(), tr);

    ReportParams p;
    p.groupBy = "month";
    // 15 January to 20 March yields columns for January, February and March (keys m0, m1, m2),
    // plus a total. Each currency gets its own section.
    const auto report = build("pnl", {2025, 1, 15}, {2025, 3, 20}, p);
    ASSERT_EQ(report.sections.size(), 2u);
    const auto& s = report.sections[0];
    EXPECT_EQ(s.title, "Прибыли и убытки · RUB");
    std::vector<std::string> headers;
    for (const auto& c : s.columns) {
        headers.push_back(c.header);
    }
    EXPECT_EQ(headers,
              (std::vector<std::string>{"Статья", "Янв 2025", "Фев 2025", "Мар 2025", "Итог"}));
    auto row = [&](const std::string& label) -> const ReportRecord& {
        for (const auto& r : s.rows) {
            if (text(r, "label") == label) {
                return r;
            }
        }
        static const ReportRecord none;
        ADD_FAILURE() << "no row " << label;
        return none;
    };
    EXPECT_EQ(minor(row("Итого доходы"), "m1"), 100'000'00);
    EXPECT_EQ(minor(row("Итого доходы"), "m2"), 0);
    EXPECT_EQ(minor(row("Итого расходы"), "m1"), 75'000'00);
    EXPECT_EQ(minor(row("Итого расходы"), "total"), 75'000'00);
    EXPECT_EQ(minor(row("Без категории"), "m1"), 5'000'00);  // the expense side's line
    // (100 000 − 75 000) / 100 000 = 25%, stored scaled as 25'00.
    EXPECT_EQ(minor(row("Маржа, %"), "m1"), 25'00);
    // With no income in January there is no margin cell at all, rather than a zero.
    EXPECT_EQ(row("Маржа, %").count("m0"), 0u);                    // no income in January
    // In the dollar section, row 3 is the Еда line and m2 is March.
    EXPECT_EQ(minor(report.sections[1].rows.at(3), "m2"), 30'00);  // USD: Еда in March
}

TEST_F(ReportTest, CashFlowOpeningAndClosingBalances) {
    op("expense", 200'00, localAt(2025, 1, 10, 12));
    op("income", 300'00, localAt(2025, 2, 10, 12), sales);
    ReportParams p;
    p.groupBy = "total";
    const auto report = build("cashflow", {2025, 2, 1}, {2025, 2, 28}, p);
    const auto& rows = report.sections.at(0).rows;
    EXPECT_EQ(text(rows.at(0), "label"), "СОСТОЯНИЕ НА НАЧАЛО ПЕРИОДА (01.02.2025)");
    EXPECT_EQ(text(rows.at(1), "label"), "Расчётный");
    // Opening balance on 1 February: 1 000 − 200 = 800.
    EXPECT_EQ(minor(rows.at(1), "total"), 800'00);
    const auto& closing = rows.at(rows.size() - 2);  // the account row before "Итого на конец"
    EXPECT_EQ(text(closing, "label"), "Расчётный");
    // Closing balance: 800 + 300 = 1 100. The last row repeats it as the total.
    EXPECT_EQ(minor(closing, "total"), 1'100'00);
    EXPECT_EQ(minor(rows.back(), "total"), 1'100'00);
}

TEST_F(ReportTest, CounterpartiesAddOpenPlansToThePeriodFlows) {
    const auto client = counterparty("Клиент");
    const auto supplier = counterparty("Поставщик");
    op("income", 50'000'00, localAt(2025, 5, 5, 12), sales, client);
    ledger::NewTransaction plan;
    plan.bookId = bookId;
    plan.accountId = rub;
    plan.kind = "income";
    plan.amountMinor = 20'000'00;
    plan.counterpartyId = client;
    plan.status = "planned";
    // The plans fall in July, outside the May period, yet they still count toward the balance.
    plan.expectedAt = localAt(2025, 7, 1);
    plan.occurredAt = localAt(2025, 7, 1);
    ledger::createPlannedTransaction(t.db, t.nextCtx(), plan);
    plan.kind = "expense";
    plan.amountMinor = 10'000'00;
    plan.counterpartyId = supplier;
    ledger::createPlannedTransaction(t.db, t.nextCtx(), plan);
    const auto report = build("counterparties", {2025, 5, 1}, {2025, 5, 31});
    const auto& s = report.sections.at(0);
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(text(s.rows[0], "name"), "Клиент");
    // 50 000 received in May plus the 20 000 planned income gives 70 000. The supplier has only
    // the planned expense, −10 000, and the total is 60 000.
    EXPECT_EQ(minor(s.rows[0], "balance"), 70'000'00);
    EXPECT_EQ(text(s.rows[1], "name"), "Поставщик");
    EXPECT_EQ(minor(s.rows[1], "balance"), -10'000'00);
    EXPECT_EQ(minor(*s.totals, "balance"), 60'000'00);
}

TEST_F(ReportTest, ReconciliationSidesMirrorAndCloseOnTheirOpeningPlusTurnovers) {
    const auto partner = counterparty("Партнёр");
    // Before the period, so it becomes the opening balance rather than a row.
    op("income", 1'000'00, localAt(2025, 3, 1, 12), sales, partner);  // opening B = 1 000
    op("income", 500'00, localAt(2025, 4, 2, 12), sales, partner);    // they paid us
    op("expense", 2'000'00, localAt(2025, 4, 3, 12), rent, partner);  // we paid them
    ReportParams p;
    p.counterpartyId = partner;
    const auto report = build("reconciliation", {2025, 4, 1}, {2025, 4, 30}, p);
    const auto& rows = report.sections.at(0).rows;
    // Rows: opening balance, the two April operations, turnovers and closing balance.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(text(rows[0], "document"), "Сальдо на начало");
    EXPECT_EQ(minor(rows[0], "debit"), 1'000'00);
    // Each side mirrors the other: our debit of 1 000 is their credit.
    EXPECT_EQ(minor(rows[0], "theirCredit"), 1'000'00);
    const auto& turnovers = rows[3];
    EXPECT_EQ(minor(turnovers, "debit"), 500'00);
    EXPECT_EQ(minor(turnovers, "credit"), 2'000'00);
    const auto& closing = rows[4];
    EXPECT_EQ(text(closing, "document"), "Сальдо на конец");
    // Opening debit 1 000 + debits 500 − credits 2 000 = a credit balance of 500 for us,
    // a debit balance of 500 for them.
    EXPECT_EQ(minor(closing, "debit"), 0);
    EXPECT_EQ(minor(closing, "credit"), 500'00);
    EXPECT_EQ(minor(closing, "theirDebit"), 500'00);
    EXPECT_EQ(minor(closing, "theirCredit"), 0);
    // Without a counterparty the reconciliation is refused.
    EXPECT_THROW(build("reconciliation", {2025, 4, 1}, {2025, 4, 30}), ReportParameterError);
}

TEST_F(ReportTest, OperationsRegisterFileCarriesPlansWithTheirPaymentDates) {
    const auto client = counterparty("Клиент", std::string("7707083893"));
    ledger::NewTransaction plan;
    plan.bookId = bookId;
    plan.accountId = rub;
    plan.kind = "expense";
    plan.amountMinor = 300'00;
    plan.counterpartyId = client;
    plan.status = "planned";
    plan.expectedAt = localAt(2025, 6, 20, 9);
    plan.occurredAt = localAt(2025, 6, 20, 9);
    const auto planId = ledger::createPlannedTransaction(t.db, t.nextCtx(), plan).id;
    const auto paid = op("expense", 100'00, localAt(2025, 6, 10, 14, 30), rent, client);
    // The 300 plan is partly closed by the 100 actually paid on 10 June.
    ledger::closePlannedTransaction(t.db, t.nextCtx(), {bookId, planId, paid, 100'00});
    ReportParams p;
    p.counterpartyId = client;
    const auto report = build("transactions-extended", {2025, 6, 1}, {2025, 6, 30}, p);
    const auto& rows = report.sections.at(0).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(text(rows[0], "status"), "план");
    // The plan row comes first. Its status is план and, as an expense, its amount is negative.
    EXPECT_EQ(minor(rows[0], "amount"), -300'00);
    // The CSV uses semicolons, CRLF line ends and decimal commas.
    const auto csv = io::reportCsv(report).bytes;
    EXPECT_NE(
        csv.find(";Статус;Плановая дата;Фактическая дата;Ставка НДС;Сумма НДС;Сумма без НДС\r\n"),
        std::string::npos)
        << csv;
    // The plan's line carries its planned date and the actual date taken from the linked payment.
    EXPECT_NE(csv.find("2025-06-20 09:00;Расход;Расчётный;;;Клиент;;-300,00;RUB;7707083893;;План;"
                       "2025-06-20 09:00;2025-06-10 14:30;;;\r\n"),
              std::string::npos)
        << csv;
}

TEST_F(ReportTest, BaseNamesAndCatalogue) {
    // Pattern: prefix, id, first day, last day (the exclusive end minus 1 ms gives 31 March), then
    // now as date and HHMM.
    EXPECT_EQ(defaultReportBaseName("pnl", localMidnight({2025, 1, 1}),
                                    localMidnight({2025, 4, 1}) - 1, localAt(2025, 3, 15, 9, 7)),
              "zorvik_pnl_20250101_20250331_20250315_0907");
    ReportRequest r;
    r.reportId = "pnl";
    r.params.baseNameOverride = "  a/b\\c  ";
    // The override is trimmed, and both slash kinds become underscores.
    EXPECT_EQ(reportBaseName(r), "a_b_c");
    std::vector<std::string> ids;
    // For the npd regime its own register comes first, then the general reports. The KUDiR
    // registers are not offered.
    for (const auto& e : reportsForRegime(std::string("npd"))) {
        ids.push_back(e.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"npd-registry", "pnl", "cashflow", "counterparties",
                                             "reconciliation", "transactions-extended"}));
}

}  // namespace
}  // namespace zorvik::insights
