// What the report builders share: the book's names, local dates, the operations of a
// period, conversion of other currencies to roubles, and the section builders of each
// report family. Internal to the reports.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "insights/business_report.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/transaction.h"

namespace zorvik::insights::reports {

struct Context {
    const db::Db& db;
    const ReportRequest& request;
    ledger::Book book;
    ReportBook info;
    std::map<std::string, ledger::Category> categories;          // live, by id
    std::map<std::string, ledger::Counterparty> counterparties;  // live, by id
};

Context loadContext(const db::Db& db, const ReportRequest& request);

// "DD.MM.YYYY" of the local day of an instant.
std::string localDateText(std::int64_t ms);
int localYearOf(std::int64_t ms);
// The legal name when set, else the book's name.
std::string bookDisplayName(const ReportBook& book);
// "2025", or "2025–2026" when the period ends in another year.
std::string periodYears(const ReportMeta& meta);

// Completed live operations of the book in [fromAt, toAt] (inclusive), oldest first; `kind`
// narrows them when given; `counterpartyId` too.
std::vector<ledger::Transaction> completedOperations(
    const Context& c, std::int64_t fromAt, std::int64_t toAt,
    std::optional<std::string> kind = std::nullopt,
    std::optional<std::string> counterpartyId = std::nullopt);

// An operation's amount in roubles: as stored for RUB; else at the latest rate to RUB the
// book keeps for its day; else nothing (the caller lists it apart).
std::optional<std::int64_t> roublesOf(const Context& c, const ledger::Transaction& t);

// The text without the white space around it; empty for none.
std::string trimmed(const std::optional<std::string>& text);
// "—" for an empty text.
std::string orDash(std::string text);
// The live counterparty and category of an operation (null / empty when none or gone).
const ledger::Counterparty* counterpartyOf(const Context& c, const ledger::Transaction& t);
std::string categoryName(const Context& c, const ledger::Transaction& t);

// A money column with the format every money figure of the reports carries.
ReportColumn moneyColumn(std::string key, std::string header, double width);
ReportColumn textColumn(std::string key, std::string header, double width);

// The statutory registers cover one tax year: the year of the period; ReportParameterError
// naming both years otherwise. A `quarter` parameter ends the period at that quarter.
struct TaxYear {
    int year = 0;
    std::int64_t fromAt = 0;
    std::int64_t toAt = 0;
    // The last millisecond of each quarter of the year (local calendar).
    std::int64_t quarterEnd[4] = {0, 0, 0, 0};
};
TaxYear taxYearOf(const ReportRequest& request);
// "Итого за I квартал", "Итого за I полугодие", "Итого за 9 месяцев", "Итого за год".
std::string quarterCaption(int quarter);

BusinessReport buildKudirUsn6(const Context& c);
BusinessReport buildKudirUsn15(const Context& c);
BusinessReport buildNpdRegister(const Context& c);
BusinessReport buildProfitAndLoss(const Context& c);
BusinessReport buildCashFlow(const Context& c);
BusinessReport buildCounterpartiesReport(const Context& c);
BusinessReport buildReconciliationAct(const Context& c);
BusinessReport buildOperationsRegister(const Context& c);

// A / 100 × percent, rounded half away from zero: 15 % of 20 000,00 is 3 000,00.
std::int64_t percentOf(std::int64_t minor, std::int64_t percent);

}  // namespace zorvik::insights::reports
