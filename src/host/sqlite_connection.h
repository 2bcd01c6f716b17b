// One sqlite3 connection with the bridge's settings and a cache of prepared
// statements, so repeated statements (batches, list queries) are prepared once.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <list>
#include <string>
#include <unordered_map>

#include "host/sql_value.h"

namespace zorvik::host {

// "error returned from database: (code: 2067) UNIQUE constraint failed: t.x
// (SQLITE_CONSTRAINT_UNIQUE)"
std::string sqliteErrorText(sqlite3* db, int rc);
// Name of an extended result code ("SQLITE_CONSTRAINT_UNIQUE"); the primary name when unknown.
const char* sqliteCodeName(int extendedCode);

// What SQLite itself saw in a statement when it prepared it (through the authorizer),
// so that callers decide by the parse and not by the text.
struct StatementTraits {
    bool transactionControl = false;  // BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT, RELEASE
    bool otherDatabaseFile = false;   // ATTACH or DETACH
    bool writableSchema = false;      // PRAGMA writable_schema
    bool moreStatements = false;      // the text goes on after the first statement
};

class SqliteConnection {
  public:
    using Clock = std::chrono::steady_clock;

    // Opens (creating the file if missing) in SQLite's defensive mode and applies
    // foreign_keys=ON, WAL, synchronous=NORMAL and the busy timeout. Throws SqlBridgeError.
    SqliteConnection(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    ExecResult execute(const std::string& query, const SqlValues& values);
    ResultSet select(const std::string& query, const SqlValues& values);
    // Runs a text of several statements without parameters (migrations).
    void executeScript(const std::string& sql);
    void exec(const char* sql);  // one parameterless statement, result ignored

    // Prepares (or finds in the cache) and tells what the statement does.
    StatementTraits inspect(const std::string& query);
    // While confined, SQLite refuses to open any other file, also at run time (VACUUM
    // INTO attaches its target while it runs) and to make the schema writable.
    void setConfined(bool confined) { confined_ = confined; }

    // Whether the handle is open. No round trip: a statement that reads no page (the old
    // `SELECT 1`) cannot fail on an open handle, and it cost every lease a parse.
    bool alive() const { return db_ != nullptr; }
    bool inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
    sqlite3* handle() const { return db_; }

    Clock::time_point created() const { return created_; }
    Clock::time_point lastUsed() const { return lastUsed_; }
    void touch() { lastUsed_ = Clock::now(); }

  private:
    struct CacheEntry {
        sqlite3_stmt* stmt;
        std::list<std::string>::iterator pos;
        StatementTraits traits;
    };

    // A prepared statement, reset and with its bindings cleared, owned by the cache.
    CacheEntry& prepared(const std::string& query);
    // Whether [begin, end) holds another statement (not only spaces and comments).
    bool holdsAStatement(const char* begin, const char* end);
    void bindAll(sqlite3_stmt* stmt, const SqlValues& values);
    [[noreturn]] void fail(int rc);
    static int authorize(void* self, int action, const char* arg1, const char* arg2,
                         const char* database, const char* trigger);

    sqlite3* db_ = nullptr;
    Clock::time_point created_;
    Clock::time_point lastUsed_;

    static constexpr std::size_t kCacheCapacity = 128;
    std::list<std::string> lru_;  // most recent first
    StatementTraits seen_;        // filled by the authorizer while a statement is prepared
    bool confined_ = false;
    std::unordered_map<std::string, CacheEntry> cache_;
};

}  // namespace zorvik::host
