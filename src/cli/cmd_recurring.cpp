// `zorvik-cli recurring …`: recurring operations of a personal book — add a rule from a
// schedule (JSON or options), list and show rules with their next dates, run the due
// ones, skip an occurrence, stop a rule, and preview a schedule's dates.
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "cli/datetime_arg.h"
#include "db/store.h"
#include "ledger/account.h"
#include "ledger/money.h"
#include "ledger/recurrence.h"
#include "ledger/recurring_rule.h"

namespace zorvik::cli {
namespace {

// Raised when a schedule cannot be built from the options: JSON that is not an object, or neither
// --schedule nor --every given.
ZORVIK_DEFINE_ERROR(RecurringArgError, Error);

// Milliseconds in one day (24 × 60 × 60 × 1000); instants here are milliseconds since the Unix
// epoch.
constexpr std::int64_t kDayMs = 86'400'000;

Json parseJsonArg(const std::string& option, const std::string& text) {
    // Parsing with exceptions off yields a discarded value on bad syntax, and valid JSON that is
    // not an object, such as an array or a number, is refused too.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        throw RecurringArgError(option + ": ожидается JSON-объект");
    }
    return j;
}

// --schedule takes precedence; the other fields are read only when it is absent.
struct ScheduleArgs {
    std::optional<std::string> json;
    std::optional<std::string> every;
    std::optional<std::int64_t> interval;
    std::optional<std::string> days;
    std::optional<std::int64_t> day;
    bool lastDay = false;
    std::optional<std::int64_t> month;
    std::optional<std::int64_t> count;
    std::optional<std::string> until;
    std::optional<std::string> start;
};

// The schedule the options describe; defaults follow the operation editor's presets
// (weekly on the start's weekday, monthly on its day, yearly on its day and month, all
// on the UTC calendar).
Json scheduleOf(const ScheduleArgs& a, std::int64_t now) {
    // Given JSON is returned as is; all the other schedule options are then ignored.
    if (a.json) {
        return parseJsonArg("--schedule", *a.json);
    }
    if (!a.every) {
        throw RecurringArgError("Укажите --schedule JSON или --every day|week|month|year");
    }
    // Without --start the anchor is the current instant the caller passes in, the same one used
    // when the rule is created.
    const std::int64_t anchor = a.start ? parseDateTimeArg(*a.start) : now;
    const std::string anchorIso = ledger::formatIsoInstant(anchor);
    // Day and month are read from fixed positions of the ISO text YYYY-MM-DD…: characters 8–9 are
    // the day and 5–6 the month.
    const int anchorDay = std::stoi(anchorIso.substr(8, 2));
    const int anchorMonth = std::stoi(anchorIso.substr(5, 2));
    Json s = Json::object();
    const std::string& every = *a.every;
    // Any value other than day, week or month becomes yearly; the option check allows only year
    // there.
    s["kind"] = every == "day"     ? "daily"
                : every == "week"  ? "weekly"
                : every == "month" ? "monthly"
                                   : "yearly";
    s["anchor"] = anchorIso;
    s["interval"] = a.interval.value_or(1);
    if (every == "week") {
        Json days = Json::array();
        if (a.days) {
            // The --days text is split on commas as written, with no trimming or checking in this
            // file.
            std::stringstream in(*a.days);
            std::string d;
            while (std::getline(in, d, ',')) {
                days.push_back(d);
            }
        } else {
            // Epoch day 0 was a Thursday, so the table starts there; the numerator is shifted for
            // negative instants so the division floors.
            static const char* kNames[] = {"thu", "fri", "sat", "sun", "mon", "tue", "wed"};
            // Example: anchor 345,600,000 ms is day 4, giving "mon"; anchor -1 ms gives (-1 -
            // 86,400,000 + 1) / 86,400,000 = -1, and ((-1 % 7) + 7) % 7 = 6, giving "wed", the day
            // before a Thursday.
            const std::int64_t dayNumber = (anchor >= 0 ? anchor : anchor - kDayMs + 1) / kDayMs;
            days.push_back(kNames[((dayNumber % 7) + 7) % 7]);
        }
        s["days_of_week"] = std::move(days);
    } else if (every == "month") {
        // --last-day wins over --day, which is then ignored.
        if (a.lastDay) {
            s["last_day"] = true;
        } else {
            s["day_of_month"] = a.day.value_or(anchorDay);
        }
    } else if (every == "year") {
        s["month"] = a.month.value_or(anchorMonth);
        s["day_of_month"] = a.day.value_or(anchorDay);
    }
    // --count wins over --until; with neither given the schedule never ends.
    if (a.count) {
        s["end"] = Json{{"mode", "count"}, {"count", *a.count}};
    } else if (a.until) {
        // The end bound goes through the end-of-range parser before being written as ISO text.
        s["end"] = Json{{"mode", "until"},
                        {"until", ledger::formatIsoInstant(parseEndDateTimeArg(*a.until))}};
    } else {
        s["end"] = Json{{"mode", "never"}};
    }
    return s;
}

// No schedule option is required here; scheduleOf enforces that either --schedule or --every is
// present.
void addScheduleOptions(CLI::App* cmd, ScheduleArgs& a) {
    cmd->add_option("--schedule", a.json, "The schedule as JSON");
    cmd->add_option("--every", a.every, "day, week, month or year")
        ->check(CLI::IsMember({"day", "week", "month", "year"}));
    cmd->add_option("--interval", a.interval, "Every N days/weeks/months/years (default 1)");
    cmd->add_option("--days", a.days, "Weekly: the days, e.g. mon,fri (default: the start's)");
    cmd->add_option("--day", a.day, "Monthly or yearly: the day of the month");
    cmd->add_flag("--last-day", a.lastDay, "Monthly: the last day of each month");
    cmd->add_option("--month", a.month, "Yearly: the month (1–12)");
    cmd->add_option("--count", a.count, "End after N occurrences");
    cmd->add_option("--until", a.until, "End at this date/time (a bare date includes that day)");
    cmd->add_option("--start", a.start,
                    "First possible occurrence (default now): ДД.ММ.ГГГГ ЧЧ:ММ or ISO 8601");
}

// Appends each instant's ISO text to the caller's JSON array and returns matching text lines
// showing local time next to ISO.
std::vector<std::string> isoLines(const std::vector<std::int64_t>& list, Json& out) {
    std::vector<std::string> lines;
    for (auto at : list) {
        out.push_back(ledger::formatIsoInstant(at));
        lines.push_back(formatDateTimeLocal(at) + "  " + ledger::formatIsoInstant(at));
    }
    return lines;
}

std::string ruleLine(const ledger::RecurringRule& r) {
    // Unreadable template or schedule JSON falls back to an empty object, so a damaged rule still
    // prints a line: a missing schedule kind shows as "?", and any template kind other than income
    // gets the expense label.
    const auto t = ledger::readRecurrenceTemplate(
        ledger::parseRuleJson(r.templateText).value_or(Json::object()));
    const auto schedule = ledger::parseRuleJson(r.scheduleText).value_or(Json::object());
    const auto kind = schedule.find("kind");
    std::string line = r.id + "  " +
                       (kind != schedule.end() && kind->is_string() ? kind->get<std::string>()
                                                                    : std::string("?")) +
                       "  " + (t.kind == "income" ? "доход" : "расход") + "  " +
                       ledger::formatMoneyWithSymbol(t.amountMinor, t.currency);
    // An inactive rule shows a finished marker in place of its next date.
    line += r.active ? "  следующая " + formatDateTimeLocal(r.nextRunAt) : "  [завершено]";
    if (t.description && !t.description->empty()) {
        line += "  " + *t.description;
    }
    return line;
}

ledger::RecurringRule requireRule(const db::Db& db, const std::string& bookId,
                                  const std::string& id) {
    // A missing rule, a deleted one and one of another book all give the same not-found error.
    auto r = ledger::findRecurringRule(db, id);
    if (!r || r->deletedAt || r->bookId != bookId) {
        throw ledger::RecurrenceNotFoundError("Правило " + id + " не найдено.");
    }
    return *r;
}

// Holds the template values of add plus its schedule options.
struct AddArgs {
    std::string kind;
    std::string amount;
    std::string account;
    std::optional<std::string> category;
    std::optional<std::string> counterparty;
    std::optional<std::string> description;
    ScheduleArgs schedule;
};

void runAdd(CliContext& ctx, const AddArgs& a) {
    auto store = ctx.store();
    const std::string bookId = resolveBookId(ctx);
    // The account is loaded first, both to fail early on a bad id and to take its currency for the
    // template.
    const auto account = ledger::requireAccount(store->db(), a.account);
    Json templ = Json::object();
    templ["kind"] = a.kind;
    templ["amountMinor"] = ledger::parseMoney(a.amount);
    templ["accountId"] = a.account;
    templ["currency"] = account.currency;
    // Optional template fields are written as JSON null rather than left out when not given.
    templ["categoryId"] = a.category ? Json(*a.category) : Json(nullptr);
    templ["counterpartyId"] = a.counterparty ? Json(*a.counterparty) : Json(nullptr);
    templ["description"] = a.description ? Json(*a.description) : Json(nullptr);
    // One context is used for both the default anchor and the creation call, so the two see the
    // same current time.
    const auto wctx = store->ctx();
    const auto created = ledger::createPersonalRecurrence(
        store->db(), wctx, {bookId, templ, scheduleOf(a.schedule, wctx.now)});
    // Dereferenced without a check because the rule was created just above in the same store.
    const auto rule = *ledger::findRecurringRule(store->db(), created.recurringId);
    Json out = ledger::recurringRuleToJson(rule);
    out["created_count"] = created.createdCount;
    ctx.print(out, {"Повтор добавлен", ruleLine(rule),
                    "Создано операций: " + std::to_string(created.createdCount)});
}

void addRecurringCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand(
        "recurring", "Recurring operations of the current personal book (or --book ID)");
    group->require_subcommand(1);
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };

    auto add = std::make_shared<AddArgs>();
    auto* addCmd = group->add_subcommand("add", "Add a recurring income or expense");
    addCmd->add_option("--kind", add->kind, "income or expense")
        ->required()
        ->check(CLI::IsMember({"income", "expense"}));
    addCmd->add_option("--amount", add->amount, "Amount, e.g. 1 500,00")->required();
    addCmd->add_option("--account", add->account, "Account id")->required();
    addCmd->add_option("--category", add->category, "Category id");
    addCmd->add_option("--counterparty", add->counterparty, "Counterparty id");
    addCmd->add_option("--description", add->description, "Description");
    addScheduleOptions(addCmd, add->schedule);
    common(addCmd);
    addCmd->callback([&ctx, add] { runAdd(ctx, *add); });

    auto* listCmd = group->add_subcommand("list", "Rules of the book");
    common(listCmd);
    listCmd->callback([&ctx] {
        auto store = ctx.store();
        Json items = Json::array();
        std::vector<std::string> lines;
        // All of the book's rules come from listRecurringRules, each shown with its own line and
        // JSON record.
        for (const auto& r : ledger::listRecurringRules(store->db(), resolveBookId(ctx))) {
            items.push_back(ledger::recurringRuleToJson(r));
            lines.push_back(ruleLine(r));
        }
        if (lines.empty()) {
            lines.push_back("Повторов нет");
        }
        Json out = Json::object();
        out["items"] = std::move(items);
        ctx.print(out, lines);
    });

    struct ShowArgs {
        std::string id;
        // Defaults to five upcoming dates.
        std::size_t n = 5;
    };
    auto show = std::make_shared<ShowArgs>();
    auto* showCmd = group->add_subcommand("show", "One rule with its next occurrences");
    showCmd->add_option("ID", show->id, "Rule id")->required();
    showCmd->add_option("-n", show->n, "How many next occurrences (default 5)");
    common(showCmd);
    showCmd->callback([&ctx, show] {
        auto store = ctx.store();
        const auto r = requireRule(store->db(), resolveBookId(ctx), show->id);
        Json out = ledger::recurringRuleToJson(r);
        std::vector<std::string> lines{ruleLine(r)};
        Json next = Json::array();
        // Upcoming dates are shown only for active rules.
        if (r.active) {
            const auto schedule = ledger::parseRuleJson(r.scheduleText).value_or(Json::object());
            // Starting one millisecond after the last run keeps the occurrence already run out of
            // the list; a rule never run starts from now.
            const std::int64_t from = r.lastRunAt ? *r.lastRunAt + 1 : store->now();
            for (auto& l : isoLines(ledger::nextOccurrences(schedule, from, show->n), next)) {
                lines.push_back("  " + l);
            }
        }
        out["next_occurrences"] = std::move(next);
        ctx.print(out, lines);
    });

    // The optional holds --now when given; an empty one means the store's own time.
    auto runNow = std::make_shared<std::optional<std::string>>();
    auto* runCmd = group->add_subcommand("run", "Create the due operations of every rule");
    runCmd->add_option("--now", *runNow, "Run as of this date/time (default now)");
    common(runCmd);
    runCmd->callback([&ctx, runNow] {
        auto store = ctx.store();
        const auto wctx = store->ctx();
        // Only the as-of instant changes; wctx still carries the store's own clock.
        const std::int64_t now = *runNow ? parseDateTimeArg(**runNow) : wctx.now;
        const auto r =
            ledger::materializeDueRecurrences(store->db(), wctx, resolveBookId(ctx), now);
        Json out = Json::object();
        out["created"] = r.created;
        out["rules_processed"] = r.rulesProcessed;
        out["rules_ended"] = r.rulesEnded;
        std::vector<std::string> lines{"Создано операций: " + std::to_string(r.created),
                                       "Правил обработано: " + std::to_string(r.rulesProcessed),
                                       "Правил завершено: " + std::to_string(r.rulesEnded)};
        // A rule that could not run is named with its reason, and the run does not end as
        // a success: its operations are missing until the cause is mended.
        Json skipped = Json::array();
        for (const auto& s : r.skipped) {
            Json item = Json::object();
            item["rule_id"] = s.ruleId;
            item["reason"] = s.reason;
            skipped.push_back(std::move(item));
            lines.push_back("Правило " + s.ruleId + " пропущено: " + s.reason);
        }
        out["rules_skipped"] = std::move(skipped);
        ctx.print(out, lines);
        // The code is set after printing, so the full report still appears before the command
        // fails.
        if (!r.skipped.empty()) {
            ctx.exitCode = 1;
        }
    });

    // Without --at the rule's next run is the occurrence skipped.
    struct SkipArgs {
        std::string id;
        std::optional<std::string> at;
    };
    auto skip = std::make_shared<SkipArgs>();
    auto* skipCmd = group->add_subcommand("skip", "Skip one occurrence (default: the next one)");
    skipCmd->add_option("ID", skip->id, "Rule id")->required();
    skipCmd->add_option("--at", skip->at,
                        "The occurrence's date/time (ISO 8601 or ДД.ММ.ГГГГ ЧЧ:ММ)");
    common(skipCmd);
    skipCmd->callback([&ctx, skip] {
        auto store = ctx.store();
        const auto r = requireRule(store->db(), resolveBookId(ctx), skip->id);
        const std::int64_t at = skip->at ? parseDateTimeArg(*skip->at) : r.nextRunAt;
        ledger::skipRecurrenceOccurrence(store->db(), store->ctx(), r.id, at);
        Json out = Json::object();
        out["skipped_at"] = ledger::formatIsoInstant(at);
        // The reported operation id is derived from the rule id and the skipped instant.
        out["operation_id"] = ledger::occurrenceId(r.id, at);
        ctx.print(out, {"Пропущен повтор " + formatDateTimeLocal(at)});
    });

    auto stopId = std::make_shared<std::string>();
    auto* stopCmd = group->add_subcommand("stop", "End a rule; its operations stay");
    stopCmd->add_option("ID", *stopId, "Rule id")->required();
    common(stopCmd);
    stopCmd->callback([&ctx, stopId] {
        auto store = ctx.store();
        // Stopping goes through requireRule, so only a rule of the resolved book can be ended.
        const auto r = requireRule(store->db(), resolveBookId(ctx), *stopId);
        ledger::stopRecurrence(store->db(), store->ctx(), r.id);
        Json out = Json::object();
        out["id"] = r.id;
        out["stopped"] = true;
        ctx.print(out, {"Повторение остановлено"});
    });

    // Defaults to ten dates; from stays empty when no lower bound is given.
    struct OccurrencesArgs {
        std::string schedule;
        std::optional<std::string> from;
        std::size_t n = 10;
    };
    auto occ = std::make_shared<OccurrencesArgs>();
    auto* occCmd = group->add_subcommand("occurrences", "The dates a schedule gives");
    occCmd->add_option("--schedule", occ->schedule, "The schedule as JSON")->required();
    occCmd->add_option("--from", occ->from, "From this date/time (default: the first)");
    occCmd->add_option("-n", occ->n, "How many (default 10)");
    // Reads no book or store, so only --json is added here and not --book.
    occCmd->add_flag("--json", ctx.json, "Print as JSON");
    occCmd->callback([&ctx, occ] {
        const Json schedule = parseJsonArg("--schedule", occ->schedule);
        // The schedule is validated first, so a malformed schedule is an error rather than an
        // empty list.
        ledger::validateRecurrenceSchedule(schedule);
        // INT64_MIN as the lower bound lets the list begin with the schedule's very first date.
        const std::int64_t from = occ->from ? parseDateTimeArg(*occ->from) : INT64_MIN;
        Json list = Json::array();
        auto lines = isoLines(ledger::nextOccurrences(schedule, from, occ->n), list);
        // An empty result gets a text hint pointing at the end setting; JSON output stays an empty
        // array.
        if (lines.empty()) {
            lines.push_back("Нет дат — проверьте окончание");
        }
        Json out = Json::object();
        out["occurrences"] = std::move(list);
        ctx.print(out, lines);
    });
}

}  // namespace

// Hands addRecurringCommands to the command registration macro so the recurring group is added to
// the CLI.
ZORVIK_CLI_COMMANDS(addRecurringCommands);

}  // namespace zorvik::cli
