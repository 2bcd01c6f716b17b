/*
 * Replaces one book in the local database with the contents of a snapshot document, as a single
 * batch of SQL statements. decodeSnapshotBlobWithFiles unpacks the blob and checks that it is a
 * JSON object of this format at a 1.x version, and that each packed attachment matches its hash.
 * restoreBookSnapshot picks the target book, seeds currencies and asks RestorePlan for statements
 * in a fixed order. Shared currencies and members are inserted if absent, the book's rows are
 * deleted, the book is upserted, each array is inserted with parent links set afterwards, and the
 * main account comes last. The batch runs wrapped by withBookLayerRebuilt, then statistics are
 * refreshed and attachment files are stored.
 */
#include "dataformat/snapshot_restore.h"

#include <unordered_map>
#include <unordered_set>

#include "base/hash.h"
#include "dataformat/snapshot_tables.h"
#include "db/local_layer.h"
#include "db/statistics.h"
#include "ledger/currency.h"
#include "ledger/recurrence.h"

namespace zorvik::dataformat {
namespace {

using host::SqlNull;
using host::SqlValue;
using host::SqlValues;

// Rows per multi-row INSERT and per parent UPDATE. With 10 columns, one INSERT binds 2000
// parameters.
constexpr std::size_t kRowsPerStatement = 200;

// Used only in error messages. A missing id shows as "?", and a non-string id shows as its JSON
// text.
std::string recordId(const Json& record) {
    const auto it = record.find("id");
    if (it == record.end()) {
        return "?";
    }
    return it->is_string() ? it->get<std::string>() : it->dump();
}

[[noreturn]] void badField(const SnapshotArray& array, const Json& record, std::string_view key) {
    throw SnapshotFormatError("Snapshot: в записи " + recordId(record) + " из " +
                              std::string(array.name) + " поле " + std::string(key) +
                              " неверного типа");
}

// Only strings are parsed. Any other value is rejected, and its JSON text (for example 123)
// appears in the message.
std::int64_t isoInstant(const Json& value) {
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    const auto ms = value.is_string() ? ledger::parseIsoInstant(text) : std::nullopt;
    if (!ms) {
        throw SnapshotFormatError("Невалидная ISO-дата в snapshot: " + text);
    }
    return *ms;
}

// The column value of one field of a record; the field's default when the document does
// not carry it (a 1.0 document) or carries null where a value is required.
SqlValue columnValue(const SnapshotArray& array, const SnapshotField& field, const Json& record) {
    const auto it = record.find(std::string(field.key));
    // A missing key and an explicit null are treated alike. A JsonValue field with a fallback
    // stores the fallback text, and any other field stores its `absent` value.
    if (it == record.end() || it->is_null()) {
        if (field.kind == FieldKind::JsonValue && !field.jsonFallback.empty()) {
            return std::string(field.jsonFallback);
        }
        return field.absent;
    }
    const Json& v = *it;
    switch (field.kind) {
        case FieldKind::Text:
            if (!v.is_string()) {
                badField(array, record, field.key);
            }
            return v.get<std::string>();
        case FieldKind::Int:
            // is_number_integer is false for floats, so 1.5, and also 1.0 written as a float, are
            // rejected.
            if (!v.is_number_integer()) {
                badField(array, record, field.key);
            }
            return v.get<std::int64_t>();
        case FieldKind::Real:
            if (!v.is_number()) {
                badField(array, record, field.key);
            }
            return v.get<double>();
        case FieldKind::Time:
            return isoInstant(v);
        // Accepts true/false or any integer, where nonzero counts as 1: 2 is stored as 1 and 0 as
        // 0. badField does not return, so no case falls through.
        case FieldKind::Bool:
            if (v.is_boolean()) {
                return std::int64_t{v.get<bool>() ? 1 : 0};
            }
            if (v.is_number_integer()) {
                return std::int64_t{v.get<std::int64_t>() != 0 ? 1 : 0};
            }
            badField(array, record, field.key);
        case FieldKind::JsonValue:
            // The JSON value is stored as its compact text, with invalid UTF-8 replaced rather
            // than rejected.
            return v.dump(-1, ' ', false, Json::error_handler_t::replace);
        // IdList fields have no column. insertArray leaves them out, so this NULL is never bound.
        case FieldKind::IdList:
            break;
    }
    return SqlNull{};
}

// A missing or non-string value yields "", which then takes part in id and book comparisons as an
// ordinary string.
std::string textOf(const Json& record, std::string_view key) {
    const auto it = record.find(std::string(key));
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing or null array reads as a shared empty array. The returned reference points into
// `document`, so the document must outlive its use.
const Json& arrayOf(const Json& document, std::string_view name) {
    static const Json empty = Json::array();
    const auto it = document.find(std::string(name));
    if (it == document.end() || it->is_null()) {
        return empty;
    }
    if (!it->is_array()) {
        throw SnapshotFormatError("Snapshot: " + std::string(name) + " — не массив");
    }
    for (const auto& record : *it) {
        if (!record.is_object()) {
            throw SnapshotFormatError("Snapshot: в " + std::string(name) + " запись не объект");
        }
    }
    return *it;
}

// Multi-row INSERTs of `rows` (each `columns.size()` values), 200 rows per statement.
void appendInserts(db::StatementList& out, std::string_view verb, std::string_view table,
                   const std::vector<std::string>& columns, std::vector<SqlValues> rows,
                   std::string_view tail = {}) {
    std::string head = std::string(verb) + " INTO " + db::quoteIdent(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        head += (i ? ", " : "") + db::quoteIdent(columns[i]);
    }
    head += ") VALUES ";
    for (std::size_t start = 0; start < rows.size(); start += kRowsPerStatement) {
        const std::size_t n = std::min(kRowsPerStatement, rows.size() - start);
        db::SqlStatement st;
        // The column list is built once. Each chunk only changes the number of placeholder rows,
        // for example 450 rows give chunks of 200, 200 and 50.
        st.sql = head + db::placeholderRows(n, columns.size()) + std::string(tail);
        st.params.reserve(n * columns.size());
        for (std::size_t r = start; r < start + n; ++r) {
            for (auto& v : rows[r]) {
                st.params.push_back(std::move(v));
            }
            // Each row is freed as soon as its values are moved, so the values are never held
            // twice while the statements grow.
            SqlValues().swap(rows[r]);
        }
        out.push_back(std::move(st));
    }
}

// Keeps references to the database and the document, so both must outlive build(). The constructor
// already indexes every record id.
class RestorePlan {
  public:
    RestorePlan(const db::Db& db, const Json& document, std::string bookId,
                const db::WriteContext& ctx)
        : db_(db), doc_(document), book_(std::move(bookId)) {
        // A document without format_version is read as 1.0.
        const std::string version = document.value("format_version", std::string("1.0"));
        v10_ = version == kFormatVersion10;
        // These three values end every inserted row: the write context's hlc, device id, and
        // acting member or NULL.
        stamps_ = {ctx.hlc, ctx.deviceId,
                   ctx.actorMemberId ? SqlValue(*ctx.actorMemberId) : SqlValue(SqlNull{})};
        collectIds();
    }

    // Shared rows come before the wipe and the book row before its arrays, so references resolve.
    // rowsInserted starts at 1 for the book row and does not count reference rows.
    db::StatementList build(RestoreResult& result) {
        db::StatementList out;
        insertReference("currencies", out);
        insertReference("members", out);
        result.tablesWiped = wipe(out);
        upsertBook(out);
        result.rowsInserted = 1;
        for (std::string_view name : snapshotInsertOrder()) {
            const std::int64_t n = insertArray(snapshotArray(name), out);
            result.counts[std::string(name)] = n;
            result.rowsInserted += n;
        }
        setMainAccount(out);
        return out;
    }

  private:
    // Fields marked v11 are absent from a 1.0 document and are left out of the book upsert.
    bool carries(const SnapshotField& field) const { return !(v10_ && field.v11); }

    // Ids come only from the document, so references are checked against the snapshot itself and
    // not against the database. Records without a string id add "".
    void collectIds() {
        for (const auto& array : snapshotArrays()) {
            auto& ids = ids_[std::string(array.name)];
            for (const auto& record : arrayOf(doc_, array.name)) {
                ids.insert(textOf(record, "id"));
            }
        }
    }

    // Rejects records owned by another book, cross-book links touching neither side, and
    // references to ids missing from the named array. A ref with whenBookKey is checked only when
    // that key names this book.
    void checkRecord(const SnapshotArray& array, const Json& record) {
        if (!array.bookColumn.empty()) {
            const std::string owner = textOf(record, array.bookColumn);
            if (owner != book_) {
                throw SnapshotFormatError("Snapshot: запись " + recordId(record) + " из " +
                                          std::string(array.name) + " относится к книге " + owner +
                                          ", а не к " + book_);
            }
        }
        if (array.name == "cross_book_transfer_links" &&
            textOf(record, "source_book_id") != book_ &&
            textOf(record, "target_book_id") != book_) {
            throw SnapshotFormatError("Snapshot: запись " + recordId(record) +
                                      " из cross_book_transfer_links не касается книги " + book_);
        }
        for (const auto& ref : array.refs) {
            if (!ref.whenBookKey.empty() && textOf(record, ref.whenBookKey) != book_) {
                continue;
            }
            const auto it = record.find(std::string(ref.key));
            if (it == record.end() || it->is_null()) {
                if (ref.nullable) {
                    continue;
                }
                badField(array, record, ref.key);
            }
            if (!it->is_string() || !ids_[std::string(ref.array)].count(it->get<std::string>())) {
                throw SnapshotFormatError(
                    "Snapshot: запись " + recordId(record) + " из " + std::string(array.name) +
                    " ссылается на " + (it->is_string() ? it->get<std::string>() : it->dump()) +
                    " (" + std::string(ref.key) + "), которого нет в " + std::string(ref.array));
            }
        }
    }

    // Currencies and members are shared by every book: present ones stay as they are.
    void insertReference(std::string_view name, db::StatementList& out) {
        // Every field is written, with no v11 filtering and no checkRecord. INSERT OR IGNORE
        // leaves any row whose key already exists untouched.
        const SnapshotArray& array = snapshotArray(name);
        std::vector<std::string> columns;
        for (const auto& field : array.fields) {
            columns.emplace_back(field.key);
        }
        columns.insert(columns.end(), {"hlc", "device_id", "actor_member_id"});
        std::vector<SqlValues> rows;
        for (const auto& record : arrayOf(doc_, name)) {
            SqlValues row;
            for (const auto& field : array.fields) {
                row.push_back(columnValue(array, field, record));
            }
            row.insert(row.end(), stamps_.begin(), stamps_.end());
            rows.push_back(std::move(row));
        }
        appendInserts(out, "INSERT OR IGNORE", array.table, columns, std::move(rows));
    }

    // Children are deleted before their parents. The transaction subquery must run before
    // "transaction" rows go, and parent_id is cleared before counterparties and categories are
    // deleted. The book row itself is not deleted.
    std::int64_t wipe(db::StatementList& out) {
        const std::string b = book_;
        const std::string txOfBook = "(SELECT id FROM \"transaction\" WHERE book_id = ?)";
        const std::vector<db::SqlStatement> steps{
            {"DELETE FROM transaction_split WHERE transaction_id IN " + txOfBook, {b}},
            {"DELETE FROM transaction_tag WHERE transaction_id IN " + txOfBook, {b}},
            {"DELETE FROM attachment WHERE transaction_id IN " + txOfBook, {b}},
            {"DELETE FROM planned_transaction_link WHERE planned_transaction_id IN " + txOfBook +
                 " OR actual_transaction_id IN " + txOfBook,
             {b, b}},
            {"DELETE FROM cross_book_transfer_link WHERE source_book_id = ? OR target_book_id = ?",
             {b, b}},
            {"DELETE FROM \"transaction\" WHERE book_id = ?", {b}},
            {"DELETE FROM transfer_link WHERE book_id = ?", {b}},
            {"DELETE FROM import_record WHERE import_batch_id IN (SELECT id FROM import_batch "
             "WHERE book_id = ?)",
             {b}},
            {"DELETE FROM import_batch WHERE book_id = ?", {b}},
            {"DELETE FROM recurring_transaction WHERE book_id = ?", {b}},
            {"DELETE FROM budget_category WHERE budget_id IN (SELECT id FROM budget WHERE "
             "book_id = ?)",
             {b}},
            {"DELETE FROM budget_counterparty WHERE budget_id IN (SELECT id FROM budget WHERE "
             "book_id = ?)",
             {b}},
            {"DELETE FROM budget_tag WHERE budget_id IN (SELECT id FROM budget WHERE book_id = ?)",
             {b}},
            {"DELETE FROM budget WHERE book_id = ?", {b}},
            {"DELETE FROM cashback_rule WHERE book_id = ?", {b}},
            {"UPDATE counterparty SET parent_id = NULL WHERE book_id = ? AND parent_id IS NOT "
             "NULL",
             {b}},
            {"DELETE FROM counterparty WHERE book_id = ?", {b}},
            {"DELETE FROM tag WHERE book_id = ?", {b}},
            {"UPDATE category SET parent_id = NULL WHERE book_id = ? AND parent_id IS NOT NULL",
             {b}},
            {"DELETE FROM category WHERE book_id = ?", {b}},
            {"DELETE FROM account WHERE book_id = ?", {b}},
            {"DELETE FROM account_group WHERE book_id = ?", {b}},
            {"DELETE FROM book_membership WHERE book_id = ?", {b}},
        };
        std::int64_t tables = 0;
        for (const auto& st : steps) {
            out.push_back(st);
            // rfind at position 0 is a starts-with test. The two UPDATE steps are not counted, so
            // the result is 21.
            tables += st.sql.rfind("DELETE", 0) == 0 ? 1 : 0;
        }
        return tables;
    }

    // restoreTarget has already ensured a books record with this id exists, so `record` is set. If
    // the id appears twice, the last record wins.
    void upsertBook(db::StatementList& out) {
        const SnapshotArray& array = snapshotArray("books");
        const Json* record = nullptr;
        for (const auto& r : arrayOf(doc_, "books")) {
            if (textOf(r, "id") == book_) {
                record = &r;
            }
        }
        std::vector<std::string> columns;
        SqlValues row;
        std::string update;
        for (const auto& field : array.fields) {
            // main_account_id is skipped because the accounts are not inserted yet. setMainAccount
            // sets it later, and otherwise the stored value stays as the upsert leaves it.
            if (!carries(field) || field.key == "main_account_id") {
                continue;
            }
            SqlValue value = columnValue(array, field, *record);
            // Any value other than "business", including a missing one, becomes "personal".
            if (field.key == "kind") {
                value = std::string(std::get_if<std::string>(&value) &&
                                            std::get<std::string>(value) == "business"
                                        ? "business"
                                        : "personal");
            }
            columns.emplace_back(field.key);
            row.push_back(std::move(value));
            // On conflict every written column except id and created_at takes the new value, and
            // deleted_at = NULL revives a soft-deleted book.
            if (field.key != "id" && field.key != "created_at") {
                update += (update.empty() ? "" : ", ") + db::quoteIdent(field.key) +
                          " = excluded." + db::quoteIdent(field.key);
            }
        }
        columns.insert(columns.end(), {"hlc", "device_id", "actor_member_id"});
        row.insert(row.end(), stamps_.begin(), stamps_.end());
        update +=
            ", hlc = excluded.hlc, device_id = excluded.device_id, actor_member_id = "
            "excluded.actor_member_id, deleted_at = NULL";
        std::vector<SqlValues> rows;
        rows.push_back(std::move(row));
        appendInserts(out, "INSERT", "book", columns, std::move(rows),
                      " ON CONFLICT (id) DO UPDATE SET " + update);
    }

    // The book's main account exists only once the accounts are in.
    void setMainAccount(db::StatementList& out) {
        if (v10_) {
            // A 1.0 document does not carry it: keep the book's own when that account is
            // still there.
            if (auto old = db_.get("SELECT main_account_id FROM book WHERE id = ?", {book_});
                old && !host::isNull(old->at(0)) &&
                ids_["accounts"].count(host::asText(old->at(0)))) {
                out.push_back(
                    {"UPDATE book SET main_account_id = ? WHERE id = ?", {old->at(0), book_}});
            }
            return;
        }
        // An empty or missing main_account_id adds no statement. A non-empty one must name an
        // account in the document.
        for (const auto& r : arrayOf(doc_, "books")) {
            if (textOf(r, "id") != book_) {
                continue;
            }
            const std::string main = textOf(r, "main_account_id");
            if (!main.empty()) {
                if (!ids_["accounts"].count(main)) {
                    throw SnapshotFormatError("Snapshot: основной счёт книги " + main +
                                              " отсутствует в accounts");
                }
                out.push_back({"UPDATE book SET main_account_id = ? WHERE id = ?", {main, book_}});
            }
        }
    }

    // Values of the parent column are held back and inserted as NULL, then linked by setParents.
    // This way the row order within the array cannot break a self-reference.
    std::int64_t insertArray(const SnapshotArray& array, db::StatementList& out) {
        std::vector<std::string> columns;
        std::vector<const SnapshotField*> fields;
        for (const auto& field : array.fields) {
            if (field.kind == FieldKind::IdList) {
                continue;
            }
            fields.push_back(&field);
            columns.emplace_back(field.key);
        }
        if (!array.impliedBookColumn.empty()) {
            columns.emplace_back(array.impliedBookColumn);
        }
        columns.insert(columns.end(), {"hlc", "device_id", "actor_member_id"});

        std::vector<SqlValues> rows;
        std::vector<std::pair<std::string, std::string>> parents;
        const Json& records = arrayOf(doc_, array.name);
        rows.reserve(records.size());
        for (const auto& record : records) {
            checkRecord(array, record);
            SqlValues row;
            row.reserve(columns.size());
            for (const SnapshotField* field : fields) {
                SqlValue value = columnValue(array, *field, record);
                if (field->key == array.parentColumn && !host::isNull(value)) {
                    parents.emplace_back(textOf(record, "id"), host::asText(value));
                    value = SqlNull{};
                }
                row.push_back(std::move(value));
            }
            // A 1.0 document knows plans only by their pending flag, as databases before
            // the status column did.
            if (array.name == "transactions" && !record.contains("status") &&
                record.find("is_pending") != record.end() && record["is_pending"] == true) {
                row[columnIndex(columns, "status")] = std::string("planned");
            }
            // A cashback rule that names a counterparty stores no category.
            if (array.name == "cashback_rules" && record.contains("counterparty_id") &&
                !record["counterparty_id"].is_null()) {
                row[columnIndex(columns, "category")] = SqlNull{};
            }
            if (!array.impliedBookColumn.empty()) {
                row.emplace_back(book_);
            }
            row.insert(row.end(), stamps_.begin(), stamps_.end());
            rows.push_back(std::move(row));
        }
        // Counted before the rows are moved into statements.
        const auto count = static_cast<std::int64_t>(rows.size());
        appendInserts(out, "INSERT", array.table, columns, std::move(rows));
        setParents(array, parents, out);
        return count;
    }

    // Linear search over the column names; an absent column throws a plain Error.
    static std::size_t columnIndex(const std::vector<std::string>& columns, std::string_view c) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] == c) {
                return i;
            }
        }
        throw Error("snapshot restore: no column " + std::string(c));
    }

    // "SET parent_id = CASE id WHEN … THEN … END WHERE id IN (…)", 200 rows a statement:
    // a parent later in the array than its child still gets linked.
    void setParents(const SnapshotArray& array,
                    const std::vector<std::pair<std::string, std::string>>& parents,
                    db::StatementList& out) {
        // Each chunk binds 3n+1 values. For pairs (c1,p1),(c2,p2): "CASE id WHEN ? THEN ? WHEN ?
        // THEN ? END WHERE book_id = ? AND id IN (?, ?)". The IN list limits the update to the ids
        // in the CASE, so no other row is nulled. The table must have a book_id column.
        for (std::size_t start = 0; start < parents.size(); start += kRowsPerStatement) {
            const std::size_t n = std::min(kRowsPerStatement, parents.size() - start);
            db::SqlStatement st;
            st.sql = "UPDATE " + db::quoteIdent(array.table) + " SET " +
                     db::quoteIdent(array.parentColumn) + " = CASE id";
            for (std::size_t i = 0; i < n; ++i) {
                st.sql += " WHEN ? THEN ?";
                st.params.emplace_back(parents[start + i].first);
                st.params.emplace_back(parents[start + i].second);
            }
            st.sql += " END WHERE book_id = ? AND id IN (" + db::placeholders(n) + ")";
            st.params.emplace_back(book_);
            for (std::size_t i = 0; i < n; ++i) {
                st.params.emplace_back(parents[start + i].first);
            }
            out.push_back(std::move(st));
        }
    }

    const db::Db& db_;
    const Json& doc_;
    std::string book_;
    bool v10_ = false;
    SqlValues stamps_;
    // Record ids of each array, keyed by array name, filled once by collectIds.
    std::unordered_map<std::string, std::unordered_set<std::string>> ids_;
};

}  // namespace

