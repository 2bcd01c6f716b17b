// `zorvik-cli cashback …`: the cashback rules of the current (or --book) book — which
// card pays what percentage back for a category or a counterparty — add, list by card,
// show, edit and delete.
#include <charconv>
#include <ctime>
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
#include "insights/cashback_screen.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/cashback.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/local_month.h"
#include "ledger/money.h"
#include "ledger/search_text.h"

namespace zorvik::cli {
namespace {

// Implements the cashback subcommands on CLI11. Each subcommand parses its options into an
// argument struct, and its callback turns that text into ledger calls for the book that
// resolveBookId picks. Percentages, last days and periods are parsed here, and the only
// cross-field rule checked here is the --until/--period pairing. Show, edit and delete first check
// the rule id against the chosen book, so they only reach rules of that book. Every result goes
// through ctx.print as a JSON record plus text lines built from the cashback screen, so the text
// shows the same card groups, rate texts and badges as that screen.
ZORVIK_DEFINE_ERROR(CashbackArgumentError, Error);

// "5", "1,5", "7.5": a decimal comma or point, surrounding spaces ignored. The range is
// the repository's to check, so that 100,5 gets its message.
double parsePct(const std::string& text) {
    // Trimming first lets " 1,5 " parse, and only the comma is swapped, so "1,5" becomes "1.5" and
    // from_chars yields 1.5.
    std::string s(ledger::trimText(text));
    for (char& ch : s) {
        if (ch == ',') {
            ch = '.';
        }
    }
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A partial parse such as "5%" succeeds up to the '%', so the end pointer must reach the end
    // of the text for it to count; empty or whitespace-only input is refused as well.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        // The message quotes the text as typed, before trimming and the comma swap.
        throw CashbackArgumentError("Процент должен быть числом от 0 до 100 (получено «" + text +
                                    "»).");
    }
    return value;
}

// The chosen day (read as a local date) stored as its UTC midnight.
std::int64_t parseUntil(const std::string& text) {
    // Accepts whatever parseDateTimeArg accepts and keeps only the local calendar day, so any time
    // of day is dropped.
    const ledger::LocalDate d = ledger::localDateOf(parseDateTimeArg(text));
    // Zero-initialised, so hours, minutes and seconds are 0 and timegm yields that day's 00:00
    // UTC.
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    // timegm reads the fields as UTC and returns seconds; the factor 1000 gives milliseconds, so
    // the day after the epoch becomes 86400000.
    return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

// CLI11 limits --period to month, until, forever and permanent. Forever and permanent are synonyms
// here, and every other value ends in month.
ledger::CashbackPeriodKind parsePeriod(const std::string& text) {
    if (text == "forever" || text == "permanent") {
        return ledger::CashbackPeriodKind::Permanent;
    }
    return text == "until" ? ledger::CashbackPeriodKind::Until : ledger::CashbackPeriodKind::Month;
}

// The period a command asks for: --period, or "until" when only --until is given. A last
// day belongs to the "until" period alone; with another one it would be dropped, so it is
// refused instead.
std::optional<ledger::CashbackPeriodKind> periodOf(const std::optional<std::string>& period,
                                                   const std::optional<std::string>& until) {
    // Without --period, --until alone implies until. With neither option the result is empty: add
    // turns that into month, and edit leaves the stored period unchanged.
    if (!period) {
        return until ? std::optional(ledger::CashbackPeriodKind::Until) : std::nullopt;
    }
    const auto kind = parsePeriod(*period);
    // For example, --period month together with --until throws before anything is written.
    if (until && kind != ledger::CashbackPeriodKind::Until) {
        throw CashbackArgumentError(
            "Дата --until бывает только у периода until, а указан "
            "период «" +
            *period + "». Ничего не изменено.");
    }
    return kind;
}

// --category is checked first, though CLI11 already refuses both options together. With neither
// option the target is empty: add's callback rejects that earlier, and edit reads it as unchanged.
std::optional<ledger::CashbackTarget> targetOf(const std::optional<std::string>& category,
                                               const std::optional<std::string>& counterparty) {
    if (category) {
        return ledger::CashbackTarget::forCategory(*category);
    }
    if (counterparty) {
        return ledger::CashbackTarget::forCounterparty(*counterparty);
    }
    return std::nullopt;
}

// Fetches the rule by id alone, then refuses it unless it belongs to the book chosen by --book or
// the current book. A rule of another book is reported as not found.
ledger::CashbackRule requireInBook(CliContext& ctx, const std::string& id) {
    const std::string bookId = resolveBookId(ctx);
    ledger::CashbackRule r = ledger::getCashbackRule(ctx.store()->db(), id);
    if (r.bookId != bookId) {
        throw ledger::CashbackRuleNotFoundError("Кэшбек " + id + " не найден.");
    }
    return r;
}

// The screen's groups for the given rules of the book.
ledger::CashbackScreen screenOf(const db::Db& db, const std::string& bookId,
                                std::vector<ledger::CashbackRule> rules) {
    // Besides the rules, the screen builder gets the book's accounts and their balances, the
    // categories and counterparties that targets refer to, the default currency and today's local
    // date.
    ledger::CashbackScreenInput in;
    in.rules = std::move(rules);
    in.accounts = ledger::listAccounts(db, bookId);
    in.balances = ledger::sumBalancesByAccount(db, bookId);
    in.categories = ledger::listCategories(db, bookId);
    in.counterparties = ledger::listCounterparties(db, bookId);
    in.defaultCurrency = ledger::requireBook(db, bookId).defaultCurrency;
    in.today = ledger::localDateOf(db.now());
    return ledger::cashbackScreen(in);
}

std::string ruleLine(const ledger::CashbackRuleView& v) {
    std::string line = v.rule.id + "  " + v.title + "  " + v.pctText;
    for (const auto& b : v.badges) {
        line += "  [" + b.text + "]";
    }
    return line;
}

// One rule as the screen shows it, under its card's name.
std::vector<std::string> ruleLines(const db::Db& db, const ledger::CashbackRule& r) {
    // Builds a whole screen for this one rule, so its line reads exactly as in list, with the
    // card's group title in front.
    const auto screen = screenOf(db, r.bookId, {r});
    // When the screen yields no group or rule for it, the bare id is printed instead of indexing
    // an empty vector.
    if (screen.groups.empty() || screen.groups[0].rules.empty()) {
        return {r.id};
    }
    return {screen.groups[0].title + ": " + ruleLine(screen.groups[0].rules[0])};
}

// Option text shared by add and edit, kept as typed until runAdd or runEdit converts it; an empty
// optional means the option was not given.
struct RuleArgs {
    std::string id;
    std::optional<std::string> account;
    std::optional<std::string> category;
    std::optional<std::string> counterparty;
    std::optional<std::string> pct;
    std::optional<std::string> period;
    std::optional<std::string> until;
    std::optional<std::string> monthlyLimit;
};

void runAdd(CliContext& ctx, const RuleArgs& a) {
    auto store = ctx.store();
    ledger::NewCashbackRule in;
    in.bookId = resolveBookId(ctx);
    // These dereferences rely on add's callback, which demands --account, --pct and a category or
    // counterparty.
    in.accountId = *a.account;
    in.target = *targetOf(a.category, a.counterparty);
    in.pct = parsePct(*a.pct);
    // The last day is parsed before the period, so a malformed date is reported even where the
    // period would also be refused.
    if (a.until) {
        in.periodUntil = parseUntil(*a.until);
    }
    in.periodKind = periodOf(a.period, a.until).value_or(ledger::CashbackPeriodKind::Month);
    if (a.monthlyLimit) {
        in.monthlyLimitMinor = ledger::parseMoney(*a.monthlyLimit);
    }
    // Nothing is written before this call, so any parse error above leaves the book unchanged.
    const auto r = ledger::createCashbackRule(store->db(), store->ctx(), in);
    auto lines = ruleLines(store->db(), r);
    // The confirmation goes first, above the card and rule line.
    lines.insert(lines.begin(), "Кэшбек добавлен");
    ctx.print(ledger::cashbackRuleToJson(r), lines);
}

void runList(CliContext& ctx, const std::optional<std::string>& account) {
    const db::Db& db = ctx.store()->db();
    const std::string bookId = resolveBookId(ctx);
    // {account} narrows the list to one card when --account is given; an empty optional lists the
    // whole book.
    const auto rules = ledger::listCashbackRules(db, bookId, {account});
    // The JSON lists the raw rules in the order they were returned, while the text follows the
    // screen's grouping and order.
    Json out = Json::array();
    for (const auto& r : rules) {
        out.push_back(ledger::cashbackRuleToJson(r));
    }
    const auto screen = screenOf(db, bookId, rules);
    std::vector<std::string> lines{screen.title + " · " + screen.subtitle};
    // The title line is always printed, and the empty-screen hint comes after it.
    if (screen.empty) {
        lines.push_back(screen.emptyTitle +
                        ". Добавьте: zorvik-cli cashback add --account ID --category НАЗВАНИЕ "
                        "--pct 5");
    }
    for (const auto& g : screen.groups) {
        std::string head = g.title;
        // The balance is shown only when the screen has both the amount and its currency.
        if (g.balanceMinor && g.currency) {
            head += " · остаток " + ledger::formatMoneyWithSymbol(*g.balanceMinor, *g.currency);
        }
        lines.push_back(head);
        for (const auto& v : g.rules) {
            lines.push_back("  " + ruleLine(v));
        }
    }
    ctx.print(out, lines);
}

void runShow(CliContext& ctx, const std::string& id) {
    const auto r = requireInBook(ctx, id);
    ctx.print(ledger::cashbackRuleToJson(r), ruleLines(ctx.store()->db(), r));
}

void runEdit(CliContext& ctx, const RuleArgs& a) {
    auto store = ctx.store();
    // Runs before any new value is parsed, so an id that is unknown or belongs to another book is
    // reported first.
    requireInBook(ctx, a.id);
    ledger::CashbackRulePatch patch;
    // Each optional left empty keeps the stored value; a given --account moves the rule to that
    // card.
    patch.accountId = a.account;
    patch.target = targetOf(a.category, a.counterparty);
    if (a.pct) {
        patch.pct = parsePct(*a.pct);
    }
    // --until alone also switches the period to until, and a non-until --period together with
    // --until is refused here.
    patch.periodKind = periodOf(a.period, a.until);
    if (a.until) {
        patch.periodUntil = parseUntil(*a.until);
    }
    if (a.monthlyLimit) {
        // "" removes the cap.
        patch.monthlyLimitMinor =
            ledger::trimMoneyWhitespace(*a.monthlyLimit).empty()
                ? std::optional<std::int64_t>{}
                : std::optional<std::int64_t>(ledger::parseMoney(*a.monthlyLimit));
    }
    const auto r = ledger::updateCashbackRule(store->db(), store->ctx(), a.id, patch);
    auto lines = ruleLines(store->db(), r);
    lines.insert(lines.begin(), "Кэшбек сохранён");
    ctx.print(ledger::cashbackRuleToJson(r), lines);
}

void runDelete(CliContext& ctx, const std::string& id) {
    auto store = ctx.store();
    // The ownership check comes first, so a rule of another book is never deleted.
    requireInBook(ctx, id);
    ledger::deleteCashbackRule(store->db(), store->ctx(), id);
    Json out = Json::object();
    out["id"] = id;
    out["deleted"] = true;
    ctx.print(out, {"Кэшбек удалён"});
}

void addCashbackCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand(
        "cashback", "Cashback rules of the cards of the current book (or --book ID)");
    // Exactly one of add, list, show, edit and delete must follow cashback.
    group->require_subcommand(1);
    // Every subcommand binds --json and --book straight into the shared context, which
    // resolveBookId and print read later.
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };
    // Shared by add and edit. Required options are enforced in add's callback rather than here,
    // because edit treats each of these as optional.
    auto fields = [](CLI::App* cmd, RuleArgs& a) {
        cmd->add_option("--account", a.account, "Card or account id");
        auto* c = cmd->add_option("--category", a.category, "Category name");
        auto* p = cmd->add_option("--counterparty", a.counterparty, "Counterparty id");
        // CLI11 rejects a command line that names both a category and a counterparty.
        c->excludes(p);
        cmd->add_option("--pct", a.pct, "Percentage 0–100, e.g. 1,5");
        cmd->add_option("--period", a.period, "month, until or forever")
            ->check(CLI::IsMember({"month", "until", "forever", "permanent"}));
        cmd->add_option("--until", a.until,
                        "Last day (ДД.ММ.ГГГГ or ГГГГ-ММ-ДД); alone it means --period until");
        cmd->add_option("--monthly-limit", a.monthlyLimit, "Monthly cap, e.g. \"3 000\"");
    };

