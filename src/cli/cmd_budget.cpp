// `zorvik-cli budget …`: monthly limits of the current (or --book) book for a category
// (with its sub-categories) or a counterparty — add, list with the month's progress,
// show, edit and delete.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "db/store.h"
#include "insights/budget_screen.h"
#include "ledger/book.h"
#include "ledger/budget.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/local_month.h"
#include "ledger/money.h"

namespace zorvik::cli {
namespace {

// Runs the `budget` subcommands on the book given by --book or the current one. Each callback
// passes its parsed options to a run* function. Commands that take an id first go through
// requireInBook, which treats a budget from another book as not found. list uses chooseMonth to
// pick a month and a "today" inside it, loads every budget's progress for that month's time range,
// and builds the screen summary from that data. Progress rows are turned into JSON by
// progressToJson and into text by progressLine, with any figure that overflows int64 shown as
// null. The --category and --counterparty options exclude each other, and add requires one of
// them.
ZORVIK_DEFINE_ERROR(BudgetArgumentError, Error);

// The budget in the command's book: ids from another book read as not found.
ledger::Budget requireInBook(CliContext& ctx, const std::string& id) {
    // The book is resolved first, so a bad --book fails before any budget lookup.
    const std::string bookId = resolveBookId(ctx);
    ledger::Budget b = ledger::getBudget(ctx.store()->db(), id);
    // A budget that exists in another book raises the same not-found error as a missing one, so
    // ids never reach across books.
    if (b.bookId != bookId) {
        throw ledger::BudgetNotFoundError("Бюджет " + id + " не найден.");
    }
    return b;
}

std::optional<ledger::BudgetSubject> subjectOf(const std::optional<std::string>& category,
                                               const std::optional<std::string>& counterparty) {
    // Category is checked first; the parser already rejects having both options, so only one can
    // be set here.
    if (category) {
        return ledger::BudgetSubject::category(*category);
    }
    if (counterparty) {
        return ledger::BudgetSubject::counterparty(*counterparty);
    }
    return std::nullopt;
}

// The month asked for, or the current local one; "today" is the current date inside it,
// else the month's last day (a past month) or its first (a future one).
struct MonthChoice {
    ledger::LocalMonth month;
    ledger::LocalDate today;
};

MonthChoice chooseMonth(const std::optional<std::string>& text, std::int64_t nowMs) {
    // localDateOf turns the timestamp into a local calendar date, and the current month is taken
    // from that date.
    const ledger::LocalDate now = ledger::localDateOf(nowMs);
    const ledger::LocalMonth current{now.year, now.month};
    if (!text) {
        return {current, now};
    }
    auto month = ledger::parseLocalMonth(*text);
    if (!month) {
        throw BudgetArgumentError("Месяц задаётся как ГГГГ-ММ, например 2026-12 (получено «" +
                                  *text + "»).");
    }
    // Asking for the current month explicitly gives the same result as asking for no month.
    if (*month == current) {
        return {*month, now};
    }
    // Months compare as year*12+month: with now in 2025-03, "2025-01" gives 24301 < 24303 and is
    // past, so today is 2025-01-31; "2025-06" is future, so today is 2025-06-01.
    const bool past = month->year * 12 + month->month < current.year * 12 + current.month;
    return {*month, {month->year, month->month, past ? ledger::daysInMonth(*month) : 1}};
}

Json progressToJson(const ledger::BudgetProgress& r) {
    Json j = Json::object();
    j["id"] = r.target.id;
    j["target_type"] = std::string(ledger::budgetTargetTypeName(r.target.targetType));
    // The target id is the category id when there is one, else the counterparty id.
    j["target_id"] = r.target.categoryId ? *r.target.categoryId : *r.target.counterpartyId;
    j["target_name"] = r.targetName;
    j["currency"] = r.target.currency;
    // A figure beyond the int64 range is null rather than the nearest number.
    j["spent_minor"] = r.figuresFit ? Json(r.spentMinor) : Json(nullptr);
    j["cap_minor"] = r.capMinor;
    j["remaining_minor"] = r.figuresFit ? Json(r.remainingMinor) : Json(nullptr);
    // The percent goes out under the key "p", the name the list command's help text uses.
    j["p"] = r.pct;
    j["state"] = std::string(ledger::budgetStateName(r.state));
    j["state_text"] = ledger::budgetStateText(r);
    return j;
}

std::string progressLine(const ledger::BudgetProgress& r) {
    return r.target.id + "  " + r.targetName + "  " + ledger::budgetAmountsText(r) + "  " +
           std::to_string(r.pct) + "%  " + ledger::budgetStateText(r);
}

std::string limitText(const ledger::Budget& b) {
    return ledger::formatMoneyWithSymbol(b.limitMinor, b.currency);
}

// The name of the budget's target as the screens show it.
std::string targetName(const db::Db& db, const ledger::Budget& b) {
    if (b.subject.targetType == ledger::BudgetTargetType::Category) {
        // Categories are looked up inside the budget's book, counterparties by id alone; either
        // way a missing record falls back to the stored id.
        auto c = ledger::findCategory(db, b.bookId, b.subject.id);
        return c ? c->name : b.subject.id;
    }
    auto c = ledger::findCounterparty(db, b.subject.id);
    return c ? c->name : b.subject.id;
}

struct AddArgs {
    std::optional<std::string> category;
    std::optional<std::string> counterparty;
    std::string limit;
    std::optional<std::string> name;
};

void runAdd(CliContext& ctx, const AddArgs& a) {
    auto store = ctx.store();
    ledger::BudgetDraft draft;
    draft.bookId = resolveBookId(ctx);
    // Dereferencing is sound only because the add callback throws when neither --category nor
    // --counterparty was given.
    draft.subject = *subjectOf(a.category, a.counterparty);
    draft.limitMinor = ledger::parseMoney(a.limit);
    draft.name = a.name;
    const auto saved = ledger::saveBudget(store->db(), store->ctx(), draft);
    const std::string target = targetName(store->db(), saved.budget);
    // When the target already had a budget, saveBudget updates that one; the message and the
    // "merged" key report which case happened.
    const std::string line =
        saved.mergedIntoExisting
            ? "У «" + target + "» уже есть бюджет " + saved.budget.id + ": лимит изменён на " +
                  limitText(saved.budget) + " в месяц"
            : "Бюджет «" + target + "» создан: " + limitText(saved.budget) + " в месяц";
    Json out = ledger::budgetToJson(saved.budget);
    out["merged"] = saved.mergedIntoExisting;
    ctx.print(out, {line, saved.budget.id});
}

void runList(CliContext& ctx, const std::optional<std::string>& monthText) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    const std::string bookId = resolveBookId(ctx);
    // The month and its "today" use the database clock, as do the other commands here.
    const MonthChoice m = chooseMonth(monthText, db.now());
    const ledger::TimeRange range = ledger::localMonthRange(m.month);
    const auto rows = ledger::loadBudgetProgress(db, bookId, range);
    const std::string currency = ledger::requireBook(db, bookId).defaultCurrency;
    const ledger::BudgetsScreen screen = ledger::budgetsScreen(rows, m.today, currency);

