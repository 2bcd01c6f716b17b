// The 32 migrations as shipped: embedded byte for byte, each ending at its own version,
// and upgrading databases of older versions without losing a row.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "base/json.h"
#include "db/schema_test_support.h"
#include "support/test_support.h"
#include "host/migrator.h"

namespace zorvik::db::schematest {
namespace {

namespace fs = std::filesystem;
using host::SqlValue;

// Resolved from the test fixtures directory up to the source tree, so the test only works where
// that checkout layout exists.
const fs::path kMigrationSources =
    test::fixturesDir() / ".." / ".." / "src" / "db" / "migrations";

TEST(EmbeddedMigrations, AreTheSqlFilesByteForByteWithTheirNamesAsDescriptions) {
    // directory_iterator gives no order, so the paths are sorted below; the four-digit prefixes
    // then put index i next to version i + 1.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kMigrationSources)) {
        if (entry.path().extension() == ".sql") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    const auto& migrations = zorvikMigrations();
    ASSERT_EQ(files.size(), migrations.size());
    // Both counts must equal kSchemaVersion, so a migration that is added without raising the
    // version, or without its .sql file, fails here.
    ASSERT_EQ(migrations.size(), static_cast<std::size_t>(kSchemaVersion));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].stem().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(migrations[i].version, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(name.substr(0, 4), fmt::format("{:04d}", i + 1));
        // The embedded SQL must equal the file's bytes exactly, whitespace included.
        EXPECT_EQ(migrations[i].sql, test::readFile(files[i]));
        // rfind with position 0 is a starts-with check: the description begins with the file stem
        // and " — ".
        EXPECT_EQ(migrations[i].description.rfind(name + " — ", 0), 0u)
            << migrations[i].description;
        // " — " takes 5 bytes in UTF-8 (two spaces and a 3-byte dash), so this demands at least
        // one byte of text after the separator.
        EXPECT_GT(migrations[i].description.size(), name.size() + 5);
    }
}

// The expected set is pinned exactly: adding or removing the foreign-keys-off opening in any
// migration, as host::startsWithForeignKeysOff judges it, means updating this list.
TEST(EmbeddedMigrations, ExactlyTheRebuildingAndIndexingOnesRunWithForeignKeysOff) {
    const std::set<std::int64_t> expected = {3,  4,  6,  7,  8,  9,  12, 17, 20,
                                             22, 23, 24, 25, 26, 27, 28, 32};
    std::set<std::int64_t> actual;
    for (const auto& m : zorvikMigrations()) {
        if (host::startsWithForeignKeysOff(m.sql)) {
            actual.insert(m.version);
        }
    }
    EXPECT_EQ(actual, expected);
}

TEST(Migrations, EachOneLeavesItsOwnNumberAsTheOnlySetting) {
    test::TempDir home;
    // The loop shares one home directory, so each step applies exactly one new migration to the
    // database the previous step left.
    for (int version = 1; version <= kSchemaVersion; ++version) {
        SCOPED_TRACE("after migration " + std::to_string(version));
        // A program that knows migrations 1 … version, started on the previous database.
        auto bridge = openAt(home.path(), version);
        auto settings = rows(*bridge, "SELECT key, value FROM app_setting");
        ASSERT_EQ(settings.size(), 1u);
        EXPECT_EQ(host::asText(settings.rows[0][0]), "schema_version");
        EXPECT_EQ(host::asText(settings.rows[0][1]), std::to_string(version));
        // _applied_migrations gains one bookkeeping row per migration, and no migration may leave
        // dangling foreign keys.
        EXPECT_EQ(count(*bridge, "SELECT count(*) FROM _applied_migrations"), version);
        EXPECT_EQ(foreignKeyProblems(*bridge), "");
    }
}

// ---------------------------------------------------------------------------------------
// A version-16 database full of ledger data, upgraded to 32.

// How rows of each table are told apart before and after the upgrade.
const std::vector<std::pair<std::string, std::string>> kTablesAt16 = {
    {"device", "id"},
    {"member", "id"},
    {"book", "id"},
    {"book_membership", "id"},
    {"currency", "code"},
    {"exchange_rate", "id"},
    {"category", "book_id || '/' || id"},
    {"tag", "id"},
    {"counterparty", "id"},
    {"account_group", "id"},
    {"account", "id"},
    {"transfer_link", "id"},
    {"recurring_transaction", "id"},
    {"import_batch", "id"},
    {"\"transaction\"", "id"},
    {"transaction_split", "id"},
    {"transaction_tag", "id"},
    {"attachment", "id"},
    {"import_record", "id"},
    {"budget", "id"},
    {"budget_category", "id"},
    {"budget_tag", "id"},
    {"budget_counterparty", "id"},
    {"cashback_rule", "id"},
    {"cross_book_transfer_link", "id"},
    {"sync_event", "id"},
    {"sync_cursor", "id"},
    {"field_clock", "table_name || '/' || row_id || '/' || field_name"},
    {"snapshot", "id"},
    {"app_setting", "key"},
};

using TableDump = std::map<std::string, std::map<std::string, Json>>;  // key -> column -> value

// Rows are keyed by the text of the key expression, and column 0 (dump_key) is skipped. If two
// rows shared a key, the later row's columns would overwrite the earlier one's, so every key
// expression in kTablesAt16 must identify a row uniquely.
TableDump dump(host::SqlBridge& b, const std::string& table, const std::string& key) {
    TableDump out;
    auto rs = rows(b, "SELECT " + key + " AS dump_key, * FROM " + table);
    for (const auto& row : rs.rows) {
        auto& cols = out[host::asText(row[0])];
        for (std::size_t c = 1; c < rs.columns.size(); ++c) {
            cols[rs.columns[c]] = host::sqlValueToJson(row[c]);
        }
    }
    return out;
}

// Six metadata values placed after the kMetaCols columns. The third slot takes deletedAt, so a row
// can start out soft-deleted by passing a timestamp.
std::string v16Meta(const std::string& deletedAt = "NULL") {
    return "1000, 1000, " + deletedAt + ", '0000000000000001:0000:aaaaaaaa', 'dev-a', 'm1'";
}

// Fills every table in kTablesAt16 plus the full-text index. The data includes edge values such as
// an int64-maximum amount, a very large credit limit, Cyrillic text and soft-deleted rows, plus
// cross-book references that migrations 25 to 27 must repair.
std::vector<std::string> v16Rows() {
    const std::string c = kMetaCols;
    const std::string m = v16Meta();
    // Builds an INSERT with an explicit rowid. extraCols and extraVals each start with a comma, so
    // they slot in after occurred_at, and deletedAt is passed through to v16Meta.
    auto tx = [&](const std::string& rowid, const std::string& id, const std::string& book,
                  const std::string& account, const std::string& category, const std::string& kind,
                  const std::string& amount, const std::string& extraCols = "",
                  const std::string& extraVals = "", const std::string& deletedAt = "NULL") {
        return "INSERT INTO \"transaction\" (rowid, id, book_id, account_id, category_id, kind, "
               "amount_minor, currency, occurred_at" +
               extraCols + ", " + c + ") VALUES (" + rowid + ", '" + id + "', '" + book + "', '" +
               account + "', " + category + ", '" + kind + "', " + amount +
               ", 'RUB', 1700000000000" + extraVals + ", " + v16Meta(deletedAt) + ")";
    };
    // The statements run in this order on the version-16 database, and any one that throws fails
    // the test with its SQL in the trace.
    return {
        "INSERT INTO device (id, name, kind, os, created_at, last_seen_at) VALUES ('dev-a', "
        "'Этот компьютер', 'desktop', 'linux', 1, 2)",
        "INSERT INTO member (id, display_name, avatar_color, " + c +
            ") VALUES ('m1', 'Аня', 'red', " + m + ")",
        "INSERT INTO currency (code, name, symbol, " + c +
            ") VALUES ('RUB', 'Рубль', '₽', " + m + ")",
        "INSERT INTO currency (code, name, symbol, is_custom, " + c +
            ") VALUES ('USD', 'Доллар', '$', 0, " + m + ")",
        "INSERT INTO exchange_rate (id, from_currency, to_currency, rate, as_of, source, "
        "created_at) "
        "VALUES ('er1', 'USD', 'RUB', '91.25', 1, 'cbr', 1)",
        "INSERT INTO book (id, name, kind, default_currency, icon, " + c +
            ") VALUES ('bp', 'Личная', "
            "'personal', 'RUB', 'wallet', " +
            m + ")",
        "INSERT INTO book (id, name, kind, default_currency, " + c +
            ") VALUES ('bf', 'Семья', 'family', "
            "'RUB', " +
            m + ")",
        "INSERT INTO book (id, name, kind, default_currency, " + c +
            ") VALUES ('bfd', 'Старая семья', "
            "'family', 'RUB', " +
            v16Meta("5000") + ")",
        "INSERT INTO book (id, name, kind, default_currency, archived_at, " + c +
            ") VALUES ('bb', 'ИП', "
            "'business', 'RUB', 77, " +
            m + ")",
        "INSERT INTO book_membership (id, book_id, member_id, role, joined_at, "
        "member_hint_email, " +
            c + ") VALUES ('bm1', 'bp', 'm1', 'owner', 1, 'anya@example.org', " + m + ")",
        "INSERT INTO account_group (id, book_id, name, sort_order, " + c +
            ") VALUES ('g1', 'bp', 'Карты', 2, " + m + ")",
        "INSERT INTO account (id, book_id, name, kind, currency, initial_balance_minor, group_id, "
        "sort_order, " +
            c + ") VALUES ('acc-bp', 'bp', 'Карта', 'card', 'RUB', 1500000, 'g1', 3, " + m + ")",
        "INSERT INTO account (id, book_id, name, kind, currency, credit_limit_minor, " + c +
            ") VALUES ('acc-usd', 'bp', 'Доллары', 'credit', 'USD', 900000000000000, " + m + ")",
        "INSERT INTO account (id, book_id, name, kind, currency, " + c +
            ") VALUES ('acc-bf', 'bf', "
            "'Общий', 'cash', 'RUB', " +
            m + ")",
        "INSERT INTO category (id, book_id, name, kind, sort_order, " + c +
            ") VALUES ('cat-food', 'bp', "
            "'Еда', 'expense', 4, " +
            m + ")",
        "INSERT INTO category (id, book_id, parent_id, name, kind, icon, " + c +
            ") VALUES ('cat-cafe', "
            "'bp', 'cat-food', 'Кафе', 'expense', 'coffee', " +
            m + ")",
        "INSERT INTO category (id, book_id, name, kind, " + c +
            ") VALUES ('cat-old', 'bp', 'Старое', "
            "'expense', " +
            v16Meta("4000") + ")",
        "INSERT INTO category (id, book_id, name, kind, sort_order, " + c +
            ") VALUES ('cat-salary', "
            "'bf', 'Зарплата', 'income', 1, " +
            m + ")",
        "INSERT INTO tag (id, book_id, name, color, " + c +
            ") VALUES ('tg', 'bp', 'Отпуск', 'blue', " + m + ")",
        "INSERT INTO counterparty (id, book_id, name, kind, inn, icon, is_favorite, " + c +
            ") VALUES ('cp-parent', 'bp', 'Сеть АЗС', 'supplier', '7707083893', 'fuel', 1, " + m +
            ")",
        "INSERT INTO counterparty (id, book_id, name, parent_id, " + c +
            ") VALUES ('cp-child', 'bp', "
            "'АЗС №5', 'cp-parent', " +
            m + ")",
        "INSERT INTO transfer_link (id, book_id, source_transaction_id, target_transaction_id, "
        "exchange_rate, fee_minor, " +
            c + ") VALUES ('tl', 'bp', 't-out', 't-in', '0.011', 150, " + m + ")",
        "INSERT INTO recurring_transaction (id, book_id, template, schedule, next_run_at, " + c +
            ") VALUES ('rt', 'bp', '{\"kind\":\"expense\"}', '{\"every\":\"month\"}', "
            "1800000000000, " +
            m + ")",
        "INSERT INTO import_batch (id, book_id, source, file_name, record_count, imported_at, "
        "status, " +
            c + ") VALUES ('ib', 'bp', 'csv', 'выписка.csv', 1, 1, 'applied', " + m + ")",
        // Rowids deliberately out of order and with gaps: the rebuild must keep them.
        tx("40", "t-exp", "bp", "acc-bp", "'cat-cafe'", "expense", "-35000",
           ", counterparty_id, description, recurring_source_id, import_batch_id, attributes",
           ", 'cp-child', 'Кофе ЛАТТЕ', 'rt', 'ib', '{\"receipt\":{\"fn\":\"1\"}}'"),
        tx("7", "t-out", "bp", "acc-bp", "NULL", "transfer", "-100000", ", transfer_link_id",
           ", 'tl'"),
        tx("1000", "t-in", "bp", "acc-usd", "NULL", "transfer", "1100", ", transfer_link_id",
           ", 'tl'"),
        tx("3", "t-planned", "bp", "acc-bp", "'cat-food'", "expense", "-5000", ", is_pending",
           ", 1"),
        tx("12", "t-deleted", "bp", "acc-bp", "'cat-food'", "expense", "-1", "", "", "9000"),
        tx("13", "t-salary", "bf", "acc-bf", "'cat-salary'", "income", "9223372036854775807"),
        tx("20", "t-cb-src", "bp", "acc-bp", "'cat-food'", "expense", "-20000"),
        // The target half of a cross-book transfer names the source book's category.
        tx("21", "t-cb-tgt", "bf", "acc-bf", "'cat-food'", "income", "20000"),
        // Another operation of the family book uses a category of the personal book.
        tx("22", "t-borrowed", "bf", "acc-bf", "'cat-cafe'", "expense", "-700"),
        // … and one a category that was deleted there.
        tx("23", "t-orphaned", "bf", "acc-bf", "'cat-old'", "expense", "-800"),
        "INSERT INTO cross_book_transfer_link (id, source_book_id, source_transaction_id, "
        "target_book_id, target_transaction_id, " +
            c +
            ") VALUES ('cbl', 'bp', 't-cb-src', 'bf', "
            "'t-cb-tgt', " +
            m + ")",
        "INSERT INTO transaction_split (id, transaction_id, category_id, tag_id, amount_minor, "
        "note, " +
            c + ") VALUES ('sp1', 't-exp', 'cat-food', 'tg', -20000, 'половина', " + m + ")",
        "INSERT INTO transaction_split (id, transaction_id, category_id, amount_minor, " + c +
            ") VALUES ('sp2', 't-salary', 'cat-food', 5, " + m + ")",
        "INSERT INTO transaction_tag (id, transaction_id, tag_id, " + c +
            ") VALUES ('tt', 't-exp', 'tg', " + m + ")",
        "INSERT INTO attachment (id, transaction_id, kind, mime_type, byte_size, sha256, "
        "storage_uri, "
        "original_filename, " +
            c +
            ") VALUES ('at', 't-exp', 'image', 'image/jpeg', 1234, 'ab12', "
            "'attachments/bp/ab12', 'чек.jpg', " +
            m + ")",
        "INSERT INTO import_record (id, import_batch_id, row_index, raw_data, transaction_id, " +
            c + ") VALUES ('ir', 'ib', 0, '{}', 't-exp', " + m + ")",
        "INSERT INTO budget (id, book_id, name, period, limit_minor, currency, " + c +
            ") VALUES ('bu', "
            "'bp', 'Еда', 'month', 3000000, 'RUB', " +
            m + ")",
        "INSERT INTO budget (id, book_id, name, period, limit_minor, currency, " + c +
            ") VALUES ('bu-f', "
            "'bf', 'Семейный', 'week', 100, 'RUB', " +
            m + ")",
        "INSERT INTO budget_category (id, budget_id, category_id, " + c +
            ") VALUES ('bc', 'bu', 'cat-food', " + m + ")",
        // A binding of the family budget to a (deleted) category of the personal book.
        "INSERT INTO budget_category (id, budget_id, category_id, " + c +
            ") VALUES ('bc-foreign', "
            "'bu-f', 'cat-old', " +
            m + ")",
        "INSERT INTO budget_tag (id, budget_id, tag_id, " + c + ") VALUES ('bt', 'bu', 'tg', " + m +
            ")",
        "INSERT INTO budget_counterparty (id, budget_id, counterparty_id, " + c +
            ") VALUES ('bcp', 'bu', "
            "'cp-parent', " +
            m + ")",
        "INSERT INTO cashback_rule (id, book_id, account_id, category, pct, period_kind, "
        "period_until, " +
            c + ") VALUES ('cr', 'bp', 'acc-bp', 'АЗС', 5.5, 'until', 1800000000000, " + m + ")",
        "INSERT INTO sync_event (id, book_id, seq, table_name, row_id, op, payload, hlc, "
        "device_id, "
        "created_at) VALUES ('e1', 'bp', 1, 'book', 'bp', 'insert', '{}', 'h1', 'dev-a', 1)",
        "INSERT INTO sync_event (id, book_id, seq, table_name, row_id, op, payload, hlc, "
        "device_id, "
        "created_at) VALUES ('e2', 'bp', 2, 'transaction', 't-exp', 'update', "
        "'{\"amount_minor\":-35000}', "
        "'h2', 'dev-a', 2)",
        "INSERT INTO sync_cursor (id, book_id, remote_device_id, last_seen_seq, last_seen_at) "
        "VALUES "
        "('sc', 'bp', 'dev-b', 9, 1)",
        "INSERT INTO field_clock (table_name, row_id, field_name, hlc, device_id) VALUES "
        "('transaction', 't-exp', 'amount_minor', 'h2', 'dev-a')",
        "INSERT INTO snapshot (id, kind, created_at, file_path, byte_size) VALUES ('sn', 'daily', "
        "1, "
        "'snapshots/a.zip', 10)",
        "INSERT INTO app_setting (key, value, updated_at) VALUES "
        "('sync.pull_cursor.bp.zorvik-cloud', "
        "'{\"appliedSeq\":5}', 1)",
        "INSERT INTO app_setting (key, value, updated_at) VALUES "
        "('sync.push_cursor.bp.zorvik-cloud', '2', 1)",
        "INSERT INTO app_setting (key, value, updated_at) VALUES ('sync.book.state.bf', "
        "'paused_manual', 1)",
        "INSERT INTO app_setting (key, value, updated_at) VALUES ('current_book_id', 'bp', 1)",
        "INSERT INTO transaction_fts (rowid, description, counterparty_name) VALUES (40, 'Кофе "
        "латте', "
        "'АЗС №5')",
    };
}

// Works in two phases: build and dump a version-16 database, close it, then reopen it with every
// migration and compare. Only the intended column changes and the added or removed row counts may
// differ.
TEST(Migrations, UpgradeFromVersion16KeepsEveryRowAndAppliesTheDataFixes) {
    test::TempDir home;
    std::map<std::string, TableDump> before;
    {
        // The old database gets only migrations 1 to 16, so the data below is written against that
        // schema.
        auto old = openAt(home.path(), 16);
        ASSERT_EQ(text(*old, "SELECT value FROM app_setting WHERE key = 'schema_version'"), "16");
        for (const auto& sql : v16Rows()) {
            SCOPED_TRACE(sql);
            ASSERT_NO_THROW(exec(*old, sql));
        }
        // The dumps are taken through the old connection before closing, using the same key
        // expressions the comparison uses later.
        for (const auto& [table, key] : kTablesAt16) {
            before[table] = dump(*old, table, key);
        }
        // Closing lets the next open find version 16 and run migrations 17 to 32 on it.
        old->close();
    }

    // With no version given, every migration is registered.
    auto bridge = openAt(home.path());
    EXPECT_EQ(text(*bridge, "SELECT value FROM app_setting WHERE key = 'schema_version'"), "32");
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM _applied_migrations"), 32);
    EXPECT_EQ(foreignKeyProblems(*bridge), "");
    EXPECT_EQ(integrity(*bridge), "ok");

    // Every old row is still there with every old value, except what the migrations
    // are meant to change.
    const std::set<std::tuple<std::string, std::string, std::string>> intended = {
        {"book", "bf", "kind"},
        {"book", "bfd", "kind"},
        {"app_setting", "schema_version", "value"},
        {"app_setting", "schema_version", "updated_at"},
        {"\"transaction\"", "t-cb-tgt", "category_id"},
        {"\"transaction\"", "t-cb-tgt", "updated_at"},
        {"\"transaction\"", "t-cb-tgt", "hlc"},
        {"\"transaction\"", "t-cb-tgt", "device_id"},
        {"\"transaction\"", "t-cb-tgt", "actor_member_id"},
        {"\"transaction\"", "t-orphaned", "category_id"},
    };
    // Rows the migrations add (+) or remove (-) on purpose.
    const std::map<std::string, std::int64_t> added = {
        {"category", 4},          // two exchange categories, two mirrored ones
        {"sync_event", 3},        // their two insert events, one category fix
        {"budget_category", -1},  // the binding to the other book's category
        {"app_setting", 3 - 1},   // family books' sync keys; the pull cursor goes
    };
    // Counts must move only as listed. Category goes from 4 to 8 because the key is book_id/id, so
    // the mirrored cat-cafe and cat-food in bf are new keys. App_setting goes from 5 to 7: three
    // sync keys for family books, minus the dropped pull cursor.
    for (const auto& [table, key] : kTablesAt16) {
        SCOPED_TRACE(table);
        const TableDump after = dump(*bridge, table, key);
        const auto change = added.count(table) ? added.at(table) : 0;
        EXPECT_EQ(static_cast<std::int64_t>(after.size()),
                  static_cast<std::int64_t>(before[table].size()) + change);
        // Only columns that existed at version 16 are compared; columns the migrations add are
        // checked by the targeted assertions further down.
        for (const auto& [rowKey, columns] : before[table]) {
            // These are the two rows the migrations delete on purpose, so each must be gone rather
            // than equal.
            if (table == "budget_category" && rowKey == "bc-foreign") {
                EXPECT_FALSE(after.count(rowKey));
                continue;
            }
            if (table == "app_setting" && rowKey == "sync.pull_cursor.bp.zorvik-cloud") {
                EXPECT_FALSE(after.count(rowKey));
                continue;
            }
            auto it = after.find(rowKey);
            // ASSERT ends the test at the first lost row, since comparing its columns would be
            // meaningless.
            ASSERT_NE(it, after.end()) << "lost row " << rowKey;
            for (const auto& [column, value] : columns) {
                if (intended.count({table, rowKey, column})) {
                    continue;
                }
                // map::at throws if a column present before the upgrade was dropped, so a removed
                // column also fails the test.
                EXPECT_EQ(it->second.at(column), value) << rowKey << "." << column;
            }
        }
    }

    // The rowids of operations, and with them the full-text index, are kept.
    EXPECT_EQ(before["\"transaction\""]["t-in"]["id"], "t-in");
    // count reads the single integer the query returns, so it serves here to fetch a rowid. The
    // odd, gappy rowids must survive the table rebuilds.
    for (const auto& [id, rowid] : std::vector<std::pair<std::string, int>>{
             {"t-exp", 40}, {"t-out", 7}, {"t-in", 1000}, {"t-planned", 3}, {"t-cb-tgt", 21}}) {
        EXPECT_EQ(count(*bridge, "SELECT rowid FROM \"transaction\" WHERE id = ?", {SqlValue{id}}),
                  rowid)
            << id;
    }
    // The old full-text row 40 still matches and still points at t-exp's rowid.
    EXPECT_EQ(
        count(*bridge, "SELECT rowid FROM transaction_fts WHERE transaction_fts MATCH 'латте'"),
        40);

    // 18: the pending flag became the planned status.
    EXPECT_EQ(text(*bridge, "SELECT status FROM \"transaction\" WHERE id = 't-planned'"),
              "planned");
    // Ten operations were inserted; every one except t-planned, soft-deleted t-deleted included,
    // ends up completed, which gives 9.
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM \"transaction\" WHERE status = 'completed'"), 9);

    // 17, 20: passports empty, the business book untouched.
    EXPECT_EQ(count(*bridge,
                    "SELECT count(*) FROM book WHERE inn IS NULL AND vat_enabled = 0 AND "
                    "main_account_id IS NULL"),
              4);

    // 23: family books are personal, their sync stays on, a state already chosen is kept.
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM book WHERE kind = 'personal'"), 3);
    // bf already had a chosen state, and the migration keeps it instead of resetting it to active.
    EXPECT_EQ(text(*bridge, "SELECT value FROM app_setting WHERE key = 'sync.book.state.bf'"),
              "paused_manual");
    EXPECT_EQ(text(*bridge, "SELECT value FROM app_setting WHERE key = 'sync.book.bf'"), "1");
    // bfd is soft-deleted but was a family book, so it still gets its state and sync keys.
    EXPECT_EQ(text(*bridge, "SELECT value FROM app_setting WHERE key = 'sync.book.state.bfd'"),
              "active");
    EXPECT_EQ(text(*bridge, "SELECT value FROM app_setting WHERE key = 'sync.book.bfd'"), "1");
    // bp was personal from the start and gets no sync.book keys; the pattern also matches state
    // keys.
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM app_setting WHERE key LIKE 'sync.book.%bp'"), 0);

    // 28, 32: pull again from the start; the push cursor stays.
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM app_setting WHERE key LIKE 'sync.pull%'"), 0);
    // The push cursor's value is untouched even though the pull cursor beside it was removed.
    EXPECT_EQ(text(*bridge,
                   "SELECT value FROM app_setting WHERE key = 'sync.push_cursor.bp.zorvik-cloud'"),
              "2");

    // 25: each book of the live cross-book link got the system category, after its others,
    // and an insert event next in its log.
    auto exchange = rows(*bridge,
                         "SELECT book_id, id, sort_order, color, hlc, device_id FROM category "
                         "WHERE kind = 'system' AND icon = 'exchange' AND parent_id IS NULL "
                         "AND name = 'Перевод между книгами' ORDER BY book_id");
    // One exchange category for each book of the single live cross-book link cbl, that is bp and
    // bf.
    ASSERT_EQ(exchange.size(), 2u);
    std::map<std::string, std::string> exchangeOf;
    for (const auto& row : exchange.rows) {
        exchangeOf[host::asText(row[0])] = host::asText(row[1]);
        EXPECT_EQ(host::asText(row[3]), "neutral");
        EXPECT_EQ(host::asText(row[4]), "migration-0025");
        EXPECT_EQ(host::asText(row[5]), "migration-0025");
    }
    // Placed one past the book's largest sort_order: bp's highest is cat-food's 4, giving 5.
    EXPECT_EQ(count(*bridge, "SELECT sort_order FROM category WHERE id = ?",
                    {SqlValue{exchangeOf["bp"]}}),
              5);
    // bf's highest is cat-salary's 1, giving 2.
    EXPECT_EQ(count(*bridge, "SELECT sort_order FROM category WHERE id = ?",
                    {SqlValue{exchangeOf["bf"]}}),
              2);
    // The id is a 36-character hyphenated UUID whose version digit, at index 14, is 7.
    EXPECT_EQ(exchangeOf["bp"].size(), 36u);
    EXPECT_EQ(exchangeOf["bp"][14], '7');

    auto events =
        rows(*bridge,
             "SELECT book_id, seq, table_name, row_id, op, payload, hlc, device_id FROM sync_event "
             "WHERE hlc LIKE 'migration-%' ORDER BY book_id, seq");
    // Three events carry a migration hlc: two for bf (the category insert and the operation
    // update) and one for bp's category insert.
    ASSERT_EQ(events.size(), 3u);
    // bf: its first event inserts the category, the second moves the target operation.
    EXPECT_EQ(host::asText(events.rows[0][0]), "bf");
    // bf had no events before, so its log starts at seq 1.
    EXPECT_EQ(host::asInt(events.rows[0][1]), 1);
    EXPECT_EQ(host::asText(events.rows[0][2]), "category");
    EXPECT_EQ(host::asText(events.rows[0][3]), exchangeOf["bf"]);
    EXPECT_EQ(host::asText(events.rows[0][4]), "insert");
    // The insert payload carries the row's fields but not id, which travels as row_id, and not
    // name_norm.
    const Json inserted = Json::parse(host::asText(events.rows[0][5]));
    EXPECT_EQ(inserted["name"], "Перевод между книгами");
    EXPECT_EQ(inserted["book_id"], "bf");
    EXPECT_FALSE(inserted.contains("id"));
    EXPECT_FALSE(inserted.contains("name_norm"));
    EXPECT_EQ(host::asText(events.rows[1][0]), "bf");
    EXPECT_EQ(host::asInt(events.rows[1][1]), 2);
    EXPECT_EQ(host::asText(events.rows[1][3]), "t-cb-tgt");
    EXPECT_EQ(host::asText(events.rows[1][4]), "update");
    // The update payload holds only the changed field.
    EXPECT_EQ(Json::parse(host::asText(events.rows[1][5])),
              (Json{{"category_id", exchangeOf["bf"]}}));
    EXPECT_EQ(host::asText(events.rows[1][6]), "migration-0026");
    // bp: after its two existing events.
    EXPECT_EQ(host::asText(events.rows[2][0]), "bp");
    // bp already held seqs 1 and 2, so its new event takes seq 3.
    EXPECT_EQ(host::asInt(events.rows[2][1]), 3);
    // Migrations write no field clocks: a later remote edit must still be able to win.
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM field_clock"), 1);

    // 26: the target operation now uses its own book's category, stamped by the migration.
    auto target = rows(*bridge,
                       "SELECT category_id, hlc, device_id, actor_member_id FROM \"transaction\" "
                       "WHERE id = 't-cb-tgt'");
    // The fix also clears the actor and stamps hlc and device with the migration's name.
    EXPECT_EQ(host::asText(target.rows[0][0]), exchangeOf["bf"]);
    EXPECT_EQ(host::asText(target.rows[0][1]), "migration-0026");
    EXPECT_EQ(host::asText(target.rows[0][2]), "migration-0026");
    EXPECT_TRUE(host::isNull(target.rows[0][3]));

    // 27: a category borrowed from another book is mirrored into the borrower's book as a
    // top-level copy without a change-log event; a deleted one is let go.
    auto mirror =
        rows(*bridge,
             "SELECT name, kind, icon, parent_id, sort_order, hlc, name_norm FROM category "
             "WHERE book_id = 'bf' AND id = 'cat-cafe'");
    // The mirror of cat-cafe in bf loses its parent (cat-food) and its sort order. It keeps name,
    // kind and icon, and gets a lower-case name_norm.
    ASSERT_EQ(mirror.size(), 1u);
    EXPECT_EQ(host::asText(mirror.rows[0][0]), "Кафе");
    EXPECT_EQ(host::asText(mirror.rows[0][1]), "expense");
    EXPECT_EQ(host::asText(mirror.rows[0][2]), "coffee");
    EXPECT_TRUE(host::isNull(mirror.rows[0][3]));
    EXPECT_EQ(host::asInt(mirror.rows[0][4]), 0);
    EXPECT_EQ(host::asText(mirror.rows[0][5]), "migration-0027");
    EXPECT_EQ(host::asText(mirror.rows[0][6]), "кафе");
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM sync_event WHERE row_id = 'cat-cafe'"), 0);
    // The split of the family book's operation also named the personal book's food category.
    EXPECT_EQ(
        count(*bridge, "SELECT count(*) FROM category WHERE book_id = 'bf' AND id = 'cat-food'"),
        1);
    // t-orphaned pointed at the soft-deleted cat-old, so its reference is cleared instead of
    // mirrored.
    EXPECT_TRUE(host::isNull(
        scalar(*bridge, "SELECT category_id FROM \"transaction\" WHERE id = 't-orphaned'")));
    // Splits take their book from their operation: sp1 belongs to t-exp in bp, sp2 to t-salary in
    // bf.
    EXPECT_EQ(text(*bridge, "SELECT book_id FROM transaction_split WHERE id = 'sp1'"), "bp");
    EXPECT_EQ(text(*bridge, "SELECT book_id FROM transaction_split WHERE id = 'sp2'"), "bf");
    // Budget bindings take the book of their budget.
    EXPECT_EQ(text(*bridge, "SELECT book_id FROM budget_category WHERE id = 'bc'"), "bp");

    // 30, 31: norms of the old rows.
    EXPECT_EQ(text(*bridge, "SELECT description_norm FROM \"transaction\" WHERE id = 't-exp'"),
              "кофе латте");
    // The norm lower-cases the Cyrillic letters and keeps the digit and the symbol as they are.
    EXPECT_EQ(text(*bridge, "SELECT name_norm FROM counterparty WHERE id = 'cp-child'"), "азс №5");
    EXPECT_EQ(
        text(*bridge, "SELECT name_norm FROM category WHERE book_id = 'bp' AND id = 'cat-food'"),
        "еда");

    // The old texts of the upgraded rows still behave under the new keys.
    EXPECT_NE(failureOf(*bridge, "DELETE FROM category WHERE book_id = 'bp' AND id = 'cat-food'"),
              "");
    // acc-usd is still used by t-in, so deleting it must fail with a foreign-key error.
    EXPECT_NE(failureOf(*bridge, "DELETE FROM account WHERE id = 'acc-usd'").find("FOREIGN KEY"),
              std::string::npos);
}

