/*
 * Defines the arrays a zorvik snapshot document holds, one per database table: for each, the SQL
 * filter that picks one book's rows, its fields with their kinds, presence rules and absent
 * values, and its links to other arrays. Small builders (f, opt, withDefault, v11, idList, json,
 * stamped) assemble the fields. makeArrays lists every array, then lets takeColumnKinds overwrite
 * each plain field's kind with the kind db/record_columns gives its column. snapshotArrays builds
 * the list once and shares it, snapshotArray looks one array up by name, and snapshotInsertOrder
 * gives the order in which arrays' rows are inserted, so that each array comes after the arrays
 * its links point into.
 */
#include "dataformat/snapshot_tables.h"

#include <algorithm>

#include "base/error.h"
#include "db/record_columns.h"

namespace zorvik::dataformat {
namespace {

using K = FieldKind;
using P = Presence;

// A field written whenever its row is. Its kind defaults to Text, which takeColumnKinds replaces
// for any column of a described table.
SnapshotField f(std::string_view key, K kind = K::Text, P presence = P::Always) {
    return SnapshotField{key, kind, presence};
}
// A column of a table db/record_columns describes: its kind is taken from there.
SnapshotField f(std::string_view key, P presence) {
    // Over a table describedTable does not know, the field stays Text.
    return SnapshotField{key, K::Text, presence};
}
// Same as f with P::IfNotNull, used for nullable columns such as icon, color or note.
SnapshotField opt(std::string_view key, K kind = K::Text) {
    return f(key, kind, P::IfNotNull);
}
// Attaches an `absent` value to the field, e.g. notify_at_pct gets 80, counterparty kind gets
// "other" and transaction status gets "completed".
SnapshotField withDefault(SnapshotField field, host::SqlValue absent) {
    field.absent = std::move(absent);
    return field;
}
// Flags one field as belonging to format 1.1, as the book's legal_name, inn, ogrn, kpp, tax and
// bank fields are.
SnapshotField v11(SnapshotField field) {
    field.v11 = true;
    return field;
}
// A field with no column behind it: its value is `sql`, a correlated subquery over a link table,
// e.g. a transaction's tags are the group_concat of its live transaction_tag ids. takeColumnKinds
// skips it.
SnapshotField idList(std::string_view key, std::string_view sql) {
    SnapshotField field = f(key, K::IdList, P::IfNotNull);
    field.sql = sql;
    return field;
}
// An empty fallback makes the field IfNotNull (attributes). A non-empty one makes it Always and
// keeps the text as jsonFallback, e.g. "{}" for template.
SnapshotField json(std::string_view key, std::string_view fallback) {
    SnapshotField field = f(key, K::JsonValue, fallback.empty() ? P::IfNotNull : P::Always);
    field.jsonFallback = fallback;
    return field;
}

// Every array below is built through this, so each field list ends with created_at and updated_at
// after the array's own fields.
std::vector<SnapshotField> stamped(std::vector<SnapshotField> fields) {
    fields.push_back(f("created_at", K::Time));
    fields.push_back(f("updated_at", K::Time));
    return fields;
}

// Filters read the array's table through the alias r, which the id-list subqueries also use. Each
// `?` is bound to the book id, and rows with deleted_at set are left out.
constexpr std::string_view kOfBook = "r.book_id = ? AND r.deleted_at IS NULL";
// For rows with no book column that hang off a transaction: a row is kept only while that
// transaction is live and in the book.
constexpr std::string_view kOfBookTransactions =
    "r.deleted_at IS NULL AND EXISTS (SELECT 1 FROM \"transaction\" t WHERE t.id = "
    "r.transaction_id AND t.book_id = ? AND t.deleted_at IS NULL)";
// The same rule for rows that hang off a budget.
constexpr std::string_view kOfBookBudgets =
    "r.deleted_at IS NULL AND EXISTS (SELECT 1 FROM budget b WHERE b.id = r.budget_id AND "
    "b.book_id = ? AND b.deleted_at IS NULL)";

// planned_transaction_link's description is matched by name first. Every other table goes through
// findTableColumns, whose null result means "not described".
const db::TableColumns* describedTable(std::string_view table) {
    if (table == db::kPlannedTransactionLinkColumns.table) {
        return &db::kPlannedTransactionLinkColumns;
    }
    return db::findTableColumns(table);
}

// Integer and Money both map to Int, so amounts in minor units are plain integers in the document.
K kindOf(db::ColumnKind kind) {
    switch (kind) {
        case db::ColumnKind::Integer:
        case db::ColumnKind::Money:
            return K::Int;
        case db::ColumnKind::Instant:
            return K::Time;
        case db::ColumnKind::Boolean:
            return K::Bool;
        case db::ColumnKind::JsonText:
            return K::JsonValue;
        case db::ColumnKind::Real:
            return K::Real;
        case db::ColumnKind::Text:
            break;
    }
    // Text, and any kind the switch does not list, maps to Text.
    return K::Text;
}

// Over a described table every plain key is a column of it and reads and writes as the
// description's kind says, so a column's meaning is stated once for the ledger's
// records, the exports and this document.
void takeColumnKinds(SnapshotArray& array) {
    // Arrays over an undescribed table keep the kinds their builders set.
    const db::TableColumns* table = describedTable(array.table);
    if (table == nullptr) {
        return;
    }
    for (SnapshotField& field : array.fields) {
        // Id lists are subqueries, not columns, so there is no column to check them against.
        if (field.kind == K::IdList) {
            continue;
        }
        const db::Column* column = table->find(field.key);
        // A key that names no column, or names a derived one, is an error in this table. It throws
        // while makeArrays runs, so the snapshotArrays call fails instead of returning a wrong
        // list.
        if (column == nullptr || column->derived) {
            throw Error("snapshot array " + std::string(array.name) + ": " +
                        std::string(field.key) + " is not a column of " + std::string(array.table));
        }
        // This also overwrites kinds the builders set explicitly, such as stamped's K::Time and
        // json's K::JsonValue.
        field.kind = kindOf(column->kind);
    }
}

// Each array is given as name, table, filter, the number of `?` in that filter, two optional
// column names, fields, links, an optional parent column and, for the first three arrays only, two
// booleans. The vector's order is the document's order.
std::vector<SnapshotArray> makeArrays() {
    // Absent values shared by the boolean and sort_order fields below.
    const host::SqlValue zero = std::int64_t{0};
    const host::SqlValue one = std::int64_t{1};
    // Currencies bind the book id four times, once per subquery, hence the 4. is_custom is 1 when
    // absent.
    std::vector<SnapshotArray> a;

    // Custom currencies, and (1.1) every currency the book uses, so that a restore on
    // another computer finds them all.
    a.push_back({"currencies",
                 "currency",
                 "r.deleted_at IS NULL AND (r.is_custom = 1 OR r.code IN (SELECT "
                 "default_currency FROM book WHERE id = ? UNION SELECT currency FROM account "
                 "WHERE book_id = ? UNION SELECT currency FROM budget WHERE book_id = ? UNION "
                 "SELECT currency FROM \"transaction\" WHERE book_id = ?))",
                 4,
                 {},
                 {},
                 stamped({f("code"), f("name"), f("symbol"), f("minor_unit", K::Int),
                          withDefault(f("is_custom", K::Bool), one)}),
                 {},
                 {},
                 false,
                 false});
    // The book itself, picked by id. It is the only array whose first optional column is "id"
    // rather than "book_id". From 1.1 on it also carries legal, tax and bank fields.
    a.push_back(
        {"books",
         "book",
         "r.id = ? AND r.deleted_at IS NULL",
         1,
         "id",
         {},
         stamped({f("id"), f("name"), f("kind"), f("default_currency"), opt("icon"), opt("color"),
                  f("archived_at"), v11(opt("legal_name")), v11(opt("inn")), v11(opt("ogrn")),
                  v11(opt("kpp")), v11(opt("tax_regime")), v11(withDefault(f("vat_enabled"), zero)),
                  v11(opt("bank_bik")), v11(opt("bank_account")), v11(opt("main_account_id"))}),
         {},
         {},
         false,
         false});
    // Members carry no book column, so they are picked through a live book_membership of the book.
    a.push_back({"members",
                 "member",
                 "r.deleted_at IS NULL AND r.id IN (SELECT member_id FROM book_membership WHERE "
                 "book_id = ? AND deleted_at IS NULL)",
                 1,
                 {},
                 {},
                 stamped({f("id"), f("display_name"), opt("avatar_color"), opt("cloud_user_id")}),
                 {},
                 {},
                 false,
                 false});
    // The member hint fields exist only from 1.1 on.
    a.push_back({
        "book_memberships",
        "book_membership",
        kOfBook,
        1,
        "book_id",
        {},
        stamped({f("id"), f("book_id"), f("member_id"), f("role"), f("joined_at"),
                 v11(opt("member_hint_display_name")), v11(opt("member_hint_email"))}),
    });
    a.push_back({"account_groups",
                 "account_group",
                 kOfBook,
                 1,
                 "book_id",
                 {},
                 stamped({f("id"), f("book_id"), f("name"), withDefault(f("sort_order"), zero)})});
    // Each link names a column and the array its ids point into. The third value false appears
    // only on links whose column is always present, never on opt columns; e.g. group_id here may
    // be empty.
    a.push_back({"accounts",
                 "account",
                 kOfBook,
                 1,
                 "book_id",
                 {},
                 stamped({f("id"), f("book_id"), f("name"), f("kind"), f("currency"),
                          withDefault(f("initial_balance_minor"), zero), opt("credit_limit_minor"),
                          opt("icon"), opt("color"), f("archived_at"), opt("group_id"),
                          withDefault(f("sort_order"), zero)}),
                 {{"group_id", "account_groups"}}});
    // parent_id links back into categories itself and is named again after the links, as it is for
    // counterparties.
    a.push_back({"categories",
                 "category",
                 kOfBook,
                 1,
                 "book_id",
                 {},
                 stamped({f("id"), f("book_id"), opt("parent_id"), f("name"), f("kind"),
                          opt("icon"), opt("color"), withDefault(f("sort_order"), zero)}),
                 {{"parent_id", "categories"}},
                 "parent_id"});
    a.push_back({"tags",
                 "tag",
                 kOfBook,
                 1,
                 "book_id",
                 {},
                 stamped({f("id"), f("book_id"), f("name"), opt("color")})});
    // kind is "other" when absent. is_favorite has presence IfTrue and 0 as its absent value.
    a.push_back({"counterparties",
                 "counterparty",
                 kOfBook,
                 1,
                 "book_id",
                 {},
                 stamped({f("id"), f("book_id"), opt("parent_id"), f("name"),
                          withDefault(f("kind"), std::string("other")), opt("inn"), opt("note"),
                          opt("icon"), opt("color"), withDefault(f("is_favorite", P::IfTrue), zero),
                          v11(opt("ogrn")), v11(opt("kpp")), v11(opt("address")),
                          v11(opt("egrul_status")), v11(opt("legal_form"))}),
                 {{"parent_id", "counterparties"}},
                 "parent_id"});
    // Links into six other arrays. Tags come as an id list from transaction_tag, attributes as
    // JSON without a fallback, and 1.1 adds status and expected_at.
    a.push_back(
        {"transactions",
         "transaction",
         kOfBook,
         1,
         "book_id",
         {},
         stamped({f("id"), f("book_id"), f("account_id"), opt("category_id"),
                  opt("counterparty_id"), f("kind"), f("amount_minor"), f("currency"),
                  f("occurred_at"), opt("description"), opt("transfer_link_id"),
                  opt("recurring_source_id"), opt("import_batch_id"),
                  withDefault(f("is_pending"), zero),
                  idList("tags",
                         "(SELECT group_concat(x.tag_id) FROM transaction_tag x WHERE "
                         "x.transaction_id = r.id AND x.deleted_at IS NULL)"),
                  json("attributes", {}), v11(withDefault(f("status"), std::string("completed"))),
                  v11(opt("expected_at"))}),
         {{"account_id", "accounts", false},
          {"category_id", "categories"},
          {"counterparty_id", "counterparties"},
          {"transfer_link_id", "transfer_links"},
          {"recurring_source_id", "recurring_transactions"},
          {"import_batch_id", "import_batches"}}});
    // Split rows have no book column and reach the book through their transaction. "book_id" is
    // given in the second optional slot, not the first, as it is for budget_categories.
    a.push_back({"transaction_splits",
                 "transaction_split",
                 kOfBookTransactions,
                 1,
                 {},
                 "book_id",
                 stamped({f("id"), f("transaction_id"), opt("category_id"), opt("tag_id"),
                          f("amount_minor"), opt("note")}),
                 {{"transaction_id", "transactions", false},
                  {"category_id", "categories"},
                  {"tag_id", "tags"}}});
    // The same pairs as the transactions' tags id list, kept here as rows of their own with ids
    // and timestamps.
    a.push_back({"transaction_tags",
                 "transaction_tag",
                 kOfBookTransactions,
                 1,
                 {},
                 {},
                 stamped({f("id"), f("transaction_id"), f("tag_id")}),
                 {{"transaction_id", "transactions", false}, {"tag_id", "tags", false}}});
    // Filled from 1.1 on: which actual payments closed which part of a plan.
    a.push_back({"planned_transaction_links",
                 "planned_transaction_link",
                 "r.deleted_at IS NULL AND EXISTS (SELECT 1 FROM \"transaction\" t WHERE t.id = "
                 "r.planned_transaction_id AND t.book_id = ? AND t.deleted_at IS NULL)",
                 1,
                 {},
                 {},
                 stamped({f("id"), f("planned_transaction_id"), f("actual_transaction_id"),
                          f("amount_minor")}),
                 {{"planned_transaction_id", "transactions", false},
                  {"actual_transaction_id", "transactions", false}}});
    // source_transaction_id and target_transaction_id are plain fields, not links. The link runs
    // the other way, from transactions.transfer_link_id.
    a.push_back(
        {"transfer_links",
         "transfer_link",
         kOfBook,
         1,
         "book_id",
         {},
         stamped({f("id"), f("book_id"), f("source_transaction_id"), f("target_transaction_id"),
                  opt("exchange_rate"), withDefault(f("fee_minor"), zero)})});
    // Filled from 1.1 on: the links of transfers whose one leg is in this book.
    a.push_back({"cross_book_transfer_links",
                 "cross_book_transfer_link",
                 "r.deleted_at IS NULL AND (r.source_book_id = ? OR r.target_book_id = ?)",
                 2,
                 {},
                 {},
                 stamped({f("id"), f("source_book_id"), f("source_transaction_id"),
                          f("target_book_id"), f("target_transaction_id")}),
                 {{"source_transaction_id", "transactions", false, "source_book_id"},
                  {"target_transaction_id", "transactions", false, "target_book_id"}}});
    // Metadata of each transaction's files: size, sha256, and where each file is stored.
    a.push_back(
        {"attachments",
         "attachment",
         kOfBookTransactions,
         1,
         {},
         {},
         stamped({f("id"), f("transaction_id"), f("kind"), f("mime_type"), f("byte_size"),
                  f("sha256"), f("storage_uri"), opt("cloud_uri"), opt("original_filename")}),
         {{"transaction_id", "transactions", false}}});
    // Budgets list their categories, tags and, from 1.1, counterparties as id lists. notify_at_pct
    // is 80 when absent.
    a.push_back(
        {"budgets",
         "budget",
         kOfBook,
         1,
         "book_id",
         {},
         stamped({f("id"), f("book_id"), f("name"), f("period"), f("period_start"), f("period_end"),
                  f("limit_minor"), f("currency"), withDefault(f("rollover"), zero),
                  withDefault(f("notify_at_pct"), std::int64_t{80}),
                  idList("categories",
                         "(SELECT group_concat(x.category_id) FROM budget_category x WHERE "
                         "x.budget_id = r.id AND x.deleted_at IS NULL)"),
                  idList("tags",
                         "(SELECT group_concat(x.tag_id) FROM budget_tag x WHERE x.budget_id = "
                         "r.id AND x.deleted_at IS NULL)"),
                  v11(idList("counterparties",
                             "(SELECT group_concat(x.counterparty_id) FROM budget_counterparty x "
                             "WHERE x.budget_id = r.id AND x.deleted_at IS NULL)"))})});
    // The link rows behind budgets' categories id list, filtered through a live budget of the
    // book.
    a.push_back({"budget_categories",
                 "budget_category",
                 kOfBookBudgets,
                 1,
                 {},
                 "book_id",
                 stamped({f("id"), f("budget_id"), f("category_id")}),
                 {{"budget_id", "budgets", false}, {"category_id", "categories", false}}});
    a.push_back({"budget_tags",
                 "budget_tag",
                 kOfBookBudgets,
                 1,
                 {},
                 {},
                 stamped({f("id"), f("budget_id"), f("tag_id")}),
                 {{"budget_id", "budgets", false}, {"tag_id", "tags", false}}});
    // A rule must name an account and may name a counterparty.
    a.push_back(
        {"cashback_rules",
         "cashback_rule",
         kOfBook,
         1,
         "book_id",
         {},
         stamped({f("id"), f("book_id"), f("account_id"), opt("category"), opt("counterparty_id"),
                  f("pct"), f("period_kind"), f("period_until"), opt("monthly_limit_minor")}),
         {{"account_id", "accounts", false}, {"counterparty_id", "counterparties"}}});
    // template and schedule are Always fields with the fallbacks "{}" and a daily schedule. active
    // and notify are 1 when absent.
    a.push_back(
        {"recurring_transactions",
         "recurring_transaction",
         kOfBook,
         1,
         "book_id",
         {},
         stamped({f("id"), f("book_id"), json("template", "{}"),
                  json("schedule", R"({"kind":"daily"})"), f("next_run_at"), f("last_run_at"),
                  withDefault(f("active"), one), withDefault(f("notify"), one)})});
    a.push_back({"import_batches",
                 "import_batch",
                 kOfBook,
                 1,
                 "book_id",
                 {},
                 stamped({f("id"), f("book_id"), f("source"), f("file_name"), f("record_count"),
                          f("imported_at"), f("status"), opt("note")})});
    // New arrays of 1.1 follow the arrays of 1.0, so a 1.0 reader's order is unchanged.
    SnapshotArray budgetCounterparties{
        "budget_counterparties",
        "budget_counterparty",
        kOfBookBudgets,
        1,
        {},
        {},
        stamped({f("id"), f("budget_id"), f("counterparty_id")}),
        {{"budget_id", "budgets", false}, {"counterparty_id", "counterparties", false}}};
    // Flags the whole array as 1.1, not just one field.
    budgetCounterparties.v11 = true;
    a.push_back(budgetCounterparties);
    // Import records reach the book through their batch. transaction_id is an optional link.
    SnapshotArray importRecords{
        "import_records",
        "import_record",
        "r.deleted_at IS NULL AND EXISTS (SELECT 1 FROM import_batch b WHERE b.id = "
        "r.import_batch_id AND b.book_id = ? AND b.deleted_at IS NULL)",
        1,
        {},
        {},
        stamped({f("id"), f("import_batch_id"), f("row_index"), f("raw_data"),
                 opt("transaction_id"), opt("error")}),
        {{"import_batch_id", "import_batches", false}, {"transaction_id", "transactions"}}};
    importRecords.v11 = true;
    a.push_back(importRecords);
    // Kinds are settled only after every array is built, so one bad key anywhere fails the whole
    // list.
    for (SnapshotArray& array : a) {
        takeColumnKinds(array);
    }
    return a;
}

}  // namespace

// Built on the first call and kept for the program's life. C++ runs this initialisation once even
// when calls arrive concurrently, and retries it on the next call if it throws.
const std::vector<SnapshotArray>& snapshotArrays() {
    static const std::vector<SnapshotArray> arrays = makeArrays();
    return arrays;
}

// Linear search by name over the 24 arrays.
const SnapshotArray& snapshotArray(std::string_view name) {
    for (const auto& a : snapshotArrays()) {
        if (a.name == name) {
            return a;
        }
    }
    // An unknown name throws; there is no empty result.
    throw Error("snapshotArray: unknown array " + std::string(name));
}

// Rows are inserted in this order so that every link's target array comes earlier, apart from an
// array's own parent_id. For example, transfer_links, recurring_transactions and import_batches
// precede transactions. currencies, books and members are not in this list.
const std::vector<std::string_view>& snapshotInsertOrder() {
    static const std::vector<std::string_view> order{"book_memberships",
                                                     "account_groups",
                                                     "accounts",
                                                     "categories",
                                                     "tags",
                                                     "counterparties",
                                                     "recurring_transactions",
                                                     "import_batches",
                                                     "transfer_links",
                                                     "transactions",
                                                     "transaction_splits",
                                                     "transaction_tags",
                                                     "planned_transaction_links",
                                                     "cross_book_transfer_links",
                                                     "attachments",
                                                     "import_records",
                                                     "budgets",
                                                     "budget_categories",
                                                     "budget_tags",
                                                     "budget_counterparties",
                                                     "cashback_rules"};
    return order;
}

}  // namespace zorvik::dataformat
