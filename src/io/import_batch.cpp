/*
 * Plans, writes, summarises and rolls back the import of parsed rows into a book. planImport
 * resolves each row's accounts, categories and counterparties through a Resolver, which queues
 * creation statements for unknown names in the plan, and turns the rows into planned operations,
 * transfers and per-row records. suggestPlanCategories and acceptCategorySuggestions may then fill
 * the categories still missing. applyImportPlan builds the transfer statements, drops the
 * transfers that fail, and sends entity creations, a gross-amount guard, the batch row with its
 * sync event, the operations, the transfers and the import records in one db.batch.
 * rollbackImportBatch soft-deletes the batch's operations and whole transfers and marks the batch
 * rolled back; process-wide hooks run after each write and before a rollback.
 */
#include "io/import_batch.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "db/change_log.h"
#include "host/log.h"
#include "host/sql_value.h"
#include "i18n/translator.h"
#include "ledger/amount_limits.h"
#include "ledger/category.h"
#include "ledger/category_style.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/row_values.h"
#include "ledger/search_text.h"

namespace zorvik::io {
namespace {

// Import records go in multi-row INSERTs of at most this many rows, 12 parameters each: 450
// records give chunks of 200, 200 and 50.
constexpr std::size_t kRecordChunkRows = 200;
// Accounts created in one plan take these colours in turn; the ninth gets "olive" again.
constexpr std::array<std::string_view, 8> kAccountColors{"olive", "amber", "terracotta", "plum",
                                                         "sky",   "wine",  "denim",      "sage"};

// Names are compared trimmed and lower-cased, so " Карта " and "карта" find the same entry.
std::string lower(std::string_view s) {
    return ledger::lowerCaseText(ledger::trimText(s));
}

// The hooks live in function-local statics behind one mutex, which setImportHooks and importHooks
// both take.
std::mutex& hooksMutex() {
    static std::mutex m;
    return m;
}
ImportHooks& hooksSlot() {
    static ImportHooks hooks;
    return hooks;
}

// The book's accounts, categories and counterparties by name, with what this import adds.
class Resolver {
  public:
    // nextSort_ ends one past the largest sort order, so created accounts sort after the book's
    // own. Accounts sharing a lower-cased name share one list; categories are keyed by parent id
    // ("" at the top) and name; for counterparties emplace keeps the first of two equal names.
    Resolver(const db::Db& db, const db::WriteContext& ctx, ImportPlan& plan)
        : db_(db), ctx_(ctx), plan_(plan) {
        const std::string& bookId = plan.options.bookId;
        for (auto& a : ledger::listAccounts(db, bookId)) {
            nextSort_ = std::max(nextSort_, a.sortOrder + 1);
            byId_[a.id] = a;
            accounts_[lower(a.name)].push_back(std::move(a));
        }
        for (auto& c : ledger::listCategories(db, bookId)) {
            categories_[{c.parentId.value_or(""), lower(c.name)}] = c;
        }
        for (auto& c : ledger::listCounterparties(db, bookId)) {
            counterparties_.emplace(lower(c.name), c.id);
        }
    }

    // Each currency code costs at most one lookup per plan; the answer is memoised.
    bool knownCurrency(const std::string& code) {
        auto it = currencies_.find(code);
        if (it == currencies_.end()) {
            it = currencies_.emplace(code, ledger::findCurrency(db_, code).has_value()).first;
        }
        return it->second;
    }

