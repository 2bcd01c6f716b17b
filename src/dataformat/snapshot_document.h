// Serialising one book into the snapshot document and its blob. The document is written
// piece by piece into a sink (text, gzip, hash), so a large book is never held twice.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "dataformat/blob.h"
#include "db/query.h"
#include "ledger/attachment_store.h"

namespace zorvik::dataformat {

struct SnapshotMeta {
    std::string deviceId;
    std::string appName = "zorvik";
    std::string appVersion = "0.0.0";
    std::optional<std::string> deviceNameHint;
};

// The meta every snapshot this program takes carries.
SnapshotMeta desktopSnapshotMeta(const std::string& deviceId);

struct SnapshotStats {
    std::map<std::string, std::int64_t> counts;  // records per array
    std::int64_t jsonBytes = 0;
};

// Receives the document text in order. The export stamp comes through `stamp`, so that a
// sink may leave it out (the content hash of a book must not change with the time).
class DocumentSink {
  public:
    virtual ~DocumentSink() = default;
    virtual void text(std::string_view piece) = 0;
    virtual void stamp(std::string_view piece) { text(piece); }
};

// Writes the document of a live book into `sink`; "Книга {bookId} не найдена в локальной БД"
// when there is none. `now` is the export time.
SnapshotStats writeBookSnapshot(const db::Db& db, const std::string& bookId,
                                const SnapshotMeta& meta, std::int64_t now, DocumentSink& sink);

struct BuiltSnapshot {
    Json snapshot;
    std::string snapshotJson;
    SnapshotStats stats;
};
BuiltSnapshot buildBookSnapshot(const db::Db& db, const std::string& bookId,
                                const SnapshotMeta& meta);

struct SerializedSnapshot {
    Bytes blob;
    SnapshotStats stats;
    std::int64_t compressedBytes = 0;
    std::int64_t attachmentsPacked = 0;
    std::int64_t attachmentBytesPacked = 0;
    // SHA-256 (hex) of the document without its export stamp: equal for equal books.
    std::string contentHash;
};

// The blob of a book: gzip, or with an attachment store that holds at least one of the
// book's files, the zip form with those files.
SerializedSnapshot serializeBookSnapshot(const db::Db& db, const std::string& bookId,
                                         const SnapshotMeta& meta,
                                         const ledger::AttachmentStore* attachmentStore = nullptr);

// The same hash taken of a document text this program wrote.
std::string documentContentHash(std::string_view documentText);

}  // namespace zorvik::dataformat
