// `zorvik-cli plan …`: expected incomes and payments of a business book — add (once or
// monthly), list with what is closed and what remains, edit and delete by scope, close
// with a payment or by creating it, and what each counterparty owes and is owed.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "cli/datetime_arg.h"
#include "db/store.h"
#include "ledger/counterparty.h"
#include "ledger/money.h"
#include "ledger/planned_payment.h"
#include "ledger/planned_series.h"
#include "ledger/recurrence.h"

namespace zorvik::cli {
namespace {

// Raised for option values the parser accepts but this command cannot use: a --monthly-until that
// is not a month, or --expected combined with a series scope.
ZORVIK_DEFINE_ERROR(PlanArgError, Error);

// The two known kinds get their printed labels; any other kind is printed as it is, so an
// unexpected value still shows up in the line.
std::string kindLabel(const std::string& kind) {
    return kind == "income" ? "приход" : kind == "expense" ? "расход" : kind;
}

// Builds the plan's own JSON and adds the closed and remaining amounts in minor units; list, show,
// edit and close all print plans through this.
Json progressJson(const ledger::PlanProgress& p) {
    Json j = ledger::transactionToJson(p.plan);
    j["closed_minor"] = p.closedMinor;
    j["remaining_minor"] = p.remainingMinor;
    return j;
}

// The date shown is expectedAt, falling back to occurredAt when a plan has none; the description
// is appended only when it is present and non-empty.
std::string planLine(const ledger::Transaction& t) {
    std::string line = t.id + "  " + formatDateTimeLocal(t.expectedAt.value_or(t.occurredAt)) +
                       "  " + kindLabel(t.kind) + "  " +
                       ledger::formatMoneyWithSymbol(t.amountMinor, t.currency);
    if (t.description && !t.description->empty()) {
        line += "  " + *t.description;
    }
    return line;
}

std::string progressLine(const ledger::PlanProgress& p) {
    // Closed and remaining amounts are printed without a currency symbol, since the plan part
    // before them already carries one; a plan with a recurringSourceId is tagged as a member of a
    // series.
    return planLine(p.plan) + "  закрыто " + ledger::formatMoney(p.closedMinor) + ", осталось " +
           ledger::formatMoney(p.remainingMinor) + (p.plan.recurringSourceId ? "  [серия]" : "");
}

ledger::PlanProgress requirePlan(const db::Db& db, const std::string& bookId,
                                 const std::string& id) {
    // A missing id, a transaction of another book and one whose status is not planned all give the
    // same not-found error, so callers cannot reach plans outside the resolved book through this
    // check.
    auto t = ledger::getTransaction(db, id);
    if (!t || t->bookId != bookId || t->status != ledger::kTransactionStatusPlanned) {
        throw ledger::PlannedTransactionNotFoundError("Плановая оплата не найдена.");
    }
    const std::int64_t closed = ledger::getPlannedClosedAmount(db, id);
    // Remaining is measured against the absolute amount, so a plan stored as -15000 with 5000
    // closed reports 10000 remaining rather than -20000.
    const std::int64_t abs = t->amountMinor < 0 ? -t->amountMinor : t->amountMinor;
    return {*t, closed, abs - closed};
}

// An empty text clears an optional reference.
std::optional<std::optional<std::string>> clearable(const std::optional<std::string>& v) {
    // Three outcomes: an option not given yields nullopt and leaves the field alone, an empty text
    // yields an empty inner optional that clears it, and any other text yields a set value.
    if (!v) {
        return std::nullopt;
    }
    return v->empty() ? std::optional<std::string>() : std::optional<std::string>(*v);
}

// Shared by add, list, edit and delete, each reading only the fields it registers; list stores its
// --to bound in expected, and scope defaults to a single plan.
struct PlanArgs {
    std::string id;
    std::optional<std::string> kind;
    std::optional<std::string> amount;
    std::optional<std::string> account;
    std::optional<std::string> counterparty;
    std::optional<std::string> expected;
    std::optional<std::string> category;
    std::optional<std::string> description;
    std::optional<std::string> monthlyUntil;
    std::string scope = "single";
};

// Every option dereferenced here is required for add by planOptions, so the dereferences never see
// an empty optional.
void runAdd(CliContext& ctx, const PlanArgs& a) {
    auto store = ctx.store();
    const std::string bookId = resolveBookId(ctx);
    // Date and amount are parsed before either branch writes anything, so a malformed value fails
    // without creating a plan or a series.
    const std::int64_t expectedAt = parseDateTimeArg(*a.expected);
    const std::int64_t amount = ledger::parseMoney(*a.amount);
    if (a.monthlyUntil) {
        // localMonthEnd gives no value for text it cannot read as a month, which is turned into
        // the argument error below.
        const auto until = ledger::localMonthEnd(*a.monthlyUntil);
        if (!until) {
            throw PlanArgError("--monthly-until: ожидается месяц ГГГГ-ММ, получено «" +
                               *a.monthlyUntil + "»");
        }
        ledger::NewPlannedSeries in;
        in.bookId = bookId;
        in.base.kind = *a.kind;
        in.base.amountMinor = amount;
        in.base.accountId = *a.account;
        in.base.counterpartyId = *a.counterparty;
        in.base.categoryId = a.category;
        in.base.description = a.description;
        in.base.expectedAt = expectedAt;
        in.until = *until;
        // The whole series is created in one call, and the output lists every plan it produced
        // along with the series id.
        const auto created = ledger::createPlannedRecurrence(store->db(), store->ctx(), in);
        Json plans = Json::array();
        std::vector<std::string> lines{"Создана серия " + created.recurringId + ": " +
                                       std::to_string(created.plans.size()) + " плановых"};
        for (const auto& t : created.plans) {
            plans.push_back(ledger::transactionToJson(t));
            lines.push_back(planLine(t));
        }
        Json out = Json::object();
        out["recurring_id"] = created.recurringId;
        out["plans"] = std::move(plans);
        ctx.print(out, lines);
        return;
    }
    ledger::NewTransaction in;
    in.bookId = bookId;
    in.kind = *a.kind;
    in.amountMinor = amount;
    in.accountId = *a.account;
    in.counterpartyId = *a.counterparty;
    in.categoryId = a.category;
    in.description = a.description;
    in.expectedAt = expectedAt;
    const auto t = ledger::createPlannedTransaction(store->db(), store->ctx(), in);
    ctx.print(ledger::transactionToJson(t), {"Плановая добавлена", planLine(t)});
}

// The plan is checked before patching so a wrong or foreign id fails before any write, and it is
// read again afterwards so the printed progress reflects the change.
void runEdit(CliContext& ctx, const PlanArgs& a) {
    auto store = ctx.store();
    const std::string bookId = resolveBookId(ctx);
    requirePlan(store->db(), bookId, a.id);
    // The scope text has already been limited by the option check to single, future or series.
    const auto scope = ledger::parseSeriesScope(a.scope);
    std::optional<std::int64_t> amount;
    if (a.amount) {
        amount = ledger::parseMoney(*a.amount);
    }
    Json out = Json::object();
    // For one plan, kind, amount and account can only be replaced, while counterparty, category
    // and description go through clearable, so an empty text removes them.
    if (scope == ledger::SeriesScope::Single) {
        ledger::PlannedPatch p;
        p.kind = a.kind;
        p.amountMinor = amount;
        p.accountId = a.account;
        p.counterpartyId = clearable(a.counterparty);
        p.categoryId = clearable(a.category);
        p.description = clearable(a.description);
        if (a.expected) {
            p.expectedAt = parseDateTimeArg(*a.expected);
        }
        ledger::updatePlannedTransaction(store->db(), store->ctx(), a.id, p);
        out["updated"] = 1;
    } else {
        // A series shares no single date, so a new expected date is refused for the future and
        // series scopes.
        if (a.expected) {
            throw PlanArgError("--expected меняет дату одной плановой: используйте --scope single");
        }
        ledger::PlannedSeriesPatch p;
        p.kind = a.kind;
        p.amountMinor = amount;
        p.accountId = a.account;
        // The series patch takes a plain optional counterparty, so an empty --counterparty is
        // ignored here instead of clearing it as it does for a single plan.
        if (a.counterparty && !a.counterparty->empty()) {
            p.counterpartyId = *a.counterparty;
        }
        p.categoryId = clearable(a.category);
        p.description = clearable(a.description);
        // The count of plans the series update touched is stored directly as the reported number.
        out["updated"] =
            ledger::updatePlannedFromInstance(store->db(), store->ctx(), a.id, scope, p);
    }
    const auto now = requirePlan(store->db(), bookId, a.id);
    out["plan"] = progressJson(now);
    // dump turns the stored count into its text, so the same number appears in both the JSON and
    // the text output.
    ctx.print(out, {"Изменено плановых: " + out["updated"].dump(), progressLine(now)});
}

// The filter narrows by counterparty, kind and an upper bound on the expected date; options left
// out stay empty and do not narrow.
void runList(CliContext& ctx, const PlanArgs& a) {
    auto store = ctx.store();
    ledger::PlannedFilter f;
    f.counterpartyId = a.counterparty;
    f.kind = a.kind;
    if (a.expected) {
        // --to goes through the end-of-range parser, the same one recurring --until uses, whose
        // help says a bare date includes that whole day.
        f.toAt = parseEndDateTimeArg(*a.expected);
    }
    Json items = Json::array();
    std::vector<std::string> lines;
    for (const auto& p : ledger::listPlanProgress(store->db(), resolveBookId(ctx), f)) {
        items.push_back(progressJson(p));
        lines.push_back(progressLine(p));
    }
    // Only the text output gets the placeholder; JSON output stays an empty items array.
    if (lines.empty()) {
        lines.push_back("Плановых нет");
    }
    Json out = Json::object();
    out["items"] = std::move(items);
    ctx.print(out, lines);
}

// Counterparty names are looked up in a map built from the book's counterparties, so each row
// needs no further query.
void runReceivables(CliContext& ctx) {
    auto store = ctx.store();
    const std::string bookId = resolveBookId(ctx);
    std::map<std::string, std::string> names;
    for (const auto& c : ledger::listCounterparties(store->db(), bookId)) {
        names.emplace(c.id, c.name);
    }
    Json items = Json::array();
    std::vector<std::string> lines;
    for (const auto& r : ledger::getReceivablesByCounterparty(store->db(), bookId)) {
        Json j = Json::object();
        j["counterparty_id"] = r.counterpartyId;
        j["counterparty_name"] =
            names.count(r.counterpartyId) ? Json(names[r.counterpartyId]) : Json(nullptr);
        j["receivables_minor"] = r.receivablesMinor;
        j["payables_minor"] = r.payablesMinor;
        items.push_back(std::move(j));
        lines.push_back(r.counterpartyId + "  " + names[r.counterpartyId] + "  должен мне " +
                        ledger::formatMoney(r.receivablesMinor) + ", должен я " +
                        ledger::formatMoney(r.payablesMinor));
    }
    if (lines.empty()) {
        lines.push_back("Открытых взаиморасчётов нет.");
    }
    Json out = Json::object();
    out["items"] = std::move(items);
    ctx.print(out, lines);
}

// Each subcommand keeps its parsed values in a shared_ptr captured by its callback, so CLI11 fills
// them during parsing and they outlive this function; ctx is captured by reference and must
// outlive the app.
void addPlanCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand(
        "plan", "Planned incomes and payments of the current business book (or --book ID)");
    group->require_subcommand(1);
    // Every subcommand gets its own --json and --book, both written straight into the shared
    // context that resolveBookId and print read.
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };
    // Add passes required as true, making the five core options mandatory; edit passes false so
    // any subset may be changed; category and description are always optional.
    auto planOptions = [](CLI::App* cmd, PlanArgs& a, bool required) {
        auto* kind = cmd->add_option("--kind", a.kind, "income or expense")
                         ->check(CLI::IsMember({"income", "expense"}));
        auto* amount = cmd->add_option("--amount", a.amount, "Amount, e.g. 10 000,00");
        auto* account = cmd->add_option("--account", a.account, "Account id");
        auto* counterparty = cmd->add_option("--counterparty", a.counterparty, "Counterparty id");
        auto* expected = cmd->add_option("--expected", a.expected,
                                         "Expected on: ДД.ММ.ГГГГ ЧЧ:ММ, ДД.ММ.ГГГГ or ISO 8601");
        if (required) {
            for (auto* o : {kind, amount, account, counterparty, expected}) {
                o->required();
            }
        }
        cmd->add_option("--category", a.category, "Category id");
        cmd->add_option("--description", a.description, "Description");
    };
    // Only edit and delete take a scope; without it they act on the single plan given by ID.
    auto scopeOption = [](CLI::App* cmd, PlanArgs& a) {
        cmd->add_option("--scope", a.scope, "For a plan of a series: single, future or series")
            ->check(CLI::IsMember({"single", "future", "series"}));
    };

