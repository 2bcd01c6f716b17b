// Books: the separate accounting spaces of a user — the book row, its lifecycle (active,
// archived, deleted with everything it holds), the current-book choice with the starter
// book, the books screen's figures and the local membership rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"

namespace zorvik::ledger {

ZORVIK_DEFINE_ERROR(BookNotFoundError, Error);
ZORVIK_DEFINE_ERROR(BookNotArchivedError, Error);
// A name or kind the book operations refuse; the message is the form's own text.
ZORVIK_DEFINE_ERROR(BookValidationError, Error);
// The screen's guard: the current book is the only active one.
ZORVIK_DEFINE_ERROR(LastActiveBookError, Error);
ZORVIK_DEFINE_ERROR(MembershipNotFoundError, Error);
ZORVIK_DEFINE_ERROR(MembershipValidationError, Error);

// The setting that names the book the screens open.
inline constexpr std::string_view kCurrentBookSetting = "current_book_id";
// The name of a book still being fetched from the cloud: the screens show a spinner.
inline constexpr std::string_view kPlaceholderBookName = "Загружаем…";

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
    bool isBusiness() const { return kind == "business"; }
    bool isPlaceholder() const { return name == kPlaceholderBookName; }
};

// The record under the database column names (what `--json` prints).
Json bookToJson(const Book& book);

// "business" for "business"; every other stored kind ("family" included) reads as
// "personal".
std::string bookKindOf(std::string_view kind);

// ---- reads

// The book unless it is deleted (archived books are returned).
std::optional<Book> getBook(const db::Db& db, const std::string& id);
// Like getBook, but a missing or deleted book raises BookNotFoundError.
Book requireBook(const db::Db& db, const std::string& id);
// Neither archived nor deleted, in storage (creation) order.
std::vector<Book> listActiveBooks(const db::Db& db);
// Archived and not deleted, in storage order.
std::vector<Book> listArchivedBooks(const db::Db& db);

// ---- writes

struct NewBook {
    std::string name;               // stored trimmed; must not be empty
    std::string kind = "personal";  // "personal" or "business" ("family" is stored as personal)
    std::string defaultCurrency = "RUB";
    std::optional<std::string> icon;
    std::optional<std::string> color;
};

// Inserts a book with an empty passport and its insert event (every column but `id`).
Book createBook(const db::Db& db, const db::WriteContext& ctx, const NewBook& input);
// The same as statements for a caller's batch; `out` receives the new row.
db::StatementList createBookStatements(const db::Db& db, const db::WriteContext& ctx,
                                       const NewBook& input, Book* out = nullptr);

// createBook and the language's default category set for the kind, in one atomic batch.
Book createBookWithDefaultCategories(const db::Db& db, const db::WriteContext& ctx,
                                     const NewBook& input, std::string_view language);

// Absent members keep their value; `icon` and `color` may be set to null.
struct BookPatch {
    std::optional<std::string> name;
    std::optional<std::string> defaultCurrency;
    std::optional<std::optional<std::string>> icon;
    std::optional<std::optional<std::string>> color;
};

// Writes name, default currency, icon and colour with one update event carrying those
// four and the write-context columns. Returns the updated row.
Book updateBook(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                const BookPatch& patch);

// Sets `archived_at` (update event) and pauses the book's synchronisation; false, and
// nothing written, when the book is already archived.
bool archiveBook(const db::Db& db, const db::WriteContext& ctx, const std::string& id);
// Clears `archived_at` (update event) and pauses synchronisation; false for an active book.
bool unarchiveBook(const db::Db& db, const db::WriteContext& ctx, const std::string& id);

// What deleteBook removed: table name → rows, in the order they went.
using BookDeletion = std::vector<std::pair<std::string, std::int64_t>>;

// Soft-deletes an archived book and everything it holds, leaves before parents, each
// row with its delete event, in one atomic batch: the links of the transfers between
// this book and others (their legs in the other books stay there as plain incomes and
// expenses, listed in `keptInOtherBooks`; no other book's balance changes), attachments, tags and
// splits of its operations, plan links, import records, transfer links, operations, recurring
// series, import batches, budget bindings, budgets, cashback rules, tags, categories (children
// first), counterparties, accounts, account groups, memberships and the book row.
BookDeletion deleteBook(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                        std::vector<std::string>* keptInOtherBooks = nullptr);

// ---- current book

std::optional<std::string> getCurrentBookId(const db::Db& db);
void setCurrentBookId(const db::Db& db, const std::string& bookId);

// The book the screens open: the `current_book_id` book when it exists and is not
// archived, else the first active book; nothing when there is no active book.
std::optional<std::string> chooseCurrentBookId(const db::Db& db);

