// zorvik-cli account …, run as a separate process on a private home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

// Each test gets its own temporary home. SetUp creates one book so that account commands have a
// current book, and keeps its id for --book.
struct AccountCli : ::testing::Test {
    test::TempDir home;
    std::string bookId;

    void SetUp() override { bookId = json({"book", "add", "Личная"})["id"]; }

    test::ProcessResult run(const std::vector<std::string>& args) {
        return runCli(home.path(), args);
    }
    // Prepends --json and records a failure on a nonzero exit. In that case it returns an empty
    // Json instead of parsing, so later checks fail rather than the parse throwing.
    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = run(all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }
};

TEST_F(AccountCli, AddAndListWithBalances) {
    // Amounts take a space as the thousands separator and a comma as the decimal mark, so "1
    // 234,50" becomes 123450 minor units. With no operations, the balance equals the initial
    // balance.
    const Json card =
        json({"account", "add", "Карта", "--currency", "RUB", "--initial", "1 234,50"});
    EXPECT_EQ(card["kind"], "card");
    EXPECT_EQ(card["initial_balance_minor"], 123450);
    EXPECT_EQ(card["balance_minor"], 123450);
    const Json credit = json({"account", "add", "Кредитка", "--currency", "USD", "--kind", "credit",
                              "--initial", "-15000", "--credit-limit", "10 000"});
    // "10 000" becomes 1 000 000 minor units. The second account added gets sort order 1.
    EXPECT_EQ(credit["credit_limit_minor"], 1000000);
    EXPECT_EQ(credit["sort_order"], 1);

    const Json list = json({"account", "list"});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"], "Карта");
    // An initial balance of -15000 shows up as -1 500 000 minor units.
    EXPECT_EQ(list[1]["balance_minor"], -1500000);
    auto human = run({"account", "list"});
    EXPECT_NE(human.out.find("Карта  (Дебетовая карта)  1 234,50 ₽"),
              std::string::npos)
        << human.out;
    // Negative amounts are printed with the Unicode minus sign, not a hyphen.
    EXPECT_NE(human.out.find("−15 000,00 $"), std::string::npos) << human.out;

    // --book picks another book's accounts.
    const std::string other = json({"book", "add", "Другая"})["id"];
    // The new book becomes current, so a plain list shows its zero accounts. Passing --book either
    // before or after the subcommand selects the first book again.
    EXPECT_EQ(json({"account", "list"}).size(), 0u);
    EXPECT_EQ(json({"account", "list", "--book", bookId}).size(), 2u);
    EXPECT_EQ(json({"--book", bookId, "account", "list"}).size(), 2u);
    (void)other;
}

TEST_F(AccountCli, BadInputIsRefusedAndChangesNothing) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;
    };
    // Exit 1 marks values refused during validation, with the exact message expected on stderr.
    // Exit 2 marks arguments the parser rejects, such as an unknown kind or a missing --currency.
    // An empty err skips the message check.
    const std::vector<Case> cases = {
        {{"account", "add", "X", "--currency", "RUB", "--initial", "1,2,3"}, 1, ""},
        {{"account", "add", "X", "--currency", "QQQ"}, 1, "Неизвестная валюта: QQQ\n"},
        {{"account", "add", " ", "--currency", "RUB"}, 1, "Введите название счёта\n"},
        {{"account", "add", "X", "--currency", "RUB", "--credit-limit", "100"},
         1,
         "Кредитный лимит задаётся только для счёта вида credit (кредитная карта).\n"},
        {{"account", "add", "X", "--currency", "RUB", "--kind", "credit", "--credit-limit", "0"},
         1,
         "Кредитный лимит должен быть положительным числом, получено: 0\n"},
        {{"account", "add", "X", "--currency", "RUB", "--kind", "wallet"}, 2, ""},
        {{"account", "add", "X"}, 2, ""},
    };
    for (const auto& c : cases) {
        auto r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
    }
    // None of the refused commands left an account behind.
    EXPECT_EQ(json({"account", "list"}).size(), 0u);
}

TEST_F(AccountCli, UpdateConvertsAtARate) {
    const std::string id =
        json({"account", "add", "Карта", "--currency", "RUB", "--initial", "1000"})["id"];
    auto noRate = run({"account", "update", id, "--currency", "USD"});
    EXPECT_EQ(noRate.exitCode, 1);
    EXPECT_EQ(noRate.err, "Укажите курс конвертации: --rate (1 RUB = R USD)\n");
    // --rate without --currency is an argument error (exit 2), not a validation refusal.
    EXPECT_EQ(run({"account", "update", id, "--rate", "2"}).exitCode, 2);
    auto badRate = run({"account", "update", id, "--currency", "USD", "--rate", "-1"});
    EXPECT_EQ(badRate.exitCode, 1);
    EXPECT_EQ(badRate.err, "Курс конвертации должен быть положительным числом, получено: -1\n");

    const Json u =
        json({"account", "update", id, "--name", "Card", "--currency", "USD", "--rate", "0,011"});
    EXPECT_EQ(u["name"], "Card");
    EXPECT_EQ(u["currency"], "USD");
    // 1000 RUB is 100 000 minor units, and at 0,011 that becomes 11 USD, or 1100 minor. The comma
    // is the decimal mark here too.
    EXPECT_EQ(u["initial_balance_minor"], 1100);
    EXPECT_EQ(u["balance_minor"], 1100);
}

TEST_F(AccountCli, ArchiveAndUnarchive) {
    const std::string id = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    EXPECT_FALSE(json({"account", "archive", id})["archived_at"].is_null());
    // Archiving twice still exits 0, with a notice rather than an error.
    auto again = run({"account", "archive", id});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.out.find("уже в архиве"), std::string::npos);
    EXPECT_EQ(json({"account", "list"}).size(), 1u);  // archived accounts stay listed
    EXPECT_TRUE(json({"account", "unarchive", id})["archived_at"].is_null());
    auto missing = run({"account", "archive", "nope"});
    // An unknown account id is refused with exit 1 and a message naming the id.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Счёт nope не найден.\n");
}

}  // namespace
}  // namespace zorvik
