// The columns of every synced table, in table order, as the last migration leaves them:
// the one description that whole-row readers (the ledger's records, snapshots, exports)
// build their column lists, readers and JSON names from. The tests hold it against the
// migrated database, so a migration that adds a column fails until it is described here.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zorvik::db {

// What a column's value means to a reader; the SQL type follows from it (INTEGER for
// Integer, Money, Instant and Boolean; REAL for Real; TEXT for the rest).
enum class ColumnKind {
    Text,      // ids, codes, names, decimal rates
    Integer,   // counts, orders, percentages
    Money,     // signed minor units of the row's currency
    Instant,   // milliseconds since the Unix epoch, UTC
    Boolean,   // 0 or 1
    JsonText,  // a JSON document stored as text
    Real,      // a floating-point figure (the cashback percentage)
};

struct Column {
    std::string_view name;
    ColumnKind kind = ColumnKind::Text;
    bool nullable = false;
    // Filled by the database itself (the search keys its triggers keep): writers never
    // set it and documents do not carry it.
    bool derived = false;
};

namespace columns {
constexpr Column text(std::string_view n) {
    return {n, ColumnKind::Text, false, false};
}
constexpr Column optText(std::string_view n) {
    return {n, ColumnKind::Text, true, false};
}
constexpr Column integer(std::string_view n) {
    return {n, ColumnKind::Integer, false, false};
}
constexpr Column optInteger(std::string_view n) {
    return {n, ColumnKind::Integer, true, false};
}
constexpr Column money(std::string_view n) {
    return {n, ColumnKind::Money, false, false};
}
constexpr Column optMoney(std::string_view n) {
    return {n, ColumnKind::Money, true, false};
}
constexpr Column instant(std::string_view n) {
    return {n, ColumnKind::Instant, false, false};
}
constexpr Column optInstant(std::string_view n) {
    return {n, ColumnKind::Instant, true, false};
}
constexpr Column boolean(std::string_view n) {
    return {n, ColumnKind::Boolean, false, false};
}
constexpr Column json(std::string_view n) {
    return {n, ColumnKind::JsonText, false, false};
}
constexpr Column optJson(std::string_view n) {
    return {n, ColumnKind::JsonText, true, false};
}
constexpr Column real(std::string_view n) {
    return {n, ColumnKind::Real, false, false};
}
constexpr Column searchKey(std::string_view n) {
    return {n, ColumnKind::Text, true, true};
}
}  // namespace columns

// The columns every synced row carries, in this order, behind the table's first columns:
// when the row was made, changed and deleted, by which clock, device and member.
inline constexpr std::array<Column, 6> kSyncedStampColumns{{
    columns::instant("created_at"),
    columns::instant("updated_at"),
    columns::optInstant("deleted_at"),
    columns::text("hlc"),
    columns::text("device_id"),
    columns::optText("actor_member_id"),
}};

// One synced table: its own columns before the stamp group, the group, then the columns
// later migrations appended behind the group.
struct TableColumns {
    std::string_view table;
    std::span<const Column> leading;
    std::span<const Column> trailing = {};

    constexpr std::size_t size() const {
        return leading.size() + kSyncedStampColumns.size() + trailing.size();
    }
    // The i-th column in table order (i < size()).
    constexpr const Column& at(std::size_t i) const {
        if (i < leading.size()) {
            return leading[i];
        }
        i -= leading.size();
        if (i < kSyncedStampColumns.size()) {
            return kSyncedStampColumns[i];
        }
        return trailing[i - kSyncedStampColumns.size()];
    }
    // The position of the named column, or size() when the table has none.
    constexpr std::size_t indexOf(std::string_view name) const {
        for (std::size_t i = 0; i < size(); ++i) {
            if (at(i).name == name) {
                return i;
            }
        }
        return size();
    }
    constexpr const Column* find(std::string_view name) const {
        std::size_t i = indexOf(name);
        return i < size() ? &at(i) : nullptr;
    }
    // "id, book_id, …" — every column in table order, ready for a SELECT.
    std::string selectList() const;
};

// ---- the tables, one block each, in table order

