/*
 * Tests budgets end to end: creating, updating, saving, deleting and resolving them, and turning
 * spending into progress rows and screen text. BudgetFixture adds a November range and two readers
 * of the sync_event log to LedgerBook, whose ctx() moves the test clock forward before every
 * write. Most tests write operations through the card, then call loadBudgetProgress or
 * readBudgetSpending on the database. Two call computeBudgetProgress directly with hand-made
 * spending to pin down the percentage and ordering rules. Writes are checked by the events they
 * leave, and refusals by the absence of any new event.
 */
#include "ledger/budget.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "insights/budget_screen.h"
#include "ledger/budget_support.h"
#include "ledger/local_month.h"

namespace zorvik::ledger {
namespace {

// One day in milliseconds, 24 × 60 × 60 × 1000; every timestamp in these tests is in Unix
// milliseconds.
constexpr std::int64_t kDay = 86'400'000;
// November 2023 in UTC: the clock of TestDb stands on the 14th.
constexpr std::int64_t kNov1 = 1'698'796'800'000;
// Serves as the exclusive end of november, so an operation stamped exactly here falls outside that
// month.
constexpr std::int64_t kDec1 = 1'701'388'800'000;
// Midnight UTC on 14 November, 13 days after kNov1, well inside the month both in UTC and in
// Moscow time.
constexpr std::int64_t kMidNov = kNov1 + 13 * kDay;

// Each test gets a fresh LedgerBook, with its UTC zone and rouble card, through the gtest fixture.
struct BudgetFixture : ::testing::Test, test::LedgerBook {
    TimeRange november{kNov1, kDec1};

    // Looks the category up by name among the book's live categories, so a misspelt name records a
    // test failure and passes an empty id on.
    Budget categoryBudget(const std::string& name, std::int64_t limit) {
        return createBudget(t.db, ctx(),
                            {bookId, BudgetSubject::category(category(name)), limit, "RUB"});
    }

    // Counts logged sync events for one table and operation, e.g. events("budget", "delete").
    std::int64_t events(const std::string& table, const std::string& op) {
        return count("SELECT count(*) FROM sync_event WHERE table_name = ? AND op = ?",
                     {table, op});
    }

