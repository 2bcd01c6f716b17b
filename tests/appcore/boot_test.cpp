/*
 * Exercises the boot sequence against a real on-disk test home. Each case prepares the database
 * and the local key-value mirror, runs runBoot through BootHome::boot, and checks the resulting
 * status, chosen book, interface language or critical failure. BootHome bundles one installation,
 * so several boots in a row see the same files, as restarts of the app would. The schema cases
 * plant an out-of-range schema_version with the check disabled. They then compare a snapshot of
 * settings and row counts before and after boot, to show that a refused database is left exactly
 * as it was. The last cases cover the localized texts of critical screens and how an error code is
 * taken from an exception.
 */
#include "appcore/boot.h"

#include <gtest/gtest.h>

#include "appcore/first_book.h"
#include "appcore_test_support.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/book.h"

namespace zorvik::appcore {
namespace {

// One installation: its home, its local storage and the system it runs on.
struct BootHome {
    // Provides the test directories and store options; local is built from home.dirs, so home must
    // stay declared before local, because members are initialised in declaration order.
    test::AppHome home;
    db::LocalKeyValueStore local = db::LocalKeyValueStore::inConfigDir(home.dirs.config);
    // The default system locale list is Russian; cases that test language choice replace it before
    // calling boot.
    std::vector<std::string> systemLanguages{"ru_RU.UTF-8"};

    // Each call is one app start against the same files and the same local store.
    BootResult boot() {
        // A fresh opener per boot, as after a restart.
        auto options = home.options();
        BootInput input;
        // Boot receives an opener rather than an open store, so runBoot decides when the database
        // is opened; capturing options by value keeps the lambda independent of this stack frame.
        input.openStore = [options] { return db::openStore(options); };
        // A pointer to the member, so whatever boot mirrors into local storage can be read
        // afterwards through local.
        input.local = &local;
        input.databasePath = "/data/zorvik.sqlite";
        input.preferredLanguages = systemLanguages;
        return runBoot(input);
    }

    // Used by the schema cases to plant a version before booting.
    void setSchemaVersion(const std::string& version) {
        // Opened without the check: the previous case left a version it refuses.
        auto options = home.options();
        options.checkSchema = [](host::SqlBridge&, const std::string&) {};
        auto store = db::openStore(options);
        // Writes the raw version string that boot then compares with the expected one, as in the
        // detail text 'schema 33 / 32'.
        db::setSetting(store->db(), "schema_version", version);
        // Closed before boot, so the store under test opens the file on its own.
        store->closeDb();
    }

