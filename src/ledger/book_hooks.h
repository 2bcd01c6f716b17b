// The calls a book's lifecycle makes into synchronisation and sharing: the per-book
// sync state, the cloud withdrawal queue and the removal of transfers between books.
// Narrow on purpose, so the modules that own them can plug in without the books module
// knowing them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/query.h"
#include "db/write_context.h"

namespace zorvik::ledger {

struct CrossBookRemoval {
    db::StatementList statements;
    // The operations these statements delete, in any book, so that the book's own
    // deletion does not delete (and log) them twice.
    std::vector<std::string> deletedTransactionIds;
    // The other books' legs the statements keep as plain operations.
    std::vector<std::string> keptTransactionIds;
};

class BookHooks {
  public:
    virtual ~BookHooks() = default;

    // Archiving, restoring and deleting a book pause its synchronisation
    // ("paused_manual"). Runs after the book's own write has committed. Default: nothing
    // (no sync module is installed).
    virtual void setBookSyncState(const db::Db& db, const std::string& bookId,
                                  std::string_view state);

    // Archiving a book withdraws this user from it in the cloud, through a queue that
    // survives restarts. Runs after the archive has committed. Default: nothing.
    virtual void enqueuePendingLeave(const db::Db& db, const std::string& bookId);

    // The statements that undo every live transfer between this book and another one,
    // for the book's delete batch: the link goes (a delete event in both books' logs),
    // the other book's live leg stays as a plain income or expense by its sign (an update
    // event with its kind in its own book's log), and this book's leg is left to the
    // book's own deletion. The default does exactly that over `cross_book_transfer_link`.
    virtual CrossBookRemoval crossBookTransferDeleteStatements(const db::Db& db,
                                                               const db::WriteContext& ctx,
                                                               const std::string& bookId);
};

// The installed hooks (the defaults until a module installs its own). Installing is
// meant for start-up, before any book is written.
BookHooks& bookHooks();
void installBookHooks(std::shared_ptr<BookHooks> hooks);

}  // namespace zorvik::ledger
