// The schema that the 32 migrations produce: compared with the checked-in expected
// schema, and its constraints, keys and triggers exercised in the database itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "base/hash.h"
#include "db/schema_test_support.h"
#include "support/test_support.h"

namespace zorvik::db::schematest {
namespace {

namespace fs = std::filesystem;
using host::SqlValue;

// Regenerate after an intended schema change (a new migration):
//   ZORVIK_UPDATE_SCHEMA=1 build-<dir>/tests/db_tests --gtest_filter='ExpectedSchema.*'
// and review the diff of tests/fixtures/expected_schema.sql like any other change.
const fs::path kExpectedSchema = test::fixturesDir() / "expected_schema.sql";

// Drops leading and trailing whitespace and turns each run of spaces, tabs and line breaks into
// one space, so each CREATE text becomes one line. For example, "  CREATE\n\tTABLE  t " gives
// "CREATE TABLE t". The empty-output check drops the leading run, and a pending space is written
// only before a following character, so a trailing run vanishes.
std::string collapseWhitespace(const std::string& sql) {
    std::string out;
    bool space = false;
    for (char c : sql) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            space = true;
            continue;
        }
        if (space && !out.empty()) {
            out.push_back(' ');
        }
        space = false;
        out.push_back(c);
    }
    return out;
}

// "type name" -> normalised CREATE text, for every object of sqlite_master that has one
// (automatic indexes of PRIMARY KEY and UNIQUE constraints have none; they follow from the
// table text). The local layer (`local_…`) is this computer's own and versioned apart.
std::map<std::string, std::string> actualSchema(host::SqlBridge& b) {
    std::map<std::string, std::string> out;
    // The escaped underscore keeps LIKE from treating it as any single character, so only names
    // that start with the literal "local_" are left out.
    auto rs = rows(b,
                   "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT "
                   "LIKE 'local\\_%' ESCAPE '\\'");
    for (const auto& row : rs.rows) {
        // The key is type, a space, then name, for example "table account". std::map keeps keys
        // sorted, which gives the fixture its type-then-name order. The appended ";" is part of
        // the text that is compared.
        out[host::asText(row[0]) + " " + host::asText(row[1])] =
            collapseWhitespace(host::asText(row[2])) + ";";
    }
    return out;
}

// Every header line starts with "-- " and the first entry opens with a blank line; readSchema
// treats everything before that first blank line as header.
const char* const kSchemaHeader =
    "-- The schema of a fresh zorvik database: every object of sqlite_master that has SQL\n"
    "-- text, whitespace collapsed, sorted by type and name. tests/db/schema_test.cpp compares\n"
    "-- it with what the migrations produce. After an intended change regenerate it with\n"
    "--   ZORVIK_UPDATE_SCHEMA=1 <build>/tests/db_tests --gtest_filter='ExpectedSchema.*'\n";

// Each entry is written as a blank line, a "-- key" line and one line of SQL. This relies on
// collapseWhitespace having removed every line break. Binary mode keeps "\n" endings on every
// platform, and trunc replaces the old file whole.
void writeSchema(const std::map<std::string, std::string>& schema) {
    std::ofstream out(kExpectedSchema, std::ios::binary | std::ios::trunc);
    out << kSchemaHeader;
    for (const auto& [key, sql] : schema) {
        out << "\n-- " << key << "\n" << sql << "\n";
    }
}

// Parses the format writeSchema produces. Lines before the first blank line are skipped as header.
// After that, a "-- " line sets the key and the next other line becomes its SQL. A SQL line with
// no pending key is ignored, and a file that cannot be opened yields an empty map because the
// first getline fails.
std::map<std::string, std::string> readSchema() {
    std::map<std::string, std::string> out;
    std::ifstream in(kExpectedSchema, std::ios::binary);
    std::string line, key;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty()) {
            header = false;
            continue;
        }
        if (header) {
            continue;
        }
        if (line.rfind("-- ", 0) == 0) {
            key = line.substr(3);
        } else if (!key.empty()) {
            out[key] = line;
            key.clear();
        }
    }
    return out;
}