    // The account, or an error text for the row.
    std::variant<ledger::Account, std::string> account(const AccountRef& ref) {
        std::optional<std::string> currency = ref.currency;
        if (currency && !knownCurrency(*currency)) {
            // With the currency dropped, a name matches the first account in its list, and a new
            // account takes the plan's currency.
            currency.reset();  // a currency the book does not know names nothing
        }
        // An id wins over the name; it must be one of the book's accounts and agree with any known
        // row currency.
        if (ref.id) {
            auto it = byId_.find(*ref.id);
            if (it == byId_.end()) {
                return std::string("Счёт не найден: " + *ref.id);
            }
            if (currency && *currency != it->second.currency) {
                return "Валюта строки " + *currency + " не совпадает с валютой счёта «" +
                       it->second.name + "» (" + it->second.currency + ")";
            }
            return it->second;
        }
        const std::string key = lower(ref.name);
        if (key.empty()) {
            return std::string("Не задан счёт операции (нет default и нет колонки)");
        }
        // operator[] makes an empty list for a new name; the account created below joins it, so
        // later rows with that name and currency reuse it.
        auto& list = accounts_[key];
        for (const auto& a : list) {
            if (!currency || a.currency == *currency) {
                return a;
            }
        }
        ledger::NewAccount input;
        input.bookId = plan_.options.bookId;
        input.name = std::string(ledger::trimText(ref.name));
        // The kind falls back to "bank" when absent or not a known account kind.
        input.kind = ref.kind && ledger::findAccountKind(*ref.kind) ? *ref.kind : "bank";
        input.currency = currency.value_or(plan_.options.currency);
        input.icon = "wallet";
        input.color = std::string(kAccountColors[colorIndex_++ % kAccountColors.size()]);
        ledger::Account created;
        // The creation statements go into the plan's entityStatements, which applyImportPlan puts
        // first in its batch; created already holds the new id for later rows.
        ledger::append(plan_.entityStatements,
                       ledger::createAccountStatements(db_, ctx_, input, nextSort_++, &created));
        plan_.newAccounts.push_back(created.name + " (" + created.currency + ")");
        byId_[created.id] = created;
        list.push_back(created);
        return created;
    }

    // Walks the path, skipping blank parts, finding each part under the previous one or creating
    // it there; returns the last part's id, or nullopt when every part is blank. Example: ["Еда",
    // "Кафе"] yields "Кафе" under top-level "Еда".
    std::optional<std::string> category(const std::vector<std::string>& path,
                                        ledger::CategoryKind kind) {
        std::string parent;
        std::optional<std::string> id;
        std::string shown;
        for (const auto& rawPart : path) {
            const std::string part(ledger::trimText(rawPart));
            if (part.empty()) {
                continue;
            }
            // shown becomes "Еда / Кафе", the text listed in newCategories.
            shown += (shown.empty() ? "" : " / ") + part;
            auto key = std::make_pair(parent, lower(part));
            auto it = categories_.find(key);
            if (it == categories_.end()) {
                ledger::NewCategory input;
                input.bookId = plan_.options.bookId;
                input.name = part;
                // A child keeps its parent's kind, so the tree stays one kind per branch.
                ledger::CategoryKind k = kind;
                if (!parent.empty()) {
                    // The parent was found or created earlier in this walk, so this linear scan
                    // finds it.
                    for (const auto& [k2, c] : categories_) {
                        if (c.id == parent) {
                            k = c.kind;
                            break;
                        }
                    }
                }
                input.kind = k;
                input.parentId = parent.empty() ? std::nullopt : std::optional<std::string>(parent);
                input.icon = ledger::guessIconKeyByName(part);
                input.color = ledger::guessColorIdByCategory(k, part);
                ledger::Category created;
                ledger::append(plan_.entityStatements,
                               ledger::createCategoryStatements(db_, ctx_, input, &created));
                plan_.newCategories.push_back(shown);
                it = categories_.emplace(key, created).first;
            }
            parent = it->second.id;
            id = it->second.id;
        }
        return id;
    }

    // Resolved once per plan: the first category in map order, by parent id then name, whose name
    // lower-cases to "перевод", whatever its kind or parent; otherwise a top-level Transfer
    // category is created.
    std::optional<std::string> transferCategory() {
        if (!transferCategory_) {
            for (const auto& [key, c] : categories_) {
                if (key.second == "перевод") {
                    transferCategory_ = c.id;
                    return transferCategory_;
                }
            }
            ledger::NewCategory input;
            input.bookId = plan_.options.bookId;
            input.name = "Перевод";
            input.kind = ledger::CategoryKind::Transfer;
            input.icon = "exchange";
            input.color = "taupe";
            ledger::Category created;
            ledger::append(plan_.entityStatements,
                           ledger::createCategoryStatements(db_, ctx_, input, &created));
            plan_.newCategories.push_back(created.name);
            // Registered under the top-level key, so a category path ["Перевод"] in a later row
            // finds it instead of creating another.
            categories_.emplace(std::make_pair(std::string(), lower(created.name)), created);
            transferCategory_ = created.id;
        }
        return transferCategory_;
    }