namespace columns {

inline constexpr Column kBookLeading[] = {
    text("id"),
    text("name"),
    text("kind"),
    text("default_currency"),
    optText("icon"),
    optText("color"),
    optInstant("archived_at"),
};
inline constexpr Column kBookTrailing[] = {
    optText("legal_name"), optText("inn"),          optText("ogrn"),
    optText("kpp"),        optText("tax_regime"),   boolean("vat_enabled"),
    optText("bank_bik"),   optText("bank_account"), optText("main_account_id"),
};

inline constexpr Column kBookMembershipLeading[] = {
    text("id"), text("book_id"), text("member_id"), text("role"), instant("joined_at"),
};
inline constexpr Column kBookMembershipTrailing[] = {
    optText("member_hint_display_name"),
    optText("member_hint_email"),
};

inline constexpr Column kAccountLeading[] = {
    text("id"),
    text("book_id"),
    text("name"),
    text("kind"),
    text("currency"),
    money("initial_balance_minor"),
    optMoney("credit_limit_minor"),
    optText("icon"),
    optText("color"),
    optInstant("archived_at"),
    optText("group_id"),
};
inline constexpr Column kAccountTrailing[] = {integer("sort_order")};

inline constexpr Column kAccountGroupLeading[] = {
    text("id"),
    text("book_id"),
    text("name"),
    integer("sort_order"),
};

inline constexpr Column kCategoryLeading[] = {
    text("id"),   text("book_id"), optText("parent_id"), text("name"),
    text("kind"), optText("icon"), optText("color"),     integer("sort_order"),
};
inline constexpr Column kCategoryTrailing[] = {searchKey("name_norm")};

inline constexpr Column kCounterpartyLeading[] = {
    text("id"), text("book_id"), text("name"), text("kind"), optText("inn"), optText("note"),
};
inline constexpr Column kCounterpartyTrailing[] = {
    optText("icon"),       optText("color"),       optText("parent_id"), boolean("is_favorite"),
    optText("ogrn"),       optText("kpp"),         optText("address"),   optText("egrul_status"),
    optText("legal_form"), searchKey("name_norm"),
};

inline constexpr Column kTagLeading[] = {
    text("id"),
    text("book_id"),
    text("name"),
    optText("color"),
};

inline constexpr Column kTransactionLeading[] = {
    text("id"),
    text("book_id"),
    text("account_id"),
    optText("category_id"),
    optText("counterparty_id"),
    text("kind"),
    money("amount_minor"),
    text("currency"),
    instant("occurred_at"),
    optText("description"),
    optText("transfer_link_id"),
    optText("recurring_source_id"),
    optText("import_batch_id"),
    boolean("is_pending"),
};
inline constexpr Column kTransactionTrailing[] = {
    optJson("attributes"),
    text("status"),
    optInstant("expected_at"),
    searchKey("description_norm"),
};

inline constexpr Column kTransactionSplitLeading[] = {
    text("id"),        text("transaction_id"), text("book_id"), optText("category_id"),
    optText("tag_id"), money("amount_minor"),  optText("note"),
};

inline constexpr Column kTransactionTagLeading[] = {
    text("id"),
    text("transaction_id"),
    text("tag_id"),
};

inline constexpr Column kTransferLinkLeading[] = {
    text("id"),
    text("book_id"),
    text("source_transaction_id"),
    text("target_transaction_id"),
    optText("exchange_rate"),
    money("fee_minor"),
};

inline constexpr Column kCrossBookTransferLinkLeading[] = {
    text("id"),
    text("source_book_id"),
    text("source_transaction_id"),
    text("target_book_id"),
    text("target_transaction_id"),
};

inline constexpr Column kAttachmentLeading[] = {
    text("id"),           text("transaction_id"), text("kind"),        text("mime_type"),
    integer("byte_size"), text("sha256"),         text("storage_uri"), optText("cloud_uri"),
};
inline constexpr Column kAttachmentTrailing[] = {optText("original_filename")};

inline constexpr Column kBudgetLeading[] = {
    text("id"),
    text("book_id"),
    text("name"),
    text("period"),
    optInstant("period_start"),
    optInstant("period_end"),
    money("limit_minor"),
    text("currency"),
    boolean("rollover"),
    integer("notify_at_pct"),
};

inline constexpr Column kBudgetCategoryLeading[] = {
    text("id"),
    text("budget_id"),
    text("book_id"),
    text("category_id"),
};

inline constexpr Column kBudgetCounterpartyLeading[] = {
    text("id"),
    text("budget_id"),
    text("counterparty_id"),
};

inline constexpr Column kBudgetTagLeading[] = {
    text("id"),
    text("budget_id"),
    text("tag_id"),
};

inline constexpr Column kCashbackRuleLeading[] = {
    text("id"),
    text("book_id"),
    text("account_id"),
    optText("category"),
    optText("counterparty_id"),
    real("pct"),
    text("period_kind"),
    optInstant("period_until"),
    optMoney("monthly_limit_minor"),
};

inline constexpr Column kRecurringTransactionLeading[] = {
    text("id"),        text("book_id"),        json("template"),
    json("schedule"),  instant("next_run_at"), optInstant("last_run_at"),
    boolean("active"), boolean("notify"),
};

inline constexpr Column kImportBatchLeading[] = {
    text("id"),        text("book_id"),         text("source"),
    text("file_name"), integer("record_count"), instant("imported_at"),
    text("status"),    optText("note"),
};

inline constexpr Column kImportRecordLeading[] = {
    text("id"),       text("import_batch_id"),   integer("row_index"),
    text("raw_data"), optText("transaction_id"), optText("error"),
};

// Not synced, but stamped like the synced tables: links of planned operations to their
// payments.
inline constexpr Column kPlannedTransactionLinkLeading[] = {
    text("id"),
    text("planned_transaction_id"),
    text("actual_transaction_id"),
    money("amount_minor"),
};

}  // namespace columns