    // add alone takes --monthly-until, which switches runAdd from one plan to a monthly series.
    auto add = std::make_shared<PlanArgs>();
    auto* addCmd = group->add_subcommand("add", "Plan an income or a payment");
    planOptions(addCmd, *add, true);
    addCmd->add_option("--monthly-until", add->monthlyUntil,
                       "Repeat monthly up to this month (ГГГГ-ММ), at most 36 plans");
    common(addCmd);
    addCmd->callback([&ctx, add] { runAdd(ctx, *add); });

    auto list = std::make_shared<PlanArgs>();
    auto* listCmd = group->add_subcommand("list", "Plans by expected date, with what remains");
    listCmd->add_option("--counterparty", list->counterparty, "Counterparty id");
    listCmd->add_option("--kind", list->kind, "income or expense")
        ->check(CLI::IsMember({"income", "expense"}));
    // The bound is stored in the expected field, which runList reads as the upper limit.
    listCmd->add_option("--to", list->expected, "Expected up to this date/time");
    common(listCmd);
    listCmd->callback([&ctx, list] { runList(ctx, *list); });

    auto showId = std::make_shared<std::string>();
    auto* showCmd = group->add_subcommand("show", "One plan with its closed part");
    showCmd->add_option("ID", *showId, "Plan id")->required();
    common(showCmd);
    showCmd->callback([&ctx, showId] {
        // show reuses requirePlan, so it prints the same closed and remaining figures the other
        // commands report.
        const auto p = requirePlan(ctx.store()->db(), resolveBookId(ctx), *showId);
        ctx.print(progressJson(p), {progressLine(p)});
    });

