/*
 * Keeps the ledger's books and their memberships: it reads and lists book rows; it creates, edits,
 * archives, restores and soft-deletes books; it picks the current book at startup; and it adds,
 * edits and removes members. Rows are read through the field tables kBookFields and
 * kMembershipFields, and their column lists feed every SELECT, so each query and its reader use
 * one field table. Each write builds a db::StatementList of row changes plus their sync events and
 * runs it with db.batch. The *Statements builders only assemble such lists, so callers can join
 * several of them into one batch. Work outside these rows goes through bookHooks(): the book's
 * sync state, pending leaves and transfers between books. The current book is kept in the
 * kCurrentBookSetting setting.
 */
#include "ledger/book.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"
#include "ledger/transaction_aggregates.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "db/change_log.h"
#include "db/settings.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/amount_limits.h"
#include "ledger/book_hooks.h"
#include "ledger/business_passport.h"
#include "ledger/category.h"
#include "ledger/category_style.h"
#include "ledger/currency.h"
#include "ledger/default_categories.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asOptInt;
using host::asOptText;
using host::asText;

// The book row: its columns, reader and JSON names (the passport columns before the stamp
// group, as the JSON has always shown them).
constexpr auto kBookFields = joinFields(std::array<RecordField<Book>, 16>{{
                                            field<&Book::id>("id"),
                                            field<&Book::name>("name"),
                                            field<&Book::kind>("kind"),
                                            field<&Book::defaultCurrency>("default_currency"),
                                            field<&Book::icon>("icon"),
                                            field<&Book::color>("color"),
                                            field<&Book::archivedAt>("archived_at"),
                                            field<&Book::legalName>("legal_name"),
                                            field<&Book::inn>("inn"),
                                            field<&Book::ogrn>("ogrn"),
                                            field<&Book::kpp>("kpp"),
                                            field<&Book::taxRegime>("tax_regime"),
                                            field<&Book::vatEnabled>("vat_enabled"),
                                            field<&Book::bankBik>("bank_bik"),
                                            field<&Book::bankAccount>("bank_account"),
                                            field<&Book::mainAccountId>("main_account_id"),
                                        }},
                                        stampFields<Book>());
// Checked at compile time against the db table's column list (db::kBookColumns, not the local
// constant of the same name below). A change on either side that fieldsCoverTable rejects stops
// the build.
static_assert(fieldsCoverTable(kBookFields, db::kBookColumns));
// The SELECT list in field order. bookFromRow reads rows through the same kBookFields, so every
// query that feeds it selects this list.
constexpr const char* kBookColumns = columnList<kBookFields>();

constexpr auto kMembershipFields =
    joinFields(std::array<RecordField<Membership>, 7>{{
                   field<&Membership::id>("id"),
                   field<&Membership::bookId>("book_id"),
                   field<&Membership::memberId>("member_id"),
                   field<&Membership::role>("role"),
                   field<&Membership::joinedAt>("joined_at"),
                   field<&Membership::memberHintDisplayName>("member_hint_display_name"),
                   field<&Membership::memberHintEmail>("member_hint_email"),
               }},
               stampFields<Membership>());
// The same compile-time check for the membership table, against db::kBookMembershipColumns.
static_assert(fieldsCoverTable(kMembershipFields, db::kBookMembershipColumns));
constexpr const char* kMembershipColumns = columnList<kMembershipFields>();

// The sync state that archiving, unarchiving and deleting each leave the book in, set through
// bookHooks().setBookSyncState.
constexpr std::string_view kPausedManual = "paused_manual";

Book bookFromRow(const host::SqlValues& r) {
    return readRecord(kBookFields, r);
}

std::vector<Book> booksFrom(const host::ResultSet& rs) {
    std::vector<Book> out;
    out.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        out.push_back(bookFromRow(r));
    }
    return out;
}

Membership membershipFromRow(const host::SqlValues& r) {
    return readRecord(kMembershipFields, r);
}

// Returns the trimmed name, and that is what gets stored. A name made only of spaces is refused
// like an empty one.
std::string requireBookName(std::string_view name) {
    std::string trimmed(trimText(name));
    if (trimmed.empty()) {
        throw BookValidationError("Введите название книги");
    }
    return trimmed;
}

// All three kinds pass the check, but the stored value comes from bookKindOf, so "family" is kept
// as "personal". Any other text throws before a statement is built.
std::string requireBookKind(std::string_view kind) {
    if (kind != "personal" && kind != "business" && kind != "family") {
        throw BookValidationError("Неизвестный вид книги: " + std::string(kind) +
                                  " (ожидается personal или business)");
    }
    return bookKindOf(kind);
}

// Trims before the lookup and returns the trimmed code, while the error quotes the code as given.
// The creating callers run ensureSeedCurrencies first, so findCurrency has the seeded codes to
// match.
std::string requireCurrency(const db::Db& db, std::string_view code) {
    std::string trimmed(trimText(code));
    if (trimmed.empty() || !findCurrency(db, trimmed)) {
        throw BookValidationError("Неизвестная валюта: " + std::string(code));
    }
    return trimmed;
}

// Empty once trimmed counts as none.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& v) {
    if (!v) {
        return std::nullopt;
    }
    std::string t(trimText(*v));
    return t.empty() ? std::nullopt : std::optional<std::string>(std::move(t));
}

