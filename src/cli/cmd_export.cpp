// `zorvik-cli export ops`: the book's operations, filtered as on the operations screen, as a
// CSV, XLSX or JSON file in the downloads folder (or --out DIR); prints the file's path.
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
#include "io/operations_export.h"
#include "ledger/book.h"

namespace zorvik::cli {
namespace {

// Raw option values. An unset optional or an empty list means that filter is not applied, and
// format defaults to csv.
struct ExportArgs {
    std::string format = "csv";
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::vector<std::string> accounts;
    std::vector<std::string> categories;
    std::optional<std::string> counterparty;
    std::optional<std::string> kind;
    std::optional<std::string> search;
    std::optional<std::string> out;
};

void runExportOps(CliContext& ctx, const ExportArgs& a) {
    auto store = ctx.store();
    const auto& db = store->db();
    io::OperationsExportRequest request;
    request.bookId = resolveBookId(ctx);
    // The book's isBusiness flag picks the journal kind the export uses.
    request.bookKind = ledger::requireBook(db, request.bookId).isBusiness()
                           ? insights::JournalBookKind::Business
                           : insights::JournalBookKind::Personal;
    request.nowMs = store->now();
    // Each --account is resolved through requireAccountOfBook and only the resolved id is stored.
    // Category ids are passed as given, without resolution here.
    for (const auto& id : a.accounts) {
        request.filter.accountIds.push_back(requireAccountOfBook(ctx, id).id);
    }
    request.filter.categoryIds = a.categories;
    if (a.counterparty) {
        request.filter.counterpartyIds.push_back(*a.counterparty);
    }
    if (a.kind) {
        request.filter.kinds.push_back(*a.kind);
    }
    if (a.search) {
        request.filter.search = *a.search;
    }
    std::optional<std::int64_t> fromAt;
    std::optional<std::int64_t> toAt;
    if (a.from) {
        fromAt = parseDateTimeArg(*a.from);
    }
    if (a.to) {
        // The inclusive --to becomes a bound one unit past the instant parseEndDateTimeArg returns
        // for that date; --from uses the instant as parsed.
        toAt = parseEndDateTimeArg(*a.to) + 1;
    }
    insights::setCustomInstants(request.filter, fromAt, toAt);

    // Dereferenced without a check; the IsMember check on --format limits the text to csv, xlsx or
    // json.
    const auto format = *io::exportFormatOf(a.format);
    // --out replaces the downloads folder as the destination.
    const std::filesystem::path folder = a.out ? std::filesystem::path(*a.out) : ctx.dirs.downloads;
    const auto saved = io::exportOperations(db, request, format, folder);
    Json out = Json::object();
    out["path"] = saved.path;
    out["fileName"] = saved.fileName;
    // ctx.print gets the JSON object and, for text mode, just the saved path.
    ctx.print(out, {saved.path});
}

void addExportCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand("export", "Operations out of the book as files");
    group->require_subcommand(1);
    // Held by shared_ptr so the parsed values stay alive in the callback after this function
    // returns.
    auto args = std::make_shared<ExportArgs>();
    auto* ops = group->add_subcommand(
        "ops", "Operations of the current book (or --book ID) as CSV, XLSX or JSON");
    ops->add_option("--format", args->format, "csv (default), xlsx or json")
        ->check(CLI::IsMember({"csv", "xlsx", "json"}));
    ops->add_option("--from", args->from, "From this date (inclusive)");
    ops->add_option("--to", args->to, "Up to this date (inclusive)");
    ops->add_option("--account", args->accounts, "Account id (repeat for several)");
    ops->add_option("--category", args->categories,
                    "Category id, with its sub-categories (repeat for several)");
    ops->add_option("--counterparty", args->counterparty, "Counterparty id");
    ops->add_option("--kind", args->kind, "income, expense or transfer")
        ->check(CLI::IsMember({"income", "expense", "transfer"}));
    ops->add_option("--search", args->search,
                    "Text in the description, category or counterparty name");
    ops->add_option("--out", args->out, "Folder to save into (default: the downloads folder)");
    ops->add_flag("--json", ctx.json, "Print {\"path\",\"fileName\"} as JSON");
    // --book fills ctx.book, which resolveBookId reads.
    ops->add_option("--book", ctx.book, "Book id (default: the current book)");
    ops->callback([&ctx, args] { runExportOps(ctx, *args); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addExportCommands);

}  // namespace zorvik::cli
