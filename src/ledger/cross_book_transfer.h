// Transfers between two books: an expense in the source book, an income in the target
// book and a `cross_book_transfer_link` published into both books' change logs; the
// target book's category for its leg, and the books the editor offers as targets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {

// Input a transfer between books refuses; the message is the text the screens show.
ZORVIK_DEFINE_ERROR(CrossBookTransferValidationError, Error);
// "Cross-book перевод не найден или удалён: {linkId}".
ZORVIK_DEFINE_ERROR(CrossBookTransferNotFoundError, Error);

struct CrossBookLink {
    std::string id;
    std::string sourceBookId;
    std::string sourceTransactionId;
    std::string targetBookId;
    std::string targetTransactionId;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
};

struct CrossBookTransfer {
    CrossBookLink link;
    Transaction source;  // the expense in the source book
    Transaction target;  // the income in the target book
};

// The link under the database column names.
Json crossBookLinkToJson(const CrossBookLink& link);
// {"link": …, "source": …, "target": …}.
Json crossBookTransferToJson(const CrossBookTransfer& transfer);

struct NewCrossBookTransfer {
    std::string sourceBookId;
    std::string targetBookId;
    std::string sourceAccountId;
    std::string targetAccountId;
    std::int64_t amountMinor = 0;                   // sign ignored
    std::optional<std::int64_t> amountTargetMinor;  // sign ignored; required across currencies
    std::int64_t occurredAt = 0;
    std::optional<std::string> description;
    std::optional<std::string> categoryId;  // a live category of the source book
};

// Runs every check first (distinct books, distinct accounts, non-zero amounts, live
// accounts of their books, a received amount across currencies and the amount itself
// within one, both books' totals in range), settles the target
// category (which may create it in the target book), then writes both legs and the link
// — with the link's insert event in both books' logs — in one atomic batch.
CrossBookTransfer createCrossBookTransfer(const db::Db& db, const db::WriteContext& ctx,
                                          const NewCrossBookTransfer& input);

// The live link naming the operation as source or target, or nothing.
std::optional<CrossBookLink> findCrossBookLinkByTransactionId(const db::Db& db,
                                                              const std::string& transactionId);

// The live link with both live legs, or nothing (a link that arrived by sync before its
// legs reads as absent).
std::optional<CrossBookTransfer> loadCrossBookTransferByLinkId(const db::Db& db,
                                                               const std::string& linkId);

struct CrossBookTransferPatch {
    std::optional<std::int64_t> amountMinor;
    std::optional<std::int64_t> amountTargetMinor;
    std::optional<std::optional<std::string>> categoryId;
    std::optional<std::int64_t> occurredAt;
    std::optional<std::optional<std::string>> description;  // an explicit null clears
};

// Rewrites each leg with only the fields that differ (date, description, category,
// amount), each update event in its own book's log, in one batch; books and accounts
// never change. Returns the reloaded transfer.
CrossBookTransfer updateCrossBookTransfer(const db::Db& db, const db::WriteContext& ctx,
                                          const std::string& linkId,
                                          const CrossBookTransferPatch& patch);

// Soft-deletes the legs still live (a delete event in each leg's book) and the link (a
// delete event in both books' logs) in one batch. A missing or deleted link: nothing.
void softDeleteCrossBookTransfer(const db::Db& db, const db::WriteContext& ctx,
                                 const std::string& linkId);
// The same as statements for a caller's batch, leaving out `handledLegId` (a leg the
// caller deletes itself); empty for a missing or deleted link.
db::StatementList crossBookTransferDeleteStatements(const db::Db& db, const db::WriteContext& ctx,
                                                    const std::string& linkId,
                                                    const std::string& handledLegId = {});

// The category the target leg uses for the source's `categoryId`: none without one or
// when no live category has that id; the target book's live category of the same kind
// and exact name; else a top-level copy in the target book under the same id.
std::optional<std::string> resolveTargetCategoryId(const db::Db& db, const db::WriteContext& ctx,
                                                   const std::optional<std::string>& categoryId,
                                                   const std::string& targetBookId);

// A book the editor offers as the target of a transfer between books.
struct CrossBookTargetBook {
    Book book;
    std::vector<Account> accounts;  // non-archived, in picker order
    std::string role;               // "owner", "editor" or "viewer"
    bool selectable = true;         // false for "viewer"
};

// Every active book but the current one, with the current member's role in it
// ("editor" without a membership row or without a current member).
std::vector<CrossBookTargetBook> listCrossBookTargetBooks(
    const db::Db& db, const std::string& currentBookId,
    const std::optional<std::string>& currentMemberId);

// The transfer an operation opens as in the editor: the operation is not a "transfer"
// leg, its link is live with both legs, and both books and both accounts are live.
std::optional<CrossBookTransfer> crossBookTransferForTransaction(const db::Db& db,
                                                                 const std::string& transactionId);

// Makes softDeleteTransaction (with its default cascade) remove a cross-book pair as a
// whole. Installed at start-up by this module; calling it again is harmless.
void installCrossBookCascade();

}  // namespace zorvik::ledger
