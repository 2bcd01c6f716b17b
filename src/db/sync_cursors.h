// Per-book sync bookkeeping kept in the settings store: the push cursor (highest local
// seq pushed), the pull cursor (how far the cloud history is applied) and the time of
// the last successful sync.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"
#include "db/query.h"

namespace zorvik::db {

inline constexpr const char* kCloudProviderId = "zorvik-cloud";

std::string pushCursorKey(const std::string& bookId, const std::string& providerId);
std::string pullCursorKey(const std::string& bookId, const std::string& providerId);
std::string lastSyncAtKey(const std::string& bookId);

struct FailStreak {
    std::int64_t seq = 0;
    std::int64_t count = 0;
    bool operator==(const FailStreak&) const = default;
};

struct PullCursor {
    std::optional<std::string> manifestId;
    std::int64_t appliedSeq = 0;
    std::optional<std::int64_t> lastPullAt;
    std::optional<std::string> lastError;
    std::optional<FailStreak> failStreak;
    std::optional<std::string> manifestEtag;

    bool operator==(const PullCursor&) const = default;

    // Fields in this order: manifestId, appliedSeq, lastPullAt, lastError, failStreak,
    // manifestEtag.
    Json toJson() const;
    // A text that does not parse, or a field of the wrong type, gives the default
    // record: a full re-pull is safe (applying is idempotent), a misread position is not.
    static PullCursor fromJsonText(std::string_view text);
};

// 0 when absent or not a non-negative decimal.
std::int64_t getLastPushedSeq(const Db& db, const std::string& bookId,
                              const std::string& providerId);
void setLastPushedSeq(const Db& db, const std::string& bookId, const std::string& providerId,
                      std::int64_t seq);

PullCursor getPullCursor(const Db& db, const std::string& bookId, const std::string& providerId);
void setPullCursor(const Db& db, const std::string& bookId, const std::string& providerId,
                   const PullCursor& cursor);

// Nothing when absent or not numeric.
std::optional<std::int64_t> getLastSyncAt(const Db& db, const std::string& bookId);
void setLastSyncAt(const Db& db, const std::string& bookId, std::int64_t at);

// True when the book's log holds an event above its push cursor.
bool hasPendingPushEvents(const Db& db, const std::string& bookId, const std::string& providerId);

// Forgets every push and pull cursor of the book, so its next sync starts from scratch.
void clearSyncCursors(const Db& db, const std::string& bookId);

}  // namespace zorvik::db
