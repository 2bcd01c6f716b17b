// zorvik-cli cashback add/list/show/edit/delete, run as a separate process on a private home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

// Each test gets its own empty home folder. SetUp fills it with one book and one RUB account, and
// cardId keeps that account's id for the cashback commands.
struct CashbackCli : ::testing::Test {
    test::TempDir home;
    std::string cardId;

    // The book is added before the account because the account is added without --book and lands
    // in the book made just before it. ASSERT stops the test if the book cannot be made.
    void SetUp() override {
        ASSERT_EQ(runCli(home.path(), {"book", "add", "Личная"}).exitCode, 0);
        cardId = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    }

    // Prepends --json, runs the program and parses its standard output. On a nonzero exit it
    // records a failure with the stderr text and returns a null Json instead of parsing.
    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }
};

TEST_F(CashbackCli, PercentagesAndPeriodsAreCheckedWithTheirMessages) {
    const Json zero =
        json({"cashback", "add", "--account", cardId, "--category", "Кафе", "--pct", "0"});
    // A rate of 0 lies inside the allowed range, and a rule added without --period gets the month
    // period.
    EXPECT_EQ(zero["pct"], 0.0);
    EXPECT_EQ(zero["period_kind"], "month");

    struct Case {
        std::vector<std::string> extra;
        int exitCode;
        std::string err;
    };
    // A comma is the decimal sign on input, so "100,5" is reported back as 100.5. Exit code 1
    // comes with a validation message, while the unknown period value weekly is a usage error with
    // exit 2 whose text is not compared.
    const std::vector<Case> cases = {
        {{"--pct", "100,5"},
         1,
         "Процент кешбэка должен быть в диапазоне 0–100 (получено 100.5).\n"},
        {{"--pct", "пять"}, 1, "Процент должен быть числом от 0 до 100 (получено «пять»).\n"},
        {{"--pct", "5", "--period", "until"},
         1,
         "periodUntil обязателен при periodKind === \"until\".\n"},
        {{"--pct", "5", "--monthly-limit", "0"},
         1,
         "Месячный лимит должен быть > 0 (получено 0).\n"},
        {{"--pct", "5", "--period", "weekly"}, 2, ""},
    };
    // Each case runs a full add on the same account and category, so any case that stored a rule
    // would raise the list count checked below.
    for (const Case& c : cases) {
        std::vector<std::string> args{"cashback", "add", "--account", cardId, "--category", "Кафе"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = runCli(home.path(), args);
        // extra[1] is the value after the first option, used only to tell failing cases apart.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.extra[1];
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
    }
    // Without --category the add is a usage error. Afterwards exactly one rule exists, the
    // zero-rate one, so none of the refused adds stored anything.
    EXPECT_EQ(runCli(home.path(), {"cashback", "add", "--account", cardId, "--pct", "5"}).exitCode,
              2);
    EXPECT_EQ(json({"cashback", "list"}).size(), 1u);

    // --until alone makes the period until. "7,5" uses a decimal comma and "3 000" a space between
    // thousands, so the limit of 3 000 ₽ is stored as 300 000 minor units.
    const Json dated = json({"cashback", "add", "--account", cardId, "--category", "Такси", "--pct",
                             "7,5", "--until", "31.12.2026", "--monthly-limit", "3 000"});
    EXPECT_EQ(dated["period_kind"], "until");
    EXPECT_EQ(dated["period_until"], 1'798'675'200'000);  // 2026-12-31T00:00Z
    EXPECT_EQ(dated["monthly_limit_minor"], 300'000);
    // The readable form shows the rate with a comma, the end date as day and month only, and the
    // limit with its currency sign.
    auto shown = runCli(home.path(), {"cashback", "show", dated["id"]});
    EXPECT_NE(shown.out.find("Такси  7,5%  [до 31.12]  [лимит 3 000 ₽]"),
              std::string::npos)
        << shown.out;
}

// The rule is added with the category given by name. After that category is deleted, both the JSON
// and the readable list still show the name Кафе under the same rule id.
TEST_F(CashbackCli, ACafeRuleSurvivesTheCategorysDeletion) {
    const Json cafe = json({"category", "add", "Кафе", "--kind", "expense"});
    const std::string id =
        json({"cashback", "add", "--account", cardId, "--category", "Кафе", "--pct", "5"})["id"];
    json({"category", "delete", cafe["id"]});

    const Json list = json({"cashback", "list"});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], id);
    EXPECT_EQ(list[0]["category"], "Кафе");
    auto human = runCli(home.path(), {"cashback", "list"});
    EXPECT_NE(human.out.find("лучшая ставка 5%"), std::string::npos) << human.out;
    // Each rule line starts with two spaces, then the id, category and rate, separated by two
    // spaces.
    EXPECT_NE(human.out.find("  " + id + "  Кафе  5%"), std::string::npos) << human.out;
}

