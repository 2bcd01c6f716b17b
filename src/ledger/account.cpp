/*
 * Reads, validates, writes and presents the ledger's accounts. Rows are read through one field
 * table (kAccountFields), so each SELECT and the JSON form share one column order. Each write
 * first collects a db::StatementList, with a sync event for each changed row, and then runs it in
 * a single db.batch call. A currency change also rewrites the account's operations and recurring
 * rules; it puts a read guard first and goes through retryOnConflict, so a stale read makes the
 * attempt run again from a fresh read. Balances are summed in __int128 and saturated to int64.
 */
#include "ledger/account.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"

#include <algorithm>
#include <map>

#include "db/change_log.h"
#include "host/sql_value.h"
#include "ledger/amount_limits.h"
#include "ledger/book.h"
#include "ledger/category_style.h"
#include "ledger/currency.h"
#include "ledger/exchange_rate.h"
#include "ledger/money.h"
#include "ledger/range_totals.h"
#include "ledger/recurring_rule.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asOptInt;
using host::asOptText;
using host::asText;

// The account row in table order: its columns, reader and JSON names.
constexpr auto kAccountFields =
    joinFields(std::array<RecordField<Account>, 11>{{
                   field<&Account::id>("id"),
                   field<&Account::bookId>("book_id"),
                   field<&Account::name>("name"),
                   field<&Account::kind>("kind"),
                   field<&Account::currency>("currency"),
                   field<&Account::initialBalanceMinor>("initial_balance_minor"),
                   field<&Account::creditLimitMinor>("credit_limit_minor"),
                   field<&Account::icon>("icon"),
                   field<&Account::color>("color"),
                   field<&Account::archivedAt>("archived_at"),
                   field<&Account::groupId>("group_id"),
               }},
               stampFields<Account>(), std::array{field<&Account::sortOrder>("sort_order")});
// Checked at compile time against db::kAccountColumns, so the field table and the account table
// cannot drift apart without breaking the build.
static_assert(fieldsCoverTable(kAccountFields, db::kAccountColumns));
// Derived from the field table, so the SELECT lists in listAccounts and getAccount return columns
// in exactly the order readRecord expects.
constexpr const char* kAccountColumns = columnList<kAccountFields>();

// Operations rewritten per statement when an account changes currency.
constexpr std::size_t kConversionChunk = 200;

// Only valid for rows selected with kAccountColumns; any other column order would read values into
// the wrong fields.
Account accountFromRow(const host::SqlValues& r) {
    return readRecord(kAccountFields, r);
}

// Returns the trimmed name, so a name of only spaces is rejected and stored names never carry
// outer whitespace.
std::string requireAccountName(std::string_view name) {
    std::string trimmed(trimText(name));
    if (trimmed.empty()) {
        throw AccountValidationError("Введите название счёта");
    }
    return trimmed;
}

// The kind is not trimmed: it must equal a kAccountKinds entry exactly, so " cash" fails. The
// string is returned unchanged.
std::string requireAccountKind(std::string_view kind) {
    if (!findAccountKind(kind)) {
        throw AccountValidationError("Неизвестный вид счёта: " + std::string(kind) +
                                     " (ожидается cash, card, bank, savings, virtual, credit "
                                     "или investment)");
    }
    return std::string(kind);
}

// The trimmed code must be found by findCurrency. The error message quotes the input as given,
// untrimmed.
std::string requireCurrency(const db::Db& db, std::string_view code) {
    std::string trimmed(trimText(code));
    if (trimmed.empty() || !findCurrency(db, trimmed)) {
        throw AccountValidationError("Неизвестная валюта: " + std::string(code));
    }
    return trimmed;
}

// Zero and negative limits throw. Having no limit at all is expressed by callers through an empty
// optional and never reaches this check.
std::int64_t requireCreditLimit(std::int64_t limit) {
    if (limit <= 0) {
        throw AccountValidationError(
            "Кредитный лимит должен быть положительным числом, получено: " + std::to_string(limit));
    }
    return limit;
}

// Counts only live accounts. With live orders 0 and 3 the result is 4; with none, max() yields
// NULL and the result is 0. Orders of deleted accounts can therefore be given out again.
std::int64_t nextSortOrderOf(const db::Db& db, const std::string& bookId) {
    auto row = db.get(
        "SELECT max(sort_order) FROM account WHERE book_id = ? AND deleted_at IS NULL", {bookId});
    if (!row || host::isNull(row->at(0))) {
        return 0;
    }
    return asInt(row->at(0)) + 1;
}

