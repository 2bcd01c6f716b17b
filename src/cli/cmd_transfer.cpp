// `zorvik-cli transfer …`: move money between two accounts of the current (or --book)
// book, or with --to-book into an account of another book; show, edit and delete them.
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
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/cross_book_transfer.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ledger/transfer.h"

namespace zorvik::cli {
namespace {

// The error raised for conflicting or unresolved transfer arguments.
ZORVIK_DEFINE_ERROR(TransferArgError, Error);

// An account of the book by id, else by its exact name when exactly one live account has it.
ledger::Account findAccountArg(const db::Db& db, const std::string& bookId,
                               const std::string& arg) {
    // The id lookup comes first. An id belonging to another book is reported as not found and is
    // not retried as a name.
    if (auto a = ledger::getAccount(db, arg)) {
        if (a->bookId != bookId) {
            throw ledger::AccountNotFoundError("Счёт " + arg + " не найден.");
        }
        return *a;
    }
    // The scan goes through every listed account, so a second account with the same name makes the
    // lookup fail instead of the first match winning.
    std::optional<ledger::Account> match;
    for (auto& a : ledger::listAccounts(db, bookId)) {
        if (a.name == arg) {
            if (match) {
                throw TransferArgError("Несколько счетов называются «" + arg +
                                       "» — укажите id счёта.");
            }
            match = std::move(a);
        }
    }
    if (!match) {
        throw TransferArgError("Счёт не найден: " + arg);
    }
    return *match;
}

// A live book by id, else by its exact name among the active books.
std::string findBookArg(const db::Db& db, const std::string& arg) {
    // Any book that getBook returns is accepted by id. Only the name fallback is limited to
    // listActiveBooks.
    if (auto b = ledger::getBook(db, arg)) {
        return b->id;
    }
    std::optional<std::string> match;
    for (const auto& b : ledger::listActiveBooks(db)) {
        if (b.name == arg) {
            if (match) {
                throw TransferArgError("Несколько книг называются «" + arg +
                                       "» — укажите id книги.");
            }
            match = b.id;
        }
    }
    if (!match) {
        throw ledger::BookNotFoundError("Книга не найдена: " + arg);
    }
    return *match;
}

// Falls back to the raw id when the account cannot be loaded, so building display lines does not
// fail on a missing account.
std::string accountName(const db::Db& db, const std::string& id) {
    auto a = ledger::getAccount(db, id);
    return a ? a->name : id;
}

std::string bookName(const db::Db& db, const std::string& id) {
    auto b = ledger::getBook(db, id);
    return b ? b->name : id;
}

// The "+" sign is added only for amounts above zero. Zero has no sign, and a negative amount shows
// whatever formatMoneyWithSymbol gives it.
std::string signedMoney(std::int64_t minor, const std::string& currency) {
    return (minor > 0 ? "+" : "") + ledger::formatMoneyWithSymbol(minor, currency);
}

// Text lines for an in-book transfer: headline, link id, local time with the source and target
// account names, debited and credited amounts, then the rate and title when present. The title is
// taken from the source leg.
std::vector<std::string> transferLines(const db::Db& db, const ledger::Transfer& t,
                                       const std::string& headline) {
    std::vector<std::string> lines{headline};
    lines.push_back("Перевод " + t.link.id);
    lines.push_back(formatDateTimeLocal(t.source.occurredAt) + "  " +
                    accountName(db, t.source.accountId) + " → " +
                    accountName(db, t.target.accountId));
    lines.push_back("Списано: " + signedMoney(t.source.amountMinor, t.source.currency) +
                    "  Зачислено: " + signedMoney(t.target.amountMinor, t.target.currency));
    if (t.link.exchangeRate) {
        lines.push_back("Курс: " + *t.link.exchangeRate);
    }
    if (t.source.description) {
        lines.push_back("Название: " + *t.source.description);
    }
    return lines;
}

// Like transferLines, but each account is preceded by its book's name in quotes, and there is no
// rate line.
std::vector<std::string> crossBookLines(const db::Db& db, const ledger::CrossBookTransfer& t,
                                        const std::string& headline) {
    std::vector<std::string> lines{headline};
    lines.push_back("Перевод между книгами " + t.link.id);
    lines.push_back(formatDateTimeLocal(t.source.occurredAt) + "  «" +
                    bookName(db, t.link.sourceBookId) + "» " + accountName(db, t.source.accountId) +
                    " → «" + bookName(db, t.link.targetBookId) + "» " +
                    accountName(db, t.target.accountId));
    lines.push_back("Списано: " + signedMoney(t.source.amountMinor, t.source.currency) +
                    "  Зачислено: " + signedMoney(t.target.amountMinor, t.target.currency));
    if (t.source.description) {
        lines.push_back("Название: " + *t.source.description);
    }
    return lines;
}

// The JSON is transferToJson plus a "type" tag of "transfer", which tells the two kinds apart. The
// text lines need the database to look up account names.
void printTransfer(CliContext& ctx, const ledger::Transfer& t, const std::string& headline) {
    Json j = ledger::transferToJson(t);
    j["type"] = "transfer";
    ctx.print(j, transferLines(ctx.store()->db(), t, headline));
}

void printCrossBook(CliContext& ctx, const ledger::CrossBookTransfer& t,
                    const std::string& headline) {
    Json j = ledger::crossBookTransferToJson(t);
    j["type"] = "cross_book";
    ctx.print(j, crossBookLines(ctx.store()->db(), t, headline));
}

// What an id names: an in-book transfer (by link or leg id) or a transfer between books
// (by link or leg id).
struct FoundTransfer {
    std::optional<ledger::Transfer> inBook;
    std::optional<ledger::CrossBookTransfer> crossBook;
};

// Lookup order: in-book transfer by link id, cross-book transfer by link id, in-book transfer by
// leg transaction id, then cross-book transfer through the link of a leg. The first hit returns
// with exactly one optional set; if nothing matches, it throws. The callers below rely on this.
FoundTransfer findAnyTransfer(const db::Db& db, const std::string& id) {
    FoundTransfer found;
    if ((found.inBook = ledger::loadTransfer(db, id))) {
        return found;
    }
    if ((found.crossBook = ledger::loadCrossBookTransferByLinkId(db, id))) {
        return found;
    }
    if ((found.inBook = ledger::loadTransferByTransactionId(db, id))) {
        return found;
    }
    // A link that is found but whose transfer does not load falls through to the not-found error.
    if (auto link = ledger::findCrossBookLinkByTransactionId(db, id)) {
        if ((found.crossBook = ledger::loadCrossBookTransferByLinkId(db, link->id))) {
            return found;
        }
    }
    throw ledger::TransferNotFoundError("Перевод не найден или удалён: " + id);
}

// A transfer of the current (or --book) book; one between books belongs to both.
FoundTransfer findTransfer(CliContext& ctx, const std::string& id) {
    const std::string bookId = resolveBookId(ctx);
    FoundTransfer found = findAnyTransfer(ctx.store()->db(), id);
    // A cross-book transfer counts for the current book if either its source or its target book
    // matches.
    const bool ours = found.inBook ? found.inBook->link.bookId == bookId
                                   : found.crossBook->link.sourceBookId == bookId ||
                                         found.crossBook->link.targetBookId == bookId;
    // A transfer belonging to another book is rejected with the same message as one that does not
    // exist.
    if (!ours) {
        throw ledger::TransferNotFoundError("Перевод не найден или удалён: " + id);
    }
    return found;
}

// Three states: an outer nullopt means the option was not given (leave the description unchanged),
// an empty inner value means empty text (clear it), and a value means set it to that text.
std::optional<std::optional<std::string>> descriptionArg(const std::optional<std::string>& arg) {
    if (!arg) {
        return std::nullopt;
    }
    if (arg->empty()) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(*arg);
}

struct AddArgs {
    std::string from;
    std::string to;
    std::string amount;
    std::optional<std::string> received;
    std::optional<std::string> toBook;
    std::optional<std::string> at;
    std::optional<std::string> description;
    std::optional<std::string> category;
    std::optional<std::string> rate;
};

// Amounts and time are parsed before any account is looked up, and an empty --description counts
// as no description. The sending account is always resolved in the current book, and --to-book
// switches to the cross-book path.
void runAdd(CliContext& ctx, const AddArgs& args) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    const std::string bookId = resolveBookId(ctx);
    const std::int64_t amount = ledger::parseMoney(args.amount);
    std::optional<std::int64_t> received;
    if (args.received) {
        received = ledger::parseMoney(*args.received);
    }
    const std::int64_t at = args.at ? parseDateTimeArg(*args.at) : store->now();
    std::optional<std::string> description;
    if (args.description && !args.description->empty()) {
        description = args.description;
    }
    const ledger::Account from = findAccountArg(db, bookId, args.from);