// Advances to the first index where the texts differ or the shorter one ends, then shows up to 140
// characters of each, starting 60 before that index. A difference at character 200 prints both
// from character 140; one at character 30 prints both from 0. from never exceeds either length, so
// substr does not throw.
std::string whereTheyDiffer(const std::string& expected, const std::string& actual) {
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
        ++i;
    }
    const std::size_t from = i > 60 ? i - 60 : 0;
    return "    first difference at character " + std::to_string(i) + "\n" + "    expected …" +
           expected.substr(from, 140) + "\n" + "    actual   …" + actual.substr(from, 140) + "\n";
}

// Migrates a fresh database and compares every normalised object with the fixture. All differences
// are gathered into one report, so a single run shows every missing, changed and extra object.
TEST(ExpectedSchema, FreshDatabaseMatchesTheCheckedInSchema) {
    test::TempDir home;
    auto bridge = openAt(home.path());
    const auto actual = actualSchema(*bridge);

    // Only a value starting with '1' rewrites the fixture. The test then skips, so it never
    // compares against a file it has just written.
    if (const char* update = std::getenv("ZORVIK_UPDATE_SCHEMA"); update && *update == '1') {
        writeSchema(actual);
        GTEST_SKIP() << "wrote " << kExpectedSchema;
    }
    ASSERT_TRUE(fs::exists(kExpectedSchema))
        << kExpectedSchema << " is missing; create it with ZORVIK_UPDATE_SCHEMA=1";
    const auto expected = readSchema();

    std::string report;
    // Objects in the fixture but not in the database are marked "-". Changed texts are marked "~"
    // with where they first differ, and the second loop marks objects only the database has with
    // "+".
    for (const auto& [key, sql] : expected) {
        auto it = actual.find(key);
        if (it == actual.end()) {
            report += "- missing " + key + "\n    expected " + sql + "\n";
        } else if (it->second != sql) {
            report += "~ changed " + key + "\n" + whereTheyDiffer(sql, it->second);
        }
    }
    for (const auto& [key, sql] : actual) {
        if (!expected.count(key)) {
            report += "+ unexpected " + key + "\n    actual " + sql + "\n";
        }
    }
    EXPECT_TRUE(report.empty())
        << "The migrated schema differs from " << kExpectedSchema << ":\n"
        << report
        << "If the change is intended, regenerate the file with ZORVIK_UPDATE_SCHEMA=1 and "
           "review its diff.";
}