// Payload for update sync events: the editable columns only. archived_at, group_id and the stamps
// are left out, and callers add the write context themselves.
Json accountRowFields(const Account& a) {
    Json fields = Json::object();
    fields["name"] = a.name;
    fields["kind"] = a.kind;
    fields["currency"] = a.currency;
    fields["icon"] = optJson(a.icon);
    fields["color"] = optJson(a.color);
    fields["initial_balance_minor"] = a.initialBalanceMinor;
    fields["credit_limit_minor"] = optJson(a.creditLimitMinor);
    fields["sort_order"] = a.sortOrder;
    return fields;
}

// Writes archived_at and its one-field sync event in the same batch, so the row change and the
// event are committed together.
void writeArchivedAt(const db::Db& db, const db::WriteContext& ctx, const Account& a,
                     std::optional<std::int64_t> archivedAt) {
    db::StatementList statements;
    statements.push_back(
        {"UPDATE account SET archived_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
         {optInt(archivedAt), ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), a.id}});
    Json fields = Json::object();
    fields["archived_at"] = optJson(archivedAt);
    addWriteContext(fields, ctx);
    append(statements,
           db::syncEventStatements(
               db, {a.bookId, "account", a.id, db::SyncOp::Update, std::move(fields)}, ctx));
    db.batch(statements);
}

}  // namespace

// Linear scan; the pointer refers into kAccountKinds, or is nullptr when the kind is unknown.
const AccountKindInfo* findAccountKind(std::string_view kind) {
    for (const auto& k : kAccountKinds) {
        if (k.kind == kind) {
            return &k;
        }
    }
    return nullptr;
}

Json accountToJson(const Account& a) {
    return recordToJson(kAccountFields, a);
}

// A stored color counts only when it is a palette id. Otherwise the kind's default color is used,
// and an unknown kind takes the default of the entry at index 1 of kAccountKinds.
std::string accountDisplayColor(const Account& a) {
    if (a.color && isPaletteColorId(*a.color)) {
        return *a.color;
    }
    const AccountKindInfo* kind = findAccountKind(a.kind);
    return std::string(kind ? kind->defaultColor : kAccountKinds[1].defaultColor);
}

// ---- reads

std::vector<Account> listAccounts(const db::Db& db, const std::string& bookId) {
    // Built once, on the first call, from kAccountFields. The sort falls back to created_at and
    // then id, so ties in sort_order still list in a stable order.
    static const std::string sql = std::string("SELECT ") + kAccountColumns +
                                   " FROM account WHERE book_id = ? AND deleted_at IS NULL ORDER "
                                   "BY sort_order, created_at, id";
    std::vector<Account> out;
    for (const auto& r : db.all(sql, {bookId}).rows) {
        out.push_back(accountFromRow(r));
    }
    return out;
}

// Soft-deleted accounts read as absent.
std::optional<Account> getAccount(const db::Db& db, const std::string& id) {
    static const std::string sql = std::string("SELECT ") + kAccountColumns +
                                   " FROM account WHERE id = ? AND deleted_at IS NULL";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    return accountFromRow(*row);
}

// Missing and soft-deleted accounts both throw AccountNotFoundError.
Account requireAccount(const db::Db& db, const std::string& id) {
    auto a = getAccount(db, id);
    if (!a) {
        throw AccountNotFoundError("Счёт " + id + " не найден.");
    }
    return *a;
}

// ---- writes