    // With --to-book, the receiving account is resolved inside the target book. --rate is refused
    // on this path, while --received is passed through as the target amount.
    if (args.toBook) {
        const std::string targetBookId = findBookArg(db, *args.toBook);
        if (args.rate) {
            throw TransferArgError(
                "Курс у перевода между книгами не хранится: укажите --received.");
        }
        ledger::NewCrossBookTransfer input;
        input.sourceBookId = bookId;
        input.targetBookId = targetBookId;
        input.sourceAccountId = from.id;
        input.targetAccountId = findAccountArg(db, targetBookId, args.to).id;
        input.amountMinor = amount;
        input.amountTargetMinor = received;
        input.occurredAt = at;
        input.description = description;
        input.categoryId = args.category;
        const auto t = ledger::createCrossBookTransfer(db, store->ctx(), input);
        printCrossBook(ctx, t, "Перевод между книгами создан");
        return;
    }

    // An account of another book is a transfer between books: say how to make one rather
    // than "not found".
    if (auto other = ledger::getAccount(db, args.to); other && other->bookId != bookId) {
        throw TransferArgError(
            "Счёт «" + other->name + "» из другой книги («" + bookName(db, other->bookId) +
            "»): для перевода между книгами укажите --to-book " + other->bookId + ".");
    }
    ledger::NewTransfer input;
    input.bookId = bookId;
    input.sourceAccountId = from.id;
    input.targetAccountId = findAccountArg(db, bookId, args.to).id;
    input.amountSourceMinor = amount;
    input.amountTargetMinor = received;
    // The rate is stored as the text given, without being parsed here.
    input.exchangeRate = args.rate;
    input.categoryId = args.category;
    input.description = description;
    input.occurredAt = at;
    const auto t = ledger::createTransfer(db, store->ctx(), input);
    printTransfer(ctx, t, "Перевод создан");
}

// Prints whichever kind findTransfer matched, with a headline that fits it.
void runShow(CliContext& ctx, const std::string& id) {
    const FoundTransfer found = findTransfer(ctx, id);
    if (found.inBook) {
        printTransfer(ctx, *found.inBook, "Перевод");
    } else {
        printCrossBook(ctx, *found.crossBook, "Перевод между книгами");
    }
}

struct EditArgs {
    std::string id;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> amount;
    std::optional<std::string> received;
    std::optional<std::string> at;
    std::optional<std::string> description;
    std::optional<std::string> category;
    std::optional<std::string> rate;
};

// Every option is parsed before the branch, so a malformed value fails before anything is updated.
// Absent options leave their field unchanged in the patch.
void runEdit(CliContext& ctx, const EditArgs& args) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    const FoundTransfer found = findTransfer(ctx, args.id);
    std::optional<std::int64_t> amount;
    if (args.amount) {
        amount = ledger::parseMoney(*args.amount);
    }
    std::optional<std::int64_t> received;
    if (args.received) {
        received = ledger::parseMoney(*args.received);
    }
    std::optional<std::int64_t> at;
    if (args.at) {
        at = parseDateTimeArg(*args.at);
    }
    // For --category, empty text becomes an inner nullopt (clear the category), and any other text
    // sets the category id.
    std::optional<std::optional<std::string>> category;
    if (args.category) {
        category = args.category->empty() ? std::optional<std::string>()
                                          : std::optional<std::string>(*args.category);
    }

