// zorvik-cli host, driven as a user would: JSON lines in, JSON lines out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "base/json.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

// Writes each request as one JSON line to the host's stdin and runs the CLI in host mode. Each
// stdout line is parsed as an answer, and exactly one answer per request is expected, so
// answers[i] belongs to requests[i].
std::vector<Json> runConsole(const std::filesystem::path& home, const std::vector<Json>& requests) {
    std::string input;
    for (const auto& r : requests) {
        input += r.dump() + "\n";
    }
    auto result = test::runCli(home, {"host"}, input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<Json> answers;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        answers.push_back(Json::parse(line));
    }
    EXPECT_EQ(answers.size(), requests.size()) << result.out;
    return answers;
}

// Builds the {"cmd", "args"} envelope the console reads; args defaults to an empty object.
Json req(const std::string& cmd, Json args = Json::object()) {
    return Json{{"cmd", cmd}, {"args", std::move(args)}};
}

TEST(HostConsole, DatabaseCommandsEndToEnd) {
    test::TempDir home;
    const std::string db = "sqlite:zorvik.sqlite";
    // Shorthand for commands that take db, query and values.
    auto q = [&](const std::string& cmd, const std::string& query, Json values = Json::array()) {
        return req(cmd, {{"db", db}, {"query", query}, {"values", values}});
    };
    auto answers = runConsole(
        home.path(),
        {
            req("select", {{"db", db}, {"query", "SELECT 1"}}),
            req("load", {{"db", "zorvik.sqlite"}}),
            req("load", {{"db", db}}),
            q("execute",
              "CREATE TABLE t (id INTEGER PRIMARY KEY, big INTEGER, b BLOB, s TEXT UNIQUE)"),
            q("execute", "INSERT INTO t (big, b, s) VALUES (?, x'01ff', ?)",
              Json::parse("[9007199254740993, \"a\"]")),
            q("select", "SELECT big, b FROM t"),
            req("execute_batch",
                {{"db", db},
                 {"statements",
                  Json::array(
                      {Json{{"query", "INSERT INTO t (s) VALUES ('b')"}, {"values", Json::array()}},
                       Json{{"query", "INSERT INTO t (s) VALUES ('a')"}, {"values", Json::array()}},
                       Json{{"query", "INSERT INTO t (s) VALUES ('c')"},
                            {"values", Json::array()}}})}}),
            q("select", "SELECT count(*) AS n FROM t"),
            req("close"),
            req("load", {{"db", db}}),
            q("select", "SELECT s FROM t"),
            Json{{"no_cmd", true}},
        });
    // A select before load is an error, and a db name without the "sqlite:" prefix is an invalid
    // URL; a successful load echoes the URL.
    EXPECT_EQ(answers[0], Json::parse(R"({"error": "database sqlite:zorvik.sqlite not loaded"})"));
    EXPECT_EQ(answers[1], Json::parse(R"({"error": "invalid connection url: zorvik.sqlite"})"));
    EXPECT_EQ(answers[2], Json::parse(R"({"ok": "sqlite:zorvik.sqlite"})"));
    // The insert answers [1, 1], read here as one row changed with rowid 1; the second row in the
    // refusal test answers [1, 2].
    EXPECT_EQ(answers[4], Json::parse(R"({"ok": [1, 1]})"));
    // The dumped text is compared so the integer, 2^53 + 1, must come back exact rather than
    // rounded through a double; the blob x'01ff' comes back as the byte array [1, 255].
    EXPECT_EQ(answers[5].dump(), R"({"ok":[{"big":9007199254740993,"b":[1,255]}]})");
    // The third batch statement repeats s = 'a' and breaks the UNIQUE constraint. The count of 1
    // that follows shows that 'b', inserted earlier in the batch, was not kept either.
    ASSERT_TRUE(answers[6].contains("error"));
    EXPECT_NE(answers[6]["error"].get<std::string>().find("UNIQUE constraint failed"),
              std::string::npos);
    EXPECT_EQ(answers[7], Json::parse(R"({"ok": [{"n": 1}]})"));
    EXPECT_EQ(answers[8], Json::parse(R"({"ok": true})"));
    // After close and a new load, only the first insert is there, so data written before close
    // persists in the file.
    EXPECT_EQ(answers[10], Json::parse(R"({"ok": [{"s": "a"}]})"));
    // An object without "cmd" still gets an answer line, with an error.
    EXPECT_TRUE(answers[11].contains("error"));
    EXPECT_TRUE(std::filesystem::exists(home.path() / "data" / "database" / "zorvik.sqlite"));
}

