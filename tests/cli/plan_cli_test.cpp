// zorvik-cli plan add/list/show/edit/delete/close/close-one/close-all/receivables, run as
// a separate process on a private home with a business book.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

// Each test runs CLI processes on a fresh temporary home with a business book, one RUB account and
// one counterparty. Every plan is made against both the account and the counterparty.
struct PlanCli : ::testing::Test {
    test::TempDir home;
    std::string account;
    std::string client;

    void SetUp() override {
        ::setenv("TZ", "Europe/Moscow", 1);
        json({"book", "add", "ИП", "--kind", "business"});
        account = json({"account", "add", "Расчётный", "--currency", "RUB"})["id"];
        client = json({"counterparty", "add", "Ромашка"})["id"];
    }
    void TearDown() override { ::unsetenv("TZ"); }

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Returns the argument vector itself, so a test can append flags such as --monthly-until and
    // edit the last one.
    std::vector<std::string> planArgs(const std::string& kind, const std::string& amount,
                                      const std::string& expected) {
        return {"plan",      "add",   "--kind",         kind,   "--amount",   amount,
                "--account", account, "--counterparty", client, "--expected", expected};
    }

    // Adds an income operation on the account with no counterparty and returns its id for later
    // use with plan close.
    std::string payment(const std::string& amount) {
        return json(
            {"op", "add", "--kind", "income", "--account", account, "--amount", amount})["id"];
    }
};

TEST_F(PlanCli, ClosingInPartsAndReopeningByDeletingAPayment) {
    // "10 000,00" has a comma as the decimal mark and is 1000000 minor units.
    const std::string plan = json(planArgs("income", "10 000,00", "20.12.2026"))["id"];
    const std::string first = payment("4 000,00");
    const std::string second = payment("6 000,00");
    // Each close links a payment to the plan for part of the amount: 4000 + 6000 equals the plan,
    // so the remainder drops to 0. The status still reads "planned".
    json({"plan", "close", plan, "--payment", first, "--amount", "4 000,00"});
    const Json closed = json({"plan", "close", plan, "--payment", second, "--amount", "6 000,00"});
    EXPECT_EQ(closed["plan"]["remaining_minor"], 0);
    EXPECT_EQ(closed["plan"]["status"], "planned");

    // 1,00 is 100 minor units, more than the remainder of 0, so the close is refused with an error
    // naming both numbers.
    const std::string third = payment("1,00");
    auto refused =
        runCli(home.path(), {"plan", "close", plan, "--payment", third, "--amount", "1,00"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("closePlannedTransaction: сумма 100 превышает остаток плана 0."),
              std::string::npos)
        << refused.err;

    // Deleting the second payment takes back its 600000 from the plan: 400000 stays closed and
    // 600000 is open again.
    json({"op", "delete", second});
    const Json shown = json({"plan", "show", plan});
    EXPECT_EQ(shown["closed_minor"], 400000);
    EXPECT_EQ(shown["remaining_minor"], 600000);
    // Receivables are grouped by counterparty: one row for the client, holding the reopened
    // 600000.
    const Json receivables = json({"plan", "receivables"});
    ASSERT_EQ(receivables["items"].size(), 1u);
    EXPECT_EQ(receivables["items"][0]["counterparty_name"], "Ромашка");
    EXPECT_EQ(receivables["items"][0]["receivables_minor"], 600000);
}

TEST_F(PlanCli, AMonthlySeriesIsCappedAtThirtySixPlans) {
    // Monthly from the start month up to the same month three years later inclusive makes 37
    // plans, one more than the cap of 36. The whole command is refused.
    auto args = planArgs("expense", "15 000", "15.03.2026 10:00");
    args.insert(args.end(), {"--monthly-until", "2029-03"});
    auto refused = runCli(home.path(), args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("createPlannedRecurrence: длина серии 37 превышает лимит 36."),
              std::string::npos)
        << refused.err;

    // args.back() is the --monthly-until value because it was appended last. One month less gives
    // exactly 36 plans.
    args.back() = "2029-02";
    const Json series = json(args);
    ASSERT_EQ(series["plans"].size(), 36u);
    const std::string third = series["plans"][2]["id"];

    // Scope future from the third plan covers it and everything after it: 36 − 2 = 34 plans. 12
    // 000 becomes -1200000 minor units for an expense.
    const Json edited = json({"plan", "edit", third, "--scope", "future", "--amount", "12 000",
                              "--description", "Аренда"});
    EXPECT_EQ(edited["updated"], 34);
    EXPECT_EQ(edited["plan"]["amount_minor"], -1200000);
    // The bound falls on the second plan's day, so only the first two plans are listed. The two
    // edited series come later.
    EXPECT_EQ(json({"plan", "list", "--to", "15.04.2026"})["items"].size(), 2u);
    // Moving the expected date of a whole series is refused with exit code 1.
    EXPECT_EQ(runCli(home.path(),
                     {"plan", "edit", third, "--scope", "series", "--expected", "01.01.2027"})
                  .exitCode,
              1);

    // Deleting with scope series removes all 36 plans, including the 34 that were edited.
    EXPECT_EQ(json({"plan", "delete", third, "--scope", "series"})["deleted"], 36);
    EXPECT_TRUE(json({"plan", "list"})["items"].empty());
}

TEST_F(PlanCli, CloseOneAndCloseAllCreateThePayments) {
    // Three plans for the same client: income 2500, income 1000 and expense 300.
    const std::string one = json(planArgs("income", "2 500", "01.12.2026"))["id"];
    json(planArgs("income", "1 000", "05.12.2026"));
    json(planArgs("expense", "300", "06.12.2026"));
    // close-one creates a payment for the whole remainder of 250000. A second call finds nothing
    // left and closes 0.
    EXPECT_EQ(json({"plan", "close-one", one})["closed_amount_minor"], 250000);
    EXPECT_EQ(json({"plan", "close-one", one})["closed_amount_minor"], 0);

    // close-all handles the client's two remaining plans and totals income (100000) and expense
    // (30000) separately.
    const Json all = json({"plan", "close-all", "--counterparty", client});
    EXPECT_EQ(all["closed_count"], 2);
    EXPECT_EQ(all["total_income_minor"], 100000);
    EXPECT_EQ(all["total_expense_minor"], 30000);
    EXPECT_TRUE(json({"plan", "receivables"})["items"].empty());
    // Three operations carry the client: one from close-one and two from close-all. The close-one
    // that closed 0 created none.
    EXPECT_EQ(json({"op", "count", "--counterparty", client})["count"], 3);
}

}  // namespace
}  // namespace zorvik
