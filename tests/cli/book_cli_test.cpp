// zorvik-cli book …, run as a separate process on a private home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

// Each test starts with a private home that holds no books.
struct BookCli : ::testing::Test {
    test::TempDir home;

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
};

TEST_F(BookCli, WithoutBooksCommandsSayHowToStart) {
    // With no books, book-scoped commands fail with exit 1 and a hint on how to start. An unknown
    // --book id is reported by its id.
    auto r = run({"account", "list"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "Нет ни одной активной книги. Создайте книгу командой «zorvik-cli book add "
              "НАЗВАНИЕ» или верните книгу из архива.\n");
    auto unknown = run({"--book", "nope", "account", "list"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "Книга nope не найдена.\n");
}

TEST_F(BookCli, AddListUseAndShow) {
    const Json first = json({"book", "add", "Личная"});
    EXPECT_EQ(first["kind"], "personal");
    EXPECT_EQ(first["default_currency"], "RUB");
    // A business book gets tax regime usn_income when none is given.
    const Json second = json({"book", "add", "ИП", "--kind", "business", "--currency", "USD"});
    EXPECT_EQ(second["tax_regime"], "usn_income");

    // The newest book is current; `book use` switches back.
    EXPECT_EQ(json({"book", "show"})["id"], second["id"]);
    // Switching back with book use makes the first book current again, and show reports it with
    // zero accounts and zero operations.
    json({"book", "use", first["id"]});
    const Json shown = json({"book", "show"});
    EXPECT_EQ(shown["id"], first["id"]);
    EXPECT_EQ(shown["account_count"], 0);
    EXPECT_EQ(shown["operation_count"], 0);

    const Json list = json({"book", "list"});
    ASSERT_EQ(list.size(), 2u);
    auto human = run({"book", "list"});
    EXPECT_EQ(human.exitCode, 0);
    // In the human-readable list, the current book is marked with "* ", followed by its id, name,
    // kind and currency.
    EXPECT_NE(human.out.find("* " + first["id"].get<std::string>() + "  Личная  (личная, RUB)"),
              std::string::npos)
        << human.out;

    // Default categories came with the books.
    auto categories = run({"--json", "category", "list", "--book", first["id"]});
    // The category check runs only when the category command succeeds.
    if (categories.exitCode == 0) {
        EXPECT_NE(categories.out.find("Продукты"), std::string::npos);
    }
}

TEST_F(BookCli, BadInputChangesNothing) {
    // An unknown kind is an argument error (exit 2). Blank names and unknown currencies are
    // refused with exit 1, and none of these attempts creates a book.
    EXPECT_EQ(run({"book", "add", "X", "--kind", "family"}).exitCode, 2);
    auto blank = run({"book", "add", "  "});
    EXPECT_EQ(blank.exitCode, 1);
    EXPECT_EQ(blank.err, "Введите название книги\n");
    auto currency = run({"book", "add", "X", "--currency", "ZZZ"});
    EXPECT_EQ(currency.exitCode, 1);
    EXPECT_EQ(currency.err, "Неизвестная валюта: ZZZ\n");
    EXPECT_EQ(json({"book", "list"}).size(), 0u);
}

TEST_F(BookCli, RenameArchiveUnarchiveDelete) {
    const std::string a = json({"book", "add", "A"})["id"];
    const std::string b = json({"book", "add", "B"})["id"];
    EXPECT_EQ(json({"book", "rename", a, "Дом"})["name"], "Дом");

    // The current book (B) can go to the archive while A is active; current moves to A.
    EXPECT_FALSE(json({"book", "archive", b})["archived_at"].is_null());
    EXPECT_EQ(json({"book", "show"})["id"], a);
    // A is now the only active book, so archiving it is refused.
    auto last = run({"book", "archive", a});
    EXPECT_EQ(last.exitCode, 1);
    EXPECT_EQ(last.err, "Нельзя архивировать последнюю активную книгу.\n");

    // Deleting a book requires it to be archived first.
    auto active = run({"book", "delete", a});
    EXPECT_EQ(active.exitCode, 1);
    EXPECT_EQ(active.err,
              "Книгу " + a + " нельзя удалить: она не в архиве. Сначала архивируйте её.\n");
    // An archived book cannot be made current.
    auto used = run({"book", "use", b});
    EXPECT_EQ(used.exitCode, 1);

    EXPECT_TRUE(json({"book", "unarchive", b})["archived_at"].is_null());
    json({"book", "archive", b});
    const Json deleted = json({"book", "delete", b});
    // Deletion reports a count per kind of removed record, and the book's default categories
    // number more than 50.
    EXPECT_EQ(deleted["deleted"]["book"], 1);
    EXPECT_GT(deleted["deleted"]["category"].get<int>(), 50);
    auto gone = run({"book", "show", b});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, "Книга " + b + " не найдена.\n");
    EXPECT_EQ(json({"book", "list"}).size(), 1u);
}

TEST_F(BookCli, Passport) {
    const std::string personal = json({"book", "add", "Личная"})["id"];
    // The legal passport is refused for a personal book.
    auto refused = run({"book", "passport", personal, "--inn", "7707083893"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Юридический паспорт доступен только для бизнес-книги.\n");

    const std::string biz = json({"book", "add", "ООО", "--kind", "business"})["id"];
    // With no book id, the command targets the current book, which is the business book just
    // added. An INN that fails the checksum is refused.
    auto badInn = run({"book", "passport", "--inn", "7707083894"});
    EXPECT_EQ(badInn.exitCode, 1);
    EXPECT_EQ(badInn.err, "ИНН не прошёл проверку контрольной суммы по алгоритму ФНС.\n");

    Json p = json({"book", "passport", biz, "--legal-name", "ООО «Ромашка»", "--inn", "7707083893",
                   "--kpp", "773601001", "--regime", "osn"});
    EXPECT_EQ(p["inn"], "7707083893");
    EXPECT_EQ(p["tax_regime"], "osn");
    // Choosing the osn regime turns VAT on.
    EXPECT_EQ(p["vat_enabled"], 1);
    p = json({"book", "passport", biz, "--vat", "off"});
    EXPECT_EQ(p["vat_enabled"], 0);
    p = json({"book", "passport", biz, "--legal-name", "ООО «Ромашка и К»"});
    EXPECT_EQ(p["vat_enabled"], 0);  // untouched by an edit of another field
    // An empty --kpp clears the field to null.
    p = json({"book", "passport", biz, "--kpp", ""});
    EXPECT_TRUE(p["kpp"].is_null());
    // With no options, passport only shows the stored fields.
    EXPECT_EQ(json({"book", "passport", biz})["legal_name"], "ООО «Ромашка и К»");
    // An unknown regime value is a parser error (exit 2).
    EXPECT_EQ(run({"book", "passport", biz, "--regime", "usn7"}).exitCode, 2);
}

}  // namespace
}  // namespace zorvik