    auto edit = std::make_shared<PlanArgs>();
    auto* editCmd = group->add_subcommand("edit", "Change a plan (or its series with --scope)");
    editCmd->add_option("ID", edit->id, "Plan id")->required();
    planOptions(editCmd, *edit, false);
    scopeOption(editCmd, *edit);
    common(editCmd);
    editCmd->callback([&ctx, edit] { runEdit(ctx, *edit); });

    auto del = std::make_shared<PlanArgs>();
    auto* delCmd = group->add_subcommand("delete", "Delete a plan (or its series with --scope)");
    delCmd->add_option("ID", del->id, "Plan id")->required();
    scopeOption(delCmd, *del);
    common(delCmd);
    delCmd->callback([&ctx, del] {
        auto store = ctx.store();
        // The plan is checked before deleting so that an id of another book or a non-planned
        // operation is rejected; n is how many plans the scope removed.
        requirePlan(store->db(), resolveBookId(ctx), del->id);
        const auto n = ledger::deletePlannedFromInstance(store->db(), store->ctx(), del->id,
                                                         ledger::parseSeriesScope(del->scope));
        Json out = Json::object();
        out["deleted"] = n;
        ctx.print(out, {"Удалено плановых: " + std::to_string(n)});
    });

    // All three values are required, so the callback never sees an empty plan, payment or amount.
    struct CloseArgs {
        std::string id;
        std::string payment;
        std::string amount;
    };
    auto close = std::make_shared<CloseArgs>();
    auto* closeCmd = group->add_subcommand("close", "Close (part of) a plan with a payment");
    closeCmd->add_option("ID", close->id, "Plan id")->required();
    closeCmd->add_option("--payment", close->payment, "Id of the actual operation")->required();
    closeCmd->add_option("--amount", close->amount, "The part of the plan it closes")->required();
    common(closeCmd);
    closeCmd->callback([&ctx, close] {
        auto store = ctx.store();
        const std::string bookId = resolveBookId(ctx);
        // The link is made first and the plan is read afterwards, so the printed remainder already
        // accounts for the amount just closed.
        const auto link = ledger::closePlannedTransaction(
            store->db(), store->ctx(),
            {bookId, close->id, close->payment, ledger::parseMoney(close->amount)});
        const auto p = requirePlan(store->db(), bookId, close->id);
        Json out = Json::object();
        out["link"] = ledger::planLinkToJson(link);
        out["plan"] = progressJson(p);
        ctx.print(
            out, {"Плановая закрыта на " + ledger::formatMoney(link.amountMinor), progressLine(p)});
    });