db::StatementList createAccountStatements(const db::Db& db, const db::WriteContext& ctx,
                                          const NewAccount& input, std::int64_t nextSortOrder,
                                          Account* out) {
    // Only builds the statements; nothing is written here. Name and kind are validated again, but
    // the currency is only trimmed and not looked up. createAccount checks it with requireCurrency
    // before it calls this.
    Account a;
    a.id = db.newId();
    a.bookId = input.bookId;
    a.name = requireAccountName(input.name);
    a.kind = requireAccountKind(input.kind);
    a.currency = std::string(trimText(input.currency));
    a.initialBalanceMinor = input.initialBalanceMinor.value_or(0);
    if (input.creditLimitMinor) {
        a.creditLimitMinor = requireCreditLimit(*input.creditLimitMinor);
    }
    a.icon = input.icon;
    a.color = input.color;
    // An explicit sort order in the input wins over the computed next one.
    a.sortOrder = input.sortOrder.value_or(nextSortOrder);
    a.createdAt = ctx.now;
    a.updatedAt = ctx.now;
    a.hlc = ctx.hlc;
    a.deviceId = ctx.deviceId;
    a.actorMemberId = ctx.actorMemberId;

    db::StatementList statements;
    statements.push_back(
        {"INSERT INTO account (id, book_id, name, kind, currency, initial_balance_minor, "
         "credit_limit_minor, icon, color, archived_at, group_id, sort_order, created_at, "
         "updated_at, deleted_at, hlc, device_id, actor_member_id) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, ?, ?, ?, NULL, ?, ?, ?)",
         {a.id, a.bookId, a.name, a.kind, a.currency, a.initialBalanceMinor,
          optInt(a.creditLimitMinor), optText(a.icon), optText(a.color), a.sortOrder, a.createdAt,
          a.updatedAt, a.hlc, a.deviceId, optText(a.actorMemberId)}});
    // The insert event carries the full record; the id is dropped from the payload because the
    // event already names the row.
    Json fields = accountToJson(a);
    fields.erase("id");
    append(statements,
           db::syncEventStatements(
               db, {a.bookId, "account", a.id, db::SyncOp::Insert, std::move(fields)}, ctx));
    // out may be null, in which case the built Account is discarded.
    if (out) {
        *out = std::move(a);
    }
    return statements;
}

// Order matters: the book must exist and the input must be valid before nextSortOrderOf reads the
// book. The opening balance's magnitude is then added to the book's gross guard, so an oversized
// balance rejects the whole batch.
Account createAccount(const db::Db& db, const db::WriteContext& ctx, const NewAccount& input) {
    requireBook(db, input.bookId);
    NewAccount checked = input;
    checked.name = requireAccountName(input.name);
    checked.kind = requireAccountKind(input.kind);
    checked.currency = requireCurrency(db, input.currency);
    if (input.creditLimitMinor) {
        // Called only for its throw; the value is discarded because createAccountStatements keeps
        // the unchecked limit and validates it again.
        requireCreditLimit(*input.creditLimitMinor);
    }
    Account a;
    auto statements =
        createAccountStatements(db, ctx, checked, nextSortOrderOf(db, input.bookId), &a);
    guardBookGross(statements, db, input.bookId, magnitude(a.initialBalanceMinor));
    db.batch(statements);
    return a;
}