// A fresh database holds exactly one setting, schema_version 32, and one bookkeeping row per
// migration. Each row records the migration's number, its description, a success flag of 1, the
// SHA-384 digest of its SQL and a non-negative execution time.
TEST(FreshDatabase, HoldsTheVersionAndTheBookkeepingOfAllMigrationsAndNothingElse) {
    test::TempDir home;
    auto bridge = openAt(home.path());

    auto settings = rows(*bridge, "SELECT key, value FROM app_setting");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(host::asText(settings.rows[0][0]), "schema_version");
    EXPECT_EQ(host::asText(settings.rows[0][1]), "32");

    const auto& migrations = zorvikMigrations();
    auto applied = rows(*bridge,
                        "SELECT version, description, success, checksum, execution_time "
                        "FROM _applied_migrations ORDER BY version");
    // Rows are ordered by version, so row i belongs to version i + 1 and is compared with
    // zorvikMigrations()[i].
    ASSERT_EQ(applied.size(), 32u);
    for (std::size_t i = 0; i < applied.size(); ++i) {
        const auto& row = applied.rows[i];
        SCOPED_TRACE("migration " + std::to_string(i + 1));
        EXPECT_EQ(host::asInt(row[0]), static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(host::asText(row[1]), migrations[i].description);
        EXPECT_EQ(host::asInt(row[2]), 1);
        const auto digest = sha384(migrations[i].sql);
        // The stored checksum must come back as a blob equal byte for byte to the digest of the
        // migration's current SQL text.
        EXPECT_EQ(std::get<host::Blob>(row[3]), host::Blob(digest.begin(), digest.end()));
        EXPECT_GE(host::asInt(row[4]), 0);
    }

    // After all migrations, no row breaks a foreign key and the integrity check reports "ok".
    EXPECT_EQ(foreignKeyProblems(*bridge), "");
    EXPECT_EQ(integrity(*bridge), "ok");
    // Migrations switch enforcement off for themselves only.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(host::asInt(scalar(*bridge, "PRAGMA foreign_keys")), 1);
    }
    // The planner statistics of migrations 5, 6 and 24 are there.
    EXPECT_EQ(count(*bridge, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"), 1);
}

// One database with two books (personal and business), an account in each and a
// category, on which the checks of the ledger schema are tried one after another.
class LedgerSchema : public ::testing::Test {
  protected:
    // Seeds the RUB currency and two books: personal bp, and business bb with an INN, tax regime
    // and VAT. It then adds one cash account per book, acc-bp and acc-bb, and category cat-food in
    // bp. Each row is inserted after the rows whose ids it names.
    void SetUp() override {
        bridge_ = openAt(home_.path());
        run("INSERT INTO currency (code, name, symbol, " + meta() +
            ") VALUES ('RUB', 'Рубль', '₽', " + std::string(kMeta) + ")");
        run("INSERT INTO book (id, name, kind, default_currency, " + meta() +
            ") VALUES ('bp', 'Личная', 'personal', 'RUB', " + kMeta + ")");
        run("INSERT INTO book (id, name, kind, default_currency, inn, tax_regime, vat_enabled, " +
            meta() + ") VALUES ('bb', 'ИП', 'business', 'RUB', '500100732259', 'usn_income', 1, " +
            kMeta + ")");
        for (const char* b : {"bp", "bb"}) {
            run("INSERT INTO account (id, book_id, name, kind, currency, " + meta() +
                ") VALUES ('acc-" + b + "', '" + b + "', 'Наличные', 'cash', 'RUB', " + kMeta +
                ")");
        }
        run("INSERT INTO category (id, book_id, name, kind, " + meta() +
            ") VALUES ('cat-food', 'bp', 'Еда', 'expense', " + kMeta + ")");
    }

    // kMetaCols is the list of shared metadata columns and kMeta their matching values; both are
    // appended at the end of each INSERT.
    static std::string meta() { return kMetaCols; }
    void run(const std::string& sql) { exec(*bridge_, sql); }
    // Builds, without running it, an INSERT for a transaction in the given book, on account
    // acc-<book>, with occurred_at 5. category and link are SQL fragments, so callers pass "NULL"
    // or a quoted id such as "'tl'". The table name is quoted because transaction is an SQL
    // keyword.
    std::string tx(const std::string& id, const std::string& book, const std::string& kind,
                   const std::string& amount, const std::string& category = "NULL",
                   const std::string& link = "NULL") {
        return "INSERT INTO \"transaction\" (id, book_id, account_id, category_id, kind, "
               "amount_minor, currency, occurred_at, transfer_link_id, " +
               meta() + ") VALUES ('" + id + "', '" + book + "', 'acc-" + book + "', " + category +
               ", '" + kind + "', " + amount + ", 'RUB', 5, " + link + ", " + kMeta + ")";
    }
    // Sets the metadata columns itself, with created_at and updated_at 1, so that deleted_at can
    // be chosen. A non-NULL deletedAt inserts an already deleted counterparty into bp.
    std::string counterparty(const std::string& id, const std::string& name,
                             const std::string& deletedAt = "NULL") {
        return "INSERT INTO counterparty (id, book_id, name, created_at, updated_at, deleted_at, "
               "hlc, "
               "device_id) VALUES ('" +
               id + "', 'bp', '" + name + "', 1, 1, " + deletedAt + ", 'h', 'd')";
    }

    test::TempDir home_;
    std::unique_ptr<host::SqlBridge> bridge_;
};

// The steps run in order on one database, and later ones depend on earlier ones. t3 needs link tl
// from the step before it, and the category steps reuse cat-food and cat-cafe. cp2 clashes with
// cp1, the tag steps clash likewise, and bm2 clashes with bm1.
TEST_F(LedgerSchema, RefusesWhatTheSchemaForbidsAndAcceptsItsNeighbours) {
    struct Step {
        const char* what;
        std::string sql;
        const char* failure;  // part of the expected error text; nullptr: must succeed
    };
    // Holds kMeta as a std::string so it can be joined with + to the literal pieces of each step.
    const std::string m = kMeta;
    const std::vector<Step> steps = {
        {"personal book with an inn",
         "INSERT INTO book (id, name, kind, default_currency, inn, " + meta() +
             ") VALUES ('b1', 'x', 'personal', 'RUB', '7707083893', " + m + ")",
         "chk_book_business_passport"},
        {"personal book with VAT",
         "INSERT INTO book (id, name, kind, default_currency, vat_enabled, " + meta() +
             ") VALUES ('b2', 'x', 'personal', 'RUB', 1, " + m + ")",
         "chk_book_business_passport"},
        {"personal book with a main account",
         "INSERT INTO book (id, name, kind, default_currency, main_account_id, " + meta() +
             ") VALUES ('b3', 'x', 'personal', 'RUB', 'acc-bp', " + m + ")",
         "chk_book_business_passport"},
        {"a personal book may not be given a passport later",
         "UPDATE book SET legal_name = 'ООО' WHERE id = 'bp'", "chk_book_business_passport"},
        {"business book with a main account",
         "UPDATE book SET main_account_id = 'acc-bb' WHERE id = 'bb'", nullptr},
        {"unknown tax regime", "UPDATE book SET tax_regime = 'usn' WHERE id = 'bb'",
         "CHECK constraint failed"},
        {"unknown book kind", "UPDATE book SET kind = 'shared' WHERE id = 'bp'",
         "CHECK constraint failed"},

        {"transfer without a link", tx("t1", "bp", "transfer", "-100"), "chk_tx_transfer_link"},
        {"expense with a transfer link",
         "INSERT INTO transfer_link (id, book_id, source_transaction_id, target_transaction_id, " +
             meta() + ") VALUES ('tl', 'bp', 'x', 'y', " + m + ")",
         nullptr},
        {"expense carrying the link", tx("t2", "bp", "expense", "-100", "NULL", "'tl'"),
         "chk_tx_transfer_link"},
        {"transfer with its link", tx("t3", "bp", "transfer", "-100", "NULL", "'tl'"), nullptr},
        {"amount zero", tx("t4", "bp", "expense", "0"), "chk_tx_amount_nonzero"},
        {"category of its own book", tx("t5", "bp", "expense", "-1", "'cat-food'"), nullptr},
        {"category of another book", tx("t6", "bb", "expense", "-1", "'cat-food'"),
         "FOREIGN KEY constraint failed"},
        {"no category", tx("t7", "bb", "income", "1"), nullptr},
        {"category deleted while an operation uses it",
         "DELETE FROM category WHERE book_id = 'bp' AND id = 'cat-food'",
         "FOREIGN KEY constraint failed"},

        {"the same category id in another book",
         "INSERT INTO category (id, book_id, name, kind, " + meta() +
             ") VALUES ('cat-food', 'bb', 'Еда', 'expense', " + m + ")",
         nullptr},
        {"the same category id twice in one book",
         "INSERT INTO category (id, book_id, name, kind, " + meta() +
             ") VALUES ('cat-food', 'bb', 'Еда 2', 'expense', " + m + ")",
         "UNIQUE constraint failed"},
        {"parent in the same book",
         "INSERT INTO category (id, book_id, parent_id, name, kind, " + meta() +
             ") VALUES ('cat-cafe', 'bp', 'cat-food', 'Кафе', 'expense', " + m + ")",
         nullptr},
        {"parent only in another book",
         "INSERT INTO category (id, book_id, parent_id, name, kind, " + meta() +
             ") VALUES ('cat-x', 'bb', 'cat-cafe', 'X', 'expense', " + m + ")",
         "FOREIGN KEY constraint failed"},

        {"counterparty", counterparty("cp1", "Acme Shop"), nullptr},
        {"same name in other Latin case", counterparty("cp2", "ACME shop"),
         "UNIQUE constraint failed"},
        {"Cyrillic name", counterparty("cp3", "Магазин"), nullptr},
        {"same Cyrillic name in other case", counterparty("cp4", "МАГАЗИН"), nullptr},
        {"a deleted namesake does not count", counterparty("cp5", "acme shop", "9"), nullptr},
        {"unknown register status",
         "UPDATE counterparty SET egrul_status = 'closed' WHERE id = 'cp1'",
         "CHECK constraint failed"},
        {"unknown legal form", "UPDATE counterparty SET legal_form = 'llc' WHERE id = 'cp1'",
         "CHECK constraint failed"},
        {"tag",
         "INSERT INTO tag (id, book_id, name, " + meta() + ") VALUES ('tg1', 'bp', 'Trip', " + m +
             ")",
         nullptr},
        {"tag in other Latin case",
         "INSERT INTO tag (id, book_id, name, " + meta() + ") VALUES ('tg2', 'bp', 'TRIP', " + m +
             ")",
         "UNIQUE constraint failed"},

        {"cashback by category",
         "INSERT INTO cashback_rule (id, book_id, account_id, category, pct, "
         "period_kind, " +
             meta() +
             ") VALUES ('cr1', 'bp', 'acc-bp', 'АЗС', 5, "
             "'permanent', " +
             m + ")",
         nullptr},
        {"cashback by counterparty",
         "INSERT INTO cashback_rule (id, book_id, account_id, counterparty_id, "
         "pct, period_kind, " +
             meta() +
             ") VALUES ('cr2', 'bp', 'acc-bp', "
             "'cp1', 3, 'month', " +
             m + ")",
         nullptr},
        {"cashback with both",
         "INSERT INTO cashback_rule (id, book_id, account_id, category, "
         "counterparty_id, pct, period_kind, " +
             meta() +
             ") VALUES ('cr3', 'bp', "
             "'acc-bp', 'АЗС', 'cp1', 3, 'month', " +
             m + ")",
         "chk_cashback_rule_target"},
        {"cashback with neither",
         "INSERT INTO cashback_rule (id, book_id, account_id, pct, period_kind, " + meta() +
             ") VALUES ('cr4', 'bp', 'acc-bp', 3, 'month', " + m + ")",
         "chk_cashback_rule_target"},
        {"cashback above 100 %", "UPDATE cashback_rule SET pct = 100.5 WHERE id = 'cr1'",
         "chk_cashback_rule_pct"},
        {"cashback 'until' without a date",
         "UPDATE cashback_rule SET period_kind = 'until' WHERE id = 'cr1'",
         "chk_cashback_rule_period_until"},

        {"plan link of zero",
         "INSERT INTO planned_transaction_link (id, planned_transaction_id, "
         "actual_transaction_id, amount_minor, " +
             meta() +
             ") VALUES ('pl', 't5', "
             "'t7', 0, " +
             m + ")",
         "chk_plan_link_amount_positive"},
        {"cross-book link within one book",
         "INSERT INTO cross_book_transfer_link (id, source_book_id, source_transaction_id, "
         "target_book_id, target_transaction_id, " +
             meta() +
             ") VALUES ('cb1', 'bp', 't5', 'bp', "
             "'t7', " +
             m + ")",
         "chk_cb_link_books_distinct"},
        {"cross-book link whose other half has not arrived",
         "INSERT INTO cross_book_transfer_link (id, source_book_id, source_transaction_id, "
         "target_book_id, target_transaction_id, " +
             meta() +
             ") VALUES ('cb2', 'bp', 't5', "
             "'book-elsewhere', 'tx-elsewhere', " +
             m + ")",
         nullptr},
        {"membership of a member this device does not know",
         "INSERT INTO book_membership (id, book_id, member_id, role, joined_at, " + meta() +
             ") VALUES ('bm1', 'bp', 'member-elsewhere', 'editor', 1, " + m + ")",
         nullptr},
        {"two live memberships of one member",
         "INSERT INTO book_membership (id, book_id, member_id, role, joined_at, " + meta() +
             ") VALUES ('bm2', 'bp', 'member-elsewhere', 'viewer', 1, " + m + ")",
         "UNIQUE constraint failed"},
    };
    // A step without a fragment must give an empty error. Otherwise the fragment, usually a
    // constraint name, must appear in the error text, so a failure for some other reason does not
    // pass.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string error = failureOf(*bridge_, step.sql);
        if (step.failure == nullptr) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(step.failure), std::string::npos) << "error: " << error;
        }
    }
    // Checks the whole database once all steps are done, so accepted rows left no reference
    // dangling.
    EXPECT_EQ(foreignKeyProblems(*bridge_), "");
}