TEST(HostConsole, OpenCommandsReportTheirErrors) {
    test::TempDir home;
    auto answers = runConsole(
        home.path(), {
                         req("open_external_url", {{"url", "mailto:someone@example.org"}}),
                         req("open_external_url", {{"url", "not a url"}}),
                         req("open_path", {{"path", (home.path() / "missing.txt").string()}}),
                     });
    // A mailto URL is refused by scheme, text that does not parse as a URL gets an "invalid url: "
    // error, and a missing path is reported by name.
    EXPECT_EQ(answers[0], Json::parse(R"({"error": "scheme `mailto` is not allowed"})"));
    EXPECT_EQ(answers[1]["error"].get<std::string>().rfind("invalid url: ", 0), 0u) << answers[1];
    EXPECT_EQ(answers[2]["error"],
              "path does not exist: " + (home.path() / "missing.txt").string());
}

TEST(HostConsole, EveryMalformedLineGetsAnErrorAndTheConsoleGoesOn) {
    test::TempDir home;
    const std::string db = "sqlite:zorvik.sqlite";
    // 100,000 nested brackets exceed the console's nesting limit; the error mentions "nested
    // deeper than".
    const std::string deep = R"({"cmd": "select", "args": {"db": "sqlite:zorvik.sqlite", )"
                             R"("query": "SELECT ?", "values": )" +
                             std::string(100'000, '[') + std::string(100'000, ']') + "}}";
    // After the deep nesting come two numbers out of double range, an object cut off after "cmd",
    // and arrays never closed.
    const std::vector<std::string> bad = {
        deep,
        R"({"cmd": "select", "args": {"db": "sqlite:zorvik.sqlite", "query": "SELECT ?", )"
        R"("values": [1e400]}})",
        R"({"cmd": "select", "args": {"db": "sqlite:zorvik.sqlite", "query": "SELECT ?", )"
        R"("values": [-1e99999]}})",
        "{\"cmd\": ",
        "[[[[",
    };
    // The first line loads the database, so answers[0] is its result, answers[1..5] belong to the
    // bad lines and the closing select shows the console still works.
    std::string input = req("load", {{"db", db}}).dump() + "\n";
    for (const auto& line : bad) {
        input += line + "\n";
    }
    input += req("select", {{"db", db}, {"query", "SELECT 2 AS n"}}).dump() + "\n";
    const auto result = test::runCli(home.path(), {"host"}, input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<Json> answers;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        answers.push_back(Json::parse(line));
    }
    // Five bad lines plus the load and the select make 7 answers.
    ASSERT_EQ(answers.size(), bad.size() + 2) << result.out;
    for (std::size_t i = 1; i <= bad.size(); ++i) {
        EXPECT_TRUE(answers[i].contains("error")) << i << " " << answers[i];
    }
    EXPECT_NE(answers[1]["error"].get<std::string>().find("nested deeper than"), std::string::npos);
    EXPECT_EQ(answers.back(), Json::parse(R"({"ok": [{"n": 2}]})"));
}

// What the console could only run in part, or would change on the way, is refused with
// a message and changes nothing: a text of several statements, an integer beyond 64 bits,
// a database name that is not a plain file name.
TEST(HostConsole, RefusesWhatItWouldRunOnlyInPartOrChangeOnTheWay) {
    test::TempDir home;
    const std::string db = "sqlite:zorvik.sqlite";
    // Builds the line as raw text so values can hold integers that Json itself might not carry;
    // the query is quoted through Json(query).dump().
    auto execute = [&](const std::string& query, const std::string& values) {
        return R"({"cmd": "execute", "args": {"db": ")" + db + R"(", "query": )" +
               Json(query).dump() + R"(, "values": )" + values + "}}";
    };
    // Lines by index: 0 load, 1 create, 2 two statements, 3 one statement with only a comment
    // after it, 4 2^64 - 1, 5 one below the int64 minimum, 6 a 30-digit integer, 7 the int64
    // maximum, 8 a batch whose second query has two statements, 9 a select with two, 10 to 12 bad
    // file names, 13 the final read.
    const std::vector<std::string> lines = {
        req("load", {{"db", db}}).dump(),
        execute("CREATE TABLE n (v)", "[]"),
        execute("INSERT INTO n VALUES (1); DROP TABLE n", "[]"),
        execute("INSERT INTO n VALUES (2);  -- only a comment after it\n", "[]"),
        execute("INSERT INTO n VALUES (?)", "[18446744073709551615]"),
        execute("INSERT INTO n VALUES (?)", "[-9223372036854775809]"),
        execute("INSERT INTO n VALUES (?)", "[123456789012345678901234567890]"),
        execute("INSERT INTO n VALUES (?)", "[9223372036854775807]"),
        req("execute_batch",
            {{"db", db},
             {"statements", Json::array({Json{{"query", "INSERT INTO n VALUES (3)"}},
                                         Json{{"query", "INSERT INTO n VALUES (4); SELECT 1"}}})}})
            .dump(),
        req("select", {{"db", db}, {"query", "SELECT 5; DELETE FROM n"}}).dump(),
        req("load", {{"db", "sqlite:..."}}).dump(),
        req("load", {{"db", "sqlite:.hidden"}}).dump(),
        req("load", {{"db", "sqlite:-x.sqlite"}}).dump(),
        req("select", {{"db", db}, {"query", "SELECT v FROM n ORDER BY rowid"}}).dump(),
    };
    std::string input;
    for (const auto& line : lines) {
        input += line + "\n";
    }
    const auto result = test::runCli(home.path(), {"host"}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<Json> answers;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);) {
        answers.push_back(Json::parse(line));
    }
    ASSERT_EQ(answers.size(), lines.size()) << result.out;
    auto error = [&](std::size_t i) {
        EXPECT_TRUE(answers[i].contains("error")) << i << " " << answers[i];
        return answers[i].value("error", std::string());
    };
    const std::string several = "statement refused: one command runs one statement";
    EXPECT_EQ(error(2).rfind(several, 0), 0u) << error(2);
    // A comment after the semicolon does not count as a second statement, so value 2 is inserted.
    EXPECT_EQ(answers[3], Json::parse(R"({"ok": [1, 1]})"));
    EXPECT_NE(error(4).find("the integer 18446744073709551615 is beyond the 64-bit range"),
              std::string::npos);
    EXPECT_NE(error(5).find("the integer -9223372036854775809 is beyond the 64-bit range"),
              std::string::npos);
    EXPECT_NE(error(6).find("is beyond the 64-bit range"), std::string::npos);
    // The int64 maximum fits and is inserted as rowid 2.
    EXPECT_EQ(answers[7], Json::parse(R"({"ok": [1, 2]})"));
    EXPECT_EQ(error(8).rfind(several, 0), 0u) << error(8);
    EXPECT_EQ(error(9).rfind(several, 0), 0u) << error(9);
    EXPECT_EQ(error(10), "invalid connection url: sqlite:...");
    EXPECT_EQ(error(11), "invalid connection url: sqlite:.hidden");
    EXPECT_EQ(error(12), "invalid connection url: sqlite:-x.sqlite");
    // Only 2 and the int64 maximum are in the table. Value 1 from the refused two-statement line
    // is absent, and so is 3 from the refused batch, so no refusal ran in part. The dump is
    // compared as text to keep the large integer exact.
    EXPECT_EQ(answers[13].dump(), R"({"ok":[{"v":2},{"v":9223372036854775807}]})");
    std::vector<std::string> files;
    // None of the refused names may have left a file in the database directory.
    for (const auto& e : std::filesystem::directory_iterator(home.path() / "data" / "database")) {
        files.push_back(e.path().filename().string());
    }
    for (const char* name : {"...", ".hidden", "-x.sqlite"}) {
        EXPECT_EQ(std::count(files.begin(), files.end(), name), 0) << name;
    }
}

TEST(HostConsole, VersionAndUsage) {
    auto version = test::runProcess(test::cliPath(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("zorvik-cli ", 0), 0u) << version.out;
    // An unknown command is a usage error with exit 2, the same code the counterparty tests expect
    // for bad flags.
    auto usage = test::runProcess(test::cliPath(), {"no-such-command"});
    EXPECT_EQ(usage.exitCode, 2);
}

}  // namespace
}  // namespace zorvik
