/*
 * Builds the categories screen model from hand-made data and checks its tree, its figures and its
 * texts. sample() supplies a three-level expense tree under Еда, more expense roots, an income and
 * a system category, plus per-category counts, signed sums and last-use days. Each test passes the
 * data, a search string, the default period and a fixed now to buildCategoriesView. That call
 * groups roots by kind, rolls descendants' figures into their parents and computes shares against
 * the group total in the book's currency. It also formats counts, sums and dates in the current
 * language.
 */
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

// Every category belongs to book 'b'; parent, when given, is the id of another category.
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

// n operations of one category in the period with a signed net sum in `currency`.
void use(CategoriesData& d, const std::string& id, std::int64_t n, std::int64_t sum,
         std::int64_t lastUsed, const std::string& currency = "RUB") {
    d.sums.push_back({id, currency, n, sum});
    d.usage[id].lastUsedAt = lastUsed;
}

std::vector<std::string> names(const std::vector<CategoryRowView>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        out.push_back(r.name);
    }
    return out;
}

// Noon of the test day in local time, well away from either end of the day.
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
    use(d, "food", 1, -10000, insights::localMidnight({2026, 12, 1}));
    use(d, "cafe", 2, -20000, insights::localMidnight({2026, 12, 5}));
    // Coffee was last used in an earlier year, so its date text carries the year, while its sum
    // still counts in the figures.
    use(d, "coffee", 1, -5000, insights::localMidnight({2025, 3, 8}));
    use(d, "car", 1, -65000, insights::localMidnight({2026, 11, 2}));
    use(d, "salary", 1, 1'000'000, insights::localMidnight({2026, 12, 10}));
    return d;
}

class CategoriesViewTest : public ::testing::Test {
  protected:
    void SetUp() override { i18n::setLanguage(i18n::Language::Ru); }
    void TearDown() override { i18n::setLanguage(i18n::Language::Ru); }
};

TEST_F(CategoriesViewTest, ThreeGroupsSortedByRussianCollationAtEveryDepth) {
    const auto view = buildCategoriesView(sample(), "", categoriesDefaultPeriod(), kNow);
    // Transfer gets a group although no category has that kind, and the system category gets none.
    ASSERT_EQ(view.groups.size(), 3u);
    EXPECT_EQ(view.groups[0].kind, CategoryKind::Expense);
    EXPECT_EQ(view.groups[1].kind, CategoryKind::Income);
    EXPECT_EQ(view.groups[2].kind, CategoryKind::Transfer);
    const auto& expense = view.groups[0].roots;
    // Ёлки sits between Еда and Жильё under Russian collation; plain code-point order would put Ё
    // before А.
    EXPECT_THAT(names(expense), ElementsAre("Авто", "Еда", "Ёлки", "Жильё"));
    EXPECT_THAT(names(expense[1].children), ElementsAre("Булочная", "Кафе"));
    EXPECT_THAT(names(expense[1].children[1].children), ElementsAre("Кофейни"));
}

TEST_F(CategoriesViewTest, ParentsAddTheirDescendantsAndSharesRoundToWholePercent) {
    const auto view = buildCategoriesView(sample(), "", categoriesDefaultPeriod(), kNow);
    const auto& food = view.groups[0].roots[1];
    // Counts add over the subtree, 1 + 2 + 1 = 4, and the negative expense sums 100 + 200 + 50 are
    // shown as a positive 35 000.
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
    // A category without usage gets an empty date and a zero count.
    EXPECT_EQ(view.groups[0].roots[2].lastUsedText, "");
    EXPECT_EQ(view.groups[0].roots[2].countText, "0 операций");
}

TEST(SharePercent, NearestWholePercentAndZeroTotal) {
    // 1/3 is 33.3 and rounds down, 2/3 is 66.7 and rounds up; the sign of the part is ignored, and
    // a zero total gives 0 instead of dividing.
    EXPECT_EQ(sharePercent(1, 3), 33);
    EXPECT_EQ(sharePercent(2, 3), 67);
    EXPECT_EQ(sharePercent(-1, 8), 13);  // 12.5 rounds up
    EXPECT_EQ(sharePercent(5, 0), 0);
    EXPECT_EQ(sharePercent(INT64_MIN, INT64_MIN), 100);
}

TEST_F(CategoriesViewTest, HeadersSubtitleAndEmptyTexts) {
    const auto view = buildCategoriesView(sample(), "", categoriesDefaultPeriod(), kNow);
    // The title counts the four expense roots; the subtitle below counts 4 expense roots plus
    // Зарплата as 5, and Кафе, Булочная and Кофейни as 3 subcategories.
    EXPECT_EQ(view.groups[0].title, "Расходы · 4");
    // The header's sum is the period's, as every figure of the screen.
    EXPECT_EQ(view.groups[0].summary, "4 категории · 1 000,00 ₽");
    EXPECT_EQ(view.groups[2].summary, "0 категорий");
    EXPECT_EQ(view.groups[2].emptyText,
              "Пока нет категорий типа «переводы». Нажмите «Категория» в шапке, чтобы "
              "добавить.");
    // Top-level expense and income, their sub-categories at any depth; system left out.
    EXPECT_EQ(view.subtitle, "5 категорий, 3 подкатегории · декабрь");

    // The same data in English; only the first 29 characters are compared, which leaves out the
    // month part.
    i18n::setLanguage(i18n::Language::En);
    const auto en = buildCategoriesView(sample(), "", categoriesDefaultPeriod(), kNow);
    EXPECT_EQ(en.groups[0].title, "Expenses · 4");
    EXPECT_EQ(en.groups[0].roots[1].countText, "4 operations");
    EXPECT_EQ(en.subtitle.substr(0, 29), "5 categories, 3 subcategories");
}