    // Counterparty names are unique in a book whatever their parent: each part of the path
    // is found by name, else created under the previous part.
    std::optional<std::string> counterparty(const std::vector<std::string>& path) {
        // Ends as the id of the last non-blank part; a found counterparty keeps its own parent
        // whatever the path says.
        std::optional<std::string> parent;
        for (const auto& rawPart : path) {
            const std::string part(ledger::trimText(rawPart));
            if (part.empty()) {
                continue;
            }
            auto it = counterparties_.find(lower(part));
            if (it == counterparties_.end()) {
                ledger::NewCounterparty input;
                input.bookId = plan_.options.bookId;
                input.name = part;
                input.parentId = parent;
                ledger::Counterparty created;
                ledger::append(plan_.entityStatements,
                               ledger::createCounterpartyStatements(db_, ctx_, input, &created));
                plan_.newCounterparties.push_back(created.name);
                it = counterparties_.emplace(lower(part), created.id).first;
            }
            parent = it->second;
        }
        return parent;
    }

  private:
    const db::Db& db_;
    const db::WriteContext& ctx_;
    ImportPlan& plan_;
    std::int64_t nextSort_ = 0;
    std::size_t colorIndex_ = 0;
    // Created accounts go into both byId_ and accounts_, so later rows find them by id or by name.
    std::unordered_map<std::string, ledger::Account> byId_;
    std::unordered_map<std::string, std::vector<ledger::Account>> accounts_;
    // Key: parent id ("" at the top) and lower-cased name.
    std::map<std::pair<std::string, std::string>, ledger::Category> categories_;
    std::unordered_map<std::string, std::string> counterparties_;
    std::unordered_map<std::string, bool> currencies_;
    // The transfer category id, once found or created.
    std::optional<std::string> transferCategory_;
};

// Both payloads are cleared, so planning and summarizePlan treat the row as skipped; the error
// marks it skipped and the reason picks its counter.
void skip(ImportRow& row, SkipReason reason, std::string error) {
    row.tx.reset();
    row.transfer.reset();
    row.reason = reason;
    row.error = std::move(error);
}

}  // namespace

// One pass in row order, so entities created for an earlier row serve the later ones. Every row
// gets a record with its raw text; rows with neither payload keep whatever error the parser set.
ImportPlan planImport(const db::Db& db, const db::WriteContext& ctx, const PlanOptions& options,
                      std::vector<ImportRow> rows) {
    ImportPlan plan;
    plan.options = options;
    plan.ctx = ctx;
    plan.batchId = db.newId();
    plan.rows = std::move(rows);
    Resolver resolver(db, ctx, plan);
    plan.records.reserve(plan.rows.size());
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        ImportRow& row = plan.rows[i];
        PlannedRecord record{i, row.raw, std::nullopt, std::nullopt};
        if (row.tx) {
            const ImportTx& tx = *row.tx;
            auto account = resolver.account(tx.account);
            if (auto* error = std::get_if<std::string>(&account)) {
                skip(row,
                     tx.account.id || !lower(tx.account.name).empty() ? SkipReason::Currency
                                                                      : SkipReason::NoAccount,
                     *error);
            } else {
                const auto& a = std::get<ledger::Account>(account);
                ledger::Transaction t = ledger::newTransactionRow(db, ctx);
                t.bookId = options.bookId;
                t.accountId = a.id;
                // Any kind other than "expense" becomes "income"; expenses are stored negative:
                // 1500 as an expense gives -1500.
                t.kind = tx.kind == "expense" ? "expense" : "income";
                t.amountMinor = t.kind == "expense" ? -tx.amountMinor : tx.amountMinor;
                // The operation takes the account's currency, not the row's.
                t.currency = a.currency;
                t.occurredAt = tx.occurredAt;
                t.description = tx.description;
                t.importBatchId = plan.batchId;
                if (!tx.categoryPath.empty()) {
                    // The category kind follows the operation unless the row names a kind
                    // parseCategoryKind accepts.
                    ledger::CategoryKind kind = t.kind == "expense" ? ledger::CategoryKind::Expense
                                                                    : ledger::CategoryKind::Income;
                    if (tx.categoryKind) {
                        if (auto k = ledger::parseCategoryKind(*tx.categoryKind)) {
                            kind = *k;
                        }
                    }
                    t.categoryId = resolver.category(tx.categoryPath, kind);
                }
                if (!tx.counterpartyPath.empty()) {
                    t.counterpartyId = resolver.counterparty(tx.counterpartyPath);
                }
                record.transactionId = t.id;
                plan.operations.push_back(std::move(t));
                plan.operationRows.push_back(i);
            }
        } else if (row.transfer) {
            const ImportTransfer& tr = *row.transfer;
            auto from = resolver.account(tr.from);
            // Both sides are resolved before either error is looked at, so each side may create an
            // account.
            auto to = resolver.account(tr.to);
            if (auto* error = std::get_if<std::string>(&from)) {
                skip(row, SkipReason::NoAccount, *error);
            } else if (auto* errorTo = std::get_if<std::string>(&to)) {
                skip(row, SkipReason::NoTarget, *errorTo);
            } else {
                ImportPlan::PlannedTransfer p;
                p.source = std::get<ledger::Account>(from);
                p.target = std::get<ledger::Account>(to);
                p.rowIndex = i;
                p.input.bookId = options.bookId;
                p.input.sourceAccountId = p.source.id;
                p.input.targetAccountId = p.target.id;
                p.input.amountSourceMinor = tr.amountFromMinor;
                if (p.source.currency != p.target.currency) {
                    // A target amount is set only across currencies, defaulting to the source
                    // amount when the row gave none.
                    p.input.amountTargetMinor = tr.amountToMinor.value_or(tr.amountFromMinor);
                }
                p.input.occurredAt = tr.occurredAt;
                p.input.description = tr.description;
                p.input.importBatchId = plan.batchId;
                if (p.source.id == p.target.id) {
                    skip(row, SkipReason::Other, "Перевод сам себе — игнорируется");
                } else {
                    if (options.transferCategory) {
                        p.input.categoryId = resolver.transferCategory();
                    }
                    if (!tr.counterpartyPath.empty()) {
                        // The counterparty is found or created but not attached to the transfer
                        // input.
                        resolver.counterparty(tr.counterpartyPath);
                    }
                    plan.transfers.push_back(std::move(p));
                }
            }
        }
        // Copied after any skip above, so the record carries this row's planning error.
        record.error = row.error;
        plan.records.push_back(std::move(record));
    }
    return plan;
}