// Book B holds three target halves of cross-book transfers that name book A's category,
// next to operations that must be left alone; book C has no exchange category.
TEST(Migrations, FixOfCrossBookTargetsLogsOneEventPerOperationWithConsecutiveSeqs) {
    // Starting at version 25 means the next open runs migrations 26 to 32 on this data.
    test::TempDir home;
    const std::string c = kMetaCols;
    const std::string m = kMeta;
    {
        auto old = openAt(home.path(), 25);
        exec(*old, "INSERT INTO currency (code, name, symbol, " + c +
                       ") VALUES ('RUB', 'Рубль', '₽', " + m + ")");
        // Each book gets one cash account named acc plus the book id, which the operations below
        // refer to.
        for (const char* b : {"A", "B", "C"}) {
            exec(*old, "INSERT INTO book (id, name, kind, default_currency, " + c + ") VALUES ('" +
                           std::string(b) + "', 'Книга', 'personal', 'RUB', " + m + ")");
            exec(*old, "INSERT INTO account (id, book_id, name, kind, currency, " + c +
                           ") VALUES ('acc" + std::string(b) + "', '" + b +
                           "', 'Счёт', 'cash', 'RUB', " + m + ")");
        }
        exec(*old, "INSERT INTO category (id, book_id, name, kind, " + c +
                       ") VALUES ('cat-a', 'A', 'Еда', "
                       "'expense', " +
                       m + ")");
        exec(*old, "INSERT INTO category (id, book_id, name, kind, " + c +
                       ") VALUES ('cat-b', 'B', 'Своя', "
                       "'expense', " +
                       m + ")");
        // xch-b is B's exchange category; C gets none, and A's cat-a is the foreign category the
        // targets use.
        exec(*old, "INSERT INTO category (id, book_id, name, kind, icon, " + c +
                       ") VALUES ('xch-b', 'B', "
                       "'Перевод между книгами', 'system', 'exchange', " +
                       m + ")");
        // B's log already holds seq 1 … 7.
        for (int seq = 1; seq <= 7; ++seq) {
            // With seqs 1 to 7 already taken in B's log, the fixes must continue at 8.
            exec(*old,
                 "INSERT INTO sync_event (id, book_id, seq, table_name, row_id, op, payload, hlc, "
                 "device_id, created_at) VALUES (?, 'B', ?, 'book', 'B', 'update', '{}', 'h', 'd', "
                 "1)",
                 {SqlValue{"old-" + std::to_string(seq)}, SqlValue{std::int64_t{seq}}});
        }
        // The category and deletion fields are SQL literals: quoted ids or NULL, and NULL or a
        // timestamp.
        struct Target {
            const char* id;
            const char* book;
            const char* category;
            const char* txDeleted;
            const char* linkDeleted;
        };
        // Only fix-1, fix-2 and fix-3 are live targets in B, through live links, that name another
        // book's category and have an exchange category to move to. Each other entry breaks
        // exactly one of those conditions.
        const std::vector<Target> targets = {
            {"fix-1", "B", "'cat-a'", "NULL", "NULL"},
            {"fix-2", "B", "'cat-a'", "NULL", "NULL"},
            {"fix-3", "B", "'cat-a'", "NULL", "NULL"},
            {"own-category", "B", "'cat-b'", "NULL", "NULL"},
            {"deleted-operation", "B", "'cat-a'", "9", "NULL"},
            {"deleted-link", "B", "'cat-a'", "NULL", "9"},
            {"no-category", "B", "NULL", "NULL", "NULL"},
            {"no-exchange-category", "C", "'cat-a'", "NULL", "NULL"},
        };
        int n = 0;
        // Each target gets a source operation in A and a link from A to its own book; n gives each
        // pair its own occurred_at.
        for (const auto& t : targets) {
            const std::string src = std::string("src-") + t.id;
            exec(*old,
                 "INSERT INTO \"transaction\" (id, book_id, account_id, kind, amount_minor, "
                 "currency, "
                 "occurred_at, " +
                     c + ") VALUES ('" + src + "', 'A', 'accA', 'expense', -10, 'RUB', " +
                     std::to_string(n) + ", " + m + ")");
            // The target's metadata is written out explicitly, with actor member-1, so the test
            // can see the fix clear the actor.
            exec(*old,
                 "INSERT INTO \"transaction\" (id, book_id, account_id, category_id, kind, "
                 "amount_minor, "
                 "currency, occurred_at, created_at, updated_at, deleted_at, hlc, device_id, "
                 "actor_member_id) VALUES ('" +
                     std::string(t.id) + "', '" + t.book + "', 'acc" + t.book + "', " + t.category +
                     ", 'income', 10, 'RUB', " + std::to_string(n) + ", 1000, 1000, " +
                     t.txDeleted + ", 'h', 'dev-a', 'member-1')");
            exec(*old,
                 "INSERT INTO cross_book_transfer_link (id, source_book_id, source_transaction_id, "
                 "target_book_id, target_transaction_id, created_at, updated_at, deleted_at, hlc, "
                 "device_id) VALUES ('link-" +
                     std::string(t.id) + "', 'A', '" + src + "', '" + t.book + "', '" + t.id +
                     "', 1, 1, " + t.linkDeleted + ", 'h', 'd')");
            ++n;
        }
        old->close();
    }

    auto bridge = openAt(home.path());
    auto events =
        rows(*bridge,
             "SELECT seq, row_id, payload, hlc, device_id, actor_member_id FROM sync_event "
             "WHERE book_id = 'B' AND seq > 7 ORDER BY seq");
    // Exactly three events, with consecutive seqs 8, 9 and 10, one per fixed operation in list
    // order.
    ASSERT_EQ(events.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host::asInt(events.rows[i][0]), static_cast<std::int64_t>(8 + i));
        EXPECT_EQ(host::asText(events.rows[i][1]), "fix-" + std::to_string(i + 1));
        EXPECT_EQ(host::asText(events.rows[i][2]), R"({"category_id":"xch-b"})");
        EXPECT_EQ(host::asText(events.rows[i][3]), "migration-0026");
        EXPECT_EQ(host::asText(events.rows[i][4]), "migration-0026");
        EXPECT_TRUE(host::isNull(events.rows[i][5]));
    }
    // Event ids must be unique across the whole table, even though the events were created in
    // bulk.
    EXPECT_EQ(count(*bridge, "SELECT count(DISTINCT id) FROM sync_event"),
              count(*bridge, "SELECT count(*) FROM sync_event"));

    auto category = [&](const char* id) {
        return scalar(*bridge, "SELECT category_id FROM \"transaction\" WHERE id = ?",
                      {SqlValue{std::string(id)}});
    };
    for (const char* id : {"fix-1", "fix-2", "fix-3"}) {
        EXPECT_EQ(host::asText(category(id)), "xch-b") << id;
        EXPECT_EQ(text(*bridge, "SELECT hlc FROM \"transaction\" WHERE id = ?",
                       {SqlValue{std::string(id)}}),
                  "migration-0026");
    }
    // A target already in its own book's category, or with none, is left alone.
    EXPECT_EQ(host::asText(category("own-category")), "cat-b");
    EXPECT_TRUE(host::isNull(category("no-category")));
    // Left to migration 27: the category is mirrored into B, nothing is logged.
    EXPECT_EQ(host::asText(category("deleted-operation")), "cat-a");
    EXPECT_EQ(host::asText(category("deleted-link")), "cat-a");
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM category WHERE book_id = 'B' AND id = 'cat-a'"),
              1);
    // Migration 26 skipped the target of the deleted link, so its hlc is still the original h.
    EXPECT_EQ(text(*bridge, "SELECT hlc FROM \"transaction\" WHERE id = 'deleted-link'"), "h");
    // C has no exchange category: the reference is dropped, and that is logged too.
    EXPECT_TRUE(host::isNull(category("no-exchange-category")));
    // C's log was empty, so the single event about the cleared reference is seq 1.
    EXPECT_EQ(text(*bridge, "SELECT payload FROM sync_event WHERE book_id = 'C'"),
              R"({"category_id":null})");
    EXPECT_EQ(count(*bridge, "SELECT seq FROM sync_event WHERE book_id = 'C'"), 1);
    EXPECT_EQ(foreignKeyProblems(*bridge), "");
}

