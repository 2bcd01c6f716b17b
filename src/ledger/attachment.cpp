/*
 * Keeps attachment records, each tied to an operation row in the "transaction" table, and files
 * every record write's change-log event under that operation's book. createAttachment and
 * softDeleteAttachment each build one statement list, holding the row change followed by its sync
 * event statements, and hand it to a single db.batch call. attachFiles and removeAttachment
 * combine these with the content-addressed file store: attachFiles checks every size before any
 * file is written, and removeAttachment soft-deletes the record before deciding whether the file
 * can go. All reads decode rows through kAttachmentFields.
 */
#include "ledger/attachment.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"

#include <algorithm>

#include "db/change_log.h"
#include "host/sql_value.h"

namespace zorvik::ledger {
namespace {

// One field table drives both the SELECT column list and row decoding, so the columns a query asks
// for and the members a row fills come from the same place.
constexpr auto kAttachmentFields =
    joinFields(std::array<RecordField<Attachment>, 9>{{
                   field<&Attachment::id>("id"),
                   field<&Attachment::transactionId>("transaction_id"),
                   field<&Attachment::kind>("kind"),
                   field<&Attachment::mimeType>("mime_type"),
                   field<&Attachment::byteSize>("byte_size"),
                   field<&Attachment::sha256>("sha256"),
                   field<&Attachment::storageUri>("storage_uri"),
                   field<&Attachment::cloudUri>("cloud_uri"),
                   field<&Attachment::originalFilename>("original_filename"),
               }},
               stampFields<Attachment>());
// The build fails when fieldsCoverTable rejects this table against db::kAttachmentColumns, so the
// schema's columns and these fields cannot drift apart unnoticed.
static_assert(fieldsCoverTable(kAttachmentFields, db::kAttachmentColumns));
constexpr const char* kAttachmentColumns = columnList<kAttachmentFields>();

Attachment attachmentFromRow(const host::SqlValues& r) {
    return readRecord(kAttachmentFields, r);
}

// Creating a record requires a live operation (liveOnly true). Deleting, listing and previewing
// pass false, so records under a soft-deleted operation can still be found, removed and have their
// files located. Nothing is returned when no row has the id.
std::optional<std::string> transactionBookId(const db::Db& db, const std::string& transactionId,
                                             bool liveOnly) {
    static const std::string kAny = "SELECT book_id FROM \"transaction\" WHERE id = ?";
    static const std::string kLive =
        "SELECT book_id FROM \"transaction\" WHERE id = ? AND deleted_at IS NULL";
    auto row = db.get(liveOnly ? kLive : kAny, {transactionId});
    if (!row) {
        return std::nullopt;
    }
    return host::asText(row->at(0));
}

std::optional<Attachment> findAttachmentRow(const db::Db& db, const std::string& id) {
    // Returns the row whether or not it is soft-deleted; getAttachment and the delete paths decide
    // what a deleted row means.
    static const std::string sql =
        std::string("SELECT ") + kAttachmentColumns + " FROM attachment WHERE id = ?";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    return attachmentFromRow(*row);
}

// Keeps what follows the last slash or backslash, e.g. "C:\docs\a.pdf" gives "a.pdf" and "dir/"
// gives "", which attachFiles then stores as no original name.
std::string fileNameOnly(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

Json attachmentToJson(const Attachment& a) {
    return recordToJson(kAttachmentFields, a);
}

Attachment createAttachment(const db::Db& db, const db::WriteContext& ctx,
                            const NewAttachment& input) {
    // Every check runs before anything is written, so a refused input leaves neither a row nor an
    // event.
    if (input.byteSize <= 0) {
        throw InvalidAttachmentByteSizeError("Размер вложения должен быть > 0 (получено " +
                                             std::to_string(input.byteSize) + ").");
    }
    // These three kinds are exactly the values attachmentKindForMime can return.
    if (input.kind != "image" && input.kind != "pdf" && input.kind != "other") {
        throw AttachmentValidationError("Неизвестный вид вложения: " + input.kind);
    }
    if (input.mimeType.empty()) {
        throw AttachmentValidationError("Не указан MIME-тип вложения.");
    }
    // The hash later names a file on every device that syncs this row.
    if (!isSha256Hex(input.sha256)) {
        throw AttachmentValidationError(
            "sha256 вложения должен состоять из 64 строчных "
            "шестнадцатеричных цифр.");
    }
    // The lookup both proves the operation is live and supplies the book the insert event is filed
    // under.
    const auto bookId = transactionBookId(db, input.transactionId, true);
    if (!bookId) {
        throw TransactionForAttachmentNotFoundError("Транзакция " + input.transactionId +
                                                    " не найдена для прикрепления файла.");
    }

    Attachment a;
    a.id = db.newId();
    a.transactionId = input.transactionId;
    a.kind = input.kind;
    a.mimeType = input.mimeType;
    a.byteSize = input.byteSize;
    a.sha256 = input.sha256;
    a.storageUri = input.storageUri;
    a.originalFilename = input.originalFilename;
    a.createdAt = ctx.now;
    a.updatedAt = ctx.now;
    a.hlc = ctx.hlc;
    a.deviceId = ctx.deviceId;
    a.actorMemberId = ctx.actorMemberId;

    db::StatementList statements;
    statements.push_back(
        {"INSERT INTO attachment (id, transaction_id, kind, mime_type, byte_size, sha256, "
         "storage_uri, cloud_uri, original_filename, created_at, updated_at, deleted_at, hlc, "
         "device_id, actor_member_id) VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, NULL, ?, ?, ?)",
         {a.id, a.transactionId, a.kind, a.mimeType, a.byteSize, a.sha256, a.storageUri,
          optText(a.originalFilename), a.createdAt, a.updatedAt, a.hlc, a.deviceId,
          optText(a.actorMemberId)}});
    // The event payload repeats the inserted columns except the id, which the event carries
    // separately, and deleted_at, hlc, device_id and actor_member_id.
    Json fields = Json::object();
    fields["transaction_id"] = a.transactionId;
    fields["kind"] = a.kind;
    fields["mime_type"] = a.mimeType;
    fields["byte_size"] = a.byteSize;
    fields["sha256"] = a.sha256;
    fields["storage_uri"] = a.storageUri;
    fields["cloud_uri"] = nullptr;
    fields["original_filename"] = a.originalFilename ? Json(*a.originalFilename) : Json(nullptr);
    fields["created_at"] = a.createdAt;
    fields["updated_at"] = a.updatedAt;
    // The event statements follow the insert in the same list, so one db.batch call carries the
    // row and its event together.
    append(statements,
           db::syncEventStatements(
               db, {*bookId, "attachment", a.id, db::SyncOp::Insert, std::move(fields)}, ctx));
    db.batch(statements);
    return a;
}

std::vector<Attachment> listAttachments(const db::Db& db,
                                        const std::vector<std::string>& transactionIds) {
    std::vector<Attachment> out;
    if (transactionIds.empty()) {
        return out;
    }
    // One constant text per id keeps the statement cache small whatever the list length.
    static const std::string sql =
        std::string("SELECT ") + kAttachmentColumns +
        " FROM attachment WHERE transaction_id = ? AND deleted_at IS NULL "
        "ORDER BY created_at, id";
    // Duplicate ids are skipped by a linear search. Results come grouped by each id's first
    // appearance, and within an id by created_at then id, e.g. [B, A, B] gives B's attachments,
    // then A's.
    std::vector<std::string> seen;
    for (const auto& txId : transactionIds) {
        if (std::find(seen.begin(), seen.end(), txId) != seen.end()) {
            continue;
        }
        seen.push_back(txId);
        for (const auto& row : db.all(sql, {txId}).rows) {
            out.push_back(attachmentFromRow(row));
        }
    }
    return out;
}

std::optional<Attachment> getAttachment(const db::Db& db, const std::string& id) {
    auto a = findAttachmentRow(db, id);
    // A soft-deleted record reads as absent, the same as a missing id.
    if (!a || a->deletedAt) {
        return std::nullopt;
    }
    return a;
}

bool softDeleteAttachment(const db::Db& db, const db::WriteContext& ctx, const std::string& id) {
    // An already soft-deleted row is not refused: its deleted_at and stamps are overwritten and
    // another delete event is written.
    const auto a = findAttachmentRow(db, id);
    if (!a) {
        return false;
    }
    // liveOnly is false so a record whose operation was soft-deleted can still be deleted.
    const auto bookId = transactionBookId(db, a->transactionId, false);
    if (!bookId) {
        return false;  // the operation row is gone: nothing to file the event under
    }
    db::StatementList statements;
    statements.push_back(
        {"UPDATE attachment SET deleted_at = ?, updated_at = ?, hlc = ?, "
         "device_id = ?, actor_member_id = ? WHERE id = ?",
         {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), id}});
    append(statements, db::syncEventStatements(
                           db, {*bookId, "attachment", id, db::SyncOp::Delete, std::nullopt}, ctx));
    db.batch(statements);
    return true;
}

std::int64_t attachmentsTotalBytes(const db::Db& db, const std::string& transactionId) {
    auto row = db.get(
        "SELECT COALESCE(SUM(byte_size), 0) FROM attachment "
        "WHERE transaction_id = ? AND deleted_at IS NULL",
        {transactionId});
    // COALESCE turns "no live attachments" into 0 rather than NULL.
    return row ? host::asInt(row->at(0)) : 0;
}

std::optional<std::string> attachmentBookId(const db::Db& db, const Attachment& attachment) {
    return transactionBookId(db, attachment.transactionId, false);
}

std::vector<Attachment> attachFiles(const db::Db& db, const db::WriteContext& ctx,
                                    const AttachmentStore& store, const std::string& transactionId,
                                    const std::vector<PickedFile>& files) {
    // The book is resolved first, so an unknown or deleted operation fails before any file is read
    // into the store.
    const auto bookId = transactionBookId(db, transactionId, true);
    if (!bookId) {
        throw TransactionForAttachmentNotFoundError("Транзакция " + transactionId +
                                                    " не найдена для прикрепления файла.");
    }
    // Every file is checked and sized before the first one is stored, so one empty file refuses
    // the whole set.
    std::vector<std::int64_t> sizes;
    for (const auto& f : files) {
        if (f.bytes.empty()) {
            throw InvalidAttachmentByteSizeError("Размер вложения должен быть > 0 (получено 0).");
        }
        sizes.push_back(static_cast<std::int64_t>(f.bytes.size()));
    }
    // The cap covers the bytes already attached plus all new ones; a throw here leaves the store
    // and the table untouched.
    checkAttachmentsTotalSize(attachmentsTotalBytes(db, transactionId), sizes);

    std::vector<Attachment> out;
    // Files are stored and recorded one at a time, so a failure part way keeps the files and
    // records already made.
    for (const auto& f : files) {
        // Identical bytes hash to the same name, so attaching the same content twice stores one
        // file with two records.
        const StoredAttachmentFile stored = putAttachmentFile(store, *bookId, f.bytes);
        const std::string name = fileNameOnly(f.fileName);
        // The MIME type comes from the cleaned name's extension and the kind from the MIME type,
        // e.g. "Scan.PDF" gives "application/pdf" and then "pdf".
        const std::string mime = mimeTypeForFileName(name);
        NewAttachment input;
        input.transactionId = transactionId;
        input.kind = attachmentKindForMime(mime);
        input.mimeType = mime;
        input.byteSize = stored.byteSize;
        input.sha256 = stored.sha256;
        input.storageUri = stored.storageUri;
        if (!name.empty()) {
            input.originalFilename = name;
        }
        out.push_back(createAttachment(db, ctx, input));
    }
    return out;
}

bool removeAttachment(const db::Db& db, const db::WriteContext& ctx, const AttachmentStore& store,
                      const std::string& id) {
    // The row is read before the soft delete so its hash and operation are still at hand
    // afterwards.
    const auto a = findAttachmentRow(db, id);
    if (!a || !softDeleteAttachment(db, ctx, id)) {
        return false;
    }
    const auto bookId = attachmentBookId(db, *a);
    // filePath throws on a malformed address, so these are checked first; the record is already
    // deleted, hence true.
    if (!bookId || !isSafeBookFolderName(*bookId) || !isSha256Hex(a->sha256)) {
        return true;  // a malformed address never named a file of ours
    }
    // The just-deleted row no longer counts because its deleted_at is now set. Only the same
    // book's records count, since each book keeps its files in its own folder.
    auto others = db.get(
        "SELECT COUNT(*) FROM attachment a JOIN \"transaction\" t ON t.id = a.transaction_id "
        "WHERE a.sha256 = ? AND a.deleted_at IS NULL AND t.book_id = ?",
        {a->sha256, *bookId});
    // When the count cannot be read the file is kept.
    if (others && host::asInt(others->at(0)) == 0) {
        deleteAttachmentFile(store, *bookId, a->sha256);
    }
    return true;
}

std::vector<AttachmentListRow> attachmentListRows(const db::Db& db, const AttachmentStore& store,
                                                  const std::string& transactionId) {
    std::vector<AttachmentListRow> rows;
    // Looked up once for all rows; without a book every row is reported as not available locally.
    const auto bookId = transactionBookId(db, transactionId, false);
    for (auto& a : listAttachments(db, {transactionId})) {
        AttachmentListRow row;
        row.displayName = attachmentDisplayName(a.originalFilename, a.sha256, a.mimeType);
        row.sizeText = attachmentSizeText(a.byteSize);
        row.availableLocally = bookId && attachmentFileExists(store, *bookId, a.sha256);
        if (!row.availableLocally) {
            row.statusText = std::string(kAttachmentMissingText);
        }
        row.attachment = std::move(a);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::filesystem::path previewAttachment(const db::Db& db, const AttachmentStore& store,
                                        const Attachment& attachment) {
    const auto bookId = attachmentBookId(db, attachment);
    // With no operation row the file cannot be located, so this reports the same missing-file
    // error the store raises.
    if (!bookId) {
        throw AttachmentFileMissingError(
            "Файл вложения отсутствует локально (sha=" + attachment.sha256.substr(0, 12) + ").");
    }
    return openAttachmentPreview(store, *bookId, attachment.sha256, attachment.originalFilename,
                                 attachment.mimeType);
}

}  // namespace zorvik::ledger
