// Rows of an import become operations, transfers, accounts, categories and
// counterparties of a book in one atomic write: the import batch with one record per
// handed row. A batch can be rolled back as a whole; its history is listed per book.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"
#include "i18n/translator.h"
#include "io/category_suggestions.h"
#include "ledger/account.h"
#include "ledger/transaction.h"
#include "ledger/transfer.h"

namespace zorvik::io {

ZORVIK_DEFINE_ERROR(ImportBatchNotFoundError, Error);
ZORVIK_DEFINE_ERROR(ImportRollbackError, Error);

// Which account a row lands on: an account of the book by id (the default account), or by
// name — an existing one of that name (and currency, when the row names one), else a new
// account of that name, currency (the row's, else the import's) and kind.
struct AccountRef {
    std::optional<std::string> id;
    std::string name;
    std::optional<std::string> currency;
    std::optional<std::string> kind;  // for a new account; "bank" when absent
};

struct ImportTx {
    AccountRef account;
    std::string kind;              // "income" or "expense"
    std::int64_t amountMinor = 0;  // positive
    std::int64_t occurredAt = 0;
    std::optional<std::string> description;
    std::vector<std::string> categoryPath;    // parent first; empty for none
    std::optional<std::string> categoryKind;  // for a new category; from `kind` when absent
    std::vector<std::string> counterpartyPath;
};

struct ImportTransfer {
    AccountRef from;
    AccountRef to;
    std::int64_t amountFromMinor = 0;           // positive
    std::optional<std::int64_t> amountToMinor;  // across currencies
    std::int64_t occurredAt = 0;
    std::optional<std::string> description;
    std::vector<std::string> counterpartyPath;
};

// Why a row was skipped, for the counts of the result message.
enum class SkipReason {
    None,
    Parse,
    NoDate,
    NoAmount,
    ZeroAmount,
    NoAccount,
    NoTarget,
    NotCarriedOut,
    Currency,
    TransferFailed,
    Other
};

struct ImportRow {
    std::string raw;
    std::optional<ImportTx> tx;
    std::optional<ImportTransfer> transfer;
    std::optional<std::string> error;
    SkipReason reason = SkipReason::None;
};

struct PlanOptions {
    std::string bookId;
    std::string source;  // "csv", "xlsx", "json" or a parser id
    std::string fileName;
    // The import's currency: rows that name none and land on a new account use it.
    std::string currency = "RUB";
    // Transfers get the book's transfer category (created when missing).
    bool transferCategory = false;
};

struct PlannedRecord {
    std::size_t rowIndex = 0;
    std::string raw;
    std::optional<std::string> transactionId;
    std::optional<std::string> error;
};

// Everything an import will write, resolved against the book but not yet written: the
// preview shows it, applyImportPlan writes it in one batch.
struct ImportPlan {
    PlanOptions options;
    db::WriteContext ctx;
    std::string batchId;
    std::vector<ImportRow> rows;
    std::vector<std::string> newAccounts;    // "name (CUR)"
    std::vector<std::string> newCategories;  // "Parent / Child"
    std::vector<std::string> newCounterparties;
    db::StatementList entityStatements;
    std::vector<ledger::Transaction> operations;
    std::vector<std::size_t> operationRows;  // the row each operation comes from
    // Per row (once suggestPlanCategories ran): the category the book's history suggests
    // for an operation that names none.
    std::vector<std::optional<CategorySuggestion>> suggestions;
    struct PlannedTransfer {
        ledger::Account source;
        ledger::Account target;
        ledger::NewTransfer input;
        std::size_t rowIndex = 0;
    };
    std::vector<PlannedTransfer> transfers;
    std::vector<PlannedRecord> records;
    std::vector<std::string> warnings;
    std::int64_t transferFailures = 0;
    std::optional<std::string> firstTransferError;
};

// Resolves rows against the book (accounts, categories and counterparties by name, with
// what is missing planned for creation); reads, never writes.
ImportPlan planImport(const db::Db& db, const db::WriteContext& ctx, const PlanOptions& options,
                      std::vector<ImportRow> rows);

// Suggests a category for each operation of the first `rows` rows that names none (the
// preview shows a few rows; accepting them all needs every row). Reads, never writes.
void suggestPlanCategories(const db::Db& db, ImportPlan& plan,
                           std::size_t rows = static_cast<std::size_t>(-1));
// Gives the operation of `row` (of every row when none is named) its suggested category
// when it has none; returns how many operations took one.
std::int64_t acceptCategorySuggestions(ImportPlan& plan,
                                       std::optional<std::size_t> row = std::nullopt);

struct ImportProgress {
    std::string stage;  // "Подготовка справочников", "Запись операций", "Готово"
    std::size_t done = 0;
    std::size_t total = 0;
};
using ProgressFn = std::function<void(const ImportProgress&)>;

struct ImportResult {
    std::string batchId;
    std::int64_t rows = 0;
    std::int64_t inserted = 0;  // operations (transfer legs not included)
    std::int64_t skipped = 0;
    std::int64_t transfers = 0;
    std::int64_t createdAccounts = 0;
    std::int64_t createdCategories = 0;
    std::int64_t createdCounterparties = 0;
    // Skips by reason, for the message.
    std::int64_t parseErrors = 0, noDate = 0, noAmount = 0, zeroAmount = 0, noAccount = 0,
                 noTarget = 0, notCarriedOut = 0, currency = 0, transferFailed = 0, other = 0;
    std::optional<std::string> firstTransferError;
};

// Writes the plan as one atomic batch: the new accounts, categories and counterparties,
// the import_batch row, the operations, the transfers with their links and the
// import_record of every row, each synced write with its change-log event. A failure
// leaves nothing of it. The book's totals are checked to stay in range first.
ImportResult applyImportPlan(const db::Db& db, ImportPlan& plan, const ProgressFn& progress = {});

// The counts of a plan as the result would have them (for the preview).
ImportResult summarizePlan(const ImportPlan& plan);

// "Импорт CSV: 3 операций из 3 · создано 1 счетов." (`format` "CSV", "Excel", "JSON").
std::string universalResultMessage(const ImportResult& result, std::string_view format,
                                   i18n::Language lang = i18n::Language::Ru);
// "Импорт «Дзен-мани»: 5 операций из 5 · создано — счетов: 2, категорий: 3." Transfer legs
// count as operations here, as a parser hands a transfer as its two sides.
std::string parserResultMessage(const ImportResult& result, std::string_view sourceLabel,
                                i18n::Language lang = i18n::Language::Ru);
Json importResultToJson(const ImportResult& result);

struct ImportBatch {
    std::string id;
    std::string bookId;
    std::string source;
    std::string fileName;
    std::int64_t recordCount = 0;
    std::int64_t importedAt = 0;
    std::string status;  // "applied" or "rolled_back"
};
// The book's batches, newest first.
std::vector<ImportBatch> listImportBatches(const db::Db& db, const std::string& bookId);
std::optional<ImportBatch> findImportBatch(const db::Db& db, const std::string& id);
Json importBatchToJson(const ImportBatch& batch);

// Soft-deletes every live operation of the batch, both legs and the link of each of its
// transfers, and marks the batch rolled back, all in one batch with their change-log
// events. Returns the number of operations withdrawn. A rolled-back batch is refused.
std::int64_t rollbackImportBatch(const db::Db& db, const db::WriteContext& ctx,
                                 const std::string& batchId);

// What runs around an import's write, installed once by the program: `backup` before an
// import or a rollback (the automatic snapshot of the backups module; its failure stops a
// rollback but not an import), `afterWrite` after a batch is written (planner statistics
// after a bulk write). Either may be empty.
struct ImportHooks {
    std::function<void(const db::Db&, const std::string& bookId, std::string_view kind)> backup;
    std::function<void(const db::Db&)> afterWrite;
};
void setImportHooks(ImportHooks hooks);
const ImportHooks& importHooks();

}  // namespace zorvik::io
