// The operations journal's page read: the filtered set ordered by any of its columns
// inside SQL, over the whole set, a page at a time by keyset on (sort key, occurred_at,
// id), so that a later page never depends on which rows happened to be loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/query.h"
#include "ledger/transaction.h"
#include "ledger/transaction_query.h"

namespace zorvik::ledger {

// The journal's columns, in their canonical order; each is also a sort key.
enum class OperationColumn { Date, Description, Name, Counterparty, Account, Amount };

// "date", "description", "name", "counterparty", "account", "amount".
std::string_view operationColumnId(OperationColumn column);
std::optional<OperationColumn> parseOperationColumnId(std::string_view id);

struct OperationSort {
    OperationColumn key = OperationColumn::Date;
    SortOrder dir = SortOrder::Desc;

    bool operator==(const OperationSort&) const = default;
};

// A click on a column header: the same key flips the direction; a new key starts
// descending for date and amount, ascending for the text columns.
OperationSort sortAfterClick(const OperationSort& current, OperationColumn clicked);

// Where a page ended: the last row's sort value (a number for date and amount, a text
// for the text columns), `occurred_at` and id.
struct OperationCursor {
    std::int64_t number = 0;
    std::string text;
    std::int64_t occurredAt = 0;
    std::string id;
};

struct OperationPage {
    std::vector<Transaction> rows;
    // Present when the page was full: the next page starts after it.
    std::optional<OperationCursor> next;
};

// One page of `filter` (its own order, cursor and limit are ignored) in `sort` order,
// after `after`. Ties of the sort key are ordered by `occurred_at` against the chosen
// direction (descending: oldest first), then by id the same way. Text keys compare the
// normal form of the text with ё beside е.
OperationPage listOperationsPage(const db::Db& db, const TransactionFilter& filter,
                                 const OperationSort& sort,
                                 const std::optional<OperationCursor>& after, std::int64_t limit);

// The same page from a sort of every row the filter leaves, whatever their number: the
// order listOperationsPage must equal (its index walks are checked against it).
OperationPage listOperationsPageSortingAll(const db::Db& db, const TransactionFilter& filter,
                                           const OperationSort& sort,
                                           const std::optional<OperationCursor>& after,
                                           std::int64_t limit);

}  // namespace zorvik::ledger
