// `zorvik-cli attach …`: attach files to an operation, list them with their sizes and
// whether this device holds them, and remove them.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "db/store.h"
#include "ledger/attachment.h"
#include "ledger/attachment_store.h"
#include "ledger/transaction.h"

namespace zorvik::cli {
namespace {

namespace fs = std::filesystem;

// The error type for bad file arguments: a path the core rejects, or a file whose size cannot be
// read.
ZORVIK_DEFINE_ERROR(AttachArgError, Error);

// The file store is rooted in this installation's local data directory.
ledger::AttachmentStore attachmentStore(CliContext& ctx) {
    return ledger::AttachmentStore::underLocalData(ctx.dirs.localData);
}

// The core's JSON for the attachment, plus the display name, size text and local-availability flag
// from the list row.
Json rowJson(const ledger::AttachmentListRow& row) {
    Json j = ledger::attachmentToJson(row.attachment);
    j["display_name"] = row.displayName;
    j["size_text"] = row.sizeText;
    j["available_locally"] = row.availableLocally;
    return j;
}

// The status appears in brackets only when the row has one.
std::string rowLine(const ledger::AttachmentListRow& row) {
    std::string line = row.attachment.id + "  " + row.displayName + "  " + row.sizeText;
    if (row.statusText) {
        line += "  [" + *row.statusText + "]";
    }
    return line;
}

void runAdd(CliContext& ctx, const std::string& operationId,
            const std::vector<std::string>& paths) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    // An operation of another book is as unknown here as a missing one, in the core's words.
    const auto op = ledger::getTransaction(db, operationId);
    if (!op || op->bookId != resolveBookId(ctx)) {
        throw ledger::TransactionForAttachmentNotFoundError("Транзакция " + operationId +
                                                            " не найдена для прикрепления файла.");
    }
    // The cap is checked on the sizes on disk before anything is read into memory.
    std::vector<std::int64_t> sizes;
    for (const auto& p : paths) {
        // The core checks each path first. A non-empty string is the problem to report, and an
        // empty string means the path is usable.
        if (std::string problem = ledger::pickedFileProblem(p); !problem.empty()) {
            throw AttachArgError(problem);
        }
        std::error_code ec;
        const auto size = fs::file_size(p, ec);
        if (ec) {
            throw AttachArgError("Не удалось прочитать файл " + p + ": " +
                                 ledger::fileErrorReason(ec.value()));
        }
        sizes.push_back(static_cast<std::int64_t>(size));
    }
    // The bytes already attached to the operation are counted too, so the limit covers the
    // operation as a whole, not just this call.
    ledger::checkAttachmentsTotalSize(ledger::attachmentsTotalBytes(db, operationId), sizes);

    std::vector<ledger::PickedFile> files;
    for (const auto& p : paths) {
        // Only the file name is kept as the original name; the directory part is dropped, so
        // /tmp/scan.pdf gives scan.pdf.
        files.push_back({fs::path(p).filename().string(), ledger::readPickedFile(p)});
    }
    // All files go to the core in one call, and the printed lines come from the records it
    // returns.
    const auto attached =
        ledger::attachFiles(db, store->ctx(), attachmentStore(ctx), operationId, files);
    Json out = Json::array();
    std::vector<std::string> lines;
    for (const auto& a : attached) {
        out.push_back(ledger::attachmentToJson(a));
        lines.push_back("Прикреплён файл " +
                        ledger::attachmentDisplayName(a.originalFilename, a.sha256, a.mimeType) +
                        " (" + ledger::attachmentSizeText(a.byteSize) + "): " + a.id);
    }
    ctx.print(out, lines);
}

void runList(CliContext& ctx, const std::string& operationId) {
    const db::Db& db = ctx.store()->db();
    // Called only for its book check, so an operation of another book fails here.
    requireOperationOfBook(ctx, operationId);
    Json out = Json::array();
    std::vector<std::string> lines;
    for (const auto& row : ledger::attachmentListRows(db, attachmentStore(ctx), operationId)) {
        out.push_back(rowJson(row));
        lines.push_back(rowLine(row));
    }
    if (lines.empty()) {
        lines.push_back("Вложений нет.");
    }
    // The note on local availability is added to the human lines even when there are no
    // attachments; JSON output leaves it out.
    lines.emplace_back(ledger::kAttachmentLocalNote);
    ctx.print(out, lines);
}

void runRemove(CliContext& ctx, const std::string& id) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    const auto a = ledger::getAttachment(db, id);
    // The book is found through the attachment's own record, so an attachment of another book is
    // reported as not found.
    if (!a || ledger::attachmentBookId(db, *a) != resolveBookId(ctx)) {
        throw ledger::AttachmentNotFoundError("Вложение не найдено: " + id);
    }
    ledger::removeAttachment(db, store->ctx(), attachmentStore(ctx), id);
    Json j = Json::object();
    j["id"] = id;
    j["deleted"] = true;
    // The name comes from the record read before removeAttachment ran.
    ctx.print(j, {"Вложение " +
                  ledger::attachmentDisplayName(a->originalFilename, a->sha256, a->mimeType) +
                  " удалено"});
}

void addAttachCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand("attach", "Files attached to operations");
    group->require_subcommand(1);
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print records as JSON (database column names)");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };

    // Each subcommand keeps its own argument storage, captured by its callback.
    auto opId = std::make_shared<std::string>();
    auto paths = std::make_shared<std::vector<std::string>>();
    auto* addCmd = group->add_subcommand("add", "Attach files to an operation (25 MB in all)");
    addCmd->add_option("OP", *opId, "Operation id")->required();
    // FILE takes every remaining positional argument, so several files can be attached in one
    // call.
    addCmd->add_option("FILE", *paths, "Files to attach")->required();
    common(addCmd);
    addCmd->callback([&ctx, opId, paths] { runAdd(ctx, *opId, *paths); });

    auto listId = std::make_shared<std::string>();
    auto* listCmd = group->add_subcommand("list", "Attachments of an operation");
    listCmd->add_option("OP", *listId, "Operation id")->required();
    common(listCmd);
    listCmd->callback([&ctx, listId] { runList(ctx, *listId); });

    auto removeId = std::make_shared<std::string>();
    auto* removeCmd = group->add_subcommand("remove", "Remove an attachment");
    removeCmd->add_option("ID", *removeId, "Attachment id")->required();
    common(removeCmd);
    removeCmd->callback([&ctx, removeId] { runRemove(ctx, *removeId); });
}

}  // namespace

// Adds this group to commandRegistry during static initialisation.
ZORVIK_CLI_COMMANDS(addAttachCommands);

}  // namespace zorvik::cli