// Suggestions are kept per row index and sized to all rows, so transfers and skipped rows stay
// empty; only operations without a category whose row index is below rows are asked about, in one
// suggestCategories call.
void suggestPlanCategories(const db::Db& db, ImportPlan& plan, std::size_t rows) {
    plan.suggestions.assign(plan.rows.size(), std::nullopt);
    std::vector<CategorySuggestionQuery> queries;
    std::vector<std::size_t> queried;  // the row of each query
    for (std::size_t k = 0; k < plan.operations.size(); ++k) {
        const ledger::Transaction& t = plan.operations[k];
        if (plan.operationRows[k] >= rows || t.categoryId) {
            continue;
        }
        queries.push_back({t.counterpartyId, t.description, t.kind, t.currency});
        queried.push_back(plan.operationRows[k]);
    }
    auto found = suggestCategories(db, plan.options.bookId, queries);
    for (std::size_t q = 0; q < found.size(); ++q) {
        plan.suggestions[queried[q]] = std::move(found[q]);
    }
}

// Copies each row's suggestion into operations still without a category, for every row or only the
// given one; returns how many were set, so a second call accepts nothing more.
std::int64_t acceptCategorySuggestions(ImportPlan& plan, std::optional<std::size_t> row) {
    std::int64_t accepted = 0;
    for (std::size_t k = 0; k < plan.operations.size(); ++k) {
        const std::size_t r = plan.operationRows[k];
        ledger::Transaction& t = plan.operations[k];
        if ((row && *row != r) || t.categoryId || r >= plan.suggestions.size() ||
            !plan.suggestions[r]) {
            continue;
        }
        t.categoryId = plan.suggestions[r]->categoryId;
        ++accepted;
    }
    return accepted;
}