TEST_F(CashbackCli, EditMovesTheRuleAndDeleteRemovesIt) {
    const std::string other = json({"account", "add", "Вторая", "--currency", "RUB"})["id"];
    const std::string id = json({"cashback", "add", "--account", cardId, "--category", "Кафе",
                                 "--pct", "5", "--monthly-limit", "1 000"})["id"];
    // The period value forever is stored as permanent, and an empty --monthly-limit clears the
    // limit to null instead of being refused.
    const Json edited = json({"cashback", "edit", id, "--account", other, "--pct", "3", "--period",
                              "forever", "--monthly-limit", ""});
    EXPECT_EQ(edited["account_id"], other);
    EXPECT_EQ(edited["pct"], 3.0);
    EXPECT_EQ(edited["period_kind"], "permanent");
    EXPECT_TRUE(edited["monthly_limit_minor"].is_null());
    // list --account filters by account, so the rule is now found only under the second account.
    EXPECT_EQ(json({"cashback", "list", "--account", other}).size(), 1u);
    EXPECT_TRUE(json({"cashback", "list", "--account", cardId}).empty());

    // Switching an existing rule to until without a date gives the same message that add gives.
    auto toUntil = runCli(home.path(), {"cashback", "edit", id, "--period", "until"});
    EXPECT_EQ(toUntil.exitCode, 1);
    EXPECT_EQ(toUntil.err, "periodUntil обязателен при periodKind === \"until\".\n");

    // After delete, show exits 1 with a not-found message for the same id.
    EXPECT_EQ(json({"cashback", "delete", id})["deleted"], true);
    auto gone = runCli(home.path(), {"cashback", "show", id});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, "Кэшбек " + id + " не найден.\n");
}

// A last day belongs to the "until" period: given alone it switches the rule to it, given
// with another period it is refused and nothing changes — never "saved" and dropped.
TEST_F(CashbackCli, ALastDayIsKeptOrRefusedNeverDropped) {
    const std::string id =
        json({"cashback", "add", "--account", cardId, "--category", "Аптека", "--pct", "4"})["id"];
    // The ISO form of a date works as well as the day-first form used in the first test.
    const Json dated = json({"cashback", "edit", id, "--until", "2027-03-15"});
    EXPECT_EQ(dated["period_kind"], "until");
    EXPECT_EQ(dated["period_until"], 1'805'068'800'000);  // 2027-03-15T00:00Z
    // Reading the rule back shows the date was stored, not only returned by edit.
    EXPECT_EQ(json({"cashback", "show", id})["period_until"], 1'805'068'800'000);

    // Going back to month also clears period_until, as the check after the loop shows.
    const std::string monthly = json({"cashback", "edit", id, "--period", "month"})["id"];
    // Both edit and add are tried with month and a date together. Each must fail with exit 1 and
    // the same message.
    for (const std::string command : {"edit", "add"}) {
        std::vector<std::string> args{"cashback", command};
        if (command == "edit") {
            args.push_back(monthly);
        } else {
            args.insert(args.end(), {"--account", cardId, "--category", "Такси", "--pct", "2"});
        }
        args.insert(args.end(), {"--period", "month", "--until", "20.04.2027"});
        auto r = runCli(home.path(), args);
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_EQ(r.err,
                  "Дата --until бывает только у периода until, а указан период «month». "
                  "Ничего не изменено.\n")
            << command;
    }
    // The rule is unchanged and still the only one, so the refused add of Такси stored nothing
    // either.
    const Json after = json({"cashback", "show", id});
    EXPECT_EQ(after["period_kind"], "month");
    EXPECT_TRUE(after["period_until"].is_null());
    EXPECT_EQ(json({"cashback", "list"}).size(), 1u);
}

}  // namespace
}  // namespace zorvik
