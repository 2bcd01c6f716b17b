// Accounts: where money of one currency sits — kinds and their order, creation, edits
// with the currency conversion of the account's operations, archiving, manual order,
// the one balance rule, credit usage and the accounts screen's texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"

namespace zorvik::ledger {

ZORVIK_DEFINE_ERROR(AccountNotFoundError, Error);
// A name, kind, currency, rate or limit the account operations refuse.
ZORVIK_DEFINE_ERROR(AccountValidationError, Error);

struct AccountKindInfo {
    std::string_view kind;
    std::string_view label;
    std::string_view icon;
    std::string_view defaultColor;  // palette id
};

// In the order of the kind picker.
inline constexpr std::array<AccountKindInfo, 7> kAccountKinds{{
    {"cash", "Наличные", "wallet", "amber"},
    {"card", "Дебетовая карта", "card", "denim"},
    {"bank", "Расчётный счёт", "bank", "sky"},
    {"savings", "Накопительный", "target", "moss"},
    {"virtual", "Виртуальный", "sparkle", "plum"},
    {"credit", "Кредитная карта", "card", "wine"},
    {"investment", "Инвестиции", "chart", "olive"},
}};

// The order of the kind groups on the accounts screen.
inline constexpr std::array<std::string_view, 7> kAccountScreenKindOrder{
    "cash", "card", "credit", "bank", "savings", "virtual", "investment"};

// The kind's row, or null for an unknown kind.
const AccountKindInfo* findAccountKind(std::string_view kind);

struct Account {
    std::string id;
    std::string bookId;
    std::string name;
    std::string kind;
    std::string currency;
    std::int64_t initialBalanceMinor = 0;
    std::optional<std::int64_t> creditLimitMinor;
    std::optional<std::string> icon;
    std::optional<std::string> color;
    std::optional<std::int64_t> archivedAt;
    std::optional<std::string> groupId;
    std::int64_t sortOrder = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;

