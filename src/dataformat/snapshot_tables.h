// The one description of what a snapshot document holds: its arrays in document order,
// each with the table it comes from, the rows of a book it takes, and its record keys
// with their JSON forms. The writer and the restore both walk this list, so a column is
// named once for both directions.
#pragma once

#include <string_view>
#include <vector>

#include "host/sql_value.h"

namespace zorvik::dataformat {

inline constexpr std::string_view kFormatName = "zorvik";
// 1.1 adds keys and arrays only (see the fields marked `v11`); a 1.0 document still reads.
inline constexpr std::string_view kFormatVersion = "1.1";
inline constexpr std::string_view kFormatVersion10 = "1.0";
inline constexpr std::string_view kFormatUrl = "https://zorvik.app/docs/data-format/1.1";

enum class FieldKind {
    Text,
    Int,
    Real,
    Time,       // INTEGER ms in the table, ISO-8601 UTC text in the document
    Bool,       // 0/1 in the table, a JSON boolean in the document
    JsonValue,  // JSON text in the table, the parsed value in the document
    IdList,     // derived: ids of linked rows, written for readers, never restored
};

enum class Presence {
    Always,     // null stays null
    IfNotNull,  // the key is left out for null
    IfTrue,     // the key is present only when true
};

struct SnapshotField {
    std::string_view key;  // the JSON key and, unless `sql` is set, the column
    // Over a table db/record_columns describes, the kind its description gives the column.
    FieldKind kind = FieldKind::Text;
    Presence presence = Presence::Always;
    // Stored when a document does not carry the key (a 1.0 document, an omitted key).
    host::SqlValue absent{};
    // The SELECT expression when the key is not a plain column (IdList only).
    std::string_view sql{};
    // JsonValue: the document's value when the stored text is missing or unreadable;
    // empty: the key is left out then.
    std::string_view jsonFallback{};
    bool v11 = false;  // added in data format 1.1
};

// A key of a record that must name a record of another array of the same document, so
// that a restore never links a row to something outside the book.
struct SnapshotRef {
    std::string_view key;
    std::string_view array;
    bool nullable = true;
    // Only checked when this key of the record equals the restored book id (the legs of
    // a link between books: only the leg in this book is in the document).
    std::string_view whenBookKey{};
};

struct SnapshotArray {
    std::string_view name;   // document key
    std::string_view table;  // SQL table (quoted where used)
    // The rows of book `?` (the row is `r`); `bookParams` copies of the book id bind it.
    std::string_view where;
    int bookParams = 1;
    // The column that names the book; records naming another book are refused.
    std::string_view bookColumn{};
    // Set to the book id on restore although the document does not carry it.
    std::string_view impliedBookColumn{};
    std::vector<SnapshotField> fields;
    std::vector<SnapshotRef> refs;
    std::string_view parentColumn{};  // self reference set after all rows exist
    bool v11 = false;
    bool restored = true;  // currencies, books and members have restore steps of their own
};

// In document order.
const std::vector<SnapshotArray>& snapshotArrays();
const SnapshotArray& snapshotArray(std::string_view name);

// The order rows go in on restore (parents first), by array name.
const std::vector<std::string_view>& snapshotInsertOrder();

}  // namespace zorvik::dataformat