    // Returns the payload of the newest event for a row, where the highest seq wins, parsed from
    // its text column.
    Json lastPayload(const std::string& rowId) {
        auto row = t.db.get(
            "SELECT payload FROM sync_event WHERE row_id = ? ORDER BY seq DESC LIMIT 1", {rowId});
        return Json::parse(host::asText(row->at(0)));
    }
};

TEST_F(BudgetFixture, FoodBudgetAddsItsSubcategoriesAndShowsTheOverspend) {
    const Budget food = categoryBudget("Еда", 1'000'000);
    operation(-600'000, kMidNov, category("Продукты"));
    operation(-500'000, kMidNov + 1000, category("Кафе и рестораны"));
    // Outside the month, and another branch of the tree: neither counts.
    operation(-90'000, kDec1, category("Продукты"));
    operation(-70'000, kMidNov, category("Транспорт"));

    // There is only one budget, so there is one row; the December and Транспорт operations are
    // left out of it.
    auto rows = loadBudgetProgress(t.db, bookId, november);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].target.id, food.id);
    EXPECT_EQ(rows[0].targetName, "Еда");
    // 600,000 + 500,000 from the two subcategories of Еда.
    EXPECT_EQ(rows[0].spentMinor, 1'100'000);
    EXPECT_EQ(rows[0].capMinor, 1'000'000);
    EXPECT_EQ(rows[0].remainingMinor, -100'000);
    // 1,100,000 × 100 / 1,000,000 = 110. barPct stops at 100 so the bar never overflows, while
    // remaining goes 100,000 below zero.
    EXPECT_EQ(rows[0].pct, 110);
    EXPECT_EQ(rows[0].barPct, 100);
    EXPECT_EQ(rows[0].state, BudgetState::Over);
    EXPECT_EQ(budgetAmountsText(rows[0].spentMinor, rows[0].capMinor, "RUB"),
              "11 000,00 ₽ / 10 000,00 ₽");
    // The overspend is the negative remaining shown as a positive amount: 100,000 minor units read
    // as 1 000,00 ₽.
    EXPECT_EQ(budgetStateText(rows[0]), "перерасход 1 000,00 ₽");

    // A refund larger than the month's groceries takes "Продукты" out of the figure; it
    // does not eat into what was spent in the café.
    operation(700'000, kMidNov + 2000, category("Продукты"));
    rows = loadBudgetProgress(t.db, bookId, november);
    // Groceries now net to 600,000 − 700,000 = −100,000. That counts as zero for the category
    // instead of being subtracted from the café's 500,000, and 50% of the cap is OnPlan.
    EXPECT_EQ(rows[0].spentMinor, 500'000);
    EXPECT_EQ(rows[0].pct, 50);
    EXPECT_EQ(rows[0].state, BudgetState::OnPlan);
}

TEST_F(BudgetFixture, SpendingFollowsTheLocalMonthAndSkipsPlannedOperations) {
    // Declared after the fixture's UTC zone, so it is destroyed first and restores TZ to UTC0
    // before the fixture's own teardown. MSK-3 is POSIX notation for three hours ahead of UTC.
    test::ScopedTimeZone moscow("MSK-3");
    const auto range = localMonthRange({2023, 12});
    // The local month starts at Moscow midnight, three hours before December begins in UTC.
    EXPECT_EQ(*range.fromAt, kDec1 - 3 * 3'600'000);
    const std::string shop = counterparty("Пятёрочка");
    categoryBudget("Продукты", 100'000);
    createBudget(t.db, ctx(), {bookId, BudgetSubject::counterparty(shop), 50'000, "RUB"});

    // 01:00 in Moscow on 1 December is still November in UTC.
    operation(-10'000, kDec1 - 2 * 3'600'000, category("Продукты"), shop);
    // This is 23:00 on 30 November in Moscow, before the local range, so it is left out even
    // though it falls on the same UTC day as the counted operation.
    operation(-20'000, kDec1 - 4 * 3'600'000, category("Продукты"), shop);  // November
    // Planned status also sets expectedAt in LedgerBook::operation, and planned operations are not
    // counted as spending.
    operation(-30'000, kDec1 + kDay, category("Продукты"), shop, "planned");
    // A counterparty's refund is left out rather than netted: its spent is its purchases.
    operation(5'000, kDec1 + kDay, category("Продукты"), shop);

    // Results are keyed first by currency, then by category or counterparty id.
    const BudgetSpending spending = readBudgetSpending(t.db, bookId, range, true, true);
    // Category spending nets the refund: 10,000 − 5,000 = 5,000.
    EXPECT_EQ(static_cast<std::int64_t>(spending.byCategory.at("RUB").at(category("Продукты"))),
              5'000);
    // Counterparty spending ignores the 5,000 refund and keeps the 10,000 purchase.
    EXPECT_EQ(static_cast<std::int64_t>(spending.byCounterparty.at("RUB").at(shop)), 10'000);
    auto rows = loadBudgetProgress(t.db, bookId, range);
    ASSERT_EQ(rows.size(), 2u);
    // Rows are sorted by spending, largest first. The counterparty's 10,000 comes before the
    // category's 5,000 even though its cap is the smaller one.
    EXPECT_EQ(rows[0].target.counterpartyId, shop);  // 100,00 before 50,00
    EXPECT_EQ(rows[0].targetName, "Пятёрочка");
    // A counterparty row carries no color, while a category row does.
    EXPECT_FALSE(rows[0].color);
    EXPECT_EQ(rows[1].spentMinor, 5'000);
    EXPECT_TRUE(rows[1].color);
}

TEST_F(BudgetFixture, EachBudgetCountsOnlyTheOperationsInItsOwnCurrency) {
    // A second card, in dollars, in the same book.
    const std::string dollars = createAccount(t.db, ctx(), {bookId, "Доллары", "card", "USD"}).id;
    const std::string shop = counterparty("Перекрёсток");
    const Budget inRoubles = categoryBudget("Еда", 20'000);
    const Budget inDollars =
        createBudget(t.db, ctx(), {bookId, BudgetSubject::counterparty(shop), 9'000, "USD"});
    // This rouble expense hits both targets: Продукты lies under Еда, and the shop is the
    // counterparty.
    operation(-7'000, kMidNov, category("Продукты"), shop);
    // Built by hand because LedgerBook::operation always books on the rouble card.
    NewTransaction usd;
    usd.bookId = bookId;
    usd.accountId = dollars;
    usd.kind = "expense";
    usd.amountMinor = -4'500;
    usd.occurredAt = kMidNov + 1000;
    usd.categoryId = category("Кафе и рестораны");
    usd.counterpartyId = shop;
    createTransaction(t.db, ctx(), usd);

    std::map<std::string, BudgetProgress> byId;
    for (auto& r : loadBudgetProgress(t.db, bookId, november)) {
        byId.emplace(r.target.id, r);
    }
    ASSERT_EQ(byId.size(), 2u);
    // Only the rouble expense counts for the rouble budget; the dollar café purchase is left out
    // even though it sits under Еда. 20,000 − 7,000 leaves 13,000.
    EXPECT_EQ(byId.at(inRoubles.id).spentMinor, 7'000);
    EXPECT_EQ(byId.at(inRoubles.id).remainingMinor, 13'000);
    // The dollar budget on the counterparty takes only the dollar expense, not the 7,000 roubles
    // spent at the same shop.
    EXPECT_EQ(byId.at(inDollars.id).spentMinor, 4'500);
    EXPECT_EQ(budgetAmountsText(byId.at(inDollars.id)), "45,00 $ / 90,00 $");

    // The screen adds up the rouble budgets; the dollar section sums in dollars.
    std::vector<BudgetProgress> rows;
    // The map is keyed by budget id, so the rows arrive in id order.
    for (const auto& [id, r] : byId) {
        rows.push_back(r);
    }
    // With RUB as the third argument, the rouble budgets make up the totals and the hero line, and
    // the dollar budget is summed separately in the second section.
    const BudgetsScreen s = budgetsScreen(rows, {2023, 11, 14}, "RUB");
    EXPECT_EQ(s.totals.capMinor, 20'000);
    EXPECT_EQ(s.totals.spentMinor, 7'000);
    EXPECT_EQ(s.hero.amountsText, "70,00 ₽ / 200,00 ₽");
    EXPECT_EQ(s.sections[0].summary, "1 бюджет · 70,00 ₽ / 200,00 ₽");
    EXPECT_EQ(s.sections[1].summary, "1 бюджет · 45,00 $ / 90,00 $");
}

TEST_F(BudgetFixture, ProgressRowsFollowThePercentageRules) {
    const std::vector<Category> categories = listCategories(t.db, bookId);
    struct Case {
        std::int64_t spent;
        std::int64_t cap;
        int pct;
        BudgetState state;
    };
    // Pct rounds to the nearest whole number: 8,949 gives 89.49 → 89, and 8,950 gives 89.5 → 90,
    // which is where Edge begins. State compares amounts, not pct, so 10,001 rounds to 100 but is
    // Over. Pct stops at 120 (50,000 would be 500), and a zero cap gives 0 and OnPlan.
    const std::vector<Case> cases = {
        {0, 10'000, 0, BudgetState::OnPlan},      {8'949, 10'000, 89, BudgetState::OnPlan},
        {8'950, 10'000, 90, BudgetState::Edge},   {10'000, 10'000, 100, BudgetState::Edge},
        {10'001, 10'000, 100, BudgetState::Over}, {50'000, 10'000, 120, BudgetState::Over},
        {5'000, 0, 0, BudgetState::OnPlan},
    };
    for (const Case& c : cases) {
        // Each case budgets the first listed category, whichever it is, and feeds its spending in
        // directly without going through the database.
        BudgetTarget target{"b",  BudgetTargetType::Category, categories[0].id, std::nullopt, c.cap,
                            "RUB"};
        auto rows =
            computeBudgetProgress({target}, categories, {}, {{categories[0].id, c.spent}}, {});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].pct, c.pct) << c.spent << " / " << c.cap;
        EXPECT_EQ(rows[0].state, c.state) << c.spent << " / " << c.cap;
        // The bar is the pct capped at 100, so 120 shows as a full bar.
        EXPECT_EQ(rows[0].barPct, std::min(100, c.pct));
    }
}

TEST_F(BudgetFixture, ProgressLeavesOutGoneTargetsAndSortsBySpending) {
    const std::vector<Category> categories = listCategories(t.db, bookId);
    const std::string food = category("Еда");
    const std::string transport = category("Транспорт");
    // c and d point at ids that exist nowhere, while b and e share the Еда category with different
    // caps.
    std::vector<BudgetTarget> budgets = {
        {"a", BudgetTargetType::Category, transport, std::nullopt, 100, "RUB"},
        {"b", BudgetTargetType::Category, food, std::nullopt, 100, "RUB"},
        {"c", BudgetTargetType::Category, "gone-category", std::nullopt, 100, "RUB"},
        {"d", BudgetTargetType::Counterparty, std::nullopt, "gone-counterparty", 100, "RUB"},
        {"e", BudgetTargetType::Category, food, std::nullopt, 50, "RUB"},
    };
    // Еда gets 30 through its subcategory Продукты and Транспорт gets 10. The missing targets
    // produce no rows, and both Еда budgets report the same 30.
    auto rows = computeBudgetProgress(budgets, categories, {},
                                      {{transport, 10}, {category("Продукты"), 30}}, {});
    std::vector<std::string> order;
    for (const auto& r : rows) {
        order.push_back(r.target.id);
    }
    // Equal spending: the larger cap first.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "e", "a"}));
}

TEST_F(BudgetFixture, CreateWritesTheBudgetAndItsTargetWithTheirEvents) {
    const Budget b = categoryBudget("Еда", 1'000'000);
    // Create fills in a monthly period and an empty name.
    EXPECT_EQ(b.period, "month");
    EXPECT_EQ(b.name, "");
    EXPECT_EQ(getBudget(t.db, b.id).subject, BudgetSubject::category(category("Еда")));

    // The budget row's payload leaves out the id and carries no target fields, because those live
    // in a separate target row.
    Json payload = lastPayload(b.id);
    EXPECT_FALSE(payload.contains("id"));
    EXPECT_EQ(payload["limit_minor"], 1'000'000);
    EXPECT_EQ(payload["rollover"], 0);
    EXPECT_EQ(payload["notify_at_pct"], 80);
    EXPECT_TRUE(payload["period_start"].is_null());
    EXPECT_FALSE(payload.contains("target_type"));
    // The target is a budget_category row that links the budget, the book and the category.
    Json target = lastPayload(b.targetRowId);
    EXPECT_EQ(target["budget_id"], b.id);
    EXPECT_EQ(target["book_id"], bookId);
    EXPECT_EQ(target["category_id"], category("Еда"));
    // Budget first, then its target, under consecutive numbers.
    EXPECT_EQ(
        count("SELECT count(*) FROM sync_event WHERE row_id IN (?, ?)", {b.id, b.targetRowId}), 2);
}

TEST_F(BudgetFixture, BadInputIsRefusedAndWritesNothing) {
    const std::string otherBook = createBook(t.db, ctx(), {"Другая"}).id;
    NewCounterparty foreign;
    foreign.bookId = otherBook;
    foreign.name = "Чужой";
    const std::string foreignId = createCounterparty(t.db, ctx(), foreign).id;
    // Taken after the setup writes, so any event logged by a refused call would show up against
    // this count.
    const std::int64_t before = count("SELECT count(*) FROM sync_event");

    try {
        categoryBudget("Еда", 0);
        ADD_FAILURE();
    } catch (const InvalidBudgetLimitError& e) {
        EXPECT_STREQ(e.what(), "Лимит бюджета должен быть > 0 (получено 0).");
    }
    EXPECT_THROW(categoryBudget("Еда", -100), InvalidBudgetLimitError);
    EXPECT_THROW(createBudget(t.db, ctx(),
                              {bookId, BudgetSubject::category("no-such-category"), 100, "RUB"}),
                 CategoryNotFoundError);
    // A counterparty that exists, but in another book, is treated as not found.
    EXPECT_THROW(
        createBudget(t.db, ctx(), {bookId, BudgetSubject::counterparty(foreignId), 100, "RUB"}),
        CounterpartyNotFoundError);
    // No budget row survives any of the refusals, and no event was logged.
    EXPECT_EQ(count("SELECT count(*) FROM budget"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM sync_event"), before);
}

TEST_F(BudgetFixture, UpdateRetargetsByReplacingTheTargetRow) {
    const Budget b = categoryBudget("Еда", 1'000'000);
    const std::string shop = counterparty("Лента");

    // The same subject leaves the target row alone.
    Budget same = updateBudget(
        t.db, ctx(), b.id,
        {2'000'000, std::string("Еда и дом"), BudgetSubject::category(category("Еда"))});
    // With the same subject, the limit and name change but the target row keeps its id.
    EXPECT_EQ(same.targetRowId, b.targetRowId);
    EXPECT_EQ(same.limitMinor, 2'000'000);
    Json payload = lastPayload(b.id);
    EXPECT_EQ(payload["name"], "Еда и дом");
    EXPECT_EQ(payload["limit_minor"], 2'000'000);

    // Empty fields keep their stored values, so only the subject changes here.
    Budget moved = updateBudget(t.db, ctx(), b.id,
                                {std::nullopt, std::nullopt, BudgetSubject::counterparty(shop)});
    EXPECT_EQ(moved.limitMinor, 2'000'000);
    EXPECT_EQ(moved.name, "Еда и дом");
    // A new subject means a new target row; the old budget_category row is soft-deleted and logs
    // one delete event.
    EXPECT_NE(moved.targetRowId, b.targetRowId);
    EXPECT_EQ(getBudget(t.db, b.id).subject, BudgetSubject::counterparty(shop));
    EXPECT_EQ(count("SELECT count(*) FROM budget_category WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(events("budget_category", "delete"), 1);
    EXPECT_EQ(lastPayload(moved.targetRowId)["counterparty_id"], shop);

    EXPECT_THROW(updateBudget(t.db, ctx(), b.id, {0, std::nullopt, std::nullopt}),
                 InvalidBudgetLimitError);
    try {
        // An unknown id is refused with the id quoted in the message.
        updateBudget(t.db, ctx(), "nope", {100, std::nullopt, std::nullopt});
        ADD_FAILURE();
    } catch (const BudgetNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Бюджет nope не найден.");
    }
}

TEST_F(BudgetFixture, DeleteTakesTheTargetAlongOnce) {
    const Budget b = categoryBudget("Еда", 1'000'000);
    // After this, getBudget throws, and the budget and its target row each log one delete event.
    deleteBudget(t.db, ctx(), b.id);
    EXPECT_THROW(getBudget(t.db, b.id), BudgetNotFoundError);
    EXPECT_EQ(count("SELECT count(*) FROM budget_category WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(events("budget", "delete"), 1);
    EXPECT_EQ(events("budget_category", "delete"), 1);

    // Deleting again, or deleting an id that never existed, does nothing and logs no new event.
    const std::int64_t before = count("SELECT count(*) FROM sync_event");
    deleteBudget(t.db, ctx(), b.id);
    deleteBudget(t.db, ctx(), "never-existed");
    EXPECT_EQ(count("SELECT count(*) FROM sync_event"), before);
    EXPECT_TRUE(listBudgets(t.db, bookId).empty());
}

TEST_F(BudgetFixture, TwoLiveTargetsResolveToTheLaterOneAndCategoryOnATie) {
    const Budget b = categoryBudget("Еда", 1'000'000);
    const std::string shop = counterparty("Лента");
    // What two devices editing at once can leave behind.
    auto addCounterpartyRow = [&](std::int64_t updatedAt) {
        // Inserts a live counterparty target straight into the table, next to the existing
        // category target, without going through the budget functions.
        t.db.run(
            "INSERT INTO budget_counterparty (id, budget_id, counterparty_id, created_at, "
            "updated_at, hlc, device_id) VALUES (?, ?, ?, ?, ?, 'h', 'device-b')",
            {t.db.newId(), b.id, shop, updatedAt, updatedAt});
    };
    // The updated_at of the single budget_category row, read through the integer scalar helper.
    const std::int64_t categoryAt = count("SELECT updated_at FROM budget_category");
    // Same updated_at as the category row, and the tie goes to the category.
    addCounterpartyRow(categoryAt);
    EXPECT_EQ(getBudget(t.db, b.id).subject.targetType, BudgetTargetType::Category);
    // One millisecond later wins, because the most recently updated live target decides the
    // subject.
    addCounterpartyRow(categoryAt + 1);
    EXPECT_EQ(getBudget(t.db, b.id).subject, BudgetSubject::counterparty(shop));

    // Delete takes every live target row, whichever won.
    deleteBudget(t.db, ctx(), b.id);
    EXPECT_EQ(count("SELECT count(*) FROM budget_counterparty WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM budget_category WHERE deleted_at IS NULL"), 0);

    // A budget without a live target is absent everywhere.
    const Budget lone = categoryBudget("Транспорт", 100);
    // Soft-deletes the only target row of a fresh budget directly, leaving the budget row itself
    // live.
    t.db.run("UPDATE budget_category SET deleted_at = 1 WHERE budget_id = ?", {lone.id});
    EXPECT_THROW(getBudget(t.db, lone.id), BudgetNotFoundError);
    EXPECT_TRUE(listBudgets(t.db, bookId).empty());
}

TEST_F(BudgetFixture, SavingANewBudgetForATakenTargetRaisesTheFirstOne) {
    const SavedBudget first = saveBudget(
        t.db, ctx(), {bookId, std::nullopt, BudgetSubject::category(category("Еда")), 1'000'000});
    // The first save for Еда creates a budget, and its currency comes out as RUB without being
    // passed in.
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.budget.currency, "RUB");
    const SavedBudget second = saveBudget(
        t.db, ctx(), {bookId, std::nullopt, BudgetSubject::category(category("Еда")), 1'500'000});
    // A second save without an id for the same target updates that budget instead of adding one,
    // so its limit becomes 1,500,000.
    EXPECT_TRUE(second.mergedIntoExisting);
    EXPECT_EQ(second.budget.id, first.budget.id);
    auto all = listBudgets(t.db, bookId);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].limitMinor, 1'500'000);

    // Editing moves the target; a zero limit is refused before anything is looked up.
    const SavedBudget edited = saveBudget(
        t.db, ctx(),
        {bookId, first.budget.id, BudgetSubject::category(category("Транспорт")), 900'000});
    // Saving with an id edits that budget, here moving it to Транспорт.
    EXPECT_EQ(edited.budget.subject, BudgetSubject::category(category("Транспорт")));
    // The zero limit on Жильё is refused and adds nothing, so the count stays at one budget.
    EXPECT_THROW(saveBudget(t.db, ctx(),
                            {bookId, std::nullopt, BudgetSubject::category(category("Жильё")), 0}),
                 InvalidBudgetLimitError);
    EXPECT_EQ(listBudgets(t.db, bookId).size(), 1u);
}

TEST_F(BudgetFixture, DeletingATargetDeletesItsBudgetsInTheSameBatch) {
    const std::string hobby =
        createCategory(t.db, ctx(), {bookId, "Хобби", CategoryKind::Expense}).id;
    const std::string shop = counterparty("Лента");
    const Budget onHobby =
        createBudget(t.db, ctx(), {bookId, BudgetSubject::category(hobby), 100, "RUB"});
    const Budget onShop =
        createBudget(t.db, ctx(), {bookId, BudgetSubject::counterparty(shop), 100, "RUB"});
    const Budget kept = categoryBudget("Еда", 100);

    // Soft-deleting a category or a counterparty also deletes the budgets aimed at it.
    softDeleteCategory(t.db, ctx(), bookId, hobby, {});
    softDeleteCounterparty(t.db, ctx(), shop, {});

    auto left = listBudgets(t.db, bookId);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, kept.id);
    // Two budgets, each with one target row: the category target logs under budget_category and
    // the counterparty target under budget_counterparty.
    EXPECT_EQ(count("SELECT count(*) FROM budget WHERE deleted_at IS NOT NULL"), 2);
    EXPECT_EQ(events("budget", "delete"), 2);
    EXPECT_EQ(events("budget_category", "delete"), 1);
    EXPECT_EQ(events("budget_counterparty", "delete"), 1);
    (void)onHobby;
    (void)onShop;
}

}  // namespace
}  // namespace zorvik::ledger