// Returns the role unchanged and compares it exactly, so a differently cased role such as "Owner"
// is refused, not folded.
std::string requireRole(std::string_view role) {
    if (role != "owner" && role != "editor" && role != "viewer") {
        throw MembershipValidationError("Неизвестная роль участника: " + std::string(role) +
                                        " (ожидается owner, editor или viewer)");
    }
    return std::string(role);
}

// One soft-delete for a chunk of ids. ids.dump() turns the JSON array into text that json_each
// expands inside SQLite, so the statement text stays the same for any count. The deleted_at IS
// NULL filter leaves rows deleted earlier with their old stamps. Parameters follow the
// placeholders: now twice (deleted and updated), then hlc, device and actor, then the ids.
db::SqlStatement softDeleteByIds(const std::string& table, const db::WriteContext& ctx,
                                 const Json& ids) {
    // The table name comes from the fixed list of deleteBook, never from input.
    return {"UPDATE " + db::quoteIdent(table) +
                " SET deleted_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
                "actor_member_id = ? WHERE id IN (SELECT value FROM json_each(?)) "
                "AND deleted_at IS NULL",
            {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), ids.dump()}};
}

// Takes the first column of each row as text, in the select's order (by id in deleteBook's
// queries).
std::vector<std::string> idsOf(const host::ResultSet& rs) {
    std::vector<std::string> out;
    out.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        out.push_back(asText(r[0]));
    }
    return out;
}

// Deepest first, so that every sub-category goes before its parent.
std::vector<std::string> leavesFirst(const host::ResultSet& rs) {
    std::unordered_map<std::string, std::optional<std::string>> parentOf;
    for (const auto& r : rs.rows) {
        parentOf[asText(r[0])] = asOptText(r[1]);
    }
    // Counts only ancestors that are among the selected rows. A null parent, or a parent outside
    // this result, ends the climb at the current depth.
    auto depth = [&](const std::string& id) {
        int d = 0;
        std::optional<std::string> p = parentOf[id];
        // A cycle (only a damaged tree has one) stops at the number of rows.
        while (p && parentOf.count(*p) && d <= static_cast<int>(parentOf.size())) {
            ++d;
            p = parentOf[*p];
        }
        return d;
    };
    // Example: A at the root, B under A and C under B give depths 0, 1 and 2, so the order is C,
    // B, A.
    std::vector<std::pair<int, std::string>> ordered;
    for (const auto& r : rs.rows) {
        ordered.emplace_back(depth(asText(r[0])), asText(r[0]));
    }
    // Sorts by depth, deepest first. The stable sort keeps the select's id order among rows of
    // equal depth, so the output is deterministic for the same tree.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    for (auto& [d, id] : ordered) {
        out.push_back(std::move(id));
    }
    return out;
}

}  // namespace

// JSON names and their order come from kBookFields, stamp fields included. createBookStatements
// sends this, minus id, as the insert event's fields.
Json bookToJson(const Book& b) {
    return recordToJson(kBookFields, b);
}

// Any kind other than "business" becomes "personal", including "family" and unknown text.
std::string bookKindOf(std::string_view kind) {
    return kind == "business" ? "business" : "personal";
}

// ---- reads

std::optional<Book> getBook(const db::Db& db, const std::string& id) {
    // Built once, on the first call. Soft-deleted books are invisible here, but archived ones are
    // still returned; callers test isArchived themselves.
    static const std::string sql =
        std::string("SELECT ") + kBookColumns + " FROM book WHERE id = ? AND deleted_at IS NULL";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    return bookFromRow(*row);
}

// The existence check used by every book write here, so a write to a missing or deleted book
// throws BookNotFoundError before anything is built.
Book requireBook(const db::Db& db, const std::string& id) {
    auto book = getBook(db, id);
    if (!book) {
        throw BookNotFoundError("Книга " + id + " не найдена.");
    }
    return *book;
}

// rowid breaks ties between books created at the same ctx.now, which keeps the order stable.
// chooseCurrentBookId and chooseStartupBook both take the first book in this order.
std::vector<Book> listActiveBooks(const db::Db& db) {
    static const std::string sql = std::string("SELECT ") + kBookColumns +
                                   " FROM book WHERE deleted_at IS NULL AND archived_at IS NULL"
                                   " ORDER BY created_at, rowid";
    return booksFrom(db.all(sql));
}

// Same order as listActiveBooks, over books that are archived but not deleted.
std::vector<Book> listArchivedBooks(const db::Db& db) {
    static const std::string sql = std::string("SELECT ") + kBookColumns +
                                   " FROM book WHERE deleted_at IS NULL AND archived_at IS NOT NULL"
                                   " ORDER BY created_at, rowid";
    return booksFrom(db.all(sql));
}

// ---- writes

