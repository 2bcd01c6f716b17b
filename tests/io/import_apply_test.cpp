/*
 * Tests the import pipeline from file text to stored operations. universalPlan chains
 * readImportTable, previewRows with autoMapping, and universalImportRows into planImport, which
 * returns an ImportPlan without writing. applyImportPlan then stores the operations, new accounts,
 * categories, transfer pairs, an import batch and its records, and returns counts that the
 * result-message helpers turn into text. rollbackImportBatch withdraws a batch's operations and
 * links. A second path goes through findParser and planParserImport for a bank-specific format.
 * The tests check balances, currencies, transfer links, atomic failure and message wording.
 */
#include "io/import_batch.h"

#include <gtest/gtest.h>

#include "io/io_test_support.h"
#include "io/source_parsers.h"
#include "io/universal_import.h"
#include "ledger/account.h"
#include "ledger/counterparty.h"
#include "ledger/transfer.h"

namespace zorvik::io {
namespace {

struct ImportApply : ::testing::Test {
    test::ImportBook b;

    // Transfer categories are enabled for every plan built here, and defaultAccount is passed
    // through to universalImportRows unchanged.
    ImportPlan universalPlan(const std::string& csv, std::optional<std::string> defaultAccount) {
        ReadTable read = readImportTable(csv, "import.csv");
        const auto preview = previewRows(read.table, autoMapping(read.table.headers));
        PlanOptions options;
        options.bookId = b.bookId;
        options.source = "csv";
        options.fileName = "import.csv";
        options.transferCategory = true;
        return planImport(b.t.db, b.t.nextCtx(), options,
                          universalImportRows(preview, defaultAccount));
    }
    std::int64_t balance(const std::string& accountId) {
        return ledger::getAccountBalance(b.t.db, accountId);
    }
    // Accounts are matched on both name and currency, because an import can create a same-named
    // account in another currency; returns empty when none matches.
    std::optional<std::string> accountId(const std::string& name, const std::string& currency) {
        for (const auto& a : ledger::listAccounts(b.t.db, b.bookId)) {
            if (a.name == name && a.currency == currency) {
                return a.id;
            }
        }
        return std::nullopt;
    }
};

TEST_F(ImportApply, UniversalRowsBecomeOperationsAccountsAndTheResultMessage) {
    // Row 1: the amount -500,00 becomes -50000 minor units. Row 2: "1 000,00", with a space as
    // thousands separator, becomes 100000 on a new account. Row 3 has no parseable date.
    ImportPlan plan = universalPlan(
        "Дата;Сумма;Счёт;Категория;Контрагент;Описание\n"
        "01.03.2024;-500,00;Карта;Еда / Кафе;Шоколадница;латте\n"
        "02.03.2024;1 000,00;Заначка;;;\n"
        "нет;5;Карта;;;\n",
        std::nullopt);
    EXPECT_EQ(plan.newAccounts, (std::vector<std::string>{"Заначка (RUB)"}));
    // The slash-separated category creates both the parent "Еда" and the child "Еда / Кафе".
    EXPECT_EQ(plan.newCategories, (std::vector<std::string>{"Еда", "Еда / Кафе"}));
    // The preview wrote nothing.
    EXPECT_EQ(b.count("SELECT count(*) FROM import_batch"), 0);
    const ImportResult r = applyImportPlan(b.t.db, plan);
    EXPECT_EQ(universalResultMessage(r, "CSV"),
              "Импорт CSV: 2 операций из 3 · создано 1 счетов · пропущено — без даты: 1.");
    EXPECT_EQ(balance(b.cardId), -50000);
    EXPECT_EQ(balance(*accountId("Заначка", "RUB")), 100000);
    // Records are kept for all three rows, including the skipped one.
    EXPECT_EQ(b.count("SELECT count(*) FROM import_record WHERE import_batch_id = ?", {r.batchId}),
              3);
    // Only the first row had both a counterparty and a category.
    EXPECT_EQ(b.count("SELECT count(*) FROM \"transaction\" WHERE counterparty_id IS NOT NULL AND "
                      "category_id IS NOT NULL AND import_batch_id = ?",
                      {r.batchId}),
              1);
    // The whole batch produces one sync event for the import_batch table.
    EXPECT_EQ(b.count("SELECT count(*) FROM sync_event WHERE table_name = 'import_batch'"), 1);
}

TEST_F(ImportApply, ARowOnADollarAccountIsStoredInDollars) {
    const std::string usd =
        ledger::createAccount(b.t.db, b.t.nextCtx(), {b.bookId, "Валютный", "card", "USD"}).id;
    // Row 1 has a blank currency on an existing dollar account, row 2 names a new account in
    // euros, and row 3 puts dollars on the rouble card's name.
    ImportPlan plan = universalPlan(
        "Дата;Сумма;Счёт;Валюта\n"
        "01.03.2024;-10,00;Валютный;\n"
        "01.03.2024;-20,00;Путешествия;EUR\n"
        "01.03.2024;-30,00;Карта;USD\n",
        std::nullopt);
    const ImportResult r = applyImportPlan(b.t.db, plan);
    EXPECT_EQ(r.inserted, 3);
    EXPECT_EQ(
        b.count("SELECT count(*) FROM \"transaction\" WHERE account_id = ? AND currency = 'USD'",
                {usd}),
        1);
    // A known currency column names the account's currency: a new account in euros, and a
    // dollar row on the rouble card lands on a dollar account of that name.
    EXPECT_TRUE(accountId("Путешествия", "EUR"));
    EXPECT_TRUE(accountId("Карта", "USD"));
    // No stored operation may differ in currency from its account.
    EXPECT_EQ(
        b.count("SELECT count(*) FROM \"transaction\" WHERE currency != (SELECT currency FROM "
                "account WHERE account.id = account_id)"),
        0);
}

TEST_F(ImportApply, TransfersAreLinkedPairsAndRollbackWithdrawsThemWithTheirLinks) {
    const std::int64_t before = balance(b.cardId);
    // A row with a receiving account becomes a transfer pair, while the second row stays a plain
    // expense.
    ImportPlan plan = universalPlan(
        "Дата;Сумма;Счёт;Счёт получателя\n"
        "01.03.2024;-3 000,00;Карта;Наличные\n"
        "02.03.2024;-100,00;Карта;\n",
        std::nullopt);
    const ImportResult r = applyImportPlan(b.t.db, plan);
    EXPECT_EQ(r.transfers, 1);
    // inserted counts only the plain operation; the transfer is reported separately in transfers.
    EXPECT_EQ(r.inserted, 1);
    const std::string cash = *accountId("Наличные", "RUB");
    EXPECT_EQ(balance(cash), 300000);
    EXPECT_EQ(b.count("SELECT count(*) FROM transfer_link WHERE deleted_at IS NULL"), 1);
    EXPECT_EQ(b.count("SELECT count(*) FROM \"transaction\" WHERE kind = 'transfer' AND "
                      "import_batch_id = ?",
                      {r.batchId}),
              2);

    // Rollback reports three withdrawn operations: both halves of the transfer plus the expense.
    EXPECT_EQ(rollbackImportBatch(b.t.db, b.t.nextCtx(), r.batchId), 3);
    EXPECT_EQ(balance(b.cardId), before);
    EXPECT_EQ(balance(cash), 0);
    EXPECT_EQ(b.count("SELECT count(*) FROM transfer_link WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(findImportBatch(b.t.db, r.batchId)->status, "rolled_back");
    EXPECT_TRUE(accountId("Наличные", "RUB"));  // accounts the import made stay
    // A batch that has already been rolled back cannot be rolled back again, and it still appears
    // in the batch list afterwards.
    EXPECT_THROW(rollbackImportBatch(b.t.db, b.t.nextCtx(), r.batchId), ImportRollbackError);
    EXPECT_EQ(listImportBatches(b.t.db, b.bookId).size(), 1u);
}

TEST_F(ImportApply, AFailingBatchLeavesNoOperationRecordBatchOrAccount) {
    ImportPlan plan = universalPlan(
        "Дата;Сумма;Счёт\n01.03.2024;-1,00;Новый\n02.03.2024;-2,00;Карта\n", std::nullopt);
    // The last operation names a category that does not exist: its insert fails half-way
    // through the batch.
    plan.operations.back().categoryId = "missing-category";
    EXPECT_ANY_THROW(applyImportPlan(b.t.db, plan));
    EXPECT_EQ(b.count("SELECT count(*) FROM \"transaction\""), 0);
    EXPECT_EQ(b.count("SELECT count(*) FROM import_batch"), 0);
    EXPECT_EQ(b.count("SELECT count(*) FROM import_record"), 0);
    EXPECT_EQ(b.count("SELECT count(*) FROM account WHERE name = 'Новый'"), 0);
    // Everything written during the failed apply is undone, leaving only events from before it.
    EXPECT_EQ(b.count("SELECT count(*) FROM sync_event WHERE table_name IN ('transaction', "
                      "'import_batch', 'account')"),
              1);  // the card's own insert event
}

TEST_F(ImportApply, TheProgramsOwnExportReimportsToTheSameOperations) {
    const std::int64_t before = balance(b.cardId);
    ImportPlan plan = universalPlan(test::fixture("own_export.csv"), std::nullopt);
    const ImportResult r = applyImportPlan(b.t.db, plan);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_EQ(r.inserted, 2);
    EXPECT_EQ(r.transfers, 1);
    // The net change on the card is the sum of the exported amounts that land on it, in minor
    // units.
    EXPECT_EQ(balance(b.cardId) - before, -51240 + 5000000 - 300000);
    // A description containing a semicolon and a newline survives the export's quoting and comes
    // back intact.
    EXPECT_EQ(b.count("SELECT count(*) FROM \"transaction\" WHERE description = ?",
                      {std::string("Хлеб; молоко\nи яйца")}),
              1);
}

TEST_F(ImportApply, ParserTransfersAreLinkedAndCarryCategoriesAndCounterparties) {
    const ParserResult result =
        findParser("zenmoney")
            ->parse(test::fixture("zenmoney_full.csv"), "zenmoney_full.csv", {"RUB"});
    ImportPlan plan =
        planParserImport(b.t.db, b.t.nextCtx(), b.bookId, result, "zenmoney_full.csv");
    const ImportResult r = applyImportPlan(b.t.db, plan);
    // Each transfer is counted once and gets exactly one live transfer_link.
    EXPECT_EQ(r.transfers, 2);  // the exchange and the cash withdrawal
    EXPECT_EQ(b.count("SELECT count(*) FROM transfer_link WHERE deleted_at IS NULL"), 2);
    EXPECT_EQ(b.count("SELECT count(*) FROM \"transaction\" t JOIN category c ON c.id = "
                      "t.category_id JOIN counterparty p ON p.id = t.counterparty_id WHERE "
                      "c.name = 'Овощи' AND p.name = 'Пятёрочка'"),
              1);
    const std::string usd = *accountId("Валютный", "USD");
    EXPECT_EQ(balance(usd), 150);
    // The parser's source label supplies the name shown in the message.
    EXPECT_EQ(parserResultMessage(r, result.sourceLabel),
              "Импорт «Дзен-мани»: 6 операций из 6 · создано — счетов: 2, категорий: 3, "
              "контрагентов: 2.");
}

}  // namespace
}  // namespace zorvik::io

namespace zorvik::io {
namespace {

// The statement builders the import shares with the single writes keep those writes' checks.
TEST_F(ImportApply, SingleTransferAndCounterpartyWritesKeepTheirChecks) {
    // The import reuses these writers' statement builders, so the single-write checks must still
    // fire here.
    const std::string cash =
        ledger::createAccount(b.t.db, b.t.nextCtx(), {b.bookId, "Наличные", "cash", "RUB"}).id;
    ledger::NewTransfer input;
    input.bookId = b.bookId;
    input.sourceAccountId = b.cardId;
    input.targetAccountId = cash;
    // The source amount is given unsigned: the card is debited -700 and the cash account credited
    // +700.
    input.amountSourceMinor = 700;
    input.occurredAt = 1;
    const auto t = ledger::createTransfer(b.t.db, b.t.nextCtx(), input);
    EXPECT_EQ(t.source.amountMinor, -700);
    EXPECT_EQ(balance(cash), 700);
    // A transfer from an account to itself is rejected.
    input.targetAccountId = b.cardId;
    EXPECT_THROW(ledger::createTransfer(b.t.db, b.t.nextCtx(), input),
                 ledger::TransferValidationError);
    input.targetAccountId = cash;
    // A category id that does not exist is rejected by the same validation error.
    input.categoryId = "missing";
    EXPECT_THROW(ledger::createTransfer(b.t.db, b.t.nextCtx(), input),
                 ledger::TransferValidationError);
    ledger::createCounterparty(b.t.db, b.t.nextCtx(), {b.bookId, "Ашан"});
    // A second counterparty with the same name in the same book fails.
    EXPECT_ANY_THROW(ledger::createCounterparty(b.t.db, b.t.nextCtx(), {b.bookId, "Ашан"}));
}

}  // namespace
}  // namespace zorvik::io
