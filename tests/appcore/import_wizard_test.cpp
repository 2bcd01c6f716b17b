/*
 * Tests the import wizard core across its stages. Opening a universal file yields a file line,
 * columns, an automatic role mapping and preset detection. The tests also cover the mapping
 * checks, a preview that writes nothing, progress shares, the result banner, the history with
 * rollback, and the source tiles. The fixture pins the Moscow time zone and Russian, opens a fresh
 * store and creates the book "Дом", keeping its card as the default account. Plans from a prepared
 * import are applied later with io::applyImportPlan.
 */
#include "appcore/import_wizard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "appcore/first_book.h"
#include "appcore_test_support.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "support/test_support.h"

namespace zorvik::appcore {
namespace {

// Sets a language for one scope and always restores Russian on exit, so expectations after the
// block read Russian again.
struct Lang {
    explicit Lang(i18n::Language language) { i18n::setLanguage(language); }
    ~Lang() { i18n::setLanguage(i18n::Language::Ru); }
};

std::string fixture(const std::string& name) {
    return test::readFile(test::fixturesDir() / "import" / name);
}

struct ImportWizardCore : ::testing::Test {
    void SetUp() override {
        // Dates of the statements are local days; the zone is pinned so they stay put.
        setenv("TZ", "Europe/Moscow", 1);
        tzset();
        i18n::setLanguage(i18n::Language::Ru);
        store = home.open();
        FirstBook first;
        first.name = "Дом";
        bookId = createFirstBook(*store, first);
        // A new first book has exactly one account, so front() is its card.
        cardId = ledger::listAccounts(store->db(), bookId).front().id;
    }
    // The file's own automatic mapping is passed on unchanged. A null account means no default
    // account, so each row must name its own.
    PreparedImport universal(const std::string& csv, std::optional<std::string> account,
                             const std::string& name = "выписка.csv") {
        const UniversalFile file = openUniversalFile(csv, name);
        return prepareUniversalImport(store->db(), store->ctx(), bookId, file,
                                      {file.mapping, std::move(account)});
    }
    // Reads the first column of the first result row, so the query must return a row.
    std::int64_t count(const std::string& sql) {
        return host::asInt((*store->db().get(sql, {}))[0]);
    }

