// How a ledger record meets its table: one list of fields per record, each a column name
// with the member it fills, from which the record's column list, its row reader and its
// JSON (under the column names) are all made. The stamp group every synced record carries
// is one shared piece, and each list is checked at compile time against the table's
// description in db/record_columns.h, so a column cannot be forgotten or misspelt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json.h"
#include "db/record_columns.h"
#include "host/sql_value.h"

namespace zorvik::ledger {

// One column of a record: how a row's value fills the record, and how the record shows
// it in JSON (`toJson` null: the column is read but not shown).
template <typename R>
struct RecordField {
    std::string_view column;
    void (*read)(R&, const host::SqlValue&);
    Json (*toJson)(const R&);
};

namespace record_detail {

template <typename T>
struct MemberOf;
template <typename C, typename T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

template <auto Member>
void readMember(typename MemberOf<decltype(Member)>::Class& r, const host::SqlValue& v) {
    using T = typename MemberOf<decltype(Member)>::Type;
    if constexpr (std::is_same_v<T, std::string>) {
        r.*Member = host::asText(v);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        r.*Member = host::asOptText(v);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        r.*Member = host::asInt(v);
    } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
        r.*Member = host::asOptInt(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        r.*Member = host::asInt(v) != 0;
    } else if constexpr (std::is_same_v<T, double>) {
        r.*Member = host::asReal(v);
    } else {
        static_assert(!sizeof(T), "no reader for this member type");
    }
}

// Flags show as 0 or 1, as the table stores them.
template <auto Member>
Json memberJson(const typename MemberOf<decltype(Member)>::Class& r) {
    const auto& value = r.*Member;
    using T = std::remove_cvref_t<decltype(value)>;
    if constexpr (std::is_same_v<T, bool>) {
        return value ? 1 : 0;
    } else if constexpr (requires { value.has_value(); }) {
        return value ? Json(*value) : Json(nullptr);
    } else {
        return Json(value);
    }
}

}  // namespace record_detail

// The column filled from and shown as `Member` (string, int64, bool, double, or an
// optional string or int64).
template <auto Member>
constexpr RecordField<typename record_detail::MemberOf<decltype(Member)>::Class> field(
    std::string_view column) {
    return {column, &record_detail::readMember<Member>, &record_detail::memberJson<Member>};
}

// A column read into the record but left out of its JSON.
template <auto Member>
constexpr RecordField<typename record_detail::MemberOf<decltype(Member)>::Class> hiddenField(
    std::string_view column) {
    return {column, &record_detail::readMember<Member>, nullptr};
}

// The stamp group: `created_at` … `actor_member_id`, for any record with the members
// `createdAt`, `updatedAt`, `deletedAt`, `hlc`, `deviceId` and `actorMemberId`.
template <typename R>
constexpr std::array<RecordField<R>, 6> stampFields() {
    return {{
        field<&R::createdAt>("created_at"),
        field<&R::updatedAt>("updated_at"),
        field<&R::deletedAt>("deleted_at"),
        field<&R::hlc>("hlc"),
        field<&R::deviceId>("device_id"),
        field<&R::actorMemberId>("actor_member_id"),
    }};
}

// Several field lists as one, in the order given.
template <typename R, std::size_t... N>
constexpr auto joinFields(const std::array<RecordField<R>, N>&... parts) {
    std::array<RecordField<R>, (N + ...)> out{};
    std::size_t i = 0;
    (
        (void)[&] {
            for (const auto& f : parts) {
                out[i++] = f;
            }
        }(),
        ...);
    return out;
}

// True when `fields` names each column of `table` at most once, names no other column,
// and leaves out only the columns the database fills itself.
template <typename R, std::size_t N>
constexpr bool fieldsCoverTable(const std::array<RecordField<R>, N>& fields,
                                const db::TableColumns& table) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!table.find(fields[i].column)) {
            return false;
        }
        for (std::size_t j = i + 1; j < N; ++j) {
            if (fields[i].column == fields[j].column) {
                return false;
            }
        }
    }
    for (std::size_t c = 0; c < table.size(); ++c) {
        bool bound = false;
        for (const auto& f : fields) {
            bound = bound || f.column == table.at(c).name;
        }
        if (!bound && !table.at(c).derived) {
            return false;
        }
    }
    return true;
}

namespace record_detail {

template <const auto& Fields, char Alias>
constexpr std::size_t columnListLength() {
    std::size_t n = 0;
    for (const auto& f : Fields) {
        n += f.column.size() + (Alias ? 2 : 0) + 2;
    }
    return n - 2;
}

template <const auto& Fields, char Alias>
constexpr auto columnListChars() {
    std::array<char, columnListLength<Fields, Alias>() + 1> out{};
    std::size_t i = 0;
    for (const auto& f : Fields) {
        if (i > 0) {
            out[i++] = ',';
            out[i++] = ' ';
        }
        if (Alias) {
            out[i++] = Alias;
            out[i++] = '.';
        }
        for (char ch : f.column) {
            out[i++] = ch;
        }
    }
    out[i] = '\0';
    return out;
}

template <const auto& Fields, char Alias>
inline constexpr auto kColumnList = columnListChars<Fields, Alias>();

}  // namespace record_detail

// "id, book_id, …" in the fields' order, built at compile time; with an alias letter
// every column is qualified ("t.id, t.book_id, …").
template <const auto& Fields, char Alias = '\0'>
constexpr const char* columnList() {
    return record_detail::kColumnList<Fields, Alias>.data();
}

// The record from a row whose columns, from `offset` on, are those of `fields` in order
// (a SELECT of columnList<fields>() and anything after it).
template <typename R, std::size_t N>
R readRecord(const std::array<RecordField<R>, N>& fields, const host::SqlValues& row,
             std::size_t offset = 0) {
    R r;
    for (std::size_t i = 0; i < N; ++i) {
        fields[i].read(r, row.at(offset + i));
    }
    return r;
}

// The record under its column names, in the fields' order.
template <typename R, std::size_t N>
Json recordToJson(const std::array<RecordField<R>, N>& fields, const R& r) {
    Json j = Json::object();
    for (const auto& f : fields) {
        if (f.toJson) {
            j[std::string(f.column)] = f.toJson(r);
        }
    }
    return j;
}

}  // namespace zorvik::ledger
