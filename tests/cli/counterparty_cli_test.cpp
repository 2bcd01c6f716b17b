// zorvik-cli counterparty add/list/show/update/delete/lookup, run as a separate process on
// a private home.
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

// Each test gets a fresh temporary home, and SetUp creates a business book in it; bookId holds
// that book's id for the direct SQL rows and for the --book flag.
struct CounterpartyCli : ::testing::Test {
    test::TempDir home;
    std::string bookId;

    void SetUp() override {
        auto made =
            runCli(home.path(), {"--json", "book", "add", "ИП Иванов", "--kind", "business"});
        // A fatal failure in SetUp stops the test before its body runs, so no test goes on without
        // a bookId.
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // With --json the CLI prints the new book as an object, so its "id" can be read straight
        // from stdout.
        bookId = Json::parse(made.out)["id"];
    }

    // Prepends --json, runs the CLI and records a non-fatal failure on a nonzero exit. On failure
    // it returns a null Json rather than parsing the error output, so the test goes on and its
    // later checks fail on empty values.
    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Writes to the database directly, outside the CLI, after registering and running the
    // migrations so the schema exists. Each call opens and closes its own bridge, so no connection
    // stays open while the CLI process runs.
    void sql(const std::string& text, const host::SqlValues& values) {
        host::SqlBridge bridge(host::resolveAppDirs(home.path()).databaseDir());
        bridge.registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
        bridge.load(db::kDatabaseUrl);
        bridge.execute(db::kDatabaseUrl, text, values);
        bridge.close();
    }

    // Same path as sql(), but returns the selected rows; the bridge is closed before the result
    // set is handed back.
    host::ResultSet query(const std::string& text, const host::SqlValues& values) {
        host::SqlBridge bridge(host::resolveAppDirs(home.path()).databaseDir());
        bridge.registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
        bridge.load(db::kDatabaseUrl);
        auto rs = bridge.select(db::kDatabaseUrl, text, values);
        bridge.close();
        return rs;
    }

    std::string addOperation(const std::string& counterpartyId, const std::string& status) {
        // The static counter is shared by every test in the process, so ids keep growing across
        // calls: the first call makes account ...a100 and operation ...b100, the next ...a101 and
        // ...b101, and each home gets distinct ids.
        static int n = 0;
        const std::string account = "00000000-0000-7000-8000-00000000a" + std::to_string(100 + n);
        const std::string id = "00000000-0000-7000-8000-00000000b" + std::to_string(100 + n);
        ++n;
        // OR IGNORE lets a repeat call in the same home skip a currency row that would clash,
        // instead of failing.
        sql("INSERT OR IGNORE INTO currency (code, name, symbol, created_at, updated_at, hlc, "
            "device_id) VALUES ('RUB', 'Российский рубль', '₽', 0, 0, 'h', 'd')",
            {});
        sql("INSERT INTO account (id, book_id, name, kind, currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, 'Карта', 'card', 'RUB', 0, 0, 'h', 'd')",
            {account, bookId});
        // "transaction" is quoted because it is an SQL keyword. The expense is -100 minor units;
        // the caller picks the status, so completed and planned operations can both be tied to one
        // counterparty.
        sql("INSERT INTO \"transaction\" (id, book_id, account_id, counterparty_id, kind, "
            "amount_minor, currency, occurred_at, status, created_at, updated_at, hlc, device_id) "
            "VALUES (?, ?, ?, ?, 'expense', -100, 'RUB', 0, ?, 0, 0, 'h', 'd')",
            {id, bookId, account, counterpartyId, status});
        return id;
    }

    std::optional<std::string> counterpartyOf(const std::string& operationId) {
        auto rs = query("SELECT counterparty_id FROM \"transaction\" WHERE id = ?", {operationId});
        // rows.at(0) throws if the operation does not exist. A NULL column comes back as nullopt,
        // which the delete test relies on after detaching.
        return host::asOptText(rs.rows.at(0).at(0));
    }
};

