#include "host/sql_bridge.h"

#include <fmt/format.h>

#include <mutex>

#include "host/connection_pool.h"
#include "host/migrator.h"

namespace zorvik::host {
namespace fs = std::filesystem;
namespace {

// "sqlite:{name}" -> name. The name is one file name inside the database folder:
// a URL must never reach a file elsewhere.
std::string fileNameOf(const std::string& db) {
    auto colon = db.find(':');
    if (colon == std::string::npos || db.substr(0, colon) != "sqlite") {
        throw SqlBridgeError("invalid connection url: " + db);
    }
    std::string name = db.substr(colon + 1);
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        throw SqlBridgeError("invalid connection url: " + db);
    }
    return name;
}

}  // namespace

SqlBridge::SqlBridge(fs::path databaseDir, PoolOptions options)
    : databaseDir_(std::move(databaseDir)), options_(options) {}

SqlBridge::~SqlBridge() { close(); }

void SqlBridge::registerMigrations(const std::string& db, std::vector<Migration> migrations) {
    std::unique_lock lock(mutex_);
    migrations_[db] = std::move(migrations);
}

fs::path SqlBridge::pathOf(const std::string& db) const { return databaseDir_ / fileNameOf(db); }

std::string SqlBridge::load(const std::string& db) {
    const fs::path file = pathOf(db);
    if (databaseDir_.empty()) {
        throw SqlBridgeError("No App local data dir was found!");
    }
    std::error_code ec;
    fs::create_directories(databaseDir_, ec);
    if (ec || !fs::is_directory(databaseDir_)) {
        throw SqlBridgeError("Couldn't create app database dir");
    }

    auto pool = std::make_shared<ConnectionPool>(file, options_);
    std::vector<Migration> migrations;
    {
        std::shared_lock lock(mutex_);
        if (auto it = migrations_.find(db); it != migrations_.end()) {
            migrations = it->second;
        }
    }
    // The migrator runs at every load: after a close the file may have been replaced
    // (a restore), and on an up-to-date database it only reads the bookkeeping table.
    if (!migrations.empty()) {
        auto lease = pool->acquire();
        runMigrations(*lease, migrations);
    }

    std::shared_ptr<ConnectionPool> previous;
    {
        std::unique_lock lock(mutex_);
        auto& slot = pools_[db];
        previous = std::move(slot);
        slot = std::move(pool);
    }
    if (previous) {
        previous->close();
    }
    return db;
}

std::shared_ptr<ConnectionPool> SqlBridge::poolFor(const std::string& db) const {
    std::shared_lock lock(mutex_);
    auto it = pools_.find(db);
    if (it == pools_.end()) {
        throw SqlBridgeError(fmt::format("database {} not loaded", db));
    }
    return it->second;
}

ExecResult SqlBridge::execute(const std::string& db, const std::string& query,
                              const SqlValues& values) {
    auto lease = poolFor(db)->acquire();
    return lease->execute(query, values);
}

ResultSet SqlBridge::select(const std::string& db, const std::string& query,
                            const SqlValues& values) {
    auto lease = poolFor(db)->acquire();
    return lease->select(query, values);
}

void SqlBridge::executeBatch(const std::string& db, const std::vector<BatchStatement>& statements) {
    auto lease = poolFor(db)->acquire();
    // IMMEDIATE takes the write lock up front: a deferred transaction that reads
    // first could not wait for the lock when it later writes.
    lease->exec("BEGIN IMMEDIATE");
    try {
        for (const auto& statement : statements) {
            lease->execute(statement.query, statement.values);
        }
        lease->exec("COMMIT");
    } catch (...) {
        if (lease->inTransaction()) {
            try {
                lease->exec("ROLLBACK");
            } catch (...) {
            }
        }
        throw;
    }
}

void SqlBridge::close(const std::optional<std::string>& db) {
    if (db) {
        poolFor(*db)->close();
        return;
    }
    std::vector<std::shared_ptr<ConnectionPool>> all;
    {
        std::shared_lock lock(mutex_);
        for (auto& [url, pool] : pools_) {
            all.push_back(pool);
        }
    }
    for (auto& pool : all) {
        pool->close();
    }
}

}  // namespace zorvik::host
