/*
 * Stores, reads, validates and runs recurring rules for personal books. Each rule is a
 * recurring_transaction row that holds its template and schedule as JSON text, and kRuleFields
 * maps those columns to the struct. To create a rule, preparePersonalRecurrence validates the
 * input, createPersonalRecurrence inserts the row with a sync event, and then every due occurrence
 * of the book is booked. materializeDueRecurrences walks the book's active rules and hands each to
 * runRule. runRule collects the occurrence times after last_run_at and gives each one an id built
 * from the rule and its time. It books only the ids no operation has yet, all in one batch guarded
 * against a rule changed meanwhile.
 */
#include "ledger/recurring_rule.h"

#include <cmath>
#include <unordered_set>

#include "db/change_log.h"
#include "db/statistics.h"
#include "host/log.h"
#include "ledger/account.h"
#include "ledger/amount_limits.h"
#include "ledger/book.h"
#include "ledger/record_fields.h"
#include "ledger/recurrence.h"
#include "ledger/row_values.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asOptInt;
using host::asOptText;
using host::asText;

// The stored JSON, parsed; text that does not parse shows as it is.
Json jsonOrText(const std::string& text) {
    // With exceptions off, bad text gives a discarded value instead of a throw, so a corrupt
    // column still comes out as a JSON string.
    Json parsed = Json::parse(text, nullptr, false);
    return parsed.is_discarded() ? Json(text) : parsed;
}

// The rule row: its columns, reader and JSON names.
constexpr auto kRuleFields = joinFields(
    std::array<RecordField<RecurringRule>, 8>{{
        field<&RecurringRule::id>("id"),
        field<&RecurringRule::bookId>("book_id"),
        {"template", [](RecurringRule& r, const host::SqlValue& v) { r.templateText = asText(v); },
         [](const RecurringRule& r) { return jsonOrText(r.templateText); }},
        {"schedule", [](RecurringRule& r, const host::SqlValue& v) { r.scheduleText = asText(v); },
         [](const RecurringRule& r) { return jsonOrText(r.scheduleText); }},
        field<&RecurringRule::nextRunAt>("next_run_at"),
        field<&RecurringRule::lastRunAt>("last_run_at"),
        field<&RecurringRule::active>("active"),
        field<&RecurringRule::notify>("notify"),
    }},
    stampFields<RecurringRule>());
// Checked at compile time against the table's column list, so the field list and the
// recurring_transaction columns are tied together in the build.
static_assert(fieldsCoverTable(kRuleFields, db::kRecurringTransactionColumns));
// Every SELECT and the INSERT here use this list; the INSERT's 14 bound values must follow the
// same order.
constexpr const char* kRuleColumns = columnList<kRuleFields>();

RecurringRule ruleFromRow(const host::SqlValues& r) {
    return readRecord(kRuleFields, r);
}

