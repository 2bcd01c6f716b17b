// The tables whose writes are logged and synchronised, in the order the sync engine
// looks them up. A table name reaches SQL text only after it is found here.
#pragma once

#include <array>
#include <string_view>

namespace zorvik::db {

inline constexpr std::array<std::string_view, 21> kDefaultSyncedTables{
    "book",
    "book_membership",
    "account",
    "account_group",
    "category",
    "counterparty",
    "tag",
    "transaction",
    "transaction_split",
    "transaction_tag",
    "transfer_link",
    "cross_book_transfer_link",
    "attachment",
    "budget",
    "budget_category",
    "budget_counterparty",
    "budget_tag",
    "cashback_rule",
    "recurring_transaction",
    "import_batch",
    "import_record",
};

inline bool isSyncedTable(std::string_view name) {
    for (auto t : kDefaultSyncedTables) {
        if (t == name)
            return true;
    }
    return false;
}

}  // namespace zorvik::db
