// A migrated database in a private folder for the db tests, with a hand-set clock.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "db/clock.h"
#include "db/ids.h"
#include "db/local_layer.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_bridge.h"
#include "support/test_support.h"

namespace zorvik::db::test {

inline constexpr std::int64_t kT0 = 1'700'000'000'000;  // 2023-11-14T22:13:20Z
inline constexpr const char* kUrl = kDatabaseUrl;

struct TestDb {
    zorvik::test::TempDir dir;
    ManualClock clock{kT0};
    std::shared_ptr<host::SqlBridge> bridge;
    Db db;

    // With the local layer, as every program opens its store.
    TestDb() : bridge(makeBridge(dir.path())), db(bridge, bridge->load(kUrl), clock.fn()) {
        ensureLocalLayer(db);
    }

    static std::shared_ptr<host::SqlBridge> makeBridge(const std::filesystem::path& root) {
        auto b = std::make_shared<host::SqlBridge>(root / "data" / "database");
        b->registerMigrations(kUrl, zorvikMigrations());
        return b;
    }

    std::string addBook(const std::string& name = "Личная") {
        std::string id = db.newId();
        db.run(
            "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, 'personal', 'RUB', ?, ?, ?, 'dev')",
            {id, name, clock.now(), clock.now(), std::string("0000000000000000:0000:00000000")});
        return id;
    }

    WriteContext ctx(const std::string& hlc, const std::string& device = "device-a") {
        return WriteContext{device, std::nullopt, clock.now(), hlc};
    }

    // The next write of device "device-a" at the hand-set time: its clock holds the time and
    // a counter, so two writes at the same instant still order.
    WriteContext nextCtx(std::optional<std::string> actor = std::nullopt) {
        ++tick;
        char hlc[40];
        std::snprintf(hlc, sizeof hlc, "%016llx:%04x:devicea1",
                      static_cast<unsigned long long>(clock.now()), tick);
        return WriteContext{"device-a", std::move(actor), clock.now(), hlc};
    }
    int tick = 0;

    std::int64_t scalarInt(const std::string& sql, const host::SqlValues& params = {}) {
        return host::asInt(db.get(sql, params)->at(0));
    }
};

}  // namespace zorvik::db::test