// A missing key, a JSON null or a non-string value all give nothing, so "categoryId": null reads
// as no category.
std::optional<std::string> optString(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// |integer part| of a JSON amount; nothing when it is not a number that fits.
std::optional<std::int64_t> integerPartOf(const Json& v) {
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        // Negating INT64_MIN overflows, so that one value is refused; -250 gives 250.
        if (n == INT64_MIN) {
            return std::nullopt;
        }
        return n < 0 ? -n : n;
    }
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        // An unsigned value above INT64_MAX cannot become a signed amount.
        if (n > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(n);
    }
    if (v.is_number_float()) {
        // Fractions are dropped after the sign: 12.9 and -12.9 both give 12, and 0.4 gives 0. NaN
        // and infinities fail isfinite. The 9.2e18 bound stays below INT64_MAX (about 9.22e18), so
        // the cast cannot overflow.
        const double d = std::trunc(std::fabs(v.get<double>()));
        if (!std::isfinite(d) || d >= 9.2e18) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

bool isPersonalBook(const Book& book) {
    return bookKindOf(book.kind) == "personal";
}

// The ids among `ids` that some operation already has, in any state.
std::unordered_set<std::string> existingIds(const db::Db& db, const std::vector<std::string>& ids) {
    std::unordered_set<std::string> out;
    // Keeps the bound-parameter count of each IN list small; 1000 ids run as queries of 400, 400
    // and 200.
    constexpr std::size_t kChunk = 400;
    for (std::size_t start = 0; start < ids.size(); start += kChunk) {
        const std::size_t n = std::min(kChunk, ids.size() - start);
        host::SqlValues params(ids.begin() + static_cast<std::ptrdiff_t>(start),
                               ids.begin() + static_cast<std::ptrdiff_t>(start + n));
        for (const auto& row :
             db.all("SELECT id FROM \"transaction\" WHERE id IN (" + db::placeholders(n) + ")",
                    params)
                 .rows) {
            out.insert(asText(row[0]));
        }
    }
    return out;
}

struct RunOutcome {
    std::int64_t created = 0;
    bool ended = false;
};

RunOutcome runRule(const db::Db& db, const db::WriteContext& ctx, const RecurringRule& rule,
                   const RecurrenceSchedule& schedule, const RecurrenceTemplate& templ,
                   std::int64_t now) {
    // Occurrences at or before last_run_at are skipped, and the first one after `now` becomes the
    // next run. For example, if the cursor yields 1..11 with lastRunAt 3 and now 10, then 4..10
    // are due and next is 11.
    OccurrenceCursor cursor(schedule);
    std::vector<std::int64_t> due;
    std::optional<std::int64_t> next;
    while (auto at = cursor.next()) {
        if (rule.lastRunAt && *at <= *rule.lastRunAt) {
            continue;
        }
        if (*at > now) {
            next = at;
            break;
        }
        due.push_back(*at);
        // Past the cap, the cursor is read once more so the next run resumes there. The rest stay
        // unbooked until then, because last_run_at only reaches the last booked time.
        if (static_cast<std::int64_t>(due.size()) == kMaxOccurrencesPerRun) {
            next = cursor.next();
            break;
        }
    }
    std::vector<std::string> ids;
    ids.reserve(due.size());
    for (auto at : due) {
        ids.push_back(occurrenceId(rule.id, at));
    }
    // Ids depend only on the rule and the time, so an occurrence already booked, or inserted and
    // soft-deleted by skipRecurrenceOccurrence, is not booked again.
    const auto taken = existingIds(db, ids);

    RunOutcome outcome;
    std::vector<Transaction> rows;
    for (std::size_t i = 0; i < due.size(); ++i) {
        if (taken.count(ids[i]) != 0) {
            continue;
        }
        rows.push_back(occurrenceRow(db, ctx, rule, templ, due[i]));
    }
    outcome.created = static_cast<std::int64_t>(rows.size());
    db::StatementList batch = transactionsBulkInsertStatements(db, ctx, rule.bookId, rows);
    // The total is kept in 128 bits so summing many large magnitudes cannot overflow before
    // guardBookGross checks it.
    __int128 added = 0;
    for (const auto& row : rows) {
        added += magnitude(row.amountMinor);
    }
    guardBookGross(batch, db, rule.bookId, added);
    // A series deleted, edited or run by another program since the rule was read must not
    // get operations from the old reading.
    static const std::string unchanged =
        "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM recurring_transaction WHERE id = ?1 AND "
        "deleted_at IS NULL AND active = 1 AND template = ?2 AND schedule = ?3 AND "
        "last_run_at IS ?4)";
    // Placed first so it is checked before any insert of the batch. `IS ?4` matches a NULL
    // last_run_at against a null parameter, which `=` would not.
    batch.insert(batch.begin(),
                 db::unchangedGuard(unchanged, {rule.id, rule.templateText, rule.scheduleText,
                                                optInt(rule.lastRunAt)}));
    // The rule ends once the cursor has no occurrence left after the ones handled here.
    outcome.ended = !next;
    // With nothing due, last_run_at keeps its old value.
    const std::optional<std::int64_t> last = due.empty() ? rule.lastRunAt : due.back();
    // nextRun is the next occurrence when there is one. Otherwise it is one past the last booked
    // time (last due 10 gives 11), otherwise the old last_run_at, and `now` only when the rule has
    // never run.
    std::int64_t nextRun = now;
    if (next) {
        nextRun = *next;
    } else if (!due.empty()) {
        nextRun = due.back() + 1;
    } else if (rule.lastRunAt) {
        nextRun = *rule.lastRunAt;
    }
    // Run state is this device's own: no change-log event, no new clock.
    batch.push_back(
        {"UPDATE recurring_transaction SET last_run_at = ?, next_run_at = ?, "
         "active = ?, updated_at = ? WHERE id = ?",
         {optInt(last), nextRun, std::int64_t{outcome.ended ? 0 : 1}, now, rule.id}});
    // Guard, inserts and run-state update go to the database as one batch.
    db.batch(batch);
    return outcome;
}

}  // namespace

// ---- record

Json recurringRuleToJson(const RecurringRule& r) {
    return recordToJson(kRuleFields, r);
}

// All seven keys are always written, the optional ones through optJson; readRecurrenceTemplate
// reads the same keys back.
Json recurrenceTemplateToJson(const RecurrenceTemplate& t) {
    Json j = Json::object();
    j["kind"] = t.kind;
    j["amountMinor"] = t.amountMinor;
    j["accountId"] = t.accountId;
    j["currency"] = t.currency;
    j["categoryId"] = optJson(t.categoryId);
    j["counterpartyId"] = optJson(t.counterpartyId);
    j["description"] = optJson(t.description);
    return j;
}

// Never throws on content. A non-object gives a default template, kind defaults to "expense",
// missing strings become "", and an unusable amount becomes 0, which occurrenceRow later refuses.
RecurrenceTemplate readRecurrenceTemplate(const Json& j) {
    RecurrenceTemplate t;
    if (!j.is_object()) {
        return t;
    }
    t.kind = optString(j, "kind").value_or("expense");
    if (auto it = j.find("amountMinor"); it != j.end()) {
        t.amountMinor = integerPartOf(*it).value_or(0);
    }
    t.accountId = optString(j, "accountId").value_or("");
    t.currency = optString(j, "currency").value_or("");
    t.categoryId = optString(j, "categoryId");
    t.counterpartyId = optString(j, "counterpartyId");
    t.description = optString(j, "description");
    return t;
}

// Unparseable text and non-object JSON, such as "[1]" or "5", both give nothing.
std::optional<Json> parseRuleJson(const std::string& text) {
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

// The match is exact and case-sensitive; any other text throws.
SeriesScope parseSeriesScope(std::string_view text) {
    if (text == "single") {
        return SeriesScope::Single;
    }
    if (text == "future") {
        return SeriesScope::Future;
    }
    if (text == "series") {
        return SeriesScope::Series;
    }
    throw RecurrenceValidationError("scope должен быть single|future|series, получено '" +
                                    std::string(text) + "'.");
}

// ---- rows

std::optional<RecurringRule> findRecurringRule(const db::Db& db, const std::string& id) {
    // No deleted_at filter, so soft-deleted rules are returned too and callers check deletedAt.
    static const std::string sql =
        std::string("SELECT ") + kRuleColumns + " FROM recurring_transaction WHERE id = ?";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    return ruleFromRow(*row);
}

std::vector<RecurringRule> listRecurringRules(const db::Db& db, const std::string& bookId) {
    // Ordered by created_at and then id, so rules with the same creation time still list in a
    // stable order.
    static const std::string sql = std::string("SELECT ") + kRuleColumns +
                                   " FROM recurring_transaction WHERE book_id = ? AND deleted_at "
                                   "IS NULL ORDER BY created_at, id";
    std::vector<RecurringRule> out;
    for (const auto& row : db.all(sql, {bookId}).rows) {
        out.push_back(ruleFromRow(row));
    }
    return out;
}

db::StatementList recurringRuleInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                                const RecurringRule& r) {
    db::StatementList out;
    // The 14 values follow kRuleColumns: the eight rule fields, then created, updated, deleted,
    // hlc, device and actor.
    out.push_back(
        {std::string("INSERT INTO recurring_transaction (") + kRuleColumns + ") VALUES (" +
             db::placeholders(14) + ")",
         {r.id, r.bookId, r.templateText, r.scheduleText, r.nextRunAt, optInt(r.lastRunAt),
          std::int64_t{r.active ? 1 : 0}, std::int64_t{r.notify ? 1 : 0}, r.createdAt, r.updatedAt,
          optInt(r.deletedAt), r.hlc, r.deviceId, optText(r.actorMemberId)}});
    // The sync event carries every column but id, which travels as the record key.
    Json fields = Json::object();
    fields["book_id"] = r.bookId;
    fields["template"] = r.templateText;
    fields["schedule"] = r.scheduleText;
    fields["next_run_at"] = r.nextRunAt;
    fields["last_run_at"] = optJson(r.lastRunAt);
    fields["active"] = r.active ? 1 : 0;
    fields["notify"] = r.notify ? 1 : 0;
    fields["created_at"] = r.createdAt;
    fields["updated_at"] = r.updatedAt;
    fields["deleted_at"] = optJson(r.deletedAt);
    fields["hlc"] = r.hlc;
    fields["device_id"] = r.deviceId;
    fields["actor_member_id"] = optJson(r.actorMemberId);
    append(out,
           db::syncEventStatements(
               db, {r.bookId, "recurring_transaction", r.id, db::SyncOp::Insert, fields}, ctx));
    return out;
}

db::StatementList recurringRuleJsonUpdateStatements(const db::Db& db, const db::WriteContext& ctx,
                                                    const RecurringRule& rule, const char* column,
                                                    const Json& value) {
    // `column` is spliced into the SQL text, so callers must pass a real column name. The value is
    // stored as dumped JSON text, and the event carries only that column and updated_at.
    const std::string text = value.dump();
    db::StatementList out;
    out.push_back({std::string("UPDATE recurring_transaction SET ") + column +
                       " = ?, updated_at = ?, hlc = ?, device_id = ?, actor_member_id = ? "
                       "WHERE id = ?",
                   {text, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), rule.id}});
    Json fields = Json::object();
    fields[column] = text;
    fields["updated_at"] = ctx.now;
    append(out, db::syncEventStatements(db,
                                        {rule.bookId, "recurring_transaction", rule.id,
                                         db::SyncOp::Update, std::move(fields)},
                                        ctx));
    return out;
}

