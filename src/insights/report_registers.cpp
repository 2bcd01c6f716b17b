// The statutory registers: the income and expense book for both simplified regimes and
// the register of deals of the professional income tax. All figures are roubles of one
// tax year, on the local calendar.
#include <algorithm>
#include <functional>

#include "insights/local_calendar.h"
#include "insights/report_support.h"
#include "ledger/money.h"

namespace zorvik::insights::reports {
namespace {

// "12,50 USD": an amount the report could not bring to roubles, shown as it is.
std::string foreignAmountText(const ledger::Transaction& t) {
    // The sign is dropped, so a refund and a payment of the same size read alike; which money
    // column the text lands in is what shows its direction.
    return ledger::formatMoney(t.amountMinor < 0 ? -t.amountMinor : t.amountMinor) + " " +
           t.currency;
}

// The count is of operations whose amount stayed in its own currency. All three builders append
// this note only when the count is above zero.
std::string foreignNote(int count) {
    return "Операций в другой валюте без курса к рублю на их дату: " + std::to_string(count) +
           ". Они показаны в своей валюте и не вошли в итоги.";
}

// The book's regime is compared with an engaged optional, so an unset regime never matches and
// throws too. The error type is a template parameter so each register throws its own error type.
template <typename RegimeError>
void requireRegime(const Context& c, const char* regime, const std::string& message) {
    if (c.book.taxRegime != std::optional<std::string>(regime)) {
        throw RegimeError(message);
    }
}

// Fills the error message; an unset regime reads as the literal text null, not as an empty quote.
std::string regimeText(const Context& c) {
    return c.book.taxRegime ? *c.book.taxRegime : std::string("null");
}

// What every operation row of the income and expense book says: its number, date, document
// (the description, else the operation's id), content, counterparty and INN.
ReportRecord incomeBookRow(const Context& c, const ledger::Transaction& t, std::int64_t no) {
    // Content joins the counterparty name and the category name with " · ". For example,
    // counterparty A with category B gives "A · B"; with no counterparty it is just "B", and with
    // neither it becomes a dash. The row number comes from the caller, so subtotal rows never take
    // a number.
    const auto* cp = counterpartyOf(c, t);
    std::string content = cp ? cp->name : "";
    if (const auto cat = categoryName(c, t); !cat.empty()) {
        content += (content.empty() ? "" : " · ") + cat;
    }
    const std::string description = trimmed(t.description);
    return ReportRecord{{"no", no},
                        {"date", localDateText(t.occurredAt)},
                        {"docNo", description.empty() ? t.id : description},
                        {"content", orDash(content)},
                        {"counterparty", orDash(cp ? cp->name : "")},
                        {"inn", orDash(cp ? trimmed(cp->inn) : "")}};
}

// Walks operations oldest first and writes the running subtotal rows of the quarters:
// before an operation of quarter q the subtotals of the quarters before it, and after the
// last operation those up to the fourth.
class QuarterSubtotals {
  public:
    // Only a reference to the year is kept, so the TaxYear must outlive this object. The writer is
    // called once for each quarter 1–4, in order.
    QuarterSubtotals(const TaxYear& year, std::function<void(int quarter)> write)
        : year_(year), write_(std::move(write)) {}

    // The quarter (1–4) of an instant of the year.
    int quarterOf(std::int64_t at) const {
        // Quarter ends are scanned in ascending order and the bound is inclusive: an instant equal
        // to quarterEnd[0] is quarter 1. Anything at or before that end, including instants before
        // the year, is also quarter 1. Instants after the fourth end give 5.
        for (int q = 0; q < 4; ++q) {
            if (at <= year_.quarterEnd[q]) {
                return q + 1;
            }
        }
        return 5;
    }

    // Writes every unwritten quarter strictly before the operation's quarter. With nothing written
    // and an operation in quarter 3, quarters 1 and 2 are written. Callers add the operation's
    // amount only after this call, so the subtotals exclude it. A quarter-5 instant flushes all
    // four quarters.
    void before(std::int64_t at) {
        const int q = quarterOf(at);
        while (written_ + 1 < q) {
            write_(++written_);
        }
    }

    // Called once after the last operation, so a year with no operations still gets four subtotal
    // rows, all of zero.
    void finish() {
        while (written_ < 4) {
            write_(++written_);
        }
    }

