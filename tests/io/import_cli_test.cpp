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

// Fixture for running the CLI as a separate process. Each test gets a fresh temporary home, and
// SetUp builds the starting data through the CLI itself. The book member keeps the new book's id
// for later commands.
struct ImportCli : ::testing::Test {
    test::TempDir home;
    std::string book;

    void SetUp() override {
        // The book id is read from the JSON the add command prints. The account Карта is created
        // in that book, so statements that name Карта match it instead of creating a new account.
        book = json({"book", "add", "Личная"})["id"];
        json({"account", "add", "Карта", "--currency", "RUB", "--book", book});
    }

    // Puts --json before the arguments and records a test failure on a non-zero exit, showing
    // stderr. It returns the parsed stdout, or an empty Json on failure, so a failed command never
    // reaches Json::parse.
    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Writes the text byte for byte into the home directory and returns the full path for the CLI.
    // Binary mode keeps the line endings as given. The temporary ofstream is closed at the end of
    // the statement, so the file is complete before it is read.
    std::string write(const std::string& name, const std::string& text) {
        const auto path = home.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
};

TEST_F(ImportCli, ApplyPrintsTheResultMessageListAndRollback) {
    // Three rows. The second names an account Наличные that the book lacks, so preview proposes
    // creating it in RUB and apply later reports one created account.
    const std::string file = write("statement.csv",
                                   "Дата;Сумма;Счёт;Описание\n"
                                   "01.03.2024;-100,00;Карта;кофе\n"
                                   "02.03.2024;-200,00;Наличные;такси\n"
                                   "03.03.2024;300,00;Карта;возврат\n");
    auto preview = json({"import", "preview", file});
    EXPECT_EQ(preview["rows"].size(), 3u);
    EXPECT_EQ(preview["accountsToCreate"], Json::array({"Наличные (RUB)"}));
    EXPECT_EQ(json({"import", "list"}).size(), 0u);  // the preview wrote nothing

    // Without --json, apply prints one summary line with the inserted count, the row count and the
    // created accounts.
    auto r = runCli(home.path(), {"import", "apply", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Импорт CSV: 3 операций из 3 · создано 1 счетов.\n");

    // After the apply, the batch list has one record with the file name, its row count and status
    // applied. Its id drives the rollback below.
    const Json list = json({"import", "list"});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["fileName"], "statement.csv");
    EXPECT_EQ(list[0]["recordCount"], 3);
    EXPECT_EQ(list[0]["status"], "applied");
    const std::string id = list[0]["id"];

    // The first rollback succeeds and its output contains the count 3. A second rollback of the
    // same batch exits with 1 and says on stderr that it is already rolled back.
    r = runCli(home.path(), {"import", "rollback", id});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("3"), std::string::npos);
    r = runCli(home.path(), {"import", "rollback", id});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("уже откатан"), std::string::npos) << r.err;
}

TEST_F(ImportCli, ApplyJsonMapAndUnreadableFiles) {
    // None of these headers has an automatic role, so the roles come from --map. --map takes a
    // column either by number or by header text, and the target account comes from --account.
    const std::string file = write("bank.csv", "Когда;Сколько;Что\n01.03.2024;-5;x\n");
    const Json j = json({"import", "apply", file, "--map", "1=date", "--map", "Сколько=amount",
                         "--account", "Карта"});
    EXPECT_EQ(j["inserted"], 1);
    EXPECT_EQ(j["skipped"], 0);
    EXPECT_TRUE(j.contains("batchId"));

    // A file named .xlsx whose content is not a readable workbook. Apply exits with 1 and an Excel
    // read error. The batch list still holds only the batch from the first apply, so a failed read
    // records no batch.
    const std::string broken = write("broken.xlsx", "PK\x03\x04 not a workbook");
    auto r = runCli(home.path(), {"import", "apply", broken});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Не удалось прочитать Excel"), std::string::npos) << r.err;
    EXPECT_EQ(json({"import", "list"}).size(), 1u);
}

