// `zorvik-cli book …`: create, list, show, switch, rename, archive, restore and delete
// books, and read or write a business book's passport.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "db/settings.h"
#include "db/store.h"
#include "ledger/attachment_store.h"
#include "ledger/book.h"
#include "ledger/business_passport.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ledger/transaction.h"

namespace zorvik::cli {
namespace {

// Turns `book` subcommands into calls on the ledger: each callback hands its parsed options to a
// run* function, which opens the store through ctx.store(), reads or changes books, and passes
// both a JSON value and readable lines to ctx.print. Option values live in shared_ptrs so they
// survive until the callbacks run. One shared id string serves use, rename, archive, unarchive and
// delete. bookIdOr lets show and passport fall back to the current book. Deletion first removes
// the rows, then the book's attachment files, and then reports which cross-book transfers stayed
// behind.
std::string interfaceLanguage(const db::Db& db) {
    // Without an app.language setting, new books are set up for "ru".
    return db::readSetting(db, "app.language").value_or("ru");
}

std::string kindLabel(const ledger::Book& b) {
    // Any kind that bookKindOf does not map to "business" is labelled personal.
    return ledger::bookKindOf(b.kind) == "business" ? "бизнес" : "личная";
}

std::string bookLine(const ledger::Book& b, bool current) {
    // Example: the current personal RUB book b1 "Home" yields "* b1  Home  (личная, RUB)"; other
    // books start with two spaces in place of the star.
    std::string line = std::string(current ? "* " : "  ") + b.id + "  " + b.name + "  (" +
                       kindLabel(b) + ", " + b.defaultCurrency + ")";
    if (b.isArchived()) {
        line += "  [в архиве]";
    }
    return line;
}

std::vector<std::string> passportLines(const ledger::Book& b) {
    // An absent field prints as an em dash so every passport line keeps its label.
    auto show = [](const std::optional<std::string>& v) { return v ? *v : std::string("—"); };
    std::string regime = "—";
    if (b.taxRegime) {
        // The readable regime label comes first and the stored code follows in parentheses.
        regime = std::string(ledger::taxRegimeLabel(*b.taxRegime)) + " (" + *b.taxRegime + ")";
    }
    return {
        "Юридическое название: " + show(b.legalName),
        "ИНН: " + show(b.inn),
        "ОГРН: " + show(b.ogrn),
        "КПП: " + show(b.kpp),
        "Налоговый режим: " + regime,
        std::string("НДС: ") + (b.vatEnabled ? "да" : "нет"),
    };
}

// The book named on the command line, else the one --book or the current choice gives.
std::string bookIdOr(CliContext& ctx, const std::optional<std::string>& id) {
    if (id) {
        // requireBook validates an explicit id and returns the stored id, so an unknown book fails
        // here rather than later.
        return ledger::requireBook(ctx.store()->db(), *id).id;
    }
    return resolveBookId(ctx);
}

void runAdd(CliContext& ctx, const std::string& name, const std::string& kind,
            const std::string& currency) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    ledger::BookSetup setup;
    setup.name = name;
    setup.kind = kind;
    setup.currency = currency;
    setup.language = interfaceLanguage(db);
    // The setup requests no first account; only the book itself is made.
    setup.firstAccount = false;
    auto created = ledger::createBookFromSetup(db, store->ctx(), setup);
    ctx.print(ledger::bookToJson(created.book),
              {"Книга «" + created.book.name + "» создана и выбрана текущей: " + created.book.id});
}

void runList(CliContext& ctx) {
    const db::Db& db = ctx.store()->db();
    // Computed once; each row is compared with it to choose the "* " marker.
    const auto current = ledger::chooseCurrentBookId(db);
    Json out = Json::array();
    std::vector<std::string> lines;
    // Active books come first and archived ones follow, in the same order in both the JSON array
    // and the text lines.
    for (const auto& list : {ledger::listActiveBooks(db), ledger::listArchivedBooks(db)}) {
        for (const auto& b : list) {
            out.push_back(ledger::bookToJson(b));
            lines.push_back(bookLine(b, current == b.id));
        }
    }
    // The hint replaces an empty text listing; JSON output stays an empty array.
    if (lines.empty()) {
        lines.push_back("Книг пока нет. Создайте первую: zorvik-cli book add НАЗВАНИЕ");
    }
    ctx.print(out, lines);
}

void runShow(CliContext& ctx, const std::optional<std::string>& id) {
    const db::Db& db = ctx.store()->db();
    const ledger::Book b = ledger::requireBook(db, bookIdOr(ctx, id));
    const ledger::BookFigures f = ledger::bookFigures(db, b.id);
    Json out = ledger::bookToJson(b);
    // The figures are added to the book's JSON as extra keys next to its columns.
    out["account_count"] = f.accountCount;
    out["total_balance_minor"] = f.totalBalanceMinor;
    out["operation_count"] = f.operationCount;
    std::vector<std::string> lines = {
        b.name,
        "id: " + b.id,
        "Вид: " + kindLabel(b),
        "Валюта по умолчанию: " + b.defaultCurrency,
        std::string("Состояние: ") + (b.isArchived() ? "в архиве" : "активна"),
        "Счетов: " + std::to_string(f.accountCount),
        "Общий остаток: " + ledger::formatMoneyWithSymbol(f.totalBalanceMinor, b.defaultCurrency),
        "Операций: " + std::to_string(f.operationCount),
    };
    // Passport lines appear only for business books; a personal book's show output has none.
    if (b.isBusiness()) {
        for (auto& l : passportLines(b)) {
            lines.push_back(std::move(l));
        }
    }
    ctx.print(out, lines);
}

void runUse(CliContext& ctx, const std::string& id) {
    const db::Db& db = ctx.store()->db();
    const ledger::Book b = ledger::requireBook(db, id);
    // An archived book cannot become current; the error names the unarchive command and nothing is
    // changed.
    if (b.isArchived()) {
        throw Error("Книга " + id + " в архиве. Сначала верните её: zorvik-cli book unarchive " +
                    id);
    }
    ledger::setCurrentBookId(db, b.id);
    ctx.print(ledger::bookToJson(b), {"Текущая книга: «" + b.name + "» (" + b.id + ")"});
}

void runRename(CliContext& ctx, const std::string& id, const std::string& name) {
    auto store = ctx.store();
    ledger::BookPatch patch;
    patch.name = name;
    const ledger::Book b = ledger::updateBook(store->db(), store->ctx(), id, patch);
    ctx.print(ledger::bookToJson(b), {"Книга переименована: «" + b.name + "»"});
}

void runArchive(CliContext& ctx, const std::string& id) {
    auto store = ctx.store();
    // changed is false when the book was already archived; the book is read again afterwards so
    // the output shows its stored state.
    const bool changed = ledger::archiveBookKeepingCurrent(store->db(), store->ctx(), id);
    const ledger::Book b = ledger::requireBook(store->db(), id);
    ctx.print(ledger::bookToJson(b), {changed ? "Книга «" + b.name + "» перенесена в архив"
                                              : "Книга «" + b.name + "» уже в архиве"});
}

void runUnarchive(CliContext& ctx, const std::string& id) {
    auto store = ctx.store();
    // Same pattern as archive: false means the book was not archived, and the message says so
    // instead of failing.
    const bool changed = ledger::unarchiveBook(store->db(), store->ctx(), id);
    const ledger::Book b = ledger::requireBook(store->db(), id);
    ctx.print(ledger::bookToJson(b), {changed ? "Книга «" + b.name + "» возвращена из архива"
                                              : "Книга «" + b.name + "» не в архиве"});
}

// Used for transfers left in other books; a missing book prints as its id.
std::string bookNameOf(const db::Db& db, const std::string& id) {
    auto b = ledger::getBook(db, id);
    return b ? b->name : id;
}

void runDelete(CliContext& ctx, const std::string& id) {
    auto store = ctx.store();
    // The name is read before deletion because the row is gone afterwards.
    const std::string name = ledger::requireBook(store->db(), id).name;
    std::vector<std::string> kept;
    // deleteBook fills `kept` with ids of transactions that stay in other books.
    const ledger::BookDeletion removed = ledger::deleteBook(store->db(), store->ctx(), id, &kept);
    // Only after the batch has committed: a failed delete keeps the files it still needs.
    const std::int64_t files = ledger::deleteBookAttachmentFiles(
        ledger::AttachmentStore::underLocalData(ctx.dirs.localData), id);
    Json counts = Json::object();
    std::string summary;
    // Every table goes into the JSON counts; the "book" row is left out of the text summary.
    // Example: book 1, account 2, transaction 5 gives "account: 2, transaction: 5" in the order
    // the pairs come.
    for (const auto& [table, n] : removed) {
        counts[table] = n;
        if (table != "book") {
            summary += (summary.empty() ? "" : ", ") + table + ": " + std::to_string(n);
        }
    }
    std::vector<std::string> lines = {"Книга «" + name + "» удалена"};
    if (!summary.empty()) {
        lines.push_back("Удалено вместе с ней: " + summary);
    }
    // The attachment line is printed only when at least one file was removed.
    if (files > 0) {
        lines.push_back("Файлов вложений удалено с диска: " + std::to_string(files));
    }
    Json keptJson = Json::array();
    if (!kept.empty()) {
        lines.push_back("Переводы в другие книги остались там обычными операциями:");
    }
    // An id that no longer resolves to a transaction is skipped in both the JSON and the text.
    for (const auto& opId : kept) {
        if (auto t = ledger::getTransaction(store->db(), opId)) {
            keptJson.push_back(ledger::transactionToJson(*t));
            lines.push_back("  «" + bookNameOf(store->db(), t->bookId) + "» " + t->id + "  " +
                            (t->kind == "income" ? "доход" : "расход") + "  " +
                            ledger::formatMoneyWithSymbol(t->amountMinor, t->currency));
        }
    }
    ctx.print(Json{{"id", id},
                   {"deleted", counts},
                   {"attachment_files_removed", files},
                   {"kept_in_other_books", keptJson}},
              lines);
}

// Holds the raw passport options: an option left out stays nullopt and leaves that field
// unchanged, while one given even as empty text is sent as a change.
struct PassportOptions {
    std::optional<std::string> id;
    std::optional<std::string> legalName;
    std::optional<std::string> inn;
    std::optional<std::string> ogrn;
    std::optional<std::string> kpp;
    std::optional<std::string> regime;
    std::optional<std::string> vat;
};

void runPassport(CliContext& ctx, const PassportOptions& o) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    const std::string bookId = bookIdOr(ctx, o.id);
    ledger::BusinessPassportPatch patch;
    bool any = false;
    // An empty text clears the field (the core reads empty as null).
    auto take = [&any](const std::optional<std::string>& v,
                       std::optional<std::optional<std::string>>& field) {
        if (v) {
            field = std::optional<std::string>(*v);
            any = true;
        }
    };
    take(o.legalName, patch.legalName);
    take(o.inn, patch.inn);
    take(o.ogrn, patch.ogrn);
    take(o.kpp, patch.kpp);
    take(o.regime, patch.taxRegime);
    if (o.vat) {
        // Any value other than "on" switches VAT off; the parser only lets "on" and "off" through.
        patch.vatEnabled = *o.vat == "on";
        any = true;
    }
    // With no options at all, the passport is only read and printed, with no write.
    const ledger::Book b = any ? ledger::updateBusinessPassport(db, store->ctx(), bookId, patch)
                               : ledger::requireBook(db, bookId);
    Json out = Json::object();
    out["id"] = b.id;
    // The JSON holds the id and these passport keys from bookToJson, not the whole book record.
    for (const char* key : {"legal_name", "inn", "ogrn", "kpp", "tax_regime", "vat_enabled",
                            "bank_bik", "bank_account", "main_account_id"}) {
        out[key] = ledger::bookToJson(b)[key];
    }
    std::vector<std::string> lines = {b.name};
    for (auto& l : passportLines(b)) {
        lines.push_back(std::move(l));
    }
    ctx.print(out, lines);
}

void addBookCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand("book", "Books: create, list, switch, archive, passport");
    group->require_subcommand(1);
    // Each book subcommand gets its own --json flag, all bound to the same ctx.json.
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
    };

    // Defaults: a personal book in RUB when --kind and --currency are left out.
    struct AddArgs {
        std::string name;
        std::string kind = "personal";
        std::string currency = "RUB";
    };
    auto add = std::make_shared<AddArgs>();
    auto* addCmd = group->add_subcommand(
        "add", "Create a book with the default categories; it becomes the current book");
    addCmd->add_option("NAME", add->name, "Book name")->required();
    addCmd->add_option("--kind", add->kind, "personal or business")
        ->check(CLI::IsMember({"personal", "business"}));
    addCmd->add_option("--currency", add->currency, "Default currency code (RUB)");
    common(addCmd);
    addCmd->callback([&ctx, add] { runAdd(ctx, add->name, add->kind, add->currency); });

    auto* listCmd = group->add_subcommand("list", "Active books, then archived ones");
    common(listCmd);
    listCmd->callback([&ctx] { runList(ctx); });

    auto showId = std::make_shared<std::optional<std::string>>();
    auto* showCmd = group->add_subcommand("show", "A book with its figures (default: current)");
    showCmd->add_option("ID", *showId, "Book id");
    common(showCmd);
    showCmd->callback([&ctx, showId] { runShow(ctx, *showId); });

    // One id string for use, rename, archive, unarchive and delete; require_subcommand(1) means
    // just one of them fills it.
    auto id = std::make_shared<std::string>();
    auto* useCmd = group->add_subcommand("use", "Make a book the current one");
    useCmd->add_option("ID", *id, "Book id")->required();
    common(useCmd);
    useCmd->callback([&ctx, id] { runUse(ctx, *id); });

    auto newName = std::make_shared<std::string>();
    auto* renameCmd = group->add_subcommand("rename", "Rename a book");
    renameCmd->add_option("ID", *id, "Book id")->required();
    renameCmd->add_option("NAME", *newName, "New name")->required();
    common(renameCmd);
    renameCmd->callback([&ctx, id, newName] { runRename(ctx, *id, *newName); });

    auto* archiveCmd = group->add_subcommand("archive", "Move a book to the archive");
    archiveCmd->add_option("ID", *id, "Book id")->required();
    common(archiveCmd);
    archiveCmd->callback([&ctx, id] { runArchive(ctx, *id); });

    auto* unarchiveCmd = group->add_subcommand("unarchive", "Bring a book back from the archive");
    unarchiveCmd->add_option("ID", *id, "Book id")->required();
    common(unarchiveCmd);
    unarchiveCmd->callback([&ctx, id] { runUnarchive(ctx, *id); });

    auto* deleteCmd =
        group->add_subcommand("delete", "Delete an archived book with everything it holds");
    deleteCmd->add_option("ID", *id, "Book id")->required();
    common(deleteCmd);
    deleteCmd->callback([&ctx, id] { runDelete(ctx, *id); });

    auto passport = std::make_shared<PassportOptions>();
    auto* passportCmd = group->add_subcommand(
        "passport", "Show or change a business book's passport (an empty value clears a field)");
    passportCmd->add_option("ID", passport->id, "Book id (default: current)");
    passportCmd->add_option("--legal-name", passport->legalName, "Legal name");
    passportCmd->add_option("--inn", passport->inn, "INN (10 or 12 digits)");
    passportCmd->add_option("--ogrn", passport->ogrn, "OGRN or OGRNIP");
    passportCmd->add_option("--kpp", passport->kpp, "KPP");
    // Both short and long regime names are accepted, and "" is allowed so --regime "" can clear
    // the field.
    passportCmd
        ->add_option("--regime", passport->regime,
                     "npd, usn6 (usn_income), usn15 (usn_income_minus_expenses), patent, osn")
        ->check(CLI::IsMember({"npd", "usn6", "usn15", "usn_income", "usn_income_minus_expenses",
                               "patent", "osn", ""}));
    passportCmd->add_option("--vat", passport->vat, "on or off")
        ->check(CLI::IsMember({"on", "off"}));
    common(passportCmd);
    passportCmd->callback([&ctx, passport] { runPassport(ctx, *passport); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addBookCommands);

}  // namespace zorvik::cli
