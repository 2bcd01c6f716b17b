/*
 * Stores the labels of a book and keeps their names valid. Each write trims the name, refuses a
 * blank one, and checks that no other live tag of the book has the same name ignoring case. It
 * then sends the row change and its sync events to a single db.batch call. Rows are read through
 * one field list, kTagFields, which turns row values into a Tag and a Tag into JSON. findTag also
 * returns soft-deleted rows, while getTag and listTags keep only live ones. Deleting marks the tag
 * and its live links as deleted instead of removing rows.
 */
#include "ledger/tag.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"

#include <algorithm>

#include "db/change_log.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_value.h"
#include "ledger/category_style.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

// The order here fixes both the SELECT column list and the positions readRecord takes from each
// row; joinFields appends the fields of stampFields<Tag>() after these four.
constexpr auto kTagFields = joinFields(std::array<RecordField<Tag>, 4>{{
                                           field<&Tag::id>("id"),
                                           field<&Tag::bookId>("book_id"),
                                           field<&Tag::name>("name"),
                                           field<&Tag::color>("color"),
                                       }},
                                       stampFields<Tag>());
// The build fails when fieldsCoverTable rejects kTagFields against db::kTagColumns, so the field
// list cannot drift from the table's columns unnoticed.
static_assert(fieldsCoverTable(kTagFields, db::kTagColumns));
// Ends in a space so callers can append a WHERE clause directly.
const std::string kSelectColumns = std::string("SELECT ") + columnList<kTagFields>() + " FROM tag ";

Tag tagFromRow(const host::SqlValues& row) {
    return readRecord(kTagFields, row);
}

// Both book and id must match, so an id from another book reads as absent; a soft-deleted row is
// still returned and callers check deletedAt.
std::optional<Tag> findTag(const db::Db& db, const std::string& bookId, const std::string& id) {
    auto row = db.get(std::string(kSelectColumns) + "WHERE book_id = ? AND id = ?", {bookId, id});
    if (!row) {
        return std::nullopt;
    }
    return tagFromRow(*row);
}

// trimText also strips no-break and other Unicode spaces, so a name of only such spaces counts as
// blank; the trimmed text is what gets stored and compared, e.g. "  Отпуск " is saved as "Отпуск".
std::string requireName(std::string_view name) {
    std::string trimmed(trimText(name));
    if (trimmed.empty()) {
        throw TagNameRequiredError("Укажите название");
    }
    return trimmed;
}

// The database's own index folds Latin letters only; the check here folds Cyrillic too,
// so "Отпуск" and "отпуск" are one tag as well.
void requireFreeName(const db::Db& db, const std::string& bookId, const std::string& name,
                     const std::optional<std::string>& exceptId) {
    // Only live tags are compared, so a deleted tag's name can be taken again; exceptId lets a
    // renamed tag keep its own name, including a change of case only.
    const std::string key = lowerCaseText(name);
    for (const Tag& t : listTags(db, bookId)) {
        if (t.id != exceptId && lowerCaseText(t.name) == key) {
            throw TagNameTakenError("Тег «" + t.name + "» уже есть в этой книге.");
        }
    }
}

}  // namespace

Json tagToJson(const Tag& t) {
    return recordToJson(kTagFields, t);
}

// The name, colour and uniqueness checks all run before an id is drawn, so a failing check throws
// with nothing written.
Tag createTag(const db::Db& db, const db::WriteContext& ctx, const NewTag& input) {
    Tag t;
    t.name = requireName(input.name);
    if (input.color) {
        validateColorId(*input.color);
    }
    requireFreeName(db, input.bookId, t.name, std::nullopt);
    t.id = db.newId();
    t.bookId = input.bookId;
    t.color = input.color;
    t.createdAt = ctx.now;
    t.updatedAt = ctx.now;
    t.hlc = ctx.hlc;
    t.deviceId = ctx.deviceId;
    t.actorMemberId = ctx.actorMemberId;

    db::StatementList statements;
    statements.push_back(
        {"INSERT INTO tag (id, book_id, name, color, created_at, updated_at, deleted_at, hlc, "
         "device_id, actor_member_id) VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
         {t.id, t.bookId, t.name, optText(t.color), t.createdAt, t.updatedAt, t.hlc, t.deviceId,
          optText(t.actorMemberId)}});
    // The event payload is the full record under column names; the id is erased because the event
    // already names it as its entity.
    Json fields = tagToJson(t);
    fields.erase("id");
    for (auto& s : db::syncEventStatements(
             db, {t.bookId, "tag", t.id, db::SyncOp::Insert, std::move(fields)}, ctx)) {
        statements.push_back(std::move(s));
    }
    // The row and its insert event go in one batch, so neither is stored without the other.
    db.batch(statements);
    return t;
}