namespace {

// The account's recurring rules (personal series and planned series alike) follow it into
// the new currency as its operations do: the template's amount at the same rate and
// rounding, and its currency. Unknown template keys are kept.
void appendRuleConversions(db::StatementList& statements, const db::Db& db,
                           const db::WriteContext& ctx, const Account& a,
                           const std::optional<Rate>& rate, std::int64_t* rulesRead) {
    // Loads every rule of the book and filters in code by the template's accountId. Templates that
    // fail to parse are skipped and left as they are.
    const auto rules = listRecurringRules(db, a.bookId);
    for (const auto& rule : rules) {
        auto templ = parseRuleJson(rule.templateText);
        if (!templ || readRecurrenceTemplate(*templ).accountId != a.id) {
            continue;
        }
        // Counts every rule that references the account, whether or not it changes, because
        // conversionReadGuard compares this total with a fresh count.
        ++*rulesRead;
        const std::int64_t amount = readRecurrenceTemplate(*templ).amountMinor;
        Json next = *templ;
        next["currency"] = a.currency;
        // Without a rate only the currency key is set. Zero amounts are left as they are even when
        // a rate is given.
        if (rate && amount != 0) {
            next["amountMinor"] = convertOperationAmountAtRate(amount, *rate);
        }
        // A rule whose template is unchanged, for example already in the new currency with no
        // rate, gets no update statement and no event.
        if (next != *templ) {
            append(statements, recurringRuleJsonUpdateStatements(db, ctx, rule, "template", next));
        }
    }
}

// The conversion was computed from the account's live operations and rules as read: a
// run of a rule or a new operation committed since then would keep its old currency.
// Rules are told by their template's account (json_valid first: a damaged template must
// not fail the guard).
db::SqlStatement conversionReadGuard(const Account& a, std::int64_t operations,
                                     std::int64_t rules) {
    // The query returns a row only when the live operation count or the count of rules whose
    // template names ?1 differs from the counts read during this attempt. ?1 is bound once and
    // used by both subqueries.
    return db::unchangedGuard(
        "SELECT 1 WHERE (SELECT count(*) FROM \"transaction\" WHERE account_id = ?1 AND "
        "deleted_at IS NULL) != ?2 OR (SELECT count(*) FROM recurring_transaction WHERE "
        "book_id = ?3 AND deleted_at IS NULL AND CASE WHEN json_valid(template) THEN "
        "json_extract(template, '$.accountId') END = ?1) != ?4",
        {a.id, operations, a.bookId, rules});
}

// A single attempt: read the stored row, apply the patch over a copy, then build and run one
// batch. updateAccount repeats it on conflict.
AccountUpdate updateAccountOnce(const db::Db& db, const db::WriteContext& ctx,
                                const std::string& id, const AccountPatch& patch) {
    const Account stored = requireAccount(db, id);
    Account a = stored;
    if (patch.name) {
        a.name = requireAccountName(*patch.name);
    }
    if (patch.kind) {
        a.kind = requireAccountKind(*patch.kind);
    }
    if (patch.icon) {
        a.icon = *patch.icon;
    }
    if (patch.color) {
        a.color = *patch.color;
    }
    if (patch.sortOrder) {
        a.sortOrder = *patch.sortOrder;
    }
    std::optional<Rate> rate;
    if (patch.currency) {
        a.currency = requireCurrency(db, *patch.currency);
        // A rate is used only when the currency really changes and the rate text is not blank. A
        // blank rate, or a patch to the same currency, just relabels and converts no amount.
        const bool rateGiven = patch.conversionRate && !trimText(*patch.conversionRate).empty();
        if (a.currency != stored.currency && rateGiven) {
            rate = parseRate(*patch.conversionRate);
            if (!rate) {
                throw AccountValidationError(
                    "Курс конвертации должен быть положительным числом, получено: " +
                    *patch.conversionRate);
            }
        }
    }
    // The initial balance is taken from the patch if given, else from the stored row, and is then
    // converted at the rate. A patched balance is therefore treated as an amount in the old
    // currency.
    a.initialBalanceMinor = patch.initialBalanceMinor.value_or(stored.initialBalanceMinor);
    if (rate) {
        a.initialBalanceMinor = convertAmountAtRate(a.initialBalanceMinor, *rate);
    }
    // A nested optional: an empty outer value keeps the stored limit, an empty inner value removes
    // it, and a present value must be positive.
    if (patch.creditLimitMinor) {
        a.creditLimitMinor = *patch.creditLimitMinor
                                 ? std::optional(requireCreditLimit(**patch.creditLimitMinor))
                                 : std::nullopt;
    }
    a.updatedAt = ctx.now;
    a.hlc = ctx.hlc;
    a.deviceId = ctx.deviceId;
    a.actorMemberId = ctx.actorMemberId;

    db::StatementList statements;
    statements.push_back(
        {"UPDATE account SET name = ?, kind = ?, currency = ?, icon = ?, color = ?, "
         "initial_balance_minor = ?, credit_limit_minor = ?, sort_order = ?, updated_at = ?, "
         "hlc = ?, device_id = ?, actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
         {a.name, a.kind, a.currency, optText(a.icon), optText(a.color), a.initialBalanceMinor,
          optInt(a.creditLimitMinor), a.sortOrder, ctx.now, ctx.hlc, ctx.deviceId,
          optText(ctx.actorMemberId), a.id}});
    Json fields = accountRowFields(a);
    addWriteContext(fields, ctx);
    append(statements,
           db::syncEventStatements(
               db, {a.bookId, "account", a.id, db::SyncOp::Update, std::move(fields)}, ctx));

    AccountUpdate result;
    // Only the change in the balance's magnitude reaches the gross guard: going from −500 to 300
    // adds 300 − 500 = −200.
    if (a.currency == stored.currency) {
        guardBookGross(statements, db, a.bookId,
                       magnitude(a.initialBalanceMinor) - magnitude(stored.initialBalanceMinor));
    } else {
        // The operations follow their account into the new currency: at the rate when one
        // is given, else only their currency code changes (the amounts were already meant
        // in the new currency). Every amount is computed before anything is written.
        struct Change {
            std::string id;
            std::int64_t amount;
        };
        std::vector<Change> changes;
        // Kept in __int128 so that adding many magnitude differences cannot overflow before
        // guardBookGross checks it.
        __int128 addedGross =
            magnitude(a.initialBalanceMinor) - magnitude(stored.initialBalanceMinor);
        // Ordering by id gives the same chunks on every retry.
        const auto rows = db.all(
            "SELECT id, amount_minor, currency FROM \"transaction\" "
            "WHERE account_id = ? AND deleted_at IS NULL ORDER BY id",
            {a.id});
        for (const auto& r : rows.rows) {
            const std::int64_t amount = asInt(r[1]);
            const std::int64_t converted =
                rate ? convertOperationAmountAtRate(amount, *rate) : amount;
            // Rows already in the target currency with an unchanged amount are not rewritten, but
            // they still count in rows.size() for the read guard.
            if (converted != amount || asText(r[2]) != a.currency) {
                changes.push_back({asText(r[0]), converted});
            }
            // Unchanged rows add zero, so only the converted amounts move the book's gross.
            addedGross += magnitude(converted) - magnitude(amount);
        }
        std::vector<db::BulkSyncEvent> events;
        // Chunks of kConversionChunk operations. A full chunk binds 2×200 CASE values, 5 shared
        // values and 200 ids, 605 in all; 450 changes make chunks of 200, 200 and 50.
        for (std::size_t at = 0; at < changes.size(); at += kConversionChunk) {
            const std::size_t n = std::min(kConversionChunk, changes.size() - at);
            std::string cases;
            host::SqlValues params;
            for (std::size_t i = at; i < at + n; ++i) {
                cases += " WHEN ? THEN ?";
                params.push_back(changes[i].id);
                params.push_back(changes[i].amount);
            }
            // The bind order must follow the SQL text: the id/amount pairs of the CASE, then
            // currency and the stamps, then the ids of the IN list.
            params.insert(params.end(),
                          {a.currency, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId)});
            for (std::size_t i = at; i < at + n; ++i) {
                params.push_back(changes[i].id);
            }
            statements.push_back({"UPDATE \"transaction\" SET amount_minor = CASE id" + cases +
                                      " END, currency = ?, updated_at = ?, hlc = ?, device_id = ?, "
                                      "actor_member_id = ? WHERE id IN (" +
                                      db::placeholders(n) + ")",
                                  std::move(params)});
            for (std::size_t i = at; i < at + n; ++i) {
                Json payload = Json::object();
                payload["amount_minor"] = changes[i].amount;
                payload["currency"] = a.currency;
                addWriteContext(payload, ctx);
                events.push_back(
                    {"transaction", changes[i].id, db::SyncOp::Update, std::move(payload)});
            }
        }
        // All operation events go into one bulk event append after every chunk's update.
        append(statements, db::syncEventsBulkStatements(db, a.bookId, events, ctx));
        result.convertedOperations = static_cast<std::int64_t>(changes.size());
        std::int64_t rules = 0;
        // Rules are converted after the operations, and the rule count they yield is needed by the
        // guard built below.
        appendRuleConversions(statements, db, ctx, a, rate, &rules);
        guardBookGross(statements, db, a.bookId, addedGross);
        // Put at the front so the batch checks the counts before any write runs. A row added or
        // removed since the read then fails the attempt and nothing is written.
        statements.insert(statements.begin(),
                          conversionReadGuard(a, static_cast<std::int64_t>(rows.size()), rules));
    }
    db.batch(statements);
    result.account = std::move(a);
    return result;
}

}  // namespace

