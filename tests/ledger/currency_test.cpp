/*
 * Tests the currency helpers at two levels: pure lookups (the symbol for a code, the code a list
 * shares, the fixed seed list), and the seeding, listing and lookup of rows in the currency table.
 * The table tests use a fixture backed by a temporary on-disk database with the app's migrations
 * registered. Seeding takes the fixture's write context, must leave existing rows untouched when
 * run again, and must record no sync events.
 */
#include "ledger/currency.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/clock.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_bridge.h"
#include "support/test_support.h"

namespace zorvik::ledger {
namespace {

// Start value of the manual clock; rows seeded before any advance are expected to carry it as both
// created and updated time.
constexpr std::int64_t kT0 = 1'700'000'000'000;

// currencySymbol maps only the four seeded codes and otherwise returns the code itself, so an
// empty code gives an empty string.
TEST(CurrencySymbol, SeededSymbolsElseTheCode) {
    EXPECT_EQ(currencySymbol("RUB"), "₽");
    EXPECT_EQ(currencySymbol("USD"), "$");
    EXPECT_EQ(currencySymbol("EUR"), "€");
    EXPECT_EQ(currencySymbol("CNY"), "¥");
    EXPECT_EQ(currencySymbol("JPY"), "JPY");
    EXPECT_EQ(currencySymbol("KZT"), "KZT");
    // No special case for blank input: the fallback simply echoes the empty code.
    EXPECT_EQ(currencySymbol(""), "");
    // The rate block knows two more.
    EXPECT_EQ(rateCurrencySymbol("JPY"), "¥");
    EXPECT_EQ(rateCurrencySymbol("GBP"), "£");
    EXPECT_EQ(rateCurrencySymbol("RUB"), "₽");
    EXPECT_EQ(rateCurrencySymbol("KZT"), "KZT");
}

// commonCurrency skips empty codes and returns the code every remaining entry shares. A
// disagreement, an empty list or a list of blanks yields the fallback; {"", "CNY"} gives CNY
// because the blank is ignored.
TEST(CommonCurrency, SharedCodeElseFallback) {
    struct Case {
        std::vector<std::string> codes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"USD", "", "USD"}, "USD"},
        {{"USD", "EUR"}, "RUB"},
        {{"USD", "USD", "EUR", "USD"}, "RUB"},
        {{}, "RUB"},
        {{"", ""}, "RUB"},
        {{"", "CNY"}, "CNY"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commonCurrency(c.codes, "RUB"), c.expected);
    }
}

// The picker shows currencies in seed-list order, with the default code first.
TEST(SeedCurrencies, PickerOrderStartsWithRoubles) {
    ASSERT_EQ(kSeedCurrencies.size(), 4u);
    EXPECT_EQ(kSeedCurrencies[0].code, kDefaultCurrencyCode);
    EXPECT_EQ(kSeedCurrencies[1].code, "USD");
    EXPECT_EQ(kSeedCurrencies[2].code, "EUR");
    EXPECT_EQ(kSeedCurrencies[3].code, "CNY");
}

// Gives each test a fresh database in its own temporary directory, driven by a manual clock.
class CurrencyTable : public ::testing::Test {
  protected:
    test::TempDir dir;
    db::ManualClock clock{kT0};
    // Member order matters: dir, clock and bridge must be initialised before db, whose initialiser
    // loads the database through the bridge and takes the clock's function.
    std::shared_ptr<host::SqlBridge> bridge = makeBridge(dir.path());
    db::Db db{bridge, bridge->load(db::kDatabaseUrl), clock.fn()};

    static std::shared_ptr<host::SqlBridge> makeBridge(const std::filesystem::path& root) {
        auto b = std::make_shared<host::SqlBridge>(root / "database");
        // Migrations are registered here, before db's initialiser calls load on the database URL.
        b->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
        return b;
    }

    // Reads the clock on each call, so a write after advance carries the later time. Device and
    // hlc stay fixed so the seeded rows can be found by them.
    db::WriteContext ctx() {
        return db::WriteContext{"device-a", std::nullopt, clock.now(),
                                "0000018bcfe56800:0000:aaaaaaaa"};
    }

    // Returns the first column of the first row as an integer; meant for single-value queries such
    // as count(*).
    std::int64_t scalar(const std::string& sql) { return host::asInt(db.get(sql)->at(0)); }
};

// Seeds into an empty table, then seeds again after a hand edit and a clock advance, expecting
// nothing to change.
TEST_F(CurrencyTable, SeedsTheFourOnceWithoutChangeLogEvents) {
    ensureSeedCurrencies(db, ctx());
    auto rows = listCurrencies(db);
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::vector<std::string>> expected = {
        {"RUB", "Российский рубль", "₽"},
        {"USD", "Доллар США", "$"},
        {"EUR", "Евро", "€"},
        {"CNY", "Юань", "¥"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].code, expected[i][0]);
        EXPECT_EQ(rows[i].name, expected[i][1]);
        EXPECT_EQ(rows[i].symbol, expected[i][2]);
        EXPECT_EQ(rows[i].minorUnit, 2);
        EXPECT_FALSE(rows[i].isCustom);
        EXPECT_EQ(rows[i].createdAt, kT0);
        EXPECT_EQ(rows[i].updatedAt, kT0);
    }
    // All four seeded rows carry the context's device id and hlc.
    EXPECT_EQ(scalar("SELECT count(*) FROM currency WHERE device_id = 'device-a' AND hlc = "
                     "'0000018bcfe56800:0000:aaaaaaaa'"),
              4);

    // The next start-up leaves existing rows alone, hand-edited ones included.
    db.run("UPDATE currency SET name = 'Рубль' WHERE code = 'RUB'");
    // After 60 seconds a re-inserted row would show a later created_at, which the max() check
    // below would catch.
    clock.advance(60'000);
    ensureSeedCurrencies(db, ctx());
    EXPECT_EQ(scalar("SELECT count(*) FROM currency"), 4);
    EXPECT_EQ(scalar("SELECT max(created_at) FROM currency"), kT0);
    EXPECT_EQ(findCurrency(db, "RUB")->name, "Рубль");
    // Neither seeding run records a sync event.
    EXPECT_EQ(scalar("SELECT count(*) FROM sync_event"), 0);
}

// Custom rows are listed after the seeded ones, and rows with deleted_at set are left out of both
// the list and lookups.
TEST_F(CurrencyTable, CustomCurrenciesFollowTheSeededOnesAndDeletedOnesAreHidden) {
    ensureSeedCurrencies(db, ctx());
    db.run(
        "INSERT INTO currency (code, name, symbol, minor_unit, is_custom, created_at, updated_at, "
        "hlc, device_id) VALUES ('AAA', 'Тест', 'A', 2, 1, 1, 1, 'h', 'd'), "
        "('ZZZ', 'Старая', 'Z', 2, 1, 1, 1, 'h', 'd')");
    // Soft-deletes ZZZ by setting deleted_at; the row stays in the table.
    db.run("UPDATE currency SET deleted_at = 5 WHERE code = 'ZZZ'");

    std::vector<std::string> codes;
    for (const auto& c : listCurrencies(db)) {
        codes.push_back(c.code);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"RUB", "USD", "EUR", "CNY", "AAA"}));
    EXPECT_TRUE(findCurrency(db, "AAA")->isCustom);
    // A soft-deleted code and a code that was never inserted both give nullopt.
    EXPECT_EQ(findCurrency(db, "ZZZ"), std::nullopt);
    EXPECT_EQ(findCurrency(db, "GBP"), std::nullopt);
}

}  // namespace
}  // namespace zorvik::ledger
