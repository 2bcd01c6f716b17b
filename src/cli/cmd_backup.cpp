// `zorvik-cli snapshot export|show|restore` and `zorvik-cli backup
// create|list|restore|delete|prune`: a book's snapshot blob as a file, and the local
// backups of the books.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "dataformat/backups.h"
#include "dataformat/snapshot_document.h"
#include "dataformat/snapshot_restore.h"
#include "db/store.h"
#include "ledger/book.h"
#include "ledger/recurrence.h"

namespace zorvik::cli {
namespace {

namespace fs = std::filesystem;
using namespace zorvik::dataformat;

// Wires up two command groups, `snapshot` and `backup`, whose callbacks move a book's snapshot
// blob between the database, plain files and the local BackupStore. Export serializes the resolved
// book and writes the blob durably. Show decodes a file and prints its JSON document. Both restore
// commands funnel through restoreBlob, which decodes the blob, picks the target book, asks for
// confirmation, and then hands the database, backup store and device id to
// restoreWithSafetyBackup; printRestore reports the outcome. Backup list, delete and prune work on
// the BackupStore rooted at the context's local data directory, and prune applies the retention
// days read from the database settings.
BackupStore backupStore(const CliContext& ctx) {
    return BackupStore::underLocalData(ctx.dirs.localData);
}

std::string readWholeFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload keeps a failing filesystem query from throwing, so a missing or
    // unreadable path and a directory both end in the same "file not found" Error.
    if (!fs::is_regular_file(path, ec)) {
        throw Error("Файл не найден: " + path);
    }
    // Binary mode keeps the compressed blob's bytes unchanged; the istreambuf_iterator pair below
    // reads up to end of file into one string.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error("Не удалось открыть файл: " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A restore replaces a book's rows: a person at a terminal is asked, a script must say so.
void requireConfirmation(bool yes, const std::string& question) {
    if (yes) {
        return;
    }
    // When stdin is not a terminal and --yes is absent, this throws before any prompt or write, so
    // piped or scripted runs never block on getline.
    if (!::isatty(STDIN_FILENO)) {
        throw Error(
            "Восстановление заменит данные книги. Ничего не изменено; чтобы продолжить, "
            "повторите команду с --yes.");
    }
    std::cerr << terminalSafe(question) << " [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Only these exact answers proceed: an empty line, "n", "Yes" or "y " (with a trailing space)
    // all cancel with an Error.
    if (answer != "y" && answer != "Y" && answer != "yes" && answer != "д" && answer != "да") {
        throw Error("Отменено: ничего не изменено.");
    }
}

std::string bookLabel(const db::Db& db, const std::string& bookId) {
    // Falls back to the bare id when no book row exists, for example when restoring into a book
    // that is not in this database.
    if (auto book = ledger::getBook(db, bookId)) {
        return "«" + book->name + "» (" + bookId + ")";
    }
    return bookId;
}

void printRestore(CliContext& ctx, const BackupRestore& r) {
    const db::Db& db = ctx.store()->db();
    Json out = Json::object();
    out["bookId"] = r.restored.bookId;
    out["formatVersion"] = r.restored.formatVersion;
    out["tablesWiped"] = r.restored.tablesWiped;
    out["rowsInserted"] = r.restored.rowsInserted;
    out["counts"] = r.restored.counts;
    // JSON always carries a safetyBackup key, null when the restore result holds no backup, so
    // scripts can test it without checking for the key.
    out["safetyBackup"] = r.safetyBackup ? Json(r.safetyBackup->id) : Json(nullptr);
    std::vector<std::string> lines{
        "Восстановлена книга " + bookLabel(db, r.restored.bookId) + ": записей " +
        std::to_string(r.restored.rowsInserted) + ", операций " +
        std::to_string(
            r.restored.counts.count("transactions") ? r.restored.counts.at("transactions") : 0)};
    if (r.safetyBackup) {
        lines.push_back("Прежнее состояние сохранено в бэкап " + r.safetyBackup->id);
    }
    lines.push_back(
        "Синхронизация книги приостановлена: восстановленное состояние есть только "
        "на этом устройстве.");
    ctx.print(out, lines);
}

BackupRestore restoreBlob(CliContext& ctx, const std::string& blob, const std::string& source,
                          const std::optional<std::string>& bookId, bool yes) {
    auto store = ctx.store();
    // The blob is decoded and the target book chosen before the question, so the prompt can name
    // the book that will be replaced; an explicit bookId is passed through to restoreTarget.
    const std::string target = restoreTarget(decodeSnapshotBlob(blob), bookId);
    requireConfirmation(yes, "Заменить данные книги " + bookLabel(store->db(), target) +
                                 " содержимым " + source + "?");
    // Runs only after requireConfirmation returned; a refusal throws, and nothing below is
    // reached.
    return restoreWithSafetyBackup(store->db(), backupStore(ctx), store->deviceId(), blob, target,
                                   store->ctx());
}

Json entryJson(const BackupEntry& e) {
    return Json{{"id", e.id},
                {"bookId", e.bookId},
                {"kind", e.kind},
                {"createdAt", e.createdAt},
                {"byteSize", e.byteSize}};
}

void addSnapshotCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand("snapshot", "A book's snapshot blob as a file");
    group->require_subcommand(1);

