// `zorvik-cli account …`: the accounts of the current (or --book) book with their
// balances; create, edit (with a currency conversion at a rate), archive and restore.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "db/store.h"
#include "ledger/account.h"
#include "ledger/currency.h"
#include "ledger/money.h"

namespace zorvik::cli {
namespace {

// Falls back to the raw kind string when it is not in the known kinds table, so an unexpected
// stored value still prints.
std::string kindLabel(const std::string& kind) {
    const auto* info = ledger::findAccountKind(kind);
    return info ? std::string(info->label) : kind;
}

// The core's JSON form of the account plus balance_minor, a balance in minor units that the caller
// computes separately.
Json accountJson(const ledger::Account& a, std::int64_t balance) {
    Json j = ledger::accountToJson(a);
    j["balance_minor"] = balance;
    return j;
}

// One human line holding the id, name, kind label and formatted balance; archived accounts get a
// marker at the end.
std::string accountLine(const ledger::Account& a, std::int64_t balance) {
    std::string line = a.id + "  " + a.name + "  (" + kindLabel(a.kind) + ")  " +
                       ledger::formatMoneyWithSymbol(balance, a.currency);
    if (a.isArchived()) {
        line += "  [в архиве]";
    }
    return line;
}

// Reads the balance from the database at print time, so it reflects whatever change the caller has
// just made. The headline is printed above the account line.
void printAccount(CliContext& ctx, const ledger::Account& a, const std::string& headline) {
    const std::int64_t balance = ledger::getAccountBalance(ctx.store()->db(), a.id);
    ctx.print(accountJson(a, balance), {headline, accountLine(a, balance)});
}

// An amount option, its name in the message when it is not a number.
std::int64_t moneyOption(const char* option, const std::string& text) {
    try {
        return ledger::parseMoney(text);
    } catch (const ledger::MoneyParseError& e) {
        // Rethrown as the same error type, so callers still catch MoneyParseError. For example,
        // "--initial abc" reports "--initial: " followed by the parser's own message.
        throw ledger::MoneyParseError(std::string(option) + ": " + e.what());
    }
}

// Bound to the add subcommand's options. kind defaults to card, and the two amounts stay empty
// unless they are given.
struct AddArgs {
    std::string name;
    std::string currency;
    std::string kind = "card";
    std::optional<std::string> initial;
    std::optional<std::string> creditLimit;
};

// Builds a NewAccount for the resolved book and creates it through the core. Both amounts are
// parsed before createAccount runs, so a bad number changes nothing.
void runAdd(CliContext& ctx, const AddArgs& args) {
    auto store = ctx.store();
    ledger::NewAccount input;
    input.bookId = resolveBookId(ctx);
    input.name = args.name;
    input.kind = args.kind;
    input.currency = args.currency;
    if (args.initial) {
        input.initialBalanceMinor = moneyOption("--initial", *args.initial);
    }
    if (args.creditLimit) {
        // The number first: a typo in it is the mistake to report, whatever the kind.
        input.creditLimitMinor = moneyOption("--credit-limit", *args.creditLimit);
        // A limit with any kind other than credit is refused. For example, "--kind card
        // --credit-limit 1000" fails, but only after 1000 has been parsed.
        if (args.kind != "credit") {
            throw Error("Кредитный лимит задаётся только для счёта вида credit (кредитная карта).");
        }
    }
    const ledger::Account a = ledger::createAccount(store->db(), store->ctx(), input);
    printAccount(ctx, a, "Счёт «" + a.name + "» создан");
}

// Sums the balances of the whole book once and reads each account's balance from that result,
// instead of querying once per account as printAccount does.
void runList(CliContext& ctx) {
    const db::Db& db = ctx.store()->db();
    const std::string bookId = resolveBookId(ctx);
    const auto sums = ledger::sumBalancesByAccount(db, bookId);
    Json out = Json::array();
    std::vector<std::string> lines;
    for (const auto& a : ledger::listAccounts(db, bookId)) {
        const std::int64_t balance = ledger::accountBalance(a, sums);
        out.push_back(accountJson(a, balance));
        lines.push_back(accountLine(a, balance));
    }
    // An empty book prints a hint in human mode, while under --json the output is still an empty
    // array, because out stays empty.
    if (lines.empty()) {
        lines.push_back(
            "Нет счетов. Добавьте первый: zorvik-cli account add НАЗВАНИЕ --currency RUB");
    }
    ctx.print(out, lines);
}

// Bound to the update subcommand. An unset name or currency leaves that field of the patch empty;
// yes is the --yes flag.
struct UpdateArgs {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> currency;
    std::optional<std::string> rate;
    bool yes = false;
};

// A conversion that stores amounts worth less than one minor unit as one unit each
// changes the money on the account; it goes ahead only when the user has seen the
// figures and said --yes.
void requireRoundingAccepted(CliContext& ctx, const ledger::Account& account,
                             const std::string& currency, const std::string& rate, bool yes) {
    // The preview uses the stored account and the given rate before anything is written.
    // belowOneMinor, operations, storedMinor and exactMinor feed the message below.
    const auto preview = ledger::previewAccountConversion(ctx.store()->db(), account.id, rate);
    // The update goes on when no amount falls below one minor unit, or when --yes was given;
    // otherwise the error is thrown and the database is untouched.
    if (preview.belowOneMinor == 0 || yes) {
        return;
    }
    const std::string unit = ledger::formatMoneyWithSymbol(1, currency);
    throw Error("После пересчёта по курсу " + rate + " у " + std::to_string(preview.belowOneMinor) +
                " из " + std::to_string(preview.operations) + " операций сумма меньше " + unit +
                ": каждая будет записана как " + unit + " со своим знаком — всего " +
                ledger::formatMoneyWithSymbol(preview.storedMinor, currency) + " вместо " +
                ledger::formatMoneyWithSymbol(preview.exactMinor, currency) +
                ". Ничего не изменено; чтобы продолжить, повторите команду с --yes.");
}

// Loads the account through the book check first, so an id from another book fails before any
// patch is built.
void runUpdate(CliContext& ctx, const UpdateArgs& args) {
    auto store = ctx.store();
    const ledger::Account stored = requireAccountOfBook(ctx, args.id);
    ledger::AccountPatch patch;
    patch.name = args.name;
    if (args.currency) {
        patch.currency = args.currency;
        // Without a rate the amounts would silently change their meaning: the form asks for
        // one whenever the currency changes, and so does this command.
        if (*args.currency != stored.currency && !args.rate) {
            throw Error("Укажите курс конвертации: --rate (1 " + stored.currency + " = R " +
                        *args.currency + ")");
        }
        // The rate is passed to the core even when the currency is unchanged; the rounding check
        // below runs only for a real change.
        patch.conversionRate = args.rate;
        if (*args.currency != stored.currency) {
            // *args.rate is present here, because the check above throws when the currency changes
            // without a rate.
            requireRoundingAccepted(ctx, stored, *args.currency, *args.rate, args.yes);
        }
    }
    // A convertedOperations count above zero adds its number to the headline; zero leaves the
    // headline plain.
    const auto result = ledger::updateAccount(store->db(), store->ctx(), args.id, patch);
    std::string headline = "Счёт «" + result.account.name + "» обновлён";
    if (result.convertedOperations > 0) {
        headline += "; пересчитано операций: " + std::to_string(result.convertedOperations);
    }
    printAccount(ctx, result.account, headline);
}

// Shared by archive and unarchive. requireAccountOfBook is called only for its book check, and its
// result is discarded.
void runArchive(CliContext& ctx, const std::string& id, bool archive) {
    auto store = ctx.store();
    requireAccountOfBook(ctx, id);
    // The core reports whether the state changed, so repeating a command prints "уже в архиве" or
    // "не в архиве" instead of failing.
    const bool changed = archive ? ledger::archiveAccount(store->db(), store->ctx(), id)
                                 : ledger::unarchiveAccount(store->db(), store->ctx(), id);
    // The account is read again after the change, so the printed record shows its new archived
    // state.
    const ledger::Account a = ledger::requireAccount(store->db(), id);
    std::string headline;
    if (archive) {
        headline = changed ? "Счёт «" + a.name + "» перенесён в архив"
                           : "Счёт «" + a.name + "» уже в архиве";
    } else {
        headline = changed ? "Счёт «" + a.name + "» возвращён из архива"
                           : "Счёт «" + a.name + "» не в архиве";
    }
    printAccount(ctx, a, headline);
}

void addAccountCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand("account", "Accounts of the current book (or --book ID)");
    group->require_subcommand(1);
    // Gives every subcommand its own --json and --book options, both writing into the shared
    // context, so they are accepted after the subcommand name.
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };
    // The allowed --kind values are taken from the core's kinds table, so the parser's check
    // follows that table.
    std::vector<std::string> kinds;
    for (const auto& k : ledger::kAccountKinds) {
        kinds.emplace_back(k.kind);
    }

