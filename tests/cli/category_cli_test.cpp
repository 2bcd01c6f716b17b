// zorvik-cli category list/add/rename/delete, run as a separate process on a private home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "db/migrations.h"
#include "host/app_dirs.h"
#include "host/sql_bridge.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

// Each test gets an empty home folder with one book. Its id is kept for --book options and for
// rows written directly through sql.
struct CategoryCli : ::testing::Test {
    test::TempDir home;
    std::string bookId;

    void SetUp() override {
        auto made = runCli(home.path(), {"--json", "book", "add", "Личная"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        bookId = Json::parse(made.out)["id"];
    }

    // The same --json runner as in the other CLI tests: a nonzero exit is recorded with its stderr
    // and yields a null Json.
    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Scans the current book's category list for an exact name match and returns the first one. It
    // returns a null Json when no category has that name, which tests check with is_null.
    Json find(const std::string& name) {
        for (const auto& c : json({"category", "list"})) {
            if (c["name"] == name) {
                return c;
            }
        }
        return Json();
    }

    // Writes between two runs of the program, as another part of the program would.
    void sql(const std::string& text, const host::SqlValues& values) {
        // Opens the database folder resolved from the same home path the CLI gets. It registers
        // the program's migrations and loads the database before running the statement, then
        // closes it, so no connection is left open for the next run.
        host::SqlBridge bridge(host::resolveAppDirs(home.path()).databaseDir());
        bridge.registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
        bridge.load(db::kDatabaseUrl);
        bridge.execute(db::kDatabaseUrl, text, values);
        bridge.close();
    }

    // Writes one expense of -100 minor units in the given category on a new card account and
    // returns the operation's id. The static counter gives every call new ids: the first call ends
    // them in a100 and b100, the next in a101 and b101. The count carries over between tests run
    // in the same process.
    std::string addOperation(const std::string& categoryId) {
        static int n = 0;
        const std::string account = "00000000-0000-7000-8000-00000000a" + std::to_string(100 + n);
        const std::string id = "00000000-0000-7000-8000-00000000b" + std::to_string(100 + n);
        ++n;
        // OR IGNORE lets the RUB row be inserted on every call, since it exists after the first
        // one. The account and transaction inserts rely on the fresh ids instead.
        sql("INSERT OR IGNORE INTO currency (code, name, symbol, created_at, updated_at, hlc, "
            "device_id) VALUES ('RUB', 'Российский рубль', '₽', 0, 0, 'h', 'd')",
            {});
        sql("INSERT INTO account (id, book_id, name, kind, currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, 'Карта', 'card', 'RUB', 0, 0, 'h', 'd')",
            {account, bookId});
        // transaction is quoted because it is an SQL keyword.
        sql("INSERT INTO \"transaction\" (id, book_id, account_id, category_id, kind, "
            "amount_minor, currency, occurred_at, created_at, updated_at, hlc, device_id) "
            "VALUES (?, ?, ?, ?, 'expense', -100, 'RUB', 0, 0, 0, 'h', 'd')",
            {id, bookId, account, categoryId});
        return id;
    }
};

TEST_F(CategoryCli, ListShowsTheDefaultTreeInScreenOrder) {
    Json list = json({"category", "list"});
    // A new book holds 57 categories: 47 expense, 7 income, 1 transfer and 2 system, matching the
    // group headers checked below.
    ASSERT_EQ(list.size(), 57u);
    // Expense group first, names in Russian order, each parent followed by its children.
    EXPECT_EQ(list[0]["name"], "Дети");
    EXPECT_EQ(list[1]["name"], "Еда");
    EXPECT_EQ(list[2]["name"], "Доставка");
    EXPECT_EQ(list[2]["parent_id"], list[1]["id"]);
    EXPECT_EQ(list[2]["kind"], "expense");
    // Доставка has no colour in its JSON record, yet the readable line below shows amber for it.
    EXPECT_TRUE(list[2]["color"].is_null());
    // The system group comes last in the list.
    EXPECT_EQ(list[56]["kind"], "system");

    auto human = runCli(home.path(), {"category", "list"});
    ASSERT_EQ(human.exitCode, 0) << human.err;
    EXPECT_NE(human.out.find("Расходы · 47\n"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("Доходы · 7\n"), std::string::npos);
    EXPECT_NE(human.out.find("Переводы · 1\n"), std::string::npos);
    EXPECT_NE(human.out.find("Системные · 2\n"), std::string::npos);
    // A child row is indented four spaces and shows its id, name, icon and colour.
    EXPECT_NE(human.out.find("    " + list[2]["id"].get<std::string>() +
                             "  Доставка  (delivery_food, amber)\n"),
              std::string::npos)
        << human.out;
}

// An add without icon or colour gets them from the program: «Кафе у дома» gets coffee and amber.
// The category goes into the current book, at the top level because --parent is absent.
TEST_F(CategoryCli, AddGuessesTheLookAndChecksTheParent) {
    Json cafes = json({"category", "add", "Кафе у дома", "--kind", "expense"});
    EXPECT_EQ(cafes["icon"], "coffee");
    EXPECT_EQ(cafes["color"], "amber");
    EXPECT_EQ(cafes["book_id"], bookId);
    EXPECT_TRUE(cafes["parent_id"].is_null());

    Json child = json({"category", "add", "Капучино", "--kind", "expense", "--parent",
                       cafes["id"].get<std::string>()});
    // The child also comes out amber.
    EXPECT_EQ(child["parent_id"], cafes["id"]);
    EXPECT_EQ(child["color"], "amber");

    const std::string salary = find("Зарплата")["id"];
    // A parent of another kind is refused with exit 1. The message gives the parent's kind first,
    // then the new category's kind.
    auto wrongKind =
        runCli(home.path(), {"category", "add", "Чаевые", "--kind", "expense", "--parent", salary});
    EXPECT_EQ(wrongKind.exitCode, 1);
    EXPECT_EQ(wrongKind.err,
              "Родительская категория должна иметь тот же тип, что и подкатегория (income ≠ "
              "expense).\n");

    // A missing --kind and the kind system are usage errors (exit 2). A name of spaces only is a
    // validation error (exit 1).
    EXPECT_EQ(runCli(home.path(), {"category", "add", "Без типа"}).exitCode, 2);
    EXPECT_EQ(runCli(home.path(), {"category", "add", "X", "--kind", "system"}).exitCode, 2);
    auto blank = runCli(home.path(), {"category", "add", "  ", "--kind", "income"});
    EXPECT_EQ(blank.exitCode, 1);
    EXPECT_EQ(blank.err, "Укажите название\n");
    // The count is 57 defaults plus the two added categories, so the refused adds left nothing.
    EXPECT_EQ(json({"category", "list"}).size(), 59u);
}

TEST_F(CategoryCli, RenameAndDeleteUnderTheEditorsRules) {
    const std::string food = find("Еда")["id"];
    const std::string other = find("Прочее")["id"];
    const std::string kids = find("Дети")["id"];
    const std::string system = find("Без категории")["id"];

    Json renamed = json({"category", "rename", kids, "Дети и школа"});
    EXPECT_EQ(renamed["name"], "Дети и школа");
    // name_norm is the lowercased name and is recomputed on rename.
    EXPECT_EQ(renamed["name_norm"], "дети и школа");

    struct Refusal {
        std::vector<std::string> args;
        std::string message;
    };
    // Each refusal exits 1 with its exact message. Еда is refused because it still has four
    // children, named in the order the list shows them.
    const std::vector<Refusal> refusals{
        {{"category", "delete", system}, "Системную категорию нельзя удалить.\n"},
        {{"category", "delete", food},
         "Сначала удалите подкатегории (4): «Доставка», «Кафе и рестораны», «Кофе и снэки», "
         "«Продукты».\n"},
        {{"category", "delete", "no-such-id"}, "Категория no-such-id не найдена.\n"},
        {{"category", "rename", "no-such-id", "X"}, "Категория no-such-id не найдена.\n"},
    };
    for (const auto& r : refusals) {
        auto result = runCli(home.path(), r.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, r.message);
    }

    // Once Дети has an operation, deleting it needs --reassign-to, and the target must be a
    // category of the same kind.
    const std::string operation = addOperation(kids);
    auto noTarget = runCli(home.path(), {"category", "delete", kids});
    EXPECT_EQ(noTarget.exitCode, 1);
    EXPECT_EQ(noTarget.err,
              "Для удаления категории нужно выбрать другую категорию, в которую будут перенесены "
              "операции.\n");
    const std::string salary = find("Зарплата")["id"];
    auto wrongKind = runCli(home.path(), {"category", "delete", kids, "--reassign-to", salary});
    EXPECT_EQ(wrongKind.exitCode, 1);
    EXPECT_EQ(wrongKind.err,
              "Целевая категория должна иметь тот же тип, что и удаляемая (income ≠ expense).\n");

    // Дети has no subcategories, so it can go. Its one operation moves to Прочее, and the list
    // drops from 57 to 56.
    auto done = runCli(home.path(), {"category", "delete", kids, "--reassign-to", other});
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(done.out, "Категория «Дети и школа» удалена; операций перенесено: 1\n");
    EXPECT_TRUE(find("Дети и школа").is_null());
    EXPECT_EQ(json({"category", "list"}).size(), 56u);
}

// Adding a book makes it current, so plain commands now act on the business book while --book
// reaches the first one.
TEST_F(CategoryCli, BookOptionPicksTheBook) {
    auto second = runCli(home.path(), {"--json", "book", "add", "Бизнес", "--kind", "business"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::string businessId = Json::parse(second.out)["id"];
    // The new book is current now; --book reaches the first one.
    json({"category", "add", "Только в личной", "--kind", "income", "--book", bookId});
    // The business book has 57 categories of its own, starting with Аренда и офис. The personal
    // book has its 57 plus the one added with --book.
    EXPECT_EQ(json({"category", "list"}).size(), 57u);
    EXPECT_EQ(json({"category", "list", "--book", bookId}).size(), 58u);
    EXPECT_EQ(json({"category", "list"})[0]["name"], "Аренда и офис");
    EXPECT_EQ(json({"category", "list"})[0]["book_id"], businessId);
}

}  // namespace
}  // namespace zorvik
