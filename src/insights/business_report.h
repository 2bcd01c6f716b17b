// Reports of a business book: the catalogue, the report model (sections of columns, rows
// and totals) and the builders of the tax registers and management reports. Rendering to
// XLSX and CSV lives in io/report_files.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "db/query.h"

namespace zorvik::insights {

ZORVIK_DEFINE_ERROR(BusinessReportNotImplementedError, Error);
ZORVIK_DEFINE_ERROR(KudirUsn6RegimeError, Error);
ZORVIK_DEFINE_ERROR(KudirUsn15RegimeError, Error);
ZORVIK_DEFINE_ERROR(NpdRegisterRegimeError, Error);
// A period, quarter or parameter the report cannot be built for.
ZORVIK_DEFINE_ERROR(ReportParameterError, Error);

// A fixed-point number: `scaled` / 10^digits. Money is kopecks with two digits, so no
// report figure passes through floating point.
struct ReportDecimal {
    std::int64_t scaled = 0;
    int digits = 2;

    bool operator==(const ReportDecimal&) const = default;
};

// None, a whole number, a fixed-point number or a text.
using ReportValue = std::variant<std::monostate, std::int64_t, ReportDecimal, std::string>;
using ReportRecord = std::map<std::string, ReportValue>;

inline ReportValue money(std::int64_t minor) {
    return ReportDecimal{minor, 2};
}

struct ReportColumn {
    std::string key;
    std::string header;
    std::optional<double> width;
    std::optional<std::string> numFmt;
};

struct ReportSection {
    std::string title;
    std::vector<ReportColumn> columns;
    std::vector<ReportRecord> rows;
    std::optional<ReportRecord> totals;
    std::optional<std::string> note;
    bool signatureBlock = false;
};

struct ReportBook {
    std::string id;
    std::string name;
    std::optional<std::string> legalName;
    std::optional<std::string> inn;
    std::optional<std::string> taxRegime;
};

struct NpdLimitProgress {
    int year = 0;
    std::int64_t incomeMinor = 0;
    std::int64_t limitMinor = 240'000'000;  // 2 400 000 ₽
};

struct ReportMeta {
    std::string reportType;
    std::string title;
    std::int64_t fromAt = 0;  // inclusive
    std::int64_t toAt = 0;    // inclusive (the last millisecond of the last day)
    ReportBook book;
    std::int64_t generatedAtMs = 0;
    std::optional<NpdLimitProgress> npdLimitProgress;
};

struct BusinessReport {
    ReportMeta meta;
    std::vector<ReportSection> sections;
};

// ---- the catalogue

struct ReportCatalogueEntry {
    std::string id;
    std::string group;  // "compliance", "management", "documents"
    std::string title;
    std::string description;
    std::vector<std::string> bullets;
    std::optional<std::string> regime;  // the tax regime a compliance report needs
};

// In the interface language of the moment.
std::vector<ReportCatalogueEntry> reportCatalogue();
std::optional<ReportCatalogueEntry> findReport(std::string_view id);
// The entries a book may build: the management reports and documents always, a
// compliance report only for its regime.
std::vector<ReportCatalogueEntry> reportsForRegime(const std::optional<std::string>& taxRegime);

// ---- building

struct ReportParams {
    std::optional<std::string> groupBy;  // "month", "quarter", "total"
    std::optional<std::string> counterpartyId;
    std::optional<std::string> baseNameOverride;
    std::optional<int> quarter;  // 1–4: a statutory register up to that quarter's end
};

struct ReportRequest {
    std::string bookId;
    std::string reportId;
    std::int64_t fromAt = 0;  // inclusive
    std::int64_t toAt = 0;    // inclusive
    std::int64_t nowMs = 0;
    ReportParams params;
};

// The period of local days `from`…`to` (both inclusive): local midnight of the first, the
// last millisecond of the second.
struct ReportPeriod {
    std::int64_t fromAt = 0;
    std::int64_t toAt = 0;
};

BusinessReport buildBusinessReport(const db::Db& db, const ReportRequest& request);

// "zorvik_{id}_{YYYYMMDD}_{YYYYMMDD}_{YYYYMMDD_HHMM}": the period's local days and the
// local time of now.
std::string defaultReportBaseName(const std::string& reportId, std::int64_t fromAt,
                                  std::int64_t toAt, std::int64_t nowMs);
// The override with "/" and "\" replaced, trimmed and cut to 120 characters when it is not
// empty; else the default.
std::string reportBaseName(const ReportRequest& request);

// ---- the report dialog

enum class ReportPreset { Month, Quarter, HalfYear, Year };
// The local month, quarter, half-year or year of `nowMs`, both ends inclusive.
ReportPeriod reportPresetPeriod(ReportPreset preset, std::int64_t nowMs);
// Days typed as "ДД.ММ.ГГГГ" or "YYYY-MM-DD"; ReportParameterError("Укажите корректный
// диапазон дат: «с» не позже «по».") when either is no day or `from` is after `to`.
ReportPeriod reportCustomPeriod(std::string_view from, std::string_view to);

// The preview shows at most this many rows of a section; the file holds all of them.
inline constexpr std::size_t kReportPreviewRows = 100;
// Money-like columns are right-aligned: a key that contains amount, income, expense, total,
// vat, sum, deduction, debet, credit, balance, rub, qty or count, or is "#", "no", "num".
bool reportColumnIsNumeric(std::string_view key);
// How a figure is tinted: -1 negative, +1 positive, 0 plain. Expense and debit columns show
// their numbers as negative, income and credit ones as positive, other negatives as negative.
int reportValueTone(std::string_view key, const ReportValue& value);
// "Показаны первые 100 строк. Скачайте файл, чтобы увидеть полную выгрузку — всего 1 234
// строки." for a section longer than the preview; empty otherwise.
std::string reportPreviewOverflowText(std::size_t rows);

// The value as the preview shows it: Russian grouping, no decimals for whole numbers,
// else two; none and empty text as "—".
std::string reportValueText(const ReportValue& value);

}  // namespace zorvik::insights
