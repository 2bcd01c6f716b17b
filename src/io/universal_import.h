// The universal path end to end: a file read into a table by its kind, the header row
// found, the columns mapped (automatically or as given), and the preview rows turned into
// import rows for planImport.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/import_batch.h"
#include "io/import_mapping.h"
#include "io/import_table.h"

namespace zorvik::io {

enum class TableKind { Csv, Xlsx, Json };

// "csv", "xlsx", "json" (the batch's source) and "CSV", "Excel", "JSON" (the message's).
std::string tableKindSource(TableKind kind);
std::string tableKindFormat(TableKind kind);

struct ReadTable {
    TableKind kind = TableKind::Csv;
    ImportTable table;
};
// By extension (xlsx; json) or ZIP bytes; every other file is decoded text read as CSV.
// The header row of a statement is found past its preamble.
ReadTable readImportTable(std::string_view bytes, std::string_view fileName);

// The preview rows as import rows: rows with an error are skipped with a counted reason,
// a row without account takes `defaultAccountId` (none: skipped), two different account
// names make a transfer.
std::vector<ImportRow> universalImportRows(const std::vector<PreviewRow>& preview,
                                           const std::optional<std::string>& defaultAccountId);

// Category text split at ":", "/", "›" or " > "; counterparty text at ":".
std::vector<std::string> splitCategoryPath(std::string_view text);
std::vector<std::string> splitCounterpartyPath(std::string_view text);

}  // namespace zorvik::io
