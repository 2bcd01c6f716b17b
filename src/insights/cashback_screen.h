// What the cashback screen shows, computed from the rules so that the widgets only draw:
// rules grouped by card in name order (rules of a gone or archived card under "Без
// счёта"), each with its target, style, badges and percentage, and the subtitle with the
// best rate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ledger/account.h"
#include "ledger/cashback.h"
#include "ledger/category.h"
#include "ledger/category_style.h"
#include "ledger/counterparty.h"
#include "ledger/local_month.h"

namespace zorvik::ledger {

// "5%" for a whole percentage, else one decimal with the decimal comma: "1,5%".
std::string cashbackPctText(double pct);

// "кэшбек" / "кэшбека" / "кэшбеков".
std::string_view cashbackNoun(std::int64_t n);

struct CashbackBadge {
    enum class Kind { Counterparty, Permanent, Until, Limit };
    Kind kind;
    std::string
        text;  // "контрагент", "постоянно", "до 31.12", "лимит 3 000 ₽"
};

struct CashbackRuleView {
    CashbackRule rule;
    std::string title;  // the stored category name, or the counterparty's name
    bool isCounterparty = false;
    // The live expense category whose trimmed lower-cased name equals the rule's; a rule
    // whose category is gone keeps showing, styled as an expense category.
    std::optional<std::string> categoryId;
    CategoryStyle style;
    std::vector<CashbackBadge> badges;
    std::string pctText;
};

struct CashbackAccountGroup {
    std::optional<std::string> accountId;  // nothing for "Без счёта"
    std::string title;
    std::optional<std::string> currency;
    std::optional<std::int64_t> balanceMinor;  // "остаток"
    std::vector<CashbackRuleView> rules;       // pct descending
};

struct CashbackScreen {
    std::string title;  // "Кэшбеки"
    std::string subtitle;  // "декабрь 2026 · 3 кэшбека на 2 картах · лучшая ставка 7,5%"
    std::vector<CashbackAccountGroup> groups;
    std::optional<double> bestPct;
    bool empty = true;        // the introduction is shown instead
    std::string emptyTitle;   // "Все кэшбеки — на одном экране"
    std::string emptyAction;  // "Добавить первый кэшбек"
};

struct CashbackScreenInput {
    std::vector<CashbackRule> rules;
    std::vector<Account> accounts;  // live accounts of the book, archived ones included
    std::unordered_map<std::string, std::int64_t> balances;  // account id → balance
    std::vector<Category> categories;                        // live
    std::vector<Counterparty> counterparties;                // live
    std::string defaultCurrency;  // the book's, for limits when the accounts differ
    LocalDate today;
};

CashbackScreen cashbackScreen(const CashbackScreenInput& input);

// The live expense category a category rule points at, by trimmed lower-cased name.
std::optional<Category> matchCashbackCategory(const std::vector<Category>& categories,
                                              std::string_view name);

// Reads the rules, accounts with balances, categories and counterparties of the book and
// builds the screen for the local day of `nowMs`.
CashbackScreen loadCashbackScreen(const db::Db& db, const std::string& bookId, std::int64_t nowMs);

struct CashbackDrawerData {
    std::optional<CashbackRule> editing;       // the rule of a card, when it is live
    std::vector<Account> accounts;             // live, not archived, in name order
    std::vector<Category> categories;          // live expense categories
    std::vector<Counterparty> counterparties;  // live
    // For a category rule: the live expense category of the stored name.
    std::optional<std::string> editingCategoryId;
    LocalDate today;
};

CashbackDrawerData loadCashbackDrawer(const db::Db& db, const std::string& bookId,
                                      const std::optional<std::string>& editingId,
                                      std::int64_t nowMs);

}  // namespace zorvik::ledger