// The lambda repeats the whole read, compute and write, so each retry works from fresh rows rather
// than the stale ones.
AccountUpdate updateAccount(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                            const AccountPatch& patch) {
    return db::retryOnConflict([&] { return updateAccountOnce(db, ctx, id, patch); });
}

// Changes nothing. It counts the live operations and those with a nonzero amount that
// convertAmountAtRate turns into zero. exactScaled collects |amount| × num for the latter, and one
// rounding half up over den gives their exact total. With num 1 and den 10, amounts 3 and −4 give
// 7, and 7/10 rounds to 1.
ConversionPreview previewAccountConversion(const db::Db& db, const std::string& accountId,
                                           const std::string& rateText) {
    const Account a = requireAccount(db, accountId);
    const auto rate = parseRate(trimText(rateText));
    if (!rate) {
        throw AccountValidationError(
            "Курс конвертации должен быть положительным числом, получено: " + rateText);
    }
    ConversionPreview out;
    __int128 exactScaled = 0;  // Σ |amount| × num of the small ones, over den
    const auto rows = db.all(
        "SELECT amount_minor FROM \"transaction\" WHERE account_id = ? AND deleted_at IS NULL",
        {a.id});
    for (const auto& r : rows.rows) {
        const std::int64_t amount = asInt(r[0]);
        ++out.operations;
        if (amount != 0 && convertAmountAtRate(amount, *rate) == 0) {
            ++out.belowOneMinor;
            exactScaled += magnitude(amount) * rate->num;
        }
    }
    // storedMinor is set to the count of such operations, one minor unit for each.
    out.storedMinor = out.belowOneMinor;
    out.exactMinor = saturateToInt64(divideRoundingHalfUp(exactScaled, rate->den));
    return out;
}

