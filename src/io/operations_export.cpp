/*
 * Turns a book's journal operations into export files. readExportRows reads every matching
 * transaction through the journal's read filters, merges and re-sorts them newest first, and
 * resolves account, category, counterparty and destination-account names plus each currency's
 * minor digits into ExportRow values. operationsCsv, operationsXlsx and operationsJson each render
 * those rows, and exportFilterSummary describes the active filter in Russian words for the JSON
 * document. exportOperations chains reading, rendering and saving under a local-time base name,
 * while the anonymous-namespace helpers share local-clock formatting and the column headers.
 */
#include "io/operations_export.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <tuple>

#include "base/json.h"
#include "insights/local_calendar.h"
#include "insights/period.h"
#include "io/cell_text.h"
#include "io/xlsx_writer.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ledger/recurrence.h"
#include "ledger/transaction_query.h"

namespace zorvik::io {
namespace {

// Builds the one journal request that readExportRows and countExportRows both start from. On an
// account's page the journal filter is replaced entirely by a fresh filter naming only that
// account. No row count is requested because the export lists the rows itself.
insights::JournalRequest journalRequestOf(const OperationsExportRequest& r) {
    insights::JournalRequest jr;
    jr.bookId = r.bookId;
    jr.bookKind = r.bookKind;
    jr.nowMs = r.nowMs;
    jr.withCount = false;
    if (r.accountId) {
        jr.filter = insights::OperationsFilter{};
        jr.filter.accountIds = {*r.accountId};
    } else {
        jr.filter = r.filter;
    }
    return jr;
}

// Maps each item's id to its name for any list whose items carry id and name; on a duplicate id
// emplace keeps the first name seen.
std::map<std::string, std::string> namesById(const auto& list) {
    std::map<std::string, std::string> names;
    for (const auto& item : list) {
        names.emplace(item.id, item.name);
    }
    return names;
}

// An absent id, or one not in the map, yields an empty string, so an unresolved reference becomes
// an empty cell rather than an error.
std::string nameOr(const std::map<std::string, std::string>& names,
                   const std::optional<std::string>& id) {
    if (!id) {
        return {};
    }
    auto it = names.find(*id);
    return it == names.end() ? std::string() : it->second;
}

// Russian labels for income, expense, transfer and adjustment; any other kind gives an empty cell.
const char* kindLabel(const std::string& kind) {
    if (kind == "income")
        return "Доход";
    if (kind == "expense")
        return "Расход";
    if (kind == "transfer")
        return "Перевод";
    if (kind == "adjustment")
        return "Коррекция";
    return "";
}

// The local wall clock of an instant (TZ honoured, clock changes included).
std::tm localTm(std::int64_t ms) {
    // Floor division, so an instant before 1970 lands on its own second.
    std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm tm{};
    // localtime_r fills tm from the floored second, e.g. ms = -1 gives 0 - 1 = -1 and ms = 1500
    // gives 1.
    localtime_r(&seconds, &tm);
    return tm;
}

// Minute precision, "YYYY-MM-DD HH:MM" in local time; seconds are dropped, so two operations
// within one minute print alike.
std::string localDateTime(std::int64_t ms) {
    const std::tm tm = localTm(ms);
    char buf[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    return buf;
}

// "-1234,56": a hyphen-minus, no grouping, a decimal comma.
std::string csvAmount(std::int64_t minor, int digits) {
    // toDecimalString places the point by the currency's digits and the point then becomes a
    // comma, e.g. -123456 with 2 digits ends as -1234,56.
    std::string s = ledger::toDecimalString(minor, digits);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// The nine base columns, in the order both CSV and XLSX rows write their cells; the XLSX widths
// and the amount format at index 7 depend on this order.
constexpr const char* kHeaders[] = {"Дата",      "Тип",        "Счёт",     "Счёт назначения",
                                    "Категория", "Контрагент", "Описание", "Сумма",
                                    "Валюта"};
// Eight register columns appended after the base nine, so in XLSX they occupy indexes 9 to 16.
constexpr const char* kBusinessHeaders[] = {
    "ИНН",        "КПП",       "Статус",       "Плановая дата", "Фактическая дата",
    "Ставка НДС", "Сумма НДС", "Сумма без НДС"};

// An absent instant gives an empty cell.
std::string optionalDateTime(const std::optional<std::int64_t>& at) {
    return at ? localDateTime(*at) : std::string();
}

}  // namespace

// Exact, case-sensitive match, so "CSV" yields nullopt.
std::optional<ExportFormat> exportFormatOf(std::string_view text) {
    if (text == "csv")
        return ExportFormat::Csv;
    if (text == "xlsx")
        return ExportFormat::Xlsx;
    if (text == "json")
        return ExportFormat::Json;
    return std::nullopt;
}

std::string exportExtension(ExportFormat format) {
    switch (format) {
        case ExportFormat::Csv:
            return "csv";
        case ExportFormat::Xlsx:
            return "xlsx";
        case ExportFormat::Json:
            return "json";
    }
    // Reached only for a value outside the three enumerators, which falls back to csv.
    return "csv";
}

std::vector<ExportRow> readExportRows(const db::Db& db, const OperationsExportRequest& request) {
    const auto jr = journalRequestOf(request);
    std::vector<ledger::Transaction> txs;
    // journalReadFilters may yield several filters; each is reopened to read everything
    // (descending, no cursor, no limit, unbounded) so no page cursor or limit in it narrows the
    // export.
    for (auto f : insights::journalReadFilters(db, jr)) {
        f.order = ledger::SortOrder::Desc;
        f.cursor.reset();
        f.limit.reset();
        f.unbounded = true;
        auto part = ledger::listTransactions(db, f);
        txs.insert(txs.end(), std::make_move_iterator(part.begin()),
                   std::make_move_iterator(part.end()));
    }
    // Several filters each come sorted; together they are sorted once more.
    std::sort(txs.begin(), txs.end(), [](const auto& a, const auto& b) {
        // Equal occurredAt values fall back to id, also descending, giving one total order however
        // the parts arrived.
        return std::tie(a.occurredAt, a.id) > std::tie(b.occurredAt, b.id);
    });

    const auto accounts = namesById(ledger::listAccounts(db, request.bookId));
    const auto categories = namesById(ledger::listCategories(db, request.bookId));
    const auto counterparties = namesById(ledger::listCounterparties(db, request.bookId));
    // Minor digits per currency code; a currency missing from the list leaves the row's default of
    // two digits.
    std::map<std::string, int> digits;
    for (const auto& c : ledger::listCurrencies(db)) {
        digits[c.code] = c.minorUnit;
    }

    // Both legs of every transfer among the rows: the other leg names the destination.
    std::vector<std::string> linkIds;
    for (const auto& t : txs) {
        if (t.transferLinkId) {
            linkIds.push_back(*t.transferLinkId);
        }
    }
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> legsByLink;
    if (!linkIds.empty()) {
        // Sorting and deduplicating the link ids lets binary_search below test each linked row of
        // the book in logarithmic time.
        std::sort(linkIds.begin(), linkIds.end());
        linkIds.erase(std::unique(linkIds.begin(), linkIds.end()), linkIds.end());
        // The query reads every non-deleted linked transaction of the book, not only the exported
        // ones, so a leg outside the filter still names its counterpart's account.
        for (const auto& row :
             db.all("SELECT transfer_link_id, id, account_id FROM \"transaction\" "
                    "WHERE book_id = ? AND transfer_link_id IS NOT NULL AND deleted_at IS NULL",
                    {request.bookId})
                 .rows) {
            const std::string link = host::asText(row[0]);
            if (std::binary_search(linkIds.begin(), linkIds.end(), link)) {
                legsByLink[link].emplace_back(host::asText(row[1]), host::asText(row[2]));
            }
        }
    }

    std::vector<ExportRow> rows;
    rows.reserve(txs.size());
    for (const auto& t : txs) {
        ExportRow r;
        r.id = t.id;
        r.occurredAt = t.occurredAt;
        r.kind = t.kind;
        r.accountName = nameOr(accounts, t.accountId);
        if (t.transferLinkId) {
            // legsByLink[...] inserts an empty list for a link with no rows, leaving the
            // destination empty; if a link has more than two legs, the last leg other than this
            // one wins.
            for (const auto& [legId, accountId] : legsByLink[*t.transferLinkId]) {
                if (legId != t.id) {
                    r.accountDestinationName = nameOr(accounts, accountId);
                }
            }
        }
        r.categoryName = nameOr(categories, t.categoryId);
        r.counterpartyName = nameOr(counterparties, t.counterpartyId);
        // A missing description becomes an empty string.
        r.description = t.description.value_or("");
        r.amountMinor = t.amountMinor;
        r.currency = t.currency;
        if (auto it = digits.find(t.currency); it != digits.end()) {
            r.minorDigits = it->second;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// Counts through countJournal with the same request readExportRows starts from.
std::int64_t countExportRows(const db::Db& db, const OperationsExportRequest& request) {
    return insights::countJournal(db, journalRequestOf(request));
}

// Collects "label: values" parts joined by "; ". Unknown ids appear as the raw id through
// nameOrId, unlike nameOr, which blanks them.
std::string exportFilterSummary(const db::Db& db, const OperationsExportRequest& request) {
    const auto accounts = namesById(ledger::listAccounts(db, request.bookId));
    auto nameOrId = [](const std::map<std::string, std::string>& names, const std::string& id) {
        auto it = names.find(id);
        return it == names.end() ? id : it->second;
    };
    auto joined = [](const std::vector<std::string>& parts, const char* sep) {
        std::string s;
        for (const auto& p : parts) {
            if (!s.empty()) {
                s += sep;
            }
            s += p;
        }
        return s;
    };
    std::vector<std::string> parts;
    // An account-page export is described by the account alone, since its journal filter is not
    // applied.
    if (request.accountId) {
        parts.push_back("счёт: " + nameOrId(accounts, *request.accountId));
        return joined(parts, "; ");
    }
    const auto& f = request.filter;
    if (!f.accountIds.empty()) {
        std::vector<std::string> names;
        for (const auto& id : f.accountIds) {
            names.push_back(nameOrId(accounts, id));
        }
        parts.push_back("счёт: " + joined(names, ", "));
    }
    if (!f.categoryIds.empty()) {
        const auto categories = namesById(ledger::listCategories(db, request.bookId));
        std::vector<std::string> names;
        for (const auto& id : f.categoryIds) {
            // Every id that categoryFilterIds returns for a chosen category is named. std::unique
            // below drops only adjacent repeats; one remaining name takes the singular label,
            // several the plural.
            for (const auto& sub : ledger::categoryFilterIds(db, request.bookId, id)) {
                names.push_back(nameOrId(categories, sub));
            }
            if (names.empty()) {
                names.push_back(nameOrId(categories, id));
            }
        }
        names.erase(std::unique(names.begin(), names.end()), names.end());
        parts.push_back(names.size() == 1 ? "категория: " + names.front()
                                          : "категории: " + joined(names, ", "));
    }
    if (!f.counterpartyIds.empty()) {
        const auto counterparties = namesById(ledger::listCounterparties(db, request.bookId));
        std::vector<std::string> names;
        for (const auto& id : f.counterpartyIds) {
            names.push_back(nameOrId(counterparties, id));
        }
        parts.push_back("контрагент: " + joined(names, ", "));
    }
    if (!f.kinds.empty()) {
        std::vector<std::string> words;
        for (const auto& k : f.kinds) {
            // Any kind besides income, expense and transfer is worded as adjustments.
            words.push_back(k == "income"     ? "доходы"
                            : k == "expense"  ? "расходы"
                            : k == "transfer" ? "переводы"
                                              : "коррекции");
        }
        parts.push_back("тип: " + joined(words, ", "));
    }
    const auto range = insights::operationsFilterRange(f.period, request.nowMs);
    if (range.fromAt || range.toAt) {
        // Local calendar days, the end inclusive: the day of the last instant in the range.
        const std::string from =
            range.fromAt ? insights::formatIsoDate(insights::localDateOf(*range.fromAt)) : "…";
        // One millisecond is taken off toAt so its day is that of the last included instant: a
        // toAt at local midnight shows the previous day. An open end prints as an ellipsis.
        const std::string to =
            range.toAt ? insights::formatIsoDate(insights::localDateOf(*range.toAt - 1)) : "…";
        parts.push_back("период: " + from + ".." + to);
    }
    if (!f.search.empty()) {
        parts.push_back("поиск: «" + f.search + "»");
    }
    // With no part the summary reads "все операции книги" (all of the book's operations).
    return parts.empty() ? "все операции книги" : joined(parts, "; ");
}

std::string operationsCsv(const std::vector<ExportRow>& rows, bool businessProfile) {
    // The output begins with a fixed three-byte prefix; the reserve is an estimate of 64 bytes for
    // the header plus about 120 per row.
    std::string out = "\xEF\xBB\xBF";
    out.reserve(64 + rows.size() * 120);
    // Cells are separated by semicolons and each line ends with CRLF.
    for (std::size_t i = 0; i < std::size(kHeaders); ++i) {
        out += i == 0 ? "" : ";";
        out += kHeaders[i];
    }
    if (businessProfile) {
        for (const char* h : kBusinessHeaders) {
            out += ';';
            out += h;
        }
    }
    out += "\r\n";
    for (const auto& r : rows) {
        // The date and the kind label are written without csvTextCell, while names, description
        // and currency go through it.
        out += localDateTime(r.occurredAt);
        out += ';';
        out += kindLabel(r.kind);
        out += ';';
        out += csvTextCell(r.accountName);
        out += ';';
        out += csvTextCell(r.accountDestinationName);
        out += ';';
        out += csvTextCell(r.categoryName);
        out += ';';
        out += csvTextCell(r.counterpartyName);
        out += ';';
        out += csvTextCell(r.description);
        out += ';';
        out += csvNumberCell(csvAmount(r.amountMinor, r.minorDigits));
        out += ';';
        out += csvTextCell(r.currency);
        if (businessProfile) {
            // A row without business data gets default-empty fields, so its columns still line up
            // with the header.
            const auto b = r.business.value_or(ExportRow::Business{});
            // The trailing ";;;" writes the three VAT columns as empty cells.
            out += ';' + csvTextCell(b.counterpartyInn) + ';' + csvTextCell(b.counterpartyKpp) +
                   ';' + csvTextCell(b.status) + ';' + optionalDateTime(b.expectedAt) + ';' +
                   optionalDateTime(b.paidAt) + ";;;";
        }
        out += "\r\n";
    }
    return out;
}

std::string operationsXlsx(const std::vector<ExportRow>& rows, bool businessProfile) {
    XlsxSheet sheet;
    sheet.name = "Операции";
    sheet.freezeRows = 1;
    // Nine widths, one per base header; index 7 is the amount column, formatted with grouping and
    // two decimals.
    for (double w : {18.0, 12.0, 22.0, 22.0, 22.0, 22.0, 32.0, 14.0, 8.0}) {
        sheet.columns.push_back(XlsxColumn{w, std::nullopt});
    }
    sheet.columns[7].numFmt = "#,##0.00";
    if (businessProfile) {
        // Register widths follow at indexes 9 to 16; 14 shows the VAT rate as a percent and 15 and
        // 16 the VAT amounts.
        for (double w : {14.0, 12.0, 10.0, 18.0, 18.0, 12.0, 14.0, 14.0}) {
            sheet.columns.push_back(XlsxColumn{w, std::nullopt});
        }
        sheet.columns[14].numFmt = "0%";
        sheet.columns[15].numFmt = "#,##0.00";
        sheet.columns[16].numFmt = "#,##0.00";
    }
    XlsxRow header;
    // The header row gets its own style; freezeRows = 1 above applies to this single header row.
    header.style = XlsxStyle{XlsxFont{true, std::nullopt}, std::nullopt};
    for (const char* h : kHeaders) {
        header.cells.emplace_back(std::string(h));
    }
    if (businessProfile) {
        for (const char* h : kBusinessHeaders) {
            header.cells.emplace_back(std::string(h));
        }
    }
    sheet.rows.reserve(rows.size() + 1);
    sheet.rows.push_back(std::move(header));
    for (const auto& r : rows) {
        XlsxRow row;
        // The amount is passed as minor units with the currency's digits rather than as formatted
        // text, so it stays a number cell under the column's format.
        row.cells = {XlsxCell(localDateTime(r.occurredAt)),
                     XlsxCell(std::string(kindLabel(r.kind))),
                     XlsxCell(r.accountName),
                     XlsxCell(r.accountDestinationName),
                     XlsxCell(r.categoryName),
                     XlsxCell(r.counterpartyName),
                     XlsxCell(r.description),
                     XlsxCell(XlsxAmount{r.amountMinor, r.minorDigits}),
                     XlsxCell(r.currency)};
        if (businessProfile) {
            const auto b = r.business.value_or(ExportRow::Business{});
            // Only five register cells are added; the three VAT columns get no cells in data rows.
            for (std::string v : {b.counterpartyInn, b.counterpartyKpp, b.status,
                                  optionalDateTime(b.expectedAt), optionalDateTime(b.paidAt)}) {
                row.cells.emplace_back(std::move(v));
            }
        }
        sheet.rows.push_back(std::move(row));
    }
    XlsxWorkbook book;
    book.sheets.push_back(std::move(sheet));
    // buildXlsxWorkbook serialises the one-sheet workbook into the returned bytes.
    return buildXlsxWorkbook(book);
}

std::string operationsJson(const std::vector<ExportRow>& rows, std::int64_t exportedAt,
                           const std::string& filterSummary) {
    // Items keep raw minor units and an ISO instant instead of the local, comma-formatted values
    // of CSV and XLSX; minor digits and business data are not written.
    Json items = Json::array();
    for (const auto& r : rows) {
        Json item = Json::object();
        item["id"] = r.id;
        item["occurred_at"] = ledger::formatIsoInstant(r.occurredAt);
        item["kind"] = r.kind;
        item["account_name"] = r.accountName;
        item["account_destination_name"] = r.accountDestinationName;
        item["category_name"] = r.categoryName;
        item["counterparty_name"] = r.counterpartyName;
        item["description"] = r.description;
        item["amount_minor"] = r.amountMinor;
        item["currency"] = r.currency;
        items.push_back(std::move(item));
    }
    Json doc = Json::object();
    doc["exported_at"] = ledger::formatIsoInstant(exportedAt);
    doc["filter_summary"] = filterSummary;
    // count is the number of items in this same document.
    doc["count"] = static_cast<std::int64_t>(rows.size());
    doc["items"] = std::move(items);
    // Invalid UTF-8 in a stored text is replaced rather than failing the whole export.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string exportBaseName(std::int64_t nowMs) {
    // Minute resolution in local time, so two exports in the same minute share a base name.
    const std::tm tm = localTm(nowMs);
    char buf[64];
    std::snprintf(buf, sizeof buf, "zorvik_export_%04d%02d%02d_%02d%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    return buf;
}

SavedFile exportOperations(const db::Db& db, const OperationsExportRequest& request,
                           ExportFormat format, const std::filesystem::path& folder) {
    // Register columns are never requested here, and the filter summary is computed only for JSON,
    // the one format that records it.
    const auto rows = readExportRows(db, request);
    std::string bytes;
    switch (format) {
        case ExportFormat::Csv:
            bytes = operationsCsv(rows);
            break;
        case ExportFormat::Xlsx:
            bytes = operationsXlsx(rows);
            break;
        case ExportFormat::Json:
            bytes = operationsJson(rows, request.nowMs, exportFilterSummary(db, request));
            break;
    }
    // saveNewFile writes the bytes under the base name and extension in the chosen folder.
    return saveNewFile(folder, exportBaseName(request.nowMs), exportExtension(format), bytes);
}

}  // namespace zorvik::io
