// zorvik-cli budget add/list/show/edit/delete, run as a separate process on a private home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

// Each test gets a private home with one book and a RUB card. The category helper looks up ids of
// the default categories by name and fails the test when a name is missing.
struct BudgetCli : ::testing::Test {
    test::TempDir home;
    std::string cardId;

    void SetUp() override {
        ASSERT_EQ(runCli(home.path(), {"book", "add", "Личная"}).exitCode, 0);
        cardId = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    }

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    std::string category(const std::string& name) {
        for (const auto& c : json({"category", "list"})) {
            if (c["name"] == name) {
                return c["id"];
            }
        }
        ADD_FAILURE() << name;
        return {};
    }

    // Adds one operation of the given kind on the card. The default date falls in the month the
    // tests list.
    void spend(const std::string& kind, const std::string& amount, const std::string& categoryId,
               const std::string& at = "15.11.2026") {
        json({"op", "add", "--kind", kind, "--account", cardId, "--amount", amount, "--category",
              categoryId, "--at", at});
    }
};

TEST_F(BudgetCli, FoodBudgetShowsTheOverspendAndARefundDropsGroceries) {
    // The budget targets the parent category Еда, so spending in its child categories Продукты and
    // Кафе и рестораны counts toward it.
    const std::string food = category("Еда");
    spend("expense", "6 000,00", category("Продукты"));
    spend("expense", "5 000,00", category("Кафе и рестораны"));
    // This operation is dated in the following month, so it stays out of the listed month.
    spend("expense", "999", category("Продукты"), "01.12.2026");  // the next month
    const Json added = json({"budget", "add", "--category", food, "--limit", "10 000,00"});
    EXPECT_EQ(added["limit_minor"], 1'000'000);
    // merged is false because no budget existed for this target yet.
    EXPECT_EQ(added["merged"], false);

    auto human = runCli(home.path(), {"budget", "list", "--month", "2026-11"});
    ASSERT_EQ(human.exitCode, 0) << human.err;
    // Spending is 6 000 + 5 000 = 11 000 against a limit of 10 000, which gives 110% and 1 000
    // over.
    EXPECT_NE(human.out.find(
                  "Еда  11 000,00 ₽ / 10 000,00 ₽  110%  перерасход 1 000,00 ₽"),
              std::string::npos)
        << human.out;
    EXPECT_NE(human.out.find("ноябрь 2026 · 1 бюджет"), std::string::npos) << human.out;

    Json list = json({"budget", "list", "--month", "2026-11"});
    EXPECT_EQ(list["month"], "2026-11");
    ASSERT_EQ(list["items"].size(), 1u);
    const Json& row = list["items"][0];
    EXPECT_EQ(row["spent_minor"], 1'100'000);
    EXPECT_EQ(row["cap_minor"], 1'000'000);
    // Remaining is cap minus spent: 1 000 000 − 1 100 000 = −100 000.
    EXPECT_EQ(row["remaining_minor"], -100'000);
    EXPECT_EQ(row["p"], 110);
    EXPECT_EQ(row["state"], "over");
    EXPECT_EQ(list["totals"]["used_pct"], 110);

    // The 7 000 income exceeds the 6 000 spent on Продукты. That category then counts as 0 rather
    // than −1 000, which leaves the café's 5 000 and puts the budget back under its limit.
    spend("income", "7 000,00", category("Продукты"), "20.11.2026");
    list = json({"budget", "list", "--month", "2026-11"});
    EXPECT_EQ(list["items"][0]["spent_minor"], 500'000);
    EXPECT_EQ(list["items"][0]["state"], "ok");
}

TEST_F(BudgetCli, ZeroLimitIsRefusedAndASecondBudgetRaisesTheFirst) {
    const std::string food = category("Еда");
    // A zero limit is refused with exit 1.
    auto zero = runCli(home.path(), {"budget", "add", "--category", food, "--limit", "0"});
    EXPECT_EQ(zero.exitCode, 1);
    EXPECT_EQ(zero.err, "Лимит бюджета должен быть > 0 (получено 0).\n");

    const Json first = json({"budget", "add", "--category", food, "--limit", "10 000"});
    // A second budget on the same target merges into the first one: the id is kept and the limit
    // becomes 12 000 (1 200 000 minor).
    const Json second = json({"budget", "add", "--category", food, "--limit", "12 000"});
    EXPECT_EQ(second["merged"], true);
    EXPECT_EQ(second["id"], first["id"]);
    const Json list = json({"budget", "list"});
    ASSERT_EQ(list["items"].size(), 1u);
    EXPECT_EQ(list["items"][0]["cap_minor"], 1'200'000);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // A missing target, or giving both a category and a counterparty, is an argument error (exit
    // 2). Unknown ids and month 13 are refused with exit 1 and a message.
    const std::vector<Case> cases = {
        {{"budget", "add", "--limit", "100"}, 2, ""},
        {{"budget", "add", "--category", food, "--counterparty", "x", "--limit", "100"}, 2, ""},
        {{"budget", "add", "--category", "nope", "--limit", "100"},
         1,
         "Категория nope не найдена.\n"},
        {{"budget", "list", "--month", "2026-13"},
         1,
         "Месяц задаётся как ГГГГ-ММ, например 2026-12 (получено «2026-13»).\n"},
        {{"budget", "show", "nope"}, 1, "Бюджет nope не найден.\n"},
        {{"budget", "delete", "nope"}, 1, "Бюджет nope не найден.\n"},
    };
    for (const Case& c : cases) {
        auto r = runCli(home.path(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

TEST_F(BudgetCli, EditRetargetsShowReportsAndDeleteRemoves) {
    const std::string shop = json({"counterparty", "add", "Лента"})["id"];
    const std::string id =
        json({"budget", "add", "--category", category("Транспорт"), "--limit", "5 000"})["id"];
    // Editing can switch the target from a category to a counterparty. The limit "7 500,50"
    // becomes 750 050 minor units.
    const Json edited = json(
        {"budget", "edit", id, "--counterparty", shop, "--limit", "7 500,50", "--name", "Магазин"});
    EXPECT_EQ(edited["target_type"], "counterparty");
    EXPECT_EQ(edited["target_id"], shop);
    EXPECT_EQ(edited["limit_minor"], 750'050);
    EXPECT_EQ(edited["name"], "Магазин");

    const Json shown = json({"budget", "show", id});
    EXPECT_EQ(shown["progress"]["target_name"], "Лента");
    // Nothing has been spent with that counterparty yet, so spent is 0.
    EXPECT_EQ(shown["progress"]["spent_minor"], 0);
    auto human = runCli(home.path(), {"budget", "show", id});
    EXPECT_NE(human.out.find("Контрагент: Лента"), std::string::npos) << human.out;

    // Deleting the counterparty takes its budget along.
    json({"counterparty", "delete", shop});
    // After the counterparty is deleted, showing its budget fails with exit 1.
    auto gone = runCli(home.path(), {"budget", "show", id});
    EXPECT_EQ(gone.exitCode, 1);

    const std::string other =
        json({"budget", "add", "--category", category("Еда"), "--limit", "1"})["id"];
    // Delete reports true, and afterwards the list has no items.
    EXPECT_EQ(json({"budget", "delete", other})["deleted"], true);
    EXPECT_TRUE(json({"budget", "list"})["items"].empty());
}

}  // namespace
}  // namespace zorvik
