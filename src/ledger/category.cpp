/*
 * Stores, checks and presents the categories of a ledger book. Rows go in and out through one
 * field table that serves the SELECT list, the row reader and the JSON form. Each write builds a
 * StatementList that pairs the SQL change with its sync events and runs it with one db.batch call.
 * Create, update and delete check the name, style, parent and reassignment target before anything
 * is written, and a soft delete moves live transactions and drops budgets in the same batch. The
 * pure helpers turn a flat list into name-sorted trees, groups by kind, screen rows with rolled-up
 * usage and shares, and picker search results; seen and placed sets keep cyclic parent links from
 * looping.
 */
#include "ledger/category.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"
#include "ledger/russian_plural.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "db/change_log.h"
#include "db/write_context.h"
#include "host/sql_value.h"
#include "ledger/budget.h"
#include "ledger/category_style.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

// Used as the table name in sync events; the SQL strings spell the table name out themselves.
constexpr const char* kTable = "category";

// The category row: its columns, reader and JSON names. The table allows only the four
// kinds, so an unreadable kind cannot come back from it.
constexpr auto kCategoryFields =
    joinFields(std::array<RecordField<Category>, 9>{{
                   field<&Category::id>("id"),
                   field<&Category::bookId>("book_id"),
                   field<&Category::parentId>("parent_id"),
                   field<&Category::name>("name"),
                   field<&Category::nameNorm>("name_norm"),
                   {"kind",
                    [](Category& c, const host::SqlValue& v) {
                        // Reads go through parseCategoryKind and JSON goes through
                        // categoryKindName, so stored text and JSON use the same four lowercase
                        // names.
                        c.kind = parseCategoryKind(host::asText(v)).value_or(CategoryKind::Expense);
                    },
                    [](const Category& c) { return Json(std::string(categoryKindName(c.kind))); }},
                   field<&Category::icon>("icon"),
                   field<&Category::color>("color"),
                   field<&Category::sortOrder>("sort_order"),
               }},
               stampFields<Category>());
// A compile-time check through fieldsCoverTable that the field table agrees with
// db::kCategoryColumns. If they disagree, the build stops.
static_assert(fieldsCoverTable(kCategoryFields, db::kCategoryColumns));
// Built from the same field list that categoryFromRow reads with, so the select list and the
// reader stay in step. The trailing space lets callers append "WHERE ..." directly.
const std::string kSelectColumns =
    std::string("SELECT ") + columnList<kCategoryFields>() + " FROM category ";

// An empty id counts as no id, as the pickers send it for "none".
std::optional<std::string> nonEmpty(const std::optional<std::string>& v) {
    // Examples: nullopt gives nullopt, "" gives nullopt, and "abc" gives "abc".
    return v && !v->empty() ? v : std::nullopt;
}

Category categoryFromRow(const host::SqlValues& row) {
    return readRecord(kCategoryFields, row);
}

std::string notFoundMessage(const std::string& id) {
    return "Категория " + id + " не найдена.";
}

// Returns trimText's result and throws when nothing is left. So "  X " becomes "X", and "   "
// throws CategoryNameRequiredError.
std::string requireName(std::string_view name) {
    std::string trimmed(trimText(name));
    if (trimmed.empty()) {
        throw CategoryNameRequiredError("Укажите название");
    }
    return trimmed;
}

// Each value is checked only when present, because an absent icon or color needs no check.
void validateStyle(const std::optional<std::string>& icon,
                   const std::optional<std::string>& color) {
    if (icon) {
        validateIconKey(*icon);
    }
    if (color) {
        validateColorId(*color);
    }
}

// The parent a category of `kind` may hang under: a live category of the same book and
// kind that is not `selfId` nor below it.
void validateParent(const db::Db& db, const std::string& bookId, const std::string& parentId,
                    CategoryKind kind, const std::optional<std::string>& selfId) {
    // getCategory also throws for a soft-deleted parent, so a deleted category can never become a
    // parent.
    Category parent = getCategory(db, bookId, parentId);
    if (parent.kind != kind) {
        throw InvalidCategoryParentError(
            "Родительская категория должна иметь тот же тип, что и подкатегория (" +
            std::string(categoryKindName(parent.kind)) + " ≠ " +
            std::string(categoryKindName(kind)) + ").");
    }
    // selfId is set only for an existing category. The list from categoryWithDescendants starts
    // with selfId, so the check rejects the category itself and its whole subtree. Example: with A
    // > B > C, moving A under C fails because C is in {A, B, C}.
    if (selfId) {
        auto below = categoryWithDescendants(*selfId, listCategories(db, bookId));
        if (std::find(below.begin(), below.end(), parentId) != below.end()) {
            throw InvalidCategoryParentError(
                "Категорию нельзя вложить в неё саму или в её подкатегорию.");
        }
    }
}