namespace {

// None counts nothing; summarizePlan passes Other instead for a row with an error and no reason.
void countSkip(ImportResult& r, SkipReason reason) {
    switch (reason) {
        case SkipReason::None:
            break;
        case SkipReason::Parse:
            ++r.parseErrors;
            break;
        case SkipReason::NoDate:
            ++r.noDate;
            break;
        case SkipReason::NoAmount:
            ++r.noAmount;
            break;
        case SkipReason::ZeroAmount:
            ++r.zeroAmount;
            break;
        case SkipReason::NoAccount:
            ++r.noAccount;
            break;
        case SkipReason::NoTarget:
            ++r.noTarget;
            break;
        case SkipReason::NotCarriedOut:
            ++r.notCarriedOut;
            break;
        case SkipReason::Currency:
            ++r.currency;
            break;
        case SkipReason::TransferFailed:
            ++r.transferFailed;
            break;
        case SkipReason::Other:
            ++r.other;
            break;
    }
}

}  // namespace

// Built from the plan's current state; after applyImportPlan the transfers hold only the written
// ones, and skipped counts every row with an error.
ImportResult summarizePlan(const ImportPlan& plan) {
    ImportResult r;
    r.batchId = plan.batchId;
    r.rows = static_cast<std::int64_t>(plan.rows.size());
    r.inserted = static_cast<std::int64_t>(plan.operations.size());
    r.transfers = static_cast<std::int64_t>(plan.transfers.size());
    r.createdAccounts = static_cast<std::int64_t>(plan.newAccounts.size());
    r.createdCategories = static_cast<std::int64_t>(plan.newCategories.size());
    r.createdCounterparties = static_cast<std::int64_t>(plan.newCounterparties.size());
    for (const auto& row : plan.rows) {
        if (row.error) {
            ++r.skipped;
            countSkip(r, row.reason == SkipReason::None ? SkipReason::Other : row.reason);
        }
    }
    r.firstTransferError = plan.firstTransferError;
    return r;
}