TEST_F(CategoriesViewTest, SearchKeepsParentsOfMatchesAndSaysSoInEmptyGroups) {
    // The query is trimmed and matched regardless of case, since 'кофе' finds Кофейни.
    const auto view = buildCategoriesView(sample(), "  кофе ", categoriesDefaultPeriod(), kNow);
    const auto& expense = view.groups[0].roots;
    ASSERT_THAT(names(expense), ElementsAre("Еда"));
    ASSERT_THAT(names(expense[0].children), ElementsAre("Кафе"));
    EXPECT_THAT(names(expense[0].children[0].children), ElementsAre("Кофейни"));
    // Figures of a kept parent stay those of its whole subtree.
    EXPECT_EQ(expense[0].count, 4);
    // Income has no match, so its roots are empty and its empty text quotes the trimmed query.
    EXPECT_TRUE(view.groups[1].roots.empty());
    EXPECT_EQ(view.groups[1].emptyText, "По запросу «кофе» в этой группе ничего не найдено.");
}

TEST_F(CategoriesViewTest, CurrenciesAreShownApartAndNeverAdded) {
    auto data = sample();
    use(data, "car", 1, -1829, insights::localMidnight({2026, 12, 2}), "USD");
    use(data, "home", 2, -30000, insights::localMidnight({2026, 12, 3}), "EUR");
    const auto view = buildCategoriesView(data, "", categoriesDefaultPeriod(), kNow);
    // Counts add across currencies, 1 + 1 = 2, while sumMinor keeps only the roubles.
    const auto& car = view.groups[0].roots[0];
    EXPECT_EQ(car.sumText, "650,00 ₽ · 18,29 $");
    EXPECT_EQ(car.sumMinor, 65000);
    EXPECT_EQ(car.count, 2);
    // A category spending only in another currency shows that currency, no rouble sum.
    EXPECT_EQ(view.groups[0].roots[3].sumText, "300,00 €");
    // Shares are of the book's currency: the dollars and euros do not dilute them.
    EXPECT_EQ(car.share, 65);
    EXPECT_EQ(view.groups[0].summary,
              "4 категории · 1 000,00 ₽ · 300,00 € · 18,29 $");
}

TEST_F(CategoriesViewTest, SharesFollowTheDonutRuleAndSearchKeepsParentFigures) {
    auto data = sample();
    // Refunds above spending leave a category out of the expense figures, as the donut does.
    use(data, "tree", 1, 40000, insights::localMidnight({2026, 12, 6}));
    // A match deep down must not change its parent's figures.
    use(data, "bakery", 1, -15000, insights::localMidnight({2026, 12, 7}));
    const auto view = buildCategoriesView(data, "", categoriesDefaultPeriod(), kNow);
    const auto& expense = view.groups[0];
    // Ёлки nets +400,00 of refunds, so its expense sum is clipped to 0 while its operation still
    // counts.
    EXPECT_EQ(expense.roots[2].sumMinor, 0);
    EXPECT_EQ(expense.roots[2].count, 1);
    // Group 1 150,00 (the refund is not subtracted): Авто 650 → 57 %, Еда 500 → 43 %.
    EXPECT_EQ(expense.summary, "4 категории · 1 150,00 ₽");
    EXPECT_EQ(expense.roots[0].share, 57);
    EXPECT_EQ(expense.roots[1].share, 43);

    const auto found = buildCategoriesView(data, "коф", categoriesDefaultPeriod(), kNow);
    const auto& food = found.groups[0].roots[0];
    ASSERT_EQ(food.name, "Еда");
    ASSERT_EQ(food.children.size(), 1u);  // Булочная is hidden, still counted
    // 35 000 + 15 000 from the hidden Булочная gives 50 000, and the count 4 + 1 gives 5.
    EXPECT_EQ(food.sumMinor, 50000);
    EXPECT_EQ(food.count, 5);
    EXPECT_EQ(food.share, 43);
}

TEST_F(CategoriesViewTest, CountsAreGroupedInThrees) {
    auto data = sample();
    // 120 000 operations check both the thousands grouping and the plural form used for large
    // counts.
    use(data, "home", 120000, -100, insights::localMidnight({2026, 12, 3}));
    const auto view = buildCategoriesView(data, "", categoriesDefaultPeriod(), kNow);
    EXPECT_EQ(view.groups[0].roots[3].countText, "120 000 операций");
}

TEST_F(CategoriesViewTest, SubCategoriesShowTheirParentsColour) {
    auto data = sample();
    // Index 0 is Еда and index 4 is Кафе; Кафе's own colour gives way to its root's, as the checks
    // below show.
    data.categories[0].color = "amber";
    data.categories[4].color = "sky";
    const auto view = buildCategoriesView(data, "", categoriesDefaultPeriod(), kNow);
    const auto& food = view.groups[0].roots[1];
    EXPECT_EQ(food.color, "amber");
    EXPECT_EQ(food.children[1].color, "amber");
    EXPECT_EQ(food.children[1].children[0].color, "amber");
    // Roots without a colour still get one: terracotta for Авто in expenses, olive for Зарплата in
    // income.
    EXPECT_EQ(view.groups[0].roots[0].color, "terracotta");
    EXPECT_EQ(view.groups[1].roots[0].color, "olive");
}

}  // namespace
}  // namespace zorvik::appcore
