// zorvik-cli op add/list/count/show/edit/delete, run as a separate process on a private
// home.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

// Every command runs as a separate CLI process on a fresh temporary home that holds one book and
// one RUB account. TZ is set for the length of each test, so local dates in arguments are read as
// UTC+3.
struct OpCli : ::testing::Test {
    test::TempDir home;
    std::string book;
    std::string rub;

    void SetUp() override {
        ::setenv("TZ", "Europe/Moscow", 1);
        book = json({"book", "add", "Личная"})["id"];
        rub = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    }
    void TearDown() override { ::unsetenv("TZ"); }

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Always passes the rub account and --at. An empty description leaves out the --description
    // flag altogether.
    Json add(const std::string& kind, const std::string& amount, const std::string& at,
             const std::string& description = "") {
        std::vector<std::string> args{"op", "add",      "--kind", kind,   "--account",
                                      rub,  "--amount", amount,   "--at", at};
        if (!description.empty()) {
            args.push_back("--description");
            args.push_back(description);
        }
        return json(args);
    }

    // Finds the rub account in the account list and returns its balance_minor. It returns -1 if
    // the account is not listed, a value no test here expects.
    std::int64_t balance() {
        for (const auto& a : json({"account", "list"})) {
            if (a["id"] == rub) {
                return a["balance_minor"].get<std::int64_t>();
            }
        }
        return -1;
    }
};

TEST_F(OpCli, AddStoresTheSignOfTheKindAndReadsLocalDates) {
    // 1500 × 100 = 150000 minor units, made negative because the kind is expense.
    auto expense = add("expense", "1 500", "14.12.2026 09:30");
    EXPECT_EQ(expense["amount_minor"], -150000);
    EXPECT_EQ(expense["occurred_at"], 1'797'229'800'000);  // 06:30 UTC (Moscow is +3)
    // The minus typed before the amount is ignored: an income is stored as +150000, because the
    // sign comes from the kind alone.
    auto income = add("income", "-1 500", "2026-12-14");
    EXPECT_EQ(income["amount_minor"], 150000);
    EXPECT_EQ(income["occurred_at"], 1'797'195'600'000);  // local midnight
    // -150000 + 150000 = 0.
    EXPECT_EQ(balance(), 0);

    auto shown = json({"op", "show", expense["id"]});
    EXPECT_EQ(shown["id"], expense["id"]);

    // The date does not exist in the calendar. The refusal quotes the input back.
    auto bad = runCli(home.path(), {"op", "add", "--kind", "expense", "--account", rub, "--amount",
                                    "10", "--at", "31.02.2026"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("31.02.2026"), std::string::npos) << bad.err;
    // A zero amount is refused with exit code 1 even without --at.
    auto zero =
        runCli(home.path(), {"op", "add", "--kind", "expense", "--account", rub, "--amount", "0"});
    EXPECT_EQ(zero.exitCode, 1);
    // Only the two successful adds were stored.
    EXPECT_EQ(json({"op", "count"})["count"], 2);
}

TEST_F(OpCli, EditAndDeleteMoveTheBalance) {
    // Each step is checked through the account balance: 100 gives -10000, the edit to 250 gives
    // -25000, switching the kind to income flips it to +25000, and deleting returns it to 0.
    auto op = add("expense", "100", "01.12.2026");
    EXPECT_EQ(balance(), -10000);
    auto edited = json({"op", "edit", op["id"], "--amount", "250", "--description", "Обед"});
    EXPECT_EQ(edited["amount_minor"], -25000);
    EXPECT_EQ(edited["description"], "Обед");
    EXPECT_EQ(balance(), -25000);
    // The kind changes without --amount, so the stored magnitude of 25000 is kept and only its
    // sign changes.
    json({"op", "edit", op["id"], "--kind", "income"});
    EXPECT_EQ(balance(), 25000);
    json({"op", "delete", op["id"]});
    EXPECT_EQ(balance(), 0);
    auto gone = runCli(home.path(), {"op", "show", op["id"]});
    EXPECT_EQ(gone.exitCode, 1);
}

// Four expenses on four successive days at 10:00, with amounts 1 to 4, that is -100 to -400 minor
// units.
TEST_F(OpCli, ListPagesNewestFirstWithFiltersAndCursor) {
    add("expense", "1", "01.12.2026 10:00", "КОФЕ С СОБОЙ");
    add("expense", "2", "02.12.2026 10:00", "Такси");
    add("expense", "3", "03.12.2026 10:00", "кофе зерновой");
    add("expense", "4", "04.12.2026 10:00", "Скидка 50%");

    // Newest first, so the first item is the latest expense at -400. next is a string because a
    // fourth item remains.
    auto page = json({"op", "list", "--limit", "3"});
    ASSERT_EQ(page["items"].size(), 3u);
    EXPECT_EQ(page["items"][0]["amount_minor"], -400);
    ASSERT_TRUE(page["next"].is_string());
    // The cursor from the first page continues the list from there. The last page holds the oldest
    // item, -100, and next is null.
    auto rest = json({"op", "list", "--limit", "3", "--after", page["next"]});
    ASSERT_EQ(rest["items"].size(), 1u);
    EXPECT_EQ(rest["items"][0]["amount_minor"], -100);
    EXPECT_TRUE(rest["next"].is_null());

    // Matching ignores case: both the upper-case and the lower-case descriptions with "кофе" are
    // counted.
    EXPECT_EQ(json({"op", "count", "--search", "кофе"})["count"], 2);
    EXPECT_EQ(json({"op", "count", "--search", "50%"})["count"], 1);
    // A bare --to date includes that whole day; --from is inclusive.
    EXPECT_EQ(json({"op", "count", "--from", "02.12.2026", "--to", "03.12.2026"})["count"], 2);
    // With explicit times, the op lying exactly on --from is included and the op lying exactly on
    // --to is not. So a --to given with a time is exclusive, unlike a bare date.
    auto ranged = json({"op", "list", "--from", "2026-12-02T10:00", "--to", "2026-12-03T10:00"});
    ASSERT_EQ(ranged["items"].size(), 1u);
    EXPECT_EQ(ranged["items"][0]["description"], "Такси");

    // A cursor that cannot be read is refused with exit code 1 rather than ignored.
    auto badCursor = runCli(home.path(), {"op", "list", "--after", "garbage"});
    EXPECT_EQ(badCursor.exitCode, 1);
}

}  // namespace
}  // namespace zorvik
