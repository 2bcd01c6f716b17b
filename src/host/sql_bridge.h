// The SQL bridge: the only way to the SQLite database. Databases are named by URL
// ("sqlite:zorvik.sqlite" -> {local data}/database/zorvik.sqlite) and served by
// connection pools; migrations registered for a URL run at its first `load`.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "host/sql_value.h"

namespace zorvik::host {

// Any failure of a bridge command; the message is the text the application layer sees.
ZORVIK_DEFINE_ERROR(SqlBridgeError, Error);
// The database stayed locked by another writer for the whole busy time-out.
ZORVIK_DEFINE_ERROR(SqlBusyError, SqlBridgeError);
// A statement the bridge does not run for its caller (the text says which and why).
ZORVIK_DEFINE_ERROR(SqlStatementRefusedError, SqlBridgeError);

// A guard statement of a batch found a reason to refuse it; nothing of the batch was
// written. The message is the guard's text; `index` is the guard's place in the batch.
class SqlGuardRefusal : public SqlBridgeError {
  public:
    SqlGuardRefusal(const std::string& message, std::size_t index)
        : SqlBridgeError(message), index_(index) {}
    const char* name() const noexcept override { return "SqlGuardRefusal"; }
    std::size_t index() const noexcept { return index_; }

  private:
    std::size_t index_;
};

// Who sends a statement: the program's own code, or the host commands, which carry
// statements from outside the core and are kept inside the one database file.
enum class SqlCaller { Program, HostCommand };

struct Migration {
    std::int64_t version = 0;
    std::string description;  // "0001_initial — …"
    std::string sql;          // several statements
};

struct PoolOptions {
    std::size_t maxConnections = 10;
    std::chrono::milliseconds acquireTimeout{30'000};
    std::chrono::milliseconds idleTimeout{10 * 60'000};
    std::chrono::milliseconds maxLifetime{30 * 60'000};
    std::chrono::milliseconds busyTimeout{5'000};
};

class ConnectionPool;

class SqlBridge {
  public:
    // `databaseDir` holds the files named by "sqlite:{name}" URLs.
    explicit SqlBridge(std::filesystem::path databaseDir, PoolOptions options = {});
    ~SqlBridge();
    SqlBridge(const SqlBridge&) = delete;
    SqlBridge& operator=(const SqlBridge&) = delete;

    void registerMigrations(const std::string& db, std::vector<Migration> migrations);

    // A database name is a plain file name: letters, digits, ".", "_" and "-", beginning
    // with a letter or a digit.
    std::string load(const std::string& db);
    // A text of more than one statement is refused before it runs (SQLite would run the
    // first alone). A HostCommand statement that attaches or detaches another database, or
    // touches writable_schema, is refused before it runs; VACUUM INTO is refused as it runs.
    ExecResult execute(const std::string& db, const std::string& query,
                       const SqlValues& values = {}, SqlCaller caller = SqlCaller::Program);
    ResultSet select(const std::string& db, const std::string& query, const SqlValues& values = {},
                     SqlCaller caller = SqlCaller::Program);
    // All or nothing: every statement is prepared and looked at first, and a batch that
    // holds its own transaction control (BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT,
    // RELEASE) is refused before anything runs. A guard statement that gives a row rolls
    // the batch back with SqlGuardRefusal.
    void executeBatch(const std::string& db, const std::vector<BatchStatement>& statements,
                      SqlCaller caller = SqlCaller::Program);
    // Without a URL closes every pool.
    void close(const std::optional<std::string>& db = std::nullopt);

    // File a URL names (no check that it is loaded).
    std::filesystem::path pathOf(const std::string& db) const;

  private:
    std::shared_ptr<ConnectionPool> poolFor(const std::string& db) const;

    std::filesystem::path databaseDir_;
    PoolOptions options_;
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::shared_ptr<ConnectionPool>> pools_;
    std::map<std::string, std::vector<Migration>> migrations_;
    std::map<std::string, bool> migrated_;
};

}  // namespace zorvik::host
