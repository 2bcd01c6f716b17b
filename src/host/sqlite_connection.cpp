/*
 * Wraps one SQLite handle. The constructor opens the file and applies its settings, and execute
 * and select then run statements through an LRU cache of prepared statements keyed by the exact
 * query text. Each prepare goes through prepared(), which clears seen_ and lets the authorizer
 * record transaction control, ATTACH/DETACH and writable_schema while SQLite parses; those traits
 * are stored beside the statement, and setConfined turns the same callback into a refusal. After
 * each execute or select, StatementReset resets the statement and clears its bindings, so the next
 * call starts clean. Errors become text through sqliteErrorText and are thrown as SqlBusyError for
 * busy codes and SqlBridgeError otherwise.
 */
#include "host/sqlite_connection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "base/text_norm.h"
#include "host/sql_bridge.h"

namespace zorvik::host {
namespace {

// One row of the name table, which is searched linearly; sqliteCodeName returns the first row
// whose code matches.
struct CodeName {
    int code;
    const char* name;
};

// Names of the result codes that reach users; the rest fall back to the primary code.
constexpr CodeName kCodeNames[] = {
    {SQLITE_ERROR, "SQLITE_ERROR"},
    {SQLITE_INTERNAL, "SQLITE_INTERNAL"},
    {SQLITE_PERM, "SQLITE_PERM"},
    {SQLITE_ABORT, "SQLITE_ABORT"},
    {SQLITE_BUSY, "SQLITE_BUSY"},
    {SQLITE_LOCKED, "SQLITE_LOCKED"},
    {SQLITE_NOMEM, "SQLITE_NOMEM"},
    {SQLITE_READONLY, "SQLITE_READONLY"},
    {SQLITE_INTERRUPT, "SQLITE_INTERRUPT"},
    {SQLITE_IOERR, "SQLITE_IOERR"},
    {SQLITE_CORRUPT, "SQLITE_CORRUPT"},
    {SQLITE_NOTFOUND, "SQLITE_NOTFOUND"},
    {SQLITE_FULL, "SQLITE_FULL"},
    {SQLITE_CANTOPEN, "SQLITE_CANTOPEN"},
    {SQLITE_PROTOCOL, "SQLITE_PROTOCOL"},
    {SQLITE_SCHEMA, "SQLITE_SCHEMA"},
    {SQLITE_TOOBIG, "SQLITE_TOOBIG"},
    {SQLITE_CONSTRAINT, "SQLITE_CONSTRAINT"},
    {SQLITE_MISMATCH, "SQLITE_MISMATCH"},
    {SQLITE_MISUSE, "SQLITE_MISUSE"},
    {SQLITE_RANGE, "SQLITE_RANGE"},
    {SQLITE_NOTADB, "SQLITE_NOTADB"},
    {SQLITE_BUSY_SNAPSHOT, "SQLITE_BUSY_SNAPSHOT"},
    {SQLITE_BUSY_RECOVERY, "SQLITE_BUSY_RECOVERY"},
    {SQLITE_BUSY_TIMEOUT, "SQLITE_BUSY_TIMEOUT"},
    {SQLITE_READONLY_DBMOVED, "SQLITE_READONLY_DBMOVED"},
    {SQLITE_CANTOPEN_ISDIR, "SQLITE_CANTOPEN_ISDIR"},
    {SQLITE_CONSTRAINT_CHECK, "SQLITE_CONSTRAINT_CHECK"},
    {SQLITE_CONSTRAINT_FOREIGNKEY, "SQLITE_CONSTRAINT_FOREIGNKEY"},
    {SQLITE_CONSTRAINT_NOTNULL, "SQLITE_CONSTRAINT_NOTNULL"},
    {SQLITE_CONSTRAINT_PRIMARYKEY, "SQLITE_CONSTRAINT_PRIMARYKEY"},
    {SQLITE_CONSTRAINT_TRIGGER, "SQLITE_CONSTRAINT_TRIGGER"},
    {SQLITE_CONSTRAINT_UNIQUE, "SQLITE_CONSTRAINT_UNIQUE"},
    {SQLITE_CONSTRAINT_ROWID, "SQLITE_CONSTRAINT_ROWID"},
    {SQLITE_CONSTRAINT_DATATYPE, "SQLITE_CONSTRAINT_DATATYPE"},
    {SQLITE_IOERR_SHORT_READ, "SQLITE_IOERR_SHORT_READ"},
    {SQLITE_IOERR_WRITE, "SQLITE_IOERR_WRITE"},
    {SQLITE_IOERR_FSYNC, "SQLITE_IOERR_FSYNC"},
};

// A page cache of a quarter of the file, between 8 MiB and 64 MiB: a large book's indexes
// and derived totals stay in memory between reads, a small one takes little.
std::string cacheSizePragma(const std::filesystem::path& file) {
    // If the size cannot be read, ec is set and the cache stays at the 8 MiB floor.
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    constexpr std::uintmax_t kMin = 8u << 20;
    constexpr std::uintmax_t kMax = 64u << 20;
    // Example: a 100 MiB file gives 25 MiB. A 16 MiB file gives 4 MiB, raised to 8 MiB. A 1 GiB
    // file gives 256 MiB, cut to 64 MiB.
    const std::uintmax_t size = ec ? kMin : std::clamp<std::uintmax_t>(bytes / 4, kMin, kMax);
    return fmt::format("PRAGMA cache_size = -{}", size / 1024);
}

// text_norm(x) and text_sort_key(x): the normal form of a text and the journal's sort key
// of a description (base/text_norm.h), for the program's own statements (the local layer's
// check and rebuild). No stored trigger or index may call them, so that other SQLite tools
// can use the file; a file of an earlier version still carries such objects until its
// first open replaces them, which is why every connection knows both. NULL stays NULL for
// the normal form and is the empty key for the sort.
template <std::string (*Transform)(std::string_view), bool NullIsEmpty>
void textFunction(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) {
    // argc is not checked because both functions are registered with exactly one argument.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        if (NullIsEmpty) {
            sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        } else {
            sqlite3_result_null(ctx);
        }
        return;
    }
    // The text is fetched before its byte count, so the count refers to the UTF-8 form just
    // produced; a null pointer is replaced by an empty string.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    std::string out =
        Transform(std::string_view(bytes != nullptr ? bytes : "", static_cast<std::size_t>(size)));
    // SQLITE_TRANSIENT makes SQLite copy the result, since `out` is destroyed when the function
    // returns.
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void registerTextFunctions(sqlite3* db) {
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct Entry {
        const char* name;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    const Entry entries[] = {{"text_norm", &textFunction<&base::normalForm, false>},
                             {"text_sort_key", &textFunction<&base::sortKey, true>}};
    for (const auto& e : entries) {
        // There is no user data and no destructor because the template instances are stateless
        // functions. A failure on either name throws, and the constructor's catch then closes the
        // handle.
        const int rc = sqlite3_create_function_v2(db, e.name, 1, kFlags, nullptr, e.fn, nullptr,
                                                  nullptr, nullptr);
        if (rc != SQLITE_OK) {
            throw SqlBridgeError(sqliteErrorText(db, rc));
        }
    }
}

}  // namespace

// An exact match is tried first, then the primary code in the low byte, so an unlisted extended
// IOERR code is named SQLITE_IOERR. A code whose primary part is not listed either comes out as
// SQLITE_ERROR.
const char* sqliteCodeName(int extendedCode) {
    for (const auto& entry : kCodeNames) {
        if (entry.code == extendedCode) {
            return entry.name;
        }
    }
    const int primary = extendedCode & 0xff;
    for (const auto& entry : kCodeNames) {
        if (entry.code == primary) {
            return entry.name;
        }
    }
    return "SQLITE_ERROR";
}

// With a handle, the code shown is the handle's latest extended code and rc is not used for it;
// without a handle, rc and SQLite's generic text for it are used.
std::string sqliteErrorText(sqlite3* db, int rc) {
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return fmt::format("error returned from database: (code: {}) {} ({})", code, message,
                       sqliteCodeName(code));
}

SqliteConnection::SqliteConnection(const std::filesystem::path& file,
                                   std::chrono::milliseconds busyTimeout)
    : created_(Clock::now()), lastUsed_(created_) {
    // NOMUTEX gives the handle no serialising mutex of its own, so one connection object must not
    // be used by two threads at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string text = sqliteErrorText(db_, rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqlBridgeError(text);
    }
    // This is turned on before anything else, so every code later read by sqliteErrorText and fail
    // is extended, e.g. 2067 rather than the bare constraint code.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
    // No statement may corrupt the file on purpose (writable schema, raw pages).
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // The authorizer receives `this` as its context. confined_ starts false, so during the setup
    // below it only records flags, and prepared() clears those before its own prepare.
    sqlite3_set_authorizer(db_, &SqliteConnection::authorize, this);
    // Anything thrown from here on closes the handle before rethrowing, because a throwing
    // constructor never runs the destructor.
    try {
        registerTextFunctions(db_);
        exec("PRAGMA foreign_keys = ON");
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
        exec(cacheSizePragma(file).c_str());
        // Mapped pages are read without a copy into the page cache; the map is address
        // space, not memory, and never grows past the file.
        exec("PRAGMA mmap_size = 1073741824");
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

// Cached statements are finalized before the handle is closed.
SqliteConnection::~SqliteConnection() {
    for (auto& [sql, entry] : cache_) {
        sqlite3_finalize(entry.stmt);
    }
    sqlite3_close_v2(db_);
}

// Masking the low byte sends every busy variant (BUSY_SNAPSHOT, BUSY_RECOVERY, BUSY_TIMEOUT) to
// SqlBusyError, so callers can tell these apart from other failures.
void SqliteConnection::fail(int rc) {
    if ((rc & 0xff) == SQLITE_BUSY) {
        throw SqlBusyError(sqliteErrorText(db_, rc));
    }
    throw SqlBridgeError(sqliteErrorText(db_, rc));
}

void SqliteConnection::exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
    }
}

