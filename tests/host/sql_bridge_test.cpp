/*
 * Tests the SQL bridge both directly and through HostCommands, which invokes it by command name
 * with JSON arguments. Each test gets a new home directory, a bridge rooted at its database
 * folder, and a loaded t.sqlite holding table t, whose s column is unique. The tests cover result
 * shapes, binding and decoding of JSON values, all-or-nothing batches, URL and handle checks,
 * statements that could reach other files, and use from several threads at once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/host_commands.h"
#include "host/sql_bridge.h"
#include "support/test_support.h"

namespace zorvik::host {
namespace {

// Members are initialised in declaration order: home must exist before bridge takes its path, and
// bridge before commands is built from it.
class SqlBridgeTest : public ::testing::Test {
  protected:
    test::TempDir home;
    SqlBridge bridge{home.path() / "database"};
    HostCommands commands{bridge};
    // Connection URL of the form the bridge accepts: sqlite: followed by a plain file name, which
    // is placed inside the database folder.
    const std::string db = "sqlite:t.sqlite";

    // Loading must come first; any command on a URL that was never loaded fails with "not loaded".
    void SetUp() override {
        bridge.load(db);
        bridge.execute(db,
                       "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, s TEXT UNIQUE, b BLOB)");
    }

    // Goes the way a frontend command does, by name with JSON arguments, so argument errors
    // surface as Error.
    Json call(const std::string& cmd, Json args) { return commands.invoke(cmd, args); }
    // rows[0][0] is the single count(*) cell; asInt turns the bridge's value type into an integer.
    std::int64_t count() { return asInt(bridge.select(db, "SELECT count(*) FROM t").rows[0][0]); }
};

// execute answers [rows changed, last insert id]: the first insert gets rowid 1 and the second
// gets 2.
TEST_F(SqlBridgeTest, ExecuteReturnsChangedRowsAndLastInsertId) {
    EXPECT_EQ(
        call("execute", {{"db", db}, {"query", "INSERT INTO t (s) VALUES (?)"}, {"values", {"a"}}}),
        Json::array({1, 1}));
    EXPECT_EQ(
        call("execute", {{"db", db}, {"query", "INSERT INTO t (s) VALUES (?)"}, {"values", {"b"}}}),
        Json::array({1, 2}));
    // An update that matches nothing still reports the connection's last rowid.
    EXPECT_EQ(call("execute", {{"db", db}, {"query", "UPDATE t SET n = 1 WHERE id = 99"}}),
              Json::array({0, 2}));
}

// Trace of the second row. 5.0 is bound as REAL, so TEXT affinity stores "5.0" and INTEGER
// affinity turns it into 5. true and the object arrive as text ("true" and the compact dump),
// which REAL affinity and the untyped column leave unchanged.
TEST_F(SqlBridgeTest, JsonValuesBindByKindAndDecodeByStorageClass) {
    bridge.execute(db, "CREATE TABLE v (txt TEXT, num INTEGER, r REAL, any_)");
    // 9007199254740993 is 2^53 + 1, the smallest positive integer a double cannot hold, so reading
    // it back exactly proves integers never pass through double.
    const Json values = Json::parse(R"([5, 5, 2.5, 9007199254740993])");
    call("execute",
         {{"db", db}, {"query", "INSERT INTO v VALUES (?, ?, ?, ?)"}, {"values", values}});
    call("execute", {{"db", db},
                     {"query", "INSERT INTO v VALUES (?, ?, ?, ?)"},
                     {"values", Json::parse(R"([5.0, 5.0, true, {"k": [1, 2]}])")}});
    Json rows = call("select", {{"db", db}, {"query", "SELECT * FROM v ORDER BY rowid"}});
    // Integers stay integers (exact beyond 2^53); fractions are REAL; the
    // column's affinity then applies.
    EXPECT_EQ(rows[0]["txt"], "5");
    EXPECT_EQ(rows[0]["num"], 5);
    EXPECT_EQ(rows[0]["r"], 2.5);
    EXPECT_EQ(rows[0]["any_"].get<std::int64_t>(), 9007199254740993LL);
    EXPECT_EQ(rows[1]["txt"], "5.0");
    EXPECT_TRUE(rows[1]["num"].is_number_integer());
    EXPECT_EQ(rows[1]["r"], "true");
    EXPECT_EQ(rows[1]["any_"], R"({"k":[1,2]})");
}

// A BLOB becomes an array of byte values. NULL and an infinite REAL (1e999 overflows to infinity)
// both become JSON null. A query with no rows gives an empty array, not null.
TEST_F(SqlBridgeTest, SelectDecodesBlobsNullsAndNonFiniteReals) {
    bridge.execute(db, "INSERT INTO t (s, b) VALUES ('x', x'00ff10')");
    Json rows = call("select", {{"db", db}, {"query", "SELECT b, n, 1e999 AS inf, s FROM t"}});
    EXPECT_EQ(rows, Json::parse(R"([{"b": [0, 255, 16], "n": null, "inf": null, "s": "x"}])"));
    EXPECT_EQ(call("select", {{"db", db}, {"query", "SELECT * FROM t WHERE id < 0"}}),
              Json::array());
}

// Rows are JSON objects keyed by column name. A repeated name keeps its first position but takes
// the later value, so the dump shows a=3 before b.
TEST_F(SqlBridgeTest, LaterColumnOfTheSameNameWinsInTheFirstPosition) {
    Json rows = call("select", {{"db", db}, {"query", "SELECT 1 AS a, 2 AS b, 3 AS a"}});
    EXPECT_EQ(rows[0].dump(), R"({"a":3,"b":2})");
}

// The batch runs as one unit: the second statement breaks the UNIQUE constraint on s, and the
// first insert is undone with it, leaving only the row inserted beforehand. The error text carries
// both SQLite's message and the name of the extended result code.
TEST_F(SqlBridgeTest, FailedBatchLeavesNothingBehind) {
    bridge.execute(db, "INSERT INTO t (s) VALUES ('taken')");
    Json statements = Json::array({
        {{"query", "INSERT INTO t (s) VALUES (?)"}, {"values", {"first"}}},
        {{"query", "INSERT INTO t (s) VALUES (?)"}, {"values", {"taken"}}},
        {{"query", "INSERT INTO t (s) VALUES (?)"}, {"values", {"third"}}},
    });
    try {
        call("execute_batch", {{"db", db}, {"statements", statements}});
        FAIL() << "batch should fail";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: t.s"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("SQLITE_CONSTRAINT_UNIQUE"), std::string::npos);
    }
    EXPECT_EQ(count(), 1);
    // The connection that ran the failed batch is usable and not inside a transaction.
    EXPECT_TRUE(call("execute_batch", {{"db", db}, {"statements", Json::array()}}).is_null());
    // The first and third statements alone now commit: 1 + 2 = 3 rows.
    call("execute_batch", {{"db", db}, {"statements", {statements[0], statements[2]}}});
    EXPECT_EQ(count(), 3);
}

// Each error is compared as full text. A URL must be sqlite: followed by a non-empty plain file
// name, with no other scheme, no parent or absolute path, no memory or file: name, no query and no
// space. Unknown handles, missing fields and unknown commands each have their own message.
TEST_F(SqlBridgeTest, UrlAndHandleErrors) {
    struct Case {
        std::string cmd;
        Json args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"load", {{"db", "zorvik.sqlite"}}, "invalid connection url: zorvik.sqlite"},
        {"load", {{"db", "postgres:zorvik"}}, "invalid connection url: postgres:zorvik"},
        {"load", {{"db", "sqlite:"}}, "invalid connection url: sqlite:"},
        {"load",
         {{"db", "sqlite:../escape.sqlite"}},
         "invalid connection url: sqlite:../escape.sqlite"},
        {"load", {{"db", "sqlite:/etc/x"}}, "invalid connection url: sqlite:/etc/x"},
        // Anything but a plain file name would reach SQLite's own URL and memory names.
        {"load", {{"db", "sqlite::memory:"}}, "invalid connection url: sqlite::memory:"},
        {"load", {{"db", "sqlite:x?mode=memory"}}, "invalid connection url: sqlite:x?mode=memory"},
        {"load", {{"db", "sqlite:file:x.db"}}, "invalid connection url: sqlite:file:x.db"},
        {"load", {{"db", "sqlite:a b.sqlite"}}, "invalid connection url: sqlite:a b.sqlite"},
        {"select",
         {{"db", "sqlite:other.sqlite"}, {"query", "SELECT 1"}},
         "database sqlite:other.sqlite not loaded"},
        {"close", {{"db", "sqlite:other.sqlite"}}, "database sqlite:other.sqlite not loaded"},
        {"execute",
         {{"db", db}},
         "invalid args `query` for command `execute`: missing field `query`"},
        {"frobnicate", Json::object(), "command frobnicate not found"},
    };
    for (const auto& c : cases) {
        try {
            call(c.cmd, c.args);
            ADD_FAILURE() << c.cmd << " " << c.args.dump() << " should fail";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.error) << c.cmd << " " << c.args.dump();
        }
    }
}

// The refused names are rejected before any file is opened. Afterwards the folder holds only
// t.sqlite and its companion files, which share that prefix. A name with upper case, a digit, an
// underscore and a hyphen still loads and is echoed back.
TEST_F(SqlBridgeTest, RefusedDatabaseNamesCreateNoFile) {
    for (const char* url : {"sqlite::memory:", "sqlite:x?mode=memory"}) {
        EXPECT_THROW(call("load", {{"db", url}}), SqlBridgeError) << url;
    }
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / "database")) {
        const std::string name = entry.path().filename().string();
        // rfind starting at position 0 is a starts-with check.
        EXPECT_EQ(name.rfind("t.sqlite", 0), 0u) << name;
    }
    EXPECT_EQ(call("load", {{"db", "sqlite:Zorvik_2-copy.sqlite"}}), "sqlite:Zorvik_2-copy.sqlite");
}

// Statements that begin, end or name a transaction or savepoint are refused, in any case and with
// extra spaces or a comment between words. The SqlStatementRefusedError message quotes the
// statement. The error type shows the control statement was refused before the trailing "bogus"
// could fail, and count() staying 0 shows nothing from the batch remains.
TEST_F(SqlBridgeTest, BatchWithItsOwnTransactionControlIsRefusedBeforeAnythingRuns) {
    const std::vector<std::string> controls = {"COMMIT",
                                               "END",
                                               "ROLLBACK",
                                               "BEGIN",
                                               "begin  /* x */ immediate",
                                               "SAVEPOINT s",
                                               "RELEASE s",
                                               "ROLLBACK TO s",
                                               "  commit transaction"};
    for (const auto& control : controls) {
        Json statements = Json::array({
            {{"query", "INSERT INTO t (s) VALUES (?)"}, {"values", {"one"}}},
            {{"query", control}},
            {{"query", "INSERT INTO t (s) VALUES (?)"}, {"values", {"two"}}},
            {{"query", "bogus"}},
        });
        try {
            call("execute_batch", {{"db", db}, {"statements", statements}});
            ADD_FAILURE() << control;
        } catch (const SqlStatementRefusedError& e) {
            EXPECT_NE(std::string(e.what()).find(control), std::string::npos) << e.what();
        }
        EXPECT_EQ(count(), 0) << control;
        // The program's own batches obey the same rule.
        EXPECT_THROW(
            bridge.executeBatch(db, {{"INSERT INTO t (s) VALUES ('x')", {}}, {control, {}}}),
            SqlStatementRefusedError)
            << control;
        EXPECT_EQ(count(), 0) << control;
    }
    // A batch may still create a table and fill it: the second statement is looked at
    // once the first has run.
    bridge.executeBatch(db, {{"CREATE TABLE later (x)", {}}, {"INSERT INTO later VALUES (1)", {}}});
    EXPECT_EQ(asInt(bridge.select(db, "SELECT count(*) FROM later").rows[0][0]), 1);
}