// The parse does not throw. The unpacked text is freed right after it, so only the tree is held.
DecodedSnapshot decodeSnapshotBlobWithFiles(std::string_view blob, const UnpackLimits& limits) {
    UnpackedBlob unpacked = unpackBlob(blob, limits);
    DecodedSnapshot out;
    out.document = Json::parse(unpacked.document, nullptr, false);
    Bytes().swap(unpacked.document);
    if (out.document.is_discarded() || !out.document.is_object()) {
        throw SnapshotFormatError("Snapshot blob — не формат данных zorvik: документ не JSON");
    }
    const auto format = out.document.find("format");
    if (format == out.document.end() || !format->is_string() || *format != kFormatName) {
        throw SnapshotFormatError(
            "Snapshot blob — не формат данных zorvik: format=" +
            (format == out.document.end()
                 ? std::string()
                 : (format->is_string() ? format->get<std::string>() : format->dump())));
    }
    const std::string version = out.document.value("format_version", std::string("1.0"));
    // Any version beginning "1." passes: "1.7" is accepted and "2.0" is refused.
    if (version.rfind("1.", 0) != 0) {
        throw SnapshotFormatError("Snapshot в формате данных " + version +
                                  " — эта версия zorvik читает только 1.x; обновите программу");
    }
    // Every packed attachment is rehashed before anything is restored, so one wrong file rejects
    // the whole blob.
    for (auto& [hash, content] : unpacked.attachments) {
        if (sha256Hex(content) != hash) {
            throw SnapshotFormatError("Snapshot zip: вложение " + hash +
                                      " не совпадает со своим содержимым");
        }
    }
    out.attachments = std::move(unpacked.attachments);
    return out;
}

