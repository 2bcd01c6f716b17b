// zorvik-cli transfer add/show/edit/delete, within a book and between books, run as a
// separate process on a private home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

// Each test runs CLI processes on a fresh temporary home with one book holding two RUB accounts
// and one USD account.
struct TransferCli : ::testing::Test {
    test::TempDir home;
    std::string personal;
    std::string rub, rub2, usd;

    void SetUp() override {
        personal = json({"book", "add", "Личная"})["id"];
        rub = account(personal, "Рубли", "RUB");
        rub2 = account(personal, "Наличные", "RUB");
        usd = account(personal, "Доллары", "USD");
    }

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Always passes --book, so accounts can also be made in a second book.
    std::string account(const std::string& book, const std::string& name,
                        const std::string& currency) {
        return json({"account", "add", name, "--currency", currency, "--book", book})["id"];
    }
};

TEST_F(TransferCli, TwoCurrencyTransferNeedsTheReceivedAmount) {
    // Different currencies without --received are refused with exit code 1.
    auto refused = runCli(home.path(), {"transfer", "add", "--book", personal, "--from", rub,
                                        "--to", usd, "--amount", "100,00"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("У счетов разная валюта — укажите сумму поступления"),
              std::string::npos)
        << refused.err;

    // --from is given by name and resolves like an id. 100,00 leaves the source as -10000, and
    // 1,10 arrives as 110 in USD.
    const Json t = json({"transfer", "add", "--book", personal, "--from", "Рубли", "--to", usd,
                         "--amount", "100,00", "--received", "1,10", "--at", "14.12.2026 09:30",
                         "--description", "Обмен"});
    EXPECT_EQ(t["type"], "transfer");
    EXPECT_EQ(t["source"]["amount_minor"], -10000);
    EXPECT_EQ(t["source"]["currency"], "RUB");
    EXPECT_EQ(t["target"]["amount_minor"], 110);
    EXPECT_EQ(t["target"]["currency"], "USD");
    // Both legs carry the id of the link that pairs them.
    EXPECT_EQ(t["source"]["transfer_link_id"], t["link"]["id"]);
    EXPECT_EQ(t["target"]["transfer_link_id"], t["link"]["id"]);

    // Shown by the link id and by either leg's id.
    const std::string linkId = t["link"]["id"];
    // show accepts the link id or either leg's id and returns the same link.
    EXPECT_EQ(json({"transfer", "show", linkId})["link"]["id"], linkId);
    EXPECT_EQ(json({"transfer", "show", t["target"]["id"]})["link"]["id"], linkId);

    // Without --json, the human output names the two accounts joined by an arrow.
    auto human = runCli(home.path(), {"transfer", "show", linkId});
    EXPECT_EQ(human.exitCode, 0) << human.err;
    EXPECT_NE(human.out.find("Рубли → Доллары"), std::string::npos) << human.out;
}

TEST_F(TransferCli, EditAndDelete) {
    // With the same currency on both sides and no --received, the target gets the source's
    // magnitude: 500 gives 50000.
    const Json t = json(
        {"transfer", "add", "--book", personal, "--from", rub, "--to", rub2, "--amount", "500"});
    const std::string linkId = t["link"]["id"];
    EXPECT_EQ(t["target"]["amount_minor"], 50000);

    // An amount edit moves both legs together: 750,50 gives -75050 and +75050. The description
    // reaches the target leg.
    Json edited =
        json({"transfer", "edit", linkId, "--amount", "750,50", "--description", "Сдача"});
    EXPECT_EQ(edited["source"]["amount_minor"], -75050);
    EXPECT_EQ(edited["target"]["amount_minor"], 75050);
    EXPECT_EQ(edited["target"]["description"], "Сдача");

    // Moving the target to a USD account without a received amount is refused.
    auto moved = runCli(home.path(), {"transfer", "edit", linkId, "--to", usd});
    EXPECT_EQ(moved.exitCode, 1);
    EXPECT_NE(moved.err.find("Укажите фактическую сумму поступления для другой валюты"),
              std::string::npos)
        << moved.err;

    // Once deleted, the link is not found, and the message quotes its id.
    EXPECT_EQ(json({"transfer", "delete", linkId})["deleted"], true);
    auto gone = runCli(home.path(), {"transfer", "show", linkId});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_NE(gone.err.find("Перевод не найден или удалён: " + linkId), std::string::npos)
        << gone.err;
}

TEST_F(TransferCli, BetweenBooksAndDeletingOneLegRemovesThePair) {
    // A second book with its own USD account.
    const std::string family = json({"book", "add", "Семья"})["id"];
    const std::string familyUsd = account(family, "Копилка", "USD");

    // The currency rule holds across books as well. --to-book is given here by name.
    auto refused =
        runCli(home.path(), {"transfer", "add", "--book", personal, "--from", rub, "--to",
                             familyUsd, "--to-book", "Семья", "--amount", "100"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("У счетов разная валюта"), std::string::npos) << refused.err;

    // --to-book is given by id here, and "Копилка" is looked up in that book. The legs are a plain
    // expense in the source book and a plain income in the target book.
    const Json t = json({"transfer", "add", "--book", personal, "--from", rub, "--to", "Копилка",
                         "--to-book", family, "--amount", "100,00", "--received", "1,10"});
    EXPECT_EQ(t["type"], "cross_book");
    EXPECT_EQ(t["source"]["kind"], "expense");
    EXPECT_EQ(t["source"]["amount_minor"], -10000);
    EXPECT_EQ(t["source"]["book_id"], personal);
    EXPECT_EQ(t["target"]["kind"], "income");
    EXPECT_EQ(t["target"]["amount_minor"], 110);
    EXPECT_EQ(t["target"]["book_id"], family);

    const std::string linkId = t["link"]["id"];
    // Editing --received changes only the target leg. The source stays at -10000.
    Json edited = json({"transfer", "edit", linkId, "--received", "1,20"});
    EXPECT_EQ(edited["target"]["amount_minor"], 120);
    EXPECT_EQ(edited["source"]["amount_minor"], -10000);

    // Deleting by the target leg's id removes the whole pair: neither the source leg nor the link
    // can be shown afterwards.
    EXPECT_EQ(json({"transfer", "delete", t["target"]["id"]})["type"], "cross_book");
    EXPECT_EQ(runCli(home.path(), {"transfer", "show", t["source"]["id"]}).exitCode, 1);
    EXPECT_EQ(runCli(home.path(), {"transfer", "show", linkId}).exitCode, 1);
}

}  // namespace
}  // namespace zorvik