ImportResult applyImportPlan(const db::Db& db, ImportPlan& plan, const ProgressFn& progress) {
    auto report = [&](const char* stage, std::size_t done, std::size_t total) {
        if (progress) {
            progress({stage, done, total});
        }
    };
    const db::WriteContext& ctx = plan.ctx;
    const std::string& bookId = plan.options.bookId;
    report("Подготовка справочников", 0, plan.rows.size());

    // Transfers are checked as createTransfer checks them; one that fails is a skipped
    // row, not a failed import.
    db::StatementList transferStatements;
    // Transfer statements are built before the batch, so a transfer that throws becomes a skipped
    // row instead of failing the whole write.
    for (auto& t : plan.transfers) {
        try {
            ledger::Transfer out;
            ledger::append(transferStatements, ledger::transferInsertStatements(
                                                   db, ctx, t.source, t.target, t.input, &out));
            // The record points at the source leg.
            plan.records[t.rowIndex].transactionId = out.source.id;
        } catch (const Error& e) {
            ++plan.transferFailures;
            if (!plan.firstTransferError) {
                plan.firstTransferError = e.what();
            }
            skip(plan.rows[t.rowIndex], SkipReason::TransferFailed, e.what());
            plan.records[t.rowIndex].error = e.what();
            // The zero source amount is the marker the erase_if below looks for.
            t.input.amountSourceMinor = 0;  // marks it as not written
        }
    }
    std::erase_if(plan.transfers, [](const ImportPlan::PlannedTransfer& t) {
        return t.input.amountSourceMinor == 0;
    });

    // __int128 keeps the sum of many 64-bit magnitudes from overflowing. A transfer counts both
    // legs: an expense of -1500 and a same-currency transfer of 1000 give 1500 + 1000 + 1000 =
    // 3500.
    __int128 gross = 0;
    for (const auto& t : plan.operations) {
        gross += ledger::magnitude(t.amountMinor);
    }
    for (const auto& t : plan.transfers) {
        gross += ledger::magnitude(t.input.amountSourceMinor) +
                 ledger::magnitude(t.input.amountTargetMinor.value_or(t.input.amountSourceMinor));
    }
    // Entity creations come first, so operations and transfers can refer to the new accounts,
    // categories and counterparties; the plan keeps its own copy.
    db::StatementList statements = plan.entityStatements;
    // Checked inside the batch, against the book as it is when the write takes its lock.
    ledger::guardBookGross(statements, db, bookId, gross);
    // record_count is every row, skipped ones included.
    statements.push_back(
        {"INSERT INTO import_batch (id, book_id, source, file_name, record_count, imported_at, "
         "status, note, created_at, updated_at, deleted_at, hlc, device_id, actor_member_id) "
         "VALUES (?, ?, ?, ?, ?, ?, 'applied', NULL, ?, ?, NULL, ?, ?, ?)",
         {plan.batchId, bookId, plan.options.source, plan.options.fileName,
          static_cast<std::int64_t>(plan.rows.size()), ctx.now, ctx.now, ctx.now, ctx.hlc,
          ctx.deviceId, ledger::optText(ctx.actorMemberId)}});
    // The same column values go into the sync event for the batch row.
    Json fields = Json::object();
    fields["book_id"] = bookId;
    fields["source"] = plan.options.source;
    fields["file_name"] = plan.options.fileName;
    fields["record_count"] = static_cast<std::int64_t>(plan.rows.size());
    fields["imported_at"] = ctx.now;
    fields["status"] = "applied";
    fields["note"] = nullptr;
    fields["created_at"] = ctx.now;
    fields["updated_at"] = ctx.now;
    fields["deleted_at"] = nullptr;
    fields["hlc"] = ctx.hlc;
    fields["device_id"] = ctx.deviceId;
    fields["actor_member_id"] = ledger::optJson(ctx.actorMemberId);
    ledger::append(
        statements,
        db::syncEventStatements(
            db, {bookId, "import_batch", plan.batchId, db::SyncOp::Insert, fields}, ctx));
    if (!plan.operations.empty()) {
        ledger::append(statements,
                       ledger::transactionsBulkInsertStatements(db, ctx, bookId, plan.operations));
    }
    // Transfers follow the plain operations in the batch.
    ledger::append(statements, std::move(transferStatements));
    for (std::size_t start = 0; start < plan.records.size(); start += kRecordChunkRows) {
        const std::size_t n = std::min(kRecordChunkRows, plan.records.size() - start);
        db::SqlStatement s;
        s.sql =
            "INSERT INTO import_record (id, import_batch_id, row_index, raw_data, transaction_id, "
            "error, created_at, updated_at, deleted_at, hlc, device_id, actor_member_id) VALUES " +
            db::placeholderRows(n, 12);
        s.params.reserve(n * 12);
        for (std::size_t i = start; i < start + n; ++i) {
            const PlannedRecord& r = plan.records[i];
            // Twelve values per record, in the column order above; each record gets a fresh id.
            s.params.insert(s.params.end(),
                            {db.newId(), plan.batchId, static_cast<std::int64_t>(r.rowIndex), r.raw,
                             ledger::optText(r.transactionId), ledger::optText(r.error), ctx.now,
                             ctx.now, host::SqlValue(host::SqlNull{}), ctx.hlc, ctx.deviceId,
                             ledger::optText(ctx.actorMemberId)});
        }
        statements.push_back(std::move(s));
    }
    report("Запись операций", 0, plan.rows.size());
    // Everything is written by this one call, so progress can only be reported before and after
    // it.
    db.batch(statements);
    report("Запись операций", plan.rows.size(), plan.rows.size());
    // Runs only once the batch has returned; an exception from db.batch leaves it out.
    if (const auto& after = importHooks().afterWrite) {
        after(db);
    }
    report("Готово", plan.rows.size(), plan.rows.size());
    // Counted after failed transfers were removed and their rows marked skipped.
    return summarizePlan(plan);
}

namespace {
// Adds "label: n" plus the suffix only for a positive count.
void addCount(std::vector<std::string>& parts, i18n::Language lang, std::string_view labelKey,
              std::int64_t n, const std::string& suffix = {}) {
    if (n > 0) {
        parts.push_back(fmt::format("{}: {}{}", i18n::t(lang, labelKey), n, suffix));
    }
}
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i ? std::string(sep) : "") + parts[i];
    }
    return out;
}
}  // namespace