    Json out = Json::object();
    out["month"] = ledger::localMonthKey(m.month);
    // The month range is expected to have both bounds, which are dereferenced here.
    out["from"] = *range.fromAt;
    out["to"] = *range.toAt;
    Json totals = Json::object();
    totals["currency"] = screen.currency;
    // One flag gates all three totals: if any of them did not fit int64, cap, spent and remaining
    // are all null while used_pct stays.
    const bool fit = screen.totals.figuresFit;
    totals["cap_minor"] = fit ? Json(screen.totals.capMinor) : Json(nullptr);
    totals["spent_minor"] = fit ? Json(screen.totals.spentMinor) : Json(nullptr);
    totals["remaining_minor"] = fit ? Json(screen.totals.remainingMinor) : Json(nullptr);
    totals["used_pct"] = screen.totals.usedPct;
    out["totals"] = totals;
    out["items"] = Json::array();
    std::vector<std::string> lines{screen.title + " · " + screen.subtitle};
    // With no budgets, a hint replaces the hero line; with some, the hero summary comes before one
    // line per budget.
    if (rows.empty()) {
        lines.push_back(
            "Бюджетов пока нет. Добавьте: zorvik-cli budget add --category ID --limit СУММА");
    } else {
        lines.push_back(screen.hero.title + ": " + screen.hero.usedText + " · " +
                        screen.hero.amountsText + " · " + screen.hero.remainingText);
    }
    for (const auto& r : rows) {
        out["items"].push_back(progressToJson(r));
        lines.push_back(progressLine(r));
    }
    ctx.print(out, lines);
}

void runShow(CliContext& ctx, const std::string& id) {
    const ledger::Budget b = requireInBook(ctx, id);
    const db::Db& db = ctx.store()->db();
    // show always reports the current month; it has no --month option.
    const MonthChoice m = chooseMonth(std::nullopt, db.now());
    Json out = ledger::budgetToJson(b);
    std::vector<std::string> lines{b.id + "  " + (b.name.empty() ? "—" : b.name),
                                   "Лимит на месяц: " + limitText(b)};
    // Progress is loaded for the whole book and filtered by id; if no row matches, the output has
    // no progress key and no target or month line.
    for (const auto& r :
         ledger::loadBudgetProgress(db, b.bookId, ledger::localMonthRange(m.month))) {
        if (r.target.id == b.id) {
            out["progress"] = progressToJson(r);
            // The target line goes in at index 1, between the id/name line and the limit line.
            lines.insert(lines.begin() + 1,
                         std::string(r.target.targetType == ledger::BudgetTargetType::Category
                                         ? "Категория: "
                                         : "Контрагент: ") +
                             r.targetName + " (" + b.subject.id + ")");
            lines.push_back(ledger::localMonthLabel(m.month) + ": " + ledger::budgetAmountsText(r) +
                            " · " + std::to_string(r.pct) + "% · " + ledger::budgetStateText(r));
        }
    }
    ctx.print(out, lines);
}

struct EditArgs {
    std::string id;
    std::optional<std::string> limit;
    std::optional<std::string> name;
    std::optional<std::string> category;
    std::optional<std::string> counterparty;
};

void runEdit(CliContext& ctx, const EditArgs& a) {
    auto store = ctx.store();
    // Called only for its check; a budget from another book fails before any patch is built.
    requireInBook(ctx, a.id);
    ledger::BudgetPatch patch;
    if (a.limit) {
        patch.limitMinor = ledger::parseMoney(*a.limit);
    }
    patch.name = a.name;
    // Without --category or --counterparty the subject stays nullopt in the patch.
    patch.subject = subjectOf(a.category, a.counterparty);
    const auto b = ledger::updateBudget(store->db(), store->ctx(), a.id, patch);
    ctx.print(ledger::budgetToJson(b), {"Бюджет «" + targetName(store->db(), b) +
                                        "» сохранён: " + limitText(b) + " в месяц"});
}

void runDelete(CliContext& ctx, const std::string& id) {
    auto store = ctx.store();
    const auto b = requireInBook(ctx, id);
    // The target name is taken before deletion so the message can still name it.
    const std::string name = targetName(store->db(), b);
    ledger::deleteBudget(store->db(), store->ctx(), id);
    Json out = Json::object();
    out["id"] = id;
    out["deleted"] = true;
    ctx.print(out, {"Бюджет «" + name + "» удалён"});
}

void addBudgetCommands(CLI::App& app, CliContext& ctx) {
    auto* group =
        app.add_subcommand("budget", "Monthly spending limits of the current book (or --book ID)");
    group->require_subcommand(1);
    // Every budget subcommand takes --json and --book; --book fills ctx.book, which resolveBookId
    // reads.
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };
    auto target = [](CLI::App* cmd, std::optional<std::string>& category,
                     std::optional<std::string>& counterparty) {
        auto* c = cmd->add_option("--category", category,
                                  "Expense category id (its sub-categories count too)");
        auto* p = cmd->add_option("--counterparty", counterparty, "Counterparty id");
        // excludes() makes the parser reject both options together, before any callback runs.
        c->excludes(p);
        return std::make_pair(c, p);
    };

