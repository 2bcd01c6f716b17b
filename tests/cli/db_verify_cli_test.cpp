// zorvik-cli db verify and db rebuild-index over a book written by the other commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "host/sql_bridge.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

// There is no SetUp: each test creates its own book and accounts through the CLI.
struct DbVerifyCli : ::testing::Test {
    test::TempDir home;

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Opens the database file without registering migrations and runs raw SQL to break data behind
    // the CLI's back. The path and URL are spelled out to match where the CLI keeps its database
    // under the home, the same data/database/zorvik.sqlite the host test checks.
    void corrupt(const std::string& sql) {
        host::SqlBridge bridge(home.path() / "data" / "database");
        bridge.load("sqlite:zorvik.sqlite");
        bridge.execute("sqlite:zorvik.sqlite", sql);
        bridge.close();
    }
};

TEST_F(DbVerifyCli, PassesAfterEditsFailsOnACorruptedTotalAndRebuildMendsIt) {
    json({"book", "add", "Личная"});
    const std::string rub = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    std::vector<std::string> ids;
    // Six expenses of 100 to 105 on 10.11.2026 to 15.11.2026: "1" + i gives days 10 through 15.
    for (int i = 0; i < 6; ++i) {
        ids.push_back(json({"op", "add", "--kind", "expense", "--account", rub, "--amount",
                            std::to_string(100 + i), "--at", "1" + std::to_string(i) + ".11.2026",
                            "--description", "Кофе"})["id"]);
    }
    // An amount and date change, a kind switch and a deletion, so verify must find the derived
    // totals consistent after each kind of edit.
    json({"op", "edit", ids[0], "--amount", "250", "--at", "28.12.2026"});
    json({"op", "edit", ids[1], "--kind", "income"});
    json({"op", "delete", ids[2]});

    auto ok = runCli(home.path(), {"db", "verify"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_NE(ok.out.find("в порядке"), std::string::npos) << ok.out;

    // Adds one to the count in a single local_tx_total row, so the stored totals no longer match
    // the operations.
    corrupt("UPDATE local_tx_total SET cnt = cnt + 1 WHERE grain = 0 AND dim = 1");
    auto bad = runCli(home.path(), {"db", "verify"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.out.find("Производные итоги расходятся с операциями"), std::string::npos)
        << bad.out;
    // The failure is described on stdout, while the hint to run rebuild-index goes to stderr.
    EXPECT_NE(bad.err.find("zorvik-cli db rebuild-index"), std::string::npos) << bad.err;

    auto rebuilt = runCli(home.path(), {"db", "rebuild-index"});
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_NE(rebuilt.out.find("пересобраны"), std::string::npos) << rebuilt.out;
    // After the rebuild, verify in JSON mode reports ok as true.
    EXPECT_EQ(json({"db", "verify"})["ok"], true);
}

// A normal form changed by hand on an operation whose search entry still waits in the queue:
// verify names it, rebuild-index brings it back to the text, and the search then finds the
// operation by what it says and not by the text put there.
TEST_F(DbVerifyCli, NamesAHandEditedNormalFormAndRebuildIndexMendsIt) {
    json({"book", "add", "Рабочая"});
    const std::string cash = json({"account", "add", "Касса", "--currency", "RUB"})["id"];
    const std::string id =
        json({"op", "add", "--kind", "income", "--account", cash, "--amount", "4200", "--at",
              "03.02.2026", "--description", "Оплата счёта №17"})["id"];
    // The id comes from CLI output and is pasted into the SQL literal; the text put in
    // description_norm no longer matches the description.
    corrupt("UPDATE \"transaction\" SET description_norm = 'чужой текст' WHERE id = '" + id + "'");

    auto bad = runCli(home.path(), {"db", "verify"});
    EXPECT_EQ(bad.exitCode, 1);
    // verify counts the operations whose stored description_norm differs from their description.
    EXPECT_NE(bad.out.find("1 операций (description_norm)"), std::string::npos) << bad.out;
    auto rebuilt = runCli(home.path(), {"db", "rebuild-index"});
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_EQ(json({"db", "verify"})["ok"], true);
    // After the rebuild, the text put there finds nothing. The description matches even in upper
    // case, so the search compares normalized text.
    EXPECT_EQ(json({"op", "count", "--search", "чужой"})["count"], 0);
    EXPECT_EQ(json({"op", "count", "--search", "СЧЁТА №17"})["count"], 1);
}

}  // namespace
}  // namespace zorvik