// Statements are prepared one at a time from the advancing tail pointer and stepped to completion,
// with their rows discarded. Nothing is cached and no traits are kept. A prepare error goes
// through fail, so a busy file raises SqlBusyError, while a step error always raises
// SqlBridgeError; statements before the failing one have already run.
void SqliteConnection::executeScript(const std::string& sql) {
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &stmt, &tail);
        if (rc != SQLITE_OK) {
            fail(rc);
        }
        if (stmt == nullptr) {
            continue;  // whitespace or a comment
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            // The message is built first and the statement finalized afterwards, so it is released
            // on this path too.
            std::string text = sqliteErrorText(db_, rc);
            sqlite3_finalize(stmt);
            throw SqlBridgeError(text);
        }
        sqlite3_finalize(stmt);
    }
}

// SQLite calls this for each action it checks while a statement is prepared. Actions are recorded
// in seen_, and only when confined_ is set does SQLITE_DENY make the statement fail with an
// authorization error.
int SqliteConnection::authorize(void* self, int action, const char* arg1, const char* arg2,
                                const char*, const char*) {
    auto* conn = static_cast<SqliteConnection*>(self);
    switch (action) {
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
            conn->seen_.transactionControl = true;
            break;
        case SQLITE_ATTACH:
            conn->seen_.otherDatabaseFile = true;
            // A plain VACUUM attaches its scratch copy under an empty name; anything else
            // names a file of its own.
            if (conn->confined_ && (arg1 == nullptr || *arg1 != '\0')) {
                return SQLITE_DENY;
            }
            break;
        case SQLITE_DETACH:
            conn->seen_.otherDatabaseFile = true;
            if (conn->confined_) {
                return SQLITE_DENY;
            }
            break;
        case SQLITE_PRAGMA:
            if (arg1 != nullptr && sqlite3_stricmp(arg1, "writable_schema") == 0) {
                conn->seen_.writableSchema = true;
                if (conn->confined_ && arg2 != nullptr) {
                    return SQLITE_DENY;
                }
            }
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

// Example: after "SELECT 1;", a tail of " -- done" prepares to no statement and gives false, while
// " DROP TABLE t" gives true. A tail with a syntax error also gives true.
bool SqliteConnection::holdsAStatement(const char* begin, const char* end) {
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) {
        ++begin;
    }
    if (begin == end) {
        return false;  // the usual case: nothing, or spaces after the first statement
    }
    // Comments alone prepare to no statement; anything else is a statement, also one
    // that fails to prepare.
    const StatementTraits seen = seen_;
    sqlite3_stmt* next = nullptr;
    const int rc = sqlite3_prepare_v2(db_, begin, static_cast<int>(end - begin), &next, nullptr);
    seen_ = seen;
    // sqlite3_finalize accepts a null pointer, which is the case when only comments remained.
    sqlite3_finalize(next);
    return rc != SQLITE_OK || next != nullptr;
}

// This goes through the cache, so inspecting a query also prepares and keeps it for the execute or
// select that follows.
StatementTraits SqliteConnection::inspect(const std::string& query) {
    return prepared(query).traits;
}

// A hit moves the key's list node to the front with splice, which keeps the stored iterator valid,
// and returns the traits recorded at the first prepare. A miss prepares the statement, records its
// traits and may evict the least recently used entry.
SqliteConnection::CacheEntry& SqliteConnection::prepared(const std::string& query) {
    if (auto it = cache_.find(query); it != cache_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second.pos);
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // seen_ is cleared so that only the authorizer calls made by this prepare land in the traits.
    seen_ = {};
    int rc = sqlite3_prepare_v3(db_, query.c_str(), static_cast<int>(query.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    StatementTraits traits = seen_;
    if (rc != SQLITE_OK) {
        // fail throws, so a statement that failed to prepare is never cached and the next call
        // prepares it again.
        fail(rc);
    }
    // Text with only spaces or comments prepares successfully to a null statement; it is rejected
    // here rather than cached.
    if (stmt == nullptr) {
        throw SqlBridgeError(
            "error returned from database: (code: 21) empty statement (SQLITE_MISUSE)");
    }
    // Only the first statement of the text is ever stepped, and this flag tells callers that the
    // rest would not run.
    traits.moreStatements = holdsAStatement(tail, query.c_str() + query.size());
    // Evicting before inserting keeps the cache at no more than kCacheCapacity (128) entries.
    // victim refers to the string inside the list node, so the map entry is erased before pop_back
    // frees that node.
    if (cache_.size() >= kCacheCapacity) {
        auto& victim = lru_.back();
        sqlite3_finalize(cache_.at(victim).stmt);
        cache_.erase(victim);
        lru_.pop_back();
    }
    lru_.push_front(query);
    return cache_.emplace(query, CacheEntry{stmt, lru_.begin(), traits}).first->second;
}

// Values bind by position starting at 1. Parameters left without a value stay NULL, because
// StatementReset cleared the previous bindings.
void SqliteConnection::bindAll(sqlite3_stmt* stmt, const SqlValues& values) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (index > expected) {
            break;  // extra values are ignored, as SQLite itself would for unnamed slots
        }
        int rc = std::visit(
            [&](const auto& v) -> int {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, SqlNull>) {
                    return sqlite3_bind_null(stmt, index);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    return sqlite3_bind_int64(stmt, index, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    return sqlite3_bind_double(stmt, index, v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    // The values outlive the step, and the bindings are cleared before the
                    // caller gets them back (StatementReset): no copy is needed.
                    return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_STATIC,
                                               SQLITE_UTF8);
                } else {
                    // The remaining alternative is the byte blob, bound without a copy for the
                    // same reason as text.
                    return sqlite3_bind_blob64(stmt, index, v.data(), v.size(), SQLITE_STATIC);
                }
            },
            values[i]);
        if (rc != SQLITE_OK) {
            fail(rc);
        }
    }
}

namespace {
// Leaves a cached statement ready for its next use whatever happens.
struct StatementReset {
    sqlite3_stmt* stmt;
    ~StatementReset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};
}  // namespace

// The statement is stepped to SQLITE_DONE and any rows are discarded. Both counters are read from
// the connection, not from the statement: last_insert_rowid still returns an earlier insert's
// rowid when this statement inserts nothing.
ExecResult SqliteConnection::execute(const std::string& query, const SqlValues& values) {
    sqlite3_stmt* stmt = prepared(query).stmt;
    // The reset guard is declared before binding, so the statement is reset and unbound even when
    // bindAll or a step throws.
    StatementReset reset{stmt};
    bindAll(stmt, values);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        fail(rc);
    }
    return ExecResult{sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

ResultSet SqliteConnection::select(const std::string& query, const SqlValues& values) {
    sqlite3_stmt* stmt = prepared(query).stmt;
    StatementReset reset{stmt};
    bindAll(stmt, values);

    ResultSet rs;
    const int count = sqlite3_column_count(stmt);
    // Duplicate names collapse into the first position; the later column's value wins.
    std::vector<std::size_t> slot(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
        const char* raw = sqlite3_column_name(stmt, c);
        std::string name = raw != nullptr ? raw : "";
        std::size_t index = rs.columns.size();
        for (std::size_t k = 0; k < rs.columns.size(); ++k) {
            if (rs.columns[k] == name) {
                index = k;
                break;
            }
        }
        if (index == rs.columns.size()) {
            rs.columns.push_back(std::move(name));
        }
        slot[static_cast<std::size_t>(c)] = index;
    }

    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Rows are sized to the distinct columns, so a duplicate's slot is written twice and keeps
        // the later value.
        SqlValues row(rs.columns.size());
        for (int c = 0; c < count; ++c) {
            SqlValue& out = row[slot[static_cast<std::size_t>(c)]];
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    out = sqlite3_column_int64(stmt, c);
                    break;
                case SQLITE_FLOAT:
                    out = sqlite3_column_double(stmt, c);
                    break;
                case SQLITE_TEXT: {
                    // The text is fetched before its byte count, so the length refers to the UTF-8
                    // text just produced.
                    auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    out =
                        std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
                    break;
                }
                case SQLITE_BLOB: {
                    auto data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, c));
                    auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
                    // An empty blob can come back as a null pointer with size 0, which still makes
                    // an empty Blob.
                    out = Blob(data, data + size);
                    break;
                }
                default:
                    // SQLITE_NULL ends up here.
                    out = SqlNull{};
                    break;
            }
        }
        rs.rows.push_back(std::move(row));
    }
    // An error after some rows were read discards those rows together with the result set.
    if (rc != SQLITE_DONE) {
        fail(rc);
    }
    return rs;
}

}  // namespace zorvik::host