// The insert of a fully formed row and its event (every column but id and name_norm).
db::StatementList insertStatements(const db::Db& db, const db::WriteContext& ctx,
                                   const Category& c) {
    // Only builds statements; the caller decides when to run them.
    db::StatementList out;
    out.push_back(
        {"INSERT INTO category (id, book_id, parent_id, name, kind, icon, color, sort_order, "
         "created_at, updated_at, deleted_at, hlc, device_id, actor_member_id) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
         {c.id, c.bookId, optText(c.parentId), c.name, std::string(categoryKindName(c.kind)),
          optText(c.icon), optText(c.color), c.sortOrder, c.createdAt, c.updatedAt, c.hlc,
          c.deviceId, optText(c.actorMemberId)}});
    // The event copies the JSON form of the row. The id is removed because it travels separately
    // as the entity id.
    Json fields = categoryToJson(c);
    fields.erase("id");
    fields.erase("name_norm");
    append(out, db::syncEventStatements(
                    db, {c.bookId, kTable, c.id, db::SyncOp::Insert, std::move(fields)}, ctx));
    return out;
}

// Fills the id, book and all stamp fields from ctx. The caller sets name, kind, style, parent and
// sort order.
Category newRow(const db::WriteContext& ctx, std::string id, std::string bookId) {
    Category c;
    c.id = std::move(id);
    c.bookId = std::move(bookId);
    c.createdAt = ctx.now;
    c.updatedAt = ctx.now;
    c.hlc = ctx.hlc;
    c.deviceId = ctx.deviceId;
    c.actorMemberId = ctx.actorMemberId;
    return c;
}

// Example: {"A", "B"} gives «A», «B»; an empty list gives "".
std::string joinQuoted(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        out += (out.empty() ? "«" : ", «") + n + "»";
    }
    return out;
}

// Uses Russian collation and breaks ties by id, so two categories with the same name still sort in
// a fixed order.
bool byName(const Category& a, const Category& b) {
    int r = compareRussianCollation(a.name, b.name);
    return r != 0 ? r < 0 : a.id < b.id;
}

}  // namespace

// Gives the stored and JSON name, the inverse of parseCategoryKind. The return after the switch
// covers values outside the four enumerators.
std::string_view categoryKindName(CategoryKind kind) {
    switch (kind) {
        case CategoryKind::Income:
            return "income";
        case CategoryKind::Expense:
            return "expense";
        case CategoryKind::Transfer:
            return "transfer";
        case CategoryKind::System:
            return "system";
    }
    return "expense";
}

// An exact, case-sensitive match. Any other text, including "Income", gives nullopt.
std::optional<CategoryKind> parseCategoryKind(std::string_view name) {
    if (name == "income") {
        return CategoryKind::Income;
    }
    if (name == "expense") {
        return CategoryKind::Expense;
    }
    if (name == "transfer") {
        return CategoryKind::Transfer;
    }
    if (name == "system") {
        return CategoryKind::System;
    }
    return std::nullopt;
}

// The singular label, used in the delete-blocked message. categoryGroupTitle below gives the
// plural group heading.
std::string_view categoryKindLabel(CategoryKind kind) {
    switch (kind) {
        case CategoryKind::Income:
            return "Доход";
        case CategoryKind::Expense:
            return "Расход";
        case CategoryKind::Transfer:
            return "Перевод";
        case CategoryKind::System:
            return "Системная";
    }
    return "Расход";
}

std::string_view categoryGroupTitle(CategoryKind kind) {
    switch (kind) {
        case CategoryKind::Income:
            return "Доходы";
        case CategoryKind::Expense:
            return "Расходы";
        case CategoryKind::Transfer:
            return "Переводы";
        case CategoryKind::System:
            return "Системные";
    }
    return "Расходы";
}

