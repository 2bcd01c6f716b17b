/*
 * Carries out what the editor's checked Plan asks for. It dispatches on the plan's variant to the
 * matching ledger write, then attaches the picked files to whichever operation now exists.
 * Attachment failures are caught and turned into text in SaveResult, while ledger errors propagate
 * to the caller. Deletes choose between series, transfer and single-operation removal from the
 * loaded Mode. The scope dialog's texts come from translation keys that differ only by "save" or
 * "delete".
 */
#include "appcore/tx_actions.h"

#include <ctime>

#include "i18n/describe_error.h"
#include "i18n/translator.h"
#include "ledger/cross_book_transfer.h"
#include "ledger/recurrence.h"
#include "ledger/recurring_edit.h"
#include "ledger/transfer.h"

namespace zorvik::appcore::tx {

namespace {

// Formats only the day, as two-digit day and month and four-digit year in local time; day 5 of
// month 3 gives "05.03." followed by the year.
std::string dateText(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm p{};
    localtime_r(&seconds, &p);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", p.tm_mday, p.tm_mon + 1, p.tm_year + 1900);
    return text;
}

// The operation a new series produces first, once its date has come.
std::optional<std::string> firstSeriesOperation(const db::Db& db, const std::string& ruleId,
                                                const Json& schedule) {
    // A schedule with no first occurrence yields no operation, so the caller attaches nothing.
    const auto first = ledger::firstOccurrence(schedule);
    if (!first) {
        return std::nullopt;
    }
    // An id is returned only when a transaction under the derived occurrence id is actually
    // stored, not merely because the series was created.
    const std::string id = ledger::occurrenceId(ruleId, *first);
    if (ledger::getTransaction(db, id)) {
        return id;
    }
    return std::nullopt;
}

void attachPending(db::Store& store, const ledger::AttachmentStore& files,
                   const std::string& operationId, const std::vector<ledger::PickedFile>& pending,
                   SaveResult& result) {
    // No picked files means no write at all, and attachError keeps whatever the caller already
    // set.
    if (pending.empty()) {
        return;
    }
    try {
        ledger::attachFiles(store.db(), store.ctx(), files, operationId, pending);
    } catch (const ledger::AttachmentsTooLargeError& e) {
        result.attachError = e.what();  // the cap is the person's to act on, said as it is
    } catch (const std::exception& e) {
        result.attachError = i18n::describeError(e, i18n::t("tx-drawer.action.attach"));
    }
}

}  // namespace

// Only a new series with files picked can be blocked; plain creates and edits always have an
// operation to attach to.
std::optional<FieldError> pendingFilesProblem(const Plan& plan, bool hasPendingFiles,
                                              std::int64_t now) {
    const auto* recurring = std::get_if<CreateRecurring>(&plan);
    if (!recurring || !hasPendingFiles) {
        return std::nullopt;
    }
    // When the first occurrence is at or before now, the series' operation exists and files may
    // go. Otherwise the error names that first date, or a dash when the schedule yields none.
    const auto first = ledger::firstOccurrence(recurring->input.schedule);
    if (first && *first <= now) {
        return std::nullopt;
    }
    return FieldError{Field::Attachments,
                      i18n::t("tx-drawer.attach.series-later",
                              {{"date", first ? dateText(*first) : std::string("—")}})};
}

SaveResult executePlan(db::Store& store, const ledger::AttachmentStore& files, const Plan& plan,
                       ledger::SeriesScope scope, const std::vector<ledger::PickedFile>& pending) {
    const db::Db& db = store.db();
    SaveResult result;
    if (const auto* p = std::get_if<CreateOperation>(&plan)) {
        const auto tx = ledger::createTransaction(db, store.ctx(), p->input);
        // Brace assignment replaces the whole result, so it must come before attachPending, which
        // may fill attachError.
        result = {tx.id, tx.accountId, tx.occurredAt, {}};
        attachPending(store, files, tx.id, pending, result);
    } else if (const auto* p = std::get_if<CreateRecurring>(&plan)) {
        const auto created = ledger::createPersonalRecurrence(db, store.ctx(), p->input);
        const auto templ = ledger::readRecurrenceTemplate(p->input.templ);
        result.accountId = templ.accountId;
        // The date is the first occurrence even when no operation exists yet, or 0 when the
        // schedule has none.
        result.date = ledger::firstOccurrence(p->input.schedule).value_or(0);
        result.operationId = firstSeriesOperation(db, created.recurringId, p->input.schedule);
        // Without a stored first operation, the pending files are not attached here;
        // pendingFilesProblem reports this case to the form beforehand.
        if (result.operationId) {
            attachPending(store, files, *result.operationId, pending, result);
        }
    } else if (const auto* p = std::get_if<EditOperation>(&plan)) {
        const auto tx = ledger::updateTransaction(db, store.ctx(), p->id, p->patch);
        result = {tx.id, tx.accountId, tx.occurredAt, {}};
        attachPending(store, files, tx.id, pending, result);
    } else if (const auto* p = std::get_if<EditSeries>(&plan)) {
        // The series edit goes by instance id and scope. Result and files then come from rereading
        // the instance; if it is no longer found, the result stays empty and nothing is attached.
        ledger::updatePersonalRecurrenceFromInstance(db, store.ctx(), p->id, scope, p->patch);
        if (const auto tx = ledger::getTransaction(db, p->id)) {
            result = {tx->id, tx->accountId, tx->occurredAt, {}};
            attachPending(store, files, tx->id, pending, result);
        }
    } else if (const auto* p = std::get_if<AttachOnly>(&plan)) {
        if (const auto tx = ledger::getTransaction(db, p->id)) {
            result = {tx->id, tx->accountId, tx->occurredAt, {}};
        }
        // Files go to the plan's id even when the operation could not be reread for the result.
        attachPending(store, files, p->id, pending, result);
    } else if (const auto* p = std::get_if<CreateTransfer>(&plan)) {
        // Transfers report the source leg's account and date, leave operationId empty and attach
        // no pending files.
        const auto t = ledger::createTransfer(db, store.ctx(), p->input);
        result.accountId = t.source.accountId;
        result.date = t.source.occurredAt;
    } else if (const auto* p = std::get_if<UpdateTransfer>(&plan)) {
        const auto t = ledger::updateTransfer(db, store.ctx(), p->linkId, p->patch);
        result.accountId = t.source.accountId;
        result.date = t.source.occurredAt;
    } else if (const auto* p = std::get_if<CreateCrossBook>(&plan)) {
        const auto t = ledger::createCrossBookTransfer(db, store.ctx(), p->input);
        result.accountId = t.source.accountId;
        result.date = t.source.occurredAt;
    } else if (const auto* p = std::get_if<UpdateCrossBook>(&plan)) {
        const auto t = ledger::updateCrossBookTransfer(db, store.ctx(), p->linkId, p->patch);
        result.accountId = t.source.accountId;
        result.date = t.source.occurredAt;
    }
    return result;
}

void executeDelete(db::Store& store, const Mode& mode, ledger::SeriesScope scope) {
    // Without a loaded operation there is nothing to delete.
    if (!mode.op) {
        return;
    }
    // The series check comes first, so an operation that is in a series goes through the scoped
    // series delete even if it is also linked as a transfer.
    if (mode.recurrence) {
        ledger::deletePersonalRecurrenceFromInstance(store.db(), store.ctx(), mode.op->id, scope);
    } else if (mode.transfer) {
        ledger::deleteTransfer(store.db(), store.ctx(), mode.transfer->linkId);
    } else {
        ledger::softDeleteTransaction(store.db(), store.ctx(), mode.op->id);
    }
}

// The series wording is used only when the operation belongs to a series and the delete goes
// through the scope dialog.
std::string deleteAction(const Mode& mode, bool viaScope) {
    return i18n::t(mode.recurrence && viaScope ? "tx-drawer.action.delete-series"
                                               : "tx-drawer.action.delete");
}

ScopeDialog scopeDialog(bool deleting, const std::string& name, std::int64_t date) {
    // Every text key is built from base: deleting gives "tx-drawer.scope.delete.title", saving
    // gives "tx-drawer.scope.save.title".
    const std::string mode = deleting ? "delete" : "save";
    const std::string base = "tx-drawer.scope." + mode;
    ScopeDialog d;
    d.destructive = deleting;
    d.title = i18n::t(base + ".title");
    // An empty description uses the generic subtitle; otherwise the named variant is used with the
    // description inserted.
    d.subtitle = name.empty() ? i18n::t(base + ".subtitle")
                              : i18n::t(base + ".subtitle-named", {{"name", name}});
    const std::string day = dateText(date);
    // The three options come in a fixed order: this occurrence, this and later ones, then the
    // whole series. Only the whole-series option carries the history warning, and only the first
    // two show the occurrence's day.
    d.options = {
        {ledger::SeriesScope::Single,
         i18n::t("tx-drawer.scope.single"),
         i18n::t(base + ".single", {{"date", day}}),
         {}},
        {ledger::SeriesScope::Future,
         i18n::t("tx-drawer.scope.future"),
         i18n::t(base + ".future", {{"date", day}}),
         {}},
        {ledger::SeriesScope::Series, i18n::t(base + ".series-label"), i18n::t(base + ".series"),
         i18n::t("tx-drawer.scope.history")},
    };
    // Deleting preselects the narrowest scope, while saving preselects this and later occurrences.
    d.preselected = deleting ? ledger::SeriesScope::Single : ledger::SeriesScope::Future;
    d.confirm = i18n::t(base + ".confirm");
    return d;
}

// The occurrence skipped is the rule's nextRunAt, which need not be the instance the editor was
// opened on.
void skipNext(db::Store& store, const RecurrenceInstance& instance) {
    ledger::skipRecurrenceOccurrence(store.db(), store.ctx(), instance.rule.id,
                                     instance.rule.nextRunAt);
}

void stopSeries(db::Store& store, const RecurrenceInstance& instance) {
    ledger::stopRecurrence(store.db(), store.ctx(), instance.rule.id);
}

}  // namespace zorvik::appcore::tx
