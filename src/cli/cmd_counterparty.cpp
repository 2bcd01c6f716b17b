// `zorvik-cli counterparty …`: the counterparties of the current (or --book) book — add,
// list, show, edit and delete them, and fill legal details from the company register.
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "db/store.h"
#include "ledger/counterparty.h"
#include "ledger/legal_ids.h"
#include "ledger/register_lookup.h"

namespace zorvik::cli {
namespace {

// Implements the counterparty subcommands on CLI11: each one parses into an argument struct and
// calls the ledger repository for the book that resolveBookId picks. Show, update and delete first
// pass the id through requireInBook, so a counterparty of another book reads as not found. Add and
// update save legal ids as typed, then warn on stderr about any whose check fails; update uses
// clearable so that an empty value clears a field. Lookup queries the company register through the
// cloud config and sets exit code 1 whenever the result carries a message. Absent values print as
// a dash.
std::string show(const std::optional<std::string>& v) {
    return v ? *v : std::string("—");
}

// One-line summary used by list, add and update and at the top of show: id, name and kind label,
// then the INN and a star only when present.
std::string headLine(const ledger::Counterparty& c) {
    std::string line = c.id + "  " + c.name + "  (" +
                       std::string(ledger::counterpartyKindInfo(c.kind).label) + ")";
    if (c.inn) {
        line += "  ИНН " + *c.inn;
    }
    if (c.isFavorite) {
        line += "  ★";
    }
    return line;
}

std::vector<std::string> detailLines(const ledger::Counterparty& c,
                                     const std::vector<ledger::Counterparty>& book) {
    // Falls back to the bare parent id when no counterparty in the book's list has that id, and to
    // a dash when there is no parent.
    std::string parent = "—";
    if (c.parentId) {
        parent = *c.parentId;
        for (const auto& p : book) {
            if (p.id == *c.parentId) {
                parent = "«" + p.name + "» (" + p.id + ")";
            }
        }
    }
    // Icon and colour as resolved against the whole book, not just the stored fields.
    auto style = ledger::resolveCounterpartyStyle(c, book);
    return {
        headLine(c),
        "Тип: " + std::string(ledger::counterpartyKindInfo(c.kind).label),
        "Родительский контрагент: " + parent,
        "ИНН: " + show(c.inn),
        "ОГРН/ОГРНИП: " + show(c.ogrn),
        "КПП: " + show(c.kpp),
        "Юридический адрес: " + show(c.address),
        "Статус в ЕГРЮЛ: " + show(c.egrulStatus),
        "Заметки: " + show(c.note),
        "Иконка: " + style.icon + ", цвет: " + style.color,
        std::string("Избранное: ") + (c.isFavorite ? "да" : "нет"),
    };
}

// The check results of the legal fields that fail: saved all the same, as the drawer
// does, but the user is told.
void warnAboutLegalIds(const ledger::Counterparty& c) {
    // Turns a failed check into a message; any result not listed here falls back to its code name.
    auto describe = [](ledger::IdCheck r) -> std::string {
        switch (r) {
            case ledger::IdCheck::NonDigits:
                return "есть символы кроме цифр";
            case ledger::IdCheck::BadLength:
                return "неверное число цифр";
            case ledger::IdCheck::ChecksumMismatch:
                return "контрольная сумма не сходится";
            case ledger::IdCheck::BadFormat:
                return "не соответствует формату: 4 цифры, 2 цифры или заглавные латинские "
                       "буквы, 3 цифры";
            default:
                return std::string(ledger::idCheckCode(r));
        }
    };
    auto warn = [&](const char* label, const std::optional<std::string>& value,
                    ledger::IdCheck (*check)(std::string_view)) {
        // Absent fields are not checked, and valid ones print nothing.
        if (!value) {
            return;
        }
        auto r = check(*value);
        if (r != ledger::IdCheck::Valid) {
            // Written to std::cerr, apart from what ctx.print produces; the command still goes on.
            std::cerr << "Внимание: " << label << " «" << *value << "» — " << describe(r)
                      << ". Сохранено как введено.\n";
        }
    };
    // Checks the record as returned after saving, so add and update both warn about what was
    // actually stored.
    warn("ИНН", c.inn, ledger::validateInn);
    warn("ОГРН/ОГРНИП", c.ogrn, ledger::validateOgrn);
    warn("КПП", c.kpp, ledger::validateKpp);
}

// The counterparty with this id in the command's book: ids from another book are
// reported as not found rather than changed behind the user's back.
ledger::Counterparty requireInBook(CliContext& ctx, const std::string& id) {
    const std::string bookId = resolveBookId(ctx);
    ledger::Counterparty c = ledger::getCounterparty(ctx.store()->db(), id);
    if (c.bookId != bookId) {
        throw ledger::CounterpartyNotFoundError("Контрагент " + id + " не найден.");
    }
    return c;
}

// "" clears a field; anything else is the new value.
std::optional<std::optional<std::string>> clearable(const std::optional<std::string>& v) {
    // Option not given: the patch field stays empty and the stored value is kept.
    if (!v) {
        return std::nullopt;
    }
    // "" gives an engaged outer optional that holds nothing, which clears the field; "x" gives one
    // that holds "x".
    return v->empty() ? std::optional<std::string>{} : std::optional<std::string>(*v);
}

// Option text for add, passed to the repository unchanged; favorite is a plain flag.
struct AddArgs {
    std::string name;
    std::optional<std::string> kind;
    std::optional<std::string> parent;
    std::optional<std::string> inn;
    std::optional<std::string> ogrn;
    std::optional<std::string> kpp;
    std::optional<std::string> address;
    std::optional<std::string> note;
    std::optional<std::string> icon;
    std::optional<std::string> color;
    bool favorite = false;
};

void runAdd(CliContext& ctx, const AddArgs& args) {
    auto store = ctx.store();
    ledger::NewCounterparty input;
    input.bookId = resolveBookId(ctx);
    input.name = args.name;
    input.kind = args.kind;
    input.parentId = args.parent;
    input.inn = args.inn;
    input.ogrn = args.ogrn;
    input.kpp = args.kpp;
    input.address = args.address;
    input.note = args.note;
    input.icon = args.icon;
    input.color = args.color;
    input.isFavorite = args.favorite;
    // Legal ids are saved as typed, and the warnings come only after the record exists.
    const auto c = ledger::createCounterparty(store->db(), store->ctx(), input);
    warnAboutLegalIds(c);
    ctx.print(ledger::counterpartyToJson(c), {"Контрагент «" + c.name + "» создан", headLine(c)});
}

void runList(CliContext& ctx) {
    const db::Db& db = ctx.store()->db();
    const auto list = ledger::listCounterparties(db, resolveBookId(ctx));
    Json out = Json::array();
    std::vector<std::string> lines;
    // A std::function lets the lambda call itself, adding JSON records and indented text lines in
    // the same pre-order.
    std::function<void(const std::vector<ledger::CounterpartyNode>&, int)> walk =
        [&](const std::vector<ledger::CounterpartyNode>& nodes, int depth) {
            for (const auto& n : nodes) {
                out.push_back(ledger::counterpartyToJson(n.counterparty));
                lines.push_back(std::string(depth * 2, ' ') + headLine(n.counterparty));
                walk(n.children, depth + 1);
            }
        };
    // counterpartyTree arranges the flat list into parents and children, and the walk starts at
    // depth 0.
    walk(ledger::counterpartyTree(list), 0);
    if (lines.empty()) {
        lines.push_back(
            "Контрагентов пока нет. Добавьте первого: zorvik-cli counterparty add НАЗВАНИЕ");
    }
    ctx.print(out, lines);
}

void runShow(CliContext& ctx, const std::string& id) {
    const auto c = requireInBook(ctx, id);
    // Loads the whole book so the parent's name and the resolved style can be found.
    const auto book = ledger::listCounterparties(ctx.store()->db(), c.bookId);
    ctx.print(ledger::counterpartyToJson(c), detailLines(c, book));
}

struct UpdateArgs {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> kind;
    std::optional<std::string> parent;
    std::optional<std::string> inn;
    std::optional<std::string> ogrn;
    std::optional<std::string> kpp;
    std::optional<std::string> address;
    std::optional<std::string> note;
    std::optional<std::string> icon;
    std::optional<std::string> color;
    std::optional<std::string> favorite;  // "on" / "off"
};

void runUpdate(CliContext& ctx, const UpdateArgs& args) {
    auto store = ctx.store();
    // Only the ownership check is wanted here, so its result is discarded.
    requireInBook(ctx, args.id);
    ledger::CounterpartyPatch patch;
    // Name and kind cannot be cleared: an empty optional keeps them, and a given value replaces
    // them.
    patch.name = args.name;
    patch.kind = args.kind;
    patch.parentId = clearable(args.parent);
    patch.inn = clearable(args.inn);
    patch.ogrn = clearable(args.ogrn);
    patch.kpp = clearable(args.kpp);
    patch.address = clearable(args.address);
    patch.note = clearable(args.note);
    patch.icon = clearable(args.icon);
    patch.color = clearable(args.color);
    if (args.favorite) {
        // CLI11 allows only on or off, so any value other than on means off.
        patch.isFavorite = *args.favorite == "on";
    }
    const auto c = ledger::updateCounterparty(store->db(), store->ctx(), args.id, patch);
    warnAboutLegalIds(c);
    ctx.print(ledger::counterpartyToJson(c), {"Контрагент «" + c.name + "» обновлён", headLine(c)});
}

void runDelete(CliContext& ctx, const std::string& id, const std::optional<std::string>& to) {
    auto store = ctx.store();
    const auto c = requireInBook(ctx, id);
    std::optional<std::string> targetName;
    if (to) {
        // The repository checks the target too; its name is wanted for the message.
        auto target = ledger::findCounterparty(store->db(), *to);
        // A name is used only for a live target in the same book; otherwise the message goes
        // without one.
        if (target && !target->deletedAt && target->bookId == c.bookId) {
            targetName = target->name;
        }
    }
    const auto outcome = ledger::softDeleteCounterparty(store->db(), store->ctx(), id, {to});
    Json out = Json::object();
    out["id"] = id;
    out["deleted"] = outcome.deleted;
    out["moved_operations"] = outcome.movedOperations;
    // Echoes the requested target, or null when none was given.
    out["reassigned_to"] = to ? Json(*to) : Json(nullptr);
    ctx.print(out,
              {ledger::counterpartyDeletedMessage(c.name, targetName, outcome.movedOperations)});
}

// The cloud session of this installation: the API base URL and the access token. Sessions
// and their tokens (kept in the platform's secret storage) come with the cloud account,
// which this program does not have yet, so there is never one.
std::optional<ledger::RegisterLookupConfig> cloudLookupConfig(CliContext&) {
    return std::nullopt;
}

void runLookup(CliContext& ctx, const std::string& inn) {
    auto config = cloudLookupConfig(ctx);
    if (!config) {
        throw Error(
            "Нет подключения к zorvik облаку: поиск в ЕГРЮЛ работает только при активном "
            "подключении. Подключите облако и повторите.");
    }
    const auto result = ledger::lookupByInn(*config, inn);
    Json out = Json::object();
    out["status"] = std::string(ledger::registerLookupOutcomeName(result.outcome));
    if (result.error) {
        out["error"] = std::string(ledger::registerLookupErrorName(*result.error));
    }
    std::vector<std::string> lines;
    if (result.company) {
        const auto& co = *result.company;
        Json company = Json::object();
        company["shortName"] = co.shortName ? Json(*co.shortName) : Json(nullptr);
        company["legalName"] = co.legalName ? Json(*co.legalName) : Json(nullptr);
        company["ogrn"] = co.ogrn ? Json(*co.ogrn) : Json(nullptr);
        // The register's KPP is doubly optional: a missing outer value and an empty inner value
        // both become null.
        company["kpp"] = co.kpp && *co.kpp ? Json(**co.kpp) : Json(nullptr);
        company["address"] = co.address ? Json(*co.address) : Json(nullptr);
        company["director"] = co.director ? Json(*co.director) : Json(nullptr);
        company["status"] = co.status ? Json(*co.status) : Json(nullptr);
        out["company"] = company;
        out["cached_at"] = result.cachedAt;
        // The short name is preferred as the title, with the legal name as the fallback.
        lines = {show(co.shortName ? co.shortName : co.legalName),
                 "ОГРН/ОГРНИП: " + show(co.ogrn),
                 "КПП: " + (co.kpp ? show(*co.kpp) : std::string("—")),
                 "Адрес: " + show(co.address),
                 "Руководитель: " + show(co.director),
                 "Статус: " + show(co.status)};
        if (auto hint = ledger::registerLookupOkHint(co)) {
            lines.push_back(*hint);
        }
    }
    if (auto message = ledger::registerLookupMessage(result)) {
        lines.push_back(*message);
        // The output is still printed in full, and only the exit status reports the problem.
        ctx.exitCode = 1;
    }
    ctx.print(out, lines);
}

void addCounterpartyCommands(CLI::App& app, CliContext& ctx) {
    auto* group =
        app.add_subcommand("counterparty", "Counterparties of the current book (or --book ID)");
    group->require_subcommand(1);
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };
    // The allowed --kind values come from the ledger's own kind list and are shared by add and
    // update.
    std::vector<std::string> kinds;
    for (const auto& k : ledger::counterpartyKinds()) {
        kinds.emplace_back(k.kind);
    }