// ATTACH and VACUUM INTO, which would write another file, are refused, and so are detaching main
// and turning on writable_schema. Each query is tried both as a single command and inside a batch,
// and the outside file must never appear.
TEST_F(SqlBridgeTest, HostCommandsReachNoFileButTheDatabase) {
    const auto outside = home.path() / "outside.sqlite";
    const std::string target = outside.string();
    struct Case {
        std::string cmd;
        std::string query;
    };
    const std::vector<Case> cases = {
        {"execute", "ATTACH DATABASE '" + target + "' AS x"},
        {"select", "ATTACH '" + target + "' AS x"},
        {"execute", "DETACH DATABASE main"},
        {"execute", "VACUUM INTO '" + target + "'"},
        {"execute", "vacuum main into '" + target + "'"},
        {"execute", "PRAGMA writable_schema = ON"},
        {"select", "PRAGMA writable_schema=1"},
    };
    for (const auto& c : cases) {
        EXPECT_ANY_THROW(call(c.cmd, {{"db", db}, {"query", c.query}})) << c.query;
        EXPECT_ANY_THROW(call("execute_batch",
                              {{"db", db}, {"statements", Json::array({{{"query", c.query}}})}}))
            << c.query;
        EXPECT_FALSE(std::filesystem::exists(outside)) << c.query;
    }
    // Defensive mode: not even the program's own statements can write the schema table.
    bridge.execute(db, "PRAGMA writable_schema = ON");
    EXPECT_THROW(bridge.execute(db, "UPDATE sqlite_master SET sql = sql"), SqlBridgeError);
    // What stays inside the file still works, a plain VACUUM included.
    call("execute", {{"db", db}, {"query", "INSERT INTO t (s) VALUES ('kept')"}});
    call("execute", {{"db", db}, {"query", "VACUUM"}});
    EXPECT_EQ(count(), 1);
}

