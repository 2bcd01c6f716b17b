// The operations export: the journal's filtered operations (or an account's) as CSV, XLSX
// or JSON, saved under "zorvik_export_YYYYMMDD_HHMM" in the chosen folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/query.h"
#include "insights/operations_view.h"
#include "io/saved_file.h"

namespace zorvik::io {

enum class ExportFormat { Csv, Xlsx, Json };

// "csv", "xlsx", "json"; nothing for another text.
std::optional<ExportFormat> exportFormatOf(std::string_view text);
std::string exportExtension(ExportFormat format);

struct OperationsExportRequest {
    std::string bookId;
    insights::JournalBookKind bookKind = insights::JournalBookKind::Personal;
    // The journal's filter; on an account's page set `accountId` instead, which exports
    // every completed operation of that account.
    insights::OperationsFilter filter;
    std::optional<std::string> accountId;
    std::int64_t nowMs = 0;
};

// One exported operation, names resolved.
struct ExportRow {
    std::string id;
    std::int64_t occurredAt = 0;
    std::string kind;
    std::string accountName;
    std::string accountDestinationName;  // the other leg's account for a transfer leg
    std::string categoryName;
    std::string counterpartyName;
    std::string description;
    std::int64_t amountMinor = 0;
    std::string currency;
    int minorDigits = 2;
    // The business profile (the operations register): present there, absent in the export.
    struct Business {
        std::string counterpartyInn;
        std::string counterpartyKpp;
        std::string status;  // "План" or "Факт"
        std::optional<std::int64_t> expectedAt;
        std::optional<std::int64_t> paidAt;
    };
    std::optional<Business> business;
};

// Every matching completed operation, newest first (`occurred_at`, then `id`).
std::vector<ExportRow> readExportRows(const db::Db& db, const OperationsExportRequest& request);
// How many rows the export would write (the dialog's figure).
std::int64_t countExportRows(const db::Db& db, const OperationsExportRequest& request);

// "счёт: Карта; период: 2026-01-01..2026-01-31" — the active filter in words, dates on the
// local calendar; "все операции книги" when nothing narrows it.
std::string exportFilterSummary(const db::Db& db, const OperationsExportRequest& request);

// With `businessProfile` the register's columns follow the nine of the export: ИНН, КПП,
// Статус, Плановая дата, Фактическая дата and the three VAT columns (empty: no VAT is kept).
std::string operationsCsv(const std::vector<ExportRow>& rows, bool businessProfile = false);
std::string operationsXlsx(const std::vector<ExportRow>& rows, bool businessProfile = false);
std::string operationsJson(const std::vector<ExportRow>& rows, std::int64_t exportedAt,
                           const std::string& filterSummary);

// "zorvik_export_20260314_0930" in local time.
std::string exportBaseName(std::int64_t nowMs);

// Reads, renders and saves; the file is complete when this returns.
SavedFile exportOperations(const db::Db& db, const OperationsExportRequest& request,
                           ExportFormat format, const std::filesystem::path& folder);

}  // namespace zorvik::io