// Returns false without writing when the account is already archived; otherwise it stamps ctx.now.
bool archiveAccount(const db::Db& db, const db::WriteContext& ctx, const std::string& id) {
    Account a = requireAccount(db, id);
    if (a.isArchived()) {
        return false;
    }
    writeArchivedAt(db, ctx, a, ctx.now);
    return true;
}

// The reverse of archiveAccount: it writes only when the account is archived and clears
// archived_at.
bool unarchiveAccount(const db::Db& db, const db::WriteContext& ctx, const std::string& id) {
    Account a = requireAccount(db, id);
    if (!a.isArchived()) {
        return false;
    }
    writeArchivedAt(db, ctx, a, std::nullopt);
    return true;
}

// Placements naming unknown or deleted accounts are skipped, as are those that change neither kind
// nor order. An invalid kind throws before anything is written, because the single batch runs at
// the end.
ReorderResult reorderAccounts(const db::Db& db, const db::WriteContext& ctx,
                              const std::string& bookId,
                              const std::vector<AccountPlacement>& placements) {
    std::map<std::string, Account> byId;
    for (auto& a : listAccounts(db, bookId)) {
        byId.emplace(a.id, std::move(a));
    }
    ReorderResult result;
    db::StatementList statements;
    for (const auto& p : placements) {
        auto it = byId.find(p.id);
        if (it == byId.end()) {
            continue;
        }
        const std::string kind = requireAccountKind(p.kind);
        const Account& a = it->second;
        if (a.kind == kind && a.sortOrder == p.sortOrder) {
            continue;
        }
        statements.push_back(
            {"UPDATE account SET kind = ?, sort_order = ?, updated_at = ?, hlc = ?, device_id = ?, "
             "actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
             {kind, p.sortOrder, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId),
              a.id}});
        Json fields = Json::object();
        fields["kind"] = kind;
        fields["sort_order"] = p.sortOrder;
        addWriteContext(fields, ctx);
        append(statements,
               db::syncEventStatements(
                   db, {bookId, "account", a.id, db::SyncOp::Update, std::move(fields)}, ctx));
        ++result.written;
        // Only real kind changes are reported; accountMovedBanner uses them to describe the move.
        if (a.kind != kind) {
            result.kindChanged.push_back({a.id, kind, p.sortOrder});
        }
    }
    db.batch(statements);
    return result;
}

// Works only on the given list and reads nothing. Active accounts are grouped by kind, with the
// moved one taken out. It is put back in the target group before beforeId, or at the end when
// beforeId is not found. Orders then run from 0 across the groups in kAccountScreenKindOrder.
// Example: cash [a,b] and card [c]; dropping c into cash before b gives a 0, c 1, b 2. Archived
// accounts and kinds not in the screen order get no placement.
std::vector<AccountPlacement> placementsAfterDrop(const std::vector<Account>& accounts,
                                                  const std::string& movedId,
                                                  std::string_view targetKind,
                                                  const std::string& beforeId) {
    std::map<std::string_view, std::vector<std::string>> groups;
    for (const auto& a : accounts) {
        if (!a.isArchived() && a.id != movedId) {
            groups[a.kind].push_back(a.id);
        }
    }
    const bool movedIsActive = std::any_of(accounts.begin(), accounts.end(), [&](const Account& a) {
        return a.id == movedId && !a.isArchived();
    });
    if (movedIsActive && findAccountKind(targetKind)) {
        auto& target = groups[targetKind];
        auto at = std::find(target.begin(), target.end(), beforeId);
        target.insert(at, movedId);
    }
    std::vector<AccountPlacement> out;
    for (std::string_view kind : kAccountScreenKindOrder) {
        for (const auto& id : groups[kind]) {
            out.push_back({id, std::string(kind), static_cast<std::int64_t>(out.size())});
        }
    }
    return out;
}