// close with no db argument closes the loaded database, as the select that then fails shows.
// Loading the same URL again returns the URL, and the row written earlier is still there. Closing
// by URL then makes execute fail too.
TEST_F(SqlBridgeTest, CloseThenLoadGivesAWorkingHandle) {
    bridge.execute(db, "INSERT INTO t (s) VALUES ('kept')");
    EXPECT_EQ(call("close", Json::object()), true);
    EXPECT_THROW(bridge.select(db, "SELECT 1"), SqlBridgeError);
    EXPECT_EQ(call("load", {{"db", db}}), db);
    EXPECT_EQ(count(), 1);
    call("close", {{"db", db}});
    EXPECT_THROW(bridge.execute(db, "DELETE FROM t"), SqlBridgeError);
}

// journal_mode reads back in lower case as "wal". The file sits directly in the database folder
// under the name from its URL.
TEST_F(SqlBridgeTest, ConnectionsEnforceForeignKeysAndUseWal) {
    auto rs = bridge.select(db, "PRAGMA foreign_keys");
    EXPECT_EQ(asInt(rs.rows[0][0]), 1);
    rs = bridge.select(db, "PRAGMA journal_mode");
    EXPECT_EQ(asText(rs.rows[0][0]), "wal");
    EXPECT_TRUE(std::filesystem::exists(home.path() / "database" / "t.sqlite"));
}

// Four threads each do 50 rounds on one URL: a single insert on even rounds, and on odd rounds a
// batch that inserts and then raises n for that key. Keys are "thread:round", so none clash. All
// 200 rows must exist, and exactly the 100 batch rows must have n = 1.
TEST_F(SqlBridgeTest, ConcurrentWritersAndBatchesAllLand) {
    constexpr int kThreads = 4, kRounds = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value; captured by reference, every thread would see the loop counter
        // change.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const std::string key = std::to_string(t) + ":" + std::to_string(i);
                if (i % 2 == 0) {
                    bridge.execute(db, "INSERT INTO t (s) VALUES (?)", {SqlValue{key}});
                } else {
                    bridge.executeBatch(
                        db, {{"INSERT INTO t (s) VALUES (?)", {SqlValue{key}}},
                             {"UPDATE t SET n = coalesce(n, 0) + 1 WHERE s = ?", {SqlValue{key}}}});
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(count(), kThreads * kRounds);
    auto rs = bridge.select(db, "SELECT count(*) FROM t WHERE n = 1");
    EXPECT_EQ(asInt(rs.rows[0][0]), kThreads * kRounds / 2);
}

}  // namespace
}  // namespace zorvik::host
