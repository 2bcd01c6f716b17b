// zorvik-cli against input that once gave wrong results: ids of another book, one side of
// a transfer, a book deleted under a transfer, out-of-range limits, control characters in
// names, and the messages for files, numbers, keys and words it cannot use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "host/app_dirs.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::runCli;

// Two books, each with a funded account and an empty one. B2 is made first so that B1, added last,
// is the current book for commands without --book.
struct GuardsCli : ::testing::Test {
    test::TempDir home;
    test::TempDir files;
    std::string b1, b2;
    // Opening amounts are given in roubles: a1 starts at 100 ₽ = 10 000 minor units, a2 at 10 000
    // ₽.
    std::string a1, x1, a2, x2;  // a1, x1 in B1; a2, x2 in B2

    void SetUp() override {
        b2 = json({"book", "add", "B2"})["id"];
        a2 = account(b2, "A2", "10 000");
        x2 = account(b2, "X2");
        b1 = json({"book", "add", "B1"})["id"];  // the current book from here on
        a1 = account(b1, "A1", "100");
        x1 = account(b1, "X1");
    }

    test::ProcessResult run(const std::vector<std::string>& args) {
        return runCli(home.path(), args);
    }

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = run(all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Adds a RUB account to the given book with an opening balance written as a user would type
    // it, and returns the account's id.
    std::string account(const std::string& book, const std::string& name,
                        const std::string& initial = "0") {
        return json({"account", "add", name, "--currency", "RUB", "--initial", initial, "--book",
                     book})["id"];
    }

    // Maps each account id of the book to its balance in minor units, so whole books can be
    // compared before and after.
    std::map<std::string, std::int64_t> balances(const std::string& book) {
        std::map<std::string, std::int64_t> out;
        for (const auto& a : json({"account", "list", "--book", book})) {
            out[a["id"]] = a["balance_minor"];
        }
        return out;
    }

    // Writes the bytes to a file in a folder apart from the home and returns its path, for the
    // attach commands.
    std::string file(const std::string& name, const std::string& bytes) {
        const fs::path p = files.path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
};

TEST_F(GuardsCli, IdsOfAnotherBookAreNotFoundInThisOne) {
    // This operation lives in B2 and is the target of every command below, which run from B1.
    const std::string op2 = json(
        {"op", "add", "--book", b2, "--kind", "expense", "--account", a2, "--amount", "5"})["id"];
    const auto before = balances(b2);
    const std::string picked = file("r.txt", "receipt");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"account", "update", a2, "--name", "x"}, "Счёт " + a2 + " не найден."},
        {{"account", "update", a2, "--currency", "USD", "--rate", "2"},
         "Счёт " + a2 + " не найден."},
        {{"account", "archive", a2}, "Счёт " + a2 + " не найден."},
        {{"account", "unarchive", a2}, "Счёт " + a2 + " не найден."},
        {{"op", "show", op2}, "Операция " + op2 + " не найдена."},
        {{"op", "edit", op2, "--amount", "1"}, "Операция " + op2 + " не найдена."},
        {{"op", "delete", op2}, "Операция " + op2 + " не найдена."},
        {{"attach", "add", op2, picked},
         "Транзакция " + op2 + " не найдена для прикрепления файла."},
        {{"attach", "list", op2}, "Операция " + op2 + " не найдена."},
    };
    // Each command runs both with --book b1 and with B1 simply being current. Both forms must exit
    // 1 with the not-found message, which is worded differently for attach add.
    for (const auto& c : cases) {
        for (bool explicitBook : {true, false}) {
            std::vector<std::string> args = c.args;
            if (explicitBook) {
                args.insert(args.begin(), {"--book", b1});
            }
            const auto r = run(args);
            EXPECT_EQ(r.exitCode, 1) << args[0] << " " << args[1];
            EXPECT_EQ(r.err, c.message + "\n") << args[0] << " " << args[1];
        }
    }
    // B2 is untouched: the same balances, the 5 ₽ expense still -500, A2 still named A2, and no
    // file attached.
    EXPECT_EQ(balances(b2), before);
    const Json stored = json({"op", "show", op2, "--book", b2});
    EXPECT_EQ(stored["amount_minor"], -500);
    EXPECT_EQ(json({"account", "list", "--book", b2})[0]["name"], "A2");
    EXPECT_TRUE(json({"attach", "list", op2, "--book", b2}).empty());
}