    // Option targets sit in shared_ptrs because the callbacks run after this function returns; the
    // lambdas hold copies of the pointers, while ctx is captured by reference and must outlive the
    // app.
    auto out = std::make_shared<std::optional<std::string>>();
    auto* exportCmd =
        group->add_subcommand("export", "Write the book's snapshot blob; print its path");
    exportCmd->add_option("--out", *out, "The file to write (default: in the current folder)");
    exportCmd->add_flag("--json", ctx.json, "Print {\"path\", \"byteSize\", \"counts\"}");
    exportCmd->callback([&ctx, out] {
        auto store = ctx.store();
        const std::string bookId = resolveBookId(ctx);
        const SerializedSnapshot snap =
            serializeBookSnapshot(store->db(), bookId, desktopSnapshotMeta(store->deviceId()));
        const fs::path path =
            *out ? fs::path(**out)
                 : fs::current_path() / ("zorvik-" + bookId + "-" + std::to_string(store->now()) +
                                         std::string(kBackupSuffix));
        writeFileDurably(path, snap.blob);
        ctx.print(Json{{"path", path.string()},
                       {"byteSize", snap.compressedBytes},
                       {"counts", snap.stats.counts}},
                  {path.string()});
    });

    // One `file` string serves both show and restore; require_subcommand(1) lets only one of them
    // parse per run.
    auto file = std::make_shared<std::string>();
    auto* show = group->add_subcommand("show", "Print the JSON document of a snapshot file");
    show->add_option("FILE", *file, "A snapshot or backup file")->required();
    show->callback([file] {
        // dump(2, ' ', false, replace) indents by two, keeps non-ASCII text as is, and substitutes
        // invalid UTF-8 instead of throwing.
        std::cout << decodeSnapshotBlob(readWholeFile(*file))
                         .dump(2, ' ', false, Json::error_handler_t::replace)
                  << '\n';
    });

    auto yes = std::make_shared<bool>(false);
    auto* restore =
        group->add_subcommand("restore", "Replace the book's rows with those of a snapshot file");
    restore->add_option("FILE", *file, "A snapshot or backup file")->required();
    restore->add_flag("--yes", *yes, "Do not ask (required when not at a terminal)");
    restore->add_flag("--json", ctx.json, "Print what was restored as JSON");
    restore->callback([&ctx, file, yes] {
        const std::string blob = readWholeFile(*file);
        // The file path doubles as the source text in the prompt; ctx.book, if set, overrides the
        // book the snapshot names.
        printRestore(ctx, restoreBlob(ctx, blob, *file, ctx.book, *yes));
    });
}

void addBackupCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand("backup", "Local backups of the books");
    group->require_subcommand(1);

