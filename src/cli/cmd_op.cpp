// `zorvik-cli op …`: incomes and expenses of the current (or --book) book — add, list
// with filters and paging, count, show, edit and delete.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "cli/datetime_arg.h"
#include "cli/op_series.h"
#include "db/store.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/cross_book_transfer.h"
#include "ledger/money.h"
#include "ledger/name_lookup.h"
#include "ledger/transaction.h"
#include "ledger/transaction_query.h"

namespace zorvik::cli {
namespace {

// Registers the `op` command group and routes each subcommand to a runner that reads or changes
// the book's transactions. `add` builds a NewTransaction. `edit` builds a TransactionPatch, or
// hands the whole edit to the series editor when --scope is given. `list` and `count` build their
// filter the same way, and `show` and a plain `delete` fetch the operation through the book check
// first. Option values land in argument structs held by shared_ptr and captured by the callbacks,
// so they outlive addOpCommands. Every runner prints through ctx.print with a JSON value and text
// lines built by opLine, where kindLabel shows known kinds in Russian and passes any other kind
// through unchanged.
std::string kindLabel(const std::string& kind) {
    if (kind == "income") {
        return "доход";
    }
    if (kind == "expense") {
        return "расход";
    }
    if (kind == "transfer") {
        return "перевод";
    }
    if (kind == "adjustment") {
        return "корректировка";
    }
    return kind;
}

// Joins id, local date-time, kind label and amount with its currency symbol, two spaces apart. The
// status is appended in brackets only when it differs from completed, and the description only
// when it is present and non-empty.
std::string opLine(const ledger::Transaction& t) {
    std::string line = t.id + "  " + formatDateTimeLocal(t.occurredAt) + "  " + kindLabel(t.kind) +
                       "  " + ledger::formatMoneyWithSymbol(t.amountMinor, t.currency);
    if (t.status != ledger::kTransactionStatusCompleted) {
        line += "  [" + t.status + "]";
    }
    if (t.description && !t.description->empty()) {
        line += "  " + *t.description;
    }
    return line;
}

// The most rows one page may ask for: more is a typing mistake, not a page.
constexpr std::int64_t kMaxPageSize = 100'000;

// A bare date as the upper bound means "up to the end of that day": the next local
// midnight, found through the calendar so that a DST change on that day is honoured.
std::int64_t upperBound(const std::string& text) {
    const std::int64_t at = parseDateTimeArg(text);
    // Only a 10-character text counts as a bare date; a longer text already names a time and is
    // used as parsed.
    if (text.size() != 10) {
        return at;
    }
    // Midnight plus 36 hours lands at about noon of the next day, or 11:00 or 13:00 across a
    // one-hour DST shift, so it is always inside that day. Parsing its date part again then yields
    // the next local midnight.
    const std::int64_t probe = at + 36LL * 3600 * 1000;
    return parseDateTimeArg(formatDateTimeLocal(probe).substr(0, 10));
}

// Shared by add and edit: `id` and `scope` are read only by edit. An absent optional means the
// option was not given, which for edit leaves that field unchanged.
struct OpArgs {
    std::string id;
    std::optional<std::string> kind;
    std::optional<std::string> account;
    std::optional<std::string> amount;
    std::optional<std::string> category;
    std::optional<std::string> counterparty;
    std::optional<std::string> at;
    std::optional<std::string> description;
    std::optional<std::string> scope;
};

ZORVIK_DEFINE_ERROR(OpReferenceError, Error);

// Returns the id the lookup found, or throws OpReferenceError with the lookup's failure text,
// which is given the option name and the text the user typed.
std::string requireFound(const ledger::NameLookup& found, ledger::NameLookupSubject subject,
                         std::string_view option, const std::string& text) {
    if (!found.id) {
        throw OpReferenceError(ledger::nameLookupFailureText(found, subject, option, text));
    }
    return *found.id;
}

void runAdd(CliContext& ctx, const OpArgs& a) {
    auto store = ctx.store();
    ledger::NewTransaction in;
    in.bookId = resolveBookId(ctx);
    in.kind = a.kind.value_or("expense");
    // An explicit --account is used as typed, with no lookup. Otherwise the default for a new
    // operation is picked from the book's account list.
    if (a.account) {
        in.accountId = *a.account;
    } else if (auto account = ledger::defaultAccountForNewOperation(
                   ledger::listAccounts(store->db(), in.bookId), {})) {
        in.accountId = *account;
    } else {
        throw CLI::ValidationError(
            "В книге нет действующего счёта для операции: укажите --account ID");
    }
    in.amountMinor = ledger::parseMoney(a.amount.value_or(""));
    if (a.category) {
        // The category is looked up among income categories for an income and among expense
        // categories for any other kind.
        const auto kind =
            in.kind == "income" ? ledger::CategoryKind::Income : ledger::CategoryKind::Expense;
        in.categoryId =
            requireFound(ledger::lookupCategory(ledger::listCategories(store->db(), in.bookId),
                                                kind, *a.category),
                         ledger::NameLookupSubject::Category, "--category", *a.category);
    }
    if (a.counterparty) {
        in.counterpartyId = requireFound(
            ledger::lookupCounterparty(ledger::listCounterparties(store->db(), in.bookId),
                                       *a.counterparty),
            ledger::NameLookupSubject::Counterparty, "--counterparty", *a.counterparty);
    }
    // Without --at, the time comes from the store's clock.
    in.occurredAt = a.at ? parseDateTimeArg(*a.at) : store->now();
    in.description = a.description;
    const auto t = ledger::createTransaction(store->db(), store->ctx(), in);
    ctx.print(ledger::transactionToJson(t), {"Операция добавлена", opLine(t)});
}

void runEdit(CliContext& ctx, const OpArgs& a) {
    if (a.scope) {
        // With --scope the series editor gets the raw texts and, for --at, only whether it was
        // given. The single-operation path below is skipped entirely.
        runOpSeriesEdit(ctx, {a.id, *a.scope, a.kind, a.account, a.amount, a.category,
                              a.counterparty, a.description, a.at.has_value()});
        return;
    }
    auto store = ctx.store();
    // The book check runs before any amount or date is parsed and before the update.
    requireOperationOfBook(ctx, a.id);
    ledger::TransactionPatch p;
    p.kind = a.kind;
    p.accountId = a.account;
    if (a.amount) {
        p.amountMinor = ledger::parseMoney(*a.amount);
    }
    // An empty text clears an optional reference.
    auto clearable =
        [](const std::optional<std::string>& v) -> std::optional<std::optional<std::string>> {
        // The outer nullopt leaves a field untouched, while an inner nullopt clears it. For
        // example, --category "" gives {nullopt} and --category c7 gives {"c7"}. Kind and account
        // are plain optionals, so they can be changed but not cleared.
        if (!v) {
            return std::nullopt;
        }
        return v->empty() ? std::optional<std::string>() : std::optional<std::string>(*v);
    };
    p.categoryId = clearable(a.category);
    p.counterpartyId = clearable(a.counterparty);
    p.description = clearable(a.description);
    if (a.at) {
        p.occurredAt = parseDateTimeArg(*a.at);
    }
    const auto t = ledger::updateTransaction(store->db(), store->ctx(), a.id, p);
    ctx.print(ledger::transactionToJson(t), {"Операция изменена", opLine(t)});
}

// Shared by list and count; count never reads `limit` or `after`.
struct ListArgs {
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> account;
    std::optional<std::string> category;
    std::optional<std::string> counterparty;
    std::optional<std::string> kind;
    std::optional<std::string> search;
    std::int64_t limit = ledger::kTransactionPageSize;
    std::optional<std::string> after;
};

ledger::TransactionFilter filterOf(CliContext& ctx, const ListArgs& a) {
    ledger::TransactionFilter f;
    f.bookId = resolveBookId(ctx);
    f.accountId = a.account;
    if (a.category) {
        // The category text is expanded into a list of ids; the list help describes this as the
        // category with its sub-categories.
        f.categoryIds = ledger::categoryFilterIds(ctx.store()->db(), f.bookId, *a.category);
    }
    f.counterpartyId = a.counterparty;
    f.kind = a.kind;
    f.search = a.search;
    if (a.from) {
        f.fromAt = parseDateTimeArg(*a.from);
    }
    if (a.to) {
        // --from is inclusive as parsed, while --to goes through upperBound so that a bare date
        // covers the whole day.
        f.toAt = upperBound(*a.to);
    }
    return f;
}

void runList(CliContext& ctx, const ListArgs& a) {
    ledger::TransactionFilter f = filterOf(ctx, a);
    if (a.after) {
        f.cursor = ledger::parseTransactionCursor(*a.after);
    }
    // One row more than asked tells whether another page follows.
    f.limit = a.limit + 1;
    auto rows = ledger::listTransactions(ctx.store()->db(), f);
    std::optional<std::string> next;
    // With limit 200, 201 rows are requested. If 201 come back, the list is cut to 200 and the
    // cursor is taken from the kept rows, so the next page starts after the 200th.
    if (static_cast<std::int64_t>(rows.size()) > a.limit) {
        rows.resize(static_cast<std::size_t>(a.limit));
        next = ledger::formatTransactionCursor(*ledger::cursorAfter(rows));
    }
    Json items = Json::array();
    std::vector<std::string> lines;
    for (const auto& t : rows) {
        items.push_back(ledger::transactionToJson(t));
        lines.push_back(opLine(t));
    }
    // The placeholder goes only into the text output; the JSON items stay an empty array.
    if (lines.empty()) {
        lines.push_back("Операций нет");
    }
    if (next) {
        lines.push_back("Дальше: --after " + *next);
    }
    Json out = Json::object();
    out["items"] = std::move(items);
    // `next` is JSON null on the last page, so a script can loop until it sees null.
    out["next"] = next ? Json(*next) : Json(nullptr);
    ctx.print(out, lines);
}

void runCount(CliContext& ctx, const ListArgs& a) {
    // Uses the same filter as list, but with no cursor and no limit.
    const std::int64_t n = ledger::countTransactions(ctx.store()->db(), filterOf(ctx, a));
    Json out = Json::object();
    out["count"] = n;
    ctx.print(out, {std::to_string(n)});
}

void addOpCommands(CLI::App& app, CliContext& ctx) {
    auto* group =
        app.add_subcommand("op", "Incomes and expenses of the current book (or --book ID)");
    // A bare `op` with no subcommand is rejected by CLI11.
    group->require_subcommand(1);
    // Every subcommand binds --json and --book to the same fields of ctx.
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };
    auto opOptions = [](CLI::App* cmd, OpArgs& a, bool adding) {
        auto* kind = cmd->add_option("--kind", a.kind, "expense or income")
                         ->check(CLI::IsMember({"expense", "income"}));
        cmd->add_option("--account", a.account,
                        adding ? "Account id (default: the book's default account)" : "Account id");
        auto* amount = cmd->add_option("--amount", a.amount, "Amount, e.g. 1 500,00");
        if (adding) {
            // Only add makes kind and amount required. The help for --category and --counterparty
            // says names are accepted on add, where runAdd resolves them; edit passes the text
            // straight into the patch.
            kind->required();
            amount->required();
        }
        cmd->add_option("--category", a.category, adding ? "Category id or name" : "Category id");
        cmd->add_option("--counterparty", a.counterparty,
                        adding ? "Counterparty id or name" : "Counterparty id");
        cmd->add_option("--at", a.at,
                        "When: ДД.ММ.ГГГГ ЧЧ:ММ, ДД.ММ.ГГГГ or ISO 8601, local time (default now)");
        cmd->add_option("--description", a.description, "Description");
    };
    auto filterOptions = [](CLI::App* cmd, ListArgs& a) {
        cmd->add_option("--from", a.from, "From this date/time (inclusive)");
        cmd->add_option("--to", a.to, "Up to this date/time (a bare date includes that day)");
        cmd->add_option("--account", a.account, "Account id");
        cmd->add_option("--category", a.category, "Category id (with its sub-categories)");
        cmd->add_option("--counterparty", a.counterparty, "Counterparty id");
        // Listing accepts transfer and adjustment kinds, while add and edit accept only expense
        // and income.
        cmd->add_option("--kind", a.kind, "income, expense, transfer or adjustment")
            ->check(CLI::IsMember({"income", "expense", "transfer", "adjustment"}));
        cmd->add_option("--search", a.search,
                        "Text in the description, category or counterparty name");
    };

