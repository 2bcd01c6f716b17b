// Values that cross the SQL bridge: null, 64-bit integer, real, text, blob.
// Integers bind as INTEGER so that int64 amounts and ids stay exact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.h"

namespace zorvik::host {

using Blob = std::vector<std::uint8_t>;
using SqlNull = std::monostate;
using SqlValue = std::variant<SqlNull, std::int64_t, double, std::string, Blob>;
using SqlValues = std::vector<SqlValue>;

inline bool isNull(const SqlValue& v) {
    return std::holds_alternative<SqlNull>(v);
}

// Result of one `execute`.
struct ExecResult {
    std::int64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

// Rows of one `select`. Column names are unique: a later column of the same name
// overwrites the earlier one's value and keeps the earlier position.
struct ResultSet {
    std::vector<std::string> columns;
    std::vector<SqlValues> rows;

    bool empty() const { return rows.empty(); }
    std::size_t size() const { return rows.size(); }
    // Index of a column by name; throws zorvik::Error when absent.
    std::size_t column(std::string_view name) const;
    const SqlValue& at(std::size_t row, std::string_view name) const;
};

// One statement of an atomic batch.
struct BatchStatement {
    std::string query;
    SqlValues values;
    // A guard is a query that finds why the batch must not be written: when it gives a
    // row, the batch is rolled back and SqlGuardRefusal carries that row's first column.
    // It runs under the batch's write lock, so what it reads cannot change before COMMIT.
    bool guard = false;
};

// JSON <-> SQL value rules of the host commands.
// Binding: null -> NULL; integer -> INTEGER; fraction -> REAL; string -> TEXT;
// true/false, arrays and objects -> TEXT holding their JSON text.
SqlValue sqlValueFromJson(const Json& value);
SqlValues sqlValuesFromJson(const Json& values);  // throws zorvik::Error unless an array
// Decoding: REAL not-a-number and infinities become null; a BLOB becomes an array of bytes.
Json sqlValueToJson(const SqlValue& value);
Json resultSetToJson(const ResultSet& rs);

// Typed reads for the layers above; they throw zorvik::Error on a type mismatch.
std::int64_t asInt(const SqlValue& v);
double asReal(const SqlValue& v);
const std::string& asText(const SqlValue& v);
std::optional<std::int64_t> asOptInt(const SqlValue& v);
std::optional<std::string> asOptText(const SqlValue& v);

}  // namespace zorvik::host
