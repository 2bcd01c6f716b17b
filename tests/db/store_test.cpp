/*
 * Tests opening the store and the pieces around it. OpenFixture builds StoreOptions over a
 * temporary home with a manual clock, a no-op schema check and a sleep hook that only records
 * delays, so retries run instantly and their back-off can be asserted. The tests cover retries and
 * logging in openStore, the default schema check, the device id kept in a local key-value file,
 * per-call contexts, StoreOpener sharing one open between threads, and all-or-nothing Db batches.
 */
#include "db/store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "db/device.h"
#include "db/hlc.h"
#include "db/local_kv.h"
#include "db/schema_version.h"
#include "db/settings.h"
#include "db_test_support.h"
#include "host/log.h"

namespace zorvik::db {
namespace {

using namespace std::chrono_literals;

struct OpenFixture : ::testing::Test {
    zorvik::test::TempDir home;
    ManualClock clock{test::kT0};
    std::vector<std::chrono::milliseconds> slept;

    StoreOptions options() {
        StoreOptions o;
        o.bridge = test::TestDb::makeBridge(home.path());
        o.url = test::kUrl;
        o.configDir = home.path() / "config";
        o.clock = clock.fn();
        // Replaces the real version check. Tests that want the default set this to nullptr.
        o.checkSchema = [](host::SqlBridge&, const std::string&) {};
        // Recording instead of sleeping lets tests compare the back-off (200 ms, then 500 ms)
        // without waiting.
        o.sleep = [this](std::chrono::milliseconds d) { slept.push_back(d); };
        return o;
    }

    std::string logText() {
        // Flushed first so that lines written by openStore are in the file before it is read.
        host::flushLog();
        return zorvik::test::readFile(home.path() / "logs" / host::kLogFileName);
    }
};

TEST_F(OpenFixture, WithoutAHostFailsAtOnce) {
    auto o = options();
    o.bridge = nullptr;
    EXPECT_THROW(openStore(o), HostUnavailableError);
    EXPECT_TRUE(slept.empty());
}

// A bad url fails every attempt: three attempts with two sleeps between them. Each retry is logged
// at info with its number and the described failure, the final failure is logged once at error
// with the attempt count, and the last exception is rethrown.
TEST_F(OpenFixture, RetriesTwiceThenRaisesTheLastFailure) {
    host::initLogging(home.path() / "logs", false);
    auto o = options();
    o.url = "nope";
    try {
        openStore(o);
        FAIL() << "opened";
    } catch (const host::SqlBridgeError& e) {
        EXPECT_EQ(std::string(e.what()), "invalid connection url: nope");
    }
    EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{200ms, 500ms}));
    std::string log = logText();
    EXPECT_NE(
        log.find("[info] openStore retry=1 reason=SqlBridgeError: invalid connection url: nope"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("[info] openStore retry=2 reason=SqlBridgeError"), std::string::npos);
    EXPECT_NE(log.find("[error] openStore final fail after 3 attempts: SqlBridgeError: invalid "
                       "connection url: nope"),
              std::string::npos)
        << log;
    // There is no third retry line, because the third failure is the final one.
    EXPECT_EQ(log.find("retry=3"), std::string::npos);
}

TEST_F(OpenFixture, RecoversOnALaterAttempt) {
    auto o = options();
    int calls = 0;
    // The first two calls throw, so the third attempt succeeds after the same two delays.
    o.checkSchema = [&](host::SqlBridge&, const std::string&) {
        if (++calls < 3)
            throw Error("database is locked", std::string("SQLITE_BUSY"));
    };
    auto store = openStore(o);
    ASSERT_TRUE(store);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{200ms, 500ms}));
}