TEST(Migrations, RePullMigrationsForgetPullCursorsOnly) {
    // Each version is one of the migrations that forget pull cursors. The database is opened one
    // version below it and then advanced by exactly that migration.
    for (int version : {10, 11, 28, 32}) {
        SCOPED_TRACE("migration " + std::to_string(version));
        test::TempDir home;
        {
            auto old = openAt(home.path(), version - 1);
            // Two pull cursors under different providers must go. The push cursor, the last-sync
            // key and a key that only shares the sync.pull_cursor prefix without the following dot
            // must stay.
            for (const char* key :
                 {"sync.pull_cursor.b1.zorvik-cloud", "sync.pull_cursor.b2.other",
                  "sync.push_cursor.b1.zorvik-cloud", "sync.pull_cursor_note", "sync.last_at.b1"}) {
                exec(*old, "INSERT INTO app_setting (key, value, updated_at) VALUES (?, '1', 1)",
                     {SqlValue{std::string(key)}});
            }
            old->close();
        }
        auto bridge = openAt(home.path(), version);
        auto keys =
            rows(*bridge, "SELECT key FROM app_setting WHERE key != 'schema_version' ORDER BY key");
        std::vector<std::string> left;
        for (const auto& row : keys.rows) {
            left.push_back(host::asText(row[0]));
        }
        EXPECT_EQ(left, (std::vector<std::string>{"sync.last_at.b1", "sync.pull_cursor_note",
                                                  "sync.push_cursor.b1.zorvik-cloud"}));
    }
}

