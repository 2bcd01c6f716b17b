// zorvik-cli export ops and report list/build, run as a separate process on a private home.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::runCli;

// Every test starts with a business book, one RUB account, an income of 12 345,67 in March with a
// description starting with '=', and an expense of 100 in April. Files are written to the separate
// out directory.
struct ExportReportCli : ::testing::Test {
    test::TempDir home;
    test::TempDir out;
    std::string accountId;

    void SetUp() override {
        // The book is added without --json, so only the exit code is checked; the json helper is
        // used from here on.
        ASSERT_EQ(runCli(home.path(), {"book", "add", "ИП Петров", "--kind", "business"}).exitCode,
                  0);
        accountId = json({"account", "add", "Расчётный", "--currency", "RUB"})["id"];
        // The amount uses a space as group separator and a decimal comma; the description starts
        // with '=' to exercise escaping in the CSV export.
        json({"op", "add", "--kind", "income", "--account", accountId, "--amount", "12 345,67",
              "--description", "=оплата по счёту", "--at", "2026-03-10T12:00"});
        json({"op", "add", "--kind", "expense", "--account", accountId, "--amount", "100", "--at",
              "2026-04-01T12:00"});
    }

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Counts entries in the out directory; a refused report must leave it at 0.
    std::size_t filesInOut() {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()));
    }
};

TEST_F(ExportReportCli, ExportWritesTheFilteredOperationsAndPrintsThePath) {
    auto r = runCli(home.path(), {"export", "ops", "--format", "csv", "--kind", "income", "--out",
                                  out.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The first stdout line is the path of the written file.
    const std::string path = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(fs::path(path).parent_path(), out.path());
    EXPECT_EQ(fs::path(path).filename().string().rfind("zorvik_export_", 0), 0u);
    const std::string csv = test::readFile(path);
    // The file starts with three bytes before the header, and its columns are separated by
    // semicolons.
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF"
                        "Дата;Тип;",
                        0),
              0u);
    // The leading '=' gets a quote prefix, the amount is written as 12345,67 without grouping, and
    // rows end with CRLF.
    EXPECT_NE(csv.find(";Доход;Расчётный;;;;'=оплата по счёту;12345,67;RUB\r\n"), std::string::npos)
        << csv;
    // --kind income keeps the April expense out of the file.
    EXPECT_EQ(csv.find("Расход"), std::string::npos);

    // The local named json shadows the member helper, hence this->json.
    const Json json = this->json({"export", "ops", "--format", "json", "--from", "2026-04-01",
                                  "--to", "2026-04-30", "--out", out.path().string()});
    const Json doc = Json::parse(test::readFile(json["path"].get<std::string>()));
    EXPECT_EQ(doc["count"], 1);
    // The JSON export records how many operations passed the filter and a text summary of the
    // period.
    EXPECT_EQ(doc["filter_summary"], "период: 2026-04-01..2026-04-30");
}

TEST_F(ExportReportCli, ReportsOfTheRegimeBuildAndTheWrongOneWritesNothing) {
    std::vector<std::string> ids;
    // report list for this book's usn_income regime starts with kudir-usn6 and leaves out
    // kudir-usn15.
    for (const auto& e : json({"report", "list"})) {
        ids.push_back(e["id"]);
    }
    EXPECT_EQ(ids.front(), "kudir-usn6");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "kudir-usn15"), 0);

    // Building the other regime's report fails with exit 1 and an error naming both regimes, and
    // no file is written to out.
    auto wrong = runCli(home.path(), {"report", "build", "kudir-usn15", "--from", "2026-01-01",
                                      "--to", "2026-12-31", "--out", out.path().string()});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("КУДиР УСН-15 поддерживается только для "
                             "tax_regime='usn_income_minus_expenses', получено 'usn_income'."),
              std::string::npos)
        << wrong.err;
    EXPECT_EQ(filesInOut(), 0u);

    auto built =
        runCli(home.path(), {"report", "build", "kudir-usn6", "--from", "2026-01-01", "--to",
                             "2026-12-31", "--format", "csv", "--out", out.path().string()});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // The file name carries the report id and both dates as YYYYMMDD.
    EXPECT_NE(built.out.find("zorvik_kudir-usn6_20260101_20261231_"), std::string::npos);
    EXPECT_NE(built.out.find(".csv"), std::string::npos);

    // Without --out, build returns the report model as JSON. With groupBy=month, column m0 is the
    // first month of the period, March, so it holds the 12345.67 income.
    const Json model = json({"report", "build", "pnl", "--from", "2026-03-01", "--to", "2026-04-30",
                             "--param", "groupBy=month"});
    EXPECT_EQ(model["meta"]["reportType"], "pnl");
    const Json& rows = model["sections"][0]["rows"];
    bool found = false;
    for (const auto& row : rows) {
        if (row["label"] == "Итого доходы") {
            EXPECT_EQ(row["m0"].get<double>(), 12345.67);
            found = true;
        }
    }
    EXPECT_TRUE(found) << model.dump();
    // A malformed --param value is rejected with exit 1.
    EXPECT_EQ(runCli(home.path(), {"report", "build", "pnl", "--from", "2026-03-01", "--to",
                                   "2026-04-30", "--param", "nonsense"})
                  .exitCode,
              1);
}

}  // namespace
}  // namespace zorvik