    auto add = std::make_shared<AddArgs>();
    auto* addCmd = group->add_subcommand(
        "add", "New monthly budget; a target that already has one gets the new limit");
    auto [addCategory, addCounterparty] = target(addCmd, add->category, add->counterparty);
    addCmd->add_option("--limit", add->limit, "Limit per month, e.g. \"10 000,00\"")->required();
    addCmd->add_option("--name", add->name, "Name");
    common(addCmd);
    // Structured bindings cannot be captured directly in C++17, so the two option pointers are
    // captured through init-captures.
    addCmd->callback([&ctx, add, addCategory = addCategory, addCounterparty = addCounterparty] {
        // count() tells whether the option was given, so add needs exactly one target while edit,
        // which has no such check, can leave the target unchanged.
        if (addCategory->count() == 0 && addCounterparty->count() == 0) {
            throw CLI::RequiredError("--category or --counterparty");
        }
        runAdd(ctx, *add);
    });

    auto month = std::make_shared<std::optional<std::string>>();
    auto* listCmd = group->add_subcommand(
        "list", "Budgets with the month's spent, cap, remaining, p and state");
    listCmd->add_option("--month", *month, "YYYY-MM (default: the current month)");
    common(listCmd);
    listCmd->callback([&ctx, month] { runList(ctx, *month); });

    // show and delete share one id string; only the parsed subcommand sets it.
    auto id = std::make_shared<std::string>();
    auto* showCmd = group->add_subcommand("show", "One budget with this month's progress");
    showCmd->add_option("ID", *id, "Budget id")->required();
    common(showCmd);
    showCmd->callback([&ctx, id] { runShow(ctx, *id); });

    auto edit = std::make_shared<EditArgs>();
    auto* editCmd = group->add_subcommand("edit", "Change a budget's limit, name or target");
    editCmd->add_option("ID", edit->id, "Budget id")->required();
    editCmd->add_option("--limit", edit->limit, "Limit per month");
    editCmd->add_option("--name", edit->name, "Name");
    // The returned option pair is ignored here: edit needs no target, and giving one changes the
    // budget's subject.
    target(editCmd, edit->category, edit->counterparty);
    common(editCmd);
    editCmd->callback([&ctx, edit] { runEdit(ctx, *edit); });

    auto* deleteCmd = group->add_subcommand("delete", "Delete a budget");
    deleteCmd->add_option("ID", *id, "Budget id")->required();
    common(deleteCmd);
    deleteCmd->callback([&ctx, id] { runDelete(ctx, *id); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addBudgetCommands);

}  // namespace zorvik::cli
