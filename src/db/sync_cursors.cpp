/*
 * Reads and writes a book's sync bookkeeping as text values in the settings store, under keys
 * built from the book id and, for push and pull, the provider id. The push cursor and the
 * last-sync time are stored as decimal text and read back through a strict parser that gives
 * nothing for any malformed value. The pull cursor is stored as a JSON object whose reader falls
 * back to the default record on any malformed field.
 */
#include "db/sync_cursors.h"

#include <charconv>

#include "db/settings.h"

namespace zorvik::db {
namespace {

// Accepts only a whole decimal with no sign, spaces or trailing text. "42" gives 42, while "-1",
// "+5", " 7", "12x" and values beyond the int64 range give nothing, as does an absent or empty
// setting.
std::optional<std::int64_t> parseNonNegative(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

Json optJson(const std::optional<std::string>& v) {
    return v ? Json(*v) : Json(nullptr);
}
Json optJson(const std::optional<std::int64_t>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Thrown by the readers below on a field of the wrong type and caught only in fromJsonText, which
// turns it into the default cursor.
struct BadCursor {};

// A missing key and an explicit null both read as absent; any other non-string value is rejected.
std::optional<std::string> readOptString(const Json& doc, const char* key) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw BadCursor{};
    return it->get<std::string>();
}

// Only a JSON integer passes; 3.0, "3" or true are rejected rather than converted.
std::optional<std::int64_t> readOptInt(const Json& doc, const char* key) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        throw BadCursor{};
    return it->get<std::int64_t>();
}

}  // namespace

// For book "b1" and provider "zorvik-cloud" this gives "sync.push_cursor.b1.zorvik-cloud".
std::string pushCursorKey(const std::string& bookId, const std::string& providerId) {
    return "sync.push_cursor." + bookId + "." + providerId;
}

std::string pullCursorKey(const std::string& bookId, const std::string& providerId) {
    return "sync.pull_cursor." + bookId + "." + providerId;
}

std::string lastSyncAtKey(const std::string& bookId) {
    return "sync.last_at." + bookId;
}

// Absent optionals are written as explicit nulls, so every key is present in the stored text.
Json PullCursor::toJson() const {
    Json doc = Json::object();
    doc["manifestId"] = optJson(manifestId);
    doc["appliedSeq"] = appliedSeq;
    doc["lastPullAt"] = optJson(lastPullAt);
    doc["lastError"] = optJson(lastError);
    if (failStreak) {
        Json streak = Json::object();
        streak["seq"] = failStreak->seq;
        streak["count"] = failStreak->count;
        doc["failStreak"] = std::move(streak);
    } else {
        doc["failStreak"] = nullptr;
    }
    doc["manifestEtag"] = optJson(manifestEtag);
    return doc;
}

PullCursor PullCursor::fromJsonText(std::string_view text) {
    // With exceptions turned off, malformed text gives a discarded value instead of throwing.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return {};
    }
    try {
        PullCursor c;
        c.manifestId = readOptString(doc, "manifestId");
        // A missing appliedSeq reads as 0, the start of the history; a negative one voids the
        // whole record.
        c.appliedSeq = readOptInt(doc, "appliedSeq").value_or(0);
        if (c.appliedSeq < 0)
            throw BadCursor{};
        c.lastPullAt = readOptInt(doc, "lastPullAt");
        c.lastError = readOptString(doc, "lastError");
        if (auto it = doc.find("failStreak"); it != doc.end() && !it->is_null()) {
            if (!it->is_object())
                throw BadCursor{};
            auto seq = readOptInt(*it, "seq");
            auto count = readOptInt(*it, "count");
            // A streak object that lacks either seq or count is rejected as a whole.
            if (!seq || !count)
                throw BadCursor{};
            c.failStreak = FailStreak{*seq, *count};
        }
        c.manifestEtag = readOptString(doc, "manifestEtag");
        return c;
    } catch (const BadCursor&) {
        return {};
    }
}

std::int64_t getLastPushedSeq(const Db& db, const std::string& bookId,
                              const std::string& providerId) {
    // A missing or malformed push cursor reads as 0, so every logged event of the book counts as
    // unpushed.
    return parseNonNegative(getSetting(db, pushCursorKey(bookId, providerId))).value_or(0);
}

void setLastPushedSeq(const Db& db, const std::string& bookId, const std::string& providerId,
                      std::int64_t seq) {
    setSetting(db, pushCursorKey(bookId, providerId), std::to_string(seq));
}

PullCursor getPullCursor(const Db& db, const std::string& bookId, const std::string& providerId) {
    auto text = getSetting(db, pullCursorKey(bookId, providerId));
    return text ? PullCursor::fromJsonText(*text) : PullCursor{};
}

void setPullCursor(const Db& db, const std::string& bookId, const std::string& providerId,
                   const PullCursor& cursor) {
    setSetting(db, pullCursorKey(bookId, providerId), cursor.toJson().dump());
}

std::optional<std::int64_t> getLastSyncAt(const Db& db, const std::string& bookId) {
    return parseNonNegative(getSetting(db, lastSyncAtKey(bookId)));
}

void setLastSyncAt(const Db& db, const std::string& bookId, std::int64_t at) {
    setSetting(db, lastSyncAtKey(bookId), std::to_string(at));
}

bool hasPendingPushEvents(const Db& db, const std::string& bookId, const std::string& providerId) {
    std::int64_t pushed = getLastPushedSeq(db, bookId, providerId);
    // Only events strictly above the push cursor are pending: with a cursor of 5, an event with
    // seq 6 makes this true and one with seq 5 does not. An absent row is read as false.
    auto row = db.get("SELECT EXISTS(SELECT 1 FROM sync_event WHERE book_id = ? AND seq > ?)",
                      {bookId, pushed});
    return row && host::asInt(row->at(0)) != 0;
}

void clearSyncCursors(const Db& db, const std::string& bookId) {
    // The two prefixes cover the push and pull cursors of every provider of the book, and both
    // removals go in one batch. The last-sync time is kept.
    db.batch({removeSettingsWithPrefixStatement("sync.push_cursor." + bookId),
              removeSettingsWithPrefixStatement("sync.pull_cursor." + bookId)});
}

}  // namespace zorvik::db
