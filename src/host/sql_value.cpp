/*
 * Converts between JSON and SqlValue for the host commands and provides typed readers for query
 * results. sqlValuesFromJson maps each JSON element to a value for binding. resultSetToJson turns
 * each row into an object keyed by column name, converting each cell with sqlValueToJson. The as*
 * functions read a single cell and throw Error when its type does not fit.
 */
#include "host/sql_value.h"

#include <cmath>

#include "base/error.h"

namespace zorvik::host {

// A linear scan that returns the first column with that name.
std::size_t ResultSet::column(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == name) {
            return i;
        }
    }
    throw Error("no column " + std::string(name) + " in result");
}

const SqlValue& ResultSet::at(std::size_t row, std::string_view name) const {
    // A row index past the end throws std::out_of_range from vector::at, not Error.
    return rows.at(row).at(column(name));
}

SqlValue sqlValueFromJson(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return SqlNull{};
        case Json::value_t::number_integer: return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            auto u = value.get<std::uint64_t>();
            // Example: 18446744073709551615 exceeds INT64_MAX and binds as the REAL
            // 1.8446744073709552e19, losing exactness, while 42 sent as unsigned stays the integer
            // 42.
            if (u > static_cast<std::uint64_t>(INT64_MAX)) {
                return static_cast<double>(u);  // beyond INTEGER's range: REAL, as SQLite would
            }
            return static_cast<std::int64_t>(u);
        }
        case Json::value_t::number_float: return value.get<double>();
        case Json::value_t::string: return value.get<std::string>();
        default: return value.dump();  // booleans, arrays, objects: their JSON text
    }
}

SqlValues sqlValuesFromJson(const Json& values) {
    // Null yields no bindings at all, the same as when values are left out.
    if (values.is_null()) {
        return {};
    }
    if (!values.is_array()) {
        throw Error("values must be an array");
    }
    SqlValues out;
    out.reserve(values.size());
    for (const auto& v : values) {
        out.push_back(sqlValueFromJson(v));
    }
    return out;
}

Json sqlValueToJson(const SqlValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, SqlNull>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, double>) {
                if (!std::isfinite(v)) {
                    // JSON cannot hold NaN or infinity, so such values become null.
                    return nullptr;
                }
                return v;
            } else if constexpr (std::is_same_v<T, Blob>) {
                Json arr = Json::array();
                for (auto b : v) {
                    // Each byte becomes an integer from 0 to 255.
                    arr.push_back(static_cast<int>(b));
                }
                return arr;
            } else {
                return v;
            }
        },
        value);
}

Json resultSetToJson(const ResultSet& rs) {
    Json out = Json::array();
    for (const auto& row : rs.rows) {
        Json obj = Json::object();
        for (std::size_t i = 0; i < rs.columns.size(); ++i) {
            // Assigning by name means that a repeated column name keeps the later cell's value.
            obj[rs.columns[i]] = sqlValueToJson(row[i]);
        }
        out.push_back(std::move(obj));
    }
    return out;
}

namespace {
[[noreturn]] void typeMismatch(const char* wanted) {
    throw Error(std::string("database value is not ") + wanted);
}
}  // namespace

std::int64_t asInt(const SqlValue& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) {
        return *p;
    }
    // A real with no fractional part is accepted: 3.0 reads as 3, while 3.5 is a mismatch.
    if (auto d = std::get_if<double>(&v); d && std::trunc(*d) == *d) {
        return static_cast<std::int64_t>(*d);
    }
    typeMismatch("an integer");
}

double asReal(const SqlValue& v) {
    if (auto p = std::get_if<double>(&v)) {
        return *p;
    }
    // Integers widen to double, so both numeric storage classes read as real.
    if (auto i = std::get_if<std::int64_t>(&v)) {
        return static_cast<double>(*i);
    }
    typeMismatch("a number");
}

const std::string& asText(const SqlValue& v) {
    if (auto p = std::get_if<std::string>(&v)) {
        return *p;
    }
    typeMismatch("text");
}

std::optional<std::int64_t> asOptInt(const SqlValue& v) {
    // Null gives nullopt, and any other type that does not fit still throws through asInt;
    // asOptText below follows the same rule.
    if (isNull(v)) {
        return std::nullopt;
    }
    return asInt(v);
}

std::optional<std::string> asOptText(const SqlValue& v) {
    if (isNull(v)) {
        return std::nullopt;
    }
    return asText(v);
}

}  // namespace zorvik::host