Json categoryToJson(const Category& c) {
    return recordToJson(kCategoryFields, c);
}

// Does no parent check and does not run the batch; createCategory does both. Each call takes a
// fresh id from db.newId. When out is given, it receives the row exactly as it will be inserted.
db::StatementList createCategoryStatements(const db::Db& db, const db::WriteContext& ctx,
                                           const NewCategory& input, Category* out) {
    Category c = newRow(ctx, db.newId(), input.bookId);
    c.name = requireName(input.name);
    validateStyle(input.icon, input.color);
    c.parentId = nonEmpty(input.parentId);
    c.kind = input.kind;
    c.icon = input.icon;
    c.color = input.color;
    c.sortOrder = input.sortOrder;
    c.nameNorm = normalizeSearchText(c.name);
    db::StatementList statements = insertStatements(db, ctx, c);
    if (out != nullptr) {
        *out = std::move(c);
    }
    return statements;
}

Category createCategory(const db::Db& db, const db::WriteContext& ctx, const NewCategory& input) {
    // The checks run here first, so a blank name or bad style is reported before the parent query.
    // They run again inside createCategoryStatements.
    requireName(input.name);
    validateStyle(input.icon, input.color);
    if (auto parentId = nonEmpty(input.parentId)) {
        validateParent(db, input.bookId, *parentId, input.kind, std::nullopt);
    }
    Category created;
    // created is filled through the out pointer before the batch runs. The caller gets the built
    // row, not a fresh read.
    db.batch(createCategoryStatements(db, ctx, input, &created));
    return created;
}

bool ensureCategoryWithId(const db::Db& db, const db::WriteContext& ctx,
                          const EnsuredCategory& input) {
    // findCategory also finds soft-deleted rows, so an id that was deleted returns false and is
    // not recreated. The name is taken verbatim, with no trim or check, and no parent is set.
    if (findCategory(db, input.bookId, input.id)) {
        return false;
    }
    Category c = newRow(ctx, input.id, input.bookId);
    c.name = input.name;
    c.kind = input.kind;
    c.icon = input.icon;
    c.color = input.color;
    c.sortOrder = input.sortOrder;
    db.batch(insertStatements(db, ctx, c));
    return true;
}

Category updateCategory(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
                        const std::string& id, const CategoryPatch& patch) {
    // Throws CategoryNotFoundError if the category is missing or deleted, before any part of the
    // patch is looked at.
    Category c = getCategory(db, bookId, id);
    if (patch.name) {
        c.name = requireName(*patch.name);
    }
    // Each patch member that is present replaces the stored value, and only the new value is
    // checked.
    if (patch.icon) {
        validateStyle(*patch.icon, std::nullopt);
        c.icon = *patch.icon;
    }
    if (patch.color) {
        validateStyle(std::nullopt, *patch.color);
        c.color = *patch.color;
    }
    // An empty or absent new parent clears the parent. A different parent is checked against the
    // category's current kind and its own subtree. The kind itself cannot be changed by a patch.
    if (patch.parentId) {
        auto parentId = nonEmpty(*patch.parentId);
        // A parent the category already has is kept as it is, even if it has gone since.
        if (parentId && parentId != c.parentId) {
            validateParent(db, bookId, *parentId, c.kind, c.id);
        }
        c.parentId = parentId;
    }
    if (patch.sortOrder) {
        c.sortOrder = *patch.sortOrder;
    }
    // The row gets the stamps of this write; createdAt is kept.
    c.updatedAt = ctx.now;
    c.hlc = ctx.hlc;
    c.deviceId = ctx.deviceId;
    c.actorMemberId = ctx.actorMemberId;

    // The event sends every editable column, not just the changed ones, plus the write-context
    // stamps.
    Json fields = Json::object();
    fields["name"] = c.name;
    fields["parent_id"] = optJson(c.parentId);
    fields["icon"] = optJson(c.icon);
    fields["color"] = optJson(c.color);
    fields["sort_order"] = c.sortOrder;
    fields.update(writeContextFields(ctx));

    db::StatementList statements;
    statements.push_back(
        {"UPDATE category SET name = ?, parent_id = ?, icon = ?, color = ?, sort_order = ?, "
         "updated_at = ?, hlc = ?, device_id = ?, actor_member_id = ? "
         "WHERE book_id = ? AND id = ? AND deleted_at IS NULL",
         {c.name, optText(c.parentId), optText(c.icon), optText(c.color), c.sortOrder, ctx.now,
          ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), bookId, id}});
    append(statements, db::syncEventStatements(
                           db, {bookId, kTable, id, db::SyncOp::Update, std::move(fields)}, ctx));
    db.batch(statements);
    // The category is read again after the batch, so the caller sees what is stored.
    return getCategory(db, bookId, id);
}

