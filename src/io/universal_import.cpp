/*
 * Turns an uploaded file into an import table, and preview rows into import rows. readImportTable
 * picks the parser from the extension or the ZIP signature, decodes non-ZIP bytes to text first,
 * and promotes the header row for every kind. universalImportRows walks the preview in order and
 * yields one ImportRow per preview row. Each row carries either an error with a skip reason, or a
 * transaction or transfer whose category and counterparty texts are split into paths.
 */
#include "io/universal_import.h"

#include "ledger/search_text.h"

namespace zorvik::io {

// Csv falls through to the final return, which also catches any value outside the three named
// ones.
std::string tableKindSource(TableKind kind) {
    switch (kind) {
        case TableKind::Xlsx:
            return "xlsx";
        case TableKind::Json:
            return "json";
        case TableKind::Csv:
            break;
    }
    return "csv";
}

std::string tableKindFormat(TableKind kind) {
    switch (kind) {
        case TableKind::Xlsx:
            return "Excel";
        case TableKind::Json:
            return "JSON";
        case TableKind::Csv:
            break;
    }
    return "CSV";
}

ReadTable readImportTable(std::string_view bytes, std::string_view fileName) {
    ReadTable out;
    const std::string ext = fileExtension(fileName);
    // ZIP bytes win over the extension: a workbook named .csv or .json is still read as XLSX.
    if (ext == "xlsx" || looksLikeZip(bytes)) {
        out.kind = TableKind::Xlsx;
        out.table = parseXlsx(bytes);
    } else if (ext == "json") {
        out.kind = TableKind::Json;
        out.table = parseJsonTable(decodeText(bytes));
    } else {
        out.kind = TableKind::Csv;
        out.table = parseCsv(decodeText(bytes));
    }
    promoteHeaderRow(out.table);
    return out;
}

namespace {
// Tests the separators in list order at each byte position, trims every piece and drops empty
// ones. Example: "Food > Cafe::" with {" > ", ":"} gives "Food", "Cafe", and the empty pieces
// after the two colons are erased.
std::vector<std::string> splitAt(std::string_view text,
                                 std::initializer_list<std::string_view> separators) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = 0;
        for (auto sep : separators) {
            if (text.substr(i).starts_with(sep)) {
                len = sep.size();
                break;
            }
        }
        if (len == 0) {
            ++i;
            continue;
        }
        parts.emplace_back(ledger::trimText(text.substr(start, i - start)));
        i += len;
        start = i;
    }
    parts.emplace_back(ledger::trimText(text.substr(start)));
    std::erase_if(parts, [](const std::string& p) { return p.empty(); });
    return parts;
}
}  // namespace

std::vector<std::string> splitCategoryPath(std::string_view text) {
    return splitAt(text, {" > ", ":", "/", "\xE2\x80\xBA"});
}

std::vector<std::string> splitCounterpartyPath(std::string_view text) {
    return splitAt(text, {":"});
}

std::vector<ImportRow> universalImportRows(const std::vector<PreviewRow>& preview,
                                           const std::optional<std::string>& defaultAccountId) {
    std::vector<ImportRow> rows;
    rows.reserve(preview.size());
    for (const auto& p : preview) {
        ImportRow row;
        row.raw = p.raw;
        // Checks run in this order, so a row skipped by status keeps its own error even when its
        // date or amount is also missing.
        if (p.skippedStatus) {
            row.error = p.error;
            row.reason = SkipReason::NotCarriedOut;
        } else if (p.error || !p.date || !p.amountMinor || *p.amountMinor == 0) {
            row.error = p.error.value_or("Невалидная строка");
            row.reason = p.dateBad             ? SkipReason::NoDate
                         : !p.amountMinor      ? SkipReason::NoAmount
                         : *p.amountMinor == 0 ? SkipReason::ZeroAmount
                                               : SkipReason::Parse;
        } else if (!p.accountName && !defaultAccountId) {
            row.error = "Не задан счёт операции (нет default и нет колонки)";
            row.reason = SkipReason::NoAccount;
        } else {
            AccountRef account;
            if (p.accountName) {
                account.name = *p.accountName;
            } else {
                account.id = defaultAccountId;
            }
            account.currency = p.currency;
            // Stored amounts are magnitudes and the sign survives only as the kind. Example: -1500
            // becomes an expense of 1500, and 2500 an income of 2500.
            const std::int64_t magnitude = *p.amountMinor < 0 ? -*p.amountMinor : *p.amountMinor;
            // Transfers ignore the category and counterparty columns, and the target account
            // shares the source row's currency.
            if (p.isTransfer) {
                ImportTransfer t;
                t.from = account;
                t.to.name = *p.accountTargetName;
                t.to.currency = p.currency;
                t.amountFromMinor = magnitude;
                t.occurredAt = *p.date;
                t.description = p.description;
                row.transfer = std::move(t);
            } else {
                ImportTx tx;
                tx.account = std::move(account);
                tx.kind = *p.amountMinor < 0 ? "expense" : "income";
                tx.amountMinor = magnitude;
                tx.occurredAt = *p.date;
                tx.description = p.description;
                if (p.categoryName) {
                    tx.categoryPath = splitCategoryPath(*p.categoryName);
                }
                if (p.counterpartyName) {
                    tx.counterpartyPath = splitCounterpartyPath(*p.counterpartyName);
                }
                row.tx = std::move(tx);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace zorvik::io
