/*
 * Applies numbered SQL migrations to a SQLite connection and records each one in
 * _applied_migrations, together with a SHA-384 checksum of its script. runMigrations first creates
 * that table. It then refuses to go on if a row is marked unsuccessful, if an applied version is
 * absent from the given list, or if an applied script's checksum has changed. Otherwise it applies
 * the remaining migrations in ascending version order. applyOne runs each migration in its own
 * immediate transaction and switches foreign keys off around scripts that begin by asking for
 * that.
 */
#include "host/migrator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

#include "base/hash.h"

namespace zorvik::host {
namespace {

constexpr const char* kCreateBookkeeping = R"(CREATE TABLE IF NOT EXISTS _applied_migrations (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success BOOLEAN NOT NULL,
    checksum BLOB NOT NULL,
    execution_time BIGINT NOT NULL
))";

// The checksum covers the exact script text, so any edit, even to whitespace, counts as a
// modification.
Blob checksumOf(const std::string& sql) {
    auto digest = sha384(sql);
    return Blob(digest.begin(), digest.end());
}

// Skips whitespace and SQL comments.
std::size_t skipTrivia(const std::string& sql, std::size_t pos) {
    // A comment with no end consumes the rest of the text.
    while (pos < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[pos]))) {
            ++pos;
        } else if (sql.compare(pos, 2, "--") == 0) {
            auto eol = sql.find('\n', pos);
            pos = eol == std::string::npos ? sql.size() : eol + 1;
        } else if (sql.compare(pos, 2, "/*") == 0) {
            auto close = sql.find("*/", pos + 2);
            pos = close == std::string::npos ? sql.size() : close + 2;
        } else {
            break;
        }
    }
    return pos;
}

// Reads applied (version -> checksum) rows.
std::map<std::int64_t, Blob> appliedMigrations(SqliteConnection& conn) {
    std::map<std::int64_t, Blob> applied;
    auto rs = conn.select("SELECT version, checksum FROM _applied_migrations ORDER BY version", {});
    for (const auto& row : rs.rows) {
        Blob checksum;
        // A checksum stored as text is copied byte for byte, so it compares equal to the same
        // bytes as a blob. Any other type leaves an empty checksum, which matches no script.
        if (auto b = std::get_if<Blob>(&row[1])) {
            checksum = *b;
        } else if (auto t = std::get_if<std::string>(&row[1])) {
            checksum.assign(t->begin(), t->end());
        }
        applied.emplace(asInt(row[0]), std::move(checksum));
    }
    return applied;
}

void applyOne(SqliteConnection& conn, const Migration& m) {
    const bool foreignKeysOff = startsWithForeignKeysOff(m.sql);
    // The pragma has no effect inside a transaction, so it is switched around it.
    if (foreignKeysOff) {
        conn.exec("PRAGMA foreign_keys = OFF");
    }
    const Blob checksum = checksumOf(m.sql);
    const auto started = std::chrono::steady_clock::now();
    bool alreadyApplied = false;
    try {
        // IMMEDIATE takes the write lock at the start, so two processes cannot both pass the check
        // below and apply the same version.
        conn.exec("BEGIN IMMEDIATE");
        // Another process may have applied it while this one waited for the write lock.
        auto again = conn.select("SELECT checksum FROM _applied_migrations WHERE version = ?",
                                 {SqlValue{m.version}});
        if (!again.empty()) {
            alreadyApplied = true;
            conn.exec("ROLLBACK");
        } else {
            conn.executeScript(m.sql);
            // execution_time is stored as -1 here and updated only after COMMIT.
            conn.execute(
                "INSERT INTO _applied_migrations (version, description, success, checksum, "
                "execution_time) VALUES (?, ?, TRUE, ?, -1)",
                {SqlValue{m.version}, SqlValue{m.description}, SqlValue{checksum}});
            conn.exec("COMMIT");
        }
    } catch (const SqlBridgeError& e) {
        // A failed rollback is ignored, so the error that gets reported is the original one.
        if (conn.inTransaction()) {
            try {
                conn.exec("ROLLBACK");
            } catch (...) {
            }
        }
        if (foreignKeysOff) {
            // Foreign keys are switched back on before the rethrow, and the message is prefixed
            // with the migration's version.
            conn.exec("PRAGMA foreign_keys = ON");
        }
        throw SqlBridgeError(fmt::format("while executing migration {}: {}", m.version, e.what()));
    }
    if (foreignKeysOff) {
        conn.exec("PRAGMA foreign_keys = ON");
    }
    if (alreadyApplied) {
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    // This update runs after the commit as its own statement. If it throws, the migration stays
    // recorded, with -1 as its time.
    conn.execute("UPDATE _applied_migrations SET execution_time = ? WHERE version = ?",
                 {SqlValue{static_cast<std::int64_t>(elapsed)}, SqlValue{m.version}});
}

}  // namespace

bool startsWithForeignKeysOff(const std::string& sql) {
    std::size_t pos = skipTrivia(sql, 0);
    auto end = sql.find(';', pos);
    std::string first;
    for (std::size_t i = pos; i < std::min(end, sql.size()); ++i) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (!std::isspace(c)) {
            first.push_back(static_cast<char>(std::tolower(c)));
        }
    }
    return first == "pragmaforeign_keys=off" || first == "pragmaforeign_keys=0" ||
           first == "pragmaforeign_keys=false" || first == "pragmaforeign_keys=no";
}

void runMigrations(SqliteConnection& conn, const std::vector<Migration>& migrations) {
    conn.exec(kCreateBookkeeping);

    auto partial = conn.select(
        "SELECT version FROM _applied_migrations WHERE success = FALSE ORDER BY version LIMIT 1", {});
    // Only the lowest unsuccessful version is reported, and nothing is applied while any such row
    // exists.
    if (!partial.empty()) {
        throw SqlBridgeError(fmt::format(
            "migration {} is partially applied; fix and remove row from `_applied_migrations` table",
            asInt(partial.rows[0][0])));
    }

    std::vector<const Migration*> ordered;
    for (const auto& m : migrations) {
        ordered.push_back(&m);
    }
    // Sorting pointers leaves the caller's vector untouched. If a version appears twice,
    // applyOne's in-transaction check finds it already applied and skips the second copy, even if
    // its script differs.
    std::sort(ordered.begin(), ordered.end(),
              [](const Migration* a, const Migration* b) { return a->version < b->version; });

    const auto applied = appliedMigrations(conn);
    // Example: the table holds versions 1, 2 and 3 but the list has only 1 and 2. The error names
    // version 3, and no migration is applied.
    for (const auto& [version, checksum] : applied) {
        bool known = std::any_of(ordered.begin(), ordered.end(),
                                 [v = version](const Migration* m) { return m->version == v; });
        if (!known) {
            throw SqlBridgeError(fmt::format(
                "migration {} was previously applied but is missing in the resolved migrations",
                version));
        }
    }

    for (const Migration* m : ordered) {
        if (auto it = applied.find(m->version); it != applied.end()) {
            if (it->second != checksumOf(m->sql)) {
                throw SqlBridgeError(fmt::format(
                    "migration {} was previously applied but has been modified", m->version));
            }
            continue;
        }
        applyOne(conn, *m);
    }
}

}  // namespace zorvik::host