Tag updateTag(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
              const std::string& id, const TagPatch& patch) {
    // A missing or deleted tag fails here with TagNotFoundError instead of reaching an UPDATE that
    // would match no row.
    Tag t = getTag(db, bookId, id);
    if (patch.name) {
        t.name = requireName(*patch.name);
        requireFreeName(db, bookId, t.name, id);
    }
    // color is doubly optional: unset keeps the colour, a set nullopt clears it, and a set value
    // is validated first.
    if (patch.color) {
        if (*patch.color) {
            validateColorId(**patch.color);
        }
        t.color = *patch.color;
    }
    // The event carries both name and colour whichever was patched, plus the write context's
    // fields.
    Json fields = Json::object();
    fields["name"] = t.name;
    fields["color"] = optJson(t.color);
    fields.update(writeContextFields(ctx));

    db::StatementList statements;
    statements.push_back(
        {"UPDATE tag SET name = ?, color = ?, updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE book_id = ? AND id = ? AND deleted_at IS NULL",
         {t.name, optText(t.color), ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId),
          bookId, id}});
    for (auto& s : db::syncEventStatements(
             db, {bookId, "tag", id, db::SyncOp::Update, std::move(fields)}, ctx)) {
        statements.push_back(std::move(s));
    }
    db.batch(statements);
    // The tag is read again so the result shows what was stored, new stamps included.
    return getTag(db, bookId, id);
}

void softDeleteTag(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
                   const std::string& id) {
    // Missing and already-deleted tags return without writing, so deleting twice adds no second
    // set of events.
    if (auto t = findTag(db, bookId, id); !t || t->deletedAt) {
        return;
    }
    const host::SqlValues stamp{ctx.now, ctx.now, ctx.hlc, ctx.deviceId,
                                optText(ctx.actorMemberId)};
    db::StatementList statements;
    std::vector<db::BulkSyncEvent> events;
    // Links of the tag: to operations and to budgets of this book.
    const std::pair<const char*, const char*> linkTables[] = {
        {"transaction_tag",
         "SELECT l.id FROM transaction_tag l JOIN \"transaction\" t ON t.id = l.transaction_id "
         "WHERE l.tag_id = ? AND t.book_id = ? AND l.deleted_at IS NULL"},
        {"budget_tag",
         "SELECT l.id FROM budget_tag l JOIN budget b ON b.id = l.budget_id "
         "WHERE l.tag_id = ? AND b.book_id = ? AND l.deleted_at IS NULL"},
    };
    // The join keeps only links whose operation or budget belongs to this book; each link gets the
    // tag's stamp and its own delete event with no payload.
    for (const auto& [table, select] : linkTables) {
        for (const auto& row : db.all(select, {id, bookId}).rows) {
            const std::string& linkId = host::asText(row.at(0));
            // Each statement gets its own copy of the five stamp values, followed by the link id
            // for the WHERE.
            host::SqlValues params = stamp;
            params.emplace_back(linkId);
            statements.push_back(
                {std::string("UPDATE ") + table +
                     " SET deleted_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
                     "actor_member_id = ? WHERE id = ?",
                 std::move(params)});
            events.push_back({table, linkId, db::SyncOp::Delete, std::nullopt});
        }
    }
    host::SqlValues params = stamp;
    params.insert(params.end(), {bookId, id});
    statements.push_back(
        {"UPDATE tag SET deleted_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE book_id = ? AND id = ?",
         std::move(params)});
    events.push_back({"tag", id, db::SyncOp::Delete, std::nullopt});
    // All delete events, links first and the tag last, become statements in one call and are
    // appended, so the whole cascade runs as one batch.
    for (auto& s : db::syncEventsBulkStatements(db, bookId, events, ctx)) {
        statements.push_back(std::move(s));
    }
    db.batch(statements);
}

Tag getTag(const db::Db& db, const std::string& bookId, const std::string& id) {
    auto t = findTag(db, bookId, id);
    if (!t || t->deletedAt) {
        throw TagNotFoundError("Тег " + id + " не найден.");
    }
    return *t;
}

std::vector<Tag> listTags(const db::Db& db, const std::string& bookId) {
    std::vector<Tag> out;
    for (const auto& row :
         db.all(std::string(kSelectColumns) + "WHERE book_id = ? AND deleted_at IS NULL", {bookId})
             .rows) {
        out.push_back(tagFromRow(row));
    }
    // Names that compare equal fall back to id order, so the list does not depend on the order in
    // which rows came back.
    std::sort(out.begin(), out.end(), [](const Tag& a, const Tag& b) {
        int r = compareRussianCollation(a.name, b.name);
        return r != 0 ? r < 0 : a.id < b.id;
    });
    return out;
}

}  // namespace zorvik::ledger
