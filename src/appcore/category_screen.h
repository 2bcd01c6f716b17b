// What the categories screen shows: the three groups (expense, income, transfer) as trees
// by name, each row with its operations count, sum and share for the chosen period and
// the day it was last used, the group headers, the subtitle and the empty texts — all in
// the interface language.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "appcore/accounts_view.h"
#include "db/query.h"
#include "insights/period.h"
#include "ledger/category.h"
#include "ledger/currency_totals.h"

namespace zorvik::appcore {

struct CategoryRowView {
    std::string id;
    std::string name;
    std::string icon;   // a key of the category icon registry
    std::string color;  // a palette id (a sub-category shows its parent's)
    bool system = false;
    // The row and all its descendants, over the period. The sum of a category counts as
    // the summary's donut counts it: an expense category only when its net sum in a
    // currency is negative, an income category only when it is positive.
    std::int64_t count = 0;
    std::int64_t sumMinor = 0;         // in the book's currency, absolute value
    std::vector<CurrencyAmount> sums;  // per currency, the book's first; never added
    int share = 0;                     // of the group's sum in the book's currency
    std::string countText;             // "12 операций"
    std::string sumText;               // "12 300,00 ₽ · 18,29 $"
    std::string shareText;             // "34 %"
    std::string lastUsedText;          // "5 марта", "5 марта 2025"; empty when never used
    std::vector<CategoryRowView> children;
};

struct CategoryGroupView {
    ledger::CategoryKind kind = ledger::CategoryKind::Expense;
    std::string title;  // "Расходы · 5"
    std::string
        summary;  // "5 категорий · 12 300,00 ₽" (the period) or the counts when 0
    std::string emptyText;  // what the group says when it shows no row
    std::vector<CategoryRowView> roots;
};

struct CategoriesView {
    std::string subtitle;  // "9 категорий, 14 подкатегорий · декабрь"
    std::vector<CategoryGroupView> groups;
};

// What the screen reads off the window's thread.
struct CategoriesData {
    std::vector<ledger::Category> categories;
    // Each category's own count and signed sum per currency over the chosen period.
    std::vector<ledger::CategoryCurrencySum> sums;
    // Each category's own figures; only the last-used day is read from it.
    std::unordered_map<std::string, ledger::CategoryUsage> usage;
    std::string currency;  // the book's, for the sums
};

// The figures of the period the state resolves to, by the summary donut's range (an
// open end stops at tomorrow, so planned-ahead operations never count).
CategoriesData loadCategoriesData(const db::Db& db, const std::string& bookId,
                                  const std::string& currency, const insights::PeriodState& period,
                                  std::int64_t nowMs);

// The screen for the data, the search query and the period (its label goes into the
// subtitle). `nowMs` decides which last-used dates carry their year.
CategoriesView buildCategoriesView(const CategoriesData& data, std::string_view query,
                                   const insights::PeriodState& period, std::int64_t nowMs);

// --- The category drawer ---------------------------------------------------------------

struct CategoryParentChoice {
    std::string id;
    std::string name;
    int depth = 0;  // 0 for a top-level category
};

// The parents offered for a category of `kind`: live categories of that kind in tree
// order, without `selfId` and its descendants (a category of another kind never).
std::vector<CategoryParentChoice> categoryParentChoices(
    const std::vector<ledger::Category>& categories, ledger::CategoryKind kind,
    const std::optional<std::string>& selfId);

// Why "Удалить" is disabled, in the interface language: a system category, live
// sub-categories (named), or operations with no other category of the kind to take them.
std::optional<std::string> categoryDeleteBlockedText(
    const ledger::Category& category, const std::vector<ledger::Category>& categories,
    const ledger::CategoryDeleteCheck& check);

// The default period of the screen: the current calendar month.
insights::PeriodState categoriesDefaultPeriod();

// |part| / |total| × 100 to the nearest whole percent; 0 when the total is 0.
int sharePercent(std::int64_t part, std::int64_t total);

// "5 марта", with " 2025" when the day is not in the year of `nowMs`.
std::string lastUsedLabel(std::int64_t at, std::int64_t nowMs);

}  // namespace zorvik::appcore