    // Cross-book edits may change amounts, time, description and category. --from, --to and --rate
    // are refused before any update runs.
    if (found.crossBook) {
        if (args.from || args.to || args.rate) {
            throw TransferArgError(
                "У перевода между книгами счета не меняются: удалите его и создайте новый.");
        }
        ledger::CrossBookTransferPatch patch;
        patch.amountMinor = amount;
        patch.amountTargetMinor = received;
        patch.occurredAt = at;
        patch.description = descriptionArg(args.description);
        patch.categoryId = category;
        const auto t =
            ledger::updateCrossBookTransfer(db, store->ctx(), found.crossBook->link.id, patch);
        printCrossBook(ctx, t, "Перевод между книгами обновлён");
        return;
    }

    // New accounts are resolved in the transfer's own book, which findTransfer has already matched
    // to the current book.
    const std::string& bookId = found.inBook->link.bookId;
    ledger::TransferPatch patch;
    if (args.from) {
        patch.sourceAccountId = findAccountArg(db, bookId, *args.from).id;
    }
    if (args.to) {
        patch.targetAccountId = findAccountArg(db, bookId, *args.to).id;
    }
    patch.amountSourceMinor = amount;
    patch.amountTargetMinor = received;
    // As with category, an empty --rate clears the stored rate, and an absent one leaves it
    // unchanged.
    if (args.rate) {
        patch.exchangeRate = args.rate->empty() ? std::optional<std::string>()
                                                : std::optional<std::string>(*args.rate);
    }
    patch.occurredAt = at;
    patch.description = descriptionArg(args.description);
    patch.categoryId = category;
    const auto t = ledger::updateTransfer(db, store->ctx(), found.inBook->link.id, patch);
    printTransfer(ctx, t, "Перевод обновлён");
}

