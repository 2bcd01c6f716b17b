// `zorvik-cli category …`: the category tree of the current (or --book) book; add,
// rename, and delete with the reassignment of its operations, under the editor's rules.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "db/store.h"
#include "ledger/category.h"
#include "ledger/category_style.h"

namespace zorvik::cli {
namespace {

// Implements the category subcommands on CLI11. List prints the book's categories grouped by kind
// as depth-first trees. Add derives an icon and a colour before creating, rename patches only the
// name, and delete runs the editor's delete check before a soft delete that can move operations to
// --reassign-to. Every command takes its book from resolveBookId, which uses --book or the current
// book, and prints a JSON record and text lines through ctx.print. Each text line shows the id,
// the name and the style resolved against the whole list, indented two spaces per level.
std::string categoryLine(const ledger::Category& c, const std::vector<ledger::Category>& all,
                         int depth) {
    const auto style = ledger::resolveCategoryStyle(c, all);
    return std::string(static_cast<std::size_t>(depth) * 2, ' ') + c.id + "  " + c.name + "  (" +
           style.icon + ", " + style.color + ")";
}

// Pre-order walk: a parent's JSON record and line come before its children's, so the flat JSON
// array keeps the order the text tree shows.
void appendTree(const std::vector<ledger::CategoryNode>& nodes,
                const std::vector<ledger::Category>& all, int depth, Json& json,
                std::vector<std::string>& lines) {
    for (const auto& node : nodes) {
        json.push_back(ledger::categoryToJson(node.category));
        lines.push_back(categoryLine(node.category, all, depth));
        appendTree(node.children, all, depth + 1, json, lines);
    }
}

// Counts every node of a forest, descendants included; two roots with three children between them
// give 5.
std::size_t countNodes(const std::vector<ledger::CategoryNode>& nodes) {
    std::size_t n = nodes.size();
    for (const auto& node : nodes) {
        n += countNodes(node.children);
    }
    return n;
}

void runList(CliContext& ctx) {
    const db::Db& db = ctx.store()->db();
    const auto all = ledger::listCategories(db, resolveBookId(ctx));
    Json out = Json::array();
    std::vector<std::string> lines;
    for (const auto& group : ledger::categoryGroups(all, true)) {
        // Groups without roots are skipped, so no empty kind header is printed.
        if (group.roots.empty()) {
            continue;
        }
        // The header counts every category of the kind, not only the roots, and the trees start at
        // depth 1 so they indent under it.
        lines.push_back(std::string(ledger::categoryGroupTitle(group.kind)) + " · " +
                        std::to_string(countNodes(group.roots)));
        appendTree(group.roots, all, 1, out, lines);
    }
    // Reached only when every group was skipped.
    if (lines.empty()) {
        lines.push_back(
            "Пока нет категорий. Добавьте: zorvik-cli category add НАЗВАНИЕ --kind expense");
    }
    ctx.print(out, lines);
}

struct AddArgs {
    std::string name;
    std::string kind;
    std::optional<std::string> parent;
};

void runAdd(CliContext& ctx, const AddArgs& args) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    ledger::NewCategory input;
    input.bookId = resolveBookId(ctx);
    input.name = args.name;
    // --kind is required and limited to expense or income, so the expense default is only a
    // fallback.
    input.kind = ledger::parseCategoryKind(args.kind).value_or(ledger::CategoryKind::Expense);
    input.parentId = args.parent;
    // As in the quick-create dialog: icon and colour follow the name; a sub-category
    // stores the colour its parent shows, as the editor does.
    input.icon = ledger::guessIconKeyByName(args.name);
    if (args.parent) {
        // The parent is fetched within the command's book, and its colour is resolved against the
        // whole list, as its own line shows it.
        const auto parent = ledger::getCategory(db, input.bookId, *args.parent);
        input.color =
            ledger::resolveCategoryStyle(parent, ledger::listCategories(db, input.bookId)).color;
    } else {
        input.color = ledger::guessColorIdByCategory(input.kind, args.name);
    }
    const auto created = ledger::createCategory(db, store->ctx(), input);
    // The new category's line is styled against a fresh list that already contains it.
    ctx.print(ledger::categoryToJson(created),
              {"Категория «" + created.name + "» создана",
               categoryLine(created, ledger::listCategories(db, input.bookId), 0)});
}

void runRename(CliContext& ctx, const std::string& id, const std::string& name) {
    auto store = ctx.store();
    ledger::CategoryPatch patch;
    patch.name = name;
    // Only the name is patched; kind, parent and style stay as stored.
    const auto updated =
        ledger::updateCategory(store->db(), store->ctx(), resolveBookId(ctx), id, patch);
    ctx.print(ledger::categoryToJson(updated), {"Категория переименована: «" + updated.name + "»"});
}

void runDelete(CliContext& ctx, const std::string& id, const std::optional<std::string>& target) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    const std::string bookId = resolveBookId(ctx);
    // The editor's refusals first: a system category, live sub-categories, operations
    // with nowhere to go.
    const auto check = ledger::checkCategoryDelete(db, bookId, id);
    // A blocked reason becomes the command's error, and nothing is deleted.
    if (check.blockedReason) {
        throw Error(*check.blockedReason);
    }
    // The name is read before the delete for the confirmation message.
    const auto category = ledger::getCategory(db, bookId, id);
    ledger::softDeleteCategory(db, store->ctx(), bookId, id, {target});
    // The category is read back after the soft delete so the JSON shows its stored state; the
    // operation count comes from the check made before the delete.
    Json out = ledger::categoryToJson(*ledger::findCategory(db, bookId, id));
    out["reassigned_operations"] = check.liveOperations;
    std::string line = "Категория «" + category.name + "» удалена";
    if (check.liveOperations > 0) {
        line += "; операций перенесено: " + std::to_string(check.liveOperations);
    }
    ctx.print(out, {line});
}

void addCategoryCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand("category", "Categories of the current book (or --book ID)");
    group->require_subcommand(1);
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };

    auto* listCmd = group->add_subcommand("list", "The category tree, grouped by kind");
    common(listCmd);
    listCmd->callback([&ctx] { runList(ctx); });

    auto add = std::make_shared<AddArgs>();
    auto* addCmd = group->add_subcommand("add", "Create a category");
    addCmd->add_option("NAME", add->name, "Category name")->required();
    addCmd->add_option("--kind", add->kind, "expense or income")
        ->required()
        ->check(CLI::IsMember({"expense", "income"}));
    addCmd->add_option("--parent", add->parent, "Parent category id (of the same kind)");
    common(addCmd);
    addCmd->callback([&ctx, add] { runAdd(ctx, *add); });

    auto renameId = std::make_shared<std::string>();
    auto renameName = std::make_shared<std::string>();
    auto* renameCmd = group->add_subcommand("rename", "Rename a category");
    renameCmd->add_option("ID", *renameId, "Category id")->required();
    renameCmd->add_option("NAME", *renameName, "New name")->required();
    common(renameCmd);
    renameCmd->callback([&ctx, renameId, renameName] { runRename(ctx, *renameId, *renameName); });

    auto deleteId = std::make_shared<std::string>();
    // Stays empty when --reassign-to is not given, and then the soft delete gets no target.
    auto reassignTo = std::make_shared<std::optional<std::string>>();
    auto* deleteCmd = group->add_subcommand(
        "delete", "Delete a category, moving its operations to another of the same kind");
    deleteCmd->add_option("ID", *deleteId, "Category id")->required();
    deleteCmd->add_option("--reassign-to", *reassignTo, "Category that takes the operations");
    common(deleteCmd);
    deleteCmd->callback([&ctx, deleteId, reassignTo] { runDelete(ctx, *deleteId, *reassignTo); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addCategoryCommands);

}  // namespace zorvik::cli
