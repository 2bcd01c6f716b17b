// Tags: free labels of a book with a colour, unique by name ignoring case among the
// book's live tags. Synchronisation and snapshots carry them; this release has no screen
// for them, so the writes here serve the command line and later screens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace zorvik::db {
class Db;
struct WriteContext;
}  // namespace zorvik::db

namespace zorvik::ledger {

ZORVIK_DEFINE_ERROR(TagNotFoundError, Error);
ZORVIK_DEFINE_ERROR(TagNameRequiredError, Error);
ZORVIK_DEFINE_ERROR(TagNameTakenError, Error);

struct Tag {
    std::string id;
    std::string bookId;
    std::string name;
    std::optional<std::string> color;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
};

// The record under the database column names.
Json tagToJson(const Tag& tag);

struct NewTag {
    std::string bookId;
    std::string name;                  // stored trimmed
    std::optional<std::string> color;  // a palette id, or null
};

// Inserts with a new id and its insert event, in one atomic batch.
Tag createTag(const db::Db& db, const db::WriteContext& ctx, const NewTag& input);

struct TagPatch {
    std::optional<std::string> name;
    std::optional<std::optional<std::string>> color;
};

// Writes name and colour of a live tag of this book, with one update event carrying both.
Tag updateTag(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
              const std::string& id, const TagPatch& patch);

// Soft-deletes the tag together with its live links to operations and budgets, each with
// its delete event, in one atomic batch. A tag the book does not hold live is a no-op.
void softDeleteTag(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
                   const std::string& id);

// The live tag, else TagNotFoundError.
Tag getTag(const db::Db& db, const std::string& bookId, const std::string& id);

// Live tags of a book by name in Russian collation.
std::vector<Tag> listTags(const db::Db& db, const std::string& bookId);

}  // namespace zorvik::ledger
