// The per-book change log: every insert, update and soft delete of a synchronised row
// becomes one `sync_event` with the book's next sequence number, and every field it
// sets raises that field's `field_clock` to the write's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"

namespace zorvik::db {

ZORVIK_DEFINE_ERROR(SyncEventError, Error);

enum class SyncOp { Insert, Update, Delete };
std::string_view syncOpName(SyncOp op);  // "insert", "update", "delete"
SyncOp parseSyncOp(std::string_view name);

struct SyncEventInput {
    std::string bookId;
    std::string tableName;
    std::string rowId;
    SyncOp op = SyncOp::Insert;
    // The changed columns (an object) for insert and update; ignored for delete, whose
    // payload is always the JSON text null. `id`, `name_norm` and `description_norm` are
    // never part of a payload and are left out if present.
    std::optional<Json> fields;
};

// Field-clock rows per multi-row upsert, event rows per multi-row insert.
inline constexpr std::size_t kChangeLogChunkRows = 200;

// Appends the event and raises the field clocks of its payload keys (a local write
// always sets them, whatever they held); the event and its clocks commit together. The
// seq is allocated inside the inserting statement, never read first, so writes that
// interleave cannot share a seq. Returns the new seq (≥ 1). The caller's row write is a
// statement of its own before this; callers that need the row and its event atomic put
// the row and syncEventStatements into one batch instead.
std::int64_t recordSyncEvent(const Db& db, const SyncEventInput& event, const WriteContext& ctx);

// The same event as statements for a caller's atomic batch (the seq is still allocated
// inside the statement, so several of these in one batch number consecutively).
StatementList syncEventStatements(const Db& db, const SyncEventInput& event,
                                  const WriteContext& ctx);

// max(seq) + 1 of the book, 1 for an empty log. For display and checks only: writers
// never use it to number an event.
std::int64_t nextSyncSeq(const Db& db, const std::string& bookId);

struct BulkSyncEvent {
    std::string tableName;
    std::string rowId;
    SyncOp op = SyncOp::Insert;
    std::optional<Json> fields;
};

// Many events of one book under one context, as statements: events in chunks of 200
// rows, each chunk numbering itself from the book's max(seq) at that moment, then the
// field clocks of the non-delete events in chunks of 200.
StatementList syncEventsBulkStatements(const Db& db, const std::string& bookId,
                                       const std::vector<BulkSyncEvent>& events,
                                       const WriteContext& ctx);

// Runs syncEventsBulkStatements as one atomic batch: the events get consecutive seqs,
// no other write can take one in between, and a failure appends nothing.
void appendSyncEventsBulk(const Db& db, const std::string& bookId,
                          const std::vector<BulkSyncEvent>& events, const WriteContext& ctx);

}  // namespace zorvik::db
