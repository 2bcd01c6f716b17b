// Recurring operations of personal books: the rule record (template and schedule), its
// creation, the materialiser that turns due occurrences into completed operations, and
// skipping and stopping. Planned series of business books use the same table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_value.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {

// Input the rule writes refuse; the message is the system's own text.
ZORVIK_DEFINE_ERROR(RecurrenceValidationError, Error);
ZORVIK_DEFINE_ERROR(RecurrenceNotFoundError, Error);

// One materialising run makes at most this many operations per rule; a rule far behind
// catches up over several runs.
inline constexpr std::int64_t kMaxOccurrencesPerRun = 750;

struct RecurringRule {
    std::string id;
    std::string bookId;
    std::string templateText;  // JSON as stored
    std::string scheduleText;  // JSON as stored
    std::int64_t nextRunAt = 0;
    std::optional<std::int64_t> lastRunAt;
    bool active = true;
    bool notify = true;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
};

// The record under the database column names, template and schedule as JSON values
// (their text when it does not parse).
Json recurringRuleToJson(const RecurringRule& rule);

// The operation a rule writes, read leniently from its JSON: missing values fall back
// to kind "expense", amount 0, empty account and counterparty-free, empty currency.
struct RecurrenceTemplate {
    std::string kind = "expense";
    std::int64_t amountMinor = 0;  // |integer part| of the stored number
    std::string accountId;
    std::string currency;
    std::optional<std::string> categoryId;
    std::optional<std::string> counterpartyId;
    std::optional<std::string> description;
};
Json recurrenceTemplateToJson(const RecurrenceTemplate& t);
RecurrenceTemplate readRecurrenceTemplate(const Json& templ);
// The stored text parsed, or nothing when it is not a JSON object.
std::optional<Json> parseRuleJson(const std::string& text);

// Which members of a series an edit reaches.
enum class SeriesScope { Single, Future, Series };
// "single", "future" or "series"; anything else is refused.
SeriesScope parseSeriesScope(std::string_view text);

// ---- rows

std::optional<RecurringRule> findRecurringRule(const db::Db& db, const std::string& id);
// Live rules of the book (active or not), by `created_at`, then `id`.
std::vector<RecurringRule> listRecurringRules(const db::Db& db, const std::string& bookId);

// The INSERT of a rule and its insert event (every column but `id`).
db::StatementList recurringRuleInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                                const RecurringRule& rule);
// A synced edit of the rule's template or schedule: the column, `updated_at` and the
// write-context columns, and an update event with the column and `updated_at`.
db::StatementList recurringRuleJsonUpdateStatements(const db::Db& db, const db::WriteContext& ctx,
                                                    const RecurringRule& rule, const char* column,
                                                    const Json& value);
// Ends the rule: `active` 0, `deleted_at` now, a delete event.
db::StatementList recurringRuleStopStatements(const db::Db& db, const db::WriteContext& ctx,
                                              const RecurringRule& rule);

// A completed operation of the rule for the occurrence `at` (id derived from the rule
// and the instant); RecurrenceValidationError when the template's amount is 0.
Transaction occurrenceRow(const db::Db& db, const db::WriteContext& ctx, const RecurringRule& rule,
                          const RecurrenceTemplate& templ, std::int64_t at);

// ---- personal rules

struct NewPersonalRecurrence {
    std::string bookId;
    Json templ;     // {kind, amountMinor, accountId, currency, categoryId?, counterpartyId?,
                    // description?}
    Json schedule;  // see validateRecurrenceSchedule
};

struct PersonalRecurrenceCreated {
    std::string recurringId;
    std::int64_t createdCount = 0;
};

// Checks the book, the template and the schedule, writes the rule with its insert event,
// then materialises the book at the context's time.
PersonalRecurrenceCreated createPersonalRecurrence(const db::Db& db, const db::WriteContext& ctx,
                                                   const NewPersonalRecurrence& input);

// The checked, normalised rule without writing it (for callers that put it into a
// larger batch); the rule's id is new.
RecurringRule preparePersonalRecurrence(const db::Db& db, const db::WriteContext& ctx,
                                        const NewPersonalRecurrence& input);

// A rule a run could not process (its message says why); it is tried again next run.
struct SkippedRule {
    std::string ruleId;
    std::string reason;
};

struct MaterializeResult {
    std::int64_t created = 0;
    std::int64_t rulesProcessed = 0;
    std::int64_t rulesEnded = 0;
    std::vector<SkippedRule> skipped;
};

// Runs every active rule of a personal book up to `now`: each rule's new operations and
// its run position in one batch, written only while the rule is still as read (live,
// active, same template, schedule and run position; else it is read again). A rule that
// fails (its operations would break the amount bound, its account is gone) is logged,
// reported in `skipped` and left for the next run while the others go on. Nothing for a
// missing or business book.
MaterializeResult materializeDueRecurrences(const db::Db& db, const db::WriteContext& ctx,
                                            const std::string& bookId, std::int64_t now);

// Leaves a soft-deleted operation under the occurrence's id so that no device produces
// it again.
void skipRecurrenceOccurrence(const db::Db& db, const db::WriteContext& ctx,
                              const std::string& ruleId, std::int64_t occurrenceAt);

// Ends the rule (false when there is none); operations already made stay.
bool stopRecurrence(const db::Db& db, const db::WriteContext& ctx, const std::string& ruleId);

}  // namespace zorvik::ledger
