// The start-up schema version check: what counts as a version, and the two refusals.
#include <gtest/gtest.h>

#include "db/schema_test_support.h"
#include "db/schema_version.h"

namespace zorvik::db::schematest {
namespace {

using host::SqlValue;

// Only a plain run of digits, with an optional leading minus, counts as a version. Leading zeros
// are accepted ("0033" gives 33). Surrounding spaces, a plus sign, a decimal point, trailing
// letters and a value beyond int64 all give nullopt rather than a partial or clamped number.
TEST(SchemaVersion, OnlyAPlainDecimalIntegerIsAVersion) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"32", 32},
        {"0", 0},
        {"-1", -1},
        {"0033", 33},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {" 32", std::nullopt},
        {"32 ", std::nullopt},
        {"+32", std::nullopt},
        {"3.2", std::nullopt},
        {"32abc", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseSchemaVersion(text), expected) << '"' << text << '"';
    }
}

// A missing version (nullopt) passes just like an equal one. A lower stored version throws
// SchemaBehindError and a higher one throws SchemaAheadError, each carrying both numbers and a
// fixed message.
TEST(SchemaVersion, BehindAndAheadAreRefusedWithTheirVersions) {
    EXPECT_NO_THROW(checkSchemaVersion(std::optional<std::int64_t>{32}, 32));
    EXPECT_NO_THROW(checkSchemaVersion(std::nullopt, 32));
    try {
        checkSchemaVersion(std::optional<std::int64_t>{31}, 32);
        // Reached only if the call returned. An exception of another type escapes the catch and
        // fails the test as well.
        FAIL() << "no error";
    } catch (const SchemaBehindError& e) {
        EXPECT_STREQ(e.what(), "schema_version 31 < ожидаемой 32: миграции не применены");
        EXPECT_STREQ(e.name(), "SchemaBehindError");
        EXPECT_EQ(e.stored(), 31);
        EXPECT_EQ(e.expected(), 32);
    }
    try {
        checkSchemaVersion(std::optional<std::int64_t>{33}, 32);
        FAIL() << "no error";
    } catch (const SchemaAheadError& e) {
        EXPECT_STREQ(e.what(), "schema_version 33 > поддерживаемой 32: база от более новой версии");
        EXPECT_STREQ(e.name(), "SchemaAheadError");
        EXPECT_EQ(e.stored(), 33);
        EXPECT_EQ(e.expected(), 32);
    }
}

// The bridge overload reads the schema_version row of app_setting. It throws only when that value
// is text that parses and differs from the expected version; a blob, unparsable text or a missing
// row all pass.
TEST(SchemaVersion, CheckReadsTheLoadedDatabaseAndSkipsWhatItCannotRead) {
    test::TempDir home;
    auto bridge = openAt(home.path());
    EXPECT_NO_THROW(checkSchemaVersion(*bridge, kUrl));

    auto setVersion = [&](const SqlValue& value) {
        exec(*bridge, "UPDATE app_setting SET value = ? WHERE key = 'schema_version'", {value});
    };
    setVersion(SqlValue{std::string("31")});
    EXPECT_THROW(checkSchemaVersion(*bridge, kUrl), SchemaBehindError);
    setVersion(SqlValue{std::string("40")});
    EXPECT_THROW(checkSchemaVersion(*bridge, kUrl), SchemaAheadError);
    // Not text (the column's TEXT affinity would turn a number into text; a blob stays).
    setVersion(SqlValue{host::Blob{'3', '1'}});
    EXPECT_EQ(readSchemaVersion(*bridge, kUrl), std::nullopt);
    EXPECT_NO_THROW(checkSchemaVersion(*bridge, kUrl));
    setVersion(SqlValue{std::string("abc")});
    EXPECT_NO_THROW(checkSchemaVersion(*bridge, kUrl));
    exec(*bridge, "DELETE FROM app_setting WHERE key = 'schema_version'");
    EXPECT_NO_THROW(checkSchemaVersion(*bridge, kUrl));
    // A database that cannot be read at all is left to the next statement to report.
    bridge->close();
    EXPECT_EQ(readSchemaVersion(*bridge, kUrl), std::nullopt);
}

}  // namespace
}  // namespace zorvik::db::schematest