// Russian capitals including Ё, and Latin capitals, fold to lower case. Digits, punctuation, № and
// letters with a diaeresis such as Ä stay unchanged.
TEST_F(LedgerSchema, NormColumnsFoldRussianAndLatinCapitalsAndNothingElse) {
    // Every capital of the Russian alphabet, Ё included, Latin capitals, and what must stay.
    const std::string name =
        "ЁЛКА Ёж АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ HELLO World 42-7, №5 ÄÖ (ok)!";
    const std::string norm =
        "ёлка ёж абвгдежзийклмнопрстуфхцчшщъыьэюя hello world 42-7, №5 ÄÖ (ok)!";

    run(counterparty("cp", "Старое имя"));
    exec(*bridge_, "UPDATE counterparty SET name = ? WHERE id = 'cp'", {SqlValue{name}});
    EXPECT_EQ(text(*bridge_, "SELECT name_norm FROM counterparty WHERE id = 'cp'"), norm);
    // The triggers maintain only the norm: updated_at stays what the writer set.
    EXPECT_EQ(count(*bridge_, "SELECT updated_at FROM counterparty WHERE id = 'cp'"), 1);

    exec(*bridge_,
         "INSERT INTO category (id, book_id, name, kind, " + meta() +
             ") VALUES ('c2', 'bp', ?, "
             "'expense', " +
             kMeta + ")",
         {SqlValue{name}});
    EXPECT_EQ(text(*bridge_, "SELECT name_norm FROM category WHERE id = 'c2'"), norm);
    // The norm follows a later rename as well: ЯНВАРЬ gives январь.
    exec(*bridge_, "UPDATE category SET name = 'ЯНВАРЬ' WHERE id = 'c2'");
    EXPECT_EQ(text(*bridge_, "SELECT name_norm FROM category WHERE id = 'c2'"), "январь");

    // A transaction inserted without a description has a NULL norm. Clearing the description makes
    // the norm NULL again, not an empty string.
    run(tx("t", "bp", "expense", "-1"));
    EXPECT_TRUE(host::isNull(
        scalar(*bridge_, "SELECT description_norm FROM \"transaction\" WHERE id = 't'")));
    exec(*bridge_, "UPDATE \"transaction\" SET description = ? WHERE id = 't'", {SqlValue{name}});
    EXPECT_EQ(text(*bridge_, "SELECT description_norm FROM \"transaction\" WHERE id = 't'"), norm);
    exec(*bridge_, "UPDATE \"transaction\" SET description = NULL WHERE id = 't'");
    EXPECT_TRUE(host::isNull(
        scalar(*bridge_, "SELECT description_norm FROM \"transaction\" WHERE id = 't'")));
    // An update of other columns leaves the norm alone.
    exec(*bridge_, "UPDATE counterparty SET name_norm = 'stale' WHERE id = 'cp'");
    exec(*bridge_, "UPDATE counterparty SET note = 'x' WHERE id = 'cp'");
    // The norm set directly to "stale" survives an update of note alone, so the norm is recomputed
    // only when the name changes.
    EXPECT_EQ(text(*bridge_, "SELECT name_norm FROM counterparty WHERE id = 'cp'"), "stale");
}