// The attachments are decoded and checked, then dropped.
Json decodeSnapshotBlob(std::string_view blob, const UnpackLimits& limits) {
    return std::move(decodeSnapshotBlobWithFiles(blob, limits).document);
}

// Non-string ids appear as "".
std::vector<std::string> snapshotBookIds(const Json& document) {
    std::vector<std::string> ids;
    for (const auto& record : arrayOf(document, "books")) {
        ids.push_back(textOf(record, "id"));
    }
    return ids;
}

std::string restoreTarget(const Json& document, const std::optional<std::string>& bookId) {
    const std::vector<std::string> books = snapshotBookIds(document);
    // Without a requested id, the first book in the document is used. An empty target always
    // fails, including when the document has no books.
    std::string target = bookId ? *bookId : (books.empty() ? "" : books.front());
    if (target.empty() || std::find(books.begin(), books.end(), target) == books.end()) {
        std::string list;
        for (const auto& id : books) {
            list += (list.empty() ? "" : ",") + id;
        }
        throw SnapshotFormatError("Snapshot не содержит книгу " + target + ": books=" + list);
    }
    return target;
}

RestoreResult restoreBookSnapshot(const db::Db& db, std::string_view blob,
                                  const RestoreOptions& options) {
    // The blob form decodes within options.limits and restores through the DecodedSnapshot
    // overload.
    return restoreBookSnapshot(db, decodeSnapshotBlobWithFiles(blob, options.limits), options);
}

