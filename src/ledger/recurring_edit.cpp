/*
 * Edits or deletes recurring operations of personal books starting from one instance, at scope
 * single, future (this instance onward) or the whole series. The single scope goes through the
 * ordinary transaction update or delete. The other scopes load the instance, its rule, parsed
 * schedule and template through requireSeriesMember, check the patch once against the book, then
 * build one statement batch. Each batch carries a guard that recounts the rule's live operations
 * inside the write, and the work runs under retryOnConflict, so a concurrent change makes it rerun
 * from a fresh read. A future edit ends the old rule before the instance and inserts a new rule
 * from the instance on.
 */
#include "ledger/recurring_edit.h"

#include "ledger/account.h"
#include "ledger/amount_limits.h"
#include "ledger/book.h"
#include "ledger/cross_book_transfer.h"
#include "ledger/recurrence.h"
#include "ledger/row_values.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {
namespace {

// Function names used as message prefixes.
constexpr const char* kUpdateFn = "updatePersonalRecurrenceFromInstance";
constexpr const char* kDeleteFn = "deletePersonalRecurrenceFromInstance";

// Everything a series-scope call reads about the instance: the operation, its rule, the schedule
// as stored JSON and as parsed, and the template JSON.
struct SeriesMember {
    Transaction op;
    RecurringRule rule;
    Json schedule;
    RecurrenceSchedule parsed;
    Json templ;
};

// The checks every scope but "single" starts with, in the order the messages are given.
SeriesMember requireSeriesMember(const db::Db& db, const std::string& fn, const std::string& id) {
    auto op = findTransactionRow(db, id);
    if (!op) {
        throw TransactionNotFoundError(fn + ": операция " + id + " не найдена.");
    }
    if (op->deletedAt) {
        throw RecurrenceValidationError(fn + ": операция уже удалена.");
    }
    if (op->status == kTransactionStatusPlanned) {
        throw RecurrenceValidationError(
            fn + ": плановая операция — используйте planned-transaction (взаиморасчёты).");
    }
    if (!op->recurringSourceId) {
        throw RecurrenceValidationError(
            fn + ": операция не входит в серию повторов — используйте scope=single.");
    }
    auto rule = findRecurringRule(db, *op->recurringSourceId);
    if (!rule) {
        throw RecurrenceNotFoundError(fn + ": правило " + *op->recurringSourceId + " не найдено.");
    }
    auto book = getBook(db, rule->bookId);
    // Only personal books qualify; a missing book fails with the same message.
    if (!book || bookKindOf(book->kind) != "personal") {
        throw RecurrenceValidationError(fn + ": правило не принадлежит личной книге.");
    }
    // A schedule that is unreadable JSON, or that parseRecurrenceSchedule rejects, makes the rule
    // unusable for series edits.
    auto schedule = parseRuleJson(rule->scheduleText);
    auto parsed = schedule ? parseRecurrenceSchedule(*schedule) : std::nullopt;
    if (!parsed) {
        throw RecurrenceValidationError(fn + ": расписание правила повреждено.");
    }
    // An unreadable template becomes an empty object instead of failing.
    Json templ = parseRuleJson(rule->templateText).value_or(Json::object());
    return {std::move(*op), std::move(*rule), std::move(*schedule), std::move(*parsed),
            std::move(templ)};
}

// Live operations of a rule, oldest first with id as tie-break. fromAt is inclusive, so the
// instance at fromAt is among them.
std::vector<Transaction> liveOperationsOf(const db::Db& db, const std::string& ruleId,
                                          std::optional<std::int64_t> fromAt = std::nullopt) {
    static const std::string all = std::string("SELECT ") + kTransactionColumns +
                                   " FROM \"transaction\" WHERE recurring_source_id = ? AND "
                                   "deleted_at IS NULL ORDER BY occurred_at, id";
    static const std::string from = std::string("SELECT ") + kTransactionColumns +
                                    " FROM \"transaction\" WHERE recurring_source_id = ? AND "
                                    "deleted_at IS NULL AND occurred_at >= ? ORDER BY "
                                    "occurred_at, id";
    auto rs = fromAt ? db.all(from, {ruleId, *fromAt}) : db.all(all, {ruleId});
    std::vector<Transaction> out;
    for (const auto& row : rs.rows) {
        out.push_back(transactionFromRow(row));
    }
    return out;
}

void requireRowOfBook(const db::Db& db, const char* table, const std::string& bookId,
                      const std::string& id, const std::string& message) {
    // The row must exist in this book and not be soft-deleted.
    if (!db.get(std::string("SELECT 1 FROM ") + table +
                    " WHERE id = ? AND book_id = ? AND deleted_at IS NULL",
                {id, bookId})) {
        throw RecurrenceValidationError(message);
    }
}

// The patch checked against the book once, for every operation it is written to.
struct CheckedPatch {
    RecurrencePatch patch;
    std::optional<std::string> newCurrency;  // when the account moves to another currency
};

CheckedPatch checkPatch(const db::Db& db, const std::string& bookId, const std::string& currency,
                        const RecurrencePatch& p) {
    // Only income and expense can be set; an absent kind keeps each operation's own kind.
    if (p.kind && *p.kind != "income" && *p.kind != "expense") {
        throw RecurrenceValidationError(std::string(kUpdateFn) +
                                        ": kind должен быть income|expense, получено '" + *p.kind +
                                        "'.");
    }
    CheckedPatch out{p, std::nullopt};
    if (p.accountId) {
        const Account account = requireAccount(db, *p.accountId);
        // The account must exist and belong to the rule's book.
        if (account.bookId != bookId) {
            throw RecurrenceValidationError("Счёт " + *p.accountId + " принадлежит другой книге.");
        }
        if (account.currency != currency) {
            // An amount in one currency must never be booked in another.
            if (!p.amountMinor) {
                throw RecurrenceValidationError("Счёт " + account.name + " ведётся в " +
                                                account.currency + ", а операция — в " + currency +
                                                ": укажите сумму в валюте нового счёта.");
            }
            // Recorded so every operation and the template switch currency together with the
            // account.
            out.newCurrency = account.currency;
        }
    }
    // The outer optional marks the field as patched. An empty inner value clears the field and
    // needs no lookup.
    if (p.categoryId && *p.categoryId) {
        requireRowOfBook(db, "category", bookId, **p.categoryId,
                         "Категория " + **p.categoryId + " не найдена в этой книге.");
    }
    if (p.counterpartyId && *p.counterpartyId) {
        requireRowOfBook(db, "counterparty", bookId, **p.counterpartyId,
                         "Контрагент " + **p.counterpartyId + " не найден в этой книге.");
    }
    return out;
}

TransactionColumnChanges changesFor(const Transaction& op, const CheckedPatch& c) {
    TransactionColumnChanges ch;
    ch.accountId = c.patch.accountId;
    ch.categoryId = c.patch.categoryId;
    ch.counterpartyId = c.patch.counterpartyId;
    ch.description = c.patch.description;
    // Kind and amount are rewritten together: signedAmountForKind derives the stored amount from
    // the resulting kind and the patched or existing amount.
    if (c.patch.kind || c.patch.amountMinor) {
        const std::string kind = c.patch.kind.value_or(op.kind);
        const std::int64_t amount = c.patch.amountMinor.value_or(op.amountMinor);
        ch.kind = kind;
        ch.amountMinor = signedAmountForKind(kind, amount);
    }
    // Operations already in the new currency get no currency change.
    if (c.newCurrency && *c.newCurrency != op.currency) {
        ch.currency = c.newCurrency;
    }
    return ch;
}

Json mergedTemplate(const Json& stored, const CheckedPatch& c) {
    // Patched fields override the stored template; unpatched ones keep their stored values.
    RecurrenceTemplate t = readRecurrenceTemplate(stored);
    const auto& p = c.patch;
    if (p.kind) {
        t.kind = *p.kind;
    }
    if (p.amountMinor) {
        t.amountMinor = *p.amountMinor;
    }
    if (p.accountId) {
        t.accountId = *p.accountId;
    }
    if (c.newCurrency) {
        t.currency = *c.newCurrency;
    }
    if (p.categoryId) {
        t.categoryId = *p.categoryId;
    }
    if (p.counterpartyId) {
        t.counterpartyId = *p.counterpartyId;
    }
    if (p.description) {
        t.description = *p.description;
    }
    return recurrenceTemplateToJson(t);
}

// How the old rule gives way to the series from `h` on: ended at h − 1 ms when it has
// occurrences before h, else stopped altogether.
db::StatementList endRuleBefore(const db::Db& db, const db::WriteContext& ctx,
                                const SeriesMember& m, std::int64_t h, bool* ended) {
    // firstOccurrence honours the rule's current end, so "before h" means within the series as it
    // stands.
    const auto first = firstOccurrence(m.schedule);
    if (first && *first < h) {
        Json schedule = m.schedule;
        Json end = Json::object();
        end["mode"] = "until";
        // For example, h at 2026-03-15T09:00:00.000Z with a first occurrence in January ends the
        // rule at until 2026-03-15T08:59:59.999Z, which keeps every earlier occurrence.
        end["until"] = formatIsoInstant(h - 1);
        schedule["end"] = std::move(end);
        *ended = true;
        return recurringRuleJsonUpdateStatements(db, ctx, m.rule, "schedule", schedule);
    }
    *ended = false;
    // With no occurrence before h, an until of h − 1 ms would leave nothing, so the rule is
    // stopped instead.
    return recurringRuleStopStatements(db, ctx, m.rule);
}

// Refuses the batch as a conflict unless the rule has `count` live operations from
// `fromAt` on, counted inside the write: a run of the rule that committed after the
// members were read would otherwise keep operations the edit never saw. Put after the
// deletes of a delete (count 0), before the updates of an edit.
db::SqlStatement liveMembersGuard(const std::string& ruleId, std::optional<std::int64_t> fromAt,
                                  std::size_t count) {
    // The query returns a row exactly when the live count differs from ?3.
    static const std::string sql =
        "SELECT 1 WHERE (SELECT count(*) FROM \"transaction\" WHERE recurring_source_id = ?1 AND "
        "deleted_at IS NULL AND occurred_at >= ?2) != ?3";
    // Without fromAt the lower bound is INT64_MIN, so every live operation of the rule is counted.
    return db::unchangedGuard(
        sql, {ruleId, fromAt.value_or(INT64_MIN), static_cast<std::int64_t>(count)});
}

db::StatementList softDeleteAll(const db::Db& db, const db::WriteContext& ctx,
                                const std::vector<Transaction>& ops) {
    db::StatementList out;
    for (const auto& op : ops) {
        append(out, transactionSoftDeleteStatements(db, ctx, op.bookId, op.id));
    }
    return out;
}

std::int64_t occurrencesBefore(const RecurrenceSchedule& schedule, std::int64_t h) {
    // The end is dropped so the count reflects the schedule's walk alone, stopping at the first
    // instant at or after h.
    RecurrenceSchedule unlimited = schedule;
    unlimited.endMode = RecurrenceSchedule::EndMode::Never;
    OccurrenceCursor cursor(unlimited);
    std::int64_t n = 0;
    while (auto at = cursor.next()) {
        if (*at >= h) {
            break;
        }
        ++n;
    }
    return n;
}

SeriesEditResult updateFuture(const db::Db& db, const db::WriteContext& ctx, const SeriesMember& m,
                              const CheckedPatch& patch) {
    // h is the instance's own time, so the instance itself is among the operations deleted, and
    // the new rule starts there.
    const std::int64_t h = m.op.occurredAt;
    db::StatementList batch;
    bool ended = false;
    // Batch order: end or stop the old rule, soft-delete the operations from h on, then the guard,
    // which must find no live ones from h.
    append(batch, endRuleBefore(db, ctx, m, h, &ended));
    const auto doomed = liveOperationsOf(db, m.rule.id, h);
    append(batch, softDeleteAll(db, ctx, doomed));
    batch.push_back(liveMembersGuard(m.rule.id, h, 0));

    Json schedule = m.schedule;
    if (m.parsed.endMode == RecurrenceSchedule::EndMode::Count) {
        // A count rule keeps its total: count 12 with 3 occurrences before h leaves 9 for the new
        // rule.
        const std::int64_t remaining = m.parsed.count - occurrencesBefore(m.parsed, h);
        // Nothing remains, so only the old rule's end and the deletes are committed, and no new
        // rule is made.
        if (remaining <= 0) {
            db.batch(batch);
            return {static_cast<std::int64_t>(doomed.size()), std::nullopt};
        }
        Json end = Json::object();
        end["mode"] = "count";
        end["count"] = remaining;
        schedule["end"] = std::move(end);
    }
    // The new anchor is an occurrence that may have been clamped to a short month
    // (28 February of a rule on the 31st); the day the series was set up with stays.
    schedule["anchor"] = formatIsoInstant(h);
    if (m.parsed.kind == RecurrenceSchedule::Kind::Monthly && !m.parsed.lastDay &&
        !m.parsed.dayOfMonth) {
        // formatIsoInstant puts the UTC day at characters 8..9. Anchor 2026-01-31 with h on
        // 2026-02-28 stores 31, so the new rule returns to the 31st in March.
        schedule["day_of_month"] = std::stoi(formatIsoInstant(m.parsed.anchor).substr(8, 2));
    }

    // The new rule's insert joins the same batch, so the old rule's end, the deletes and the new
    // rule commit together.
    const RecurringRule next = preparePersonalRecurrence(
        db, ctx, {m.rule.bookId, mergedTemplate(m.templ, patch), schedule});
    append(batch, recurringRuleInsertStatements(db, ctx, next));
    db.batch(batch);
    // Runs after the commit, so the book's due operations, the new rule's included, are produced
    // as of ctx.now.
    materializeDueRecurrences(db, ctx, m.rule.bookId, ctx.now);
    return {static_cast<std::int64_t>(doomed.size()), next.id};
}

}  // namespace

