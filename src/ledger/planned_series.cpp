/*
 * Creates and edits monthly series of plans. A series is an inactive recurring rule whose template
 * holds the shared fields, plus one planned operation per month up to `until`, each pointing to
 * the rule through recurring_source_id. Creation validates the base, expands the dates, and writes
 * the rule and all members in one batch. Edits and deletes start from one member and reach the
 * others by scope through plannedSeriesMembers. They check every member first, then build a single
 * batch that also patches the rule's template or stops the rule.
 */
#include "ledger/planned_series.h"

#include <ctime>

#include "ledger/account.h"
#include "ledger/amount_limits.h"
#include "ledger/planned_payment.h"
#include "ledger/recurrence.h"
#include "ledger/row_values.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {
namespace {

// Member amounts are signed by kind, so they are compared and summed as magnitudes.
std::int64_t absOf(std::int64_t v) {
    return v < 0 ? -v : v;
}

bool isIncomeOrExpense(const std::string& kind) {
    return kind == "income" || kind == "expense";
}

// Refuses with `message` unless a live row of `table` with this id belongs to the book. The table
// name is pasted into the SQL text, and every call here passes a literal.
void requireRowOfBook(const db::Db& db, const char* table, const std::string& bookId,
                      const std::string& id, const std::string& message) {
    if (!db.get(std::string("SELECT 1 FROM ") + table +
                    " WHERE id = ? AND book_id = ? AND deleted_at IS NULL",
                {id, bookId})) {
        throw PlannedTransactionError(message);
    }
}

// The account a plan is booked on: a live account of the book. Its currency is returned.
std::string requireAccountCurrency(const db::Db& db, const std::string& bookId,
                                   const std::string& accountId) {
    // Any refusal from requireAccount comes first. An account of another book is refused here.
    const Account account = requireAccount(db, accountId);
    if (account.bookId != bookId) {
        throw PlannedTransactionError("Счёт " + accountId + " принадлежит другой книге.");
    }
    return account.currency;
}

// The stored time is in milliseconds, so it is divided by 1000 to get the seconds that localtime_r
// expects. The day is taken in the process's local time zone.
int localDayOfMonth(std::int64_t at) {
    const std::time_t t = static_cast<std::time_t>(at / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_mday;
}

// Gives a value only for a JSON string. A missing key, a null or any other type gives nullopt.
std::optional<std::string> stringOf(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>())
                                              : std::nullopt;
}

// The stored template with the patch laid over it; category and description are
// cleared by an explicit null.
Json patchedTemplate(const std::string& storedText, const PlannedSeriesPatch& p,
                     const std::optional<std::string>& newCurrency) {
    // A stored template that cannot be parsed is read as an empty object, so every field then
    // falls back to what readRecurrenceTemplate gives for it.
    const Json stored = parseRuleJson(storedText).value_or(Json::object());
    const RecurrenceTemplate old = readRecurrenceTemplate(stored);
    Json j = Json::object();
    j["kind"] = p.kind.value_or(old.kind);
    j["amountMinor"] = p.amountMinor.value_or(old.amountMinor);
    j["accountId"] = p.accountId.value_or(old.accountId);
    j["currency"] = newCurrency.value_or(old.currency);
    // In the patch, an empty outer optional keeps the old value and an empty inner one writes
    // null.
    j["categoryId"] = optJson(p.categoryId ? *p.categoryId : old.categoryId);
    // Read from the stored JSON itself. When absent it becomes an empty string, the same form
    // creation uses for "no counterparty".
    j["counterpartyId"] =
        p.counterpartyId.value_or(stringOf(stored, "counterpartyId").value_or(""));
    j["description"] = optJson(p.description ? *p.description : old.description);
    return j;
}

// The refusal of a member whose closed part, read inside the write, exceeds its new amount.
db::SqlStatement closedBelowGuard(const std::string& id, std::int64_t amount,
                                  const std::string& fn) {
    // The inner query sums the member's live links whose payment is live. The outer WHERE leaves
    // the message row only when that sum exceeds the new amount ?2.
    static const std::string sql =
        "SELECT ?3 || c || ', новая сумма ' || ?2 || ' меньше — отмените bulk или закройте "
        "серию по отдельности.' FROM (SELECT coalesce(sum(l.amount_minor), 0) AS c FROM "
        "planned_transaction_link l JOIN \"transaction\" a ON a.id = l.actual_transaction_id "
        "AND a.deleted_at IS NULL WHERE l.planned_transaction_id = ?1 AND l.deleted_at IS NULL) "
        "WHERE c > ?2";
    return db::guardStatement<PlannedTransactionError>(
        sql, {id, amount, fn + "instance " + id + " имеет закрытую часть "});
}

}  // namespace

