// The column description against the database the migrations build: a migration that
// adds, moves or retypes a synced column fails here until the description follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/record_columns.h"
#include "db/synced_tables.h"
#include "schema_test_support.h"

namespace zorvik::db {
namespace {

using schematest::openAt;
using schematest::rows;

std::string sqlTypeOf(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Integer:
        case ColumnKind::Money:
        case ColumnKind::Instant:
        case ColumnKind::Boolean:
            return "INTEGER";
        case ColumnKind::Real:
            return "REAL";
        case ColumnKind::Text:
        case ColumnKind::JsonText:
            return "TEXT";
    }
    return "?";
}

TEST(RecordColumns, DescribeEverySyncedTableAsTheMigrationsLeaveIt) {
    zorvik::test::TempDir home;
    auto bridge = openAt(home.path());
    // The two lists run in parallel: the description at position t must be for the table named at
    // position t of kDefaultSyncedTables.
    ASSERT_EQ(kSyncedTableColumns.size(), kDefaultSyncedTables.size());
    std::vector<const TableColumns*> described(kSyncedTableColumns.begin(),
                                               kSyncedTableColumns.end());
    described.push_back(&kPlannedTransactionLinkColumns);
    for (std::size_t t = 0; t < described.size(); ++t) {
        const TableColumns& table = *described[t];
        SCOPED_TRACE(std::string(table.table));
        if (t < kDefaultSyncedTables.size()) {
            EXPECT_EQ(table.table, kDefaultSyncedTables[t]);
        }
        auto info = rows(
            *bridge, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid",
            {std::string(table.table)});
        // An extra or missing column fails here and stops this table before the loop could read
        // past the returned rows.
        ASSERT_EQ(info.rows.size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            const Column& c = table.at(i);
            EXPECT_EQ(host::asText(info.rows[i][0]), c.name) << "column " << i;
            EXPECT_EQ(host::asText(info.rows[i][1]), sqlTypeOf(c.kind)) << c.name;
            // SQLite lets a TEXT primary key hold NULL unless it says NOT NULL; ids are
            // never null all the same.
            const bool nullable =
                host::asInt(info.rows[i][2]) == 0 && host::asInt(info.rows[i][3]) == 0;
            EXPECT_EQ(nullable, c.nullable) << c.name;
        }
    }
}

// The select list is the leading columns, then the stamp group from created_at to actor_member_id,
// then sort_order last. indexOf counts from zero, so created_at is 11 and sort_order is 17 of 18
// columns. An unknown name yields size() rather than an error.
TEST(RecordColumns, PlaceTheStampGroupAfterTheLeadingColumnsAndFindByName) {
    EXPECT_EQ(kAccountColumns.selectList(),
              "id, book_id, name, kind, currency, initial_balance_minor, credit_limit_minor, "
              "icon, color, archived_at, group_id, created_at, updated_at, deleted_at, hlc, "
              "device_id, actor_member_id, sort_order");
    EXPECT_EQ(kAccountColumns.indexOf("created_at"), 11u);
    EXPECT_EQ(kAccountColumns.indexOf("sort_order"), 17u);
    EXPECT_EQ(kAccountColumns.indexOf("nope"), kAccountColumns.size());
    // findTableColumns looks a table up by name and returns null for a table with no description,
    // as for member below.
    ASSERT_NE(findTableColumns("transaction"), nullptr);
    EXPECT_EQ(findTableColumns("transaction")->find("amount_minor")->kind, ColumnKind::Money);
    EXPECT_TRUE(findTableColumns("category")->find("name_norm")->derived);
    EXPECT_EQ(findTableColumns("member"), nullptr);
    EXPECT_TRUE(isSyncedStampColumn("actor_member_id"));
    EXPECT_FALSE(isSyncedStampColumn("id"));
}

}  // namespace
}  // namespace zorvik::db
