// What the import wizard and the import history show, computed from the import core: the
// source tiles, the file read and mapped, the preview of the first rows, the progress of
// the apply and its result banner, and the history of a book's batches. The widgets only
// draw these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/query.h"
#include "db/write_context.h"
#include "io/import_batch.h"
#include "io/import_mapping.h"
#include "io/source_parsers.h"
#include "io/universal_import.h"

namespace zorvik::appcore {

// Local storage: the source chosen last ("generic" for the universal path).
inline constexpr const char* kImportLastSourceKey = "zorvik.import.last-source.v1";
inline constexpr const char* kGenericSource = "generic";
// The preview draws this many rows; the import takes them all.
inline constexpr std::size_t kImportPreviewRows = 50;

struct SourceTile {
    std::string key;
    std::string title;
    std::string subtitle;
};
// The six applications' exports and the program's template, then the universal path.
std::vector<SourceTile> importSourceTiles();
std::string importSourceTitle(std::string_view key);
// "В прошлый раз вы переносили из «…»." for a remembered parser source; empty otherwise.
std::string lastSourceHint(std::string_view stored);

struct AccountChoice {
    std::string id;
    std::string name;
    std::string currency;
    std::string label;  // "Карта · RUB"
};
std::vector<AccountChoice> importAccountChoices(const db::Db& db, const std::string& bookId);

struct RoleChoice {
    std::string key;
    std::string label;
};
// The roles of the drop-down, in its order.
std::vector<RoleChoice> importRoleChoices();

struct MappingColumn {
    std::string header;   // the header, or "(колонка 3)" for an empty one
    std::string example;  // the first data row's cell
};

// A file read on the universal path: its table, the automatic mapping and a known source
// it looks like (offered as a preset).
struct UniversalFile {
    std::string fileName;
    std::string bytes;
    io::TableKind kind = io::TableKind::Csv;
    io::ImportTable table;
    std::string format;    // "CSV · ;", "Excel · «Лист1»", "JSON"
    std::string fileLine;  // "Файл: a.csv · CSV · ; · 3 строк."
    std::vector<MappingColumn> columns;
    io::ColumnMapping mapping;
    std::optional<io::DetectedSource> preset;
    std::string presetBanner;
};
// Reads the file (reader errors propagate: CsvParseError, XlsxParseError).
UniversalFile openUniversalFile(std::string bytes, std::string fileName);

// The checks before the preview, each a warning; empty when the preview may open.
std::vector<std::string> mappingChecks(const io::ColumnMapping& mapping, bool hasDefaultAccount);

enum class PreviewMark { Ok, Transfer, Error };

struct PreviewLine {
    PreviewMark mark = PreviewMark::Ok;
    std::string markText;  // "✓", "↔", "⚠"
    std::string error;     // the tooltip of "⚠"
    std::string date;      // local date "15.03.2024"
    std::string amount;    // "-500.00"
    bool negative = false;
    std::string account;
    bool accountIsDefault = false;  // drawn muted
    std::string target;
    std::string description;
    std::string counterparty;
    std::string category;
};

struct PreviewView {
    std::string title;
    std::vector<std::string> summary;  // sentences in order
    std::vector<std::string> warnings;
    std::string categoriesTitle;  // parser: "Будут созданы категории: N шт."
    std::vector<std::string> categoryLines;  // indented by depth with spaces
    std::vector<PreviewLine> rows;           // the first kImportPreviewRows
    std::string more;                        // beyond the shown rows
    std::int64_t importCount = 0;
    std::string applyLabel;  // "Импортировать N"
};

// What an import would do: the plan the apply writes and the view the preview draws.
struct PreparedImport {
    io::ImportPlan plan;
    bool parser = false;
    std::string label;  // "CSV", "Excel", "JSON", or the parser's label
    PreviewView view;
};

struct UniversalChoice {
    io::ColumnMapping mapping;
    std::optional<std::string> defaultAccountId;
};
PreparedImport prepareUniversalImport(const db::Db& db, const db::WriteContext& ctx,
                                      const std::string& bookId, const UniversalFile& file,
                                      const UniversalChoice& choice);
// Parses the file with the source's parser (its errors propagate).
PreparedImport prepareParserImport(const db::Db& db, const db::WriteContext& ctx,
                                   const std::string& bookId, const std::string& source,
                                   const std::string& bytes, const std::string& fileName);

// The progress screen: the stage's label and line under it, and the bar's position 0…1.
struct ProgressView {
    std::string label;
    std::string detail;
    double fraction = 0;
};
// Stages the wizard itself goes through before the core reports its own.
inline constexpr const char* kStageBackup = "backup";
inline constexpr const char* kStageAnalysis = "analysis";
ProgressView importProgressView(const io::ImportProgress& progress, bool parser, bool withBackup);

struct ResultBanner {
    std::string text;
    bool success = false;
};
ResultBanner importResultBanner(const PreparedImport& prepared, const io::ImportResult& result);

// The history tab.
struct HistoryRow {
    std::string id;
    std::string date;  // local date and time
    std::string source;
    std::string fileName;
    std::int64_t records = 0;
    std::int64_t operations = 0;  // live operations of the batch (what a rollback withdraws)
    std::string status;
    bool rolledBack = false;
    std::string confirmText;  // "Все транзакции импорта «…» (N) будут помечены удалёнными."
};
struct HistoryView {
    std::string bookNote;
    std::vector<HistoryRow> rows;
    std::string empty;  // shown when there are no rows
};
HistoryView loadImportHistory(const db::Db& db, const std::string& bookId);

}  // namespace zorvik::appcore
