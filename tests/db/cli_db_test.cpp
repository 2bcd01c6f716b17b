// zorvik-cli init, db path and db status, run as a separate process on a private home.
#include <gtest/gtest.h>

#include "base/json.h"
#include "db/schema_test_support.h"

namespace zorvik::db::schematest {
namespace {

namespace fs = std::filesystem;
using host::SqlValue;
using test::runCli;

// The path the CLI is expected to print for this home; it is built from databaseDir, so the
// expectation follows the support code's folder layout instead of repeating it.
fs::path databaseFile(const fs::path& home) {
    return databaseDir(home) / "zorvik.sqlite";
}

// Changes the database between two runs of the program.
void edit(const fs::path& home, const std::string& sql, const host::SqlValues& values = {}) {
    // Opens its own bridge on the folder the CLI uses, so the test can put the database into
    // states the program itself would not write; closing it before returning releases the file
    // before the next CLI process opens it.
    host::SqlBridge bridge(databaseDir(home));
    bridge.load(kUrl);
    bridge.execute(kUrl, sql, values);
    bridge.close();
}

// Running init twice must print the same path both times and leave exactly 32 recorded migrations,
// so the second run applies nothing again; the only other row written is the single app_setting
// row, which the settings list test shows to be schema_version.
TEST(CliDb, InitCreatesTheDatabaseOnceAndWritesNothingButTheSchema) {
    test::TempDir home;
    const std::string path = databaseFile(home.path()).string();

    // Asked before init, db path only reports where the database would be.
    auto where = runCli(home.path(), {"db", "path"});
    EXPECT_EQ(where.exitCode, 0) << where.err;
    EXPECT_EQ(where.out, path + "\n");
    EXPECT_FALSE(fs::exists(path)) << "db path must not create the database";

    auto first = runCli(home.path(), {"init"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, path + "\n");
    ASSERT_TRUE(fs::exists(path));
    auto again = runCli(home.path(), {"init"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, path + "\n");

    // Opened after both CLI processes have exited, so the counts show what they committed.
    host::SqlBridge bridge(databaseDir(home.path()));
    bridge.load(kUrl);
    EXPECT_EQ(count(bridge, "SELECT count(*) FROM _applied_migrations"), 32);
    EXPECT_EQ(count(bridge, "SELECT count(*) FROM app_setting"), 1);
    EXPECT_EQ(count(bridge, "SELECT count(*) FROM book"), 0);
    EXPECT_EQ(count(bridge, "SELECT count(*) FROM device"), 0);
    EXPECT_EQ(count(bridge, "SELECT count(*) FROM currency"), 0);
}

TEST(CliDb, StatusShowsTheVersionAndEveryAppliedMigration) {
    test::TempDir home;
    const std::string path = databaseFile(home.path()).string();

    // Before init, status must fail with exit code 1, point the user at init in its error text,
    // and still leave no file behind.
    auto missing = runCli(home.path(), {"db", "status"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("zorvik-cli init"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(path)) << "db status must not create the database";

    ASSERT_EQ(runCli(home.path(), {"init"}).exitCode, 0);
    auto plain = runCli(home.path(), {"db", "status"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find(path), std::string::npos);
    EXPECT_NE(plain.out.find("schema_version  32\n"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("0032_crossbook_link_drop_fk — "), std::string::npos) << plain.out;

    // The --json flag is accepted both after the subcommand and before it, and both spellings must
    // give the same document.
    for (const auto& args : {std::vector<std::string>{"db", "status", "--json"},
                             std::vector<std::string>{"--json", "db", "status"}}) {
        auto result = runCli(home.path(), args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Json status = Json::parse(result.out);
        std::vector<std::string> keys;
        for (const auto& item : status.items()) {
            keys.push_back(item.key());
        }
        // Keys are collected in iteration order, so this checks their order in the output, not
        // only their presence.
        EXPECT_EQ(keys, (std::vector<std::string>{"path", "schema_version", "migrations"}));
        EXPECT_EQ(status["path"], path);
        EXPECT_EQ(status["schema_version"], 32);
        ASSERT_EQ(status["migrations"].size(), 32u);
        // Index 31 is the 32nd and last migration; its description must equal the entry at the
        // same index in the program's own migration list.
        const auto& last = status["migrations"][31];
        EXPECT_EQ(last["version"], 32);
        EXPECT_EQ(last["description"], zorvikMigrations()[31].description);
        EXPECT_EQ(last["success"], true);
        EXPECT_EQ(last["checksum"].get<std::string>().size(), 96u);
    }
}

// The stored schema_version is overwritten before each run: 31 and 33 are refused with exit code
// 1, exact error text and an empty stdout, while the non-numeric abc passes and is echoed back as
// a string. Each case overwrites the last, so a refused value never carries into the next case,
// and init must give the same exit code as status.
TEST(CliDb, StatusRefusesADatabaseOfAnotherSchemaVersion) {
    struct Case {
        std::string stored;
        int exitCode;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"31", 1, "schema_version 31 < ожидаемой 32: миграции не применены\n"},
        {"33", 1, "schema_version 33 > поддерживаемой 32: база от более новой версии\n"},
        {"abc", 0, ""},
        {"32", 0, ""},
    };
    test::TempDir home;
    ASSERT_EQ(runCli(home.path(), {"init"}).exitCode, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE("schema_version " + c.stored);
        edit(home.path(), "UPDATE app_setting SET value = ? WHERE key = 'schema_version'",
             {SqlValue{c.stored}});
        auto result = runCli(home.path(), {"db", "status", "--json"});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
        if (c.exitCode == 0) {
            const Json status = Json::parse(result.out);
            EXPECT_EQ(status["migrations"].size(), 32u);
            if (c.stored == "abc") {
                EXPECT_EQ(status["schema_version"], "abc");
            }
        } else {
            EXPECT_EQ(result.out, "");
        }
        // init refuses it the same way.
        EXPECT_EQ(runCli(home.path(), {"init"}).exitCode, c.exitCode);
    }
}

// A log row for version 33, which the program's migration list lacks, makes both init and status
// stop with exit code 1 and an error naming that version, with nothing on stdout.
TEST(CliDb, ADatabaseWithAMigrationFromTheFutureIsRefused) {
    test::TempDir home;
    ASSERT_EQ(runCli(home.path(), {"init"}).exitCode, 0);
    edit(
        home.path(),
        "INSERT INTO _applied_migrations (version, description, success, checksum, execution_time) "
        "VALUES (33, '0033_future — x', TRUE, x'00', 1)");
    for (const auto& args :
         {std::vector<std::string>{"init"}, std::vector<std::string>{"db", "status"}}) {
        auto result = runCli(home.path(), args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(
            result.err.find(
                "migration 33 was previously applied but is missing in the resolved migrations"),
            std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
}  // namespace zorvik::db::schematest
