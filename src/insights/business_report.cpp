#include "insights/business_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "insights/local_calendar.h"
#include "insights/report_support.h"
#include "ledger/exchange_rate.h"
#include "ledger/money.h"
#include "ledger/transaction_query.h"

namespace zorvik::insights {
namespace reports {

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
    return book.legalName && !book.legalName->empty() ? *book.legalName : book.name;
}

std::string periodYears(const ReportMeta& meta) {
    const int a = localYearOf(meta.fromAt);
    const int b = localYearOf(meta.toAt);
    return a == b ? std::to_string(a) : std::to_string(a) + "–" + std::to_string(b);
}

std::vector<ledger::Transaction> completedOperations(const Context& c, std::int64_t fromAt,
                                                     std::int64_t toAt,
                                                     std::optional<std::string> kind,
                                                     std::optional<std::string> counterpartyId) {
    ledger::TransactionFilter f;
    f.bookId = c.book.id;
    f.status = "completed";
    f.kind = std::move(kind);
    f.counterpartyId = std::move(counterpartyId);
    f.fromAt = fromAt;
    f.toAt = toAt + 1;
    f.order = ledger::SortOrder::Asc;
    f.unbounded = true;
    return ledger::listTransactions(c.db, f);
}

std::optional<std::int64_t> roublesOf(const Context& c, const ledger::Transaction& t) {
    if (t.currency == "RUB") {
        return t.amountMinor;
    }
    // The rate of the operation's day, or the newest one before it.
    const LocalDate day = localDateOf(t.occurredAt);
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

ReportColumn moneyColumn(std::string key, std::string header, double width) {
    return ReportColumn{std::move(key), std::move(header), width, std::string("#,##0.00")};
}

ReportColumn textColumn(std::string key, std::string header, double width) {
    return ReportColumn{std::move(key), std::move(header), width, std::nullopt};
}

TaxYear taxYearOf(const ReportRequest& request) {
    const int first = localYearOf(request.fromAt);
    const int last = localYearOf(request.toAt);
    if (first != last) {
        throw ReportParameterError("Регистр ведётся за один налоговый год, а период захватывает " +
                                   std::to_string(first) + " и " + std::to_string(last) +
                                   " годы. Сформируйте отчёт за каждый год отдельно.");
    }
    TaxYear y;
    y.year = first;
    for (int q = 0; q < 4; ++q) {
        y.quarterEnd[q] =
            localMidnight(firstOfMonthShifted(LocalDate{first, 1, 1}, (q + 1) * 3)) - 1;
    }
    y.fromAt = request.fromAt;
    y.toAt = request.toAt;
    if (const auto q = request.params.quarter) {
        if (*q < 1 || *q > 4) {
            throw ReportParameterError("quarter должен быть 1..4, получено: " + std::to_string(*q));
        }
        y.toAt = std::min(y.toAt, y.quarterEnd[*q - 1]);
    }
    return y;
}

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
    const __int128 half = product >= 0 ? 50 : -50;
    return static_cast<std::int64_t>((product + half) / 100);
}

}  // namespace reports

// ---- catalogue

const std::vector<ReportCatalogueEntry>& reportCatalogue() {
    static const std::vector<ReportCatalogueEntry> entries = {
        {"kudir-usn6",
         "compliance",
         "КУДиР · УСН 6%",
         "Книга учёта доходов для УСН «доходы». Раздел I и Раздел IV.",
         {"Раздел I — все доходы по датам", "Раздел IV — страховые взносы для вычета",
          "Итоги нарастающим итогом"},
         "usn_income"},
        {"kudir-usn15",
         "compliance",
         "КУДиР · УСН 15%",
         "Книга учёта доходов и расходов. Расчёт минимального налога 1%.",
         {"Раздел I — доходы и расходы", "Расчёт налогооблагаемой базы",
          "Налог 15% vs минимальный 1%"},
         "usn_income_minus_expenses"},
        {"npd-registry",
         "compliance",
         "Реестр сделок · НПД",
         "Доходы самозанятого с разбивкой 4% и 6%. Контроль лимита 2,4 млн "
         "₽.",
         {"Все доходы за период", "Налог по ставкам 4% и 6%", "Прогресс к годовому лимиту"},
         "npd"},
        {"pnl",
         "management",
         "P&L · прибыли и убытки",
         "Доходы и расходы по категориям, валовая прибыль, маржинальность по месяцам.",
         {"Доход по статьям", "Расход по статьям", "Прибыль и маржа %"},
         std::nullopt},
        {"cashflow",
         "management",
         "ОДДС · движение денег",
         "Состояние счетов на начало и конец, поступления и выплаты по группам.",
         {"Сальдо счетов", "Поступления и выплаты", "Чистый денежный поток"},
         std::nullopt},
        {"counterparties",
         "management",
         "Отчёт по контрагентам",
         "Доход и расход по каждому контрагенту, открытые обязательства, сальдо.",
         {"Доход и расход за период", "Дебиторка и кредиторка", "Сальдо по каждому"},
         std::nullopt},
        {"reconciliation",
         "documents",
         "Акт сверки",
         "Стандартный акт сверки с контрагентом. Готов к отправке.",
         {"Сальдо на начало и конец", "Все операции за период", "Место для подписей"},
         std::nullopt},
        {"transactions-extended",
         "documents",
         "Реестр операций",
         "Расширенный экспорт с выбором колонок: ИНН, КПП, НДС, статус.",
         {"Гибкий выбор колонок", "Фильтр по контрагенту", "Плановые и фактические"},
         std::nullopt},
    };
    return entries;
}

const ReportCatalogueEntry* findReport(std::string_view id) {
    for (const auto& e : reportCatalogue()) {
        if (e.id == id) {
            return &e;
        }
    }
    return nullptr;
}

std::vector<ReportCatalogueEntry> reportsForRegime(const std::optional<std::string>& taxRegime) {
    std::vector<ReportCatalogueEntry> out;
    for (const auto& e : reportCatalogue()) {
        if (!e.regime || e.regime == taxRegime) {
            out.push_back(e);
        }
    }
    return out;
}

// ---- building

BusinessReport buildBusinessReport(const db::Db& db, const ReportRequest& request) {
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
    if (report.meta.fromAt == 0 && report.meta.toAt == 0) {
        report.meta.fromAt = request.fromAt;
        report.meta.toAt = request.toAt;
    }
    return report;
}

std::string defaultReportBaseName(const std::string& reportId, std::int64_t fromAt,
                                  std::int64_t toAt, std::int64_t nowMs) {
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
            i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            ++chars;
        }
        name.resize(std::min(i, name.size()));
        if (!name.empty()) {
            return name;
        }
    }
    return defaultReportBaseName(request.reportId, request.fromAt, request.toAt, request.nowMs);
}

std::string reportValueText(const ReportValue& value) {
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

}  // namespace zorvik::insights