    auto add = std::make_shared<AddArgs>();
    auto* addCmd = group->add_subcommand("add", "Create a counterparty");
    addCmd->add_option("NAME", add->name, "Name")->required();
    addCmd->add_option("--kind", add->kind, "client, supplier, employee, bank, tax, other")
        ->check(CLI::IsMember(kinds));
    addCmd->add_option("--parent", add->parent, "Parent counterparty id");
    addCmd->add_option("--inn", add->inn, "INN (10 or 12 digits)");
    addCmd->add_option("--ogrn", add->ogrn, "OGRN (13 digits) or OGRNIP (15)");
    addCmd->add_option("--kpp", add->kpp, "KPP (9 characters, e.g. 7707AB001)");
    addCmd->add_option("--address", add->address, "Legal address");
    addCmd->add_option("--note", add->note, "Notes");
    addCmd->add_option("--icon", add->icon, "Icon key (cp_…)");
    addCmd->add_option("--color", add->color, "Palette colour id");
    addCmd->add_flag("--favorite", add->favorite, "Mark as a favourite");
    common(addCmd);
    addCmd->callback([&ctx, add] { runAdd(ctx, *add); });

    auto* listCmd = group->add_subcommand("list", "Counterparties in screen order (a tree)");
    common(listCmd);
    listCmd->callback([&ctx] { runList(ctx); });

