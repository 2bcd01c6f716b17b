/*
 * Implements the store over one Db handle and one book id, both fixed at construction. Event,
 * watermark and book-insert queries filter on that book id; the row-id lookups read whole tables.
 * Pending events are read straight from sync_event, and each payload is parsed as JSON. Cursor,
 * last-pushed and last-sync bookkeeping is passed to free functions of the db namespace with the
 * same handle and book id. Lookups over many row ids go through forEachChunk, so each query binds
 * at most kIdsPerQuery ids.
 */
#include "db/local_sync_store.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/synced_tables.h"

namespace zorvik::db {
namespace {

// Ids per IN (…) list; far below SQLite's parameter limit.
constexpr std::size_t kIdsPerQuery = 500;

// Calls body with successive batches of at most kIdsPerQuery ids, in the set's sorted order. For
// example, 1,201 ids give calls of 500, 500 and 201. An empty set makes no call at all.
template <typename F>
void forEachChunk(const std::set<std::string>& ids, F&& body) {
    host::SqlValues chunk;
    chunk.reserve(std::min(ids.size(), kIdsPerQuery));
    for (const auto& id : ids) {
        chunk.emplace_back(id);
        if (chunk.size() == kIdsPerQuery) {
            body(chunk);
            // clear() keeps the reserved capacity, so the same buffer is reused for the next
            // batch.
            chunk.clear();
        }
    }
    // Sends the last partial batch. It is skipped when the id count is an exact multiple of the
    // batch size, since the loop has already flushed everything.
    if (!chunk.empty()) {
        body(chunk);
    }
}

}  // namespace

LocalSyncStore::LocalSyncStore(Db db, std::string bookId)
    : db_(std::move(db)), bookId_(std::move(bookId)) {}

std::vector<PendingEvent> LocalSyncStore::listPendingEvents(std::int64_t afterSeq) const {
    auto rs = db_.all(
        "SELECT id, seq, hlc, device_id, actor_member_id, op, table_name, row_id, payload "
        "FROM sync_event WHERE book_id = ? AND seq > ? ORDER BY seq",
        {bookId_, afterSeq});
    std::vector<PendingEvent> events;
    events.reserve(rs.rows.size());
    for (const auto& row : rs.rows) {
        PendingEvent e;
        e.id = host::asText(row[0]);
        e.seq = host::asInt(row[1]);
        e.hlc = host::asText(row[2]);
        e.deviceId = host::asText(row[3]);
        e.actorMemberId = host::asOptText(row[4]);
        e.op = host::asText(row[5]);
        e.tableName = host::asText(row[6]);
        e.rowId = host::asText(row[7]);
        // Parses with exceptions off, so a malformed payload yields a discarded value instead of a
        // parser exception. The error below can then name the event id and seq.
        e.payload = Json::parse(host::asText(row[8]), nullptr, false);
        if (e.payload.is_discarded()) {
            throw Error(fmt::format("sync_event {} (seq {}): payload is not JSON", e.id, e.seq));
        }
        events.push_back(std::move(e));
    }
    return events;
}

std::int64_t LocalSyncStore::getLastPushedSeq(const std::string& providerId) const {
    return db::getLastPushedSeq(db_, bookId_, providerId);
}

void LocalSyncStore::setLastPushedSeq(const std::string& providerId, std::int64_t seq) const {
    db::setLastPushedSeq(db_, bookId_, providerId, seq);
}

std::optional<std::int64_t> LocalSyncStore::getBookInsertEventSeq() const {
    auto row = db_.get(
        "SELECT min(seq) FROM sync_event WHERE book_id = ? AND table_name = 'book' AND op = "
        "'insert'",
        {bookId_});
    // An aggregate with no matching rows still yields one row holding NULL, and asOptInt is left
    // to map that value. The row check only covers an empty result.
    return row ? host::asOptInt(row->at(0)) : std::nullopt;
}

PullCursor LocalSyncStore::getPullCursor(const std::string& providerId) const {
    return db::getPullCursor(db_, bookId_, providerId);
}

void LocalSyncStore::setPullCursor(const std::string& providerId, const PullCursor& cursor) const {
    db::setPullCursor(db_, bookId_, providerId, cursor);
}

void LocalSyncStore::upsertRemoteDeviceSeen(const std::string& remoteDeviceId,
                                            std::int64_t seq) const {
    // Each call generates a fresh id. On a conflict with an existing (book, remote device) row,
    // only the seq and time are overwritten, so the stored id stays the first one. The seq is
    // assigned, not maxed, so a smaller seq moves the watermark back.
    db_.run(
        "INSERT INTO sync_cursor (id, book_id, remote_device_id, last_seen_seq, last_seen_at) "
        "VALUES (?, ?, ?, ?, ?) ON CONFLICT(book_id, remote_device_id) DO UPDATE SET "
        "last_seen_seq = excluded.last_seen_seq, last_seen_at = excluded.last_seen_at",
        {db_.newId(), bookId_, remoteDeviceId, seq, db_.now()});
}

RowIdsByTable LocalSyncStore::getKnownRowIds(const std::vector<std::string>& tables) const {
    RowIdsByTable out;
    for (const auto& table : tables) {
        // operator[] creates the entry before the synced check, which is how a table that is not
        // synchronised still appears, with an empty set.
        auto& ids = out[table];
        if (!isSyncedTable(table)) {
            continue;
        }
        // Only a name accepted by isSyncedTable reaches this concatenation, and it is quoted as an
        // identifier. There is no book filter, so ids of every book are returned.
        auto rs = db_.all("SELECT id FROM " + quoteIdent(table));
        for (const auto& row : rs.rows) {
            ids.insert(host::asText(row[0]));
        }
    }
    return out;
}

RowIdsByTable LocalSyncStore::getExistingRowIds(const RowIdsByTable& request) const {
    RowIdsByTable out;
    for (const auto& [table, wanted] : request) {
        if (wanted.empty() || !isSyncedTable(table)) {
            continue;
        }
        std::set<std::string> found;
        // Ids are bound as parameters, at most 500 per query, and found merges the hits of all
        // batches.
        forEachChunk(wanted, [&](const host::SqlValues& chunk) {
            auto rs = db_.all("SELECT DISTINCT id FROM " + quoteIdent(table) + " WHERE id IN (" +
                                  placeholders(chunk.size()) + ")",
                              chunk);
            for (const auto& row : rs.rows) {
                found.insert(host::asText(row[0]));
            }
        });
        // A table with no hit is omitted rather than mapped to an empty set, unlike in
        // getKnownRowIds.
        if (!found.empty()) {
            out.emplace(table, std::move(found));
        }
    }
    return out;
}

std::map<std::string, std::string> LocalSyncStore::getFieldClocksForRows(
    const RowIdsByTable& rows) const {
    std::map<std::string, std::string> out;
    for (const auto& [table, ids] : rows) {
        if (ids.empty()) {
            continue;
        }
        forEachChunk(ids, [&](const host::SqlValues& chunk) {
            host::SqlValues params;
            params.reserve(chunk.size() + 1);
            // The table name is bound as the first parameter, ahead of the chunk's ids, so the
            // statement has chunk size plus one parameters. Because the name is a value and not an
            // identifier, no isSyncedTable check or quoting is needed.
            params.emplace_back(table);
            params.insert(params.end(), chunk.begin(), chunk.end());
            auto rs = db_.all(
                "SELECT row_id, field_name, hlc FROM field_clock WHERE table_name = ? AND row_id "
                "IN (" +
                    placeholders(chunk.size()) + ")",
                params);
            for (const auto& row : rs.rows) {
                // Keys join table, row id and field with ':'. For example, transaction, t1 and
                // amount_minor give "transaction:t1:amount_minor". emplace keeps the first clock
                // if a key repeats.
                out.emplace(table + ":" + host::asText(row[0]) + ":" + host::asText(row[1]),
                            host::asText(row[2]));
            }
        });
    }
    return out;
}

bool LocalSyncStore::hasPendingPushEvents(const std::string& providerId) const {
    return db::hasPendingPushEvents(db_, bookId_, providerId);
}

void LocalSyncStore::clearSyncCursors() const {
    db::clearSyncCursors(db_, bookId_);
}

std::optional<std::int64_t> LocalSyncStore::getLastSyncAt() const {
    return db::getLastSyncAt(db_, bookId_);
}

void LocalSyncStore::setLastSyncAt(std::int64_t at) const {
    db::setLastSyncAt(db_, bookId_, at);
}

}  // namespace zorvik::db
