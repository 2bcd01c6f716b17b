/*
 * Holds one table of every shell screen with its label key and icon, and builds the per-kind
 * sidebar lists, the full id list and single-entry lookups from it. entryOf is the only place a
 * table row becomes a NavEntry, so navigationFor and screenEntry give the same label and icon for
 * the same id and kind. initialScreen searches only the lists navigationFor produced, so a screen
 * the ScreenExists callback dropped is never picked as the start screen.
 */
#include "appcore/navigation.h"

#include <algorithm>

namespace zorvik::appcore {
namespace {

struct Row {
    std::string_view screen;
    std::string_view labelKey;
    std::string_view icon;
};

// Table order is the order allScreens reports, and entryOf takes the first matching row. kBooks is
// here but in neither list navigationFor builds, so it is reached only through allScreens and
// screenEntry.
constexpr Row kRows[] = {
    {screen::kSummary, "shell.nav.summary", "layout-dashboard"},
    {screen::kDiary, "shell.nav.diary", "list-details"},
    {screen::kAccounts, "shell.nav.accounts", "wallet"},
    {screen::kCategories, "shell.nav.categories", "category"},
    {screen::kCounterparties, "shell.nav.counterparties", "users"},
    {screen::kBudgets, "shell.nav.budgets", "chart-pie"},
    {screen::kCashback, "shell.nav.cashback", "discount"},
    {screen::kAnalytics, "shell.nav.analytics", "chart-bar"},
    {screen::kReceivables, "shell.nav.receivables", "arrows-exchange"},
    {screen::kTaxes, "shell.nav.taxes", "receipt-tax"},
    {screen::kReports, "shell.nav.reports", "file-report"},
    {screen::kBooks, "shell.nav.books", "books"},
    {screen::kFamily, "shell.nav.family.personal", "users-group"},
    {screen::kCloud, "shell.nav.cloud", "cloud"},
    {screen::kSettings, "shell.nav.settings", "settings"},
};

// Linear search over the table. The family row is the only label that depends on the book kind. An
// id not in the table still yields an entry, with the id as its label key and the question-mark
// icon.
NavEntry entryOf(std::string_view id, bool business) {
    for (const Row& row : kRows) {
        if (row.screen == id) {
            std::string label(row.labelKey);
            if (id == screen::kFamily && business) {
                label = "shell.nav.family.business";
            }
            return {std::string(row.screen), label, std::string(row.icon)};
        }
    }
    return {std::string(id), std::string(id), "question-mark"};
}

}  // namespace

const std::vector<std::string_view>& allScreens() {
    static const std::vector<std::string_view> screens = [] {
        std::vector<std::string_view> out;
        for (const Row& row : kRows) {
            out.push_back(row.screen);
        }
        return out;
    }();
    return screens;
}

Navigation navigationFor(std::string_view bookKind, const ScreenExists& exists) {
    // Only the exact string "business" selects the business lists; an empty string or any other
    // value gets the personal ones.
    const bool business = bookKind == "business";
    static constexpr std::string_view kPersonalMain[] = {
        screen::kSummary,        screen::kDiary,   screen::kAccounts, screen::kCategories,
        screen::kCounterparties, screen::kBudgets, screen::kCashback, screen::kAnalytics};
    static constexpr std::string_view kBusinessMain[] = {
        screen::kSummary,        screen::kDiary,   screen::kAccounts,    screen::kCategories,
        screen::kCounterparties, screen::kBudgets, screen::kReceivables, screen::kTaxes,
        screen::kAnalytics,      screen::kReports};
    static constexpr std::string_view kBottom[] = {screen::kFamily, screen::kCloud,
                                                   screen::kSettings};
    Navigation nav;
    auto add = [&](std::vector<NavEntry>& list, std::string_view id) {
        // An empty callback keeps every id. Ids it rejects are dropped without a gap, and the
        // remaining entries keep their order.
        if (!exists || exists(id)) {
            list.push_back(entryOf(id, business));
        }
    };
    if (business) {
        for (auto id : kBusinessMain) {
            add(nav.main, id);
        }
    } else {
        for (auto id : kPersonalMain) {
            add(nav.main, id);
        }
    }
    for (auto id : kBottom) {
        add(nav.bottom, id);
    }
    return nav;
}

std::optional<NavEntry> screenEntry(std::string_view id, std::string_view bookKind) {
    const auto& all = allScreens();
    // Ids outside the table give nothing here, so entryOf's question-mark fallback is never
    // reached through this function.
    if (std::find(all.begin(), all.end(), id) == all.end()) {
        return std::nullopt;
    }
    return entryOf(id, bookKind == "business");
}

std::string_view sidebarEntryOf(std::string_view screen) {
    // An account's own page highlights the accounts entry; every other id, known or not, maps to
    // itself.
    return screen == "account" ? screen::kAccounts : screen;
}

std::string initialScreen(std::optional<std::string_view> hint, const Navigation& nav) {
    auto listed = [&](std::string_view id) {
        auto has = [&](const std::vector<NavEntry>& list) {
            return std::any_of(list.begin(), list.end(),
                               [&](const NavEntry& e) { return e.screen == id; });
        };
        return has(nav.main) || has(nav.bottom);
    };
    if (hint) {
        // A hint counts only if it is in nav's main or bottom list. For example, hint "sync" with
        // cloud listed returns "cloud", but hint "books" is never listed and falls through.
        std::string_view wanted = *hint == "sync" ? screen::kCloud : *hint;
        if (listed(wanted)) {
            return std::string(wanted);
        }
    }
    // Fallbacks: summary if it is listed, then the first main entry, then "summary" even when nav
    // is empty.
    if (listed(screen::kSummary)) {
        return std::string(screen::kSummary);
    }
    if (!nav.main.empty()) {
        return nav.main.front().screen;
    }
    return std::string(screen::kSummary);
}

}  // namespace zorvik::appcore
