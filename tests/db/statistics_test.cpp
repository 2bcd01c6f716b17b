#include "db/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "db/db_test_support.h"

namespace zorvik::db {
namespace {

using test::TestDb;

// `n` more rows in app_setting, a table with one index over every row (its key).
void addSettings(TestDb& t, std::int64_t from, std::int64_t n) {
    t.db.run(
        "WITH RECURSIVE k(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
        "INSERT INTO app_setting (key, value, updated_at) SELECT 'bulk.' || i, 'x', 0 FROM k",
        {from, from + n - 1});
}

std::int64_t counted(TestDb& t, const std::string& table) {
    auto row = t.db.get(
        "SELECT coalesce(max(CAST(stat AS INTEGER)), 0) FROM sqlite_stat1 WHERE tbl = ?", {table});
    return row ? host::asInt(row->at(0)) : 0;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The migrations analysed app_setting with a row or two; statistics follow it once it is
// large and again only when it has grown tenfold.
TEST(Statistics, ATableIsAnalysedWhenMissingOrOutgrownAndNotOtherwise) {
    TestDb t;
    addSettings(t, 0, 500);
    EXPECT_FALSE(contains(refreshStatistics(t.db), "app_setting")) << "small tables are left";

    addSettings(t, 500, 2'000);
    EXPECT_TRUE(contains(refreshStatistics(t.db), "app_setting"));
    EXPECT_GT(counted(t, "app_setting"), 1'000);
    EXPECT_TRUE(refreshStatistics(t.db).empty()) << "nothing changed: nothing to do";

    addSettings(t, 2'500, 5'000);
    EXPECT_TRUE(refreshStatistics(t.db).empty()) << "three times as many rows is not stale";

    addSettings(t, 7'500, 20'000);
    EXPECT_TRUE(contains(refreshStatistics(t.db), "app_setting"));
    EXPECT_GT(counted(t, "app_setting"), 10'000);
}

// Statistics the layer wrote for its own partial indexes do not hide that the schema's
// indexes of the same table were never analysed.
TEST(Statistics, AnIndexWithoutStatisticsIsMissing) {
    TestDb t;
    addSettings(t, 0, 2'000);
    refreshStatistics(t.db);
    t.db.run("DELETE FROM sqlite_stat1 WHERE tbl = 'app_setting'");
    t.db.run("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES ('app_setting', NULL, '2000')");
    EXPECT_TRUE(contains(refreshStatistics(t.db), "app_setting"));
    auto row =
        t.db.get("SELECT count(*) FROM sqlite_stat1 WHERE tbl = 'app_setting' AND idx IS NOT NULL");
    EXPECT_EQ(host::asInt(row->at(0)), 1);
}

}  // namespace
}  // namespace zorvik::db
