// The sync engine's view of one book's local change log and bookkeeping: pending
// events, cursors, remote-device watermarks, known rows and stored field clocks. The
// sync layer extends it with applying remote changes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/query.h"
#include "db/sync_cursors.h"

namespace zorvik::db {

struct PendingEvent {
    std::string id;
    std::int64_t seq = 0;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
    std::string op;
    std::string tableName;
    std::string rowId;
    Json payload;  // the changed fields, or null for a delete
};

using RowIdsByTable = std::map<std::string, std::set<std::string>>;

class LocalSyncStore {
  public:
    LocalSyncStore(Db db, std::string bookId);
    virtual ~LocalSyncStore() = default;

    const std::string& bookId() const { return bookId_; }
    const Db& db() const { return db_; }

    // Every event of the book with seq > afterSeq, ascending; no limit.
    std::vector<PendingEvent> listPendingEvents(std::int64_t afterSeq) const;

    std::int64_t getLastPushedSeq(const std::string& providerId) const;
    void setLastPushedSeq(const std::string& providerId, std::int64_t seq) const;
    // The smallest seq of the book's own insert event, or nothing.
    std::optional<std::int64_t> getBookInsertEventSeq() const;

    PullCursor getPullCursor(const std::string& providerId) const;
    void setPullCursor(const std::string& providerId, const PullCursor& cursor) const;

    // Moves the (book, remote device) watermark to `seq`, creating the row if needed.
    void upsertRemoteDeviceSeen(const std::string& remoteDeviceId, std::int64_t seq) const;

    // Every id of each table (all books, deleted rows included); a table that is not
    // synchronised maps to an empty set.
    RowIdsByTable getKnownRowIds(const std::vector<std::string>& tables) const;
    // Of the requested ids, those present (any book, deleted or not). Tables with an empty
    // request, no hit, or that are not synchronised are left out.
    RowIdsByTable getExistingRowIds(const RowIdsByTable& request) const;
    // "{table}:{row_id}:{field}" → stored clock, for every field clock of those rows.
    std::map<std::string, std::string> getFieldClocksForRows(const RowIdsByTable& rows) const;

    bool hasPendingPushEvents(const std::string& providerId) const;
    void clearSyncCursors() const;

    std::optional<std::int64_t> getLastSyncAt() const;
    void setLastSyncAt(std::int64_t at) const;

  private:
    Db db_;
    std::string bookId_;
};

}  // namespace zorvik::db
