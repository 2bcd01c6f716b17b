// zorvik-cli op add: the default account when --account is left out, and categories
// and counterparties named instead of given by id.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "ledger/name_lookup.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using ledger::CategoryKind;
using test::runCli;

// Builds a Category for the lookup table. A category counts as deleted only through a nonzero
// deletedAt, and the "Архив" row below expects the lookup to pass over such a category.
ledger::Category category(std::string id, std::string name, CategoryKind kind,
                          bool deleted = false) {
    ledger::Category c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.kind = kind;
    if (deleted) {
        c.deletedAt = 1;
    }
    return c;
}

// Builds a Counterparty with only id and name set, which is all that lookupCounterparty is given
// here.
ledger::Counterparty counterparty(std::string id, std::string name) {
    ledger::Counterparty c;
    c.id = std::move(id);
    c.name = std::move(name);
    return c;
}

// One row of the lookup table. kind is the kind of the operation, or nullopt when there is none.
// id is nullopt both when nothing matches and when there is a tie. tied stays empty unless the
// answer is ambiguous.
struct LookupCase {
    std::string typed;
    std::optional<CategoryKind> kind;
    std::optional<std::string> id;  // the one found
    std::vector<std::string> tied;  // ids of an ambiguous answer
};

TEST(NameLookup, CategoryIdThenExactNameThenLayoutTolerantMatch) {
    // c8 is named "c1", the same as c1's id, so the table can show that an id beats a name. c4 and
    // c5 differ only in letter case and kind, so the kind has to decide between them.
    const std::vector<ledger::Category> book{
        category("c1", "Кафе", CategoryKind::Expense),
        category("c2", "Кафе и рестораны", CategoryKind::Expense),
        category("c3", "Зарплата", CategoryKind::Income),
        category("c4", "Подарки", CategoryKind::Expense),
        category("c5", "подарки", CategoryKind::Income),
        category("c6", "Такси", CategoryKind::Expense),
        category("c7", "Архив", CategoryKind::Expense, true),
        category("c8", "c1", CategoryKind::Expense),
    };
    // The "зарп" row shows that kind is a preference and not a filter: the only match is an income
    // category, and it is still returned for an expense. In the "каф" row, two names begin with
    // the text and neither is exact, so they tie.
    const std::vector<LookupCase> cases{
        {"c3", CategoryKind::Expense, "c3", {}},       // an id wins over kinds
        {"c1", CategoryKind::Expense, "c1", {}},       // an id wins over a name
        {"  кАФЕ ", CategoryKind::Expense, "c1", {}},  // exact name beats "Кафе и …"
        {"Подарки", CategoryKind::Expense, "c4", {}},  // the operation's kind first
        {"Подарки", CategoryKind::Income, "c5", {}},   //
        {"Подарки", std::nullopt, std::nullopt, {"c4", "c5"}},
        {"rfat", CategoryKind::Expense, "c1", {}},  // the whole name on Latin keys
        {"nfrc", CategoryKind::Expense, "c6", {}},  // "такс" typed on Latin keys
        {"зарп", CategoryKind::Expense, "c3", {}},  // the only match, another kind
        {"каф", CategoryKind::Expense, std::nullopt, {"c1", "c2"}},
        {"Архив", CategoryKind::Expense, std::nullopt, {}},  // deleted
        {"   ", CategoryKind::Expense, std::nullopt, {}},
        {"Нет такой", CategoryKind::Expense, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // The whole book is passed in, deleted rows included, so skipping them is the lookup's own
        // job.
        const auto found = ledger::lookupCategory(book, c.kind, c.typed);
        EXPECT_EQ(found.id, c.id) << c.typed;
        std::vector<std::string> tied;
        // Candidates are read only for an ambiguous answer, so a found answer and a not-found
        // answer both compare against an empty list.
        if (found.ambiguous()) {
            for (const auto& t : found.candidates) {
                tied.push_back(t.id);
            }
        }
        // The comparison is ordered. In these rows the tied ids come in book order, so a change in
        // how candidates are ordered fails here.
        EXPECT_EQ(tied, c.tied) << c.typed;
    }
}

TEST(NameLookup, CounterpartyByNameOrLayoutAndTheRefusalTexts) {
    // "Лента" is also the start of "Лента Экспресс". An exact name must therefore win for "лента",
    // while the shorter "Лент" matches both and ties them.
    const std::vector<ledger::Counterparty> book{
        counterparty("p1", "Лента"),
        counterparty("p2", "Лента Экспресс"),
        counterparty("p3", "Пятёрочка"),
    };
    EXPECT_EQ(ledger::lookupCounterparty(book, "лента").id, "p1");
    EXPECT_EQ(ledger::lookupCounterparty(book, "gz").id, "p3");  // "пя" on Latin keys
    // The trailing space is expected to be trimmed before matching.
    const auto tied = ledger::lookupCounterparty(book, "Лент ");
    ASSERT_TRUE(tied.ambiguous());
    // The typed text is passed with spaces around it and appears trimmed inside the quotes. Each
    // candidate follows on its own line, indented two spaces, as its name, then two spaces, then
    // its id.
    EXPECT_EQ(ledger::nameLookupFailureText(tied, ledger::NameLookupSubject::Counterparty,
                                            "--counterparty", " Лент "),
              "«Лент» подходит к нескольким контрагентам — укажите --counterparty с id или "
              "точным именем:\n  Лента  p1\n  Лента Экспресс  p2");
    // An answer with no id and no candidates gets the not-found wording instead of the list.
    EXPECT_EQ(ledger::nameLookupFailureText(ledger::lookupCounterparty(book, "Магнит"),
                                            ledger::NameLookupSubject::Counterparty,
                                            "--counterparty", "Магнит"),
              "Контрагент «Магнит» не найден: укажите --counterparty с id или точным именем");
}

// Each test gets a fresh temporary home, and every command runs as a separate CLI process against
// it. SetUp creates one book so that op add has a book to write into.
struct OpAddCli : ::testing::Test {
    test::TempDir home;
    std::string book;

    void SetUp() override { book = json({"book", "add", "Личная"})["id"]; }

    // Prepends --json, expects exit code 0 and parses stdout. On any other exit it records a
    // non-fatal failure and returns an empty Json, so the test keeps running.
    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }
};