std::string universalResultMessage(const ImportResult& r, std::string_view format,
                                   i18n::Language lang) {
    std::vector<std::string> parts;
    parts.push_back(i18n::t(lang, "import.result.universal",
                            {{"format", format}, {"inserted", r.inserted}, {"rows", r.rows}}));
    if (r.transfers > 0) {
        parts.push_back(i18n::t(lang, "import.result.transfers", {{"count", r.transfers}}));
    }
    if (r.createdAccounts > 0) {
        parts.push_back(i18n::t(lang, "import.result.accounts", {{"count", r.createdAccounts}}));
    }
    std::vector<std::string> skipped;
    addCount(skipped, lang, "import.result.skip.parse", r.parseErrors);
    addCount(skipped, lang, "import.result.skip.no-date", r.noDate);
    addCount(skipped, lang, "import.result.skip.no-amount", r.noAmount);
    addCount(skipped, lang, "import.result.skip.zero-amount", r.zeroAmount);
    addCount(skipped, lang, "import.result.skip.no-account", r.noAccount);
    addCount(skipped, lang, "import.result.skip.no-target", r.noTarget);
    addCount(skipped, lang, "import.result.skip.not-carried-out", r.notCarriedOut);
    addCount(skipped, lang, "import.result.skip.currency", r.currency);
    addCount(skipped, lang, "import.result.skip.other", r.other);
    // The first transfer error text goes after this count only.
    addCount(skipped, lang, "import.result.skip.transfer-failed", r.transferFailed,
             r.firstTransferError ? " (" + *r.firstTransferError + ")" : "");
    if (!skipped.empty()) {
        parts.push_back(i18n::t(lang, "import.result.skipped", {{"parts", joined(skipped, ", ")}}));
    }
    return joined(parts, " · ") + ".";
}

std::string parserResultMessage(const ImportResult& r, std::string_view sourceLabel,
                                i18n::Language lang) {
    // Each transfer writes two operations. Example: 10 operations, 3 written transfers and 1
    // failed give 16 written of 18.
    const std::int64_t written = r.inserted + 2 * r.transfers;
    const std::int64_t withOperation = written + 2 * r.transferFailed;
    std::string out =
        i18n::t(lang, "import.result.parser",
                {{"sourceLabel", sourceLabel}, {"inserted", written}, {"rows", withOperation}});
    std::vector<std::string> created;
    addCount(created, lang, "import.result.created.accounts", r.createdAccounts);
    addCount(created, lang, "import.result.created.categories", r.createdCategories);
    addCount(created, lang, "import.result.created.counterparties", r.createdCounterparties);
    if (!created.empty()) {
        out += " · " + i18n::t(lang, "import.result.created", {{"parts", joined(created, ", ")}});
    }
    return out + ".";
}

// Only the totals go out; the per-reason counts stay in ImportResult.
Json importResultToJson(const ImportResult& r) {
    Json j = Json::object();
    j["batchId"] = r.batchId;
    j["inserted"] = r.inserted;
    j["skipped"] = r.skipped;
    j["transfers"] = r.transfers;
    j["createdAccounts"] = r.createdAccounts;
    j["createdCategories"] = r.createdCategories;
    j["createdCounterparties"] = r.createdCounterparties;
    return j;
}

// ---- history and rollback

namespace {
// batchFromRow reads these columns by position, so both must change together.
constexpr const char* kBatchColumns =
    "id, book_id, source, file_name, record_count, imported_at, status";
ImportBatch batchFromRow(const host::SqlValues& r) {
    return {host::asText(r[0]), host::asText(r[1]), host::asText(r[2]), host::asText(r[3]),
            host::asInt(r[4]),  host::asInt(r[5]),  host::asText(r[6])};
}
}  // namespace

