#include "host/sql_bridge.h"

#include <fmt/format.h>

#include <algorithm>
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
    // Letters, digits, ".", "_" and "-" only: no folder, no URI parameters, no
    // ":memory:" that would silently become a file of that name.
    // It begins with a letter or a digit: no "...", hidden ".name" or option-like "-name"
    // file.
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    const bool plain = std::all_of(name.begin(), name.end(), [&](char c) {
        return alnum(c) || c == '.' || c == '_' || c == '-';
    });
    if (name.empty() || !alnum(name.front()) || !plain) {
        throw SqlBridgeError("invalid connection url: " + db);
    }
    return name;
}

// Runs the lease's statements with the caller's limits, lifted again whatever happens.
class Confinement {
  public:
    Confinement(SqliteConnection& conn, SqlCaller caller) : conn_(conn) {
        conn_.setConfined(caller == SqlCaller::HostCommand);
    }
    ~Confinement() { conn_.setConfined(false); }
    Confinement(const Confinement&) = delete;
    Confinement& operator=(const Confinement&) = delete;

  private:
    SqliteConnection& conn_;
};

void checkStatement(SqliteConnection& conn, const std::string& query, SqlCaller caller,
                    bool inBatch) {
    const StatementTraits traits = conn.inspect(query);
    // SQLite would run the first statement alone and drop the rest unseen.
    if (traits.moreStatements) {
        throw SqlStatementRefusedError(
            "statement refused: one command runs one statement, and this text holds more "
            "(send each as its own command, or several in one execute_batch): " +
            query);
    }
    if (inBatch && traits.transactionControl) {
        throw SqlStatementRefusedError(
            "statement refused: a batch is one transaction and may not begin, commit or roll "
            "back on its own: " +
            query);
    }
    if (caller == SqlCaller::HostCommand && traits.otherDatabaseFile) {
        throw SqlStatementRefusedError(
            "statement refused: only the loaded database file is reachable: " + query);
    }
    if (caller == SqlCaller::HostCommand && traits.writableSchema) {
        throw SqlStatementRefusedError("statement refused: the schema is not writable: " + query);
    }
}

}  // namespace

SqlBridge::SqlBridge(fs::path databaseDir, PoolOptions options)
    : databaseDir_(std::move(databaseDir)), options_(options) {}

SqlBridge::~SqlBridge() {
    close();
}

void SqlBridge::registerMigrations(const std::string& db, std::vector<Migration> migrations) {
    std::unique_lock lock(mutex_);
    migrations_[db] = std::move(migrations);
}

fs::path SqlBridge::pathOf(const std::string& db) const {
    return databaseDir_ / fileNameOf(db);
}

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
                              const SqlValues& values, SqlCaller caller) {
    auto lease = poolFor(db)->acquire();
    Confinement confinement(*lease, caller);
    checkStatement(*lease, query, caller, false);
    return lease->execute(query, values);
}

ResultSet SqlBridge::select(const std::string& db, const std::string& query,
                            const SqlValues& values, SqlCaller caller) {
    auto lease = poolFor(db)->acquire();
    Confinement confinement(*lease, caller);
    checkStatement(*lease, query, caller, false);
    return lease->select(query, values);
}

void SqlBridge::executeBatch(const std::string& db, const std::vector<BatchStatement>& statements,
                             SqlCaller caller) {
    auto lease = poolFor(db)->acquire();
    Confinement confinement(*lease, caller);
    // Decided on SQLite's own parse before the first statement runs: a COMMIT inside
    // would end the batch's transaction and leave the rest outside it.
    std::vector<bool> checked(statements.size(), false);
    for (std::size_t i = 0; i < statements.size(); ++i) {
        try {
            checkStatement(*lease, statements[i].query, caller, true);
            checked[i] = true;
        } catch (const SqlStatementRefusedError&) {
            throw;
        } catch (const SqlBridgeError&) {
            // It may need a table an earlier statement of the batch creates; it is looked
            // at again when it runs. Transaction control never depends on the schema.
        }
    }
    // Kept prepared like any other statement: parsing them anew cost every write two
    // parses. IMMEDIATE takes the write lock up front: a deferred transaction that reads
    // first could not wait for the lock when it later writes.
    static const std::string kBegin = "BEGIN IMMEDIATE";
    static const std::string kCommit = "COMMIT";
    lease->execute(kBegin, {});
    try {
        for (std::size_t i = 0; i < statements.size(); ++i) {
            if (!checked[i]) {
                checkStatement(*lease, statements[i].query, caller, true);
            }
            if (!statements[i].guard) {
                lease->execute(statements[i].query, statements[i].values);
                continue;
            }
            const ResultSet found = lease->select(statements[i].query, statements[i].values);
            if (!found.rows.empty()) {
                const SqlValue& why = found.rows.front().front();
                throw SqlGuardRefusal(
                    std::holds_alternative<std::string>(why) ? std::get<std::string>(why) : "", i);
            }
        }
        lease->execute(kCommit, {});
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
