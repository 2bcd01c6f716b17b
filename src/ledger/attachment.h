// Attachment records: which stored file belongs to which operation, with their
// change-log events filed under the operation's book, and the attach/remove flows that
// keep the records and the content-addressed files in step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"
#include "ledger/attachment_store.h"

namespace zorvik::ledger {

// "Размер вложения должен быть > 0 (получено {n})."
ZORVIK_DEFINE_ERROR(InvalidAttachmentByteSizeError, Error);
// "Транзакция {id} не найдена для прикрепления файла."
ZORVIK_DEFINE_ERROR(TransactionForAttachmentNotFoundError, Error);
ZORVIK_DEFINE_ERROR(AttachmentNotFoundError, Error);
// A kind, MIME type or storage address the record refuses.
ZORVIK_DEFINE_ERROR(AttachmentValidationError, Error);

struct Attachment {
    std::string id;
    std::string transactionId;
    std::string kind;  // "image", "pdf", "other"
    std::string mimeType;
    std::int64_t byteSize = 0;
    std::string sha256;
    std::string storageUri;  // "local:{sha256}"
    std::optional<std::string> cloudUri;
    std::optional<std::string> originalFilename;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
};

// The record under the database column names.
Json attachmentToJson(const Attachment& attachment);

struct NewAttachment {
    std::string transactionId;
    std::string kind;
    std::string mimeType;
    std::int64_t byteSize = 0;
    std::string sha256;
    std::string storageUri;
    std::optional<std::string> originalFilename;
};

// Checks the size, the hash form and the live operation, then inserts the record with
// `cloud_uri` null and its insert event under the operation's book in one batch.
Attachment createAttachment(const db::Db& db, const db::WriteContext& ctx,
                            const NewAttachment& input);

// Live attachments of the operations, oldest first; nothing for an empty list.
std::vector<Attachment> listAttachments(const db::Db& db,
                                        const std::vector<std::string>& transactionIds);
// The live record, or nothing.
std::optional<Attachment> getAttachment(const db::Db& db, const std::string& id);

// Soft-deletes the record with a delete event under the operation's book; false (and
// nothing written) when no row has the id.
bool softDeleteAttachment(const db::Db& db, const db::WriteContext& ctx, const std::string& id);

// Σ byte_size of the operation's live attachments.
std::int64_t attachmentsTotalBytes(const db::Db& db, const std::string& transactionId);

// ---- flows the editor and the CLI run

struct PickedFile {
    std::string fileName;  // as picked, without folders
    std::string bytes;
};

// Stores files for an existing live operation: the 25 MiB cap over the present and
// new files is checked first (nothing is stored when it fails); then each file is put
// into the book's store and its record created.
std::vector<Attachment> attachFiles(const db::Db& db, const db::WriteContext& ctx,
                                    const AttachmentStore& store, const std::string& transactionId,
                                    const std::vector<PickedFile>& files);

// Soft-deletes the record, then deletes its file when no other live attachment of the
// same book refers to that content. False when no row has the id.
bool removeAttachment(const db::Db& db, const db::WriteContext& ctx, const AttachmentStore& store,
                      const std::string& id);

// The book an attachment's events and file belong to (its operation's), or nothing.
std::optional<std::string> attachmentBookId(const db::Db& db, const Attachment& attachment);

// One row of the attachments list.
struct AttachmentListRow {
    Attachment attachment;
    std::string displayName;
    std::string sizeText;
    bool availableLocally = false;
    std::optional<std::string> statusText;  // "нет на этом устройстве" when missing
};
std::vector<AttachmentListRow> attachmentListRows(const db::Db& db, const AttachmentStore& store,
                                                  const std::string& transactionId);

// Copies the attachment's file into the preview folder (see openAttachmentPreview).
std::filesystem::path previewAttachment(const db::Db& db, const AttachmentStore& store,
                                        const Attachment& attachment);

}  // namespace zorvik::ledger