    // show and delete share this id; require_subcommand(1) lets only one subcommand run per call.
    auto id = std::make_shared<std::string>();
    auto* showCmd = group->add_subcommand("show", "One counterparty with its details");
    showCmd->add_option("ID", *id, "Counterparty id")->required();
    common(showCmd);
    showCmd->callback([&ctx, id] { runShow(ctx, *id); });

    auto update = std::make_shared<UpdateArgs>();
    auto* updateCmd = group->add_subcommand(
        "update", "Change a counterparty; an empty value (\"\") clears a field");
    updateCmd->add_option("ID", update->id, "Counterparty id")->required();
    updateCmd->add_option("--name", update->name, "New name");
    updateCmd->add_option("--kind", update->kind, "client, supplier, employee, bank, tax, other")
        ->check(CLI::IsMember(kinds));
    updateCmd->add_option("--parent", update->parent, "Parent counterparty id (\"\": none)");
    updateCmd->add_option("--inn", update->inn, "INN");
    updateCmd->add_option("--ogrn", update->ogrn, "OGRN/OGRNIP");
    updateCmd->add_option("--kpp", update->kpp, "KPP");
    updateCmd->add_option("--address", update->address, "Legal address");
    updateCmd->add_option("--note", update->note, "Notes");
    updateCmd->add_option("--icon", update->icon, "Icon key (cp_…)");
    updateCmd->add_option("--color", update->color, "Palette colour id");
    updateCmd->add_option("--favorite", update->favorite, "on or off")
        ->check(CLI::IsMember({"on", "off"}));
    common(updateCmd);
    updateCmd->callback([&ctx, update] { runUpdate(ctx, *update); });

    auto reassignTo = std::make_shared<std::optional<std::string>>();
    auto* deleteCmd = group->add_subcommand(
        "delete", "Delete a counterparty; its operations move to --reassign-to or to none");
    deleteCmd->add_option("ID", *id, "Counterparty id")->required();
    deleteCmd->add_option("--reassign-to", *reassignTo, "Counterparty that takes the operations");
    common(deleteCmd);
    deleteCmd->callback([&ctx, id, reassignTo] { runDelete(ctx, *id, *reassignTo); });

    auto inn = std::make_shared<std::string>();
    auto* lookupCmd = group->add_subcommand(
        "lookup", "Legal details of INN from the company register (needs the cloud)");
    lookupCmd->add_option("INN", *inn, "INN")->required();
    common(lookupCmd);
    lookupCmd->callback([&ctx, inn] { runLookup(ctx, *inn); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addCounterpartyCommands);

}  // namespace zorvik::cli