    auto oneId = std::make_shared<std::string>();
    auto* oneCmd = group->add_subcommand(
        "close-one", "Close what remains of a plan with a new operation dated now");
    oneCmd->add_option("ID", *oneId, "Plan id")->required();
    common(oneCmd);
    oneCmd->callback([&ctx, oneId] {
        auto store = ctx.store();
        // A returned amount of zero means the plan had nothing left to close, and the text output
        // says so instead of a zero amount.
        const auto n =
            ledger::closeOnePlanned(store->db(), store->ctx(), resolveBookId(ctx), *oneId);
        Json out = Json::object();
        out["closed_amount_minor"] = n;
        ctx.print(out, {n == 0 ? std::string("Закрывать нечего")
                               : "Плановая закрыта на " + ledger::formatMoney(n)});
    });

    auto allCp = std::make_shared<std::string>();
    auto* allCmd = group->add_subcommand(
        "close-all", "Close every open plan of a counterparty with new operations dated now");
    allCmd->add_option("--counterparty", *allCp, "Counterparty id")->required();
    common(allCmd);
    allCmd->callback([&ctx, allCp] {
        auto store = ctx.store();
        // Income and expense totals are reported separately rather than netted.
        const auto r = ledger::closeAllPlannedForCounterparty(store->db(), store->ctx(),
                                                              resolveBookId(ctx), *allCp);
        Json out = Json::object();
        out["closed_count"] = r.closedCount;
        out["total_income_minor"] = r.totalIncomeMinor;
        out["total_expense_minor"] = r.totalExpenseMinor;
        ctx.print(out, {"Закрыто плановых: " + std::to_string(r.closedCount) + " (приход " +
                        ledger::formatMoney(r.totalIncomeMinor) + ", расход " +
                        ledger::formatMoney(r.totalExpenseMinor) + ")"});
    });

    // Takes no options of its own besides the common ones; runReceivables works on the resolved
    // book.
    auto* recvCmd = group->add_subcommand("receivables", "What each counterparty owes and is owed");
    common(recvCmd);
    recvCmd->callback([&ctx] { runReceivables(ctx); });
}

}  // namespace

// Hands addPlanCommands to the command registration macro so the plan group is added to the CLI.
ZORVIK_CLI_COMMANDS(addPlanCommands);

}  // namespace zorvik::cli