db::StatementList createBookStatements(const db::Db& db, const db::WriteContext& ctx,
                                       const NewBook& input, Book* out) {
    // Only builds the insert and its sync event; nothing runs until a caller passes the list to
    // db.batch. The currency is only trimmed and checked for being non-empty here. Callers look it
    // up with requireCurrency before calling.
    Book b;
    // The id is chosen now, before the batch, so callers can add statements to the same list
    // (categories, accounts, the current-book setting) that refer to the new book.
    b.id = db.newId();
    b.name = requireBookName(input.name);
    b.kind = requireBookKind(input.kind);
    b.defaultCurrency = std::string(trimText(input.defaultCurrency));
    if (b.defaultCurrency.empty()) {
        throw BookValidationError("Неизвестная валюта: " + input.defaultCurrency);
    }
    b.icon = input.icon;
    b.color = input.color;
    b.createdAt = ctx.now;
    b.updatedAt = ctx.now;
    b.hlc = ctx.hlc;
    b.deviceId = ctx.deviceId;
    b.actorMemberId = ctx.actorMemberId;

    db::StatementList statements;
    // Every passport column starts as NULL and vat_enabled as 0. For a business book,
    // businessPassportStatements fills them in the same batch.
    statements.push_back(
        {"INSERT INTO book (id, name, kind, default_currency, icon, color, archived_at, "
         "legal_name, inn, ogrn, kpp, tax_regime, vat_enabled, bank_bik, bank_account, "
         "main_account_id, created_at, updated_at, deleted_at, hlc, device_id, actor_member_id) "
         "VALUES (?, ?, ?, ?, ?, ?, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, ?, "
         "?, NULL, ?, ?, ?)",
         {b.id, b.name, b.kind, b.defaultCurrency, optText(b.icon), optText(b.color), b.createdAt,
          b.updatedAt, b.hlc, b.deviceId, optText(b.actorMemberId)}});
    // The insert event carries the whole record except id, which the event names separately. The
    // first id of the event names the book it belongs to, here the book itself, as m.bookId does
    // in the membership events.
    Json fields = bookToJson(b);
    fields.erase("id");
    append(statements, db::syncEventStatements(
                           db, {b.id, "book", b.id, db::SyncOp::Insert, std::move(fields)}, ctx));
    // out is optional; a null pointer only skips handing back the built book.
    if (out) {
        *out = std::move(b);
    }
    return statements;
}

Book createBook(const db::Db& db, const db::WriteContext& ctx, const NewBook& input) {
    NewBook checked = input;
    // Name and kind are checked before ensureSeedCurrencies, so bad input throws first. Their
    // results are discarded because createBookStatements checks both again and keeps its own
    // values.
    requireBookName(input.name);
    requireBookKind(input.kind);
    ensureSeedCurrencies(db, ctx);
    // Only the currency needs replacing in the copy, since createBookStatements merely trims it.
    checked.defaultCurrency = requireCurrency(db, input.defaultCurrency);
    Book book;
    db.batch(createBookStatements(db, ctx, checked, &book));
    return book;
}

Book createBookWithDefaultCategories(const db::Db& db, const db::WriteContext& ctx,
                                     const NewBook& input, std::string_view language) {
    NewBook checked = input;
    requireBookName(input.name);
    requireBookKind(input.kind);
    ensureSeedCurrencies(db, ctx);
    checked.defaultCurrency = requireCurrency(db, input.defaultCurrency);
    Book book;
    db::StatementList statements = createBookStatements(db, ctx, checked, &book);
    // The default categories go into the same db.batch as the book row. book.id is already filled,
    // through the out pointer, by createBookStatements.
    append(statements,
           defaultCategoryStatements(db, ctx, book.id, defaultCategorySet(book.kind, language)));
    db.batch(statements);
    return book;
}

Book updateBook(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                const BookPatch& patch) {
    // Kind and passport columns cannot be patched here. Patch fields that are absent keep the
    // values just read by requireBook.
    Book b = requireBook(db, id);
    if (patch.name) {
        b.name = requireBookName(*patch.name);
    }
    if (patch.defaultCurrency) {
        b.defaultCurrency = requireCurrency(db, *patch.defaultCurrency);
    }
    if (patch.icon) {
        b.icon = *patch.icon;
    }
    if (patch.color) {
        b.color = *patch.color;
    }
    b.updatedAt = ctx.now;
    b.hlc = ctx.hlc;
    b.deviceId = ctx.deviceId;
    b.actorMemberId = ctx.actorMemberId;

    db::StatementList statements;
    // The WHERE repeats deleted_at IS NULL, so a book deleted between requireBook and the batch is
    // left untouched.
    statements.push_back(
        {"UPDATE book SET name = ?, default_currency = ?, icon = ?, color = ?, updated_at = ?, "
         "hlc = ?, device_id = ?, actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
         {b.name, b.defaultCurrency, optText(b.icon), optText(b.color), ctx.now, ctx.hlc,
          ctx.deviceId, optText(ctx.actorMemberId), b.id}});
    // The update event lists the four patchable columns plus the write context, whether or not
    // each one changed. It does not carry the full record that the insert event sends.
    Json fields = Json::object();
    fields["name"] = b.name;
    fields["default_currency"] = b.defaultCurrency;
    fields["icon"] = optJson(b.icon);
    fields["color"] = optJson(b.color);
    addWriteContext(fields, ctx);
    append(statements, db::syncEventStatements(
                           db, {b.id, "book", b.id, db::SyncOp::Update, std::move(fields)}, ctx));
    db.batch(statements);
    return b;
}