// Shown only when exactly one account changed kind; the name comes from the list taken before the
// reorder.
std::optional<std::string> accountMovedBanner(const std::vector<Account>& before,
                                              const ReorderResult& result) {
    if (result.kindChanged.size() != 1) {
        return std::nullopt;
    }
    const auto& moved = result.kindChanged.front();
    const AccountKindInfo* kind = findAccountKind(moved.kind);
    for (const auto& a : before) {
        if (a.id == moved.id && kind) {
            return "Счёт «" + a.name + "» перенесён в группу «" + std::string(kind->label) + "».";
        }
    }
    return std::nullopt;
}

// ---- balances

std::int64_t getAccountBalance(const db::Db& db, const std::string& accountId,
                               std::optional<std::int64_t> before) {
    // Opening balance plus positive and negative totals, limited by `before` when it is given. The
    // sum runs in __int128 and the result is clamped.
    const Account a = requireAccount(db, accountId);
    RangeTotalsQuery q;
    q.bookId = a.bookId;
    q.dim = db::TotalsDim::Account;
    q.values = std::vector<std::string>{accountId};
    q.toAt = before;
    // Writes keep every book's amounts within int64; a stored book from before that rule
    // still reads, at the nearest limit, instead of failing.
    __int128 sum = a.initialBalanceMinor;
    for (const auto& r : rangeTotals(db, q)) {
        sum += static_cast<__int128>(r.positiveMinor) + r.negativeMinor;
    }
    return saturateToInt64(sum);
}

// Totals for every account of the book. Accounts with no operations are missing from the map, and
// accountBalance reads them as 0.
std::unordered_map<std::string, std::int64_t> sumBalancesByAccount(const db::Db& db,
                                                                   const std::string& bookId) {
    RangeTotalsQuery q;
    q.bookId = bookId;
    q.dim = db::TotalsDim::Account;
    std::unordered_map<std::string, __int128> sums;
    for (const auto& r : rangeTotals(db, q)) {
        sums[r.value] += static_cast<__int128>(r.positiveMinor) + r.negativeMinor;
    }
    std::unordered_map<std::string, std::int64_t> out;
    out.reserve(sums.size());
    for (const auto& [account, sum] : sums) {
        out.emplace(account, saturateToInt64(sum));
    }
    return out;
}

std::int64_t accountBalance(const Account& account,
                            const std::unordered_map<std::string, std::int64_t>& sums) {
    auto it = sums.find(account.id);
    const std::int64_t sum = it == sums.end() ? 0 : it->second;
    // Adding the opening balance to a total that is already clamped is clamped once more.
    return saturateToInt64(static_cast<__int128>(account.initialBalanceMinor) + sum);
}

std::string_view creditStateName(CreditState state) {
    switch (state) {
        case CreditState::Ok:
            return "ok";
        case CreditState::Warn:
            return "warn";
        case CreditState::High:
            return "high";
        case CreditState::Over:
            return "over";
    }
    // Reached only for a value outside the four enumerators.
    return "ok";
}

std::optional<CreditUsage> creditUsage(std::int64_t balanceMinor,
                                       std::optional<std::int64_t> limitMinor) {
    if (!limitMinor || *limitMinor <= 0) {
        return std::nullopt;
    }
    CreditUsage u;
    u.limitMinor = *limitMinor;
    const __int128 used = balanceMinor < 0 ? -static_cast<__int128>(balanceMinor) : 0;
    // −INT64_MIN does not fit; such a debt is far beyond any limit anyway.
    u.usedMinor = used > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(used);
    const __int128 pct = divideRoundingHalfUp(used * 100, *limitMinor);
    u.pct = pct > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(pct);
    u.state = u.pct > 100   ? CreditState::Over
              : u.pct > 80  ? CreditState::High
              : u.pct >= 50 ? CreditState::Warn
                            : CreditState::Ok;
    return u;
}

std::string creditUsageText(const CreditUsage& u, std::string_view currency) {
    // The excess is used minus limit: 12 000 used against a 10 000 limit reports 2 000.
    if (u.state == CreditState::Over) {
        return "Лимит превышен на " + formatMoneyWithSymbol(u.usedMinor - u.limitMinor, currency) +
               " (" + std::to_string(u.pct) + "%)";
    }
    return "Использовано " + std::to_string(u.pct) + "% от лимита";
}