// Migration 32 is the only one run here; it deletes dead letters of cross_book_transfer_link and
// keeps those of other tables.
TEST(Migrations, DroppingCrossBookKeysForgetsOnlyTheirDeadLettersAndKeepsHalfLinks) {
    test::TempDir home;
    {
        auto old = openAt(home.path(), 31);
        for (const char* table :
             {"cross_book_transfer_link", "transaction", "cross_book_transfer_link"}) {
            // Random hex ids let the same table name appear twice without an id clash.
            exec(*old,
                 "INSERT INTO sync_dead_letter (id, book_id, seq, table_name, row_id, op, error, "
                 "created_at) VALUES (lower(hex(randomblob(8))), 'b', 1, ?, 'r', 'insert', 'e', 1)",
                 {SqlValue{std::string(table)}});
        }
        old->close();
    }
    auto bridge = openAt(home.path());
    // group_concat over the one remaining row yields just its table name.
    EXPECT_EQ(text(*bridge, "SELECT group_concat(table_name) FROM sync_dead_letter"),
              "transaction");
    // Without its keys a link may arrive before either of its books.
    EXPECT_EQ(failureOf(*bridge,
                        "INSERT INTO cross_book_transfer_link (id, source_book_id, "
                        "source_transaction_id, target_book_id, target_transaction_id, " +
                            std::string(kMetaCols) + ") VALUES ('l', 'b1', 't1', 'b2', 't2', " +
                            kMeta + ")"),
              "");
    EXPECT_EQ(foreignKeyProblems(*bridge), "");
}