// An in-book transfer goes through deleteTransfer, a cross-book one through
// softDeleteCrossBookTransfer. The output reports the link id, the kind and deleted: true.
void runDelete(CliContext& ctx, const std::string& id) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    const FoundTransfer found = findTransfer(ctx, id);
    Json j = Json::object();
    if (found.inBook) {
        ledger::deleteTransfer(db, store->ctx(), found.inBook->link.id);
        j["id"] = found.inBook->link.id;
        j["type"] = "transfer";
    } else {
        ledger::softDeleteCrossBookTransfer(db, store->ctx(), found.crossBook->link.id);
        j["id"] = found.crossBook->link.id;
        j["type"] = "cross_book";
    }
    j["deleted"] = true;
    // The text line is picked by which kind was found; the cross-book one mentions both sides.
    ctx.print(j, {found.inBook ? "Перевод удалён" : "Перевод между книгами удалён (обе стороны)"});
}

void addTransferCommands(CLI::App& app, CliContext& ctx) {
    // installCrossBookCascade is called while commands are being registered, so it has run before
    // any transfer subcommand callback.
    ledger::installCrossBookCascade();
    auto* group = app.add_subcommand(
        "transfer", "Transfers between accounts of the current (or --book) book and between books");
    group->require_subcommand(1);
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };

    // Each subcommand has its own shared argument holder, so options of different subcommands
    // never share storage.
    auto add = std::make_shared<AddArgs>();
    auto* addCmd = group->add_subcommand("add", "Move money from one account to another");
    addCmd->add_option("--from", add->from, "Sending account (id or name)")->required();
    addCmd->add_option("--to", add->to, "Receiving account (id or name)")->required();
    addCmd->add_option("--amount", add->amount, "Amount sent, e.g. 1 500,00")->required();
    addCmd->add_option("--received", add->received,
                       "Amount received, in the receiving account's currency");
    addCmd->add_option("--to-book", add->toBook, "Book of the receiving account (id or name)");
    addCmd->add_option("--at", add->at, "ДД.ММ.ГГГГ ЧЧ:ММ, ДД.ММ.ГГГГ or ISO 8601 (default: now)");
    addCmd->add_option("--description", add->description, "Title of the transfer");
    addCmd->add_option("--category", add->category, "Category id");
    addCmd->add_option("--rate", add->rate, "Exchange rate to keep with the transfer");
    common(addCmd);
    addCmd->callback([&ctx, add] { runAdd(ctx, *add); });

    auto showId = std::make_shared<std::string>();
    // show, edit and delete all accept either a link id or the id of one of the transfer's
    // operations, through findTransfer.
    auto* showCmd = group->add_subcommand("show", "Show a transfer (link or leg id)");
    showCmd->add_option("ID", *showId, "Transfer id or the id of one of its operations")
        ->required();
    common(showCmd);
    showCmd->callback([&ctx, showId] { runShow(ctx, *showId); });

    auto edit = std::make_shared<EditArgs>();
    auto* editCmd = group->add_subcommand("edit", "Change a transfer");
    editCmd->add_option("ID", edit->id, "Transfer id or the id of one of its operations")
        ->required();
    editCmd->add_option("--from", edit->from, "Sending account (id or name)");
    editCmd->add_option("--to", edit->to, "Receiving account (id or name)");
    editCmd->add_option("--amount", edit->amount, "Amount sent");
    editCmd->add_option("--received", edit->received, "Amount received");
    editCmd->add_option("--at", edit->at, "ДД.ММ.ГГГГ ЧЧ:ММ, ДД.ММ.ГГГГ or ISO 8601");
    editCmd->add_option("--description", edit->description, "Title (empty text clears it)");
    editCmd->add_option("--category", edit->category, "Category id (empty text clears it)");
    editCmd->add_option("--rate", edit->rate, "Exchange rate (empty text clears it)");
    common(editCmd);
    editCmd->callback([&ctx, edit] { runEdit(ctx, *edit); });

    auto deleteId = std::make_shared<std::string>();
    auto* deleteCmd = group->add_subcommand("delete", "Delete a transfer with both its sides");
    deleteCmd->add_option("ID", *deleteId, "Transfer id or the id of one of its operations")
        ->required();
    common(deleteCmd);
    deleteCmd->callback([&ctx, deleteId] { runDelete(ctx, *deleteId); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addTransferCommands);

}  // namespace zorvik::cli