db::StatementList recurringRuleStopStatements(const db::Db& db, const db::WriteContext& ctx,
                                              const RecurringRule& rule) {
    db::StatementList out;
    // A stop is a soft delete: the row stays with active 0 and deleted_at set, and a Delete event
    // without fields follows.
    out.push_back(
        {"UPDATE recurring_transaction SET active = 0, deleted_at = ?, updated_at = ?, "
         "hlc = ?, device_id = ?, actor_member_id = ? WHERE id = ?",
         {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), rule.id}});
    append(out, db::syncEventStatements(db,
                                        {rule.bookId, "recurring_transaction", rule.id,
                                         db::SyncOp::Delete, std::nullopt},
                                        ctx));
    return out;
}

Transaction occurrenceRow(const db::Db& db, const db::WriteContext& ctx, const RecurringRule& rule,
                          const RecurrenceTemplate& templ, std::int64_t at) {
    // A zero amount here comes from a template whose amount was missing or unusable when read by
    // readRecurrenceTemplate.
    if (templ.amountMinor == 0) {
        // An amount below one minor unit would book a zero operation.
        throw RecurrenceValidationError("Правило " + rule.id + ": сумма шаблона равна нулю.");
    }
    Transaction t = newTransactionRow(db, ctx);
    // The same id that runRule checks in existingIds and that skipRecurrenceOccurrence looks up.
    t.id = occurrenceId(rule.id, at);
    t.bookId = rule.bookId;
    t.accountId = templ.accountId;
    t.categoryId = templ.categoryId;
    t.counterpartyId = templ.counterpartyId;
    // Any kind other than "income", including an unknown one, is booked as an expense.
    t.kind = templ.kind == "income" ? "income" : "expense";
    t.amountMinor = signedAmountForKind(t.kind, templ.amountMinor);
    t.currency = templ.currency;
    t.occurredAt = at;
    t.description = templ.description;
    t.recurringSourceId = rule.id;
    return t;
}