RestoreResult restoreBookSnapshot(const db::Db& db, DecodedSnapshot decoded,
                                  const RestoreOptions& options) {
    const Json& doc = decoded.document;
    RestoreResult result;
    result.bookId = restoreTarget(doc, options.bookId);
    result.formatVersion = doc.value("format_version", std::string("1.0"));

    // A fresh data folder has no currencies yet; a 1.0 document names only custom ones.
    ledger::ensureSeedCurrencies(db, options.ctx);

    // The plan is built after seeding, so its own currency rows skip any currency that is already
    // present.
    RestorePlan plan(db, doc, result.bookId, options.ctx);
    db::StatementList statements = plan.build(result);
    // Extra statements are appended last, so they run in the same batch after the restore
    // statements.
    for (const auto& st : options.alsoInBatch) {
        statements.push_back(st);
    }
    // The tree is not needed once the statements hold every value.
    decoded.document = Json();
    db.batch(db::withBookLayerRebuilt(db, result.bookId, std::move(statements)));
    // A bulk write: the planner's statistics follow the new rows.
    db::refreshStatistics(db);

    // Files are written only once the batch call returns, and only with a store. Without one,
    // packed attachments are ignored and attachmentsRestored stays 0.
    if (options.attachmentStore != nullptr) {
        for (const auto& [hash, content] : decoded.attachments) {
            ledger::putAttachmentFile(*options.attachmentStore, result.bookId, content);
            ++result.attachmentsRestored;
        }
    }
    return result;
}

}  // namespace zorvik::dataformat