    // Each argument struct lives in a shared_ptr copied into its callback, so CLI11 can still fill
    // it after this function returns.
    auto add = std::make_shared<OpArgs>();
    auto* addCmd = group->add_subcommand("add", "Add an income or an expense");
    opOptions(addCmd, *add, true);
    common(addCmd);
    addCmd->callback([&ctx, add] { runAdd(ctx, *add); });

    auto list = std::make_shared<ListArgs>();
    auto* listCmd = group->add_subcommand("list", "Operations, newest first");
    filterOptions(listCmd, *list);
    listCmd->add_option("--limit", list->limit, "Rows per page (default 200)")
        ->check(CLI::Range(std::int64_t{1}, kMaxPageSize));
    listCmd->add_option("--after", list->after, "Continue after this cursor (from the last page)");
    common(listCmd);
    listCmd->callback([&ctx, list] { runList(ctx, *list); });

    auto count = std::make_shared<ListArgs>();
    auto* countCmd = group->add_subcommand("count", "Count operations matching the filters");
    filterOptions(countCmd, *count);
    common(countCmd);
    countCmd->callback([&ctx, count] { runCount(ctx, *count); });

    auto showId = std::make_shared<std::string>();
    auto* showCmd = group->add_subcommand("show", "One operation");
    showCmd->add_option("ID", *showId, "Operation id")->required();
    common(showCmd);
    showCmd->callback([&ctx, showId] {
        const auto t = requireOperationOfBook(ctx, *showId);
        ctx.print(ledger::transactionToJson(t), {opLine(t)});
    });