// Deleting book bb takes its sync events, sync cursors and accounts with it. Its dead letter is
// kept, so the record of a failed event outlives the book.
TEST_F(LedgerSchema, HardDeleteOfABookTakesItsLogAndCursorsButLeavesDeadLetters) {
    run("INSERT INTO sync_event (id, book_id, seq, table_name, row_id, op, payload, hlc, "
        "device_id, "
        "created_at) VALUES ('e1', 'bb', 1, 'book', 'bb', 'insert', '{}', 'h', 'd', 1)");
    run("INSERT INTO sync_cursor (id, book_id, remote_device_id, last_seen_seq, last_seen_at) "
        "VALUES ('sc1', 'bb', 'dev-b', 3, 1)");
    // A second cursor for the same book and remote device is refused even with a later seq, so
    // each such pair has exactly one cursor.
    EXPECT_NE(failureOf(*bridge_,
                        "INSERT INTO sync_cursor (id, book_id, remote_device_id, "
                        "last_seen_seq, last_seen_at) VALUES ('sc2', 'bb', 'dev-b', 4, 2)")
                  .find("UNIQUE constraint failed"),
              std::string::npos);
    run("INSERT INTO sync_dead_letter (id, book_id, seq, table_name, row_id, op, error, "
        "created_at) "
        "VALUES ('dl1', 'bb', 7, 'transaction', 'x', 'insert', 'boom', 1)");

    run("DELETE FROM book WHERE id = 'bb'");
    EXPECT_EQ(count(*bridge_, "SELECT count(*) FROM sync_event"), 0);
    EXPECT_EQ(count(*bridge_, "SELECT count(*) FROM sync_cursor"), 0);
    EXPECT_EQ(count(*bridge_, "SELECT count(*) FROM account WHERE book_id = 'bb'"), 0);
    EXPECT_EQ(count(*bridge_, "SELECT count(*) FROM sync_dead_letter"), 1);
}

}  // namespace
}  // namespace zorvik::db::schematest