// ---- personal rules

RecurringRule preparePersonalRecurrence(const db::Db& db, const db::WriteContext& ctx,
                                        const NewPersonalRecurrence& in) {
    const std::string fn = "createPersonalRecurrence: ";
    // Checks run in a fixed order: the book exists and is live, it is personal, then kind, amount,
    // account id, currency, the account's book and currency, and the schedule.
    auto book = getBook(db, in.bookId);
    if (!book || book->deletedAt) {
        throw RecurrenceValidationError(fn + "книга " + in.bookId + " не найдена.");
    }
    if (!isPersonalBook(*book)) {
        throw RecurrenceValidationError(
            fn +
            "повторяющиеся операции доступны только для личных книг (бизнес использует "
            "«Взаиморасчёты»).");
    }
    const Json templ = in.templ.is_object() ? in.templ : Json::object();
    const auto kind = optString(templ, "kind").value_or("");
    if (kind != "income" && kind != "expense") {
        auto it = templ.find("kind");
        const std::string shown =
            it == templ.end() || it->is_null() ? "" : (it->is_string() ? kind : it->dump());
        throw RecurrenceValidationError(fn + "kind должен быть income|expense, получено '" + shown +
                                        "'.");
    }
    // A fraction of a minor unit has no integer part: storing |integer part| would
    // make a rule that books zero, so it is refused like any other amount ≤ 0.
    std::optional<std::int64_t> amount;
    if (auto it = templ.find("amountMinor"); it != templ.end() && it->is_number()) {
        // The sign is checked before integerPartOf because that function drops it: -300 would
        // otherwise become 300. 0.4 passes this test but gives 0 and is refused below.
        const bool positive = it->is_number_unsigned() ||
                              (it->is_number_integer() && it->get<std::int64_t>() > 0) ||
                              (it->is_number_float() && it->get<double>() > 0);
        if (positive) {
            amount = integerPartOf(*it);
        }
    }
    if (!amount || *amount <= 0) {
        throw RecurrenceValidationError(fn + "amountMinor должен быть > 0.");
    }
    // An empty string is refused the same way as a missing key.
    const auto accountId = optString(templ, "accountId").value_or("");
    if (accountId.empty()) {
        throw RecurrenceValidationError(fn + "требуется accountId.");
    }
    const auto currency = optString(templ, "currency").value_or("");
    if (currency.empty()) {
        throw RecurrenceValidationError(fn + "требуется currency.");
    }
    // Every occurrence is booked on this account in this currency: an account of
    // another book or another currency would make each of them wrong.
    const Account account = requireAccount(db, accountId);
    if (account.bookId != in.bookId) {
        throw RecurrenceValidationError("Счёт " + accountId + " принадлежит другой книге.");
    }
    if (account.currency != currency) {
        throw RecurrenceValidationError("Валюта операции " + currency +
                                        " не совпадает с валютой счёта " + account.currency + ".");
    }
    validateRecurrenceSchedule(in.schedule);
    // The first occurrence becomes next_run_at; a schedule whose end leaves no date is refused.
    const auto first = firstOccurrence(in.schedule);
    if (!first) {
        throw RecurrenceValidationError(fn +
                                        "расписание не даёт ни одной даты (проверьте окончание).");
    }

    RecurrenceTemplate t;
    t.kind = kind;
    t.amountMinor = *amount;
    t.accountId = accountId;
    t.currency = currency;
    t.categoryId = optString(templ, "categoryId");
    t.counterpartyId = optString(templ, "counterpartyId");
    t.description = optString(templ, "description");

    RecurringRule rule;
    // Only built here and not written; createPersonalRecurrence writes it.
    rule.id = db.newId();
    rule.bookId = in.bookId;
    rule.templateText = recurrenceTemplateToJson(t).dump();
    rule.scheduleText = in.schedule.dump();
    rule.nextRunAt = *first;
    rule.active = true;
    rule.notify = true;
    rule.createdAt = ctx.now;
    rule.updatedAt = ctx.now;
    rule.hlc = ctx.hlc;
    rule.deviceId = ctx.deviceId;
    rule.actorMemberId = ctx.actorMemberId;
    return rule;
}

