#include "ledger/category.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "db/change_log.h"
#include "db/write_context.h"
#include "host/sql_value.h"
#include "ledger/category_style.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

constexpr const char* kTable = "category";

constexpr const char* kSelectColumns =
    "SELECT id, book_id, parent_id, name, name_norm, kind, icon, color, sort_order, created_at, "
    "updated_at, deleted_at, hlc, device_id, actor_member_id FROM category ";

host::SqlValue optText(const std::optional<std::string>& v) {
    return v ? host::SqlValue(*v) : host::SqlValue(host::SqlNull{});
}

Json optJson(const std::optional<std::string>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// An empty id counts as no id, as the pickers send it for "none".
std::optional<std::string> nonEmpty(const std::optional<std::string>& v) {
    return v && !v->empty() ? v : std::nullopt;
}

Category categoryFromRow(const host::SqlValues& row) {
    Category c;
    c.id = host::asText(row.at(0));
    c.bookId = host::asText(row.at(1));
    c.parentId = host::asOptText(row.at(2));
    c.name = host::asText(row.at(3));
    c.nameNorm = host::asOptText(row.at(4));
    const std::string& kind = host::asText(row.at(5));
    // The table's CHECK admits only the four kinds.
    c.kind = parseCategoryKind(kind).value_or(CategoryKind::Expense);
    c.icon = host::asOptText(row.at(6));
    c.color = host::asOptText(row.at(7));
    c.sortOrder = host::asInt(row.at(8));
    c.createdAt = host::asInt(row.at(9));
    c.updatedAt = host::asInt(row.at(10));
    c.deletedAt = host::asOptInt(row.at(11));
    c.hlc = host::asText(row.at(12));
    c.deviceId = host::asText(row.at(13));
    c.actorMemberId = host::asOptText(row.at(14));
    return c;
}

std::string notFoundMessage(const std::string& id) {
    return "Категория " + id + " не найдена.";
}

std::string requireName(std::string_view name) {
    std::string trimmed(trimText(name));
    if (trimmed.empty()) {
        throw CategoryNameRequiredError("Укажите название");
    }
    return trimmed;
}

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
    Category parent = getCategory(db, bookId, parentId);
    if (parent.kind != kind) {
        throw InvalidCategoryParentError(
            "Родительская категория должна иметь тот же тип, что и подкатегория (" +
            std::string(categoryKindName(parent.kind)) + " ≠ " +
            std::string(categoryKindName(kind)) + ").");
    }
    if (selfId) {
        auto below = categoryWithDescendants(*selfId, listCategories(db, bookId));
        if (std::find(below.begin(), below.end(), parentId) != below.end()) {
            throw InvalidCategoryParentError(
                "Категорию нельзя вложить в неё саму или в её подкатегорию.");
        }
    }
}

Json writeContextFields(const db::WriteContext& ctx) {
    Json j = Json::object();
    j["updated_at"] = ctx.now;
    j["hlc"] = ctx.hlc;
    j["device_id"] = ctx.deviceId;
    j["actor_member_id"] = optJson(ctx.actorMemberId);
    return j;
}

void append(db::StatementList& out, db::StatementList more) {
    for (auto& s : more) {
        out.push_back(std::move(s));
    }
}

// The insert of a fully formed row and its event (every column but id and name_norm).
db::StatementList insertStatements(const db::Db& db, const db::WriteContext& ctx,
                                   const Category& c) {
    db::StatementList out;
    out.push_back(
        {"INSERT INTO category (id, book_id, parent_id, name, kind, icon, color, sort_order, "
         "created_at, updated_at, deleted_at, hlc, device_id, actor_member_id) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
         {c.id, c.bookId, optText(c.parentId), c.name, std::string(categoryKindName(c.kind)),
          optText(c.icon), optText(c.color), c.sortOrder, c.createdAt, c.updatedAt, c.hlc,
          c.deviceId, optText(c.actorMemberId)}});
    Json fields = categoryToJson(c);
    fields.erase("id");
    fields.erase("name_norm");
    append(out, db::syncEventStatements(
                    db, {c.bookId, kTable, c.id, db::SyncOp::Insert, std::move(fields)}, ctx));
    return out;
}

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

std::string joinQuoted(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        out += (out.empty() ? "«" : ", «") + n + "»";
    }
    return out;
}