    // Everything stored in app_setting, with the number of books and devices.
    std::string snapshot() {
        // Reads through the host bridge rather than a store, so observing does not go through the
        // store's opening path or its schema check.
        auto bridge = db::makeHostBridge(home.dirs);
        bridge->load(db::kDatabaseUrl);
        std::string out;
        // One line per setting that includes updated_at, so even a rewrite of the same value with
        // a new timestamp changes the snapshot.
        auto settings = bridge->select(db::kDatabaseUrl,
                                       "SELECT key || '=' || value || '@' || updated_at AS r "
                                       "FROM app_setting ORDER BY key");
        for (std::size_t i = 0; i < settings.size(); ++i) {
            out += host::sqlValueToJson(settings.at(i, "r")).get<std::string>() + "\n";
        }
        // Row counts reveal an inserted book or device, seeded accounts or categories, or a newly
        // applied migration.
        for (const char* table : {"book", "device", "account", "category", "_applied_migrations"}) {
            auto rows = bridge->select(db::kDatabaseUrl,
                                       std::string("SELECT count(*) AS n FROM \"") + table + "\"");
            out += std::string(table) + ":" +
                   std::to_string(host::sqlValueToJson(rows.at(0, "n")).get<std::int64_t>()) + "\n";
        }
        // Closed before returning, so no connection stays open into the next boot.
        bridge->close(db::kDatabaseUrl);
        return out;
    }
};

// Gives every TEST_F a fresh BootHome with its own directories.
struct Boot : ::testing::Test, BootHome {};

TEST_F(Boot, FreshInstallationGoesToOnboarding) {
    // No book exists yet, so boot stops at onboarding while still handing back an open store for
    // the onboarding screens.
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
    // Closed before boot so the booted store reopens the same file, as after a restart.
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
    // The newest book becomes current; archiving it leaves the current id pointing at an archived
    // book, which boot is expected to replace with the first active one.
    ASSERT_EQ(ledger::getCurrentBookId(store->db()), secondId);
    ASSERT_TRUE(ledger::archiveBook(store->db(), store->ctx(), secondId));
    store->closeDb();
    auto result = boot();
    EXPECT_EQ(result.status, BootStatus::Ready);
    EXPECT_EQ(result.bookId, firstId);
}

TEST(BootLanguage, FirstStartTakesTheSystemLanguageAndKeepsItInBothStores) {
    struct Case {
        std::vector<std::string> system;
        i18n::Language language;
        std::string code;
    };
    const Case cases[] = {
        {{"en_US.UTF-8"}, i18n::Language::En, "en"},
        {{}, i18n::Language::En, "en"},  // no locale at all
        {{"ru_RU.UTF-8"}, i18n::Language::Ru, "ru"},
    };
    for (const auto& c : cases) {
        const std::string name = c.system.empty() ? "(none)" : c.system.front();
        // A separate home per case, so nothing is stored before the first boot.
        BootHome t;
        t.systemLanguages = c.system;
        auto result = t.boot();
        EXPECT_EQ(result.status, BootStatus::Onboarding) << name;
        EXPECT_EQ(result.language, c.language) << name;
        ASSERT_TRUE(result.store) << name;
        // After the first start, the database setting and the local mirror must hold the same
        // code.
        EXPECT_EQ(db::getSetting(result.store->db(), "app.language"), c.code) << name;
        EXPECT_EQ(t.local.get("app.language"), c.code) << name;
    }
}

TEST(BootLanguage, TheDatabaseThenTheMirrorThenTheSystem) {
    using i18n::Language;
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> mirrored;
        std::vector<std::string> system;
        Language language;
    };
    // Row by row: a valid stored 'ru' beats both mirror and system; with nothing mirrored, stored
    // 'en' still wins; with nothing stored, the mirror's 'ru' decides; the unknown stored 'de' is
    // passed over for the mirror's 'en'; with neither store set, a system list starting with
    // German still yields En.
    const Case cases[] = {
        {"ru", "en", {"en_US.UTF-8"}, Language::Ru},
        {"en", std::nullopt, {"ru_RU.UTF-8"}, Language::En},
        {std::nullopt, "ru", {"en_US.UTF-8"}, Language::Ru},
        {"de", "en", {"ru_RU.UTF-8"}, Language::En},
        {std::nullopt, std::nullopt, {"de_DE.UTF-8", "en_GB.UTF-8"}, Language::En},
    };
    for (const auto& c : cases) {
        BootHome t;
        auto store = t.home.open();
        // A book is created so boot reaches Ready and the language rules run on an installation
        // that is already set up.
        createFirstBook(*store, {});
        if (c.stored) {
            db::setSetting(store->db(), "app.language", *c.stored);
        }
        store->closeDb();
        if (c.mirrored) {
            t.local.set("app.language", *c.mirrored);
        }
        t.systemLanguages = c.system;
        const std::string name = c.stored.value_or("-") + " / " + c.mirrored.value_or("-");
        auto result = t.boot();
        EXPECT_EQ(result.status, BootStatus::Ready) << name;
        EXPECT_EQ(result.language, c.language) << name;
        // A valid stored choice stays as it is; anything else is settled in both stores.
        const std::string code(i18n::languageCode(c.language));
        EXPECT_EQ(db::getSetting(result.store->db(), "app.language"), code) << name;
        // When the stored code was already the result, the mirror must stay untouched even if it
        // differed, as in the first case, which keeps the mirror's 'en'.
        if (c.stored == code) {
            EXPECT_EQ(t.local.get("app.language"), c.mirrored) << name;
        } else {
            EXPECT_EQ(t.local.get("app.language"), code) << name;
        }
    }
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
    // The texts are compared in Russian, so the global language is set before criticalTexts runs.
    i18n::setLanguage(i18n::Language::Ru);
    for (const auto& c : cases) {
        // Both cases share the fixture's single home; each planted version overwrites the one left
        // by the case before.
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
        // Equal snapshots mean boot wrote no setting, timestamp, book, device or migration row
        // while refusing the schema.
        EXPECT_EQ(snapshot(), before) << c.version;
    }
}

TEST_F(Boot, CriticalTextsOfEachCase) {
    i18n::setLanguage(i18n::Language::Ru);
    // The two numbers appear in this order in the detail text, e.g. 'schema 31 / 32'.
    auto behind = criticalTexts({CriticalKind::SchemaBehind, 31, 32});
    EXPECT_EQ(behind.message,
              "Приложение не смогло обновить базу данных до новой версии. Обновите zorvik до "
              "последней версии — ваши данные на месте. Если ошибка осталась после обновления, "
              "переустановите приложение с https://zorvik.app");
    auto ahead = criticalTexts({CriticalKind::SchemaAhead, 33, 32});
    EXPECT_EQ(ahead.message,
              "Эта книга использовалась в более новой версии zorvik. Обновите приложение до "
              "последней версии, чтобы открыть её. Данные не пострадали.");
    // For OpenFailed, the code and the path are joined with a middle dot to form the detail.
    auto open = criticalTexts({CriticalKind::OpenFailed, 0, 0, "SQLITE_BUSY", "/d/zorvik.sqlite"});
    EXPECT_EQ(open.title, "Не удалось открыть базу данных");
    EXPECT_EQ(open.detail, "SQLITE_BUSY · /d/zorvik.sqlite");
    auto crash = criticalTexts({CriticalKind::RenderCrash, 0, 0, "TypeError"});
    EXPECT_EQ(crash.title, "Что-то пошло не так");
    EXPECT_EQ(crash.button, "Перезапустить");
    // The exception's name goes to the log, never to the person at the screen.
    EXPECT_EQ(crash.detail, "Подробности записаны в журнал приложения");
}

// Priority: an explicit code on Error, then an SQLITE_ name found in the message, then the type
// name of a known exception, else UNKNOWN.
TEST(BootErrorCode, OwnCodeThenSqliteNameThenName) {
    auto code = [](auto error) { return bootErrorCode(std::make_exception_ptr(error)); };
    EXPECT_EQ(code(Error("x", std::string("E42"))), "E42");
    // The whole SQLITE_ token is taken up to the following space, not just its prefix.
    EXPECT_EQ(code(Error("disk I/O: SQLITE_IOERR_SHORT_READ while reading")),
              "SQLITE_IOERR_SHORT_READ");
    EXPECT_EQ(code(db::HostUnavailableError("no host")), "HostUnavailableError");
    // The message scan applies to a plain std::runtime_error as well as to Error.
    EXPECT_EQ(code(std::runtime_error("locked SQLITE_BUSY")), "SQLITE_BUSY");
    EXPECT_EQ(code(std::runtime_error("strange")), "UNKNOWN");
}

}  // namespace
}  // namespace zorvik::appcore
