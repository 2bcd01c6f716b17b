/*
 * Reads the schema version recorded in `app_setting` through the host SQL bridge, parses it as a
 * base-10 integer and compares it with the version this build expects. readSchemaVersion returns
 * nullopt when the select throws a std::exception, when there is no row, when the value is not
 * text, and when the text does not parse. checkSchemaVersion lets nullopt pass, so a start is
 * stopped only by a readable number that differs from the expected one.
 */
#include "db/schema_version.h"

#include <fmt/format.h>

#include <charconv>

#include "db/migrations.h"

namespace zorvik::db {

SchemaBehindError::SchemaBehindError(std::int64_t stored, std::int64_t expected)
    : SchemaVersionError(
          fmt::format("schema_version {} < ожидаемой {}: миграции не применены", stored, expected),
          stored, expected) {}

SchemaAheadError::SchemaAheadError(std::int64_t stored, std::int64_t expected)
    : SchemaVersionError(fmt::format("schema_version {} > поддерживаемой {}: база от более новой "
                                     "версии",
                                     stored, expected),
                         stored, expected) {}

std::optional<std::int64_t> parseSchemaVersion(const std::string& text) {
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value, 10);
    // from_chars accepts a leading '-' but no '+' or whitespace, so "-3" gives -3 while " 3"
    // fails; the end != last test rejects trailing text such as "3x", and a value beyond int64
    // fails with result_out_of_range.
    if (ec != std::errc{} || end != last || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> readSchemaVersion(host::SqlBridge& bridge, const std::string& db) {
    host::ResultSet rs;
    try {
        rs = bridge.select(db, "SELECT value FROM app_setting WHERE key = ?",
                           {host::SqlValue{std::string("schema_version")}});
    } catch (const std::exception&) {
        // An unreadable version must not stop the start: the migrator has already run.
        return std::nullopt;
    }
    if (rs.empty()) {
        return std::nullopt;
    }
    // Only the first column of the first row is read; an integer or null value gives nullopt and
    // is never converted to text.
    const auto* text = std::get_if<std::string>(&rs.rows.front().front());
    if (text == nullptr) {
        return std::nullopt;
    }
    return parseSchemaVersion(*text);
}

void checkSchemaVersion(std::optional<std::int64_t> stored, std::int64_t expected) {
    if (!stored) {
        return;
    }
    // Example: with 9 expected, a stored 7 throws SchemaBehindError, a stored 10 throws
    // SchemaAheadError, and 9 returns normally.
    if (*stored < expected) {
        throw SchemaBehindError(*stored, expected);
    }
    if (*stored > expected) {
        throw SchemaAheadError(*stored, expected);
    }
}

void checkSchemaVersion(host::SqlBridge& bridge, const std::string& db) {
    checkSchemaVersion(readSchemaVersion(bridge, db), kSchemaVersion);
}

}  // namespace zorvik::db