// Newest first, the larger id breaking ties; rolled-back batches are listed too, only deleted ones
// are left out.
std::vector<ImportBatch> listImportBatches(const db::Db& db, const std::string& bookId) {
    std::vector<ImportBatch> out;
    for (const auto& r : db.all(std::string("SELECT ") + kBatchColumns +
                                    " FROM import_batch WHERE book_id = ? AND deleted_at IS NULL "
                                    "ORDER BY imported_at DESC, id DESC",
                                {bookId})
                             .rows) {
        out.push_back(batchFromRow(r));
    }
    return out;
}

std::optional<ImportBatch> findImportBatch(const db::Db& db, const std::string& id) {
    auto r = db.get(std::string("SELECT ") + kBatchColumns +
                        " FROM import_batch WHERE id = ? AND deleted_at IS NULL",
                    {id});
    if (!r) {
        return std::nullopt;
    }
    return batchFromRow(*r);
}

Json importBatchToJson(const ImportBatch& b) {
    Json j = Json::object();
    j["id"] = b.id;
    j["source"] = b.source;
    j["fileName"] = b.fileName;
    j["recordCount"] = b.recordCount;
    j["status"] = b.status;
    j["importedAt"] = b.importedAt;
    return j;
}

// Returns how many live operations the batch had, each transfer leg counting once; a failed backup
// stops the rollback before anything is written.
std::int64_t rollbackImportBatch(const db::Db& db, const db::WriteContext& ctx,
                                 const std::string& batchId) {
    const auto batch = findImportBatch(db, batchId);
    if (!batch) {
        throw ImportBatchNotFoundError("Импорт не найден: " + batchId);
    }
    // The UPDATE below repeats the status check inside the write.
    if (batch->status != "applied") {
        throw ImportRollbackError("Импорт уже откатан: " + batchId);
    }
    if (const auto& backup = importHooks().backup) {
        try {
            backup(db, batch->bookId, "pre-migration");
        } catch (const std::exception& e) {
            throw ImportRollbackError(std::string("Не удалось создать бэкап перед откатом: ") +
                                      e.what());
        }
    }
    db::StatementList statements;
    std::int64_t withdrawn = 0;
    std::set<std::string> links;
    std::set<std::string> handled;
    // Plain operations are soft-deleted one by one; transfer legs only collect their link id, and
    // the set keeps each transfer once.
    for (const auto& r :
         db.all("SELECT id, transfer_link_id FROM \"transaction\" WHERE "
                "import_batch_id = ? AND deleted_at IS NULL ORDER BY occurred_at, id",
                {batchId})
             .rows) {
        ++withdrawn;
        if (auto link = host::asOptText(r[1])) {
            links.insert(*link);
        } else {
            ledger::append(statements, ledger::transactionSoftDeleteStatements(
                                           db, ctx, batch->bookId, host::asText(r[0])));
        }
    }
    // Both legs and the link of each transfer go together: no live link may name a
    // deleted leg, and no leg may stay behind to move a balance.
    for (const auto& link : links) {
        ledger::append(statements, ledger::transferDeleteStatements(db, ctx, link));
    }
    statements.push_back(
        {"UPDATE import_batch SET status = 'rolled_back', updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE id = ? AND status = 'applied'",
         {ctx.now, ctx.hlc, ctx.deviceId, ledger::optText(ctx.actorMemberId), batchId}});
    Json fields = Json::object();
    fields["status"] = "rolled_back";
    fields["updated_at"] = ctx.now;
    fields["hlc"] = ctx.hlc;
    fields["device_id"] = ctx.deviceId;
    fields["actor_member_id"] = ledger::optJson(ctx.actorMemberId);
    ledger::append(
        statements,
        db::syncEventStatements(
            db, {batch->bookId, "import_batch", batchId, db::SyncOp::Update, fields}, ctx));
    // Deletions, the status change and its sync event are written together in one batch.
    db.batch(statements);
    if (const auto& after = importHooks().afterWrite) {
        after(db);
    }
    return withdrawn;
}

// Replaces every hook at once; an empty member makes its step do nothing.
void setImportHooks(ImportHooks hooks) {
    std::lock_guard lock(hooksMutex());
    hooksSlot() = std::move(hooks);
}

const ImportHooks& importHooks() {
    std::lock_guard lock(hooksMutex());
    return hooksSlot();
}

}  // namespace zorvik::io