// A KPP containing letters is stored exactly as typed; an INN whose checksum fails only adds a
// warning on stderr, while the exit code stays 0 and the value is saved.
TEST_F(CounterpartyCli, AddKeepsTheKppAsGivenAndWarnsAboutAFailingInnWithoutRefusing) {
    auto r = runCli(home.path(),
                    {"--json", "counterparty", "add", "ООО «Ромашка»", "--inn", "7707083894",
                     "--kpp", "7707AB001", "--ogrn", "1027700132195", "--kind", "supplier"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json c = Json::parse(r.out);
    EXPECT_EQ(c["kpp"], "7707AB001");
    EXPECT_EQ(c["inn"], "7707083894");
    EXPECT_EQ(c["kind"], "supplier");
    EXPECT_EQ(c["book_id"], bookId);
    EXPECT_EQ(r.err,
              "Внимание: ИНН «7707083894» — контрольная сумма не сходится. Сохранено как "
              "введено.\n");

    // Without --json, show prints labelled lines; each check includes the trailing newline, so the
    // value must end the line.
    auto shown = runCli(home.path(), {"counterparty", "show", c["id"]});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("КПП: 7707AB001\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Тип: Поставщик\n"), std::string::npos) << shown.out;
}

TEST_F(CounterpartyCli, ListIsTheTreeInScreenOrder) {
    Json banks = json({"counterparty", "add", "Банки"});
    json({"counterparty", "add", "Сбер", "--parent", banks["id"]});
    json({"counterparty", "add", "Альфа"});
    json({"counterparty", "add", "Яндекс", "--favorite"});
    Json list = json({"counterparty", "list"});
    std::vector<std::string> names;
    for (const auto& c : list) {
        names.push_back(c["name"]);
    }
    // The expected order puts the favorite first and lists the child right after its parent. The
    // top-level entry added later comes before the one added earlier, so the list is not in
    // insertion order.
    EXPECT_EQ(names, (std::vector<std::string>{"Яндекс", "Альфа", "Банки", "Сбер"}));

    auto human = runCli(home.path(), {"counterparty", "list"});
    ASSERT_EQ(human.exitCode, 0) << human.err;
    // In the human listing a child line starts with two spaces and then its id; list[3] is the
    // child in the JSON order above.
    EXPECT_NE(human.out.find("\n  " + std::string(list[3]["id"]) + "  Сбер"), std::string::npos)
        << human.out;
}

TEST_F(CounterpartyCli, UpdateChangesGivenFieldsAndClearsEmptyOnes) {
    Json c = json(
        {"counterparty", "add", "Петров", "--note", "звонить после 18", "--inn", "500100732259"});
    // An empty --note clears the field to null, and "--favorite on" is stored as 1; fields not
    // passed, such as inn and name, keep their values.
    Json u = json({"counterparty", "update", c["id"], "--note", "", "--favorite", "on", "--kpp",
                   "7707AB001", "--color", "sky"});
    EXPECT_EQ(u["note"], nullptr);
    EXPECT_EQ(u["is_favorite"], 1);
    EXPECT_EQ(u["kpp"], "7707AB001");
    EXPECT_EQ(u["color"], "sky");
    EXPECT_EQ(u["inn"], "500100732259");
    EXPECT_EQ(u["name"], "Петров");

    // An unknown icon key is an input error, exit 1, and the message points to the allowed icon
    // keys.
    auto bad = runCli(home.path(), {"counterparty", "update", c["id"], "--icon", "wallet"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err,
              "Неизвестная иконка контрагента \"wallet\". Используйте ключи из "
              "COUNTERPARTY_ICON_PATHS.\n");
}

TEST_F(CounterpartyCli, DeleteMovesOperationsAndSaysSo) {
    Json old = json({"counterparty", "add", "Старый"});
    Json next = json({"counterparty", "add", "Новый"});
    std::string done = addOperation(old["id"], "completed");
    std::string planned = addOperation(old["id"], "planned");

    // A target id that does not exist is refused with exit 1 before anything moves, which the next
    // check confirms on the completed operation.
    auto bad =
        runCli(home.path(), {"counterparty", "delete", old["id"], "--reassign-to", "no-such-id"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err,
              "Целевой контрагент no-such-id не найден или удалён — выберите другого или «Без "
              "контрагента».\n");
    EXPECT_EQ(counterpartyOf(done), old["id"]);

    auto r =
        runCli(home.path(), {"counterparty", "delete", old["id"], "--reassign-to", next["id"]});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Completed and planned operations are both moved, hence the count of 2 in the message.
    EXPECT_EQ(r.out, "2 операции перенесено в «Новый». Контрагент «Старый» удалён.\n");
    EXPECT_EQ(counterpartyOf(done), next["id"]);
    EXPECT_EQ(counterpartyOf(planned), next["id"]);

    // Deleting without --reassign-to detaches the operations: moved_operations is still 2,
    // reassigned_to is null and counterparty_id becomes NULL.
    Json gone = json({"counterparty", "delete", next["id"]});
    EXPECT_EQ(gone["moved_operations"], 2);
    EXPECT_EQ(gone["reassigned_to"], nullptr);
    EXPECT_EQ(counterpartyOf(done), std::nullopt);
    EXPECT_TRUE(json({"counterparty", "list"}).empty());
}

TEST_F(CounterpartyCli, IdsOfAnotherBookOrUnknownIdsAreNotFound) {
    // Counterparty ids are resolved within the current book only. Adding a second book switches to
    // it, so an id from the first book reads as not found for both show and delete.
    Json mine = json({"counterparty", "add", "Мой"});
    Json other = json({"book", "add", "Вторая"});  // becomes the current book
    auto r = runCli(home.path(), {"counterparty", "show", mine["id"]});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Контрагент " + std::string(mine["id"]) + " не найден.\n");
    auto d = runCli(home.path(), {"counterparty", "delete", mine["id"]});
    EXPECT_EQ(d.exitCode, 1);
    // With --book it is found again, and untouched.
    Json shown = json({"counterparty", "show", mine["id"], "--book", bookId});
    EXPECT_EQ(shown["deleted_at"], nullptr);
    EXPECT_EQ(runCli(home.path(), {"counterparty", "show", "nope"}).exitCode, 1);
}

TEST_F(CounterpartyCli, UsageAndInputErrors) {
    // Usage errors (a --kind value outside the allowed set, a missing name) exit with 2; input
    // errors such as a blank name or a duplicate exit with 1.
    EXPECT_EQ(runCli(home.path(), {"counterparty", "add", "X", "--kind", "friend"}).exitCode, 2);
    EXPECT_EQ(runCli(home.path(), {"counterparty", "add"}).exitCode, 2);
    auto blank = runCli(home.path(), {"counterparty", "add", "  "});
    EXPECT_EQ(blank.exitCode, 1);
    EXPECT_EQ(blank.err, "Укажите название\n");
    json({"counterparty", "add", "Acme"});
    // The duplicate check ignores letter case: "ACME" clashes with the existing "Acme", and the
    // message quotes the stored spelling.
    auto twice = runCli(home.path(), {"counterparty", "add", "ACME"});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_EQ(twice.err, "Контрагент «Acme» уже есть в этой книге.\n");
}

TEST_F(CounterpartyCli, LookupNeedsACloudSession) {
    // Without a cloud session, lookup fails with exit 1 and writes only to stderr; stdout stays
    // empty.
    auto r = runCli(home.path(), {"counterparty", "lookup", "7707083893"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Нет подключения к zorvik облаку: поиск в ЕГРЮЛ работает только при активном "
              "подключении. Подключите облако и повторите.\n");
}

}  // namespace
}  // namespace zorvik