  private:
    const TaxYear& year_;
    std::function<void(int)> write_;
    // The last quarter already written, from 0 to 4; it never goes back, which is why operations
    // must arrive in time order.
    int written_ = 0;
};

}  // namespace

// Builds two sections: the income rows with quarterly running subtotals, then Section IV with the
// insurance paid per quarter. The regime check runs before any data is read.
BusinessReport buildKudirUsn6(const Context& c) {
    requireRegime<KudirUsn6RegimeError>(
        c, "usn_income",
        "КУДиР УСН-6 поддерживается только для tax_regime='usn_income', получено '" +
            regimeText(c) + "'.");
    const TaxYear year = taxYearOf(c.request);
    BusinessReport report;
    report.meta.title = "КУДиР · УСН 6% · " + std::to_string(year.year);
    report.meta.fromAt = year.fromAt;
    report.meta.toAt = year.toAt;

    ReportSection income;
    income.title = "Раздел I — Доходы и расходы";
    income.columns = {textColumn("no", "№ п/п", 7),
                      textColumn("date", "Дата", 12),
                      textColumn("docNo", "№ документа", 18),
                      textColumn("content", "Содержание операции", 40),
                      textColumn("counterparty", "Контрагент", 26),
                      textColumn("inn", "ИНН", 14),
                      moneyColumn("income", "Доход, ₽", 14),
                      moneyColumn("expense", "Расход, ₽", 14)};
    // A year-to-date figure, not a per-quarter one. With 100 of income in Q1 and 50 in Q2, the Q2
    // subtotal row shows 150.
    std::int64_t running = 0;
    int foreign = 0;
    // Captures running by reference, so each subtotal row shows the total at the moment it is
    // written. Subtotal rows carry only a caption and the income figure.
    QuarterSubtotals subtotals(year, [&](int q) {
        income.rows.push_back({{"content", quarterCaption(q)}, {"income", money(running)}});
    });
    std::int64_t no = 0;
    for (const auto& t : completedOperations(c, year.fromAt, year.toAt, "income")) {
        // Must come before this row is pushed and before its amount is added, so each subtotal row
        // sits ahead of the first operation of the next quarter.
        subtotals.before(t.occurredAt);
        ReportRecord row = incomeBookRow(c, t, ++no);
        // Only income operations are listed here, so the expense column always holds a dash.
        row["expense"] = std::string("—");
        if (const auto rub = roublesOf(c, t)) {
            const std::int64_t amount = *rub < 0 ? -*rub : *rub;
            row["income"] = money(amount);
            running += amount;
        } else {
            // The foreign amount is shown but never added to running, so the subtotals cover
            // roubles only.
            row["income"] = foreignAmountText(t);
            ++foreign;
        }
        income.rows.push_back(std::move(row));
    }
    subtotals.finish();
    if (foreign > 0) {
        income.note = foreignNote(foreign);
    }

    ReportSection insurance;
    insurance.title = "Раздел IV — Расходы, уменьшающие сумму налога";
    insurance.columns = {
        textColumn("no", "№ п/п", 7),
        textColumn("period", "Период", 22),
        moneyColumn("selfInsurance", "Страх. взносы ИП за себя, ₽", 22),
        moneyColumn("employeesInsurance", "Страх. взносы за работников, ₽",
                    22),
        moneyColumn("sickLeave", "Больничные, ₽", 16),
        moneyColumn("tradeFee", "Торговый сбор, ₽", 18),
        moneyColumn("totalDeduction", "Итого вычет, ₽", 16)};
    // Takes the first category, in map order, named for self-employment insurance in either
    // language whose parent is the taxes-and-fees category. A category with the right name under
    // any other parent is ignored.
    std::optional<std::string> insuranceId;
    for (const auto& [id, cat] : c.categories) {
        if (cat.name != "Страховые взносы ИП" && cat.name != "Self-employment insurance") {
            continue;
        }
        // An unset parentId and a parentId missing from the map both give end(), so such a
        // category is skipped.
        auto parent = cat.parentId ? c.categories.find(*cat.parentId) : c.categories.end();
        if (parent != c.categories.end() &&
            (parent->second.name == "Налоги и сборы" || parent->second.name == "Taxes & fees")) {
            insuranceId = id;
            break;
        }
    }
    // Without the category the section holds a single explanatory row and no quarter rows.
    if (!insuranceId) {
        insurance.rows.push_back(
            {{"period",
              std::string("Категория «Страховые взносы ИП» не найдена — Раздел IV не собран "
                          "(ADR-0039).")}});
    } else {
        std::int64_t byQuarter[4] = {0, 0, 0, 0};
        int foreignInsurance = 0;
        // Used only for quarterOf; the writer does nothing, and before and finish are never
        // called.
        QuarterSubtotals quarters(year, [](int) {});
        for (const auto& t : completedOperations(c, year.fromAt, year.toAt, "expense")) {
            // Exact id match only, so operations filed under a child of the insurance category are
            // not counted.
            if (t.categoryId != insuranceId) {
                continue;
            }
            const int q = quarters.quarterOf(t.occurredAt);
            // Guards the byQuarter index; instants past the fourth quarter's end are dropped.
            if (q > 4) {
                continue;
            }
            if (const auto rub = roublesOf(c, t)) {
                byQuarter[q - 1] += *rub < 0 ? -*rub : *rub;
            } else {
                ++foreignInsurance;
            }
        }
        std::int64_t total = 0;
        // The rows are cumulative: 1000 in Q1, nothing in Q2 and 500 in Q3 give 1000, 1000, 1500
        // and 1500. The other deduction columns are always zero, so totalDeduction equals
        // selfInsurance.
        for (int q = 1; q <= 4; ++q) {
            total += byQuarter[q - 1];
            insurance.rows.push_back({{"no", std::int64_t{q}},
                                      {"period", quarterCaption(q)},
                                      {"selfInsurance", money(total)},
                                      {"employeesInsurance", money(0)},
                                      {"sickLeave", money(0)},
                                      {"tradeFee", money(0)},
                                      {"totalDeduction", money(total)}});
        }
        if (foreignInsurance > 0) {
            insurance.note = foreignNote(foreignInsurance);
        }
    }
    report.sections = {std::move(income), std::move(insurance)};
    return report;
}

// Lists income and expense operations together in one book, with quarterly running subtotals of
// the base and the tax. Sections II and III are placeholders that hold only a note.
BusinessReport buildKudirUsn15(const Context& c) {
    requireRegime<KudirUsn15RegimeError>(
        c, "usn_income_minus_expenses",
        "КУДиР УСН-15 поддерживается только для tax_regime='usn_income_minus_expenses', "
        "получено '" +
            regimeText(c) + "'.");
    const TaxYear year = taxYearOf(c.request);
    BusinessReport report;
    report.meta.title = "КУДиР · УСН 15% · " + std::to_string(year.year);
    report.meta.fromAt = year.fromAt;
    report.meta.toAt = year.toAt;

    ReportSection book;
    book.title = "Раздел I — Доходы и расходы";
    book.columns = {textColumn("no", "№ п/п", 7),
                    textColumn("date", "Дата", 12),
                    textColumn("docNo", "№ документа", 18),
                    textColumn("content", "Содержание операции", 36),
                    textColumn("counterparty", "Контрагент", 24),
                    textColumn("inn", "ИНН", 14),
                    moneyColumn("income", "Доход, ₽", 14),
                    moneyColumn("expense", "Расход, ₽", 14),
                    moneyColumn("taxableBase", "Доход − Расход, ₽", 18),
                    moneyColumn("tax15", "Налог 15 %, ₽", 16),
                    moneyColumn("minTax", "Мин. налог 1 %, ₽", 18),
                    moneyColumn("taxDue", "К уплате, ₽", 14)};
    std::int64_t income = 0;
    std::int64_t expense = 0;
    int foreign = 0;
    // The base may be negative and is shown as it is, but the 15 % is taken on max(base, 0). With
    // income 100 and expense 120, the base is −20 and tax15 is percentOf(0, 15).
    QuarterSubtotals subtotals(year, [&](int q) {
        const std::int64_t base = income - expense;
        const std::int64_t tax15 = percentOf(std::max<std::int64_t>(base, 0), 15);
        ReportRecord row{{"content", quarterCaption(q)},
                         {"income", money(income)},
                         {"expense", money(expense)},
                         {"taxableBase", money(base)},
                         {"tax15", money(tax15)}};
        // The minimum tax is a figure of the whole year: the quarters' advance payments are
        // the tax on the base alone.
        if (q == 4) {
            // Only the fourth-quarter row gets a minTax key; in that row taxDue is the larger of
            // tax15 and the 1 % of cumulative income.
            const std::int64_t minTax = percentOf(income, 1);
            row["minTax"] = money(minTax);
            row["taxDue"] = money(std::max(tax15, minTax));
        } else {
            row["taxDue"] = money(tax15);
        }
        book.rows.push_back(std::move(row));
    });
    std::int64_t no = 0;
    // Fetched without a kind filter; any other kind is skipped before it reaches the subtotals or
    // takes a row number.
    for (const auto& t : completedOperations(c, year.fromAt, year.toAt)) {
        if (t.kind != "income" && t.kind != "expense") {
            continue;
        }
        subtotals.before(t.occurredAt);
        ReportRecord row = incomeBookRow(c, t, ++no);
        const bool isIncome = t.kind == "income";
        const char* own = isIncome ? "income" : "expense";
        // The opposite column gets a dash; own names the column that receives the amount or the
        // foreign text.
        row[isIncome ? "expense" : "income"] = std::string("—");
        if (const auto rub = roublesOf(c, t)) {
            const std::int64_t amount = *rub < 0 ? -*rub : *rub;
            row[own] = money(amount);
            (isIncome ? income : expense) += amount;
        } else {
            row[own] = foreignAmountText(t);
            ++foreign;
        }
        book.rows.push_back(std::move(row));
    }
    subtotals.finish();
    // This note is always set; a foreign-currency note, if any, is appended after a space.
    book.note =
        "Минимальный налог 1 % считается за год: в квартальных итогах — налог 15 % с "
        "базы нарастающим итогом.";
    if (foreign > 0) {
        *book.note += " " + foreignNote(foreign);
    }

    // This section and the losses section have a column but no rows; only their notes carry
    // content.
    ReportSection fixedAssets;
    fixedAssets.title = "Раздел II — Расходы на ОС и НМА";
    fixedAssets.columns = {textColumn("note", "Примечание", 80)};
    fixedAssets.note =
        "В zorvik не ведётся учёт основных средств и нематериальных активов. Заполните вручную "
        "или используйте 1С/Контур.";
    ReportSection losses;
    losses.title = "Раздел III — Убытки прошлых лет";
    losses.columns = {textColumn("note", "Примечание", 80)};
    losses.note =
        "В zorvik не ведётся учёт убытков прошлых лет. Заполните вручную или используйте "
        "1С/Контур.";
    report.sections = {std::move(book), std::move(fixedAssets), std::move(losses)};
    return report;
}

namespace {

enum class NpdPayer { Person, Company, PersonUnconfirmed };

// Who paid: the legal form when set; else a 15-digit OGRNIP (a sole proprietor) or a
// 13-digit OGRN (a company); else a 10-digit INN (a company). A 12-digit INN alone may be a
// person or a sole proprietor, so it is taxed as a person and marked.
NpdPayer npdPayerOf(const ledger::Counterparty* cp) {
    // An operation with no counterparty is taxed at the person rate.
    if (cp == nullptr) {
        return NpdPayer::Person;
    }
    // An explicit legal form wins over any identifier; a sole proprietor counts as Company and so
    // gets the 6 % rate.
    if (cp->legalForm == "legal_entity" || cp->legalForm == "sole_proprietor") {
        return NpdPayer::Company;
    }
    if (cp->legalForm == "individual") {
        return NpdPayer::Person;
    }
    // Only the length of the trimmed value is checked, not its digits.
    const std::string ogrn = trimmed(cp->ogrn);
    if (ogrn.size() == 15 || ogrn.size() == 13) {
        return NpdPayer::Company;
    }
    const std::string inn = trimmed(cp->inn);
    if (inn.size() == 10) {
        return NpdPayer::Company;
    }
    // Any other INN length, including an empty one, falls back to Person without the mark.
    return inn.size() == 12 ? NpdPayer::PersonUnconfirmed : NpdPayer::Person;
}

}  // namespace

// Lists each rouble or foreign income with its rate and tax, then adds three summary rows. It also
// fills the meta with the year's income for the limit.
BusinessReport buildNpdRegister(const Context& c) {
    requireRegime<NpdRegisterRegimeError>(
        c, "npd",
        "Реестр сделок НПД поддерживается только для tax_regime='npd', получено '" + regimeText(c) +
            "'.");
    const TaxYear year = taxYearOf(c.request);
    BusinessReport report;
    report.meta.title = "Реестр сделок НПД · " + std::to_string(year.year);
    report.meta.fromAt = year.fromAt;
    report.meta.toAt = year.toAt;

    ReportSection s;
    s.title = "Реестр сделок НПД";
    s.columns = {textColumn("date", "Дата", 12),
                 textColumn("counterparty", "Контрагент", 26),
                 textColumn("type", "Тип", 16),
                 textColumn("inn", "ИНН", 14),
                 textColumn("description", "Описание", 36),
                 moneyColumn("amount", "Сумма, ₽", 14),
                 textColumn("rate", "Ставка", 8),
                 moneyColumn("tax", "Налог, ₽", 14)};
    std::int64_t personAmount = 0, personTax = 0, companyAmount = 0, companyTax = 0;
    int unconfirmed = 0;
    int foreign = 0;
    for (const auto& t : completedOperations(c, year.fromAt, year.toAt, "income")) {
        const auto* cp = counterpartyOf(c, t);
        const NpdPayer payer = npdPayerOf(cp);
        // PersonUnconfirmed counts as not a company, so it gets the 4 % rate and person totals,
        // and only its type text is marked with an asterisk.
        const bool company = payer == NpdPayer::Company;
        std::string type = company ? "Юрлицо / ИП" : "Физлицо";
        if (payer == NpdPayer::PersonUnconfirmed) {
            type += "*";
            ++unconfirmed;
        }
        ReportRecord row{{"date", localDateText(t.occurredAt)},
                         {"counterparty", orDash(cp ? cp->name : "")},
                         {"type", type},
                         {"inn", orDash(cp ? trimmed(cp->inn) : "")},
                         {"description", orDash(trimmed(t.description))},
                         {"rate", std::string(company ? "6 %" : "4 %")}};
        if (const auto rub = roublesOf(c, t)) {
            const std::int64_t amount = *rub < 0 ? -*rub : *rub;
            // Tax is computed per row, and the summary rows add up these row taxes, not a
            // percentage of the summed amounts.
            const std::int64_t tax = percentOf(amount, company ? 6 : 4);
            row["amount"] = money(amount);
            row["tax"] = money(tax);
            (company ? companyAmount : personAmount) += amount;
            (company ? companyTax : personTax) += tax;
        } else {
            row["amount"] = foreignAmountText(t);
            ++foreign;
        }
        s.rows.push_back(std::move(row));
    }
    // The three summary rows are appended even when the year has no operations, showing zeros.
    s.rows.push_back({{"counterparty", std::string("Доход от физлиц (4 %)")},
                      {"rate", std::string("4 %")},
                      {"amount", money(personAmount)},
                      {"tax", money(personTax)}});
    s.rows.push_back({{"counterparty", std::string("Доход от юрлиц / ИП (6 %)")},
                      {"rate", std::string("6 %")},
                      {"amount", money(companyAmount)},
                      {"tax", money(companyTax)}});
    s.rows.push_back({{"counterparty", std::string("Итого")},
                      {"amount", money(personAmount + companyAmount)},
                      {"tax", money(personTax + companyTax)}});
    // The unconfirmed-rate note comes first; the foreign note follows after a space, and the
    // section note is set only if either exists.
    std::string note;
    if (unconfirmed > 0) {
        note = "* Строк с контрагентом без правовой формы и с 12-значным ИНН: " +
               std::to_string(unconfirmed) +
               ". Ставка 4 % принята условно — укажите правовую форму контрагента (физлицо или "
               "ИП).";
    }
    if (foreign > 0) {
        note += (note.empty() ? "" : " ") + foreignNote(foreign);
    }
    if (!note.empty()) {
        s.note = note;
    }
    report.sections = {std::move(s)};

    // The limit counts income over the whole local calendar year built from year.year, separate
    // from the fromAt/toAt range used above.
    NpdLimitProgress limit;
    limit.year = year.year;
    const std::int64_t yearStart = localMidnight(LocalDate{year.year, 1, 1});
    // One unit before the next New Year's local midnight, so the range ends inclusively at the end
    // of 31 December.
    const std::int64_t yearEnd = localMidnight(LocalDate{year.year + 1, 1, 1}) - 1;
    for (const auto& t : completedOperations(c, yearStart, yearEnd, "income")) {
        // Foreign operations without a rate are left out of the limit silently; they are not
        // counted in any note.
        if (const auto rub = roublesOf(c, t)) {
            limit.incomeMinor += *rub < 0 ? -*rub : *rub;
        }
    }
    report.meta.npdLimitProgress = limit;
    return report;
}

}  // namespace zorvik::insights::reports