void softDeleteCategory(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
                        const std::string& id, const DeleteCategoryOptions& options) {
    // Reassigning to the category itself is rejected before any lookup, with a fixed message.
    const std::optional<std::string> targetId = nonEmpty(options.reassignTo);
    if (targetId && *targetId == id) {
        throw CategoryReassignKindMismatchError(
            "Целевая категория должна иметь тот же тип, что и удаляемая (self ≠ self).");
    }
    const std::optional<Category> category = findCategory(db, bookId, id);
    // An unknown id returns silently. A row that is already soft-deleted is still found, so the
    // steps below run for it again.
    if (!category) {
        return;
    }
    if (targetId) {
        std::optional<Category> target = findCategory(db, bookId, *targetId);
        // The target must exist, be live and have the same kind as the category being deleted.
        if (!target || target->deletedAt) {
            throw CategoryReassignTargetNotFoundError("Целевая категория " + *targetId +
                                                      " не найдена или удалена — выберите другую.");
        }
        if (target->kind != category->kind) {
            throw CategoryReassignKindMismatchError(
                "Целевая категория должна иметь тот же тип, что и удаляемая (" +
                std::string(categoryKindName(target->kind)) + " ≠ " +
                std::string(categoryKindName(category->kind)) + ").");
        }
    }
    // The ids come sorted by occurred_at and then id, so the statements and their events follow
    // that order.
    const host::ResultSet operations = db.all(
        "SELECT id FROM \"transaction\" WHERE book_id = ? AND category_id = ? AND deleted_at IS "
        "NULL ORDER BY occurred_at, id",
        {bookId, id});
    // A category without live transactions can be deleted with no target. With transactions, a
    // target is required.
    if (!operations.empty() && !targetId) {
        throw CategoryReassignRequiredError(
            "Для удаления категории нужно выбрать другую категорию, в которую будут перенесены "
            "операции.");
    }

    // One batch: the operations move and the category goes together, or nothing changes.
    db::StatementList statements;
    std::vector<db::BulkSyncEvent> events;
    // One event per moved transaction plus one for the category itself.
    events.reserve(operations.size() + 1);
    for (const auto& row : operations.rows) {
        const std::string& operationId = host::asText(row.at(0));
        // Reached only when targetId is set: if there are operations and no target, the function
        // has already thrown.
        statements.push_back(
            {"UPDATE \"transaction\" SET category_id = ?, updated_at = ?, hlc = ?, device_id = ?, "
             "actor_member_id = ? WHERE id = ? AND book_id = ?",
             {*targetId, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), operationId,
              bookId}});
        Json fields = Json::object();
        fields["category_id"] = *targetId;
        fields.update(writeContextFields(ctx));
        events.push_back({"transaction", operationId, db::SyncOp::Update, std::move(fields)});
    }
    statements.push_back(
        {"UPDATE category SET deleted_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE book_id = ? AND id = ?",
         {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), bookId, id}});
    // The delete event carries no field values.
    events.push_back({kTable, id, db::SyncOp::Delete, std::nullopt});
    // Its budgets go with it: a budget whose category is gone is never shown again.
    append(statements,
           deleteBudgetsTargetingStatements(db, bookId, BudgetSubject::category(id), events, ctx));
    // Built after the budget step, so it sees events as they stand after budget removal.
    append(statements, db::syncEventsBulkStatements(db, bookId, events, ctx));
    db.batch(statements);
}

std::optional<Category> findCategory(const db::Db& db, const std::string& bookId,
                                     const std::string& id) {
    // There is no deleted_at filter, so soft-deleted rows come back too. getCategory adds that
    // filter.
    auto row = db.get(std::string(kSelectColumns) + "WHERE book_id = ? AND id = ?", {bookId, id});
    if (!row) {
        return std::nullopt;
    }
    return categoryFromRow(*row);
}

