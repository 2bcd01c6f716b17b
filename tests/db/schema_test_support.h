// Databases built from the real migrations for the schema and migration tests: a fresh
// one at version 32, or one stopped at an older version and upgraded later.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/migrations.h"
#include "host/sql_bridge.h"
#include "support/test_support.h"

namespace zorvik::db::schematest {

inline const char* const kUrl = db::kDatabaseUrl;

// The first `upTo` migrations, as an older program would have registered them.
inline std::vector<host::Migration> migrationsUpTo(int upTo) {
    const auto& all = zorvikMigrations();
    return {all.begin(), all.begin() + upTo};
}

inline std::filesystem::path databaseDir(const std::filesystem::path& home) {
    return home / "data" / "database";
}

// A bridge on `home` with migrations 1 … upTo registered and the database loaded.
inline std::unique_ptr<host::SqlBridge> openAt(const std::filesystem::path& home,
                                               int upTo = kSchemaVersion) {
    auto bridge = std::make_unique<host::SqlBridge>(databaseDir(home));
    bridge->registerMigrations(kUrl, migrationsUpTo(upTo));
    bridge->load(kUrl);
    return bridge;
}

inline void exec(host::SqlBridge& b, const std::string& sql, const host::SqlValues& v = {}) {
    b.execute(kUrl, sql, v);
}

inline host::ResultSet rows(host::SqlBridge& b, const std::string& sql,
                            const host::SqlValues& v = {}) {
    return b.select(kUrl, sql, v);
}

inline std::int64_t count(host::SqlBridge& b, const std::string& sql,
                          const host::SqlValues& v = {}) {
    return host::asInt(b.select(kUrl, sql, v).rows.at(0).at(0));
}

inline host::SqlValue scalar(host::SqlBridge& b, const std::string& sql,
                             const host::SqlValues& v = {}) {
    auto rs = b.select(kUrl, sql, v);
    if (rs.empty()) {
        return host::SqlNull{};
    }
    return rs.rows.at(0).at(0);
}

inline std::string text(host::SqlBridge& b, const std::string& sql, const host::SqlValues& v = {}) {
    return host::asText(scalar(b, sql, v));
}

// The error text of a statement expected to fail, or "" when it succeeds.
inline std::string failureOf(host::SqlBridge& b, const std::string& sql,
                             const host::SqlValues& v = {}) {
    try {
        b.execute(kUrl, sql, v);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Rows of `PRAGMA foreign_key_check`, one line each, for a readable failure.
inline std::string foreignKeyProblems(host::SqlBridge& b) {
    std::string out;
    for (const auto& row : rows(b, "PRAGMA foreign_key_check").rows) {
        out += host::sqlValueToJson(row[0]).dump() + " rowid " +
               host::sqlValueToJson(row[1]).dump() + " -> " + host::sqlValueToJson(row[2]).dump() +
               "\n";
    }
    return out;
}

inline std::string integrity(host::SqlBridge& b) {
    return text(b, "PRAGMA integrity_check");
}

// The common column group of synchronised rows written by the tests.
inline constexpr const char* kMeta =
    "1000, 1000, NULL, '0000000000000001:0000:aaaaaaaa', 'dev-a', NULL";
inline constexpr const char* kMetaCols =
    "created_at, updated_at, deleted_at, hlc, device_id, actor_member_id";

}  // namespace zorvik::db::schematest
