/*
 * Tests the migration runner behind SqlBridge::load. Registered migrations run in version order,
 * and each is recorded in _applied_migrations with a checksum, a success flag and its time. A
 * failing migration leaves nothing behind and runs again on the next load. If the recorded history
 * disagrees with the registered list, load refuses the database. A script that opens by turning
 * foreign keys off may rebuild a referenced table, and startsWithForeignKeysOff decides which
 * scripts count as such.
 */
#include <gtest/gtest.h>

#include "base/hash.h"
#include "host/migrator.h"
#include "host/sql_bridge.h"
#include "support/test_support.h"

namespace zorvik::host {
namespace {

// Every bridge call in these tests names the database this way.
const std::string kDb = "sqlite:m.sqlite";

std::vector<Migration> baseMigrations() {
    return {
        {1, "0001_parents — parent table",
         "CREATE TABLE parent (id TEXT PRIMARY KEY, name TEXT);\n"
         "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id TEXT NOT NULL REFERENCES parent(id) "
         "ON DELETE CASCADE);\n"},
        {2, "0002_seed — one parent and child",
         "INSERT INTO parent VALUES ('p', 'first');\nINSERT INTO child (parent_id) VALUES ('p');"},
    };
}

// Rebuilds the parent table; only safe with foreign-key enforcement off.
Migration rebuildParent() {
    return {3, "0003_rebuild_parent — add a column",
            "PRAGMA foreign_keys = OFF;\n"
            "CREATE TABLE parent_new (id TEXT PRIMARY KEY, name TEXT, note TEXT);\n"
            "INSERT INTO parent_new (id, name) SELECT id, name FROM parent;\n"
            "DROP TABLE parent;\n"
            "ALTER TABLE parent_new RENAME TO parent;\n"
            "PRAGMA foreign_keys = ON;\n"};
}

// Loads kDb and returns the SqlBridgeError text, or an empty string on success.
std::string errorOf(SqlBridge& bridge) {
    try {
        bridge.load(kDb);
    } catch (const SqlBridgeError& e) {
        return e.what();
    }
    return "";
}

std::int64_t scalar(SqlBridge& bridge, const std::string& sql) {
    // Reads the first column of the first row as an integer; at throws if the query returns no
    // rows.
    return asInt(bridge.select(kDb, sql).rows.at(0).at(0));
}

TEST(Migrator, AppliesInOrderAndRecordsChecksums) {
    test::TempDir home;
    SqlBridge bridge(home.path());
    auto migrations = baseMigrations();
    // Registering version 2 before version 1 shows that load sorts by version itself.
    std::swap(migrations[0], migrations[1]);  // registration order does not matter
    bridge.registerMigrations(kDb, migrations);
    bridge.load(kDb);

    auto rs = bridge.select(kDb,
        "SELECT version, description, success, checksum, execution_time FROM _applied_migrations ORDER BY version");
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(asInt(rs.rows[0][0]), 1);
    EXPECT_EQ(asText(rs.rows[0][1]), "0001_parents — parent table");
    EXPECT_EQ(asInt(rs.rows[0][2]), 1);
    // The checksum column holds the raw sha384 digest of the migration text, compared byte for
    // byte as a blob.
    auto digest = sha384(baseMigrations()[0].sql);
    EXPECT_EQ(std::get<Blob>(rs.rows[0][3]), Blob(digest.begin(), digest.end()));
    EXPECT_GE(asInt(rs.rows[0][4]), 0);

    // A second load finds nothing to do.
    bridge.load(kDb);
    // Still one child row after the second load shows migration 2 was not applied twice.
    EXPECT_EQ(scalar(bridge, "SELECT count(*) FROM child"), 1);
}

TEST(Migrator, FailureInTheMiddleLeavesNothingAndRunsAgainNextLoad) {
    test::TempDir home;
    auto migrations = baseMigrations();
    // Migration 3 creates and fills a table and alters parent before failing on its last
    // statement. The later checks show that none of those steps survived.
    migrations.push_back({3, "0003_broken — fails halfway",
                          "CREATE TABLE extra (x INTEGER);\n"
                          "INSERT INTO extra VALUES (1);\n"
                          "ALTER TABLE parent ADD COLUMN flag INTEGER;\n"
                          "INSERT INTO no_such_table VALUES (1);\n"});
    {
        SqlBridge bridge(home.path());
        bridge.registerMigrations(kDb, migrations);
        const std::string error = errorOf(bridge);
        // The error names the failing version first, then SQLite's own message.
        EXPECT_EQ(error.rfind("while executing migration 3: ", 0), 0u) << error;
        EXPECT_NE(error.find("no such table: no_such_table"), std::string::npos) << error;
        // The pool was not registered.
        EXPECT_THROW(bridge.select(kDb, "SELECT 1"), SqlBridgeError);
    }
    {
        SqlBridge bridge(home.path());
        // The fixed text has a different checksum. It is accepted because the failed run left no
        // recorded row for version 3.
        migrations[2].sql = "CREATE TABLE extra (x INTEGER);\n";
        bridge.registerMigrations(kDb, migrations);
        bridge.load(kDb);
        // extra is empty and parent has no flag column, so only the fixed script's effects exist.
        EXPECT_EQ(scalar(bridge, "SELECT count(*) FROM extra"), 0);
        EXPECT_EQ(scalar(bridge, "SELECT count(*) FROM pragma_table_info('parent') WHERE name = 'flag'"), 0);
        EXPECT_EQ(scalar(bridge, "SELECT max(version) FROM _applied_migrations"), 3);
    }
}

TEST(Migrator, RefusesDatabasesItCannotTrust) {
    struct Case {
        const char* name;
        std::string tamper;  // run on the migrated database before loading again
        std::vector<Migration> registered;
        std::string error;
    };
    auto modified = baseMigrations();
    modified[1].sql += "\n-- edited";
    // Each case migrates a fresh database and may tamper with its history through a first bridge.
    // A second bridge then loads it and must stop with the expected message.
    const std::vector<Case> cases = {
        {"newer program", "INSERT INTO _applied_migrations (version, description, success, checksum, execution_time) VALUES (33, 'x', TRUE, x'00', 1)",
         baseMigrations(), "migration 33 was previously applied but is missing in the resolved migrations"},
        {"edited text", "", modified, "migration 2 was previously applied but has been modified"},
        {"partial", "UPDATE _applied_migrations SET success = FALSE WHERE version >= 1", baseMigrations(),
         "migration 1 is partially applied; fix and remove row from `_applied_migrations` table"},
    };
    for (const auto& c : cases) {
        test::TempDir home;
        {
            SqlBridge bridge(home.path());
            bridge.registerMigrations(kDb, baseMigrations());
            bridge.load(kDb);
            if (!c.tamper.empty()) {
                bridge.execute(kDb, c.tamper);
            }
        }
        // A new bridge reopens the same file, so load compares the stored history with
        // c.registered.
        SqlBridge bridge(home.path());
        bridge.registerMigrations(kDb, c.registered);
        EXPECT_EQ(errorOf(bridge), c.error) << c.name;
    }
}

TEST(Migrator, RebuildWithForeignKeysOffKeepsChildrenAndEnforcementReturns) {
    test::TempDir home;
    SqlBridge bridge(home.path());
    auto migrations = baseMigrations();
    migrations.push_back(rebuildParent());
    bridge.registerMigrations(kDb, migrations);
    bridge.load(kDb);
    EXPECT_EQ(scalar(bridge, "SELECT count(*) FROM child"), 1);
    // foreign_keys reads 1 after the migration, and an orphan child insert fails, so enforcement
    // is active again.
    EXPECT_EQ(scalar(bridge, "PRAGMA foreign_keys"), 1);
    EXPECT_THROW(bridge.execute(kDb, "INSERT INTO child (parent_id) VALUES ('missing')"), SqlBridgeError);
}

TEST(Migrator, RecognisesTheForeignKeysOffOpening) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"PRAGMA foreign_keys = OFF;\nCREATE TABLE x (a);", true},
        {"  -- rebuild\n/* note */ pragma FOREIGN_KEYS=off; DROP TABLE x;", true},
        {"PRAGMA foreign_keys = 0;", true},
        {"CREATE TABLE x (a);\nPRAGMA foreign_keys = OFF;", false},
        {"PRAGMA foreign_keys = ON;", false},
        {"PRAGMA foreign_key_check;", false},
    };
    for (const auto& [sql, expected] : cases) {
        EXPECT_EQ(startsWithForeignKeysOff(sql), expected) << sql;
    }
}

}  // namespace
}  // namespace zorvik::host
