// What the transaction editor's buttons do to the book: a checked plan written through
// the ledger with its pending files, deletes, the series scope dialog's texts, and
// skipping or stopping a series.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "appcore/tx_editor.h"
#include "db/store.h"
#include "ledger/attachment.h"
#include "ledger/attachment_store.h"

namespace zorvik::appcore::tx {

struct SaveResult {
    // The operation that now exists for the form (created or edited); empty for transfers
    // and for a series whose first operation is not due yet.
    std::optional<std::string> operationId;
    std::string accountId;  // remembered for the next new operation
    std::int64_t date = 0;
    // The operation was written but its files were not: the reason, for under the list.
    std::string attachError;
};

// Files can only go where an operation exists: a series whose first date is still to
// come has none yet. The field error, or nothing.
std::optional<FieldError> pendingFilesProblem(const Plan& plan, bool hasPendingFiles,
                                              std::int64_t now);

// Writes the plan; an edit of a series goes with `scope`. Ledger failures propagate and
// leave the book as it was; a failure to store the files after the operation was
// written is returned in `attachError` instead, so that the caller can retry them alone.
SaveResult executePlan(db::Store& store, const ledger::AttachmentStore& files, const Plan& plan,
                       ledger::SeriesScope scope, const std::vector<ledger::PickedFile>& pending);

// A transfer leg with its link: the transfer; a series instance: by `scope`; anything
// else: the operation (a cross-book pair goes as a whole).
void executeDelete(db::Store& store, const Mode& mode, ledger::SeriesScope scope);
std::string deleteAction(const Mode& mode, bool viaScope);

struct ScopeOption {
    ledger::SeriesScope scope;
    std::string label;
    std::string detail;
    std::string warning;  // "затрагивает историю" for the whole series
};
struct ScopeDialog {
    std::string title;
    std::string subtitle;
    std::vector<ScopeOption> options;
    ledger::SeriesScope preselected = ledger::SeriesScope::Future;
    std::string confirm;
    bool destructive = false;  // the confirm button deletes
};
// `name` is the operation's description (may be empty); `date` its occurrence.
ScopeDialog scopeDialog(bool deleting, const std::string& name, std::int64_t date);

void skipNext(db::Store& store, const RecurrenceInstance& instance);
void stopSeries(db::Store& store, const RecurrenceInstance& instance);

}  // namespace zorvik::appcore::tx