PersonalRecurrenceCreated createPersonalRecurrence(const db::Db& db, const db::WriteContext& ctx,
                                                   const NewPersonalRecurrence& in) {
    const RecurringRule rule = preparePersonalRecurrence(db, ctx, in);
    // The rule is inserted first so the materialising pass that follows finds it.
    db.batch(recurringRuleInsertStatements(db, ctx, rule));
    // Runs all due rules of the book, so the count returned can include operations of other rules.
    const auto run = materializeDueRecurrences(db, ctx, in.bookId, ctx.now);
    return {rule.id, run.created};
}

MaterializeResult materializeDueRecurrences(const db::Db& db, const db::WriteContext& ctx,
                                            const std::string& bookId, std::int64_t now) {
    MaterializeResult result;
    auto book = getBook(db, bookId);
    // A missing, deleted or non-personal book gives an empty result rather than an error.
    if (!book || book->deletedAt || !isPersonalBook(*book)) {
        return result;
    }
    static const std::string sql = std::string("SELECT ") + kRuleColumns +
                                   " FROM recurring_transaction WHERE book_id = ? AND deleted_at "
                                   "IS NULL AND active = 1 ORDER BY created_at, id";
    for (const auto& row : db.all(sql, {bookId}).rows) {
        // The first attempt uses the row already read. The lambda resets `rule`, so any later
        // attempt reads it again by id.
        std::optional<RecurringRule> rule = ruleFromRow(row);
        const std::string ruleId = rule->id;
        try {
            // After a conflict the rule is read again: it may have been deleted, ended,
            // edited or run meanwhile.
            const auto outcome = db::retryOnConflict([&]() -> std::optional<RunOutcome> {
                if (!rule) {
                    rule = findRecurringRule(db, ruleId);
                    if (!rule) {
                        return std::nullopt;
                    }
                }
                const RecurringRule current = std::move(*rule);
                rule.reset();
                // Deleted or stopped rules give nothing and are neither counted nor listed as
                // skipped.
                if (current.deletedAt || !current.active) {
                    return std::nullopt;
                }
                const auto scheduleJson = parseRuleJson(current.scheduleText);
                const auto templJson = parseRuleJson(current.templateText);
                const auto schedule =
                    scheduleJson ? parseRecurrenceSchedule(*scheduleJson) : std::nullopt;
                // A rule whose schedule or template no longer parses is passed over silently.
                if (!schedule || !templJson) {
                    return std::nullopt;
                }
                return runRule(db, ctx, current, *schedule, readRecurrenceTemplate(*templJson),
                               now);
            });
            if (!outcome) {
                continue;
            }
            ++result.rulesProcessed;
            result.created += outcome->created;
            if (outcome->ended) {
                ++result.rulesEnded;
            }
        } catch (const std::exception& e) {
            // One broken rule must not hold back the others; it is retried next run.
            host::logWarn("[zorvik-core] materializeDueRecurrences: rule " + ruleId +
                          " skipped: " + e.what());
            // The error text is kept with the rule id so the caller can report what was skipped.
            result.skipped.push_back({ruleId, e.what()});
        }
    }
    // Statistics are refreshed only after a run that inserted enough rows to pass the threshold.
    if (result.created >= db::kStatisticsAfterBulkRows) {
        db::refreshStatistics(db);
    }
    return result;
}