    // The arguments live in shared_ptrs captured by the callbacks, which keeps them alive after
    // this function returns.
    auto add = std::make_shared<AddArgs>();
    auto* addCmd = group->add_subcommand("add", "Create an account");
    addCmd->add_option("NAME", add->name, "Account name")->required();
    addCmd->add_option("--currency", add->currency, "Currency code")->required();
    addCmd
        ->add_option("--kind", add->kind, "cash, card, bank, savings, virtual, credit, investment")
        ->check(CLI::IsMember(kinds));
    addCmd->add_option("--initial", add->initial, "Initial balance, e.g. 1 500,00 or -200");
    addCmd->add_option("--credit-limit", add->creditLimit, "Credit limit (kind credit)");
    common(addCmd);
    addCmd->callback([&ctx, add] { runAdd(ctx, *add); });

    auto* listCmd = group->add_subcommand("list", "Accounts with their balances");
    common(listCmd);
    listCmd->callback([&ctx] { runList(ctx); });

    auto update = std::make_shared<UpdateArgs>();
    auto* updateCmd =
        group->add_subcommand("update", "Rename an account or change its currency at a rate");
    updateCmd->add_option("ID", update->id, "Account id")->required();
    updateCmd->add_option("--name", update->name, "New name");
    auto* currencyOpt = updateCmd->add_option("--currency", update->currency, "New currency code");
    updateCmd
        ->add_option("--rate", update->rate,
                     "Conversion rate: 1 unit of the old currency in the new one")
        ->needs(currencyOpt);
    updateCmd->add_flag("--yes", update->yes,
                        "Go on when amounts below one minor unit would be stored as one unit");
    common(updateCmd);
    updateCmd->callback([&ctx, update] { runUpdate(ctx, *update); });

    // archive and unarchive bind the same string; the group requires exactly one subcommand per
    // invocation, so they never share it in one run.
    auto id = std::make_shared<std::string>();
    auto* archiveCmd = group->add_subcommand("archive", "Move an account to the archive");
    archiveCmd->add_option("ID", *id, "Account id")->required();
    common(archiveCmd);
    archiveCmd->callback([&ctx, id] { runArchive(ctx, *id, true); });

    auto* unarchiveCmd = group->add_subcommand("unarchive", "Bring an account back");
    unarchiveCmd->add_option("ID", *id, "Account id")->required();
    common(unarchiveCmd);
    unarchiveCmd->callback([&ctx, id] { runArchive(ctx, *id, false); });
}

}  // namespace

// Adds this group to commandRegistry during static initialisation.
ZORVIK_CLI_COMMANDS(addAccountCommands);

}  // namespace zorvik::cli
