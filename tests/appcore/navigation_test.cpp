/*
 * Tests navigationFor, which lists a book kind's main and bottom screens, and initialScreen, which
 * picks the starting screen from a stored hint. The second argument of navigationFor is a
 * predicate telling which screens exist; passing {} lists every screen. Entries are compared by
 * their screen ids, in order.
 */
#include "appcore/navigation.h"

#include <gtest/gtest.h>

namespace zorvik::appcore {
namespace {

std::vector<std::string> ids(const std::vector<NavEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(e.screen);
    }
    return out;
}

// The business list drops cashback and adds receivables, taxes and reports. The first bottom
// entry's label key also depends on the kind.
TEST(Navigation, ListsOfEachKindInOrder) {
    auto personal = navigationFor("personal", {});
    EXPECT_EQ(ids(personal.main),
              (std::vector<std::string>{"summary", "diary", "accounts", "categories",
                                        "counterparties", "budgets", "cashback", "analytics"}));
    EXPECT_EQ(ids(personal.bottom), (std::vector<std::string>{"family", "cloud", "settings"}));
    EXPECT_EQ(personal.bottom[0].labelKey, "shell.nav.family.personal");

    auto business = navigationFor("business", {});
    EXPECT_EQ(
        ids(business.main),
        (std::vector<std::string>{"summary", "diary", "accounts", "categories", "counterparties",
                                  "budgets", "receivables", "taxes", "analytics", "reports"}));
    EXPECT_EQ(business.bottom[0].labelKey, "shell.nav.family.business");
    // A stored "family" kind reads as personal.
    EXPECT_EQ(ids(navigationFor("family", {}).main), ids(personal.main));
}

// The predicate filters both lists and keeps their order.
TEST(Navigation, OnlyScreensThatExistAreListed) {
    auto nav = navigationFor("personal", [](std::string_view id) {
        return id == "summary" || id == "accounts" || id == "settings";
    });
    EXPECT_EQ(ids(nav.main), (std::vector<std::string>{"summary", "accounts"}));
    EXPECT_EQ(ids(nav.bottom), (std::vector<std::string>{"settings"}));
}

// No hint gives summary, and a listed screen is taken as is. "sync" leads to cloud. A screen that
// is filtered out ("budgets") or unknown falls back to summary.
TEST(Navigation, InitialScreenFromTheStoredHint) {
    auto nav = navigationFor("personal", [](std::string_view id) {
        return id == "summary" || id == "accounts" || id == "cloud";
    });
    struct Case {
        std::optional<std::string_view> hint;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "summary"}, {"accounts", "accounts"}, {"sync", "cloud"},
        {"cloud", "cloud"},        {"budgets", "summary"},   {"nonsense", "summary"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(initialScreen(c.hint, nav), c.expected) << (c.hint ? *c.hint : "none");
    }
    // When summary itself is missing, the first available screen is chosen.
    auto withoutSummary =
        navigationFor("personal", [](std::string_view id) { return id == "accounts"; });
    EXPECT_EQ(initialScreen(std::nullopt, withoutSummary), "accounts");
}

}  // namespace
}  // namespace zorvik::appcore