bool byName(const Category& a, const Category& b) {
    int r = compareRussianCollation(a.name, b.name);
    return r != 0 ? r < 0 : a.id < b.id;
}

}  // namespace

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
    Json j = Json::object();
    j["id"] = c.id;
    j["book_id"] = c.bookId;
    j["parent_id"] = optJson(c.parentId);
    j["name"] = c.name;
    j["name_norm"] = optJson(c.nameNorm);
    j["kind"] = std::string(categoryKindName(c.kind));
    j["icon"] = optJson(c.icon);
    j["color"] = optJson(c.color);
    j["sort_order"] = c.sortOrder;
    j["created_at"] = c.createdAt;
    j["updated_at"] = c.updatedAt;
    j["deleted_at"] = c.deletedAt ? Json(*c.deletedAt) : Json(nullptr);
    j["hlc"] = c.hlc;
    j["device_id"] = c.deviceId;
    j["actor_member_id"] = optJson(c.actorMemberId);
    return j;
}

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
    requireName(input.name);
    validateStyle(input.icon, input.color);
    if (auto parentId = nonEmpty(input.parentId)) {
        validateParent(db, input.bookId, *parentId, input.kind, std::nullopt);
    }
    Category created;
    db.batch(createCategoryStatements(db, ctx, input, &created));
    return created;
}

bool ensureCategoryWithId(const db::Db& db, const db::WriteContext& ctx,
                          const EnsuredCategory& input) {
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
    Category c = getCategory(db, bookId, id);
    if (patch.name) {
        c.name = requireName(*patch.name);
    }
    if (patch.icon) {
        validateStyle(*patch.icon, std::nullopt);
        c.icon = *patch.icon;
    }
    if (patch.color) {
        validateStyle(std::nullopt, *patch.color);
        c.color = *patch.color;
    }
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
    c.updatedAt = ctx.now;
    c.hlc = ctx.hlc;
    c.deviceId = ctx.deviceId;
    c.actorMemberId = ctx.actorMemberId;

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
    return getCategory(db, bookId, id);
}

void softDeleteCategory(const db::Db& db, const db::WriteContext& ctx, const std::string& bookId,
                        const std::string& id, const DeleteCategoryOptions& options) {
    const std::optional<std::string> targetId = nonEmpty(options.reassignTo);
    if (targetId && *targetId == id) {
        throw CategoryReassignKindMismatchError(
            "Целевая категория должна иметь тот же тип, что и удаляемая (self ≠ self).");
    }
    const std::optional<Category> category = findCategory(db, bookId, id);
    if (!category) {
        return;
    }
    if (targetId) {
        std::optional<Category> target = findCategory(db, bookId, *targetId);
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
    const host::ResultSet operations = db.all(
        "SELECT id FROM \"transaction\" WHERE book_id = ? AND category_id = ? AND deleted_at IS "
        "NULL ORDER BY occurred_at, id",
        {bookId, id});
    if (!operations.empty() && !targetId) {
        throw CategoryReassignRequiredError(
            "Для удаления категории нужно выбрать другую категорию, в которую будут перенесены "
            "операции.");
    }

    // One batch: the operations move and the category goes together, or nothing changes.
    db::StatementList statements;
    std::vector<db::BulkSyncEvent> events;
    events.reserve(operations.size() + 1);
    for (const auto& row : operations.rows) {
        const std::string& operationId = host::asText(row.at(0));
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
    events.push_back({kTable, id, db::SyncOp::Delete, std::nullopt});
    append(statements, db::syncEventsBulkStatements(db, bookId, events, ctx));
    db.batch(statements);
}

std::optional<Category> findCategory(const db::Db& db, const std::string& bookId,
                                     const std::string& id) {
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
    check.liveOperations = host::asInt(
        db.get("SELECT count(*) FROM \"transaction\" WHERE book_id = ? AND category_id = ? AND "
               "deleted_at IS NULL",
               {bookId, id})
            ->at(0));
    if (check.liveOperations > 0 && check.reassignTargets.empty()) {
        check.blockedReason = "Нет другой категории типа «" +
                              std::string(categoryKindLabel(category.kind)) +
                              "» — сначала создайте, чтобы перенести в неё операции.";
    }
    return check;
}

}  // namespace zorvik::ledger