Category getCategory(const db::Db& db, const std::string& bookId, const std::string& id) {
    auto c = findCategory(db, bookId, id);
    if (!c || c->deletedAt) {
        throw CategoryNotFoundError(notFoundMessage(id));
    }
    return *c;
}

// Live rows only, in creation order. rowid breaks ties between rows with equal created_at.
std::vector<Category> listCategories(const db::Db& db, const std::string& bookId) {
    host::ResultSet rs =
        db.all(std::string(kSelectColumns) +
                   "WHERE book_id = ? AND deleted_at IS NULL ORDER BY created_at, rowid",
               {bookId});
    std::vector<Category> out;
    out.reserve(rs.size());
    for (const auto& row : rs.rows) {
        out.push_back(categoryFromRow(row));
    }
    return out;
}

// Breadth-first from rootId. The root always comes first, even if it is not in categories.
// Example: A is the parent of B and C, and B is the parent of D, so the result is [A, B, C, D].
std::vector<std::string> categoryWithDescendants(const std::string& rootId,
                                                 const std::vector<Category>& categories) {
    std::unordered_map<std::string, std::vector<const Category*>> children;
    for (const auto& c : categories) {
        if (c.parentId) {
            children[*c.parentId].push_back(&c);
        }
    }
    std::vector<std::string> out{rootId};
    std::unordered_set<std::string> seen{rootId};
    std::deque<std::string> queue{rootId};
    while (!queue.empty()) {
        std::string current = std::move(queue.front());
        queue.pop_front();
        auto it = children.find(current);
        if (it == children.end()) {
            continue;
        }
        for (const Category* child : it->second) {
            // Damaged data could hold a cycle; each id is listed once.
            if (seen.insert(child->id).second) {
                out.push_back(child->id);
                queue.push_back(child->id);
            }
        }
    }
    return out;
}

// Keeps the categories of the given kind, or all when kind is empty, and sorts them by name. Roots
// and each child list therefore come out in name order. A category whose parent is not among those
// shown (another kind, or not in the list) becomes a root.
std::vector<CategoryNode> categoryTree(const std::vector<Category>& categories,
                                       std::optional<CategoryKind> kind) {
    std::vector<const Category*> shown;
    for (const auto& c : categories) {
        if (!kind || c.kind == *kind) {
            shown.push_back(&c);
        }
    }
    std::sort(shown.begin(), shown.end(),
              [](const Category* a, const Category* b) { return byName(*a, *b); });
    std::unordered_set<std::string> ids;
    for (const Category* c : shown) {
        ids.insert(c->id);
    }
    std::unordered_map<std::string, std::vector<const Category*>> children;
    for (const Category* c : shown) {
        if (c->parentId && ids.contains(*c->parentId)) {
            children[*c->parentId].push_back(c);
        }
    }

    std::unordered_set<std::string> placed;
    // The lambda calls itself through the self parameter. placed stops a node from being built
    // twice.
    auto build = [&](auto&& self, const Category* c) -> CategoryNode {
        placed.insert(c->id);
        CategoryNode node{*c, {}};
        if (auto it = children.find(c->id); it != children.end()) {
            for (const Category* child : it->second) {
                if (!placed.contains(child->id)) {
                    node.children.push_back(self(self, child));
                }
            }
        }
        return node;
    };
    std::vector<CategoryNode> roots;
    for (const Category* c : shown) {
        if (!c->parentId || !ids.contains(*c->parentId)) {
            roots.push_back(build(build, c));
        }
    }
    // Whatever only a cycle reaches is shown at top level rather than lost.
    for (const Category* c : shown) {
        if (!placed.contains(c->id)) {
            roots.push_back(build(build, c));
        }
    }
    return roots;
}

std::vector<CategoryGroup> categoryGroups(const std::vector<Category>& categories,
                                          bool includeSystem) {
    // The groups always come in this order, even when empty. The System group is appended last,
    // and only when asked for.
    std::vector<CategoryGroup> groups;
    for (CategoryKind kind :
         {CategoryKind::Expense, CategoryKind::Income, CategoryKind::Transfer}) {
        groups.push_back({kind, categoryTree(categories, kind)});
    }
    if (includeSystem) {
        groups.push_back({CategoryKind::System, categoryTree(categories, CategoryKind::System)});
    }
    return groups;
}

