// The shell's screens and the navigation lists of a book's kind: which screen ids
// exist, in which order the sidebar and the palette list them, and their label keys.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::appcore {

// Screen (tab) ids.
namespace screen {
inline constexpr std::string_view kSummary = "summary";
inline constexpr std::string_view kDiary = "diary";
inline constexpr std::string_view kAccounts = "accounts";
inline constexpr std::string_view kCategories = "categories";
inline constexpr std::string_view kCounterparties = "counterparties";
inline constexpr std::string_view kBudgets = "budgets";
inline constexpr std::string_view kCashback = "cashback";
inline constexpr std::string_view kAnalytics = "analytics";
inline constexpr std::string_view kReceivables = "receivables";
inline constexpr std::string_view kTaxes = "taxes";
inline constexpr std::string_view kReports = "reports";
inline constexpr std::string_view kBooks = "books";
inline constexpr std::string_view kFamily = "family";
inline constexpr std::string_view kCloud = "cloud";
inline constexpr std::string_view kSettings = "settings";
}  // namespace screen

struct NavEntry {
    std::string screen;
    std::string labelKey;
    std::string icon;
};

struct Navigation {
    std::vector<NavEntry> main;
    std::vector<NavEntry> bottom;
};

// Whether a screen is built into this program; entries of screens that do not exist
// yet are left out of the lists.
using ScreenExists = std::function<bool(std::string_view screen)>;

// The lists of a book kind ("personal" or "business"; anything else reads as personal).
Navigation navigationFor(std::string_view bookKind, const ScreenExists& exists);

// The label key and icon of any screen id, whether or not it is listed for a kind.
std::optional<NavEntry> screenEntry(std::string_view screen, std::string_view bookKind);

// The sidebar entry that stands for a screen: a page reached from a list (an account's
// page) belongs to that list's entry; listed screens stand for themselves.
std::string_view sidebarEntryOf(std::string_view screen);

// Every screen id the shell knows.
const std::vector<std::string_view>& allScreens();

// The screen a rebuilt shell opens: the stored hint when it names a known screen
// ("sync" reads as "cloud"), else the first entry of the main list, else "summary".
std::string initialScreen(std::optional<std::string_view> hint, const Navigation& nav);

}  // namespace zorvik::appcore
