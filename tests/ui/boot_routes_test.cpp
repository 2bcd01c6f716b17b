// Where the boot lands: first run, the open book, an archived current book, and the
// critical screens of a database from another version.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "db/migrations.h"
#include "db/settings.h"
#include "host/sql_value.h"
#include "ledger/book.h"
#include "ui/screens/boot/boot_screens.h"
#include "ui/screens/onboarding/onboarding_view.h"
#include "ui/shell/sidebar.h"
#include "ui/theme/theme.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

using appcore::BootStatus;

// Each test starts from a bare private home and seeds what it needs before home.start().
struct BootRoutes : ::testing::Test {
    void SetUp() override { i18n::setLanguage(i18n::Language::Ru); }
    test::DesktopHome home;
};

TEST_F(BootRoutes, FreshHomeShowsTheFirstRun) {
    auto& root = home.start();
    // With no book seeded the boot lands on the first-run screen.
    EXPECT_EQ(root.status(), BootStatus::Onboarding);
    ASSERT_NE(root.onboarding(), nullptr);
    EXPECT_EQ(root.currentWidget(), root.onboarding());
}

TEST_F(BootRoutes, ABookOpensOnItsFirstScreen) {
    appcore::FirstBook book;
    book.name = "Дом";
    home.seedBook(book);
    auto& root = home.start();
    ASSERT_EQ(root.status(), BootStatus::Ready);
    EXPECT_EQ(root.shell()->currentScreen(), "summary");
    EXPECT_EQ(root.shell()->sidebar()->bookCard()->name(), "Дом");
    // The seeded book has one account in roubles, which the book card's hint shows.
    EXPECT_EQ(root.shell()->sidebar()->bookCard()->hint(), "1 счёт · ₽");
}

TEST_F(BootRoutes, ArchivedCurrentBookOpensTheFirstActiveBook) {
    appcore::FirstBook book;
    book.name = "Первая";
    home.seedBook(book);
    book.name = "Архивная";
    // Seeding the second book makes it the current one, as the assertion below checks.
    const std::string archived = home.seedBook(book);
    {
        auto store = home.openStore();
        ASSERT_TRUE(ledger::archiveBook(store->db(), store->ctx(), archived));
        ASSERT_EQ(ledger::getCurrentBookId(store->db()), archived);
    }
    auto& root = home.start();
    ASSERT_EQ(root.status(), BootStatus::Ready);
    // The current book is archived, so the boot opens the first active one instead.
    EXPECT_EQ(root.shell()->sidebar()->bookCard()->name(), "Первая");
}

TEST_F(BootRoutes, SchemaVersionsOfOtherProgramsShowTheCriticalScreens) {
    struct Case {
        const char* version;
        const char* title;
        const char* detail;
    };
    // 33 is above and 31 below the 32 shown in the detail text; each stops the boot with its own
    // title.
    const Case cases[] = {
        {"33", "Книга от более новой версии", "schema 33 / 32"},
        {"31", "Не удалось обновить базу данных", "schema 31 / 32"},
    };
    home.seedBook({});
    for (const auto& c : cases) {
        {
            // Opened unchecked so the version can be set to a value the boot refuses; the store is
            // closed before starting.
            auto store = home.openStoreUnchecked();
            db::setSetting(store->db(), "schema_version", c.version);
            store->closeDb();
        }
        auto& root = home.start();
        ASSERT_EQ(root.status(), BootStatus::Error) << c.version;
        EXPECT_EQ(root.currentWidget(), root.critical());
        EXPECT_EQ(root.critical()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(root.critical()->detail(), QString::fromUtf8(c.detail));
        EXPECT_EQ(root.critical()->button()->text(), QString::fromUtf8("Попробовать ещё раз"));
        // Retry runs the boot again, which fails the same way.
        QTest::mouseClick(root.critical()->button(), Qt::LeftButton);
        EXPECT_TRUE(test::waitFor([&] { return root.status() == BootStatus::Error; }));
        home.stop();
        // Nothing was written: the recorded version is the one we left.
        auto bridge = db::makeHostBridge(home.dirs());
        bridge->load(db::kDatabaseUrl);
        auto rows = bridge->select(db::kDatabaseUrl,
                                   "SELECT value FROM app_setting WHERE key = 'schema_version'");
        EXPECT_EQ(host::sqlValueToJson(rows.at(0, "value")).get<std::string>(), c.version);
        bridge->close();
    }
}

TEST_F(BootRoutes, ARenderCrashShowsTheGuardAndRestartRebuilds) {
    home.seedBook({});
    auto& root = home.start();
    ASSERT_EQ(root.status(), BootStatus::Ready);
    // Puts a render crash on a running shell.
    root.showRenderCrash("TypeError", "boom");
    EXPECT_EQ(root.currentWidget(), root.critical());
    EXPECT_EQ(root.critical()->title(), QString::fromUtf8("Что-то пошло не так"));
    EXPECT_EQ(root.critical()->detail(),
              QString::fromUtf8("Подробности записаны в журнал приложения"));
    EXPECT_EQ(root.critical()->button()->text(), QString::fromUtf8("Перезапустить"));
    // Restart boots again and brings the shell back.
    QTest::mouseClick(root.critical()->button(), Qt::LeftButton);
    EXPECT_TRUE(test::waitFor([&] { return root.status() == BootStatus::Ready && root.shell(); }));
    EXPECT_EQ(root.currentWidget(), root.shell());
}

}  // namespace
}  // namespace zorvik::ui