SeriesEditResult updatePersonalRecurrenceFromInstance(const db::Db& db, const db::WriteContext& ctx,
                                                      const std::string& id, SeriesScope scope,
                                                      const RecurrencePatch& patch) {
    const std::string fn = kUpdateFn;
    // Checked before any scope, single included.
    if (patch.amountMinor && *patch.amountMinor <= 0) {
        throw RecurrenceValidationError(fn + ": amountMinor должен быть > 0.");
    }
    // The single scope needs no series: any live, non-planned operation goes to updateTransaction
    // with the same fields.
    if (scope == SeriesScope::Single) {
        auto op = findTransactionRow(db, id);
        if (!op) {
            throw TransactionNotFoundError(fn + ": операция " + id + " не найдена.");
        }
        if (op->deletedAt) {
            throw RecurrenceValidationError(fn + ": операция уже удалена.");
        }
        if (op->status == kTransactionStatusPlanned) {
            throw RecurrenceValidationError(fn + ": плановая операция — см. взаиморасчёты.");
        }
        TransactionPatch p;
        p.kind = patch.kind;
        p.amountMinor = patch.amountMinor;
        p.accountId = patch.accountId;
        p.categoryId = patch.categoryId;
        p.counterpartyId = patch.counterpartyId;
        p.description = patch.description;
        updateTransaction(db, ctx, id, p);
        return {1, std::nullopt};
    }
    // Everything from the first read on reruns on a conflict, so each attempt works on fresh rows.
    return db::retryOnConflict([&]() -> SeriesEditResult {
        const SeriesMember m = requireSeriesMember(db, fn, id);
        // The template's currency is the series currency; the instance's currency is used when the
        // template has none.
        const std::string currency = readRecurrenceTemplate(m.templ).currency;
        const CheckedPatch checked =
            checkPatch(db, m.rule.bookId, currency.empty() ? m.op.currency : currency, patch);
        if (scope == SeriesScope::Future) {
            return updateFuture(db, ctx, m, checked);
        }
        // The whole-series scope takes every live operation, whatever its date.
        const auto ops = liveOperationsOf(db, m.rule.id);
        // Here the guard precedes the updates, which leave the count of live operations unchanged.
        db::StatementList batch{liveMembersGuard(m.rule.id, std::nullopt, ops.size())};
        append(batch, recurringRuleJsonUpdateStatements(db, ctx, m.rule, "template",
                                                        mergedTemplate(m.templ, checked)));
        // Net change of magnitudes across all operations, held in 128 bits so that summing many
        // large amounts cannot overflow before guardBookGross receives it.
        __int128 added = 0;
        for (const auto& op : ops) {
            const auto changes = changesFor(op, checked);
            if (changes.amountMinor) {
                // Changing 500 to 700 on three operations adds 600.
                added += magnitude(*changes.amountMinor) - magnitude(op.amountMinor);
            }
            append(batch, transactionUpdateStatements(db, ctx, op.bookId, op.id, changes));
        }
        guardBookGross(batch, db, m.rule.bookId, added);
        db.batch(batch);
        return {static_cast<std::int64_t>(ops.size()), std::nullopt};
    });
}

