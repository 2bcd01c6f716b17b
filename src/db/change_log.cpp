#include "db/change_log.h"

#include <algorithm>

#include <fmt/format.h>

namespace zorvik::db {
namespace {

constexpr const char* kEventColumns =
    "id, book_id, seq, table_name, row_id, op, payload, hlc, device_id, actor_member_id, "
    "created_at";

host::SqlValue optText(const std::optional<std::string>& v) {
    if (!v)
        return host::SqlNull{};
    return *v;
}

bool isPayloadKey(const std::string& key) {
    // The row id travels as `row_id`; the *_norm columns are rebuilt by triggers on
    // every device, so neither is ever a payload field nor has a field clock.
    return key != "id" && key != "name_norm" && key != "description_norm";
}

// The fields that become the payload: null for a delete or when none are given.
std::optional<Json> payloadFields(std::string_view caller, SyncOp op,
                                  const std::optional<Json>& fields) {
    if (op == SyncOp::Delete || !fields || fields->is_null()) {
        return std::nullopt;
    }
    if (!fields->is_object()) {
        throw SyncEventError(std::string(caller) + ": fields must be a JSON object");
    }
    Json out = Json::object();
    for (const auto& item : fields->items()) {
        if (isPayloadKey(item.key())) {
            out[item.key()] = item.value();
        }
    }
    return out;
}

std::string payloadText(const std::optional<Json>& payload) {
    return payload ? payload->dump() : "null";
}

struct ClockRow {
    const std::string* tableName;
    const std::string* rowId;
    std::string fieldName;
};

void appendFieldClockStatements(StatementList& out, const std::vector<ClockRow>& rows,
                                const WriteContext& ctx) {
    for (std::size_t start = 0; start < rows.size(); start += kChangeLogChunkRows) {
        std::size_t n = std::min(kChangeLogChunkRows, rows.size() - start);
        SqlStatement s;
        s.sql = "INSERT INTO field_clock (table_name, row_id, field_name, hlc, device_id) VALUES " +
                placeholderRows(n, 5) +
                " ON CONFLICT(table_name, row_id, field_name) DO UPDATE SET hlc = excluded.hlc, "
                "device_id = excluded.device_id";
        s.params.reserve(n * 5);
        for (std::size_t i = start; i < start + n; ++i) {
            s.params.emplace_back(*rows[i].tableName);
            s.params.emplace_back(*rows[i].rowId);
            s.params.emplace_back(rows[i].fieldName);
            s.params.emplace_back(ctx.hlc);
            s.params.emplace_back(ctx.deviceId);
        }
        out.push_back(std::move(s));
    }
}

void appendFieldClocksOf(std::vector<ClockRow>& rows, const std::string& tableName,
                         const std::string& rowId, const Json& fields) {
    for (const auto& item : fields.items()) {
        rows.push_back({&tableName, &rowId, item.key()});
    }
}

// The seq is the book's current maximum + 1, computed by a subquery of the inserting
// statement itself, so no other write can take it in between. A single VALUES row (rather
// than INSERT … SELECT from the same table) spares SQLite a temporary table per event.
SqlStatement eventInsert(const std::string& eventId, const SyncEventInput& e,
                         const WriteContext& ctx, std::string payload) {
    SqlStatement s;
    s.sql = fmt::format(
        "INSERT INTO sync_event ({}) VALUES (?, ?, "
        "(SELECT coalesce(max(seq), 0) + 1 FROM sync_event WHERE book_id = ?), "
        "?, ?, ?, ?, ?, ?, ?, ?)",
        kEventColumns);
    s.params = {eventId,
                e.bookId,
                e.bookId,
                e.tableName,
                e.rowId,
                std::string(syncOpName(e.op)),
                std::move(payload),
                ctx.hlc,
                ctx.deviceId,
                optText(ctx.actorMemberId),
                ctx.now};
    return s;
}

StatementList syncEventStatements(const std::string& eventId, const SyncEventInput& event,
                                  const WriteContext& ctx, std::string_view caller) {
    auto payload = payloadFields(caller, event.op, event.fields);
    StatementList out;
    out.push_back(eventInsert(eventId, event, ctx, payloadText(payload)));
    if (payload) {
        std::vector<ClockRow> rows;
        appendFieldClocksOf(rows, event.tableName, event.rowId, *payload);
        appendFieldClockStatements(out, rows, ctx);
    }
    return out;
}

}  // namespace

std::string_view syncOpName(SyncOp op) {
    switch (op) {
        case SyncOp::Insert:
            return "insert";
        case SyncOp::Update:
            return "update";
        case SyncOp::Delete:
            return "delete";
    }
    return "insert";
}

SyncOp parseSyncOp(std::string_view name) {
    if (name == "insert")
        return SyncOp::Insert;
    if (name == "update")
        return SyncOp::Update;
    if (name == "delete")
        return SyncOp::Delete;
    throw SyncEventError("unknown change-log op: " + std::string(name));
}

std::int64_t recordSyncEvent(const Db& db, const SyncEventInput& event, const WriteContext& ctx) {
    std::string eventId = db.newId();
    // The event and its field clocks commit together: one write transaction instead of
    // two, and never an event whose clocks are missing.
    db.batch(syncEventStatements(eventId, event, ctx, "recordSyncEvent"));
    // The seq was fixed inside the insert; reading it back by the event's own id cannot
    // see another write's number. (INSERT … RETURNING would need no read, but SQLite
    // builds a temporary table for every RETURNING statement, which cost more than the
    // whole event write.)
    std::optional<std::int64_t> seq;
    if (auto row = db.get("SELECT seq FROM sync_event WHERE id = ?", {eventId})) {
        if (const auto* v = std::get_if<std::int64_t>(&row->front())) {
            seq = *v;
        }
    }
    if (!seq || *seq < 1) {
        throw SyncEventError(
            fmt::format("recordSyncEvent: INSERT…RETURNING не вернул seq (book={}, table={})",
                        event.bookId, event.tableName));
    }
    return *seq;
}

StatementList syncEventStatements(const Db& db, const SyncEventInput& event,
                                  const WriteContext& ctx) {
    return syncEventStatements(db.newId(), event, ctx, "syncEventStatements");
}

std::int64_t nextSyncSeq(const Db& db, const std::string& bookId) {
    auto row =
        db.get("SELECT coalesce(max(seq), 0) + 1 FROM sync_event WHERE book_id = ?", {bookId});
    return row ? host::asInt(row->at(0)) : 1;
}

StatementList syncEventsBulkStatements(const Db& db, const std::string& bookId,
                                       const std::vector<BulkSyncEvent>& events,
                                       const WriteContext& ctx) {
    StatementList out;
    std::vector<std::optional<Json>> payloads;
    payloads.reserve(events.size());
    for (const auto& e : events) {
        payloads.push_back(payloadFields("appendSyncEventsBulk", e.op, e.fields));
    }
    for (std::size_t start = 0; start < events.size(); start += kChangeLogChunkRows) {
        std::size_t n = std::min(kChangeLogChunkRows, events.size() - start);
        // The base is read by the statement itself, in the same step as the insert: the
        // rows of the VALUES list are numbered base + 1 … base + n.
        SqlStatement s;
        s.sql = fmt::format(
            "INSERT INTO sync_event ({}) "
            "SELECT v.column1, ?, b.base + v.column2, v.column3, v.column4, v.column5, v.column6, "
            "?, ?, ?, ? "
            "FROM (SELECT coalesce(max(seq), 0) AS base FROM sync_event WHERE book_id = ?) AS b, "
            "(VALUES {}) AS v ORDER BY v.column2",
            kEventColumns, placeholderRows(n, 6));
        s.params = {bookId, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), ctx.now, bookId};
        s.params.reserve(6 + n * 6);
        for (std::size_t i = start; i < start + n; ++i) {
            const auto& e = events[i];
            s.params.emplace_back(db.newId());
            s.params.emplace_back(static_cast<std::int64_t>(i - start + 1));
            s.params.emplace_back(e.tableName);
            s.params.emplace_back(e.rowId);
            s.params.emplace_back(std::string(syncOpName(e.op)));
            s.params.emplace_back(payloadText(payloads[i]));
        }
        out.push_back(std::move(s));
    }
    std::vector<ClockRow> clockRows;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (payloads[i]) {
            appendFieldClocksOf(clockRows, events[i].tableName, events[i].rowId, *payloads[i]);
        }
    }
    appendFieldClockStatements(out, clockRows, ctx);
    return out;
}

void appendSyncEventsBulk(const Db& db, const std::string& bookId,
                          const std::vector<BulkSyncEvent>& events, const WriteContext& ctx) {
    db.batch(syncEventsBulkStatements(db, bookId, events, ctx));
}

}  // namespace zorvik::db