namespace {

// An archivedAt of nullopt clears the column (unarchive); any value archives. Callers decide
// beforehand whether the write is needed, since this writes unconditionally.
void writeArchivedAt(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                     std::optional<std::int64_t> archivedAt, bool keepOneActive = false) {
    db::StatementList statements;
    statements.push_back(
        {"UPDATE book SET archived_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
         {optInt(archivedAt), ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), id}});
    Json fields = Json::object();
    fields["archived_at"] = optJson(archivedAt);
    addWriteContext(fields, ctx);
    append(statements, db::syncEventStatements(
                           db, {id, "book", id, db::SyncOp::Update, std::move(fields)}, ctx));
    if (keepOneActive) {
        // Counted after the archive, inside the write: two programs archiving the last two
        // books at once must not both succeed.
        statements.push_back(db::guardStatement<LastActiveBookError>(
            "SELECT ?1 WHERE NOT EXISTS (SELECT 1 FROM book WHERE deleted_at IS NULL AND "
            "archived_at IS NULL)",
            {std::string("Нельзя архивировать последнюю активную книгу.")}));
    }
    db.batch(statements);
}

// Returns false, without writing, when the book is already archived. The sync-state and
// pending-leave hooks run after the batch, so if the batch throws neither runs.
bool archiveBookWith(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                     bool keepOneActive) {
    Book b = requireBook(db, id);
    if (b.isArchived()) {
        return false;
    }
    writeArchivedAt(db, ctx, id, ctx.now, keepOneActive);
    bookHooks().setBookSyncState(db, id, kPausedManual);
    bookHooks().enqueuePendingLeave(db, id);
    return true;
}

}  // namespace

// Passes keepOneActive as false, so this can archive the only active book.
// archiveBookKeepingCurrent is the path with the guard.
bool archiveBook(const db::Db& db, const db::WriteContext& ctx, const std::string& id) {
    return archiveBookWith(db, ctx, id, false);
}

// Clears archived_at and pauses sync as archiving does, but enqueues no pending leave. Returns
// false, without writing, when the book is not archived.
bool unarchiveBook(const db::Db& db, const db::WriteContext& ctx, const std::string& id) {
    Book b = requireBook(db, id);
    if (!b.isArchived()) {
        return false;
    }
    writeArchivedAt(db, ctx, id, std::nullopt);
    bookHooks().setBookSyncState(db, id, kPausedManual);
    return true;
}