    auto edit = std::make_shared<OpArgs>();
    auto* editCmd = group->add_subcommand("edit", "Change an operation");
    editCmd->add_option("ID", edit->id, "Operation id")->required();
    opOptions(editCmd, *edit, false);
    editCmd->add_option("--scope", edit->scope, "Of a recurring series: single, future or series");
    common(editCmd);
    editCmd->callback([&ctx, edit] { runEdit(ctx, *edit); });

    auto delId = std::make_shared<std::string>();
    auto delScope = std::make_shared<std::optional<std::string>>();
    auto* delCmd = group->add_subcommand("delete", "Delete an operation");
    delCmd->add_option("ID", *delId, "Operation id")->required();
    delCmd->add_option("--scope", *delScope, "Of a recurring series: single, future or series");
    common(delCmd);
    delCmd->callback([&ctx, delId, delScope] {
        // A scoped delete goes straight to the series code, with no book check or transfer message
        // here.
        if (*delScope) {
            runOpSeriesDelete(ctx, *delId, **delScope);
            return;
        }
        auto store = ctx.store();
        const auto t = requireOperationOfBook(ctx, *delId);
        // A leg takes its whole transfer with it; say so.
        const bool transfer =
            t.transferLinkId || ledger::findCrossBookLinkByTransactionId(store->db(), t.id);
        // The transfer flag is computed before the soft delete, so the message reflects the
        // operation as it was.
        ledger::softDeleteTransaction(store->db(), store->ctx(), t.id);
        Json out = Json::object();
        out["id"] = t.id;
        out["deleted"] = true;
        ctx.print(out,
                  {(transfer ? "Перевод удалён целиком (обе стороны): " : "Операция удалена: ") +
                   opLine(t)});
    });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addOpCommands);

}  // namespace zorvik::cli