TEST_F(OpenFixture, ChecksTheSchemaVersionByDefault) {
    {
        auto bridge = test::TestDb::makeBridge(home.path());
        bridge->load(test::kUrl);
        bridge->execute(test::kUrl,
                        "UPDATE app_setting SET value = '31' WHERE key = 'schema_version'");
        bridge->close();
    }
    auto o = options();
    // nullptr selects the built-in check, which reads the '31' written above. Its failure is
    // retried like any other (two sleeps) before being raised.
    o.checkSchema = nullptr;
    try {
        openStore(o);
        FAIL() << "opened a database behind the schema";
    } catch (const SchemaBehindError& e) {
        EXPECT_EQ(std::string(e.what()), "schema_version 31 < ожидаемой 32: миграции не применены");
    }
    EXPECT_EQ(slept.size(), 2u);
}

// Formats the failure as name, message and an optional [code=...]. A standard exception without
// its own name shows as "Error", and a thrown non-exception gives "unknown failure".
TEST(DescribeFailureTest, NameMessageAndCode) {
    auto describe = [](auto e) { return describeFailure(std::make_exception_ptr(e)); };
    EXPECT_EQ(describe(Error("boom", std::string("E42"))), "Error: boom [code=E42]");
    EXPECT_EQ(describe(HostUnavailableError("no host")), "HostUnavailableError: no host");
    EXPECT_EQ(describe(std::runtime_error("plain")), "Error: plain");
    EXPECT_EQ(describeFailure(std::make_exception_ptr(42)), "unknown failure");
}

// The id is stored under kDeviceIdKey in the config directory's key-value file, not in the
// database. Reopening therefore reads the same id, and the HLC short id is derived from it.
TEST_F(OpenFixture, DeviceIdIsKeptOutsideTheDatabaseAndSurvivesReopening) {
    auto first = openStore(options());
    std::string id = first->deviceId();
    EXPECT_TRUE(isUuidText(id));
    auto storage = LocalKeyValueStore::inConfigDir(home.path() / "config");
    EXPECT_EQ(storage.get(kDeviceIdKey), id);
    first->closeDb();

    auto second = openStore(options());
    EXPECT_EQ(second->deviceId(), id);
    EXPECT_EQ(second->hlc().deviceShortId(), deviceShortId(id));

    // Cleared local storage: a new installation identity, and a second device row.
    upsertDeviceRow(second->db(), second->deviceId(), clock.now());
    // With the file gone, openStore makes a new id. The old device row remains, which gives two
    // rows.
    std::filesystem::remove(storage.file());
    auto third = openStore(options());
    EXPECT_NE(third->deviceId(), id);
    upsertDeviceRow(third->db(), third->deviceId(), clock.now());
    EXPECT_EQ(host::asInt(third->db().get("SELECT count(*) FROM device")->at(0)), 2);
}

TEST_F(OpenFixture, ContextsCarryDeviceMemberTimeAndFreshClocks) {
    auto store = openStore(options());
    auto a = store->ctx();
    EXPECT_EQ(a.deviceId, store->deviceId());
    EXPECT_EQ(a.actorMemberId, std::nullopt);
    EXPECT_EQ(a.now, test::kT0);
    store->setCurrentMemberId("member-1");
    auto b = store->ctx();
    EXPECT_EQ(b.actorMemberId, "member-1");
    // Each ctx() draws a new HLC that compares later than the previous one even though the time
    // has not moved, tagged with this device's short id.
    EXPECT_EQ(compareHlc(b.hlc, a.hlc), 1);
    EXPECT_EQ(parseHlc(b.hlc).device, deviceShortId(store->deviceId()));
}

