// What the budgets screen and its drawer show, computed from the progress rows so that
// the widgets only draw: per-row texts, the totals, the hero, the three tiles, the two
// sections, the drawer's choices, checks and preview.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ledger/budget.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/local_month.h"

namespace zorvik::ledger {

// "перерасход 1 000,00 ₽" (spent − cap in the budget's currency), "на грани",
// "по плану".
std::string budgetStateText(const BudgetProgress& row);

// spent " / " cap, each with the currency symbol: "11 000,00 ₽ / 10 000,00 ₽".
std::string budgetAmountsText(std::int64_t spentMinor, std::int64_t capMinor,
                              std::string_view currency);
// The same for a row; a spent beyond the range of amounts is said to be so, not shown.
std::string budgetAmountsText(const BudgetProgress& row);

// "бюджет" / "бюджета" / "бюджетов".
std::string_view budgetNoun(std::int64_t n);

struct BudgetTotals {
    std::int64_t capMinor = 0;
    std::int64_t spentMinor = 0;
    std::int64_t remainingMinor = 0;  // cap − spent
    int usedPct = 0;                  // spent / cap × 100 rounded, 0 when cap is 0
    int daysLeft = 0;                 // days in the month − today's day of month
    // False when a sum leaves the int64 range (or a row's figures do): the three figures
    // hold the nearest int64 then, and the texts say they cannot be shown.
    bool figuresFit = true;
};

// Over the rows in `currency` only: a sum of several currencies means nothing.
BudgetTotals budgetTotals(const std::vector<BudgetProgress>& rows, const LocalDate& today,
                          std::string_view currency);

enum class BudgetBarTone { Normal, Warning, Over };

struct BudgetHero {
    std::string title;          // "Общий лимит"
    std::string usedText;       // "110%"
    std::string amountsText;    // spent " / " cap
    std::string remainingText;  // "осталось …" or "перерасход …"
    int barPct = 0;             // min(100, used)
    BudgetBarTone tone = BudgetBarTone::Normal;
};

struct BudgetTile {
    std::string title;
    std::string value;
    std::string hint;
};

struct BudgetSection {
    BudgetTargetType targetType = BudgetTargetType::Category;
    std::string title;      // "По категориям · 2"
    std::string summary;    // "2 бюджета · 11 000,00 ₽ / 10 000,00 ₽" or "нет
                            // бюджетов"
    std::string emptyText;  // shown when there are no rows
    std::vector<BudgetProgress> rows;
};

struct BudgetsScreen {
    std::string title;     // "Бюджеты"
    std::string subtitle;  // "декабрь 2026 · 2 бюджета"
    std::string currency;  // the totals'
    BudgetTotals totals;
    BudgetHero hero;
    std::array<BudgetTile, 3> tiles;  // "Лимит на месяц", "Потрачено", "Осталось"
    std::array<BudgetSection, 2> sections;  // categories, counterparties
};

// The screen for the rows of `today`'s month. Each row shows in its own currency; the
// totals and each section's sums count only the budgets in the one currency all of them
// share, else in `defaultCurrency` (the book's), as the summary shows money.
BudgetsScreen budgetsScreen(const std::vector<BudgetProgress>& rows, const LocalDate& today,
                            std::string_view defaultCurrency);

// --- The budget drawer ------------------------------------------------------------------

struct BudgetDrawerChoices {
    std::vector<Category> categories;          // live expense categories
    std::vector<Counterparty> counterparties;  // live counterparties
};

// What the pickers offer: targets no other budget holds; the edited budget's own target
// stays available.
BudgetDrawerChoices budgetDrawerChoices(const std::vector<Budget>& budgets,
                                        const std::vector<Category>& categories,
                                        const std::vector<Counterparty>& counterparties,
                                        const std::optional<std::string>& editingId);

struct BudgetDrawerCheck {
    std::optional<std::int64_t> limitMinor;        // the amount, when it parses
    std::optional<std::string> error;              // what saving would report
    std::optional<std::string> saveBlockedReason;  // the disabled Save button's tooltip
};

// The amount as typed and whether a target is chosen, checked in the drawer's order.
BudgetDrawerCheck checkBudgetDrawer(std::string_view amountText, BudgetTargetType targetType,
                                    bool targetChosen);

struct BudgetDrawerPreview {
    std::string title;      // the target's name, or "Новый бюджет"
    std::string limitText;  // "Лимит на месяц · 10 000,00 ₽"
};

BudgetDrawerPreview budgetDrawerPreview(const std::optional<std::string>& targetName,
                                        std::optional<std::int64_t> limitMinor,
                                        std::string_view currency);

// --- Reading the screen ------------------------------------------------------------------

struct BudgetsScreenData {
    BudgetsScreen screen;
    TimeRange month;  // the local month the spending covers
    // Budget id → the category ids its spending covers (the category and its
    // descendants), for opening the month's operations behind a row.
    std::unordered_map<std::string, std::vector<std::string>> categoryIds;
};

// The budgets screen of the book for the local month of `nowMs`, totals in the book's
// default currency.
BudgetsScreenData loadBudgetsScreen(const db::Db& db, const std::string& bookId,
                                    std::int64_t nowMs);

struct BudgetDrawerData {
    std::optional<Budget> editing;  // the budget of a card, when it is live
    BudgetDrawerChoices choices;
    std::string currency;  // the edited budget's, else the book's default
};

// What the budget drawer offers; `editingId` names the budget of a card.
BudgetDrawerData loadBudgetDrawer(const db::Db& db, const std::string& bookId,
                                  const std::optional<std::string>& editingId);

}  // namespace zorvik::ledger