    bool isArchived() const { return archivedAt.has_value(); }
};

// The record under the database column names (what `--json` prints).
Json accountToJson(const Account& account);

// `color` when it is a palette id, else the kind's default colour.
std::string accountDisplayColor(const Account& account);

// ---- reads

// Live accounts of the book, archived included, by `sort_order` then `created_at`: the
// order of every account picker.
std::vector<Account> listAccounts(const db::Db& db, const std::string& bookId);
// The live account, or nothing.
std::optional<Account> getAccount(const db::Db& db, const std::string& id);
// The live account, else AccountNotFoundError ("Счёт {id} не найден.").
Account requireAccount(const db::Db& db, const std::string& id);

// ---- writes

struct NewAccount {
    std::string bookId;
    std::string name;  // stored trimmed; must not be empty
    std::string kind = "card";
    std::string currency = "RUB";
    std::optional<std::int64_t> initialBalanceMinor;  // 0 when absent
    std::optional<std::int64_t> creditLimitMinor;     // positive, or absent for none
    std::optional<std::string> icon;
    std::optional<std::string> color;
    std::optional<std::int64_t> sortOrder;  // after the book's last account when absent
};

// Inserts an account of a live book with its insert event (every column but `id`).
Account createAccount(const db::Db& db, const db::WriteContext& ctx, const NewAccount& input);
// The same as statements for a caller's batch. With `sortOrder` absent, `nextSortOrder`
// is used; the book and the currency are not checked (the caller vouches for them).
db::StatementList createAccountStatements(const db::Db& db, const db::WriteContext& ctx,
                                          const NewAccount& input, std::int64_t nextSortOrder,
                                          Account* out = nullptr);

// Absent members keep their values; `icon`, `color` and `creditLimitMinor` may be set
// to null. `conversionRate` applies only when `currency` changes.
struct AccountPatch {
    std::optional<std::string> name;
    std::optional<std::string> kind;
    std::optional<std::string> currency;
    std::optional<std::optional<std::string>> icon;
    std::optional<std::optional<std::string>> color;
    std::optional<std::int64_t> sortOrder;
    std::optional<std::int64_t> initialBalanceMinor;
    std::optional<std::optional<std::int64_t>> creditLimitMinor;
    std::optional<std::string> conversionRate;  // "1 old = rate new", as typed
};

struct AccountUpdate {
    Account account;
    std::int64_t convertedOperations = 0;  // operations whose amount was rewritten
};

// Validates, then writes in one atomic batch the account row (one update event with
// name, kind, currency, icon, color, initial balance, credit limit, sort order and the
// write-context columns) and, when the currency changes at a rate, every live operation
// of the account converted at that rate (a non-zero amount never becomes zero) with the
// new currency code, in chunks of 200 rows, one update event per changed operation.
AccountUpdate updateAccount(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                            const AccountPatch& patch);

// What a currency change at a rate would store for the account's live operations, told
// before anything is written: a non-zero amount never becomes zero, so an amount worth
// less than one minor unit of the new currency is stored as ±1 of it.
struct ConversionPreview {
    std::int64_t operations = 0;     // live operations the change rewrites
    std::int64_t belowOneMinor = 0;  // of them, amounts worth less than one minor unit
    std::int64_t storedMinor = 0;    // what those are stored as together (one unit each)
    std::int64_t exactMinor = 0;     // what they are worth together at the rate, rounded
};
// AccountValidationError for a rate that is not a positive number.
ConversionPreview previewAccountConversion(const db::Db& db, const std::string& accountId,
                                           const std::string& rate);

// Set or clear `archived_at` with an update event; false when nothing changed.
bool archiveAccount(const db::Db& db, const db::WriteContext& ctx, const std::string& id);
bool unarchiveAccount(const db::Db& db, const db::WriteContext& ctx, const std::string& id);

struct AccountPlacement {
    std::string id;
    std::string kind;
    std::int64_t sortOrder = 0;
};

struct ReorderResult {
    int written = 0;
    // Accounts whose kind changed (with their new kind and order), for the "moved to
    // group" banner.
    std::vector<AccountPlacement> kindChanged;
};

// Applies a drag-and-drop result in one atomic batch: ids of other books (or unknown
// ones) and rows already in place are skipped, the rest get their kind and sort order
// with one update event each.
ReorderResult reorderAccounts(const db::Db& db, const db::WriteContext& ctx,
                              const std::string& bookId,
                              const std::vector<AccountPlacement>& placements);

// The placements after a drop: the active accounts in screen order (kind groups in
// kAccountScreenKindOrder, cards by their order) with `movedId` taken out and put into
// group `targetKind` before `beforeId` (appended to the group when `beforeId` is empty
// or not in it); each gets its index as sort order and its group as kind.
std::vector<AccountPlacement> placementsAfterDrop(const std::vector<Account>& accounts,
                                                  const std::string& movedId,
                                                  std::string_view targetKind,
                                                  const std::string& beforeId);

// "Счёт «{name}» перенесён в группу «{kind label}»." when exactly one account changed
// kind; nothing otherwise.
std::optional<std::string> accountMovedBanner(const std::vector<Account>& before,
                                              const ReorderResult& result);

// ---- balances

// initial_balance_minor + Σ amount_minor of the account's live completed operations,
// those with `occurred_at` < `before` only when it is given. AccountNotFoundError for a
// missing account. Never fails on stored amounts: a sum beyond the int64 range (only
// data written around the write checks can hold one) reads as the nearest limit.
std::int64_t getAccountBalance(const db::Db& db, const std::string& accountId,
                               std::optional<std::int64_t> before = std::nullopt);

// Account id → Σ amount_minor of the book's live completed operations (accounts
// without any are absent; add `initial_balance_minor` for the balance).
std::unordered_map<std::string, std::int64_t> sumBalancesByAccount(const db::Db& db,
                                                                   const std::string& bookId);

// The balance of one account given the sums of sumBalancesByAccount (saturated like
// getAccountBalance).
std::int64_t accountBalance(const Account& account,
                            const std::unordered_map<std::string, std::int64_t>& sums);

enum class CreditState { Ok, Warn, High, Over };
std::string_view creditStateName(CreditState state);  // "ok", "warn", "high", "over"

struct CreditUsage {
    std::int64_t usedMinor = 0;  // max(0, −balance)
    std::int64_t limitMinor = 0;
    std::int64_t pct = 0;  // used / limit × 100, to the nearest integer
    CreditState state = CreditState::Ok;
};

// Nothing without a positive limit.
std::optional<CreditUsage> creditUsage(std::int64_t balanceMinor,
                                       std::optional<std::int64_t> limitMinor);

// "Использовано {pct}% от лимита", or "Лимит превышен на {amount} {symbol} ({pct}%)"
// in state "over".
std::string creditUsageText(const CreditUsage& usage, std::string_view currency);
// "{used} / {limit} {symbol}".
std::string creditUsageDetail(const CreditUsage& usage, std::string_view currency);

// ---- picking and texts

struct DefaultAccountInput {
    std::optional<std::string> filterAccountId;  // the screen's filter when it names one
    std::optional<std::string> lastUsedAccountId;
    std::optional<std::string> fallbackAccountId;  // the shell's first account of the book
};

// The filter's account; else the last used one when it is live and not archived; else
// the first non-archived account in order; else the fallback.
std::optional<std::string> defaultAccountForNewOperation(const std::vector<Account>& accounts,
                                                         const DefaultAccountInput& input);

// "счёт", "счёта" or "счетов" for n (Russian plural).
std::string_view accountsWord(std::int64_t n);
// "{n} {счёт|счёта|счетов} · общий остаток".
std::string accountsSubtitle(std::int64_t n);

// The kind groups of the accounts screen: active accounts by kind, groups in screen
// order (empty groups left out), cards in picker order.
struct AccountGroup {
    std::string kind;
    std::string title;  // "{kind label} · {count}"
    std::vector<Account> accounts;
};
std::vector<AccountGroup> accountKindGroups(const std::vector<Account>& accounts);

// Figures of an account over [fromAt, toAt): incomes and expenses of other kinds than
// "transfer", transfer legs in and out, and the count of live completed operations.
struct AccountPeriodFigures {
    std::int64_t incomeMinor = 0;
    std::int64_t expenseMinor = 0;  // positive
    std::int64_t transferInMinor = 0;
    std::int64_t transferOutMinor = 0;  // positive
    std::int64_t operationCount = 0;
    std::int64_t netMinor() const {
        return incomeMinor + transferInMinor - expenseMinor - transferOutMinor;
    }
};
AccountPeriodFigures accountPeriodFigures(const db::Db& db, const std::string& accountId,
                                          std::int64_t fromAt, std::int64_t toAt);

}  // namespace zorvik::ledger