void skipRecurrenceOccurrence(const db::Db& db, const db::WriteContext& ctx,
                              const std::string& ruleId, std::int64_t occurrenceAt) {
    const auto rule = findRecurringRule(db, ruleId);
    if (!rule) {
        throw RecurrenceNotFoundError("skipRecurrenceOccurrence: правило " + ruleId +
                                      " не найдено.");
    }
    // An occurrence already soft-deleted is left alone. A live one is soft-deleted. One not yet
    // booked is inserted and deleted in the same batch, so later runs find its id taken and never
    // book it.
    const std::string id = occurrenceId(rule->id, occurrenceAt);
    const auto existing = findTransactionRow(db, id);
    if (existing && existing->deletedAt) {
        return;
    }
    db::StatementList batch;
    if (!existing) {
        // A template without a usable amount makes occurrenceRow throw, and nothing is written.
        const auto templ =
            readRecurrenceTemplate(parseRuleJson(rule->templateText).value_or(Json::object()));
        append(batch, transactionInsertStatements(
                          db, ctx, occurrenceRow(db, ctx, *rule, templ, occurrenceAt)));
    }
    append(batch, transactionSoftDeleteStatements(db, ctx, rule->bookId, id));
    db.batch(batch);
}

// Returns false only when no row has this id; a rule already deleted is stopped again with new
// stamps.
bool stopRecurrence(const db::Db& db, const db::WriteContext& ctx, const std::string& ruleId) {
    const auto rule = findRecurringRule(db, ruleId);
    if (!rule) {
        return false;
    }
    db.batch(recurringRuleStopStatements(db, ctx, *rule));
    return true;
}

}  // namespace zorvik::ledger