TEST_F(GuardsCli, OneSideOfATransferIsEditedAndDeletedOnlyWithItsTransfer) {
    // Moving 5 ₽ from a1 to x1 leaves them at 9 500 and 500 minor units, as checked after the
    // refused edits.
    const Json t = json({"transfer", "add", "--from", a1, "--to", x1, "--amount", "5"});
    const std::string source = t["source"]["id"];
    const std::string target = t["target"]["id"];
    // Changing one side's amount, with either sign, is refused with a pointer to transfer edit.
    // Moving the target side to another account is refused too.
    for (const auto& amount : {"7", "-7"}) {
        const auto r = run({"op", "edit", source, "--amount", amount});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("transfer edit"), std::string::npos) << r.err;
    }
    EXPECT_EQ(run({"op", "edit", target, "--account", a1}).exitCode, 1);
    EXPECT_EQ(balances(b1), (std::map<std::string, std::int64_t>{{a1, 9'500}, {x1, 500}}));

    // Deleting one side removes the whole transfer: the other side and the link are gone, and both
    // balances return to where they were.
    const auto deleted = run({"op", "delete", target});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_NE(deleted.out.find("Перевод удалён целиком"), std::string::npos) << deleted.out;
    EXPECT_EQ(run({"op", "show", source}).exitCode, 1);
    EXPECT_EQ(run({"transfer", "show", t["link"]["id"]}).exitCode, 1);
    EXPECT_EQ(balances(b1), (std::map<std::string, std::int64_t>{{a1, 10'000}, {x1, 0}}));

    // Within one currency nothing else arrives than what left.
    const auto received =
        run({"transfer", "add", "--from", a1, "--to", x1, "--amount", "5", "--received", "7"});
    EXPECT_EQ(received.exitCode, 1);
    EXPECT_EQ(received.err,
              "Счета в одной валюте: сумма поступления должна совпадать с суммой перевода\n");
    // An account of another book needs --to-book.
    const auto otherBook = run({"transfer", "add", "--from", a1, "--to", a2, "--amount", "5"});
    // The message names --to-book with B2's id, and no balance in B1 moved.
    EXPECT_EQ(otherBook.exitCode, 1);
    EXPECT_NE(otherBook.err.find("--to-book " + b2), std::string::npos) << otherBook.err;
    EXPECT_EQ(balances(b1), (std::map<std::string, std::int64_t>{{a1, 10'000}, {x1, 0}}));
}

TEST_F(GuardsCli, DeletingABookLeavesTheOtherBookAndRemovesItsFiles) {
    // B1 → B2 and B2 → B1, and a file on an operation of B2.
    json({"transfer", "add", "--from", a1, "--to", a2, "--to-book", b2, "--amount", "30"});
    json({"transfer", "add", "--book", b2, "--from", x2, "--to", x1, "--to-book", b1, "--amount",
          "0,5"});
    const std::string op2 = json(
        {"op", "add", "--book", b2, "--kind", "expense", "--account", a2, "--amount", "1"})["id"];
    json({"attach", "add", op2, file("r.txt", "receipt"), "--book", b2});
    // Attachments of B2 live in a folder named by its id under the local data folder. The folder
    // must exist now and be gone after the delete.
    const fs::path folder = host::resolveAppDirs(home.path()).localData / "attachments" / b2;
    ASSERT_TRUE(fs::exists(folder));
    const auto before = balances(b1);

    // B2 is archived first, then deleted.
    json({"book", "archive", b2});
    const auto r = run({"book", "delete", b2});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Переводы в другие книги остались там обычными операциями"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("«B1»"), std::string::npos) << r.out;
    // B2 held three transaction rows: the incoming side of the first transfer, the outgoing side
    // of the second, and op2. B1 keeps its two sides as ordinary operations with unchanged
    // balances.
    EXPECT_NE(r.out.find("transaction: 3"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(balances(b1), before);
    EXPECT_EQ(json({"op", "count", "--book", b1})["count"], 2);
}

TEST_F(GuardsCli, LimitsOutOfRangeAreUsageErrors) {
    // Zero, negatives, anything above 100 000 and numbers past the 64-bit range are all usage
    // errors with exit 2. The 64-bit maximum is refused like any other too-large value, while 100
    // 000 itself is accepted.
    for (const char* limit : {"9223372036854775807", "0", "-1", "100001", "99999999999999999999"}) {
        EXPECT_EQ(run({"op", "list", "--limit", limit}).exitCode, 2) << limit;
    }
    EXPECT_EQ(run({"op", "list", "--limit", "100000"}).exitCode, 0);
}

TEST_F(GuardsCli, ControlCharactersInNamesAreShownEscaped) {
    // The name holds an escape sequence, a newline, a carriage return, DEL, the two-byte C1
    // control U+009B and a tab.
    const std::string evil =
        "Evil\x1b[2J\nline\rX\x7f\xc2\x9b"
        "1m\tend";
    const std::string id = json({"account", "add", evil, "--currency", "RUB"})["id"];
    const auto human = run({"account", "list"});
    ASSERT_EQ(human.exitCode, 0) << human.err;
    EXPECT_NE(human.out.find("Evil\\e[2J\\nline\\rX\\x7f\\u009b1m\\tend"), std::string::npos)
        << human.out;
    EXPECT_EQ(human.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(human.out.find('\r'), std::string::npos);
    // One record per line: the two accounts of B1 and the new one.
    EXPECT_EQ(std::count(human.out.begin(), human.out.end(), '\n'), 3);
    const auto machine = run({"--json", "account", "list"});
    // JSON output is a single line and keeps the name exactly as given.
    EXPECT_EQ(std::count(machine.out.begin(), machine.out.end(), '\n'), 1);
    bool found = false;
    for (const auto& a : Json::parse(machine.out)) {
        found = found || (a["id"] == id && a["name"] == evil);
    }
    EXPECT_TRUE(found) << machine.out;
    // Errors that repeat a name are escaped too.
    EXPECT_EQ(run({"account", "update", "\x1b]0;x\a", "--name", "y"}).err,
              "Счёт \\e]0;x\\x07 не найден.\n");
}

TEST_F(GuardsCli, MessagesSayWhatWasWrong) {
    const std::string op =
        json({"op", "add", "--kind", "expense", "--account", a1, "--amount", "1"})["id"];
    // A folder and a named pipe give paths that exist but are not regular files.
    const fs::path dir = files.path() / "folder";
    fs::create_directory(dir);
    const fs::path fifo = files.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string inError;
    };
    // Each case gives the exit code and a piece of text that stderr must contain. An unparsable
    // --credit-limit gets the same message with or without --kind credit, and unknown subcommands
    // are usage errors that name the word.
    std::vector<Case> cases = {
        {{"attach", "add", op, dir.string()}, 1, dir.string() + " — это папка, а не файл"},
        {{"attach", "add", op, fifo.string()}, 1, "это именованный канал (FIFO), а не файл"},
        {{"attach", "add", op, (files.path() / "missing").string()}, 1, "Файл не найден: "},
        {{"account", "add", "K", "--currency", "RUB", "--credit-limit", "abc"},
         1,
         "--credit-limit: Не число: \"abc\""},
        {{"account", "add", "K", "--currency", "RUB", "--kind", "credit", "--credit-limit", "abc"},
         1,
         "--credit-limit: Не число: \"abc\""},
        {{"attach", "list", "no-such-operation"}, 1, "Операция no-such-operation не найдена."},
        {{"settings", "get", "no.such.key"}, 1, "Неизвестный ключ настройки: no.such.key"},
        {{"op", "frobnicate"}, 2, "frobnicate"},
        {{"account", "lst"}, 2, "lst"},
    };
    if (::geteuid() != 0) {  // root reads whatever the mode says
        // The file is written and then set to mode 0, so the program cannot read it.
        const std::string locked = file("locked.txt", "secret");
        ::chmod(locked.c_str(), 0);
        cases.push_back({{"attach", "add", op, locked}, 1, locked + ": нет прав на чтение"});
    }
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.inError), std::string::npos) << r.err;
    }
    // None of the refused attach commands left a file on the operation.
    EXPECT_TRUE(json({"attach", "list", op}).empty());
}

// Three expenses of 0,01 ₽ and one income of 100 ₽ leave 10 000 − 3 = 9 997 minor units.
TEST_F(GuardsCli, ConversionThatRoundsSmallAmountsUpAsksForYes) {
    const std::string card = account(b1, "Карта");
    for (int i = 0; i < 3; ++i) {
        json({"op", "add", "--kind", "expense", "--account", card, "--amount", "0,01"});
    }
    json({"op", "add", "--kind", "income", "--account", card, "--amount", "100"});
    // At 0,011, each 1-kopeck expense would be 0,011 cents, below 0,01 $. Three of the four
    // operations are that small, so without --yes nothing changes.
    const auto refused = run({"account", "update", card, "--currency", "USD", "--rate", "0,011"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("у 3 из 4 операций сумма меньше 0,01 $"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--yes"), std::string::npos);
    EXPECT_EQ(balances(b1).at(card), 9'997);

    // With --yes, the income becomes 10 000 × 0,011 = 110 cents and each small expense is rounded
    // up to one cent, leaving 110 − 3 = 107.
    const Json done =
        json({"account", "update", card, "--currency", "USD", "--rate", "0,011", "--yes"});
    EXPECT_EQ(done["currency"], "USD");
    EXPECT_EQ(done["balance_minor"], 110 - 3);
}

}  // namespace
}  // namespace zorvik
