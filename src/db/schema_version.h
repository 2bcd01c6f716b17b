// The check made right after the database is loaded: the schema version recorded in
// `app_setting` must be the one this program was built for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "host/sql_bridge.h"

namespace zorvik::db {

// A database whose recorded schema version differs from kSchemaVersion.
class SchemaVersionError : public Error {
  public:
    SchemaVersionError(const std::string& message, std::int64_t stored, std::int64_t expected)
        : Error(message), stored_(stored), expected_(expected) {}
    const char* name() const noexcept override { return "SchemaVersionError"; }
    std::int64_t stored() const noexcept { return stored_; }
    std::int64_t expected() const noexcept { return expected_; }

  private:
    std::int64_t stored_;
    std::int64_t expected_;
};

// Older than this program: migrations have not run.
class SchemaBehindError : public SchemaVersionError {
  public:
    SchemaBehindError(std::int64_t stored, std::int64_t expected);
    const char* name() const noexcept override { return "SchemaBehindError"; }
};

// Written by a newer program.
class SchemaAheadError : public SchemaVersionError {
  public:
    SchemaAheadError(std::int64_t stored, std::int64_t expected);
    const char* name() const noexcept override { return "SchemaAheadError"; }
};

// The decimal integer of a stored `schema_version` text; nullopt for anything else
// (empty, signs other than a leading '-', spaces, letters, out of range).
std::optional<std::int64_t> parseSchemaVersion(const std::string& text);

// The recorded version of the loaded database `db`; nullopt when the row is missing,
// its value is not text, does not parse, or cannot be read at all.
std::optional<std::int64_t> readSchemaVersion(host::SqlBridge& bridge, const std::string& db);

// Throws SchemaBehindError / SchemaAheadError when `stored` is not `expected`;
// an unknown version (nullopt) passes.
void checkSchemaVersion(std::optional<std::int64_t> stored, std::int64_t expected);

// The start-up check on the loaded database `db` against kSchemaVersion.
void checkSchemaVersion(host::SqlBridge& bridge, const std::string& db);

}  // namespace zorvik::db