// Migration 27 rebuilds category first and "transaction" next; a stray table in the way of
// the second rebuild makes it fail half-way.
TEST(Migrations, AMigrationFailingHalfWayLeavesTheDatabaseAsItWasAndRunsAgainLater) {
    // The stray table makes the second rebuild of migration 27 fail after the first rebuild has
    // already run.
    test::TempDir home;
    std::string categoryBefore;
    {
        auto old = openAt(home.path(), 26);
        exec(*old, "CREATE TABLE transaction_new (x)");
        // The stored CREATE text of category is kept so it can be compared after the failed run.
        categoryBefore = text(*old, "SELECT sql FROM sqlite_master WHERE name = 'category'");
        old->close();
    }
    {
        // A bare bridge with the migrations registered runs them on load, and the error is
        // expected to come out of load.
        host::SqlBridge bridge(databaseDir(home.path()));
        bridge.registerMigrations(kUrl, zorvikMigrations());
        try {
            bridge.load(kUrl);
            FAIL() << "migration 27 went through";
        } catch (const host::SqlBridgeError& e) {
            // The message must begin by naming migration 27.
            EXPECT_EQ(std::string(e.what()).rfind("while executing migration 27: ", 0), 0u)
                << e.what();
        }
    }
    {
        // Nothing of migration 27 stayed: the first rebuild is undone, no bookkeeping row.
        auto plain = std::make_unique<host::SqlBridge>(databaseDir(home.path()));
        plain->load(kUrl);
        EXPECT_EQ(text(*plain, "SELECT sql FROM sqlite_master WHERE name = 'category'"),
                  categoryBefore);
        EXPECT_EQ(count(*plain, "SELECT count(*) FROM sqlite_master WHERE name = 'category_new'"),
                  0);
        // No bookkeeping row or version setting for 27 survives the failure.
        EXPECT_EQ(count(*plain, "SELECT max(version) FROM _applied_migrations"), 26);
        EXPECT_EQ(text(*plain, "SELECT value FROM app_setting WHERE key = 'schema_version'"), "26");
        // Once the obstacle is gone, the next open must run 27 to 32 normally.
        exec(*plain, "DROP TABLE transaction_new");
        plain->close();
    }
    auto bridge = openAt(home.path());
    EXPECT_EQ(text(*bridge, "SELECT value FROM app_setting WHERE key = 'schema_version'"), "32");
    EXPECT_EQ(foreignKeyProblems(*bridge), "");
}

