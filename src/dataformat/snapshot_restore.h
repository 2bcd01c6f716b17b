// Reading a snapshot blob and replacing one book's rows with the document's, as one
// atomic batch: a restore that fails at any point leaves the database as it was.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "dataformat/blob.h"
#include "db/query.h"
#include "db/write_context.h"
#include "ledger/attachment_store.h"

namespace zorvik::dataformat {

// A document that is not a zorvik snapshot, does not hold the book, or holds a record
// that cannot be restored (a bad date, another book's row, a link to a missing record).
ZORVIK_DEFINE_ERROR(SnapshotFormatError, Error);

// The parsed document of a blob; `format` checked ("Snapshot blob — не формат данных
// zorvik: format={format}") and the version one this program reads (1.x).
Json decodeSnapshotBlob(std::string_view blob, const UnpackLimits& limits = {});
struct DecodedSnapshot {
    Json document;
    std::vector<std::pair<std::string, Bytes>> attachments;
};
DecodedSnapshot decodeSnapshotBlobWithFiles(std::string_view blob, const UnpackLimits& limits = {});

// The ids of the document's `books`.
std::vector<std::string> snapshotBookIds(const Json& document);
// The book a restore replaces: `bookId`, else the document's first; "Snapshot не содержит
// книгу {B}: books=…" when the document does not hold it.
std::string restoreTarget(const Json& document, const std::optional<std::string>& bookId);

struct RestoreOptions {
    // The book to replace; without it the document's (first) book.
    std::optional<std::string> bookId;
    db::WriteContext ctx;
    const ledger::AttachmentStore* attachmentStore = nullptr;
    UnpackLimits limits;
    // Statements that must commit with the restore or not at all (marks of the caller).
    db::StatementList alsoInBatch;
};

struct RestoreResult {
    std::string bookId;
    std::int64_t tablesWiped = 0;
    std::int64_t rowsInserted = 0;
    std::map<std::string, std::int64_t> counts;  // records restored per array
    std::int64_t attachmentsRestored = 0;
    std::string formatVersion;
};

RestoreResult restoreBookSnapshot(const db::Db& db, std::string_view blob,
                                  const RestoreOptions& options);
// The same for a document already decoded.
RestoreResult restoreBookSnapshot(const db::Db& db, DecodedSnapshot decoded,
                                  const RestoreOptions& options);

}  // namespace zorvik::dataformat
