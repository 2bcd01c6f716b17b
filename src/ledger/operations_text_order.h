// The journal's text orders read from indexes instead of sorting the filtered set: the
// key of the counterparty, account and category columns depends only on the row it names,
// so the book's few named rows are ranked here and the operations of each are read in
// date order from their own index until the page is full; the description key has an
// index of its own. The rows and their order equal the whole-set sort exactly.
#pragma once

#include <cstdint>
#include <optional>

#include "db/query.h"
#include "ledger/operations_query.h"
#include "ledger/transaction_query.h"

namespace zorvik::ledger {

// A page of `sort` (a text column) after `after`, or none where these walks cannot
// answer exactly (the local indexes missing, a status they do not cover, a named row
// with an empty name, operations naming another book's rows): the caller sorts the set
// then. `s` is the filter's SQL without search candidates.
std::optional<OperationPage> textOrderPage(const db::Db& db, const TransactionFilter& f,
                                           const TransactionFilterSql& s, const OperationSort& sort,
                                           const std::optional<OperationCursor>& after,
                                           std::int64_t limit);

}  // namespace zorvik::ledger
