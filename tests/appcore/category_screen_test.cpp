#include "appcore/category_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/translator.h"
#include "insights/local_calendar.h"

namespace zorvik::appcore {
namespace {

using ledger::Category;
using ledger::CategoryKind;
using ::testing::ElementsAre;

Category cat(std::string id, std::string name, CategoryKind kind,
             std::optional<std::string> parent = std::nullopt) {
    Category c;
    c.id = std::move(id);
    c.bookId = "b";
    c.name = std::move(name);
    c.kind = kind;
    c.parentId = std::move(parent);
    return c;
}

ledger::CategoryUsage usage(std::int64_t n, std::int64_t sum, std::int64_t lastUsed) {
    ledger::CategoryUsage u;
    u.month = {n, sum};
    u.allTime = {n * 2, sum * 2};
    u.lastUsedAt = lastUsed;
    return u;
}

std::vector<std::string> names(const std::vector<CategoryRowView>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        out.push_back(r.name);
    }
    return out;
}

const std::int64_t kNow = insights::localMidnight({2026, 12, 14}) + 12 * 3'600'000;

CategoriesData sample() {
    CategoriesData d;
    d.currency = "RUB";
    d.categories = {
        cat("food", "Еда", CategoryKind::Expense),
        cat("car", "Авто", CategoryKind::Expense),
        cat("tree", "Ёлки", CategoryKind::Expense),
        cat("home", "Жильё", CategoryKind::Expense),
        cat("cafe", "Кафе", CategoryKind::Expense, "food"),
        cat("bakery", "Булочная", CategoryKind::Expense, "food"),
        cat("coffee", "Кофейни", CategoryKind::Expense, "cafe"),
        cat("salary", "Зарплата", CategoryKind::Income),
        cat("none", "Без категории", CategoryKind::System),
    };
    d.usage["food"] = usage(1, -10000, insights::localMidnight({2026, 12, 1}));
    d.usage["cafe"] = usage(2, -20000, insights::localMidnight({2026, 12, 5}));
    d.usage["coffee"] = usage(1, -5000, insights::localMidnight({2025, 3, 8}));
    d.usage["car"] = usage(1, -65000, insights::localMidnight({2026, 11, 2}));
    d.usage["salary"] = usage(1, 1'000'000, insights::localMidnight({2026, 12, 10}));
    return d;
}

class CategoriesViewTest : public ::testing::Test {
  protected:
    void SetUp() override { i18n::setLanguage(i18n::Language::Ru); }
    void TearDown() override { i18n::setLanguage(i18n::Language::Ru); }
};

TEST_F(CategoriesViewTest, ThreeGroupsSortedByRussianCollationAtEveryDepth) {
    const auto view = buildCategoriesView(sample(), "", categoriesDefaultPeriod(), kNow);
    ASSERT_EQ(view.groups.size(), 3u);
    EXPECT_EQ(view.groups[0].kind, CategoryKind::Expense);
    EXPECT_EQ(view.groups[1].kind, CategoryKind::Income);
    EXPECT_EQ(view.groups[2].kind, CategoryKind::Transfer);
    const auto& expense = view.groups[0].roots;
    EXPECT_THAT(names(expense), ElementsAre("Авто", "Еда", "Ёлки", "Жильё"));
    EXPECT_THAT(names(expense[1].children), ElementsAre("Булочная", "Кафе"));
    EXPECT_THAT(names(expense[1].children[1].children), ElementsAre("Кофейни"));
}

TEST_F(CategoriesViewTest, ParentsAddTheirDescendantsAndSharesRoundToWholePercent) {
    const auto view = buildCategoriesView(sample(), "", categoriesDefaultPeriod(), kNow);
    const auto& food = view.groups[0].roots[1];
    EXPECT_EQ(food.count, 4);
    EXPECT_EQ(food.sumMinor, 35000);
    EXPECT_EQ(food.countText, "4 операции");
    EXPECT_EQ(food.sumText, "350,00 ₽");
    // Group total 1000,00: 350 → 35 %, 650 → 65 %, 250 → 25 %.
    EXPECT_EQ(food.share, 35);
    EXPECT_EQ(food.shareText, "35 %");
    EXPECT_EQ(view.groups[0].roots[0].share, 65);
    EXPECT_EQ(food.children[1].share, 25);
    EXPECT_EQ(food.children[1].countText, "3 операции");
    // The latest day of the subtree; a day of another year carries the year.
    EXPECT_EQ(food.lastUsedText, "5 декабря");
    EXPECT_EQ(food.children[1].children[0].lastUsedText, "8 марта 2025");
    EXPECT_EQ(view.groups[0].roots[2].lastUsedText, "");
    EXPECT_EQ(view.groups[0].roots[2].countText, "0 операций");
}

TEST(SharePercent, NearestWholePercentAndZeroTotal) {
    EXPECT_EQ(sharePercent(1, 3), 33);
    EXPECT_EQ(sharePercent(2, 3), 67);
    EXPECT_EQ(sharePercent(-1, 8), 13);  // 12.5 rounds up
    EXPECT_EQ(sharePercent(5, 0), 0);
    EXPECT_EQ(sharePercent(INT64_MIN, INT64_MIN), 100);
}

TEST_F(CategoriesViewTest, HeadersSubtitleAndEmptyTexts) {
    const auto view = buildCategoriesView(sample(), "", categoriesDefaultPeriod(), kNow);
    EXPECT_EQ(view.groups[0].title, "Расходы · 4");
    // The header's sum is all time (twice the period in the sample).
    EXPECT_EQ(view.groups[0].summary, "4 категории · 2 000,00 ₽");
    EXPECT_EQ(view.groups[2].summary, "0 категорий");
    EXPECT_EQ(view.groups[2].emptyText,
              "Пока нет категорий типа «переводы». Нажмите «Категория» в шапке, чтобы "
              "добавить.");
    // Top-level expense and income, their sub-categories at any depth; system left out.
    EXPECT_EQ(view.subtitle, "5 категорий, 3 подкатегории · декабрь");

    i18n::setLanguage(i18n::Language::En);
    const auto en = buildCategoriesView(sample(), "", categoriesDefaultPeriod(), kNow);
    EXPECT_EQ(en.groups[0].title, "Expenses · 4");
    EXPECT_EQ(en.groups[0].roots[1].countText, "4 operations");
    EXPECT_EQ(en.subtitle.substr(0, 29), "5 categories, 3 subcategories");
}

TEST_F(CategoriesViewTest, SearchKeepsParentsOfMatchesAndSaysSoInEmptyGroups) {
    const auto view = buildCategoriesView(sample(), "  кофе ", categoriesDefaultPeriod(), kNow);
    const auto& expense = view.groups[0].roots;
    ASSERT_THAT(names(expense), ElementsAre("Еда"));
    ASSERT_THAT(names(expense[0].children), ElementsAre("Кафе"));
    EXPECT_THAT(names(expense[0].children[0].children), ElementsAre("Кофейни"));
    // Figures of a kept parent stay those of its whole subtree.
    EXPECT_EQ(expense[0].count, 4);
    EXPECT_TRUE(view.groups[1].roots.empty());
    EXPECT_EQ(view.groups[1].emptyText, "По запросу «кофе» в этой группе ничего не найдено.");
}

TEST_F(CategoriesViewTest, SubCategoriesShowTheirParentsColour) {
    auto data = sample();
    data.categories[0].color = "amber";
    data.categories[4].color = "sky";
    const auto view = buildCategoriesView(data, "", categoriesDefaultPeriod(), kNow);
    const auto& food = view.groups[0].roots[1];
    EXPECT_EQ(food.color, "amber");
    EXPECT_EQ(food.children[1].color, "amber");
    EXPECT_EQ(food.children[1].children[0].color, "amber");
    EXPECT_EQ(view.groups[0].roots[0].color, "terracotta");
    EXPECT_EQ(view.groups[1].roots[0].color, "olive");
}

}  // namespace
}  // namespace zorvik::appcore