    auto* create = group->add_subcommand("create", "Back up the book now; print the backup's id");
    create->add_flag("--json", ctx.json, "Print the backup as JSON");
    create->callback([&ctx] {
        auto store = ctx.store();
        // Each backup made here is tagged kManual, which lets it be told apart from other kinds in
        // list output.
        const TakenBackup taken = takeBackup(store->db(), backupStore(ctx), store->deviceId(),
                                             resolveBookId(ctx), backup_kind::kManual);
        ctx.print(entryJson(taken.entry), {taken.entry.id});
    });

    auto all = std::make_shared<bool>(false);
    auto* list = group->add_subcommand("list", "The book's backups, newest first");
    list->add_flag("--all", *all, "Every book's backups, deleted books included");
    list->add_flag("--json", ctx.json,
                   "Print [{\"id\", \"bookId\", \"kind\", \"createdAt\", \"byteSize\"}, …]");
    list->callback([&ctx, all] {
        const db::Db& db = ctx.store()->db();
        const auto entries =
            backupStore(ctx).list(*all ? std::nullopt : std::optional(resolveBookId(ctx)));
        // JSON mode prints entries straight to stdout and returns before the live-book query
        // below.
        if (ctx.json) {
            Json out = Json::array();
            for (const auto& e : entries) {
                out.push_back(entryJson(e));
            }
            std::cout << out.dump() << '\n';
            return;
        }
        // Ids of books not soft-deleted; a backup whose bookId is missing here is marked as
        // belonging to a deleted book.
        std::set<std::string> liveBooks;
        for (const auto& b : db.all("SELECT id FROM book WHERE deleted_at IS NULL").rows) {
            liveBooks.insert(host::asText(b[0]));
        }
        for (const auto& e : entries) {
            std::cout << terminalSafe(e.id) << '\t' << e.kind << '\t'
                      << ledger::formatIsoInstant(e.createdAt) << '\t' << e.byteSize
                      << (liveBooks.count(e.bookId) ? "" : "\tкнига удалена") << '\n';
        }
    });

    // `id` and `yes` are shared by restore and delete; only one subcommand runs per invocation.
    auto id = std::make_shared<std::string>();
    auto yes = std::make_shared<bool>(false);
    auto* restore = group->add_subcommand(
        "restore", "Replace the book's rows with a backup (the book named in the backup)");
    restore->add_option("ID", *id, "The backup's id (its file name, as listed)")->required();
    restore->add_flag("--yes", *yes, "Do not ask (required when not at a terminal)");
    restore->add_flag("--json", ctx.json, "Print what was restored as JSON");
    restore->callback([&ctx, id, yes] {
        const BackupStore store = backupStore(ctx);
        // find resolves the user's text to an entry, and from then on entry.id is used for the
        // read and the prompt.
        const BackupEntry entry = store.find(*id);
        const std::string blob = store.read(entry.id);
        printRestore(ctx, restoreBlob(ctx, blob, "бэкапа " + entry.id,
                                      ctx.book ? ctx.book : std::optional(entry.bookId), *yes));
    });

    auto* remove = group->add_subcommand("delete", "Delete a backup file");
    remove->add_option("ID", *id, "The backup's id (its file name, as listed)")->required();
    remove->callback([&ctx, id] {
        const BackupStore store = backupStore(ctx);
        const BackupEntry entry = store.find(*id);
        // The file is removed only after find succeeded, so an unknown id fails before anything is
        // deleted.
        store.remove(entry.id);
        ctx.print(Json{{"deleted", entry.id}}, {"Бэкап удалён: " + entry.id});
    });

    auto* prune =
        group->add_subcommand("prune", "Apply the retention policy to every book's backups now");
    prune->add_flag("--json", ctx.json, "Print {\"prunedCount\"}");
    prune->callback([&ctx] {
        const db::Db& db = ctx.store()->db();
        // Retention runs over every book's backups at once, using retainDays from the settings and
        // the database clock.
        const RetentionResult result = applyRollingRetentionToAll(
            backupStore(ctx), readBackupSettings(db).retainDays, db.now());
        ctx.print(Json{{"prunedCount", result.prunedCount}},
                  {"Удалено бэкапов: " + std::to_string(result.prunedCount)});
    });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addSnapshotCommands);
ZORVIK_CLI_COMMANDS(addBackupCommands);

}  // namespace zorvik::cli