    test::AppHome home;
    std::shared_ptr<db::Store> store;
    std::string bookId, cardId;
};

// A header plus three data rows. The third has no parsable date, which makes two importable rows
// and one error.
constexpr const char* kStatement =
    "Дата;Сумма;Описание;Контрагент;Категория\n"
    "15.03.2024;-500,00;латте;Кофейня;Еда / Кафе\n"
    "16.03.2024;1 000,00;зарплата;;\n"
    "нет даты;5;;;\n";

TEST_F(ImportWizardCore, FileLineColumnsAndTheAutomaticMapping) {
    const UniversalFile file = openUniversalFile(kStatement, "выписка.csv");
    // The row count (3) counts data rows only, not the header.
    EXPECT_EQ(file.fileLine, "Файл: выписка.csv · CSV · ; · 3 строк.");
    ASSERT_EQ(file.columns.size(), 5u);
    EXPECT_EQ(file.columns[1].header, "Сумма");
    EXPECT_EQ(file.columns[1].example, "-500,00");
    // The mapping is keyed by zero-based column index.
    EXPECT_EQ(file.mapping.at(0), "date");
    EXPECT_EQ(file.mapping.at(1), "amount");
    EXPECT_FALSE(file.preset.has_value());
    // An empty header gets its number; a tab is named.
    const UniversalFile tabbed = openUniversalFile("Дата\t\tСумма\n01.02.2024\tx\t5\n", "t.txt");
    EXPECT_EQ(tabbed.columns[1].header, "(колонка 2)");
    EXPECT_EQ(tabbed.format, "CSV · TAB");
}

TEST_F(ImportWizardCore, AKnownExportOffersItsPreset) {
    const UniversalFile file = openUniversalFile(fixture("coinkeeper.csv"), "coinkeeper.csv");
    ASSERT_TRUE(file.preset.has_value());
    EXPECT_EQ(file.preset->source, "coinkeeper");
    EXPECT_EQ(file.presetBanner,
              "Похоже на «CoinKeeper» — использовать готовый пресет? Колонки разложатся сами, "
              "вручную сопоставлять не придётся.");
}

TEST_F(ImportWizardCore, ChecksBeforeThePreviewInBothLanguages) {
    // With the second argument true, a date plus a debit/credit pair passes. With it false, one
    // check remains until some column takes the "account" role.
    io::ColumnMapping onlyDate{{0, "date"}};
    EXPECT_EQ(mappingChecks(onlyDate, true),
              (std::vector<std::string>{
                  "Укажите колонку с суммой (со знаком) ИЛИ две колонки: расход + доход"}));
    io::ColumnMapping debitCredit{{0, "date"}, {1, "amount-debit"}, {2, "amount-credit"}};
    EXPECT_TRUE(mappingChecks(debitCredit, true).empty());
    EXPECT_EQ(mappingChecks(debitCredit, false).size(), 1u);
    debitCredit[3] = "account";
    EXPECT_TRUE(mappingChecks(debitCredit, false).empty());
    Lang en(i18n::Language::En);
    // With nothing mapped, the date check comes first.
    EXPECT_EQ(mappingChecks({}, true).front(), "Choose the date column");
}

TEST_F(ImportWizardCore, PreviewSaysWhatWillBeImportedAndDrawsTheRows) {
    // The amount is shown with a decimal point ("-500.00"). A row without a target shows "—" and
    // marks its account as the default. The bad row stays in the list with an error and a reason.
    const PreparedImport p = universal(kStatement, cardId);
    const PreviewView& v = p.view;
    EXPECT_EQ(v.title, "Превью импорта");
    EXPECT_EQ(v.importCount, 2);
    EXPECT_EQ(v.applyLabel, "Импортировать 2");
    ASSERT_EQ(v.summary.size(), 3u);
    EXPECT_EQ(v.summary[0], "Импортирую 2 транзакций.");
    EXPECT_EQ(v.summary[1], "По умолчанию счёт Карта — для строк, где «счёт операции» не задан.");
    EXPECT_EQ(v.summary[2], "1 строк будут пропущены.");
    ASSERT_EQ(v.rows.size(), 3u);
    const PreviewLine& first = v.rows[0];
    EXPECT_EQ(first.mark, PreviewMark::Ok);
    EXPECT_EQ(first.date, "15.03.2024");
    EXPECT_EQ(first.amount, "-500.00");
    EXPECT_TRUE(first.negative);
    EXPECT_EQ(first.account, "Карта");
    EXPECT_TRUE(first.accountIsDefault);
    EXPECT_EQ(first.target, "—");
    EXPECT_EQ(first.counterparty, "Кофейня");
    EXPECT_EQ(first.category, "Еда / Кафе");
    EXPECT_EQ(v.rows[1].category, "—");
    EXPECT_EQ(v.rows[2].mark, PreviewMark::Error);
    EXPECT_EQ(v.rows[2].error, "Не распознано: дата");
    EXPECT_TRUE(v.more.empty());
    // The preview wrote nothing.
    EXPECT_EQ(count("SELECT count(*) FROM import_batch"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM \"transaction\""), 0);
}

// One transfer row plus 60 plain rows gives 61 importable rows. With no default account, rows take
// their account from the column.
TEST_F(ImportWizardCore, TransfersWithoutADefaultAccountAndTheFiftyRowCut) {
    std::string csv = "Дата;Сумма;Счёт;Счёт получателя\n";
    csv += "01.03.2024;-100;Карта;Копилка\n";
    for (int i = 0; i < 60; ++i) {
        csv += "02.03.2024;-" + std::to_string(i + 1) + ";Карта;\n";
    }
    const PreparedImport p = universal(csv, std::nullopt);
    const PreviewView& v = p.view;
    EXPECT_EQ(v.importCount, 61);
    EXPECT_EQ(v.summary[1],
              "Счёт по умолчанию не выбран — для каждой строки счёт берётся из колонки «Счёт "
              "операции». Недостающие счета будут созданы автоматически.");
    EXPECT_EQ(v.summary[2], "Из них 1 распознано как переводы между счетами.");
    // Only the first 50 rows are drawn, and `more` says the import still covers all 61.
    ASSERT_EQ(v.rows.size(), 50u);
    EXPECT_EQ(v.rows[0].mark, PreviewMark::Transfer);
    EXPECT_EQ(v.rows[0].markText, "↔");
    EXPECT_EQ(v.rows[0].target, "Копилка");
    EXPECT_FALSE(v.rows[0].accountIsDefault);
    EXPECT_EQ(v.more, "Показаны первые 50 из 61 строк. Импорт обработает все.");
}

TEST_F(ImportWizardCore, ParserPreviewListsWhatWillBeCreated) {
    // The parser path names its source in the title and lists the accounts and categories it will
    // create; only the starts of those texts are pinned.
    const PreparedImport p = prepareParserImport(store->db(), store->ctx(), bookId, "coinkeeper",
                                                 fixture("coinkeeper.csv"), "coinkeeper.csv");
    const PreviewView& v = p.view;
    EXPECT_EQ(v.title, "Превью импорта · CoinKeeper");
    ASSERT_FALSE(v.summary.empty());
    EXPECT_EQ(v.summary[0].rfind("Файл: coinkeeper.csv. Распознано ", 0), 0u) << v.summary[0];
    EXPECT_GT(v.importCount, 0);
    ASSERT_GE(v.summary.size(), 2u);
    EXPECT_EQ(v.summary[1].rfind("Будут созданы счета: ", 0), 0u) << v.summary[1];
    EXPECT_EQ(v.categoriesTitle.rfind("Будут созданы категории: ", 0), 0u);
    EXPECT_FALSE(v.categoryLines.empty());
}

// The stage sets the share. With a backup, analysis starts at 0.1; without one it starts at 0.
// Writing runs from 0.55 to 0.92, so 50 of 100 gives 0.55 + 0.5 × 0.37 = 0.735. "Готово" is 1. A
// nonzero total adds "X из Y" to the writing detail.
TEST_F(ImportWizardCore, ProgressMovesThroughTheStagesShares) {
    struct Case {
        io::ImportProgress p;
        bool withBackup;
        double fraction;
        const char* label;
        const char* detail;
    };
    const Case cases[] = {
        {{kStageBackup, 0, 0}, true, 0, "Создание бэкапа", "Сохраняю состояние книги"},
        {{kStageAnalysis, 0, 0}, true, 0.1, "Анализ файла", "Анализирую файл"},
        {{kStageAnalysis, 0, 0}, false, 0, "Анализ файла", "Анализирую файл"},
        {{"Подготовка справочников", 0, 10},
         false,
         0.1,
         "Подготовка справочников",
         "Создаю новые счета, категории и контрагентов"},
        {{"Запись операций", 0, 0}, false, 0.55, "Запись операций", "Переношу строки"},
        {{"Запись операций", 50, 100},
         false,
         0.735,
         "Запись операций",
         "Переношу строки: 50 из 100"},
        {{"Запись операций", 100, 100},
         true,
         0.92,
         "Запись операций",
         "Переношу строки: 100 из 100"},
        {{"Готово", 1, 1}, false, 1, "Готово", "Очищаю буфер"},
    };
    for (const auto& c : cases) {
        const ProgressView v = importProgressView(c.p, false, c.withBackup);
        EXPECT_NEAR(v.fraction, c.fraction, 1e-9) << c.p.stage << " " << c.p.done;
        EXPECT_EQ(v.label, c.label);
        EXPECT_EQ(v.detail, c.detail);
    }
    // With the second argument true, the writing detail reads "Переношу операции" with no counts.
    EXPECT_EQ(importProgressView({"Запись операций", 1, 2}, true, false).detail,
              "Переношу операции");
}

TEST_F(ImportWizardCore, AppliedImportGivesTheBannerAndTheHistoryRow) {
    PreparedImport p = universal(kStatement, cardId);
    // The preview plan is applied for real here. The banner counts imported operations against
    // data rows and lists skip reasons.
    const io::ImportResult result = io::applyImportPlan(store->db(), p.plan);
    const ResultBanner banner = importResultBanner(p, result);
    EXPECT_TRUE(banner.success);
    EXPECT_EQ(banner.text, "Импорт CSV: 2 операций из 3 · пропущено — без даты: 1.");
    {
        Lang en(i18n::Language::En);
        EXPECT_EQ(importResultBanner(p, result).text,
                  "Import CSV: 2 operations of 3 · skipped — no date: 1.");
    }

    // The history shows only the current book. Its row reports 3 records and 2 operations for the
    // applied batch.
    HistoryView h = loadImportHistory(store->db(), bookId);
    EXPECT_EQ(h.bookNote,
              "Данные отображаются для книги «Дом». Для просмотра импорта по другим книгам — "
              "книгу нужно переключить.");
    ASSERT_EQ(h.rows.size(), 1u);
    EXPECT_EQ(h.rows[0].source, "CSV");
    EXPECT_EQ(h.rows[0].fileName, "выписка.csv");
    EXPECT_EQ(h.rows[0].records, 3);
    EXPECT_EQ(h.rows[0].operations, 2);
    EXPECT_EQ(h.rows[0].status, "Применён");
    EXPECT_FALSE(h.rows[0].rolledBack);
    EXPECT_EQ(h.rows[0].confirmText,
              "Все транзакции импорта «выписка.csv» (2) будут помечены удалёнными.");

    // After a rollback the same row reads "Откатан" and reports 0 operations.
    io::rollbackImportBatch(store->db(), store->ctx(), result.batchId);
    h = loadImportHistory(store->db(), bookId);
    EXPECT_TRUE(h.rows[0].rolledBack);
    EXPECT_EQ(h.rows[0].status, "Откатан");
    EXPECT_EQ(h.rows[0].operations, 0);

    // A preview with nothing to import is a warning, not a success.
    PreparedImport nothing = universal("Дата;Сумма\nнет;1\n", cardId);
    EXPECT_EQ(nothing.view.importCount, 0);
    const io::ImportResult none = io::applyImportPlan(store->db(), nothing.plan);
    EXPECT_FALSE(importResultBanner(nothing, none).success);
}

TEST_F(ImportWizardCore, TilesAndTheLastSourceHint) {
    // Seven tiles, with "generic" last. The last-source hint is empty for "generic" and for no
    // previous source.
    const auto tiles = importSourceTiles();
    ASSERT_EQ(tiles.size(), 7u);
    EXPECT_EQ(tiles.front().title, "Дзен-мани");
    EXPECT_EQ(tiles.front().subtitle, "XLSX-экспорт");
    EXPECT_EQ(tiles.back().key, "generic");
    EXPECT_EQ(tiles.back().title, "Универсальный CSV / XLSX / JSON");
    EXPECT_EQ(lastSourceHint("onemoney"), "В прошлый раз вы переносили из «1Money».");
    EXPECT_EQ(lastSourceHint("generic"), "");
    EXPECT_EQ(lastSourceHint(""), "");
    const auto roles = importRoleChoices();
    EXPECT_EQ(roles.front().label, "— игнорировать —");
}

}  // namespace
}  // namespace zorvik::appcore