PlannedSeriesCreated createPlannedRecurrence(const db::Db& db, const db::WriteContext& ctx,
                                             const NewPlannedSeries& in) {
    const std::string fn = "createPlannedRecurrence: ";
    const auto& b = in.base;
    if (!isIncomeOrExpense(b.kind)) {
        throw PlannedTransactionError(fn + "kind должен быть income|expense, получено '" + b.kind +
                                      "'.");
    }
    if (b.amountMinor <= 0) {
        throw PlannedTransactionError(fn + "amount_minor должен быть > 0.");
    }
    // A `until` earlier than the base date is refused; an equal value still gives one member.
    if (in.until < b.expectedAt) {
        throw PlannedTransactionError(fn + "until раньше базовой expectedAt — серия пустая.");
    }
    // Asks for one date more than the limit, so an overlong series is detected and refused instead
    // of being cut short. With exactly the limit it passes, with one more it is refused.
    const auto dates = monthlyDates(b.expectedAt, in.until, kMaxPlannedSeriesLength + 1);
    if (dates.empty()) {
        throw PlannedTransactionError(fn + "расписание не дало instance'ов.");
    }
    if (dates.size() > kMaxPlannedSeriesLength) {
        throw PlannedTransactionError(fn + "длина серии " + std::to_string(dates.size()) +
                                      " превышает лимит 36.");
    }
    // The account's currency is the one used. A currency given in the base is only compared with
    // it.
    const std::string currency = requireAccountCurrency(db, in.bookId, b.accountId);
    if (b.currency && *b.currency != currency) {
        throw PlannedTransactionError("Валюта операции " + *b.currency +
                                      " не совпадает с валютой счёта " + currency + ".");
    }
    // An empty counterparty id means none. It is not checked, and the members get a null
    // counterparty.
    if (!b.counterpartyId.empty()) {
        requireRowOfBook(db, "counterparty", in.bookId, b.counterpartyId,
                         "Контрагент " + b.counterpartyId + " не найден в этой книге.");
    }
    if (b.categoryId) {
        requireRowOfBook(db, "category", in.bookId, *b.categoryId,
                         "Категория " + *b.categoryId + " не найдена в этой книге.");
    }

    // The template stores the shared fields with the account's currency. The schedule records the
    // base date's local day of month and `until`.
    Json templ = Json::object();
    templ["kind"] = b.kind;
    templ["amountMinor"] = b.amountMinor;
    templ["accountId"] = b.accountId;
    templ["currency"] = currency;
    templ["categoryId"] = optJson(b.categoryId);
    templ["counterpartyId"] = b.counterpartyId;
    templ["description"] = optJson(b.description);
    Json schedule = Json::object();
    schedule["kind"] = "monthly";
    schedule["day_of_month"] = localDayOfMonth(b.expectedAt);
    schedule["until"] = in.until;

    RecurringRule rule;
    rule.id = db.newId();
    rule.bookId = in.bookId;
    rule.templateText = templ.dump();
    rule.scheduleText = schedule.dump();
    // The rule is stored inactive with nextRunAt one past `until`; every member is written
    // directly below.
    rule.nextRunAt = in.until + 1;
    rule.active = false;
    rule.notify = true;
    rule.createdAt = ctx.now;
    rule.updatedAt = ctx.now;
    rule.hlc = ctx.hlc;
    rule.deviceId = ctx.deviceId;
    rule.actorMemberId = ctx.actorMemberId;

    PlannedSeriesCreated out;
    out.recurringId = rule.id;
    db::StatementList batch = recurringRuleInsertStatements(db, ctx, rule);
    // Each member copies the base and uses its own date for both occurredAt and expectedAt. It
    // carries the amount signed for its kind and points back to the rule.
    for (std::int64_t at : dates) {
        Transaction t = newTransactionRow(db, ctx);
        t.bookId = in.bookId;
        t.accountId = b.accountId;
        t.categoryId = b.categoryId;
        t.counterpartyId =
            b.counterpartyId.empty() ? std::nullopt : std::optional<std::string>(b.counterpartyId);
        t.kind = b.kind;
        t.amountMinor = signedAmountForKind(b.kind, b.amountMinor);
        t.currency = currency;
        t.occurredAt = at;
        t.expectedAt = at;
        t.description = b.description;
        t.recurringSourceId = rule.id;
        t.status = std::string(kTransactionStatusPlanned);
        out.plans.push_back(std::move(t));
    }
    append(batch, transactionsBulkInsertStatements(db, ctx, in.bookId, out.plans));
    // The gross added is the amount times the member count, in 128 bits: 12 members of 5000 add
    // 60000.
    guardBookGross(batch, db, in.bookId,
                   static_cast<__int128>(b.amountMinor) * static_cast<__int128>(dates.size()));
    db.batch(batch);
    return out;
}

