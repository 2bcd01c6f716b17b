// zorvik-cli import detect/preview/apply/list/rollback, run as a separate process on a
// private home.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "io/io_test_support.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

struct ImportCli : ::testing::Test {
    test::TempDir home;
    std::string book;

    void SetUp() override {
        book = json({"book", "add", "Личная"})["id"];
        json({"account", "add", "Карта", "--currency", "RUB", "--book", book});
    }

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    std::string write(const std::string& name, const std::string& text) {
        const auto path = home.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
};

TEST_F(ImportCli, ApplyPrintsTheResultMessageListAndRollback) {
    const std::string file = write("statement.csv",
                                   "Дата;Сумма;Счёт;Описание\n"
                                   "01.03.2024;-100,00;Карта;кофе\n"
                                   "02.03.2024;-200,00;Наличные;такси\n"
                                   "03.03.2024;300,00;Карта;возврат\n");
    auto preview = json({"import", "preview", file});
    EXPECT_EQ(preview["rows"].size(), 3u);
    EXPECT_EQ(preview["accountsToCreate"], Json::array({"Наличные (RUB)"}));
    EXPECT_EQ(json({"import", "list"}).size(), 0u);  // the preview wrote nothing

    auto r = runCli(home.path(), {"import", "apply", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Импорт CSV: 3 операций из 3 · создано 1 счетов.\n");

    const Json list = json({"import", "list"});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["fileName"], "statement.csv");
    EXPECT_EQ(list[0]["recordCount"], 3);
    EXPECT_EQ(list[0]["status"], "applied");
    const std::string id = list[0]["id"];

    r = runCli(home.path(), {"import", "rollback", id});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("3"), std::string::npos);
    r = runCli(home.path(), {"import", "rollback", id});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("уже откатан"), std::string::npos) << r.err;
}

TEST_F(ImportCli, ApplyJsonMapAndUnreadableFiles) {
    const std::string file = write("bank.csv", "Когда;Сколько;Что\n01.03.2024;-5;x\n");
    const Json j = json({"import", "apply", file, "--map", "1=date", "--map", "Сколько=amount",
                         "--account", "Карта"});
    EXPECT_EQ(j["inserted"], 1);
    EXPECT_EQ(j["skipped"], 0);
    EXPECT_TRUE(j.contains("batchId"));

    const std::string broken = write("broken.xlsx", "PK\x03\x04 not a workbook");
    auto r = runCli(home.path(), {"import", "apply", broken});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Не удалось прочитать Excel"), std::string::npos) << r.err;
    EXPECT_EQ(json({"import", "list"}).size(), 1u);
}

TEST_F(ImportCli, DetectAndParserApply) {
    auto r = runCli(home.path(), {"import", "detect", io::test::fixturePath("zenmoney_full.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "zenmoney\tДзен-мани\t0.95\n");
    EXPECT_TRUE(json({"import", "detect", io::test::fixturePath("own_export.csv")}).is_null());

    r = runCli(home.path(), {"import", "apply", io::test::fixturePath("coinkeeper.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Импорт «CoinKeeper»: 4 операций из 4")) << r.out;
}

}  // namespace
}  // namespace zorvik