// Checks in this order: a system category, then subcategories, then transactions with nowhere to
// go. The first that applies sets blockedReason. reassignTargets lists the other categories of the
// same kind, sorted by name; it is filled before the subcategory check can return.
CategoryDeleteCheck checkCategoryDelete(const db::Db& db, const std::string& bookId,
                                        const std::string& id) {
    const Category category = getCategory(db, bookId, id);
    CategoryDeleteCheck check;
    if (category.kind == CategoryKind::System) {
        check.blockedReason = "Системную категорию нельзя удалить.";
        return check;
    }
    const std::vector<Category> all = listCategories(db, bookId);
    std::vector<Category> children;
    for (const auto& c : all) {
        // A category with no parent compares unequal here, so only direct children count.
        if (c.parentId == id) {
            children.push_back(c);
        }
        if (c.id != id && c.kind == category.kind) {
            check.reassignTargets.push_back(c);
        }
    }
    std::sort(check.reassignTargets.begin(), check.reassignTargets.end(), byName);
    if (!children.empty()) {
        std::sort(children.begin(), children.end(), byName);
        std::vector<std::string> names;
        for (const auto& c : children) {
            names.push_back(c.name);
        }
        check.blockedReason = "Сначала удалите подкатегории (" + std::to_string(children.size()) +
                              "): " + joinQuoted(names) + ".";
        return check;
    }
    // count(*) without GROUP BY always yields one row, so the result can be dereferenced directly.
    check.liveOperations = host::asInt(
        db.get("SELECT count(*) FROM \"transaction\" WHERE book_id = ? AND category_id = ? AND "
               "deleted_at IS NULL",
               {bookId, id})
            ->at(0));
    // With transactions and at least one target, or with no transactions, blockedReason stays
    // unset and the delete can go ahead.
    if (check.liveOperations > 0 && check.reassignTargets.empty()) {
        check.blockedReason = "Нет другой категории типа «" +
                              std::string(categoryKindLabel(category.kind)) +
                              "» — сначала создайте, чтобы перенести в неё операции.";
    }
    return check;
}

std::unordered_map<std::string, CategoryUsage> categoryUsage(const db::Db& db,
                                                             const std::string& bookId,
                                                             std::int64_t monthStart,
                                                             std::int64_t monthEnd) {
    // Counts only live, completed transactions that have a category. The month is the half-open
    // range [monthStart, monthEnd). The comparison inside sum adds 1 per matching row, which gives
    // month_n. The parameters follow the placeholders: two month pairs, then bookId. A category
    // with no such transactions has no entry in the map.
    const host::ResultSet rs = db.all(
        "SELECT category_id, count(*) AS n, max(occurred_at) AS last_used, "
        "sum(occurred_at >= ? AND occurred_at < ?) AS month_n, "
        "sum(CASE WHEN occurred_at >= ? AND occurred_at < ? THEN amount_minor ELSE 0 END) "
        "AS month_sum, sum(amount_minor) AS all_sum "
        "FROM \"transaction\" WHERE book_id = ? AND deleted_at IS NULL AND status = 'completed' "
        "AND category_id IS NOT NULL GROUP BY category_id",
        {monthStart, monthEnd, monthStart, monthEnd, bookId});
    std::unordered_map<std::string, CategoryUsage> out;
    for (const auto& row : rs.rows) {
        CategoryUsage u;
        u.allTime.count = host::asInt(row.at(1));
        u.lastUsedAt = host::asOptInt(row.at(2));
        u.month.count = host::asInt(row.at(3));
        u.month.sumMinor = host::asInt(row.at(4));
        u.allTime.sumMinor = host::asInt(row.at(5));
        out.emplace(host::asText(row.at(0)), u);
    }
    return out;
}