inline constexpr TableColumns kBookColumns{"book", columns::kBookLeading, columns::kBookTrailing};
inline constexpr TableColumns kBookMembershipColumns{
    "book_membership", columns::kBookMembershipLeading, columns::kBookMembershipTrailing};
inline constexpr TableColumns kAccountColumns{"account", columns::kAccountLeading,
                                              columns::kAccountTrailing};
inline constexpr TableColumns kAccountGroupColumns{"account_group", columns::kAccountGroupLeading};
inline constexpr TableColumns kCategoryColumns{"category", columns::kCategoryLeading,
                                               columns::kCategoryTrailing};
inline constexpr TableColumns kCounterpartyColumns{"counterparty", columns::kCounterpartyLeading,
                                                   columns::kCounterpartyTrailing};
inline constexpr TableColumns kTagColumns{"tag", columns::kTagLeading};
inline constexpr TableColumns kTransactionColumns{"transaction", columns::kTransactionLeading,
                                                  columns::kTransactionTrailing};
inline constexpr TableColumns kTransactionSplitColumns{"transaction_split",
                                                       columns::kTransactionSplitLeading};
inline constexpr TableColumns kTransactionTagColumns{"transaction_tag",
                                                     columns::kTransactionTagLeading};
inline constexpr TableColumns kTransferLinkColumns{"transfer_link", columns::kTransferLinkLeading};
inline constexpr TableColumns kCrossBookTransferLinkColumns{"cross_book_transfer_link",
                                                            columns::kCrossBookTransferLinkLeading};
inline constexpr TableColumns kAttachmentColumns{"attachment", columns::kAttachmentLeading,
                                                 columns::kAttachmentTrailing};
inline constexpr TableColumns kBudgetColumns{"budget", columns::kBudgetLeading};
inline constexpr TableColumns kBudgetCategoryColumns{"budget_category",
                                                     columns::kBudgetCategoryLeading};
inline constexpr TableColumns kBudgetCounterpartyColumns{"budget_counterparty",
                                                         columns::kBudgetCounterpartyLeading};
inline constexpr TableColumns kBudgetTagColumns{"budget_tag", columns::kBudgetTagLeading};
inline constexpr TableColumns kCashbackRuleColumns{"cashback_rule", columns::kCashbackRuleLeading};
inline constexpr TableColumns kRecurringTransactionColumns{"recurring_transaction",
                                                           columns::kRecurringTransactionLeading};
inline constexpr TableColumns kImportBatchColumns{"import_batch", columns::kImportBatchLeading};
inline constexpr TableColumns kImportRecordColumns{"import_record", columns::kImportRecordLeading};

inline constexpr TableColumns kPlannedTransactionLinkColumns{
    "planned_transaction_link", columns::kPlannedTransactionLinkLeading};

// Every synced table, in the order of kDefaultSyncedTables.
inline constexpr std::array<const TableColumns*, 21> kSyncedTableColumns{
    &kBookColumns,
    &kBookMembershipColumns,
    &kAccountColumns,
    &kAccountGroupColumns,
    &kCategoryColumns,
    &kCounterpartyColumns,
    &kTagColumns,
    &kTransactionColumns,
    &kTransactionSplitColumns,
    &kTransactionTagColumns,
    &kTransferLinkColumns,
    &kCrossBookTransferLinkColumns,
    &kAttachmentColumns,
    &kBudgetColumns,
    &kBudgetCategoryColumns,
    &kBudgetCounterpartyColumns,
    &kBudgetTagColumns,
    &kCashbackRuleColumns,
    &kRecurringTransactionColumns,
    &kImportBatchColumns,
    &kImportRecordColumns,
};

// The synced table's columns, or null for a table that is not synced.
constexpr const TableColumns* findTableColumns(std::string_view table) {
    for (const TableColumns* t : kSyncedTableColumns) {
        if (t->table == table) {
            return t;
        }
    }
    return nullptr;
}

// True for the six columns of the stamp group.
constexpr bool isSyncedStampColumn(std::string_view name) {
    for (const Column& c : kSyncedStampColumns) {
        if (c.name == name) {
            return true;
        }
    }
    return false;
}

}  // namespace zorvik::db
