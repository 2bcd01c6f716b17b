// Categories: each book's tree of income, expense, transfer and system categories — the
// record, its writes with their change-log events, deletion with the reassignment of
// operations, and the tree in the order the screens show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"

namespace zorvik::db {
struct WriteContext;
}  // namespace zorvik::db

namespace zorvik::ledger {

// The six failures of the category operations; messages are the texts the system shows.
ZORVIK_DEFINE_ERROR(CategoryNotFoundError, Error);
ZORVIK_DEFINE_ERROR(CategoryReassignRequiredError, Error);
ZORVIK_DEFINE_ERROR(CategoryReassignTargetNotFoundError, Error);
ZORVIK_DEFINE_ERROR(CategoryReassignKindMismatchError, Error);
ZORVIK_DEFINE_ERROR(InvalidIconKeyError, Error);
ZORVIK_DEFINE_ERROR(InvalidColorIdError, Error);
// A name that is empty once trimmed.
ZORVIK_DEFINE_ERROR(CategoryNameRequiredError, Error);
// A parent of another kind, or the category itself or one of its descendants: either
// would break the tree every screen draws.
ZORVIK_DEFINE_ERROR(InvalidCategoryParentError, Error);

enum class CategoryKind { Income, Expense, Transfer, System };

// The stored form: "income", "expense", "transfer", "system".
std::string_view categoryKindName(CategoryKind kind);
std::optional<CategoryKind> parseCategoryKind(std::string_view name);
// "Доход", "Расход", "Перевод"; a system category is labelled "Системная".
std::string_view categoryKindLabel(CategoryKind kind);
// Group titles of the categories screen: "Расходы", "Доходы", "Переводы", "Системные".
std::string_view categoryGroupTitle(CategoryKind kind);

struct Category {
    std::string id;
    std::string bookId;
    std::optional<std::string> parentId;
    std::string name;
    std::optional<std::string> nameNorm;
    CategoryKind kind = CategoryKind::Expense;
    std::optional<std::string> icon;
    std::optional<std::string> color;
    std::int64_t sortOrder = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
};

// The record under the database column names (what `--json` prints).
Json categoryToJson(const Category& category);

struct NewCategory {
    std::string bookId;
    std::string name;  // stored trimmed; must not be empty
    CategoryKind kind = CategoryKind::Expense;
    std::optional<std::string> parentId;  // a live category of the same book and kind
    std::optional<std::string> icon;      // a key of the icon registry, or null
    std::optional<std::string> color;     // a palette id, or null
    std::int64_t sortOrder = 0;
};

// Validates and inserts with a new id, with its insert event, in one atomic batch.
Category createCategory(const db::Db& db, const db::WriteContext& ctx, const NewCategory& input);

// The same write as statements for a caller's batch, without reading the database: the
// caller vouches for the parent (the default sets create parent and children together).
// Name, icon and colour are still validated. `out`, when given, receives the new row.
db::StatementList createCategoryStatements(const db::Db& db, const db::WriteContext& ctx,
                                           const NewCategory& input, Category* out = nullptr);

struct EnsuredCategory {
    std::string bookId;
    std::string id;
    std::string name;
    CategoryKind kind = CategoryKind::Expense;
    std::optional<std::string> icon;
    std::optional<std::string> color;
    std::int64_t sortOrder = 0;
};

// Inserts a top-level category under the given id unless the book already holds a row
// with that id (live or deleted). Icon and colour are taken as they come, since the
// values are another book's. True when a row was inserted.
bool ensureCategoryWithId(const db::Db& db, const db::WriteContext& ctx,
                          const EnsuredCategory& input);

// Absent members keep their value; `icon`, `color` and `parentId` may be set to null.
struct CategoryPatch {
    std::optional<std::string> name;
    std::optional<std::optional<std::string>> parentId;
    std::optional<std::optional<std::string>> icon;
    std::optional<std::optional<std::string>> color;
    std::optional<std::int64_t> sortOrder;
};

// Writes the five editable fields of a live category of this book (the kind never
// changes), with one update event carrying all five. Returns the updated row.
Category updateCategory(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
                        const std::string& id, const CategoryPatch& patch);

struct DeleteCategoryOptions {
    // Where the category's operations go; an empty string counts as none.
    std::optional<std::string> reassignTo;
};

// Moves the category's live operations (planned ones included) to the target and
// soft-deletes the category, all in one atomic batch. A category the book never held is
// a no-op. Sub-categories are left as they are.
void softDeleteCategory(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
                        const std::string& id, const DeleteCategoryOptions& options);

// The row of this book with this id, deleted or not.
std::optional<Category> findCategory(const db::Db& db, const std::string& bookId,
                                     const std::string& id);
// The live row, else CategoryNotFoundError.
Category getCategory(const db::Db& db, const std::string& bookId, const std::string& id);

// Live categories of a book, in creation order.
std::vector<Category> listCategories(const db::Db& db, const std::string& bookId);

// The root id followed by all its descendants' ids, breadth first; children in the
// order of `categories`.
std::vector<std::string> categoryWithDescendants(const std::string& rootId,
                                                 const std::vector<Category>& categories);

struct CategoryNode {
    Category category;
    std::vector<CategoryNode> children;
};

// The tree of the given categories, names sorted in Russian collation at every level. A
// category whose parent is not among them is a root. With `kind`, only that kind.
std::vector<CategoryNode> categoryTree(const std::vector<Category>& categories,
                                       std::optional<CategoryKind> kind = std::nullopt);

struct CategoryGroup {
    CategoryKind kind;
    std::vector<CategoryNode> roots;
};

// The groups of the categories screen: expense, income, transfer, and with
// `includeSystem` the system categories last.
std::vector<CategoryGroup> categoryGroups(const std::vector<Category>& categories,
                                          bool includeSystem = false);

// Why the editor's "Удалить" is disabled for this category, as the tooltip it shows;
// nothing when it may be deleted.
struct CategoryDeleteCheck {
    std::optional<std::string> blockedReason;
    // Live operations of the category, planned ones included (the delete refuses to
    // orphan those too): with none it is deleted at once, else a target is needed.
    std::int64_t liveOperations = 0;
    // The other live non-system categories of the same kind, by name in Russian
    // collation: the picker "Перенести операции в".
    std::vector<Category> reassignTargets;
};
CategoryDeleteCheck checkCategoryDelete(const db::Db& db, const std::string& bookId,
                                        const std::string& id);

// --- What the categories screen and the pickers show -----------------------------------

// Counts and signed sums (minor units, currencies added unconverted) of completed live
// operations.
struct CategoryFigures {
    std::int64_t count = 0;
    std::int64_t sumMinor = 0;
};

struct CategoryUsage {
    CategoryFigures month;  // inside [monthStart, monthEnd)
    CategoryFigures allTime;
    std::optional<std::int64_t> lastUsedAt;  // latest occurred_at
};

// Each category's own figures (not its descendants'), keyed by category id; categories
// without operations are absent. One aggregate query.
std::unordered_map<std::string, CategoryUsage> categoryUsage(const db::Db& db,
                                                             const std::string& bookId,
                                                             std::int64_t monthStart,
                                                             std::int64_t monthEnd);

struct CategoryScreenRow {
    Category category;
    int depth = 0;        // 0 for a top-level row
    CategoryUsage usage;  // the row and all its descendants
    int monthShare = 0;   // |row sum| / |group sum| × 100, to the nearest integer
    int allTimeShare = 0;
};

struct CategoryScreenGroup {
    CategoryKind kind;
    std::vector<CategoryScreenRow> rows;  // tree order: each parent before its children
    CategoryUsage total;
    std::size_t topLevel = 0;
    std::size_t subcategories = 0;  // at any depth
};

// The three groups of the categories screen (expense, income, transfer), each a tree by
// name in Russian collation with the figures rolled up to every parent.
std::vector<CategoryScreenGroup> categoryScreenGroups(
    const std::vector<Category>& categories,
    const std::unordered_map<std::string, CategoryUsage>& usage);

// "{n} категорий, {m} подкатегорий · {month}": n top-level expense and income categories,
// m their sub-categories at any depth (the part after the comma only when m > 0).
std::string categoriesSubtitle(const std::vector<Category>& categories,
                               std::string_view monthLabel);

// "категория" / "категории" / "категорий" for n (11–14 many; last digit 1 one; 2–4 few).
std::string_view categoryNoun(std::int64_t n);
std::string_view subcategoryNoun(std::int64_t n);

// The screen's search: keeps a category whose lower-cased name contains the trimmed
// lower-cased query, and every parent of one that is kept.
std::vector<CategoryNode> filterCategoryTree(const std::vector<CategoryNode>& nodes,
                                             std::string_view query);

// What an empty group says, with or without a search.
std::string emptyCategoryGroupText(CategoryKind kind, std::string_view query);

// The picker's list: categories of `kind` plus all system ones (everything without a
// kind), as a tree by name.
std::vector<CategoryNode> categoryPickerTree(const std::vector<Category>& categories,
                                             std::optional<CategoryKind> kind);

struct CategoryPickerMatch {
    Category category;
    std::vector<std::string> path;  // names of its parents, topmost first
};

// The picker's search: every offered category whose name matches the query by
// findLayoutTolerant, names that begin with the query first, then by name. Empty when
// the trimmed query is empty (the tree is shown then).
std::vector<CategoryPickerMatch> searchCategoryPicker(const std::vector<Category>& categories,
                                                      std::optional<CategoryKind> kind,
                                                      std::string_view query);

// Quick creation's duplicate note: a category with the same trimmed name ignoring case.
std::optional<Category> findCategoryWithSameName(const std::vector<Category>& categories,
                                                 std::string_view name);

}  // namespace zorvik::ledger