struct StartupBook {
    std::string bookId;
    bool createdStarterBook = false;
};

// The start-up choice. Nothing when there is no active book and no `current_book_id`
// (the program runs onboarding). Otherwise the seed currencies are ensured; with no
// active book a personal starter book is created with the language's default categories
// ("Личная книга" / "Personal book", RUB, icon "wallet", colour "#7e9b59") and, while it
// has no account, one card account ("Карта" / "Card", RUB); categories whose icon or
// colour is not a registry key get guessed ones; the current book wins when it exists
// and is not archived. The choice is stored as `current_book_id`.
std::optional<StartupBook> chooseStartupBook(const db::Db& db, const db::WriteContext& ctx,
                                             std::string_view language);

// ---- the books screen

// The new-book dialog's whole write: a name, a kind and a currency.
struct BookSetup {
    std::string name;
    std::string kind = "personal";
    std::string currency = "RUB";
    std::string language = "ru";  // of the default categories and the first account's name
    bool firstAccount = true;     // the dialog adds one card account; the CLI does not
};

struct CreatedBook {
    Book book;
    std::optional<std::string> accountId;  // the first account
};

// Validates the name ("Введите название книги"), then in one atomic batch: the book with
// icon "wallet" (business) or "home" (personal), the default categories, for a business
// book the passport with regime "usn_income" and VAT off, and (unless turned off) one
// card account in the book's currency ("Карта" / "Card"). The new book becomes the
// current book.
CreatedBook createBookFromSetup(const db::Db& db, const db::WriteContext& ctx,
                                const BookSetup& setup);

// Archives from the current-book drawer: refuses the current book when it is the only
// active one (LastActiveBookError, "Нельзя архивировать последнюю активную книгу."),
// and when it archives the current book, makes the first other active book current
// first; the last active book is counted again inside the write, so two programs
// archiving the last two books at once cannot both succeed. Returns whether anything was
// archived.
bool archiveBookKeepingCurrent(const db::Db& db, const db::WriteContext& ctx,
                               const std::string& id);

struct BookFigures {
    std::int64_t accountCount = 0;       // non-archived accounts
    std::int64_t totalBalanceMinor = 0;  // their balances added unconverted
    std::int64_t operationCount = 0;     // completed live operations
};

// The figures of a book's tile (labelled with the book's default-currency symbol).
BookFigures bookFigures(const db::Db& db, const std::string& bookId);

// ---- memberships

struct Membership {
    std::string id;
    std::string bookId;
    std::string memberId;
    std::string role;  // "owner", "editor", "viewer"
    std::int64_t joinedAt = 0;
    std::optional<std::string> memberHintDisplayName;
    std::optional<std::string> memberHintEmail;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
};

Json membershipToJson(const Membership& membership);

struct MemberHints {
    std::optional<std::string> displayName;
    std::optional<std::string> email;
};

// Live memberships of a book, by joining time.
std::vector<Membership> listMemberships(const db::Db& db, const std::string& bookId);

// Inserts a membership (hints trimmed, empty as null; `joinedAt` defaults to now) with
// its insert event.
Membership addMembership(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
                         const std::string& memberId, const std::string& role,
                         std::optional<std::int64_t> joinedAt = std::nullopt,
                         const MemberHints& hints = {});

// Soft-deletes with a delete event; an id that does not exist (or is deleted) is a no-op.
void removeMembership(const db::Db& db, const db::WriteContext& ctx, const std::string& id);

// Writes the role when it differs ("book_membership {id} не найден" for an unknown id).
void setMembershipRole(const db::Db& db, const db::WriteContext& ctx, const std::string& id,
                       const std::string& role);

struct SelfMembership {
    std::string currentMemberId;
    std::string role = "editor";  // for a new row
    std::optional<std::string> displayName;
    std::optional<std::string> email;
    bool createIfMissing = true;
};

// Creates the member's row in the book when missing (unless `createIfMissing` is false),
// else refreshes the given hints that differ. Returns the live row, if any.
std::optional<Membership> ensureSelfMembership(const db::Db& db, const db::WriteContext& ctx,
                                               const std::string& bookId,
                                               const SelfMembership& input);

enum class MemberHintField { DisplayName, Email };

// Writes the hint on every live row of the member whose value differs, one update event
// per row under its own book. Returns the number of rows written.
int updateMemberHints(const db::Db& db, const db::WriteContext& ctx, const std::string& memberId,
                      MemberHintField field, const std::optional<std::string>& value);

}  // namespace zorvik::ledger