TEST_F(ImportCli, DetectAndParserApply) {
    // For a recognised export, text-mode detect prints the source id, display name and confidence,
    // separated by tabs. In JSON mode the program's own export gives null, meaning no source.
    auto r = runCli(home.path(), {"import", "detect", io::test::fixturePath("zenmoney_full.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "zenmoney\tДзен-мани\t0.95\n");
    EXPECT_TRUE(json({"import", "detect", io::test::fixturePath("own_export.csv")}).is_null());

    // A file that a source parser recognises goes through that parser. The summary then names the
    // source in quotes instead of the plain CSV wording.
    r = runCli(home.path(), {"import", "apply", io::test::fixturePath("coinkeeper.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Импорт «CoinKeeper»: 4 операций из 4")) << r.out;
}

TEST_F(ImportCli, SuggestedCategoriesAreShownAndAppliedOnlyWithSuggest) {
    // The book's history: two purchases at Пятёрочка, a coffee, a refund from Пятёрочка.
    json({"import", "apply",
          write("history.csv",
                "Дата;Сумма;Контрагент;Категория;Описание\n"
                "01.02.2024;-100;Пятёрочка;Продукты;покупка\n"
                "02.02.2024;-200;Пятёрочка;Продукты;покупка\n"
                "03.02.2024;-300;;Кафе;Кофе с собой\n"
                "04.02.2024;500;Пятёрочка;Возвраты;возврат\n")});
    const std::string statement = write("statement.csv",
                                        "Дата;Сумма;Контрагент;Описание\n"
                                        "01.03.2024;-150;Пятёрочка;кофе с собой\n"
                                        "02.03.2024;-50;;КОФЕ С СОБОЙ\n"
                                        "03.03.2024;700;Пятёрочка;возврат\n"
                                        "04.03.2024;-70;;такси\n");

    // Three of four rows get a suggestion. Row 0 matches on counterparty (two earlier operations)
    // even though its description also matches. Row 1 matches on description regardless of case.
    // Row 2 is an income that takes the refund's category. Row 3 has no history at all.
    const Json preview = json({"import", "preview", statement});
    ASSERT_EQ(preview["rows"].size(), 4u);
    EXPECT_EQ(preview["suggested"], 3);
    const Json& first = preview["rows"][0]["suggestion"];
    EXPECT_EQ(first["category"], "Продукты");  // the counterparty before the description
    EXPECT_EQ(first["basis"], "counterparty");
    EXPECT_EQ(first["count"], 2);
    EXPECT_EQ(first["text"], "как у 2 операций «Пятёрочка»");
    EXPECT_EQ(preview["rows"][1]["suggestion"]["category"], "Кафе");
    EXPECT_EQ(preview["rows"][1]["suggestion"]["text"],
              "как у 1 операции с описанием «КОФЕ С СОБОЙ»");
    EXPECT_EQ(preview["rows"][2]["suggestion"]["category"], "Возвраты");  // an income
    EXPECT_TRUE(preview["rows"][3]["suggestion"].is_null());
    EXPECT_TRUE(preview["rows"][0]["category"].is_null());  // a suggestion, not yet a category

    // In the text preview a suggestion shows as the category name with a question mark, followed
    // by its reason in parentheses.
    auto text = runCli(home.path(), {"import", "preview", statement});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Продукты? (как у 2 операций «Пятёрочка»)"), std::string::npos)
        << text.out;

    // The statement's operations, newest first, as `op list` gives them.
    auto imported = [&] {
        // Takes operations from 01.03.2024 on, which leaves out the February history. It then
        // drops the fields that differ between two applies of the same file (ids, batch link,
        // timestamps, hlc), so two runs can be compared.
        Json items = json({"op", "list", "--from", "01.03.2024"})["items"];
        for (auto& item : items) {
            for (const char* key : {"id", "import_batch_id", "created_at", "updated_at", "hlc"}) {
                item.erase(key);
            }
        }
        return items;
    };
    // A plain apply reports no suggestions, and every imported operation stays without a category.
    auto r = runCli(home.path(), {"import", "apply", statement});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Импорт CSV: 4 операций из 4.\n");
    const Json plain = imported();
    ASSERT_EQ(plain.size(), 4u);
    for (const auto& item : plain) {
        EXPECT_TRUE(item["category_id"].is_null()) << item.dump();
    }
    // Rolls back batch 0 of the list. This must be the plain batch, because rolling back the
    // history would leave nothing to suggest from. The rolled-back batch stays listed, which is
    // why three batches follow.
    json({"import", "rollback", json({"import", "list"})[0]["id"]});

    const Json applied = json({"import", "apply", statement, "--suggest"});
    EXPECT_EQ(applied["inserted"], 4);
    EXPECT_EQ(applied["suggestedCategories"], 3);
    EXPECT_EQ(json({"import", "list"}).size(), 3u);  // one more batch, nothing else
    Json suggested = imported();
    ASSERT_EQ(suggested.size(), 4u);
    // Newest first: такси, the refund, the coffee, the purchase.
    const std::vector<Json> expected{nullptr, preview["rows"][2]["suggestion"]["categoryId"],
                                     preview["rows"][1]["suggestion"]["categoryId"],
                                     preview["rows"][0]["suggestion"]["categoryId"]};
    // Each operation's category_id must equal the categoryId its preview suggestion gave, or null
    // for такси. The value is then cleared so the whole list can be compared with the plain run.
    for (std::size_t i = 0; i < suggested.size(); ++i) {
        EXPECT_EQ(suggested[i]["category_id"], expected[i]) << i;
        suggested[i]["category_id"] = nullptr;
    }
    // Apart from the categories, the same operations as without --suggest.
    EXPECT_EQ(suggested, plain);
}

}  // namespace
}  // namespace zorvik
