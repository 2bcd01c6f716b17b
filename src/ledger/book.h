// Books: the separate accounting spaces of a user — the book row with its business
// passport, its lifecycle (active, archived, deleted), the current-book choice and the
// local membership rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "db/query.h"
#include "db/write_context.h"

namespace zorvik::ledger {

ZORVIK_DEFINE_ERROR(BookNotFoundError, Error);
ZORVIK_DEFINE_ERROR(BookNotArchivedError, Error);
ZORVIK_DEFINE_ERROR(BookValidationError, Error);
ZORVIK_DEFINE_ERROR(MembershipNotFoundError, Error);

// The setting that names the book the screens open.
inline constexpr std::string_view kCurrentBookSetting = "current_book_id";

struct Book {
    std::string id;
    std::string name;
    std::string kind;  // as stored; read it through bookKindOf
    std::string defaultCurrency;
    std::optional<std::string> icon;
    std::optional<std::string> color;
    std::optional<std::int64_t> archivedAt;
    std::optional<std::string> legalName;
    std::optional<std::string> inn;
    std::optional<std::string> ogrn;
    std::optional<std::string> kpp;
    std::optional<std::string> taxRegime;
    bool vatEnabled = false;
    std::optional<std::string> bankBik;
    std::optional<std::string> bankAccount;
    std::optional<std::string> mainAccountId;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;

    bool isArchived() const { return archivedAt.has_value(); }
};

// "business" for "business"; every other stored kind ("family" included) reads as
// "personal".
std::string bookKindOf(std::string_view kind);

// The book unless it is deleted (archived books are returned).
std::optional<Book> getBook(const db::Db& db, const std::string& id);
// Like getBook, but a missing or deleted book raises BookNotFoundError.
Book requireBook(const db::Db& db, const std::string& id);
// Neither archived nor deleted, in storage (creation) order.
std::vector<Book> listActiveBooks(const db::Db& db);
// Archived and not deleted, in storage order.
std::vector<Book> listArchivedBooks(const db::Db& db);

std::optional<std::string> getCurrentBookId(const db::Db& db);
void setCurrentBookId(const db::Db& db, const std::string& bookId);

// The book the screens open: the `current_book_id` book when it exists and is not
// archived, else the first active book; nothing when there is no active book.
std::optional<std::string> chooseCurrentBookId(const db::Db& db);

}  // namespace zorvik::ledger