// Written at version 26 (after the fix of migration 26 had run): the target halves name
// the source book's category, which the target book cannot hold under a global key.
TEST(Migrations, CrossBookTargetsOfAVersion26DatabaseGetMirroredCategories) {
    // The database starts at version 26, so 27 to 32 run. All three targets use A's cat-a, and no
    // book has an exchange category.
    test::TempDir home;
    const std::string c = kMetaCols;
    const std::string m = kMeta;
    {
        auto old = openAt(home.path(), 26);
        exec(*old, "INSERT INTO currency (code, name, symbol, " + c +
                       ") VALUES ('RUB', 'Рубль', '₽', " + m + ")");
        for (const char* b : {"A", "B", "C"}) {
            exec(*old, "INSERT INTO book (id, name, kind, default_currency, " + c + ") VALUES ('" +
                           std::string(b) + "', 'Книга', 'personal', 'RUB', " + m + ")");
            exec(*old, "INSERT INTO account (id, book_id, name, kind, currency, " + c +
                           ") VALUES ('acc" + std::string(b) + "', '" + b +
                           "', 'Счёт', 'cash', 'RUB', " + m + ")");
        }
        exec(*old, "INSERT INTO category (id, book_id, name, kind, icon, color, sort_order, " + c +
                       ") VALUES ('cat-a', 'A', 'Подарки', 'expense', 'gift', 'pink', 9, " + m +
                       ")");
        int n = 0;
        // Two links point into B and one into C, so B needs one mirror for two operations.
        for (const char* target : {"B", "B", "C"}) {
            const std::string i = std::to_string(n++);
            exec(*old,
                 "INSERT INTO \"transaction\" (id, book_id, account_id, category_id, kind, "
                 "amount_minor, "
                 "currency, occurred_at, " +
                     c + ") VALUES ('src" + i +
                     "', 'A', 'accA', 'cat-a', "
                     "'expense', -10, 'RUB', 1, " +
                     m + ")");
            exec(*old,
                 "INSERT INTO \"transaction\" (id, book_id, account_id, category_id, kind, "
                 "amount_minor, "
                 "currency, occurred_at, " +
                     c + ") VALUES ('tgt" + i + "', '" + target + "', 'acc" + target +
                     "', 'cat-a', 'income', 10, 'RUB', 1, " + m + ")");
            exec(*old,
                 "INSERT INTO cross_book_transfer_link (id, source_book_id, source_transaction_id, "
                 "target_book_id, target_transaction_id, " +
                     c + ") VALUES ('l" + i + "', 'A', 'src" + i + "', '" + target + "', 'tgt" + i +
                     "', " + m + ")");
        }
        old->close();
    }
    auto bridge = openAt(home.path());
    auto copies =
        rows(*bridge,
             "SELECT book_id, name, kind, icon, color, sort_order, parent_id FROM category "
             "WHERE id = 'cat-a' ORDER BY book_id");
    // One cat-a per book: A's own plus one copy each for B and C. ORDER BY book_id puts A's row
    // first, so the loop checks rows 1 and 2.
    ASSERT_EQ(copies.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(host::asText(copies.rows[i][0]), i == 1 ? "B" : "C");
        EXPECT_EQ(host::asText(copies.rows[i][1]), "Подарки");
        EXPECT_EQ(host::asText(copies.rows[i][3]), "gift");
        EXPECT_EQ(host::asText(copies.rows[i][4]), "pink");
        // The copies keep name, icon and colour, but take sort order 0 and no parent.
        EXPECT_EQ(host::asInt(copies.rows[i][5]), 0);
        EXPECT_TRUE(host::isNull(copies.rows[i][6]));
    }
    // All six operations still name cat-a; each now finds it in its own book.
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM \"transaction\" WHERE category_id = 'cat-a'"),
              6);
    // Mirroring logs nothing, so the log stays empty.
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM sync_event"), 0);
    EXPECT_EQ(foreignKeyProblems(*bridge), "");
}

}  // namespace
}  // namespace zorvik::db::schematest
