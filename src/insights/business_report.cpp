/*
 * Holds the helpers shared by the business reports, the report catalogue, and the entry point that
 * builds a report and the texts around it. buildBusinessReport checks the range, loads a Context
 * once (the book plus its categories and counterparties keyed by id), dispatches by report id to a
 * builder, then stamps the meta. Builders draw on the reports helpers for local dates, completed
 * operations, rouble conversion, tax-year bounds and column shapes. The catalogue is a fixed table
 * expanded into translated entries on every call, so titles follow the current language. The rest
 * names output files, parses and presets periods, and formats or classifies cell values.
 */
#include "insights/business_report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "i18n/count_format.h"
#include "i18n/translator.h"
#include "insights/local_calendar.h"
#include "insights/report_support.h"
#include "ledger/exchange_rate.h"
#include "ledger/money.h"
#include "ledger/russian_plural.h"
#include "ledger/transaction_query.h"

namespace zorvik::insights {
namespace reports {

// The Context refers to db and request and holds the book. Categories and counterparties are moved
// into id-keyed maps, so looking up a transaction's ids needs no further queries.
Context loadContext(const db::Db& db, const ReportRequest& request) {
    Context c{db, request, ledger::requireBook(db, request.bookId), {}, {}, {}};
    c.info = ReportBook{c.book.id, c.book.name, c.book.legalName, c.book.inn, c.book.taxRegime};
    for (auto& cat : ledger::listCategories(db, request.bookId)) {
        c.categories.emplace(cat.id, std::move(cat));
    }
    for (auto& cp : ledger::listCounterparties(db, request.bookId)) {
        c.counterparties.emplace(cp.id, std::move(cp));
    }
    return c;
}

namespace {

std::tm localTm(std::int64_t ms) {
    // Floors milliseconds to seconds so times before the epoch land on the right second: ms = −1
    // gives 0 − 1 = −1 s, not 0.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

}  // namespace

std::string localDateText(std::int64_t ms) {
    const std::tm tm = localTm(ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return buf;
}

int localYearOf(std::int64_t ms) {
    return localTm(ms).tm_year + 1900;
}

std::string bookDisplayName(const ReportBook& book) {
    // An absent or empty legal name falls back to the plain name.
    return book.legalName && !book.legalName->empty() ? *book.legalName : book.name;
}

std::string periodYears(const ReportMeta& meta) {
    const int a = localYearOf(meta.fromAt);
    const int b = localYearOf(meta.toAt);
    // One year, or a dash-joined range when the period crosses years.
    return a == b ? std::to_string(a) : std::to_string(a) + "–" + std::to_string(b);
}

std::vector<ledger::Transaction> completedOperations(const Context& c, std::int64_t fromAt,
                                                     std::int64_t toAt,
                                                     std::optional<std::string> kind,
                                                     std::optional<std::string> counterpartyId) {
    // Asks for the book's completed operations in ascending order, optionally narrowed by kind and
    // counterparty.
    ledger::TransactionFilter f;
    f.bookId = c.book.id;
    f.status = "completed";
    f.kind = std::move(kind);
    f.counterpartyId = std::move(counterpartyId);
    f.fromAt = fromAt;
    // Periods here end one millisecond before a midnight; the filter is given toAt + 1, that
    // midnight, as its upper bound.
    f.toAt = toAt + 1;
    f.order = ledger::SortOrder::Asc;
    f.unbounded = true;
    return ledger::listTransactions(c.db, f);
}

std::optional<std::int64_t> roublesOf(const Context& c, const ledger::Transaction& t) {
    // RUB amounts pass through; any other currency needs a rate to RUB. The result is empty when
    // no rate row exists, the rate text does not parse, or the conversion overflows.
    if (t.currency == "RUB") {
        return t.amountMinor;
    }
    // The rate of the operation's day, or the newest one before it.
    const LocalDate day = localDateOf(t.occurredAt);
    // The last millisecond of the operation's local day, so a rate dated later on that same day
    // still applies.
    const std::int64_t dayEnd = localMidnight(addDays(day, 1)) - 1;
    const auto row = c.db.get(
        "SELECT rate FROM exchange_rate WHERE from_currency = ? AND to_currency = 'RUB' "
        "AND as_of <= ? ORDER BY as_of DESC LIMIT 1",
        {t.currency, dayEnd});
    if (!row) {
        return std::nullopt;
    }
    const auto rate = ledger::parseRate(host::asText(row->at(0)));
    if (!rate) {
        return std::nullopt;
    }
    try {
        return ledger::convertAmountAtRate(t.amountMinor, *rate);
    } catch (const ledger::AmountOverflowError&) {
        return std::nullopt;
    }
}

// Strips ASCII spaces, tabs and line breaks at both ends; absent or blank text yields an empty
// string.
std::string trimmed(const std::optional<std::string>& text) {
    if (!text) {
        return {};
    }
    const auto first = text->find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text->find_last_not_of(" \t\r\n");
    return text->substr(first, last - first + 1);
}

std::string orDash(std::string text) {
    return text.empty() ? "—" : text;
}

// Null when the transaction has no counterparty or its id is not among the loaded ones; the
// pointer refers into the Context's map.
const ledger::Counterparty* counterpartyOf(const Context& c, const ledger::Transaction& t) {
    if (!t.counterpartyId) {
        return nullptr;
    }
    auto it = c.counterparties.find(*t.counterpartyId);
    return it == c.counterparties.end() ? nullptr : &it->second;
}

std::string categoryName(const Context& c, const ledger::Transaction& t) {
    if (!t.categoryId) {
        return {};
    }
    auto it = c.categories.find(*t.categoryId);
    return it == c.categories.end() ? std::string() : it->second.name;
}

// Money columns carry the "#,##0.00" number format; text columns carry none.
ReportColumn moneyColumn(std::string key, std::string header, double width) {
    return ReportColumn{std::move(key), std::move(header), width, std::string("#,##0.00")};
}

ReportColumn textColumn(std::string key, std::string header, double width) {
    return ReportColumn{std::move(key), std::move(header), width, std::nullopt};
}

TaxYear taxYearOf(const ReportRequest& request) {
    const int first = localYearOf(request.fromAt);
    const int last = localYearOf(request.toAt);
    // Refuses a period that spans two local years.
    if (first != last) {
        throw ReportParameterError("Регистр ведётся за один налоговый год, а период захватывает " +
                                   std::to_string(first) + " и " + std::to_string(last) +
                                   " годы. Сформируйте отчёт за каждый год отдельно.");
    }
    TaxYear y;
    y.year = first;
    for (int q = 0; q < 4; ++q) {
        // One millisecond before the first of the month (q + 1) × 3 months after January 1: q = 0
        // gives the end of March, q = 3 the end of December.
        y.quarterEnd[q] =
            localMidnight(firstOfMonthShifted(LocalDate{first, 1, 1}, (q + 1) * 3)) - 1;
    }
    y.fromAt = request.fromAt;
    y.toAt = request.toAt;
    // An optional quarter 1..4 pulls the end back to that quarter's end but never extends the
    // request; out-of-range values throw.
    if (const auto q = request.params.quarter) {
        if (*q < 1 || *q > 4) {
            throw ReportParameterError("quarter должен быть 1..4, получено: " + std::to_string(*q));
        }
        y.toAt = std::min(y.toAt, y.quarterEnd[*q - 1]);
    }
    return y;
}

// Captions are cumulative from the year's start; 4 and any other value give the whole-year
// caption.
std::string quarterCaption(int quarter) {
    switch (quarter) {
        case 1:
            return "Итого за I квартал";
        case 2:
            return "Итого за I полугодие";
        case 3:
            return "Итого за 9 месяцев";
        default:
            return "Итого за год";
    }
}

std::int64_t percentOf(std::int64_t minor, std::int64_t percent) {
    // |minor| × percent stays far inside int64 for any amount the ledger accepts; the
    // 128-bit product keeps it exact at the edges too.
    const __int128 product = static_cast<__int128>(minor) * percent;
    // Rounds half away from zero: 25 × 6 = 150, +50 gives 200 / 100 = 2; −150 × 1 = −150, −50
    // gives −200 / 100 = −2.
    const __int128 half = product >= 0 ? 50 : -50;
    return static_cast<std::int64_t>((product + half) / 100);
}

}  // namespace reports

// ---- catalogue

namespace {

// One catalogue entry: its id, its group, how many numbered bullets its translations hold, and the
// tax regime it is limited to.
struct CatalogueRow {
    const char* id;
    const char* group;
    int bullets;
    const char* regime;  // null: every book
};

constexpr CatalogueRow kCatalogue[] = {
    {"kudir-usn6", "compliance", 3, "usn_income"},
    {"kudir-usn15", "compliance", 3, "usn_income_minus_expenses"},
    {"npd-registry", "compliance", 3, "npd"},
    {"pnl", "management", 3, nullptr},
    {"cashflow", "management", 3, nullptr},
    {"counterparties", "management", 3, nullptr},
    {"reconciliation", "documents", 3, nullptr},
    {"transactions-extended", "documents", 3, nullptr},
};

}  // namespace

std::vector<ReportCatalogueEntry> reportCatalogue() {
    std::vector<ReportCatalogueEntry> entries;
    for (const auto& row : kCatalogue) {
        // Each row expands to the keys reports.catalogue.<id>.title, .description and .bullet1 up
        // to .bulletN; entries keep the table's order.
        const std::string key = std::string("reports.catalogue.") + row.id;
        ReportCatalogueEntry e;
        e.id = row.id;
        e.group = row.group;
        e.title = i18n::t(key + ".title");
        e.description = i18n::t(key + ".description");
        for (int b = 1; b <= row.bullets; ++b) {
            e.bullets.push_back(i18n::t(key + ".bullet" + std::to_string(b)));
        }
        if (row.regime != nullptr) {
            e.regime = row.regime;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::optional<ReportCatalogueEntry> findReport(std::string_view id) {
    // Rebuilds the translated catalogue on each call and returns the first entry with that id.
    for (auto& e : reportCatalogue()) {
        if (e.id == id) {
            return e;
        }
    }
    return std::nullopt;
}

std::vector<ReportCatalogueEntry> reportsForRegime(const std::optional<std::string>& taxRegime) {
    std::vector<ReportCatalogueEntry> out;
    for (const auto& e : reportCatalogue()) {
        // Entries without a regime always appear. An entry with a regime appears only when it
        // equals the book's, so a book with no regime gets only the general entries.
        if (!e.regime || e.regime == taxRegime) {
            out.push_back(e);
        }
    }
    return out;
}

// ---- building

BusinessReport buildBusinessReport(const db::Db& db, const ReportRequest& request) {
    // Checked before anything is loaded; toAt equal to fromAt passes.
    if (request.toAt < request.fromAt) {
        throw ReportParameterError("Укажите корректный диапазон дат: «с» не позже «по».");
    }
    const auto c = reports::loadContext(db, request);
    const std::string& id = request.reportId;
    BusinessReport report;
    if (id == "kudir-usn6") {
        report = reports::buildKudirUsn6(c);
    } else if (id == "kudir-usn15") {
        report = reports::buildKudirUsn15(c);
    } else if (id == "npd-registry") {
        report = reports::buildNpdRegister(c);
    } else if (id == "pnl") {
        report = reports::buildProfitAndLoss(c);
    } else if (id == "cashflow") {
        report = reports::buildCashFlow(c);
    } else if (id == "counterparties") {
        report = reports::buildCounterpartiesReport(c);
    } else if (id == "reconciliation") {
        // Only the reconciliation act requires a counterparty, and this check runs before its
        // builder.
        if (!request.params.counterpartyId) {
            throw ReportParameterError(
                "Выберите контрагента — это обязательное поле для акта сверки");
        }
        report = reports::buildReconciliationAct(c);
    } else if (id == "transactions-extended") {
        report = reports::buildOperationsRegister(c);
    } else {
        throw BusinessReportNotImplementedError("Отчёт «" + id + "» пока не подключён.");
    }
    report.meta.reportType = id;
    report.meta.book = c.info;
    report.meta.generatedAtMs = request.nowMs;
    // A builder that sets no period leaves both bounds at 0, and those get the request's period;
    // any period a builder set is kept.
    if (report.meta.fromAt == 0 && report.meta.toAt == 0) {
        report.meta.fromAt = request.fromAt;
        report.meta.toAt = request.toAt;
    }
    return report;
}

std::string defaultReportBaseName(const std::string& reportId, std::int64_t fromAt,
                                  std::int64_t toAt, std::int64_t nowMs) {
    // The period's days come from localDateOf, while the stamp uses localtime_r on nowMs. The name
    // joins the report id, both days as YYYYMMDD and the creation time as YYYYMMDD_HHMM.
    auto ymd = [](std::int64_t ms) {
        const LocalDate d = localDateOf(ms);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
        return std::string(buf);
    };
    const std::tm now = [&] {
        std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
        std::tm tm{};
        localtime_r(&seconds, &tm);
        return tm;
    }();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday, now.tm_hour, now.tm_min);
    return "zorvik_" + reportId + "_" + ymd(fromAt) + "_" + ymd(toAt) + "_" + stamp;
}

std::string reportBaseName(const ReportRequest& request) {
    if (request.params.baseNameOverride) {
        std::string name = *request.params.baseNameOverride;
        // Slashes of both kinds become underscores so the override stays a single file name;
        // surrounding whitespace is trimmed after that.
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), '\\', '_');
        const auto first = name.find_first_not_of(" \t\r\n");
        const auto last = name.find_last_not_of(" \t\r\n");
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        // 120 characters, not bytes: never cut a letter in half.
        std::size_t chars = 0;
        std::size_t i = 0;
        while (i < name.size() && chars < 120) {
            const auto b = static_cast<unsigned char>(name[i]);
            // Steps by UTF-8 lead bytes: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
            // else four. A name of 150 two-byte Cyrillic letters is cut at 240 bytes.
            i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            ++chars;
        }
        // A lead byte near the end can step past the size, hence the min.
        name.resize(std::min(i, name.size()));
        // An override that is empty after trimming falls back to the default name.
        if (!name.empty()) {
            return name;
        }
    }
    return defaultReportBaseName(request.reportId, request.fromAt, request.toAt, request.nowMs);
}

std::string reportValueText(const ReportValue& value) {
    // Absent values and empty texts show as a dash. An int64 is taken as whole units and scaled by
    // 100 for formatMoneyWhole. A two-digit decimal drops its fraction only when it is zero:
    // scaled 150 000 uses formatMoneyWhole, 150 050 uses formatMoney. Other precisions print as a
    // plain decimal.
    if (std::holds_alternative<std::monostate>(value)) {
        return "—";
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return text->empty() ? "—" : *text;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return ledger::formatMoneyWhole(*i * 100);
    }
    const auto& d = std::get<ReportDecimal>(value);
    if (d.digits == 2) {
        return d.scaled % 100 == 0 ? ledger::formatMoneyWhole(d.scaled)
                                   : ledger::formatMoney(d.scaled);
    }
    return ledger::toDecimalString(d.scaled, d.digits);
}

ReportPeriod reportPresetPeriod(ReportPreset preset, std::int64_t nowMs) {
    const LocalDate today = localDateOf(nowMs);
    int firstMonth = today.month;
    int months = 1;
    switch (preset) {
        case ReportPreset::Month:
            break;
        case ReportPreset::Quarter:
            // Quarter start: month 8 gives (7 / 3) × 3 + 1 = 7.
            firstMonth = (today.month - 1) / 3 * 3 + 1;
            months = 3;
            break;
        case ReportPreset::HalfYear:
            firstMonth = today.month <= 6 ? 1 : 7;
            months = 6;
            break;
        case ReportPreset::Year:
            firstMonth = 1;
            months = 12;
            break;
    }
    const LocalDate first{today.year, firstMonth, 1};
    // Runs from the first day's local midnight to one millisecond before the midnight after the
    // last month.
    return ReportPeriod{localMidnight(first),
                        localMidnight(firstOfMonthShifted(first, months)) - 1};
}

namespace {

std::optional<LocalDate> dayOfText(std::string_view text) {
    int d = 0, m = 0, y = 0;
    char tail = 0;
    const std::string s(text);
    // Accepts day.month.year or year-month-day. The trailing %c makes sscanf return 4 when
    // anything follows, so only exactly three fields pass. The day is then checked against the
    // month's length.
    if (std::sscanf(s.c_str(), "%2d.%2d.%4d%c", &d, &m, &y, &tail) == 3 ||
        std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
        if (y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m)) {
            return LocalDate{y, m, d};
        }
    }
    return std::nullopt;
}

}  // namespace

ReportPeriod reportCustomPeriod(std::string_view from, std::string_view to) {
    const auto a = dayOfText(from);
    const auto b = dayOfText(to);
    // Both days must parse and the end may not come before the start. The end bound is one
    // millisecond before the next day's midnight, which makes the last day inclusive.
    if (!a || !b || *b < *a) {
        throw ReportParameterError("Укажите корректный диапазон дат: «с» не позже «по».");
    }
    return ReportPeriod{localMidnight(*a), localMidnight(addDays(*b, 1)) - 1};
}

// Decides by key alone: the numbering keys, any key containing one of the listed parts in any
// letter case, or m, q or p followed only by digits, such as m0 or q12.
bool reportColumnIsNumeric(std::string_view key) {
    if (key == "#" || key == "no" || key == "num") {
        return true;
    }
    std::string lower(key);
    for (auto& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* part :
         {"amount", "income", "expense", "total", "vat", "sum", "deduction", "debet", "debit",
          "credit", "balance", "rub", "qty", "count", "tax", "base", "receivables", "payables"}) {
        if (lower.find(part) != std::string::npos) {
            return true;
        }
    }
    // Bucket columns of the period tables: m0, q1, p0.
    return lower.size() >= 2 && (lower[0] == 'm' || lower[0] == 'q' || lower[0] == 'p') &&
           std::all_of(lower.begin() + 1, lower.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns 0 for text, absent or zero values. Keys with expense or debet give −1 and are checked
// before income or credit, which give +1. Otherwise only a negative number gives −1; decimals are
// judged by the sign of their scaled value.
int reportValueTone(std::string_view key, const ReportValue& value) {
    std::int64_t n = 0;
    if (const auto* d = std::get_if<ReportDecimal>(&value)) {
        n = d->scaled;
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        n = *i;
    } else {
        return 0;
    }
    if (n == 0) {
        return 0;
    }
    std::string lower(key);
    for (auto& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower.find("expense") != std::string::npos || lower.find("debet") != std::string::npos) {
        return -1;
    }
    if (lower.find("income") != std::string::npos || lower.find("credit") != std::string::npos) {
        return 1;
    }
    return n < 0 ? -1 : 0;
}

std::string reportPreviewOverflowText(std::size_t rows) {
    // Empty when every row fits the preview; otherwise names the preview size and the full count
    // with a Russian noun form chosen by russianPlural.
    if (rows <= kReportPreviewRows) {
        return {};
    }
    const auto n = static_cast<std::int64_t>(rows);
    return "Показаны первые " + std::to_string(kReportPreviewRows) +
           " строк. Скачайте файл, чтобы увидеть полную выгрузку — всего " + i18n::formatCount(n) +
           " " + std::string(ledger::russianPlural(n, "строка", "строки", "строк")) + ".";
}

}  // namespace zorvik::insights
