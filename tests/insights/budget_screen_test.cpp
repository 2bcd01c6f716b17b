/*
 * Tests the budgets screen model. row() makes one BudgetProgress through computeBudgetProgress,
 * and budgetsScreen turns rows, today's date and a currency into a title, subtitle, totals, a hero
 * bar, three tiles and two sections (categories, then counterparties). The drawer tests cover
 * checkBudgetDrawer's validation order, the preview texts and choice lists that omit targets other
 * budgets already use. Further tests show totals past the int64 range reported as out of range,
 * and all texts following the interface language. Amounts are in minor units, so 1'000'000 reads
 * as 10 000,00 ₽.
 */
#include "insights/budget_screen.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "i18n/translator.h"

namespace zorvik::ledger {
namespace {

// Builds a one-budget progress row. A category and a counterparty both named by id exist, and the
// same spent is given under id in both spent maps, so the row resolves whichever type is asked
// for.
BudgetProgress row(const std::string& id, BudgetTargetType type, std::int64_t spent,
                   std::int64_t cap) {
    // Fields are positional: id, type, category id, counterparty id, cap in minor units, currency.
    BudgetTarget target{id, type, std::nullopt, std::nullopt, cap, "RUB"};
    (type == BudgetTargetType::Category ? target.categoryId : target.counterpartyId) = id;
    Category c;
    c.id = id;
    c.name = id;
    Counterparty cp;
    cp.id = id;
    cp.name = id;
    // at(0) throws if no row was produced.
    auto rows = computeBudgetProgress({target}, {c}, {cp}, {{id, spent}}, {{id, spent}});
    return rows.at(0);
}

TEST(BudgetsScreen, HeroTilesAndSectionsOfAnOverspentMonth) {
    const std::vector<BudgetProgress> rows = {
        row("Еда", BudgetTargetType::Category, 1'100'000, 1'000'000),
        row("Транспорт", BudgetTargetType::Category, 100'000, 500'000),
    };
    // In December 2026 (31 days) on the 14th, daysLeft is 31 − 14 = 17. The other cases agree: the
    // 29th gives 2, and the 31st gives 0.
    const BudgetsScreen s = budgetsScreen(rows, {2026, 12, 14}, "RUB");
    EXPECT_EQ(s.title, "Бюджеты");
    EXPECT_EQ(s.subtitle, "декабрь 2026 · 2 бюджета");
    // Caps 1 000 000 + 500 000 and spent 1 100 000 + 100 000. 12 000 of 15 000 is 80%.
    EXPECT_EQ(s.totals.capMinor, 1'500'000);
    EXPECT_EQ(s.totals.spentMinor, 1'200'000);
    EXPECT_EQ(s.totals.daysLeft, 17);

    EXPECT_EQ(s.hero.title, "Общий лимит");
    EXPECT_EQ(s.hero.usedText, "80%");
    EXPECT_EQ(s.hero.amountsText, "12 000,00 ₽ / 15 000,00 ₽");
    EXPECT_EQ(s.hero.remainingText, "осталось 3 000,00 ₽");
    // The hero tone follows the totals, so it stays Normal at 80% although one row is overspent.
    EXPECT_EQ(s.hero.tone, BudgetBarTone::Normal);

    EXPECT_EQ(s.tiles[0].title, "Лимит на месяц");
    EXPECT_EQ(s.tiles[0].value, "15 000,00 ₽");
    // 2 takes the Russian few form of the word.
    EXPECT_EQ(s.tiles[0].hint, "2 бюджета");
    EXPECT_EQ(s.tiles[1].hint, "80% от лимита");
    EXPECT_EQ(s.tiles[2].value, "3 000,00 ₽");
    EXPECT_EQ(s.tiles[2].hint, "на 17 дней");

    EXPECT_EQ(s.sections[0].title, "По категориям · 2");
    EXPECT_EQ(s.sections[0].summary, "2 бюджета · 12 000,00 ₽ / 15 000,00 ₽");
    // The counterparty section is present even when it has no rows, and it carries an empty-state
    // text.
    EXPECT_EQ(s.sections[1].title, "По контрагентам · 0");
    EXPECT_EQ(s.sections[1].summary, "нет бюджетов");
    EXPECT_EQ(s.sections[1].emptyText,
              "Нет ни одного бюджета по контрагентам. Лимит можно задать, например, для "
              "конкретного магазина или поставщика.");
    // Rows keep their input order. The first is over by 1 100 000 − 1 000 000 = 100 000 minor
    // units.
    EXPECT_EQ(budgetStateText(s.sections[0].rows[0]), "перерасход 1 000,00 ₽");
    EXPECT_EQ(budgetStateText(s.sections[0].rows[1]), "по плану");
}

TEST(BudgetsScreen, HeroToneAndTileHintsAtTheLimits) {
    struct Case {
        std::int64_t spent;
        std::int64_t cap;
        LocalDate today;
        BudgetBarTone tone;
        std::string remaining;
        std::string spentHint;
        std::string leftHint;
        int bar;
    };
    // Cases: 110% is Over with the bar capped at 100. 90% is Warning, while 80% above stayed
    // Normal. A zero cap with spending is Over with the percentage hint "—" and bar 0. 28 February
    // has 0 days left in 2026 (month closed) but 1 in leap 2024.
    const std::vector<Case> cases = {
        {1'100'000,
         1'000'000,
         {2026, 2, 28},
         BudgetBarTone::Over,
         "перерасход 1 000,00 ₽",
         "110% от лимита",
         "месяц закрыт",
         100},
        {900'000,
         1'000'000,
         {2024, 2, 28},
         BudgetBarTone::Warning,
         "осталось 1 000,00 ₽",
         "90% от лимита",
         "на 1 день",
         90},
        {0,
         1'000'000,
         {2026, 12, 29},
         BudgetBarTone::Normal,
         "осталось 10 000,00 ₽",
         "0% от лимита",
         "на 2 дня",
         0},
        {500,
         0,
         {2026, 12, 10},
         BudgetBarTone::Over,
         "перерасход 5,00 ₽",
         "—",
         "на 21 день",
         0},
    };
    for (const Case& c : cases) {
        const auto s = budgetsScreen({row("x", BudgetTargetType::Counterparty, c.spent, c.cap)},
                                     c.today, "RUB");
        EXPECT_EQ(s.hero.tone, c.tone) << c.spent;
        EXPECT_EQ(s.hero.remainingText, c.remaining);
        EXPECT_EQ(s.hero.barPct, c.bar);
        EXPECT_EQ(s.tiles[1].hint, c.spentHint);
        EXPECT_EQ(s.tiles[2].hint, c.leftHint);
        // When spent exceeds the cap, the remaining tile reads zero rather than a negative sum.
        // Otherwise the value is compared with itself.
        EXPECT_EQ(s.tiles[2].value, c.spent > c.cap ? "0,00 ₽" : s.tiles[2].value);
        // rfind at position 0 tests a prefix, and the single budget takes the singular form.
        EXPECT_EQ(s.sections[1].summary.rfind("1 бюджет · ", 0), 0u) << s.sections[1].summary;
    }
    // No rows still yield a subtitle, with 0 in the many form.
    EXPECT_EQ(budgetsScreen({}, {2026, 12, 1}, "RUB").subtitle, "декабрь 2026 · 0 бюджетов");
}

TEST(BudgetDrawer, AmountAndTargetAreCheckedInTheDrawersOrder) {
    struct Case {
        std::string amount;
        bool targetChosen;
        std::optional<std::string> error;
        std::optional<std::string> blocked;
    };
    // Order of checks: a blank amount (whitespace counts as blank) wins over a missing target.
    // Next comes an unparseable amount, then a non-positive one, and only then the target. A
    // save-blocked reason is set only for a blank amount or a missing target, while parse and sign
    // errors set only error.
    const std::vector<Case> cases = {
        {"", true, "Укажите сумму лимита", "Укажите сумму"},
        {"  ", false, "Укажите сумму лимита", "Укажите сумму"},
        {"12,3,4", true, "Не удалось разобрать сумму.", std::nullopt},
        {"0", true, "Лимит должен быть больше нуля", std::nullopt},
        {"-5", true, "Лимит должен быть больше нуля", std::nullopt},
        {"10 000,00", false, "Выберите категорию", "Выберите категорию"},
        {"10 000,00", true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto check = checkBudgetDrawer(c.amount, BudgetTargetType::Category, c.targetChosen);
        EXPECT_EQ(check.error, c.error) << c.amount;
        EXPECT_EQ(check.saveBlockedReason, c.blocked) << c.amount;
    }
    // The target message depends on the type. "10 000" parses to whole roubles × 100 = 1 000 000
    // minor units, with spaces as group separators.
    EXPECT_EQ(checkBudgetDrawer("10 000", BudgetTargetType::Counterparty, false).error,
              "Выберите контрагента");
    EXPECT_EQ(checkBudgetDrawer("10 000", BudgetTargetType::Category, true).limitMinor, 1'000'000);

    // Without a name or amount the preview uses the default title and 0,00 ₽.
    EXPECT_EQ(budgetDrawerPreview(std::nullopt, std::nullopt, "RUB").title, "Новый бюджет");
    EXPECT_EQ(budgetDrawerPreview(std::nullopt, std::nullopt, "RUB").limitText,
              "Лимит на месяц · 0,00 ₽");
    EXPECT_EQ(budgetDrawerPreview(std::string("Еда"), 1'000'000, "RUB").limitText,
              "Лимит на месяц · 10 000,00 ₽");
}

TEST(BudgetDrawer, ChoicesLeaveOutTargetsOfOtherBudgets) {
    auto category = [](std::string id, CategoryKind kind) {
        Category c;
        c.id = std::move(id);
        c.kind = kind;
        return c;
    };
    // salary is an income category, so it never appears among budget choices.
    const std::vector<Category> categories = {
        category("food", CategoryKind::Expense), category("car", CategoryKind::Expense),
        category("salary", CategoryKind::Income), category("fun", CategoryKind::Expense)};
    Counterparty shop;
    shop.id = "shop";
    Counterparty cafe;
    cafe.id = "cafe";
    Budget onFood;
    onFood.id = "b1";
    onFood.subject = BudgetSubject::category("food");
    Budget onCar;
    onCar.id = "b2";
    onCar.subject = BudgetSubject::category("car");
    Budget onShop;
    onShop.id = "b3";
    onShop.subject = BudgetSubject::counterparty("shop");

    auto ids = [](const auto& list) {
        std::vector<std::string> out;
        for (const auto& x : list) {
            out.push_back(x.id);
        }
        return out;
    };
    auto fresh =
        budgetDrawerChoices({onFood, onCar, onShop}, categories, {shop, cafe}, std::nullopt);
    // food and car have budgets and salary is income, leaving only fun. Likewise shop is taken,
    // leaving cafe.
    EXPECT_EQ(ids(fresh.categories), (std::vector<std::string>{"fun"}));
    EXPECT_EQ(ids(fresh.counterparties), (std::vector<std::string>{"cafe"}));
    auto editing =
        budgetDrawerChoices({onFood, onCar, onShop}, categories, {shop, cafe}, std::string("b2"));
    // When editing budget b2, its own category car is offered again, in the order of the input
    // list.
    EXPECT_EQ(ids(editing.categories), (std::vector<std::string>{"car", "fun"}));
}

// Figures at the edge of the int64 range: each is either exact or said to be beyond the
// range, never the nearest number passed off as the result.
TEST(BudgetsScreen, FiguresBeyondTheRangeAreSaidToBeSoNotShown) {
    // kMax is 9 223 372 036 854 775 807.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const std::string beyond = "вне допустимого диапазона сумм";

    // One budget at the limit: remaining is exactly cap − spent.
    const BudgetProgress atLimit = row("Дом", BudgetTargetType::Category, 250, kMax);
    EXPECT_TRUE(atLimit.figuresFit);
    EXPECT_EQ(atLimit.remainingMinor, kMax - 250);
    const BudgetsScreen one = budgetsScreen({atLimit}, {2026, 12, 14}, "RUB");
    EXPECT_TRUE(one.totals.figuresFit);
    EXPECT_EQ(one.totals.remainingMinor, kMax - 250);
    // kMax − 250 = 9 223 372 036 854 775 557 minor units, shown exactly with grouping.
    EXPECT_EQ(one.hero.remainingText, "осталось 92 233 720 368 547 755,57 ₽");

    // Two such caps add up past the range: no total is shown as a number.
    const BudgetsScreen two = budgetsScreen(
        {atLimit, row("Сад", BudgetTargetType::Category, 900, kMax - 10)}, {2026, 12, 14}, "RUB");
    // kMax + (kMax − 10) does not fit in int64. Every total text switches to the out-of-range
    // phrase, while the one-budget figures above stayed exact.
    EXPECT_FALSE(two.totals.figuresFit);
    EXPECT_EQ(two.hero.amountsText, beyond + " / " + beyond);
    EXPECT_EQ(two.hero.remainingText, "осталось " + beyond);
    EXPECT_EQ(two.tiles[0].value, beyond);
    EXPECT_EQ(two.tiles[2].value, beyond);
    EXPECT_EQ(two.sections[0].summary, "2 бюджета · " + beyond + " / " + beyond);

    // A spent that could not be read within the range (a stored book past the amount
    // bound): the row says so instead of showing the nearest number.
    BudgetTarget target{"b", BudgetTargetType::Counterparty, std::nullopt, "shop", 10'000, "RUB"};
    Counterparty shop;
    shop.id = "shop";
    shop.name = "Магазин";
    // BudgetSpent holds __int128 values, so a spent of kMax + 5 can be passed in.
    const BudgetSpent huge{{"shop", static_cast<__int128>(kMax) + 5}};
    // No categories are given, and only the last spent map carries the amount.
    const auto rows = computeBudgetProgress({target}, {}, {shop}, {}, huge);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].figuresFit);
    EXPECT_EQ(rows[0].state, BudgetState::Over);
    // Despite the unrepresentable spent, the state is Over, the percentage is reported as 120, and
    // the cap of 10 000 minor units still prints as 100,00 ₽.
    EXPECT_EQ(rows[0].pct, 120);
    EXPECT_EQ(budgetAmountsText(rows[0]), beyond + " / 100,00 ₽");
    EXPECT_EQ(budgetStateText(rows[0]), "перерасход " + beyond);
    // One row that does not fit makes the screen totals not fit either.
    EXPECT_FALSE(budgetsScreen(rows, {2026, 12, 14}, "RUB").totals.figuresFit);
}

// The same figures in English: every text comes from the catalogue of the interface
// language, with English plural forms.
TEST(BudgetsScreen, TextsFollowTheInterfaceLanguage) {
    const std::vector<BudgetProgress> rows = {
        row("Food", BudgetTargetType::Category, 1'100'000, 1'000'000),
    };
    // Texts are computed while English is set. Russian is restored before any check, because the
    // other tests expect Russian.
    i18n::setLanguage(i18n::Language::En);
    const BudgetsScreen s = budgetsScreen(rows, {2026, 12, 31}, "RUB");
    const std::string over = budgetStateText(s.sections[0].rows[0]);
    const BudgetDrawerCheck check = checkBudgetDrawer("", BudgetTargetType::Counterparty, false);
    i18n::setLanguage(i18n::Language::Ru);
    EXPECT_EQ(s.title, "Budgets");
    EXPECT_EQ(s.subtitle, "December 2026 · 1 budget");
    // Money keeps the space grouping and decimal comma in English too. Only the words change.
    EXPECT_EQ(s.hero.remainingText, "over by 1 000,00 ₽");
    // On 31 December no days are left, so the month is closed.
    EXPECT_EQ(s.tiles[2].hint, "month closed");
    EXPECT_EQ(s.sections[0].summary, "1 budget · 11 000,00 ₽ / 10 000,00 ₽");
    EXPECT_EQ(s.sections[1].summary, "no budgets");
    EXPECT_EQ(over, "over by 1 000,00 ₽");
    EXPECT_EQ(check.saveBlockedReason, "Enter an amount");
    EXPECT_EQ(check.error, "Enter the limit amount");
}

}  // namespace
}  // namespace zorvik::ledger
