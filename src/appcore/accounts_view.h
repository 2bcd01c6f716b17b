// What the accounts screen, the account page and the account drawer show, computed off
// the window's thread from the ledger: kind groups with their cards and credit bars, the
// totals of each currency, the archived section, a month of one account and the checks
// of the account form. Texts are in the current language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/query.h"
#include "ledger/account.h"
#include "ledger/book.h"

namespace zorvik::appcore {

// One currency's part of a total; totals of several currencies are never added.
struct CurrencyAmount {
    std::string currency;
    std::int64_t minor = 0;
    std::string text;  // "−1 234,50 ₽"
    bool negative = false;
};

// Sums of each currency, the book's currency first, then by code; currencies whose sum
// is zero are kept only when nothing else is left (so a total never reads empty).
std::vector<CurrencyAmount> totalsByCurrency(
    const std::vector<std::pair<std::string, std::int64_t>>& amounts,
    std::string_view bookCurrency);

// The credit usage bar of a card.
struct CreditBar {
    std::string state;  // "ok", "warn", "high", "over"
    std::int64_t pct = 0;
    int fillPct = 0;  // min(pct, 100)
    std::string text;  // "Использовано 81% от лимита" / "Лимит превышен на …"
    std::string detail;  // "8 100,00 / 10 000,00 ₽"
};

// Nothing without a positive limit.
std::optional<CreditBar> creditBar(std::int64_t balanceMinor,
                                   std::optional<std::int64_t> limitMinor,
                                   std::string_view currency);

struct AccountCard {
    std::string id;
    std::string name;
    std::string kind;
    std::string kindLabel;
    std::string currency;
    std::string currencyBadge;  // the code when it is not RUB
    std::string color;          // palette id
    std::int64_t balanceMinor = 0;
    std::string balanceText;
    bool negative = false;
    std::optional<CreditBar> credit;
};

struct AccountKindSection {
    std::string kind;
    std::string title;  // "Кредитная карта · 2"
    std::vector<AccountCard> cards;
};

struct ArchivedAccountRow {
    std::string id;
    std::string name;
    std::string kindLabel;
    std::string closedText;  // "Закрыт 12.03.2026"
    std::string balanceText;
    bool negative = false;
};

struct AccountsView {
    std::string bookId;
    std::vector<AccountKindSection> sections;  // screen order, empty groups left out
    std::vector<CurrencyAmount> totals;
    std::int64_t activeCount = 0;
    std::string subtitle;  // "3 счёта · общий остаток"
    std::vector<ArchivedAccountRow> archived;
    std::string archivedTitle;         // "Архивные счета · 2"
    std::vector<ledger::Account> all;  // as listed, for the placements of a drop
};

AccountsView buildAccountsView(const ledger::Book& book,
                               const std::vector<ledger::Account>& accounts,
                               const std::unordered_map<std::string, std::int64_t>& sums);
AccountsView loadAccountsView(const db::Db& db, const std::string& bookId);

// "Счёт «{name}» перенесён в группу «{kind}»." when exactly one account changed kind.
std::optional<std::string> movedToKindBanner(const std::vector<ledger::Account>& before,
                                             const ledger::ReorderResult& result);

// ---- the account page

struct AccountOperationRow {
    std::string id;
    std::string dateText;  // "14.12.2026"
    std::string title;     // description, else category, else the kind
    std::string amountText;
    bool negative = false;
};

struct AccountPageView {
    ledger::Account account;
    std::string subtitle;  // "Кредитная карта · USD · открыт 01.12.2026"
    std::string balanceText;
    bool negative = false;
    std::string monthLine;  // "Без движений за декабрь" / "+1 200,00 ₽ за
                            // декабрь"
    bool monthPositive = false;
    std::string incomeLabel;  // "Доходы · декабрь"
    std::string incomeText;
    std::string expenseLabel;
    std::string expenseText;
    std::string countText;
    std::optional<CreditBar> credit;
    std::vector<AccountOperationRow> latest;  // newest first
};

// The page of a live account for the local calendar month of `now`.
AccountPageView loadAccountPage(const db::Db& db, const std::string& accountId, std::int64_t now,
                                std::int64_t latestCount = 20);
// The month texts of the page from its figures.
void describeAccountMonth(AccountPageView& page, const ledger::AccountPeriodFigures& figures,
                          int month);

// ---- the account form

struct AccountFormInput {
    std::string name;
    std::string kind = "card";
    std::string currency = "RUB";
    std::optional<std::string> storedCurrency;  // when editing
    std::string balanceText;
    std::string limitText;
    std::string rateText;
};

struct AccountFormCheck {
    std::string field;    // "name", "balance", "limit", "rate"; empty when it passes
    std::string message;  // in the current language
    std::int64_t initialBalanceMinor = 0;
    std::optional<std::int64_t> creditLimitMinor;  // only for kind "credit"
    std::optional<std::string> rate;               // when the currency changes
    bool ok() const { return field.empty(); }
};

// Whether the edited account's currency changes (a rate is then asked for).
bool needsConversionRate(const AccountFormInput& input);
// Name, opening balance, limit and rate, in the form's order; the first failure wins.
AccountFormCheck checkAccountForm(const AccountFormInput& input);
// A positive finite number after trimming and the first "," read as "."; nothing else.
std::optional<double> parseConversionRate(std::string_view text);

// What the conversion confirmation says before the operations are rewritten.
std::string conversionConfirmText(const ledger::ConversionPreview& preview, std::string_view from,
                                  std::string_view to, std::string_view rate);

}  // namespace zorvik::appcore
