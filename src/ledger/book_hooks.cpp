/*
 * Supplies the process-wide book hooks and their base behaviour: two callbacks that do nothing,
 * and the statements that end a book's cross-book transfer links. A mutex guards a shared pointer
 * created on first use. bookHooks hands out the installed object, and installBookHooks replaces
 * it. The transfer removal only builds statements and ids; the caller runs them inside its own
 * batch.
 */
#include "ledger/book_hooks.h"
#include "ledger/row_values.h"

#include <mutex>

#include "db/change_log.h"
#include "host/sql_value.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {
namespace {

std::mutex& hooksMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<BookHooks>& installedHooks() {
    // Starts as a plain BookHooks, so bookHooks works before anything is installed.
    static std::shared_ptr<BookHooks> hooks = std::make_shared<BookHooks>();
    return hooks;
}

}  // namespace

// The base versions of both callbacks do nothing.
void BookHooks::setBookSyncState(const db::Db&, const std::string&, std::string_view) {}

void BookHooks::enqueuePendingLeave(const db::Db&, const std::string&) {}

CrossBookRemoval BookHooks::crossBookTransferDeleteStatements(const db::Db& db,
                                                              const db::WriteContext& ctx,
                                                              const std::string& bookId) {
    // Collects statements and kept leg ids only; nothing is written here.
    CrossBookRemoval out;
    const auto links = db.all(
        "SELECT id, source_book_id, source_transaction_id, target_book_id, target_transaction_id "
        "FROM cross_book_transfer_link "
        "WHERE deleted_at IS NULL AND (source_book_id = ? OR target_book_id = ?) "
        "ORDER BY created_at, id",
        {bookId, bookId});
    for (const auto& link : links.rows) {
        const std::string& linkId = host::asText(link[0]);
        const std::string& sourceBook = host::asText(link[1]);
        const std::string& targetBook = host::asText(link[3]);
        // Both legs are checked. For a link from book A to book B, deleting A skips A's leg and
        // turns B's leg into a plain operation.
        for (const auto* legId : {&host::asText(link[2]), &host::asText(link[4])}) {
            // This book's leg goes with the book's own operations. The other book's leg
            // stays there as a plain income or expense (by its sign): deleting a book never
            // changes another book's money. A leg that never arrived or is gone is skipped.
            auto leg = db.get(
                "SELECT book_id, amount_minor FROM \"transaction\" WHERE id = ? AND "
                "deleted_at IS NULL",
                {*legId});
            if (!leg || host::asText(leg->at(0)) == bookId) {
                continue;
            }
            TransactionColumnChanges plain;
            // Picks the kind by sign: -500 becomes an expense, while 0 or 500 becomes an income.
            plain.kind = host::asInt(leg->at(1)) < 0 ? "expense" : "income";
            append(out.statements,
                   transactionUpdateStatements(db, ctx, host::asText(leg->at(0)), *legId, plain));
            out.keptTransactionIds.push_back(*legId);
        }
        // The `deleted_at IS NULL` guard leaves a link that has already ended unchanged.
        out.statements.push_back(
            {"UPDATE cross_book_transfer_link SET deleted_at = ?, updated_at = ?, hlc = ?, "
             "device_id = ?, actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
             {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), linkId}});
        // The link is published into both books' logs, so both hear of its end.
        for (const auto* book : {&sourceBook, &targetBook}) {
            append(
                out.statements,
                db::syncEventStatements(
                    db, {*book, "cross_book_transfer_link", linkId, db::SyncOp::Delete, {}}, ctx));
        }
    }
    return out;
}

BookHooks& bookHooks() {
    std::lock_guard lock(hooksMutex());
    return *installedHooks();
}

void installBookHooks(std::shared_ptr<BookHooks> hooks) {
    std::lock_guard lock(hooksMutex());
    // Passing null restores a fresh base object instead of leaving no hooks.
    installedHooks() = hooks ? std::move(hooks) : std::make_shared<BookHooks>();
}

}  // namespace zorvik::ledger