BookDeletion deleteBook(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                        std::vector<std::string>* keptInOtherBooks) {
    // An active book is refused; the caller must archive it first.
    Book book = requireBook(db, id);
    if (!book.isArchived()) {
        throw BookNotArchivedError("Книгу " + id +
                                   " нельзя удалить: она не в архиве. Сначала архивируйте её.");
    }

    db::StatementList statements;
    // The hook returns three things: statements that remove transfers between this book and
    // others, the ids of this book's operations those statements already delete, and the ids it
    // keeps in other books. The kept ids are handed back through keptInOtherBooks after the batch.
    CrossBookRemoval crossBook = bookHooks().crossBookTransferDeleteStatements(db, ctx, id);
    const std::unordered_set<std::string> alreadyDeleted(crossBook.deletedTransactionIds.begin(),
                                                         crossBook.deletedTransactionIds.end());

    // What the book holds, leaves before the rows they hang on. `logged` is false for the
    // one table that is not synchronised.
    struct Part {
        // table is the name written into the UPDATE and the events. select returns the ids of the
        // book's live rows, joined through the owning row for tables that have no book_id of their
        // own.
        const char* table;
        const char* select;
        bool logged = true;
        bool tree = false;  // the select returns (id, parent_id)
    };
    // Order matters: rows that point at an operation, import batch or budget come before it, and
    // tree tables come before accounts and memberships, which end the list ahead of the book row
    // itself.
    static const Part kParts[] = {
        {"attachment",
         "SELECT a.id FROM attachment a JOIN \"transaction\" t ON t.id = a.transaction_id "
         "WHERE t.book_id = ? AND a.deleted_at IS NULL ORDER BY a.id"},
        {"transaction_tag",
         "SELECT x.id FROM transaction_tag x JOIN \"transaction\" t ON t.id = x.transaction_id "
         "WHERE t.book_id = ? AND x.deleted_at IS NULL ORDER BY x.id"},
        {"transaction_split",
         "SELECT id FROM transaction_split WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
        {"planned_transaction_link",
         "SELECT l.id FROM planned_transaction_link l JOIN \"transaction\" t "
         "ON t.id = l.planned_transaction_id OR t.id = l.actual_transaction_id "
         "WHERE t.book_id = ? AND l.deleted_at IS NULL GROUP BY l.id ORDER BY l.id",
         false},
        {"import_record",
         "SELECT r.id FROM import_record r JOIN import_batch b ON b.id = r.import_batch_id "
         "WHERE b.book_id = ? AND r.deleted_at IS NULL ORDER BY r.id"},
        {"transfer_link",
         "SELECT id FROM transfer_link WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
        {"transaction",
         "SELECT id FROM \"transaction\" WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
        {"recurring_transaction",
         "SELECT id FROM recurring_transaction WHERE book_id = ? AND deleted_at IS NULL "
         "ORDER BY id"},
        {"import_batch",
         "SELECT id FROM import_batch WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
        {"budget_category",
         "SELECT id FROM budget_category WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
        {"budget_counterparty",
         "SELECT x.id FROM budget_counterparty x JOIN budget b ON b.id = x.budget_id "
         "WHERE b.book_id = ? AND x.deleted_at IS NULL ORDER BY x.id"},
        {"budget_tag",
         "SELECT x.id FROM budget_tag x JOIN budget b ON b.id = x.budget_id "
         "WHERE b.book_id = ? AND x.deleted_at IS NULL ORDER BY x.id"},
        {"budget", "SELECT id FROM budget WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
        {"cashback_rule",
         "SELECT id FROM cashback_rule WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
        {"tag", "SELECT id FROM tag WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
        {"category",
         "SELECT id, parent_id FROM category WHERE book_id = ? AND deleted_at IS NULL ORDER BY id",
         true, true},
        {"counterparty",
         "SELECT id, parent_id FROM counterparty WHERE book_id = ? AND deleted_at IS NULL "
         "ORDER BY id",
         true, true},
        {"account", "SELECT id FROM account WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
        {"account_group",
         "SELECT id FROM account_group WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
        {"book_membership",
         "SELECT id FROM book_membership WHERE book_id = ? AND deleted_at IS NULL ORDER BY id"},
    };
    // Ids per statement: one json_each array keeps the statement text constant.
    constexpr std::size_t kIdsPerStatement = 2'000;

    // removed gets a (table, count) pair only for tables that had rows, followed by the book
    // itself. events collects delete events until the next flush into bulk statements.
    BookDeletion removed;
    std::vector<db::BulkSyncEvent> events;
    for (const Part& part : kParts) {
        const auto rs = db.all(part.select, {id});
        // Tree tables get leaves-first order, so each sub-category or sub-counterparty is deleted
        // before its parent. Other tables keep the select's id order.
        std::vector<std::string> ids = part.tree ? leavesFirst(rs) : idsOf(rs);
        if (std::string_view(part.table) == "transaction") {
            // The transfers between books go with the operations, after everything that
            // hangs on their legs here; their own events then come before the book's
            // operations'.
            append(statements, db::syncEventsBulkStatements(db, id, events, ctx));
            events.clear();
            append(statements, std::move(crossBook.statements));
            // Operations that the cross-book statements already delete are dropped, so they get
            // neither a second UPDATE nor a second delete event.
            std::erase_if(ids, [&](const std::string& t) { return alreadyDeleted.count(t) > 0; });
        }
        // This check comes after the transaction step, so the first flush and the cross-book
        // statements are added even when the book has no operation of its own.
        if (ids.empty()) {
            continue;
        }
        const std::string table = part.table;
        if (table == "category") {
            // A category id may repeat in another book: its key is (book_id, id).
            for (std::size_t at = 0; at < ids.size(); at += kIdsPerStatement) {
                Json chunk = Json::array();
                for (std::size_t i = at; i < std::min(ids.size(), at + kIdsPerStatement); ++i) {
                    chunk.push_back(ids[i]);
                }
                statements.push_back(
                    {"UPDATE category SET deleted_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
                     "actor_member_id = ? WHERE book_id = ? AND id IN (SELECT value FROM "
                     "json_each(?)) AND deleted_at IS NULL",
                     {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), id,
                      chunk.dump()}});
            }
        } else {
            // Example: 4,500 ids give chunks starting at 0, 2,000 and 4,000, so three UPDATEs of
            // 2,000, 2,000 and 500 ids.
            for (std::size_t at = 0; at < ids.size(); at += kIdsPerStatement) {
                Json chunk = Json::array();
                for (std::size_t i = at; i < std::min(ids.size(), at + kIdsPerStatement); ++i) {
                    chunk.push_back(ids[i]);
                }
                statements.push_back(softDeleteByIds(table, ctx, chunk));
            }
        }
        // planned_transaction_link rows are soft-deleted like the rest but get no event, because
        // that table is not synchronised.
        if (part.logged) {
            for (const auto& rowId : ids) {
                events.push_back({table, rowId, db::SyncOp::Delete, std::nullopt});
            }
        }
        // The count is the number of ids selected, not the number of rows the UPDATE reports
        // changed.
        removed.emplace_back(table, static_cast<std::int64_t>(ids.size()));
    }

    // The book row goes last, after every table that points at it.
    statements.push_back(
        {"UPDATE book SET deleted_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
         {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), id}});
    events.push_back({"book", id, db::SyncOp::Delete, std::nullopt});
    removed.emplace_back("book", 1);
    // The second flush: events for the operations and every table after them, ending with the
    // book's own delete event.
    append(statements, db::syncEventsBulkStatements(db, id, events, ctx));
    // Read before the batch, and removed inside it, so dropping the current-book setting runs in
    // the same batch as deleting the book row.
    if (getCurrentBookId(db) == id) {
        statements.push_back(db::removeSettingStatement(std::string(kCurrentBookSetting)));
    }
    db.batch(statements);
    // Filled only once the batch has returned. A null pointer discards the kept ids.
    if (keptInOtherBooks) {
        *keptInOtherBooks = std::move(crossBook.keptTransactionIds);
    }
    bookHooks().setBookSyncState(db, id, kPausedManual);
    return removed;
}

// ---- current book

std::optional<std::string> getCurrentBookId(const db::Db& db) {
    // An empty stored value counts as no current book, so callers get nullopt both for a missing
    // setting and for an emptied one.
    auto value = db::getSetting(db, std::string(kCurrentBookSetting));
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

void setCurrentBookId(const db::Db& db, const std::string& bookId) {
    db::setSetting(db, std::string(kCurrentBookSetting), bookId);
}

// Returns the stored current book while it exists and is neither deleted nor archived. Otherwise
// it returns the oldest active book, or nullopt when there is none. It only reads: the setting is
// not rewritten.
std::optional<std::string> chooseCurrentBookId(const db::Db& db) {
    if (auto current = getCurrentBookId(db)) {
        auto book = getBook(db, *current);
        if (book && !book->isArchived()) {
            return book->id;
        }
    }
    auto row = db.get(
        "SELECT id FROM book WHERE deleted_at IS NULL AND archived_at IS NULL "
        "ORDER BY created_at, rowid LIMIT 1");
    if (!row) {
        return std::nullopt;
    }
    return asText(row->at(0));
}

namespace {

// Icons and colours that are not registry keys (written by an older version or another
// program) are replaced by guesses, as ordinary category updates. An absent colour is
// left alone: sub-categories show their parent's.
void repairCategoryStyles(const db::Db& db, const db::WriteContext& ctx,
                          const std::string& bookId) {
    // Each repair is its own updateCategory call with its own event. Categories that already hold
    // registry keys, or have no icon or colour, lead to no write.
    for (const Category& c : listCategories(db, bookId)) {
        CategoryPatch patch;
        if (c.icon && !isCategoryIconKey(*c.icon)) {
            patch.icon = guessIconKeyByName(c.name);
        }
        if (c.color && !isPaletteColorId(*c.color)) {
            patch.color = guessColorIdByCategory(c.kind, c.name);
        }
        if (patch.icon || patch.color) {
            updateCategory(db, ctx, bookId, c.id, patch);
        }
    }
}

}  // namespace

std::optional<StartupBook> chooseStartupBook(const db::Db& db, const db::WriteContext& ctx,
                                             std::string_view language) {
    // Returns nullopt, writing nothing, only when there is neither an active book nor a
    // current-book setting. With a setting but no active book (all archived or deleted), a
    // personal starter book with default categories is created.
    auto active = listActiveBooks(db);
    const auto current = getCurrentBookId(db);
    if (active.empty() && !current) {
        return std::nullopt;
    }
    ensureSeedCurrencies(db, ctx);
    StartupBook result;
    if (active.empty()) {
        const DefaultBookTexts texts = defaultBookTexts(language);
        NewBook starter;
        starter.name = std::string(texts.personalBookName);
        starter.kind = "personal";
        starter.defaultCurrency = "RUB";
        starter.icon = "wallet";
        starter.color = "#7e9b59";
        createBookWithDefaultCategories(db, ctx, starter, language);
        result.createdStarterBook = true;
        active = listActiveBooks(db);
    }
    const Book& first = active.front();
    // A card account is added only to a starter book just created, and only if that book has no
    // account yet.
    if (result.createdStarterBook && listAccounts(db, first.id).empty()) {
        NewAccount card;
        card.bookId = first.id;
        card.name = std::string(defaultBookTexts(language).defaultAccountName);
        card.kind = "card";
        card.currency = "RUB";
        createAccount(db, ctx, card);
    }
    // Styles are repaired in the first active book, which may differ from the book chosen below.
    repairCategoryStyles(db, ctx, first.id);
    result.bookId = first.id;
    // A stored current book beats the first active one only while getBook finds it and it is not
    // archived. The chosen id is then written back to the setting.
    if (current && *current != first.id) {
        auto book = getBook(db, *current);
        if (book && !book->isArchived()) {
            result.bookId = book->id;
        }
    }
    setCurrentBookId(db, result.bookId);
    return result;
}

// ---- the books screen

CreatedBook createBookFromSetup(const db::Db& db, const db::WriteContext& ctx,
                                const BookSetup& setup) {
    // All of this goes into one db.batch: the book row, default categories, a passport
    // (usn_income, VAT off) for a business book, an optional first card in the book's currency,
    // and the current-book setting.
    NewBook input;
    input.name = requireBookName(setup.name);
    input.kind = requireBookKind(setup.kind);
    ensureSeedCurrencies(db, ctx);
    input.defaultCurrency = requireCurrency(db, setup.currency);
    // After requireBookKind the kind is "business" or "personal", so a family book also gets
    // "home".
    input.icon = input.kind == "business" ? "wallet" : "home";

    CreatedBook created;
    db::StatementList statements = createBookStatements(db, ctx, input, &created.book);
    append(statements, defaultCategoryStatements(db, ctx, created.book.id,
                                                 defaultCategorySet(input.kind, setup.language)));
    if (created.book.isBusiness()) {
        BusinessPassportPatch passport;
        passport.taxRegime = std::optional<std::string>("usn_income");
        passport.vatEnabled = false;
        Book withPassport;
        // The passport builder hands back, through withPassport, the book with its passport fields
        // filled in. That copy replaces created.book, so the caller sees those fields.
        append(statements,
               businessPassportStatements(db, ctx, created.book, passport, &withPassport));
        created.book = std::move(withPassport);
    }
    if (setup.firstAccount) {
        NewAccount card;
        card.bookId = created.book.id;
        card.name = std::string(defaultBookTexts(setup.language).defaultAccountName);
        card.kind = "card";
        card.currency = created.book.defaultCurrency;
        Account account;
        append(statements, createAccountStatements(db, ctx, card, 0, &account));
        // accountId stays unset when no first account was asked for.
        created.accountId = account.id;
    }
    // The new book becomes current in the same batch, whereas setCurrentBookId writes on its own.
    statements.push_back(
        db::setSettingStatement(std::string(kCurrentBookSetting), created.book.id, ctx.now));
    db.batch(statements);
    return created;
}

bool archiveBookKeepingCurrent(const db::Db& db, const db::WriteContext& ctx,
                               const std::string& id) {
    Book book = requireBook(db, id);
    if (book.isArchived()) {
        return false;
    }
    // This branch applies only when the book is the one chooseCurrentBookId would show. The
    // setting then moves to the first other active book before the archive write. With no other
    // active book it throws before anything is written. The guard inside archiveBookWith still
    // checks the count inside the write itself.
    if (chooseCurrentBookId(db) == id) {
        std::optional<std::string> next;
        for (const Book& other : listActiveBooks(db)) {
            if (other.id != id) {
                next = other.id;
                break;
            }
        }
        if (!next) {
            throw LastActiveBookError("Нельзя архивировать последнюю активную книгу.");
        }
        setCurrentBookId(db, *next);
    }
    return archiveBookWith(db, ctx, id, true);
}

// Sums the balances of unarchived accounts in __int128, so adding many int64 balances does not
// overflow before saturateToInt64 clamps the total to the int64 range. Archived accounts are left
// out of both the count and the total.
BookFigures bookFigures(const db::Db& db, const std::string& bookId) {
    BookFigures f;
    const auto sums = sumBalancesByAccount(db, bookId);
    __int128 total = 0;
    for (const Account& a : listAccounts(db, bookId)) {
        if (a.isArchived()) {
            continue;
        }
        ++f.accountCount;
        total += accountBalance(a, sums);
    }
    f.totalBalanceMinor = saturateToInt64(total);
    f.operationCount = countCompletedTransactions(db, bookId);
    return f;
}

// ---- memberships

Json membershipToJson(const Membership& m) {
    return recordToJson(kMembershipFields, m);
}

// Lists live memberships, ordered by joined_at and then id, so members who joined at the same
// moment keep a stable order.
std::vector<Membership> listMemberships(const db::Db& db, const std::string& bookId) {
    static const std::string sql = std::string("SELECT ") + kMembershipColumns +
                                   " FROM book_membership WHERE book_id = ? AND deleted_at IS NULL"
                                   " ORDER BY joined_at, id";
    std::vector<Membership> out;
    for (const auto& r : db.all(sql, {bookId}).rows) {
        out.push_back(membershipFromRow(r));
    }
    return out;
}

namespace {

// Deleted memberships are not found, so removeMembership turns quiet and setMembershipRole throws
// for them.
std::optional<Membership> findMembership(const db::Db& db, const std::string& id) {
    static const std::string sql = std::string("SELECT ") + kMembershipColumns +
                                   " FROM book_membership WHERE id = ? AND deleted_at IS NULL";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    return membershipFromRow(*row);
}

std::optional<Membership> findMemberInBook(const db::Db& db, const std::string& bookId,
                                           const std::string& memberId) {
    static const std::string sql = std::string("SELECT ") + kMembershipColumns +
                                   " FROM book_membership WHERE book_id = ? AND member_id = ? "
                                   "AND deleted_at IS NULL";
    auto row = db.get(sql, {bookId, memberId});
    if (!row) {
        return std::nullopt;
    }
    return membershipFromRow(*row);
}

// One update of the given membership columns with its event under the row's book.
void writeMembershipFields(const db::Db& db, const db::WriteContext& ctx, const Membership& m,
                           const Json& changes) {
    // Example: changes {"role": "viewer"} gives SET with the quoted role column = ?, then
    // updated_at, hlc, device_id and actor_member_id. The parameters are viewer, now, hlc, device
    // and actor, then m.id. Names and values come from the same items() pass, so each placeholder
    // meets its value.
    std::string sets;
    host::SqlValues params;
    for (const auto& [column, value] : changes.items()) {
        // Column names come from this file's callers only.
        sets += db::quoteIdent(column) + " = ?, ";
        params.push_back(host::sqlValueFromJson(value));
    }
    sets += "updated_at = ?, hlc = ?, device_id = ?, actor_member_id = ?";
    // m.id goes last because it fills the WHERE id = ? after all the SET placeholders.
    params.insert(params.end(), {ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), m.id});
    db::StatementList statements;
    statements.push_back({"UPDATE book_membership SET " + sets + " WHERE id = ?", params});
    // The event carries only the changed columns plus the write context, under the membership's
    // own book.
    Json fields = changes;
    addWriteContext(fields, ctx);
    append(
        statements,
        db::syncEventStatements(
            db, {m.bookId, "book_membership", m.id, db::SyncOp::Update, std::move(fields)}, ctx));
    db.batch(statements);
}

}  // namespace

Membership addMembership(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
                         const std::string& memberId, const std::string& role,
                         std::optional<std::int64_t> joinedAt, const MemberHints& hints) {
    // Checks only that the book exists and the role is known. It does not look for an existing
    // membership of the same member; ensureSelfMembership does that before calling it.
    requireBook(db, bookId);
    Membership m;
    m.id = db.newId();
    m.bookId = bookId;
    m.memberId = memberId;
    m.role = requireRole(role);
    // joinedAt defaults to the write time. Hints are trimmed, and blank ones are stored as NULL.
    m.joinedAt = joinedAt.value_or(ctx.now);
    m.memberHintDisplayName = trimmedOrNull(hints.displayName);
    m.memberHintEmail = trimmedOrNull(hints.email);
    m.createdAt = ctx.now;
    m.updatedAt = ctx.now;
    m.hlc = ctx.hlc;
    m.deviceId = ctx.deviceId;
    m.actorMemberId = ctx.actorMemberId;

    db::StatementList statements;
    statements.push_back(
        {"INSERT INTO book_membership (id, book_id, member_id, role, joined_at, "
         "member_hint_display_name, member_hint_email, created_at, updated_at, deleted_at, hlc, "
         "device_id, actor_member_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
         {m.id, m.bookId, m.memberId, m.role, m.joinedAt, optText(m.memberHintDisplayName),
          optText(m.memberHintEmail), m.createdAt, m.updatedAt, m.hlc, m.deviceId,
          optText(m.actorMemberId)}});
    Json fields = membershipToJson(m);
    fields.erase("id");
    append(
        statements,
        db::syncEventStatements(
            db, {m.bookId, "book_membership", m.id, db::SyncOp::Insert, std::move(fields)}, ctx));
    db.batch(statements);
    return m;
}

// A missing or already deleted membership is a quiet no-op. The delete event carries no fields.
void removeMembership(const db::Db& db, const db::WriteContext& ctx, const std::string& id) {
    auto m = findMembership(db, id);
    if (!m) {
        return;
    }
    db::StatementList statements;
    statements.push_back(
        {"UPDATE book_membership SET deleted_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
         {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), id}});
    append(statements, db::syncEventStatements(
                           db, {m->bookId, "book_membership", id, db::SyncOp::Delete, {}}, ctx));
    db.batch(statements);
}

void setMembershipRole(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                       const std::string& role) {
    auto m = findMembership(db, id);
    if (!m) {
        throw MembershipNotFoundError("book_membership " + id + " не найден");
    }
    const std::string checked = requireRole(role);
    // A role equal to the stored one leads to no write and no event.
    if (m->role == checked) {
        return;
    }
    writeMembershipFields(db, ctx, *m, Json{{"role", checked}});
}

std::optional<Membership> ensureSelfMembership(const db::Db& db, const db::WriteContext& ctx,
                                               const std::string& bookId,
                                               const SelfMembership& input) {
    auto existing = findMemberInBook(db, bookId, input.currentMemberId);
    // When there is no row, one is created only if createIfMissing is set. addMembership then
    // checks the role.
    if (!existing) {
        if (!input.createIfMissing) {
            return std::nullopt;
        }
        return addMembership(db, ctx, bookId, input.currentMemberId, input.role, std::nullopt,
                             {input.displayName, input.email});
    }
    // Only non-blank hints that differ from the stored ones are written. A blank or absent hint
    // never clears a stored one here, unlike in updateMemberHints.
    Json changes = Json::object();
    auto name = trimmedOrNull(input.displayName);
    if (name && name != existing->memberHintDisplayName) {
        changes["member_hint_display_name"] = *name;
        existing->memberHintDisplayName = name;
    }
    auto email = trimmedOrNull(input.email);
    if (email && email != existing->memberHintEmail) {
        changes["member_hint_email"] = *email;
        existing->memberHintEmail = email;
    }
    if (!changes.empty()) {
        writeMembershipFields(db, ctx, *existing, changes);
        // Re-read after the write, so the result holds the new updated_at and hlc, not only the
        // hints patched in memory for the comparison.
        return findMembership(db, existing->id);
    }
    return existing;
}

int updateMemberHints(const db::Db& db, const db::WriteContext& ctx, const std::string& memberId,
                      MemberHintField field, const std::optional<std::string>& value) {
    static const std::string sql =
        std::string("SELECT ") + kMembershipColumns +
        " FROM book_membership WHERE member_id = ? AND deleted_at IS NULL"
        " ORDER BY joined_at, id";
    // A blank or absent value becomes nullopt, so this call clears the hint in every membership
    // that holds one.
    const auto hint = trimmedOrNull(value);
    const std::string column =
        field == MemberHintField::DisplayName ? "member_hint_display_name" : "member_hint_email";
    // Each changed row is its own batch and event, across all books of the member. Example: a
    // member in three books, one of which already holds the new name, gives 2.
    int written = 0;
    for (const auto& r : db.all(sql, {memberId}).rows) {
        Membership m = membershipFromRow(r);
        const auto& stored =
            field == MemberHintField::DisplayName ? m.memberHintDisplayName : m.memberHintEmail;
        if (stored == hint) {
            continue;
        }
        writeMembershipFields(db, ctx, m, Json{{column, optJson(hint)}});
        ++written;
    }
    return written;
}

}  // namespace zorvik::ledger