TEST_F(OpenFixture, DeviceRowUpsertOnlyRefreshesLastSeen) {
    auto store = openStore(options());
    upsertDeviceRow(store->db(), store->deviceId(), test::kT0);
    // The later upsert only moves last_seen_at; name, kind, os and created_at keep their first
    // values.
    upsertDeviceRow(store->db(), store->deviceId(), test::kT0 + 1'000);
    auto row = store->db().get("SELECT name, kind, os, created_at, last_seen_at FROM device");
    ASSERT_TRUE(row);
    EXPECT_EQ(host::asText((*row)[0]), "Этот компьютер");
    EXPECT_EQ(host::asText((*row)[1]), "desktop");
    EXPECT_EQ(host::asText((*row)[2]), currentPlatformOs());
    EXPECT_EQ(host::asInt((*row)[3]), test::kT0);
    EXPECT_EQ(host::asInt((*row)[4]), test::kT0 + 1'000);
}

// A failed open is not cached, so the next open() tries again. Concurrent callers wait on the one
// attempt in flight (the 20 ms sleep keeps it running) and all share its Store. After closeDb the
// next open() builds a new Store.
TEST_F(OpenFixture, OpenerSharesOneStoreAndForgetsFailuresAndClosedStores) {
    auto o = options();
    std::atomic<int> opens{0};
    std::atomic<bool> failing{true};
    o.checkSchema = [&](host::SqlBridge&, const std::string&) {
        ++opens;
        std::this_thread::sleep_for(20ms);
        if (failing)
            throw Error("not yet");
    };
    StoreOpener opener(o);
    EXPECT_THROW(opener.open(), Error);
    // A single failing open() used all three attempts.
    EXPECT_EQ(opens, 3);

    failing = false;
    std::vector<std::shared_ptr<Store>> got(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] { got[i] = opener.open(); });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(opens, 4);  // one attempt served all four callers
    for (const auto& s : got)
        EXPECT_EQ(s, got[0]);

    got[0]->closeDb();
    auto reopened = opener.open();
    EXPECT_NE(reopened, got[0]);
    EXPECT_EQ(opens, 5);
    EXPECT_EQ(getSetting(reopened->db(), "nothing"), std::nullopt);  // the new handle works
}

TEST(DbBatchTest, EmptyListMakesNoBridgeCall) {
    zorvik::test::TempDir dir;
    auto bridge = std::make_shared<host::SqlBridge>(dir.path());
    // Never loaded: any bridge call would fail with "database … not loaded".
    Db db(bridge, "sqlite:never.sqlite");
    // An empty list returns before reaching the bridge, while one statement reaches it and fails.
    EXPECT_NO_THROW(db.batch({}));
    EXPECT_THROW(db.batch({{"SELECT 1", {}}}), host::SqlBridgeError);
}

TEST(DbBatchTest, FailedBatchLeavesNothing) {
    test::TestDb t;
    StatementList batch = {
        setSettingStatement("a.one", "1", 0),
        {"INSERT INTO app_setting (key, value, updated_at) VALUES ('a.two', NULL, 0)", {}},
        setSettingStatement("a.three", "3", 0)};
    // The middle insert with a NULL value fails, and the row from the first statement is gone too,
    // so the whole batch is undone.
    EXPECT_THROW(t.db.batch(batch), host::SqlBridgeError);
    EXPECT_TRUE(listSettings(t.db, "a").empty());
}

TEST(LocalKeyValueStoreTest, CorruptFileCountsAsClearedAndIsSetAside) {
    zorvik::test::TempDir dir;
    auto storage = LocalKeyValueStore::inConfigDir(dir.path());
    storage.set("zorvik.device_id", "x");
    storage.set("app.theme", "dark");
    EXPECT_EQ(storage.get("app.theme"), "dark");
    storage.remove("app.theme");
    EXPECT_EQ(storage.get("app.theme"), std::nullopt);

    { std::ofstream(storage.file()) << "{not json"; }
    // Unparsable content reads as empty, and the file is moved aside with a ".corrupt" suffix.
    EXPECT_EQ(storage.get("zorvik.device_id"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(storage.file().string() + ".corrupt"));
    int made = 0;
    auto make = [&] { return "new-" + std::to_string(++made); };
    // getOrCreate stores the value it makes and returns it again on the next call. With a
    // validator, a stored value that fails it ("new-1" is not "ok") is replaced by a newly made
    // one.
    EXPECT_EQ(storage.getOrCreate("k", make), "new-1");
    EXPECT_EQ(storage.getOrCreate("k", make), "new-1");
    EXPECT_EQ(storage.getOrCreate("k", make, [](const std::string& v) { return v == "ok"; }),
              "new-2");
}

}  // namespace
}  // namespace zorvik::db