std::vector<Transaction> plannedSeriesMembers(const db::Db& db, const Transaction& plan,
                                              SeriesScope scope) {
    // Single scope returns the plan itself, as do a plan outside any series and Future scope on a
    // plan without an expected date. Otherwise the result holds the rule's live planned members,
    // for Future from this plan's date on, ordered by expected_at and then id.
    if (!plan.recurringSourceId || scope == SeriesScope::Single ||
        (scope == SeriesScope::Future && !plan.expectedAt)) {
        return {plan};
    }
    std::string sql = std::string("SELECT ") + kTransactionColumns +
                      " FROM \"transaction\" WHERE recurring_source_id = ? AND status = "
                      "'planned' AND deleted_at IS NULL";
    host::SqlValues params{*plan.recurringSourceId};
    if (scope == SeriesScope::Future) {
        sql += " AND expected_at >= ?";
        params.push_back(*plan.expectedAt);
    }
    sql += " ORDER BY expected_at, id";
    std::vector<Transaction> out;
    for (const auto& row : db.all(sql, params).rows) {
        out.push_back(transactionFromRow(row));
    }
    return out;
}

std::int64_t updatePlannedFromInstance(const db::Db& db, const db::WriteContext& ctx,
                                       const std::string& id, SeriesScope scope,
                                       const PlannedSeriesPatch& p) {
    const std::string fn = "updatePlannedFromInstance: ";
    auto plan = findTransactionRow(db, id);
    if (!plan) {
        throw PlannedTransactionNotFoundError(fn + "транзакция " + id + " не найдена.");
    }
    if (plan->deletedAt) {
        throw PlannedTransactionError(fn + "plan-транзакция уже удалена.");
    }
    if (plan->status != kTransactionStatusPlanned) {
        throw PlannedTransactionError(fn + "статус '" + plan->status +
                                      "', редактировать можно только 'planned'.");
    }
    if (p.amountMinor && *p.amountMinor <= 0) {
        throw PlannedTransactionError(fn + "amount_minor должен быть > 0.");
    }
    if (p.kind && !isIncomeOrExpense(*p.kind)) {
        throw PlannedTransactionError(fn + "kind должен быть income|expense, получено '" + *p.kind +
                                      "'.");
    }
    // Delegates to updatePlannedTransaction, whose own checks and guard then apply. The series
    // patch can set a counterparty but not clear it, so the value is wrapped as a set one.
    if (scope == SeriesScope::Single) {
        PlannedPatch single;
        single.kind = p.kind;
        single.amountMinor = p.amountMinor;
        single.accountId = p.accountId;
        single.categoryId = p.categoryId;
        if (p.counterpartyId) {
            single.counterpartyId = std::optional<std::string>(*p.counterpartyId);
        }
        single.description = p.description;
        updatePlannedTransaction(db, ctx, id, single);
        return 1;
    }
    // The other scopes need the rule itself because its template is rewritten; a plan whose rule
    // is not found is refused.
    const auto rule =
        plan->recurringSourceId ? findRecurringRule(db, *plan->recurringSourceId) : std::nullopt;
    if (!rule) {
        throw PlannedTransactionError(fn +
                                      "instance не входит в серию — используйте scope=single.");
    }

    std::optional<std::string> newCurrency;
    // Moving to an account in another currency needs a new amount in the same patch. The currency
    // of the members and of the template then changes with it, while an account in the same
    // currency changes only the account.
    if (p.accountId) {
        const std::string currency = requireAccountCurrency(db, plan->bookId, *p.accountId);
        if (currency != plan->currency) {
            // An amount in one currency must never be booked in another.
            if (!p.amountMinor) {
                throw PlannedTransactionError("Счёт " + *p.accountId + " ведётся в " + currency +
                                              ", а операция — в " + plan->currency +
                                              ": укажите сумму в валюте нового счёта.");
            }
            newCurrency = currency;
        }
    }
    if (p.categoryId && *p.categoryId) {
        requireRowOfBook(db, "category", plan->bookId, **p.categoryId,
                         "Категория " + **p.categoryId + " не найдена в этой книге.");
    }
    if (p.counterpartyId) {
        requireRowOfBook(db, "counterparty", plan->bookId, *p.counterpartyId,
                         "Контрагент " + *p.counterpartyId + " не найден в этой книге.");
    }

    // Every member is checked before anything is written: a refused member leaves the
    // whole series as it was. The closed parts are checked again inside the write (a close
    // by another program may have committed since), and the book's gross for new amounts.
    db::StatementList batch;
    const auto members = plannedSeriesMembers(db, *plan, scope);
    __int128 added = 0;
    // Every member is checked before the batch is written. With 3000 closed on one member, an
    // amount of 2500 refuses the whole edit and nothing is written.
    for (const auto& m : members) {
        const std::int64_t amount = p.amountMinor.value_or(absOf(m.amountMinor));
        const std::int64_t closed = getPlannedClosedAmount(db, m.id);
        if (amount < closed) {
            throw PlannedTransactionError(
                fn + "instance " + m.id + " имеет закрытую часть " + std::to_string(closed) +
                ", новая сумма " + std::to_string(amount) +
                " меньше — отмените bulk или закройте серию по отдельности.");
        }
        TransactionColumnChanges c;
        c.accountId = p.accountId;
        c.categoryId = p.categoryId;
        if (p.counterpartyId) {
            c.counterpartyId = std::optional<std::string>(*p.counterpartyId);
        }
        c.description = p.description;
        // Kind and amount are signed together, so a kind-only patch keeps each member's magnitude
        // under the new sign.
        if (p.kind || p.amountMinor) {
            c.kind = p.kind.value_or(m.kind);
            c.amountMinor = signedAmountForKind(*c.kind, amount);
        }
        if (newCurrency && *newCurrency != m.currency) {
            c.currency = newCurrency;
        }
        append(batch, transactionUpdateStatements(db, ctx, m.bookId, m.id, c));
        // Collects the change in magnitude, positive or negative, for the book-gross guard. 12
        // members going from 5000 to 6000 add 12000.
        added += static_cast<__int128>(amount) - absOf(m.amountMinor);
        // The write-time closed-part guard is added only when the patch sets an amount.
        if (p.amountMinor) {
            batch.push_back(closedBelowGuard(m.id, amount, fn));
        }
    }
    guardBookGross(batch, db, plan->bookId, added);
    // The template is patched in the same batch as the members, using the same currency decision.
    append(batch,
           recurringRuleJsonUpdateStatements(db, ctx, *rule, "template",
                                             patchedTemplate(rule->templateText, p, newCurrency)));
    db.batch(batch);
    // The count of members as read, each of which got an update in the batch.
    return static_cast<std::int64_t>(members.size());
}

