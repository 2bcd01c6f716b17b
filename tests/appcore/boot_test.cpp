#include "appcore/boot.h"

#include <gtest/gtest.h>

#include "appcore/appearance.h"
#include "appcore/first_book.h"
#include "appcore_test_support.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/book.h"

namespace zorvik::appcore {
namespace {

struct Boot : ::testing::Test {
    test::AppHome home;
    db::LocalKeyValueStore local = db::LocalKeyValueStore::inConfigDir(home.dirs.config);

    BootResult boot() {
        // A fresh opener per boot, as after a restart.
        auto options = home.options();
        BootInput input;
        input.openStore = [options] { return db::openStore(options); };
        input.local = &local;
        input.databasePath = "/data/zorvik.sqlite";
        return runBoot(input);
    }

    void setSchemaVersion(const std::string& version) {
        // Opened without the check: the previous case left a version it refuses.
        auto options = home.options();
        options.checkSchema = [](host::SqlBridge&, const std::string&) {};
        auto store = db::openStore(options);
        db::setSetting(store->db(), "schema_version", version);
        store->closeDb();
    }

    // Everything stored in app_setting, with the number of books and devices.
    std::string snapshot() {
        auto bridge = db::makeHostBridge(home.dirs);
        bridge->load(db::kDatabaseUrl);
        std::string out;
        auto settings = bridge->select(db::kDatabaseUrl,
                                       "SELECT key || '=' || value || '@' || updated_at AS r "
                                       "FROM app_setting ORDER BY key");
        for (std::size_t i = 0; i < settings.size(); ++i) {
            out += host::sqlValueToJson(settings.at(i, "r")).get<std::string>() + "\n";
        }
        for (const char* table : {"book", "device", "account", "category", "_applied_migrations"}) {
            auto rows = bridge->select(db::kDatabaseUrl,
                                       std::string("SELECT count(*) AS n FROM \"") + table + "\"");
            out += std::string(table) + ":" +
                   std::to_string(host::sqlValueToJson(rows.at(0, "n")).get<std::int64_t>()) + "\n";
        }
        bridge->close(db::kDatabaseUrl);
        return out;
    }
};

TEST_F(Boot, FreshInstallationGoesToOnboarding) {
    auto result = boot();
    EXPECT_EQ(result.status, BootStatus::Onboarding);
    ASSERT_TRUE(result.store);
    EXPECT_TRUE(ledger::listActiveBooks(result.store->db()).empty());
    EXPECT_EQ(bootStatusName(result.status), "onboarding");
}

TEST_F(Boot, AfterTheFirstBookItOpensThatBook) {
    auto store = home.open();
    FirstBook first;
    first.name = "Дом";
    const std::string id = createFirstBook(*store, first);
    store->closeDb();
    auto result = boot();
    EXPECT_EQ(result.status, BootStatus::Ready);
    EXPECT_EQ(result.bookId, id);
}

TEST_F(Boot, ArchivedCurrentBookOpensTheFirstActiveOne) {
    auto store = home.open();
    FirstBook first;
    first.name = "Первая";
    const std::string firstId = createFirstBook(*store, first);
    first.name = "Вторая";
    const std::string secondId = createFirstBook(*store, first);
    ASSERT_EQ(ledger::getCurrentBookId(store->db()), secondId);
    ASSERT_TRUE(ledger::archiveBook(store->db(), store->ctx(), secondId));
    store->closeDb();
    auto result = boot();
    EXPECT_EQ(result.status, BootStatus::Ready);
    EXPECT_EQ(result.bookId, firstId);
}

TEST_F(Boot, LanguageFromTheDatabaseThenTheMirrorThenRussian) {
    auto store = home.open();
    createFirstBook(*store, {});
    store->closeDb();
    EXPECT_EQ(boot().language, i18n::Language::Ru);
    local.set("app.language", "en");
    EXPECT_EQ(boot().language, i18n::Language::En);
    store = home.open();
    db::setSetting(store->db(), "app.language", "ru");
    store->closeDb();
    EXPECT_EQ(boot().language, i18n::Language::Ru);
}

TEST_F(Boot, SchemaAheadAndBehindStopWithoutWriting) {
    struct Case {
        std::string version;
        CriticalKind kind;
        std::string title;
        std::string detail;
    };
    const Case cases[] = {
        {"33", CriticalKind::SchemaAhead, "Книга от более новой версии", "schema 33 / 32"},
        {"31", CriticalKind::SchemaBehind, "Не удалось обновить базу данных", "schema 31 / 32"},
    };
    i18n::setLanguage(i18n::Language::Ru);
    for (const auto& c : cases) {
        setSchemaVersion(c.version);
        const std::string before = snapshot();
        auto result = boot();
        EXPECT_EQ(result.status, BootStatus::Error) << c.version;
        ASSERT_TRUE(result.failure) << c.version;
        EXPECT_EQ(result.failure->kind, c.kind);
        auto texts = criticalTexts(*result.failure);
        EXPECT_EQ(texts.eyebrow, "Критическая ошибка");
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.detail, c.detail);
        EXPECT_EQ(texts.button, "Попробовать ещё раз");
        EXPECT_EQ(snapshot(), before) << c.version;
    }
}

TEST_F(Boot, CriticalTextsOfEachCase) {
    i18n::setLanguage(i18n::Language::Ru);
    auto behind = criticalTexts({CriticalKind::SchemaBehind, 31, 32});
    EXPECT_EQ(behind.message,
              "Приложение не смогло обновить базу данных до новой версии. Обновите zorvik до "
              "последней версии — ваши данные на месте. Если ошибка осталась после обновления, "
              "переустановите приложение с https://zorvik.app");
    auto ahead = criticalTexts({CriticalKind::SchemaAhead, 33, 32});
    EXPECT_EQ(ahead.message,
              "Эта книга использовалась в более новой версии zorvik. Обновите приложение до "
              "последней версии, чтобы открыть её. Данные не пострадали.");
    auto open = criticalTexts({CriticalKind::OpenFailed, 0, 0, "SQLITE_BUSY", "/d/zorvik.sqlite"});
    EXPECT_EQ(open.title, "Не удалось открыть базу данных");
    EXPECT_EQ(open.detail, "SQLITE_BUSY · /d/zorvik.sqlite");
    auto crash = criticalTexts({CriticalKind::RenderCrash, 0, 0, "TypeError"});
    EXPECT_EQ(crash.title, "Что-то пошло не так");
    EXPECT_EQ(crash.button, "Перезапустить");
    EXPECT_EQ(crash.detail, "TypeError");
}

TEST(BootErrorCode, OwnCodeThenSqliteNameThenName) {
    auto code = [](auto error) { return bootErrorCode(std::make_exception_ptr(error)); };
    EXPECT_EQ(code(Error("x", std::string("E42"))), "E42");
    EXPECT_EQ(code(Error("disk I/O: SQLITE_IOERR_SHORT_READ while reading")),
              "SQLITE_IOERR_SHORT_READ");
    EXPECT_EQ(code(db::HostUnavailableError("no host")), "HostUnavailableError");
    EXPECT_EQ(code(std::runtime_error("locked SQLITE_BUSY")), "SQLITE_BUSY");
    EXPECT_EQ(code(std::runtime_error("strange")), "UNKNOWN");
}

}  // namespace
}  // namespace zorvik::appcore