SeriesEditResult deletePersonalRecurrenceFromInstance(const db::Db& db, const db::WriteContext& ctx,
                                                      const std::string& id, SeriesScope scope) {
    const std::string fn = kDeleteFn;
    if (scope == SeriesScope::Single) {
        auto op = findTransactionRow(db, id);
        // A missing or already deleted operation is not an error: nothing is deleted and 0 is
        // reported.
        if (!op || op->deletedAt) {
            return {0, std::nullopt};
        }
        if (op->status == kTransactionStatusPlanned) {
            throw RecurrenceValidationError(fn + ": плановая операция — см. взаиморасчёты.");
        }
        // A leg of a transfer (in the book or between books) goes with its other leg and
        // its link, as any delete of a leg does: one leg alone would create money.
        if (op->kind == "transfer" || op->transferLinkId ||
            findCrossBookLinkByTransactionId(db, op->id)) {
            softDeleteTransaction(db, ctx, op->id);
            return {1, std::nullopt};
        }
        // The id stays taken by the deleted row, so the occurrence never comes back.
        db.batch(transactionSoftDeleteStatements(db, ctx, op->bookId, op->id));
        return {1, std::nullopt};
    }
    // Set by endRuleBefore inside the retried lambda; the last attempt's value is the one read
    // after it.
    bool ended = false;
    const auto result = db::retryOnConflict([&]() -> std::pair<SeriesEditResult, std::string> {
        const SeriesMember m = requireSeriesMember(db, fn, id);
        // The members are read, deleted and then counted again inside the write: none of
        // the rule's operations may stay live, also one a concurrent run has just made.
        const std::optional<std::int64_t> h =
            scope == SeriesScope::Series ? std::nullopt : std::optional(m.op.occurredAt);
        // In the future scope h is the instance's time, so the instance and every later one go;
        // for the whole series every live one goes.
        const auto ops = liveOperationsOf(db, m.rule.id, h);
        db::StatementList batch = softDeleteAll(db, ctx, ops);
        batch.push_back(liveMembersGuard(m.rule.id, h, 0));
        // The whole-series scope stops the rule. The future scope ends it before h, or stops it
        // when nothing lies before h.
        if (scope == SeriesScope::Series) {
            append(batch, recurringRuleStopStatements(db, ctx, m.rule));
        } else {
            append(batch, endRuleBefore(db, ctx, m, *h, &ended));
        }
        db.batch(batch);
        // The book id leaves the lambda alongside the result, for the materialization below.
        return {{static_cast<std::int64_t>(ops.size()), std::nullopt}, m.rule.bookId};
    });
    // Materialization runs only when the rule was ended with an until, not after a stop.
    if (ended) {
        materializeDueRecurrences(db, ctx, result.second, ctx.now);
    }
    return result.first;
}

}  // namespace zorvik::ledger