std::string creditUsageDetail(const CreditUsage& u, std::string_view currency) {
    return formatMoney(u.usedMinor) + " / " + formatMoney(u.limitMinor) + " " +
           currencySymbol(currency);
}

// ---- picking and texts

std::optional<std::string> defaultAccountForNewOperation(const std::vector<Account>& accounts,
                                                         const DefaultAccountInput& input) {
    // Precedence: a non-empty filter account, returned without checking it against the list; then
    // the last used account if it is listed and active; then the first active account in list
    // order; then the fallback, which may be empty.
    if (input.filterAccountId && !input.filterAccountId->empty()) {
        return input.filterAccountId;
    }
    if (input.lastUsedAccountId) {
        for (const auto& a : accounts) {
            if (a.id == *input.lastUsedAccountId && !a.isArchived() && !a.deletedAt) {
                return a.id;
            }
        }
    }
    for (const auto& a : accounts) {
        if (!a.isArchived() && !a.deletedAt) {
            return a.id;
        }
    }
    return input.fallbackAccountId;
}

std::string_view accountsWord(std::int64_t n) {
    // Russian plural choice: 11–14 in the last two digits take the many-form, a last digit of 1
    // the singular, and 2–4 the paucal. So 21 is singular, 112 takes the many-form and 3 the
    // paucal.
    const std::int64_t abs = n < 0 ? -(n + 1) + 1 : n;
    const std::int64_t lastTwo = abs % 100;
    const std::int64_t last = abs % 10;
    if (lastTwo >= 11 && lastTwo <= 14) {
        return "счетов";
    }
    if (last == 1) {
        return "счёт";
    }
    if (last >= 2 && last <= 4) {
        return "счёта";
    }
    return "счетов";
}

std::string accountsSubtitle(std::int64_t n) {
    return std::to_string(n) + " " + std::string(accountsWord(n)) + " · общий остаток";
}

// Groups follow the screen kind order, leave out archived accounts and skip empty groups. Every
// kind in kAccountScreenKindOrder must be found by findAccountKind, because its label is read
// without a null check.
std::vector<AccountGroup> accountKindGroups(const std::vector<Account>& accounts) {
    std::vector<AccountGroup> out;
    for (std::string_view kind : kAccountScreenKindOrder) {
        AccountGroup g;
        g.kind = std::string(kind);
        for (const auto& a : accounts) {
            if (a.kind == kind && !a.isArchived()) {
                g.accounts.push_back(a);
            }
        }
        if (g.accounts.empty()) {
            continue;
        }
        g.title =
            std::string(findAccountKind(kind)->label) + " · " + std::to_string(g.accounts.size());
        out.push_back(std::move(g));
    }
    return out;
}

AccountPeriodFigures accountPeriodFigures(const db::Db& db, const std::string& accountId,
                                          std::int64_t fromAt, std::int64_t toAt) {
    // Completed, live operations in the half-open range [fromAt, toAt). Transfers are kept apart
    // from income and expense, and outgoing sums are returned as positive numbers. Zero amounts
    // fall on the incoming side but add nothing. coalesce makes an empty period read as zeros.
    auto row = db.get(
        "SELECT "
        "coalesce(sum(CASE WHEN kind != 'transfer' AND amount_minor >= 0 THEN amount_minor END), "
        "0), "
        "coalesce(sum(CASE WHEN kind != 'transfer' AND amount_minor < 0 THEN -amount_minor END), "
        "0), "
        "coalesce(sum(CASE WHEN kind = 'transfer' AND amount_minor >= 0 THEN amount_minor END), "
        "0), "
        "coalesce(sum(CASE WHEN kind = 'transfer' AND amount_minor < 0 THEN -amount_minor END), "
        "0), "
        "count(*) FROM \"transaction\" WHERE account_id = ? AND status = 'completed' "
        "AND deleted_at IS NULL AND occurred_at >= ? AND occurred_at < ?",
        {accountId, fromAt, toAt});
    AccountPeriodFigures f;
    if (row) {
        f.incomeMinor = asInt(row->at(0));
        f.expenseMinor = asInt(row->at(1));
        f.transferInMinor = asInt(row->at(2));
        f.transferOutMinor = asInt(row->at(3));
        f.operationCount = asInt(row->at(4));
    }
    return f;
}

}  // namespace zorvik::ledger