std::int64_t deletePlannedFromInstance(const db::Db& db, const db::WriteContext& ctx,
                                       const std::string& id, SeriesScope scope) {
    const std::string fn = "deletePlannedFromInstance: ";
    auto plan = findTransactionRow(db, id);
    // A missing or already deleted plan returns 0, so a repeated delete does not throw.
    if (!plan || plan->deletedAt) {
        return 0;
    }
    if (plan->status != kTransactionStatusPlanned) {
        throw PlannedTransactionError(fn + "статус '" + plan->status +
                                      "' — удалять можно только 'planned'.");
    }
    // Only this plan is soft-deleted; the rule is left as it is, even when the plan belongs to a
    // series.
    if (scope == SeriesScope::Single) {
        db.batch(transactionSoftDeleteStatements(db, ctx, plan->bookId, plan->id));
        return 1;
    }
    const auto rule =
        plan->recurringSourceId ? findRecurringRule(db, *plan->recurringSourceId) : std::nullopt;
    if (!rule) {
        throw PlannedTransactionError(fn +
                                      "instance не входит в серию — используйте scope=single.");
    }
    const auto members = plannedSeriesMembers(db, *plan, scope);
    db::StatementList batch;
    for (const auto& m : members) {
        append(batch, transactionSoftDeleteStatements(db, ctx, m.bookId, m.id));
    }
    // Only Series scope stops the rule, and only while the rule is not deleted. Future scope keeps
    // the rule, since earlier members remain.
    if (scope == SeriesScope::Series && !rule->deletedAt) {
        append(batch, recurringRuleStopStatements(db, ctx, *rule));
    }
    db.batch(batch);
    return static_cast<std::int64_t>(members.size());
}

}  // namespace zorvik::ledger