namespace {

// Adds the counts and sums, and keeps the later of the two lastUsedAt values.
void addUsage(CategoryUsage& into, const CategoryUsage& more) {
    into.month.count += more.month.count;
    into.month.sumMinor += more.month.sumMinor;
    into.allTime.count += more.allTime.count;
    into.allTime.sumMinor += more.allTime.sumMinor;
    if (more.lastUsedAt && (!into.lastUsedAt || *more.lastUsedAt > *into.lastUsedAt)) {
        into.lastUsedAt = more.lastUsedAt;
    }
}

// Returns |part| as a whole percent of |total|, rounded half up, and 0 when total is 0. Example:
// part 1, total 8 gives (200 + 8) / 16 = 13. The 128-bit values keep part * 200 and the negation
// of the smallest int64 from overflowing.
int sharePercent(std::int64_t part, std::int64_t total) {
    if (total == 0) {
        return 0;
    }
    const __int128 p = part < 0 ? -static_cast<__int128>(part) : part;
    const __int128 t = total < 0 ? -static_cast<__int128>(total) : total;
    return static_cast<int>((p * 200 + t) / (2 * t));
}

// Appends the rows of one subtree and returns its rolled-up figures.
CategoryUsage appendRows(const CategoryNode& node, int depth,
                         const std::unordered_map<std::string, CategoryUsage>& usage,
                         std::vector<CategoryScreenRow>& rows, std::size_t& subcategories) {
    // The row is added before its children, so a parent precedes its subtree. Its position is kept
    // as an index because later push_back calls can move the vector's storage. The row's usage is
    // its own figures plus those of all its descendants.
    const std::size_t index = rows.size();
    rows.push_back({node.category, depth, {}, 0, 0});
    CategoryUsage total;
    if (auto it = usage.find(node.category.id); it != usage.end()) {
        total = it->second;
    }
    for (const auto& child : node.children) {
        // Counts every node below a root.
        ++subcategories;
        addUsage(total, appendRows(child, depth + 1, usage, rows, subcategories));
    }
    rows[index].usage = total;
    return total;
}

// Counts all non-root nodes in the forest. Example: a root with two children, one of which has a
// child, gives 2 + 1 = 3.
std::size_t countDescendants(const std::vector<CategoryNode>& nodes) {
    std::size_t n = 0;
    for (const auto& node : nodes) {
        n += node.children.size() + countDescendants(node.children);
    }
    return n;
}

// A node is kept if its lowercased name contains needle or any child was kept. A matching node
// keeps only its matching children. An empty needle matches every name.
bool filterInto(const CategoryNode& node, const std::string& needle, CategoryNode& out) {
    out.category = node.category;
    out.children.clear();
    for (const auto& child : node.children) {
        CategoryNode kept;
        if (filterInto(child, needle, kept)) {
            out.children.push_back(std::move(kept));
        }
    }
    return !out.children.empty() ||
           lowerCaseText(node.category.name).find(needle) != std::string::npos;
}

// System categories are offered for every kind. An empty kind offers all categories.
std::vector<Category> offeredInPicker(const std::vector<Category>& categories,
                                      std::optional<CategoryKind> kind) {
    std::vector<Category> out;
    for (const auto& c : categories) {
        if (!kind || c.kind == *kind || c.kind == CategoryKind::System) {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::vector<CategoryScreenGroup> categoryScreenGroups(
    const std::vector<Category>& categories,
    const std::unordered_map<std::string, CategoryUsage>& usage) {
    std::vector<CategoryScreenGroup> groups;
    for (const auto& group : categoryGroups(categories, false)) {
        // System categories are left out of the screen groups.
        CategoryScreenGroup g{group.kind, {}, {}, group.roots.size(), 0};
        for (const auto& root : group.roots) {
            addUsage(g.total, appendRows(root, 0, usage, g.rows, g.subcategories));
        }
        for (auto& row : g.rows) {
            // Both shares are measured against the group total. A parent's row includes its
            // children, so a parent's share overlaps those of its children, and the root shares
            // add up to about 100.
            row.monthShare = sharePercent(row.usage.month.sumMinor, g.total.month.sumMinor);
            row.allTimeShare = sharePercent(row.usage.allTime.sumMinor, g.total.allTime.sumMinor);
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

// Chooses one of the three noun forms for n through russianPlural.
std::string_view categoryNoun(std::int64_t n) {
    return russianPlural(n, "категория", "категории", "категорий");
}

std::string_view subcategoryNoun(std::int64_t n) {
    return russianPlural(n, "подкатегория", "подкатегории", "подкатегорий");
}

// Counts only Expense and Income. top is the number of roots and sub is the number of nodes below
// them. With 5 roots and none below, the text reads "5 категорий · " followed by monthLabel; the
// subcategory part is added only when sub > 0.
std::string categoriesSubtitle(const std::vector<Category>& categories,
                               std::string_view monthLabel) {
    std::int64_t top = 0;
    std::int64_t sub = 0;
    for (CategoryKind kind : {CategoryKind::Expense, CategoryKind::Income}) {
        auto roots = categoryTree(categories, kind);
        top += static_cast<std::int64_t>(roots.size());
        sub += static_cast<std::int64_t>(countDescendants(roots));
    }
    std::string out = std::to_string(top) + " " + std::string(categoryNoun(top));
    if (sub > 0) {
        out += ", " + std::to_string(sub) + " " + std::string(subcategoryNoun(sub));
    }
    out += " · ";
    out += monthLabel;
    return out;
}

std::vector<CategoryNode> filterCategoryTree(const std::vector<CategoryNode>& nodes,
                                             std::string_view query) {
    // Trimmed and lowercased to match filterInto. An empty query keeps every node.
    const std::string needle = lowerCaseText(trimText(query));
    std::vector<CategoryNode> out;
    for (const auto& node : nodes) {
        CategoryNode kept;
        if (filterInto(node, needle, kept)) {
            out.push_back(std::move(kept));
        }
    }
    return out;
}

// The first message repeats the trimmed query. The second names the group in lowercase.
std::string emptyCategoryGroupText(CategoryKind kind, std::string_view query) {
    const std::string_view trimmed = trimText(query);
    if (!trimmed.empty()) {
        return "По запросу «" + std::string(trimmed) + "» в этой группе ничего не найдено.";
    }
    return "Пока нет категорий типа «" + lowerCaseText(categoryGroupTitle(kind)) +
           "». Нажмите «Категория» в шапке, чтобы добавить.";
}

std::vector<CategoryNode> categoryPickerTree(const std::vector<Category>& categories,
                                             std::optional<CategoryKind> kind) {
    // Builds one tree that mixes the chosen kind with System categories.
    return categoryTree(offeredInPicker(categories, kind));
}

std::vector<CategoryPickerMatch> searchCategoryPicker(const std::vector<Category>& categories,
                                                      std::optional<CategoryKind> kind,
                                                      std::string_view query) {
    // Unlike filterCategoryTree, an empty query returns no results.
    const std::string_view needle = trimText(query);
    std::vector<CategoryPickerMatch> out;
    if (needle.empty()) {
        return out;
    }
    const std::vector<Category> offered = offeredInPicker(categories, kind);
    // The pointers refer into offered, which is not changed while they are used.
    std::unordered_map<std::string, const Category*> byId;
    for (const auto& c : offered) {
        byId.emplace(c.id, &c);
    }
    std::vector<std::pair<bool, CategoryPickerMatch>> found;
    for (const auto& c : offered) {
        // A negative position means no match. Position 0, a prefix match, is ranked first below.
        const std::ptrdiff_t at = findLayoutTolerant(c.name, needle);
        if (at < 0) {
            continue;
        }
        CategoryPickerMatch match{c, {}};
        std::unordered_set<std::string> seen{c.id};
        // Walks up the parents and prepends each name, so the path reads from the root down: C
        // under A > B gets path [A, B]. The walk stops at a parent that is not offered or at an id
        // already seen.
        for (auto parent = c.parentId; parent;) {
            auto it = byId.find(*parent);
            if (it == byId.end() || !seen.insert(*parent).second) {
                break;
            }
            match.path.insert(match.path.begin(), it->second->name);
            parent = it->second->parentId;
        }
        found.emplace_back(at == 0, std::move(match));
    }
    // Prefix matches come first and then name order. stable_sort keeps the list order when byName
    // finds two equal.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first;
        }
        return byName(a.second.category, b.second.category);
    });
    for (auto& f : found) {
        out.push_back(std::move(f.second));
    }
    return out;
}

std::optional<Category> findCategoryWithSameName(const std::vector<Category>& categories,
                                                 std::string_view name) {
    // Compares trimmed, lowercased names and returns the first match in list order, whatever its
    // kind.
    const std::string key = lowerCaseText(trimText(name));
    for (const auto& c : categories) {
        if (lowerCaseText(trimText(c.name)) == key) {
            return c;
        }
    }
    return std::nullopt;
}

}  // namespace zorvik::ledger