    // The argument structs live in shared_ptrs captured by the callbacks, because CLI11 fills them
    // while parsing, after this function has returned.
    auto add = std::make_shared<RuleArgs>();
    auto* addCmd = group->add_subcommand("add", "New cashback rule");
    fields(addCmd, *add);
    common(addCmd);
    addCmd->callback([&ctx, add] {
        if (!add->account) {
            throw CLI::RequiredError("--account");
        }
        if (!add->category && !add->counterparty) {
            throw CLI::RequiredError("--category or --counterparty");
        }
        if (!add->pct) {
            throw CLI::RequiredError("--pct");
        }
        runAdd(ctx, *add);
    });

    auto account = std::make_shared<std::optional<std::string>>();
    auto* listCmd = group->add_subcommand("list", "Rules grouped by card, best rate first");
    listCmd->add_option("--account", *account, "Only this card or account");
    common(listCmd);
    listCmd->callback([&ctx, account] { runList(ctx, *account); });

    // show and delete share one id string; require_subcommand(1) lets only one of them run, so
    // they never clash.
    auto id = std::make_shared<std::string>();
    auto* showCmd = group->add_subcommand("show", "One cashback rule");
    showCmd->add_option("ID", *id, "Rule id")->required();
    common(showCmd);
    showCmd->callback([&ctx, id] { runShow(ctx, *id); });

    auto edit = std::make_shared<RuleArgs>();
    auto* editCmd = group->add_subcommand(
        "edit",
        "Change a rule; --account moves it to another card, --monthly-limit \"\" "
        "removes the cap");
    editCmd->add_option("ID", edit->id, "Rule id")->required();
    fields(editCmd, *edit);
    common(editCmd);
    editCmd->callback([&ctx, edit] { runEdit(ctx, *edit); });

    auto* deleteCmd = group->add_subcommand("delete", "Delete a cashback rule");
    deleteCmd->add_option("ID", *id, "Rule id")->required();
    common(deleteCmd);
    deleteCmd->callback([&ctx, id] { runDelete(ctx, *id); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addCashbackCommands);

}  // namespace zorvik::cli