// Exit code 2 means the default account could not be chosen. The refusals in the next test use
// exit code 1 instead.
TEST_F(OpAddCli, ABookWithOneAccountNeedsNoAccountFlag) {
    // An archived account is no default, even when it comes first.
    const std::string old = json({"account", "add", "Старая", "--currency", "RUB"})["id"];
    json({"account", "archive", old});
    const auto none = runCli(home.path(), {"op", "add", "--kind", "expense", "--amount", "100"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("--account"), std::string::npos) << none.err;

    const std::string card = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    // "1 234" uses a space as a digit group separator: 1234 × 100 = 123400 minor units, made
    // negative because the kind is expense.
    const Json op = json({"op", "add", "--kind", "expense", "--amount", "1 234"});
    EXPECT_EQ(op["account_id"], card);
    EXPECT_EQ(op["amount_minor"], -123400);
}

TEST_F(OpAddCli, NamesResolveAndAmbiguityStoresNothing) {
    json({"account", "add", "Карта", "--currency", "RUB"});
    const std::string cafe = json({"category", "add", "Кофейни", "--kind", "expense"})["id"];
    // An income category with the same name exists, and the expense operation has to pick the
    // expense one.
    json({"category", "add", "Кофейни", "--kind", "income"});
    json({"category", "add", "Кофе с собой", "--kind", "expense"});
    const std::string shop = json({"counterparty", "add", "Булочная Хлебъ"})["id"];

    // The padded, lower-case category name still resolves to the expense "Кофейни".
    const Json op = json({"op", "add", "--kind", "expense", "--amount", "350", "--category",
                          " кофейни ", "--counterparty", ",ekjxyfz"});  // "булочная" on Latin keys
    EXPECT_EQ(op["category_id"], cafe);
    EXPECT_EQ(op["counterparty_id"], shop);

    // "Кофе" is the start of both "Кофейни" and "Кофе с собой" and equals neither, so the command
    // refuses with exit code 1.
    const auto tied = runCli(
        home.path(), {"op", "add", "--kind", "expense", "--amount", "1", "--category", "Кофе"});
    EXPECT_EQ(tied.exitCode, 1);
    // The refusal lists the name, two spaces, then the id, in the same layout that
    // nameLookupFailureText produces.
    EXPECT_NE(tied.err.find("Кофейни  " + cafe), std::string::npos) << tied.err;
    EXPECT_NE(tied.err.find("Кофе с собой"), std::string::npos) << tied.err;
    const auto missing = runCli(home.path(), {"op", "add", "--kind", "expense", "--amount", "1",
                                              "--counterparty", "Никто"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("«Никто» не найден"), std::string::npos) << missing.err;
    // A count of 1 shows that the two refused adds stored nothing.
    EXPECT_EQ(json({"op", "count"})["count"], 1);
}

}  // namespace
}  // namespace zorvik
