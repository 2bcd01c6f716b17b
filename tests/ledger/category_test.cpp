/*
 * Runs the category ledger against a TestDb. It covers creation, update, and soft delete with
 * reassignment of operations, and it checks the sync_event and field_clock rows that each write
 * leaves. It also covers the pure helpers that build trees, styles, screen groups, texts and
 * picker searches from in-memory Category lists. The CategoryFixture tests share one book holding
 * one RUB account. Every write takes its context from ctx(), which advances the test clock first,
 * so writes made in sequence carry increasing times. Results are read back through getCategory,
 * raw selects on the transaction table, and the book's newest sync_event for a row. The plain TEST
 * cases build Category values with cat() and never touch a database.
 */
#include "ledger/category.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/category_style.h"
#include "ledger/currency.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

// Each test gets a fresh TestDb holding one book. bookId is initialised from t in member order, so
// t must stay declared before it.
struct CategoryFixture : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook("Личная");
    // Left empty until SetUp runs, because the account row needs the book to exist first.
    std::string accountId;

    void SetUp() override {
        // Seeds the currencies with a fixed context instead of ctx(), so the seed does not advance
        // the test clock that later writes rely on.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        // addOperation falls back to this account whenever no other account is given.
        accountId = addAccount(bookId);
    }

    // Inserts a bare account row in raw SQL with fixed name, kind and RUB currency. It returns the
    // new id so a test can give a second book an account of its own.
    std::string addAccount(const std::string& book) {
        std::string id = t.db.newId();
        t.db.run(
            "INSERT INTO account (id, book_id, name, kind, currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, 'Карта', 'card', 'RUB', 0, 0, 'h', 'd')",
            {id, book});
        return id;
    }

    db::WriteContext ctx() {
        // Advancing by 1000 before each context means no two writes in a test share a time. A test
        // that must compare stored values with the write's now or hlc keeps the returned context
        // instead of calling again.
        t.clock.advance(1000);
        return t.nextCtx(std::string("member-1"));
    }

    Category create(const std::string& name, CategoryKind kind = CategoryKind::Expense,
                    std::optional<std::string> parentId = std::nullopt,
                    const std::string& book = "") {
        // An empty book argument means the fixture's book. Icon and colour are left unset and sort
        // order is 0, so only name, kind and parent can make this call fail.
        return createCategory(t.db, ctx(),
                              {book.empty() ? bookId : book, name, kind, std::move(parentId),
                               std::nullopt, std::nullopt, 0});
    }

    std::string addOperation(const std::string& categoryId, const std::string& status = "completed",
                             bool deleted = false, const std::string& book = "",
                             const std::string& account = "") {
        // Writes an expense of -500 RUB straight into the transaction table. The status and
        // deleted flags let tests build completed, planned and soft-deleted operations without
        // going through any ledger call.
        std::string id = t.db.newId();
        // A deleted operation gets deleted_at = 5 and a live one gets NULL. The delete tests rely
        // on exactly this to tell live rows from gone ones.
        t.db.run(
            "INSERT INTO \"transaction\" (id, book_id, account_id, category_id, kind, "
            "amount_minor, "
            "currency, occurred_at, status, created_at, updated_at, deleted_at, hlc, device_id) "
            "VALUES (?, ?, ?, ?, 'expense', -500, 'RUB', 1, ?, 0, 0, ?, 'h', 'd')",
            {id, book.empty() ? bookId : book, account.empty() ? accountId : account, categoryId,
             status, deleted ? host::SqlValue(std::int64_t{5}) : host::SqlValue(host::SqlNull{})});
        return id;
    }

    std::optional<std::string> operationCategory(const std::string& operationId) {
        // category_id can be NULL, hence the optional. at(0) assumes the operation row exists.
        return host::asOptText(
            t.db.get("SELECT category_id FROM \"transaction\" WHERE id = ?", {operationId})->at(0));
    }

    std::int64_t count(const std::string& sql, const host::SqlValues& params = {}) {
        return t.scalarInt(sql, params);
    }

    // Counts events across every book. Tests compare totals taken before and after a call to prove
    // that a refused call logged nothing at all.
    std::int64_t eventCount() { return count("SELECT count(*) FROM sync_event"); }

    // The payload keys of the book's last event for this row.
    Json lastPayload(const std::string& book, const std::string& rowId, std::string* op = nullptr) {
        // Ordering by seq descending and taking one row picks the newest event for the row in that
        // book. With no event, a null Json is returned and op is left untouched.
        auto row = t.db.get(
            "SELECT payload, op FROM sync_event WHERE book_id = ? AND row_id = ? ORDER BY seq "
            "DESC LIMIT 1",
            {book, rowId});
        if (!row) {
            return Json();
        }
        if (op != nullptr) {
            *op = host::asText(row->at(1));
        }
        // For a delete event the stored payload parses to a null Json, which
        // DeleteMovesLiveOperations relies on.
        return Json::parse(host::asText(row->at(0)));
    }
};

// Collects keys in the order the Json iterates them. The expected vectors are compared element by
// element, so the payload's key order is part of what the tests check.
std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> out;
    for (const auto& item : j.items()) {
        out.push_back(item.key());
    }
    return out;
}

// The name is trimmed but keeps its case, while nameNorm holds the lowercase form. The insert
// payload has 13 keys, without id or name_norm, and field_clock gets one row for each of those 13
// keys.
TEST_F(CategoryFixture, CreateWritesTheRowAndOneInsertEventWithoutIdOrNorm) {
    auto c = createCategory(
        t.db, ctx(),
        {bookId, "  Кафе и РЕСТОРАНЫ ", CategoryKind::Expense, std::nullopt, "resto", "amber", 7});
    // The two leading spaces and the trailing space are dropped, and the mixed case stays as
    // typed.
    EXPECT_EQ(c.name, "Кафе и РЕСТОРАНЫ");
    auto stored = getCategory(t.db, bookId, c.id);
    EXPECT_EQ(stored.name, "Кафе и РЕСТОРАНЫ");
    EXPECT_EQ(stored.nameNorm, "кафе и рестораны");
    EXPECT_EQ(stored.icon, "resto");
    EXPECT_EQ(stored.color, "amber");
    EXPECT_EQ(stored.sortOrder, 7);
    EXPECT_EQ(stored.parentId, std::nullopt);
    EXPECT_EQ(stored.actorMemberId, "member-1");

    std::string op;
    Json payload = lastPayload(bookId, c.id, &op);
    EXPECT_EQ(op, "insert");
    EXPECT_EQ(keysOf(payload),
              (std::vector<std::string>{"book_id", "parent_id", "name", "kind", "icon", "color",
                                        "sort_order", "created_at", "updated_at", "deleted_at",
                                        "hlc", "device_id", "actor_member_id"}));
    EXPECT_EQ(payload["kind"], "expense");
    EXPECT_EQ(payload["name"], "Кафе и РЕСТОРАНЫ");
    // This 13 matches the number of payload keys listed above.
    EXPECT_EQ(count("SELECT count(*) FROM field_clock WHERE table_name = 'category' AND row_id = ?",
                    {c.id}),
              13);
}

TEST_F(CategoryFixture, BadInputIsRefusedWithItsMessageAndWritesNothing) {
    // The income parent has to exist before the cases are built, since one case names its id.
    auto parentIncome = create("Зарплата", CategoryKind::Income);
    struct Case {
        NewCategory input;
        std::string errorName;
        std::string message;
    };
    // Each case breaks exactly one rule: unknown icon, unknown colour, blank name (spaces and a
    // tab), a parent of another kind, and a parent id that does not exist. Each must fail with its
    // own error name and message.
    const std::vector<Case> cases{
        {{bookId, "Еда", CategoryKind::Expense, std::nullopt, "cutlery", std::nullopt, 0},
         "InvalidIconKeyError",
         "Неизвестная иконка \"cutlery\". Используйте ключи из ICON_PATHS (см. icons-registry)."},
        {{bookId, "Еда", CategoryKind::Expense, std::nullopt, std::nullopt, "red", 0},
         "InvalidColorIdError",
         "Неизвестный цвет \"red\". Используйте id из COLOR_PAIRS (см. palette-registry)."},
        {{bookId, " \t ", CategoryKind::Expense, std::nullopt, std::nullopt, std::nullopt, 0},
         "CategoryNameRequiredError",
         "Укажите название"},
        {{bookId, "Премия", CategoryKind::Expense, parentIncome.id, std::nullopt, std::nullopt, 0},
         "InvalidCategoryParentError",
         "Родительская категория должна иметь тот же тип, что и подкатегория (income ≠ "
         "expense)."},
        {{bookId, "Кофе", CategoryKind::Expense, "no-such-id", std::nullopt, std::nullopt, 0},
         "CategoryNotFoundError",
         "Категория no-such-id не найдена."},
    };
    // Taken after parentIncome is created, so the check at the end measures only the refused
    // calls.
    const auto rowsBefore = count("SELECT count(*) FROM category");
    const auto eventsBefore = eventCount();
    for (const auto& c : cases) {
        try {
            // Each attempt draws a fresh context, so the clock moves on even for calls that fail.
            createCategory(t.db, ctx(), c.input);
            // Reached only when a bad input was accepted. The loop still goes on to the remaining
            // cases.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.name(), c.errorName);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM category"), rowsBefore);
    EXPECT_EQ(eventCount(), eventsBefore);
}

// A parent from another book is reported as not found rather than as a kind or book error, so
// parent lookup is scoped to the book being written.
TEST_F(CategoryFixture, SubcategoryOfAParentInAnotherBookIsRefused) {
    std::string otherBook = t.addBook("Бизнес");
    auto foreign = create("Еда", CategoryKind::Expense, std::nullopt, otherBook);
    EXPECT_THROW(create("Продукты", CategoryKind::Expense, foreign.id), CategoryNotFoundError);
}

// A category id repeats across books (a transfer between books copies it): every
// operation addressed to one book's copy must leave the other book's copy alone.
TEST_F(CategoryFixture, SameIdInTwoBooksIsUpdatedAndDeletedPerBook) {
    std::string otherBook = t.addBook("Семья");
    std::string otherAccount = addAccount(otherBook);
    // This copy passes normal validation. The other book then receives a second row under the same
    // id through ensureCategoryWithId.
    auto mine = createCategory(
        t.db, ctx(), {bookId, "Еда", CategoryKind::Expense, std::nullopt, "cup", "amber", 0});
    ASSERT_TRUE(ensureCategoryWithId(
        t.db, ctx(), {otherBook, mine.id, "Еда", CategoryKind::Expense, "cup", "amber", 0}));
    // A reassignment target must be a live category of the same book, so each book gets its own
    // target.
    auto target = create("Прочее");
    auto otherTarget = create("Прочее", CategoryKind::Expense, std::nullopt, otherBook);
    std::string myOperation = addOperation(mine.id);
    std::string theirOperation = addOperation(mine.id, "completed", false, otherBook, otherAccount);

    // The brace order of CategoryPatch is name, parent, icon, colour, sort order. The tests below
    // rely on that order.
    updateCategory(t.db, ctx(), bookId, mine.id, {"Еда и кафе", std::nullopt, "resto", "wine", 3});
    auto theirs = getCategory(t.db, otherBook, mine.id);
    EXPECT_EQ(theirs.name, "Еда");
    EXPECT_EQ(theirs.icon, "cup");
    EXPECT_EQ(theirs.color, "amber");
    EXPECT_EQ(theirs.sortOrder, 0);
    EXPECT_EQ(getCategory(t.db, bookId, mine.id).name, "Еда и кафе");

    // Only the operation in my book moves. The other book's operation still points at the shared
    // id, and its copy stays live.
    softDeleteCategory(t.db, ctx(), bookId, mine.id, {target.id});
    EXPECT_THROW(getCategory(t.db, bookId, mine.id), CategoryNotFoundError);
    EXPECT_EQ(getCategory(t.db, otherBook, mine.id).deletedAt, std::nullopt);
    EXPECT_EQ(operationCategory(myOperation), target.id);
    EXPECT_EQ(operationCategory(theirOperation), mine.id);
    // The other book's change log did not hear of it either.
    EXPECT_EQ(count("SELECT count(*) FROM sync_event WHERE book_id = ? AND row_id = ? AND op != "
                    "'insert'",
                    {otherBook, mine.id}),
              0);

    // And the other way round: the other book's copy goes, with its operation moved there.
    softDeleteCategory(t.db, ctx(), otherBook, mine.id, {otherTarget.id});
    EXPECT_EQ(operationCategory(theirOperation), otherTarget.id);
}

// ensureCategoryWithId returns true when it inserts and false when any row already holds the id.
// It stores icon and colour keys that createCategory would refuse, and the input has no parent
// slot.
TEST_F(CategoryFixture, EnsureInsertsOnceUnderTheGivenIdWithoutValidation) {
    std::string id = t.db.newId();
    EXPECT_TRUE(ensureCategoryWithId(t.db, ctx(),
                                     {bookId, id, "Перевод между книгами", CategoryKind::System,
                                      "legacy-icon", "legacy-colour", 5}));
    // The refused second call leaves the first name in place and logs no event, as the single
    // event counted below shows.
    EXPECT_FALSE(ensureCategoryWithId(
        t.db, ctx(),
        {bookId, id, "Другое имя", CategoryKind::System, std::nullopt, std::nullopt, 0}));
    auto c = getCategory(t.db, bookId, id);
    EXPECT_EQ(c.name, "Перевод между книгами");
    EXPECT_EQ(c.icon, "legacy-icon");
    EXPECT_EQ(c.parentId, std::nullopt);
    // Exactly one event for the id, from the first call.
    EXPECT_EQ(count("SELECT count(*) FROM sync_event WHERE row_id = ?", {id}), 1);

    // A deleted row under the id also counts as existing.
    softDeleteCategory(t.db, ctx(), bookId, id, {});
    EXPECT_FALSE(ensureCategoryWithId(
        t.db, ctx(), {bookId, id, "Снова", CategoryKind::System, std::nullopt, std::nullopt, 0}));
}

// Covers the three states of a patch field: untouched fields keep their value, fields set to an
// empty value are cleared, and set fields are written. The update payload always carries all five
// patchable fields.
TEST_F(CategoryFixture, UpdateKeepsAbsentFieldsClearsNullsAndSendsAllFive) {
    auto parent = create("Транспорт");
    auto c = createCategory(
        t.db, ctx(), {bookId, "Такси", CategoryKind::Expense, std::nullopt, "taxi", "denim", 4});
    // Only the name is given, so icon, colour and sort order keep their stored values. nameNorm
    // follows the new name in lowercase.
    auto updated = updateCategory(t.db, ctx(), bookId, c.id, {"ТАКСИ и каршеринг"});
    EXPECT_EQ(updated.name, "ТАКСИ и каршеринг");
    EXPECT_EQ(updated.nameNorm, "такси и каршеринг");
    EXPECT_EQ(updated.icon, "taxi");
    EXPECT_EQ(updated.color, "denim");
    EXPECT_EQ(updated.sortOrder, 4);

    CategoryPatch patch;
    // An engaged but empty value means "clear this field", which differs from a member left
    // untouched.
    patch.icon = std::optional<std::string>();
    patch.color = std::optional<std::string>();
    patch.parentId = parent.id;
    updated = updateCategory(t.db, ctx(), bookId, c.id, patch);
    EXPECT_EQ(updated.icon, std::nullopt);
    EXPECT_EQ(updated.color, std::nullopt);
    EXPECT_EQ(updated.parentId, parent.id);
    EXPECT_EQ(updated.kind, CategoryKind::Expense);

    std::string op;
    Json payload = lastPayload(bookId, c.id, &op);
    EXPECT_EQ(op, "update");
    // All five patchable fields are sent even though sort order did not change, plus bookkeeping
    // keys. Kind and book_id are absent, so an update cannot change them.
    EXPECT_EQ(keysOf(payload),
              (std::vector<std::string>{"name", "parent_id", "icon", "color", "sort_order",
                                        "updated_at", "hlc", "device_id", "actor_member_id"}));
    EXPECT_EQ(payload["parent_id"], parent.id);
    EXPECT_TRUE(payload["icon"].is_null());
    EXPECT_EQ(payload["sort_order"], 4);

    // Resets every field to untouched, then clears only the parent, which makes the category top
    // level again.
    patch = {};
    patch.parentId = std::optional<std::string>();
    EXPECT_EQ(updateCategory(t.db, ctx(), bookId, c.id, patch).parentId, std::nullopt);
}

// Every refusal is checked to leave no event. An update aimed at a soft-deleted category reports
// not found, with the id in the message.
TEST_F(CategoryFixture, UpdateRefusesBadValuesCyclesAndGoneCategories) {
    auto food = create("Еда");
    auto groceries = create("Продукты", CategoryKind::Expense, food.id);
    auto fruit = create("Фрукты", CategoryKind::Expense, groceries.id);
    auto salary = create("Зарплата", CategoryKind::Income);
    const auto eventsBefore = eventCount();

    EXPECT_THROW(updateCategory(t.db, ctx(), bookId, food.id, {std::nullopt, std::nullopt, "x"}),
                 InvalidIconKeyError);
    EXPECT_THROW(updateCategory(t.db, ctx(), bookId, food.id,
                                {std::nullopt, std::nullopt, std::nullopt,
                                 std::optional<std::string>("blue")}),
                 InvalidColorIdError);
    EXPECT_THROW(updateCategory(t.db, ctx(), bookId, food.id, {"   "}), CategoryNameRequiredError);
    // Making food its own parent, or a parent of its child or grandchild, would close a loop, and
    // all three are refused the same way.
    for (const auto& below : {food.id, groceries.id, fruit.id}) {
        CategoryPatch patch;
        patch.parentId = below;
        EXPECT_THROW(updateCategory(t.db, ctx(), bookId, food.id, patch),
                     InvalidCategoryParentError);
    }
    // Moving fruit, an expense, under an income parent is refused by kind, just as at creation.
    CategoryPatch toIncome;
    toIncome.parentId = salary.id;
    EXPECT_THROW(updateCategory(t.db, ctx(), bookId, fruit.id, toIncome),
                 InvalidCategoryParentError);
    // None of the refused updates logged anything, and food keeps its name.
    EXPECT_EQ(eventCount(), eventsBefore);
    EXPECT_EQ(getCategory(t.db, bookId, food.id).name, "Еда");

    // salary has no operations, so deleting it without a target succeeds.
    softDeleteCategory(t.db, ctx(), bookId, salary.id, {});
    try {
        updateCategory(t.db, ctx(), bookId, salary.id, {"Оклад"});
        ADD_FAILURE();
    } catch (const CategoryNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Категория " + salary.id + " не найдена.");
    }
}

// Covers the refusal order of softDeleteCategory and its message texts. Deleting a category the
// book does not hold, or holds only in another book, is a quiet no-op.
TEST_F(CategoryFixture, DeleteRefusalsFollowTheirOrderAndWriteNothing) {
    auto food = create("Еда");
    auto salary = create("Зарплата", CategoryKind::Income);
    auto gone = create("Старое");
    softDeleteCategory(t.db, ctx(), bookId, gone.id, {});
    std::string otherBook = t.addBook("Другая");
    auto foreign = create("Прочее", CategoryKind::Expense, std::nullopt, otherBook);
    // Gives food one live operation, so deleting it without a target must be refused.
    addOperation(food.id);

    struct Case {
        std::string id;
        std::optional<std::string> reassignTo;
        std::string errorName;
        std::string message;
    };
    // The order of checks is: target equal to itself, then target existence, then kind mismatch,
    // then the need for a target. A self target reuses the mismatch error with "self ≠ self" in
    // place of kind names.
    const std::vector<Case> cases{
        {food.id, food.id, "CategoryReassignKindMismatchError",
         "Целевая категория должна иметь тот же тип, что и удаляемая (self ≠ self)."},
        // The self check comes before the existence check.
        {"no-such-id", "no-such-id", "CategoryReassignKindMismatchError",
         "Целевая категория должна иметь тот же тип, что и удаляемая (self ≠ self)."},
        {food.id, "no-such-id", "CategoryReassignTargetNotFoundError",
         "Целевая категория no-such-id не найдена или удалена — выберите другую."},
        {food.id, gone.id, "CategoryReassignTargetNotFoundError",
         "Целевая категория " + gone.id + " не найдена или удалена — выберите другую."},
        {food.id, foreign.id, "CategoryReassignTargetNotFoundError",
         "Целевая категория " + foreign.id + " не найдена или удалена — выберите другую."},
        {food.id, salary.id, "CategoryReassignKindMismatchError",
         "Целевая категория должна иметь тот же тип, что и удаляемая (income ≠ expense)."},
        {food.id, std::nullopt, "CategoryReassignRequiredError",
         "Для удаления категории нужно выбрать другую категорию, в которую будут перенесены "
         "операции."},
        {food.id, "", "CategoryReassignRequiredError",
         "Для удаления категории нужно выбрать другую категорию, в которую будут перенесены "
         "операции."},
    };
    const auto eventsBefore = eventCount();
    for (const auto& c : cases) {
        try {
            // The reassignment id is brace-built into the delete options, including the empty and
            // missing cases.
            softDeleteCategory(t.db, ctx(), bookId, c.id, {c.reassignTo});
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.name(), c.errorName);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(eventCount(), eventsBefore);
    // After all the refusals, food is still live.
    EXPECT_EQ(getCategory(t.db, bookId, food.id).deletedAt, std::nullopt);

    // A category the book never held: nothing happens, nothing is logged.
    softDeleteCategory(t.db, ctx(), bookId, "no-such-id", {});
    // An id that exists only in another book is a no-op in this book, and the other book's row
    // stays live.
    softDeleteCategory(t.db, ctx(), bookId, foreign.id, {});
    EXPECT_EQ(eventCount(), eventsBefore);
    EXPECT_EQ(getCategory(t.db, otherBook, foreign.id).deletedAt, std::nullopt);
}

// Planned operations count as live. With no target they block a delete, and checkCategoryDelete
// offers targets for them.
TEST_F(CategoryFixture, PlannedOperationsAloneStillNeedATarget) {
    auto food = create("Еда");
    addOperation(food.id, "planned");
    EXPECT_THROW(softDeleteCategory(t.db, ctx(), bookId, food.id, {}),
                 CategoryReassignRequiredError);
    // The editor's check counts them too, so it asks for a target instead of failing.
    auto other = create("Прочее");
    // The category being deleted is not listed among its own targets, so the one other expense
    // category is the only one offered.
    auto check = checkCategoryDelete(t.db, bookId, food.id);
    EXPECT_EQ(check.liveOperations, 1);
    EXPECT_EQ(check.blockedReason, std::nullopt);
    ASSERT_EQ(check.reassignTargets.size(), 1u);
    EXPECT_EQ(check.reassignTargets[0].id, other.id);
}

// Deleting food moves its completed and planned operations to the target. The soft-deleted
// operation and the child's operation are left alone. The category row gets the write's now and
// hlc, and each change logs one event.
TEST_F(CategoryFixture, DeleteMovesLiveOperationsThenDeletesWithOneEventEach) {
    auto food = create("Еда");
    auto child = create("Продукты", CategoryKind::Expense, food.id);
    auto other = create("Прочее");
    std::string completed = addOperation(food.id);
    std::string planned = addOperation(food.id, "planned");
    std::string deletedOp = addOperation(food.id, "completed", true);
    std::string childOp = addOperation(child.id);
    const auto eventsBefore = eventCount();
    // Kept so the stored deletedAt and hlc can be compared with this exact context.
    auto c = ctx();

    softDeleteCategory(t.db, c, bookId, food.id, {other.id});

    EXPECT_EQ(operationCategory(completed), other.id);
    EXPECT_EQ(operationCategory(planned), other.id);
    EXPECT_EQ(operationCategory(deletedOp), food.id);  // deleted operations stay as they were
    EXPECT_EQ(operationCategory(childOp), child.id);
    auto deleted = findCategory(t.db, bookId, food.id);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->deletedAt, c.now);
    EXPECT_EQ(deleted->hlc, c.hlc);
    EXPECT_EQ(getCategory(t.db, bookId, child.id).parentId, food.id);  // left as it is

    // Three events: two moved operations and the category delete. The deleted operation and the
    // child's operation add none.
    EXPECT_EQ(eventCount(), eventsBefore + 3);
    Json moved = lastPayload(bookId, completed);
    // A move logs only category_id and bookkeeping keys, not the whole transaction row.
    EXPECT_EQ(keysOf(moved), (std::vector<std::string>{"category_id", "updated_at", "hlc",
                                                       "device_id", "actor_member_id"}));
    EXPECT_EQ(moved["category_id"], other.id);
    std::string op;
    EXPECT_TRUE(lastPayload(bookId, food.id, &op).is_null());
    EXPECT_EQ(op, "delete");
    // Events of one write are numbered consecutively, the delete last.
    auto seqs =
        t.db.all("SELECT seq, table_name FROM sync_event WHERE hlc = ? ORDER BY seq", {c.hlc});
    ASSERT_EQ(seqs.size(), 3u);
    // Three rows whose first and last seq differ by 2 are consecutive with no gap, and the
    // category's delete comes last.
    EXPECT_EQ(host::asInt(seqs.rows[2][0]) - host::asInt(seqs.rows[0][0]), 2);
    EXPECT_EQ(host::asText(seqs.rows[2][1]), "category");
}

// One refused move makes the whole delete fail. The operations moved before it return to the old
// category, the category stays live, and no events remain.
TEST_F(CategoryFixture, AFailureMidwayLeavesEveryOperationWhereItWas) {
    auto food = create("Еда");
    auto other = create("Прочее");
    std::vector<std::string> ops;
    for (int i = 0; i < 5; ++i) {
        ops.push_back(addOperation(food.id));
    }
    // The fourth operation refuses to move.
    // A schema trigger, not a temporary one: the batch may run on another pooled
    // connection.
    t.db.run(
        "CREATE TRIGGER refuse_move BEFORE UPDATE OF category_id ON \"transaction\" "
        "WHEN OLD.id = '" +
        ops[3] + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto eventsBefore = eventCount();
    // The first three operations move before the fourth fails, so their old category afterwards
    // shows the whole call was undone.
    EXPECT_ANY_THROW(softDeleteCategory(t.db, ctx(), bookId, food.id, {other.id}));
    t.db.run("DROP TRIGGER refuse_move");
    for (const auto& op : ops) {
        EXPECT_EQ(operationCategory(op), food.id);
    }
    EXPECT_EQ(getCategory(t.db, bookId, food.id).deletedAt, std::nullopt);
    EXPECT_EQ(eventCount(), eventsBefore);
}

// Covers the blocking reasons the editor shows, in three cases: a system category, a parent with
// children, and a category with operations but no other category of its kind. Once the kind has
// alternatives, the targets come back sorted by name.
TEST_F(CategoryFixture, DeleteCheckGivesTheEditorsReasons) {
    auto transfer = createCategory(t.db, ctx(),
                                   {bookId, "Перевод между книгами", CategoryKind::System,
                                    std::nullopt, "exchange", "neutral", 0});
    auto food = create("Еда");
    // Two children make food undeletable. The reason lists their count and names, with «Кафе»
    // before «Продукты».
    create("Продукты", CategoryKind::Expense, food.id);
    create("Кафе", CategoryKind::Expense, food.id);
    auto salary = create("Зарплата", CategoryKind::Income);
    // Salary has an operation and no other income category exists, so its reason asks for one to
    // be created first.
    addOperation(salary.id);

    EXPECT_EQ(checkCategoryDelete(t.db, bookId, transfer.id).blockedReason,
              "Системную категорию нельзя удалить.");
    EXPECT_EQ(checkCategoryDelete(t.db, bookId, food.id).blockedReason,
              "Сначала удалите подкатегории (2): «Кафе», «Продукты».");
    EXPECT_EQ(checkCategoryDelete(t.db, bookId, salary.id).blockedReason,
              "Нет другой категории типа «Доход» — сначала создайте, чтобы перенести в неё "
              "операции.");

    // With two more income categories, the delete is no longer blocked. Targets come sorted by
    // name, so «Бонусы» precedes «Премия».
    create("Премия", CategoryKind::Income);
    create("Бонусы", CategoryKind::Income);
    auto check = checkCategoryDelete(t.db, bookId, salary.id);
    EXPECT_EQ(check.blockedReason, std::nullopt);
    ASSERT_EQ(check.reassignTargets.size(), 2u);
    EXPECT_EQ(check.reassignTargets[0].name, "Бонусы");
    EXPECT_EQ(check.reassignTargets[1].name, "Премия");
}

// listCategories returns only live rows of the given book, leaving out soft-deleted ones and other
// books' rows.
TEST_F(CategoryFixture, ListingIsLiveRowsOfOneBook) {
    auto a = create("Еда");
    auto b = create("Транспорт");
    create("Чужая", CategoryKind::Expense, std::nullopt, t.addBook("Другая"));
    softDeleteCategory(t.db, ctx(), bookId, b.id, {});
    auto list = listCategories(t.db, bookId);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, a.id);
}

// Builds an in-memory Category in book "book" with no icon, colour or sort order, for tests that
// need no database.
Category cat(const std::string& id, const std::string& name, CategoryKind kind,
             std::optional<std::string> parent = std::nullopt) {
    Category c;
    c.id = id;
    c.bookId = "book";
    c.name = name;
    c.kind = kind;
    c.parentId = std::move(parent);
    return c;
}

// categoryWithDescendants lists the root first and then each level in turn: a, then b and c, then
// d and e, then g. An unknown id still yields itself alone.
TEST(CategoryWithDescendants, RootThenBreadthFirst) {
    const std::vector<Category> all{
        cat("a", "A", CategoryKind::Expense),      cat("b", "B", CategoryKind::Expense, "a"),
        cat("c", "C", CategoryKind::Expense, "a"), cat("d", "D", CategoryKind::Expense, "b"),
        cat("e", "E", CategoryKind::Expense, "c"), cat("f", "F", CategoryKind::Expense),
        cat("g", "G", CategoryKind::Expense, "d"),
    };
    EXPECT_EQ(categoryWithDescendants("a", all),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "g"}));
    EXPECT_EQ(categoryWithDescendants("f", all), (std::vector<std::string>{"f"}));
    EXPECT_EQ(categoryWithDescendants("zz", all), (std::vector<std::string>{"zz"}));
    // A cycle in damaged data ends instead of looping.
    const std::vector<Category> cyclic{cat("x", "X", CategoryKind::Expense, "y"),
                                       cat("y", "Y", CategoryKind::Expense, "x")};
    // Each id is listed once even when parents point at each other, so the walk stops after x and
    // y.
    EXPECT_EQ(categoryWithDescendants("x", cyclic), (std::vector<std::string>{"x", "y"}));
}

// Depth-first, each node before its children, indented two spaces per level. The expected vectors
// therefore show the shape of the tree as well as its order.
std::vector<std::string> flatten(const std::vector<CategoryNode>& nodes, int depth = 0) {
    std::vector<std::string> out;
    for (const auto& n : nodes) {
        out.push_back(std::string(depth * 2, ' ') + n.category.name);
        auto below = flatten(n.children, depth + 1);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// Siblings are sorted by Russian name on every level: «Ёлка» lands between «Еда» and «Такси»,
// which plain byte order would not give. A child whose parent is missing or of another kind is
// shown at the top level of its own kind.
TEST(CategoryTree, SortedByRussianNameAtEveryLevelAndOrphansAtTop) {
    const std::vector<Category> all{
        cat("1", "Транспорт", CategoryKind::Expense),
        cat("2", "Еда", CategoryKind::Expense),
        cat("3", "Продукты", CategoryKind::Expense, "2"),
        cat("4", "Кафе", CategoryKind::Expense, "2"),
        cat("5", "Фрукты", CategoryKind::Expense, "3"),
        cat("6", "Бонусы", CategoryKind::Income, "1"),  // parent of another kind
        cat("7", "Такси", CategoryKind::Expense, "gone"),
        cat("8", "Зарплата", CategoryKind::Income),
        cat("9", "Без категории", CategoryKind::System),
        cat("10", "Ёлка", CategoryKind::Expense),
    };
    // «Такси» has a parent id that matches nothing, so it appears as a root among the expenses.
    EXPECT_EQ(flatten(categoryTree(all, CategoryKind::Expense)),
              (std::vector<std::string>{"Еда", "  Кафе", "  Продукты", "    Фрукты", "Ёлка",
                                        "Такси", "Транспорт"}));
    // «Бонусы» hangs under an expense parent, so in the income-only tree it becomes a root.
    EXPECT_EQ(flatten(categoryTree(all, CategoryKind::Income)),
              (std::vector<std::string>{"Бонусы", "Зарплата"}));
    // All kinds at once: the income child now hangs under its parent.
    EXPECT_EQ(flatten(categoryTree(all)).size(), all.size());

    // Passing true adds a System group as the fourth group. The Transfer group is always present,
    // even with no categories.
    auto groups = categoryGroups(all, true);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].kind, CategoryKind::Expense);
    EXPECT_EQ(groups[1].kind, CategoryKind::Income);
    EXPECT_EQ(groups[2].kind, CategoryKind::Transfer);
    EXPECT_TRUE(groups[2].roots.empty());
    EXPECT_EQ(groups[3].roots.at(0).category.name, "Без категории");
    EXPECT_EQ(categoryGroups(all).size(), 3u);

    const std::vector<Category> cyclic{cat("x", "X", CategoryKind::Expense, "y"),
                                       cat("y", "Y", CategoryKind::Expense, "x")};
    // Both rows of the cycle appear exactly once, with X at the top and Y under it.
    EXPECT_EQ(flatten(categoryTree(cyclic)), (std::vector<std::string>{"X", "  Y"}));
}

// Every kind round-trips through its name. Parsing is case-sensitive, so a capitalised name is
// rejected.
TEST(CategoryKinds, NamesLabelsAndTitles) {
    for (auto kind : {CategoryKind::Income, CategoryKind::Expense, CategoryKind::Transfer,
                      CategoryKind::System}) {
        EXPECT_EQ(parseCategoryKind(categoryKindName(kind)), kind);
    }
    EXPECT_EQ(parseCategoryKind("Expense"), std::nullopt);
    EXPECT_EQ(categoryKindLabel(CategoryKind::Income), "Доход");
    EXPECT_EQ(categoryKindLabel(CategoryKind::Expense), "Расход");
    EXPECT_EQ(categoryKindLabel(CategoryKind::Transfer), "Перевод");
    EXPECT_EQ(categoryGroupTitle(CategoryKind::Expense), "Расходы");
    EXPECT_EQ(categoryGroupTitle(CategoryKind::Income), "Доходы");
    EXPECT_EQ(categoryGroupTitle(CategoryKind::Transfer), "Переводы");
    EXPECT_EQ(categoryGroupTitle(CategoryKind::System), "Системные");
}

// --- styles -------------------------------------------------------------------------

TEST(CategoryStyle, IconAndColourFallBackByKind) {
    // Unknown icon or colour keys fall back the same way as missing ones: tag icon, with
    // terracotta for expense and olive for income. Transfer and system categories always show
    // neutral whatever colour they store, but keep their icon.
    struct Case {
        CategoryKind kind;
        std::optional<std::string> icon;
        std::optional<std::string> color;
        std::string expectedIcon;
        std::string expectedColor;
    };
    const std::vector<Case> cases{
        {CategoryKind::Expense, "groceries", "amber", "groceries", "amber"},
        {CategoryKind::Expense, "nope", "nope", "tag", "terracotta"},
        {CategoryKind::Expense, std::nullopt, std::nullopt, "tag", "terracotta"},
        {CategoryKind::Income, "wallet", std::nullopt, "wallet", "olive"},
        {CategoryKind::Income, std::nullopt, "sky", "tag", "sky"},
        {CategoryKind::Transfer, "exchange", "amber", "exchange", "neutral"},
        {CategoryKind::System, "question", "wine", "question", "neutral"},
    };
    for (const auto& c : cases) {
        Category category = cat("id", "Имя", c.kind);
        category.icon = c.icon;
        category.color = c.color;
        auto style = resolveCategoryStyle(category);
        EXPECT_EQ(style.icon, c.expectedIcon);
        EXPECT_EQ(style.color, c.expectedColor);
    }
}

// A subcategory's shown colour comes from its topmost ancestor, while its icon stays its own.
// fruit, two levels down, shows food's amber.
TEST(CategoryStyle, SubcategoriesShowTheTopmostParentsColour) {
    Category food = cat("food", "Еда", CategoryKind::Expense);
    food.color = "amber";
    Category groceries = cat("groceries", "Продукты", CategoryKind::Expense, "food");
    groceries.color = "sky";  // its own colour is ignored while it has a parent
    groceries.icon = "groceries";
    Category fruit = cat("fruit", "Фрукты", CategoryKind::Expense, "groceries");
    const std::vector<Category> all{food, groceries, fruit};

    // The pointer overload takes the parent directly, while the list overload finds ancestors in
    // the given list.
    EXPECT_EQ(resolveCategoryStyle(groceries, &food).color, "amber");
    EXPECT_EQ(resolveCategoryStyle(groceries, all).color, "amber");
    EXPECT_EQ(resolveCategoryStyle(groceries, all).icon, "groceries");
    EXPECT_EQ(resolveCategoryStyle(fruit, all).color, "amber");

    // Detached again, it shows its own colour.
    Category detached = groceries;
    detached.parentId.reset();
    EXPECT_EQ(resolveCategoryStyle(detached, all).color, "sky");
    // A parent outside the list is no parent.
    Category orphan = cat("o", "Сирота", CategoryKind::Expense, "missing");
    orphan.color = "plum";
    EXPECT_EQ(resolveCategoryStyle(orphan, all).color, "plum");
}

// Moving under a parent leaves the stored colour unchanged. Only the resolved colour follows the
// parent, and detaching brings the own colour back.
TEST_F(CategoryFixture, MovingUnderAParentChangesTheShownColourOnly) {
    auto food = createCategory(
        t.db, ctx(), {bookId, "Еда", CategoryKind::Expense, std::nullopt, "cup", "amber", 0});
    auto sweets = createCategory(
        t.db, ctx(), {bookId, "Сладкое", CategoryKind::Expense, std::nullopt, "candy", "plum", 0});
    CategoryPatch patch;
    patch.parentId = food.id;
    updateCategory(t.db, ctx(), bookId, sweets.id, patch);
    auto all = listCategories(t.db, bookId);
    auto moved = getCategory(t.db, bookId, sweets.id);
    EXPECT_EQ(moved.color, "plum");
    EXPECT_EQ(resolveCategoryStyle(moved, all).color, "amber");
    patch.parentId = std::optional<std::string>();
    moved = updateCategory(t.db, ctx(), bookId, sweets.id, patch);
    EXPECT_EQ(resolveCategoryStyle(moved, listCategories(t.db, bookId)).color, "plum");
}

TEST(CategoryStyle, GuessesFromTheName) {
    // Guesses ignore case and surrounding spaces. A name with no known word, including the empty
    // name, falls back to tag.
    const std::vector<std::pair<std::string, std::string>> icons{
        {"Продукты", "groceries"},     {"  ТАКСИ ", "taxi"},          {"Кафе", "coffee"},
        {"Домашние животные", "home"},  // "дом" comes first
        {"Самолёт", "plane"},          {"Без категории", "question"}, {"Netflix", "streaming"},
        {"Wi-Fi дома", "internet"},    {"Что-то своё", "tag"},        {"", "tag"},
    };
    for (const auto& [name, icon] : icons) {
        EXPECT_EQ(guessIconKeyByName(name), icon) << name;
        // Every guessed icon must be a key of the icon registry.
        EXPECT_TRUE(isCategoryIconKey(guessIconKeyByName(name)));
    }
    struct ColourCase {
        CategoryKind kind;
        std::string name;
        std::string color;
    };
    // Colours are guessed from the name only for expenses. Income always gets olive, and transfer
    // and system always get neutral, whatever the name.
    const std::vector<ColourCase> colours{
        {CategoryKind::Expense, "Еда вне дома", "amber"},
        {CategoryKind::Expense, "  АВТОМОЙКА", "denim"},
        {CategoryKind::Expense, "Ипотека", "moss"},
        {CategoryKind::Expense, "Спортзал", "wine"},
        {CategoryKind::Expense, "Подарки", "plum"},
        {CategoryKind::Expense, "Комиссии банка", "olive"},
        {CategoryKind::Expense, "Книги", "sky"},
        {CategoryKind::Expense, "Налоги", "taupe"},
        {CategoryKind::Expense, "Одежда", "mustard"},
        {CategoryKind::Expense, "Отели", "sage"},
        {CategoryKind::Expense, "Разное", "terracotta"},
        {CategoryKind::Income, "Еда", "olive"},
        {CategoryKind::Transfer, "Еда", "neutral"},
        {CategoryKind::System, "Еда", "neutral"},
    };
    for (const auto& c : colours) {
        EXPECT_EQ(guessColorIdByCategory(c.kind, c.name), c.color) << c.name;
    }
}

// The eight icon groups hold 200 keys and 200 distinct ones, so no key sits in two groups. Colour
// ids are matched case-sensitively, so "Olive" is refused while "neutral" passes.
TEST(CategoryStyle, RegistriesHoldTheirKeys) {
    std::size_t total = 0;
    std::set<std::string_view> unique;
    for (const auto& group : categoryIconGroups()) {
        total += group.keys.size();
        unique.insert(group.keys.begin(), group.keys.end());
    }
    EXPECT_EQ(categoryIconGroups().size(), 8u);
    EXPECT_EQ(total, 200u);
    EXPECT_EQ(unique.size(), 200u);
    EXPECT_EQ(paletteColorIds().size(), 12u);
    EXPECT_TRUE(isPaletteColorId("taupe"));
    EXPECT_FALSE(isPaletteColorId("stone"));
    EXPECT_FALSE(isCategoryIconKey(""));
    EXPECT_NO_THROW(validateIconKey("dollar"));
    EXPECT_NO_THROW(validateColorId("neutral"));
    EXPECT_THROW(validateIconKey("cp_person"), InvalidIconKeyError);
    EXPECT_THROW(validateColorId("Olive"), InvalidColorIdError);
}

// --- screen and picker ------------------------------------------------------------

TEST_F(CategoryFixture, ScreenFiguresRollUpToParentsFromCompletedLiveOperations) {
    auto food = create("Еда");
    auto groceries = create("Продукты", CategoryKind::Expense, food.id);
    auto transport = create("Транспорт");
    auto salary = create("Зарплата", CategoryKind::Income);
    auto op = [&](const std::string& category, std::int64_t amount, std::int64_t at,
                  const std::string& status = "completed", bool deleted = false) {
        t.db.run(
            "INSERT INTO \"transaction\" (id, book_id, account_id, category_id, kind, "
            "amount_minor, currency, occurred_at, status, created_at, updated_at, deleted_at, "
            "hlc, device_id) VALUES (?, ?, ?, ?, 'expense', ?, 'RUB', ?, ?, 0, 0, ?, 'h', 'd')",
            {t.db.newId(), bookId, accountId, category, amount, at, status,
             deleted ? host::SqlValue(std::int64_t{1}) : host::SqlValue(host::SqlNull{})});
    };
    // With this window, food's -100 and groceries' -300 fall inside it, while groceries' -600 and
    // transport's -100 fall before it.
    const std::int64_t monthStart = 1'000'000;
    const std::int64_t monthEnd = 2'000'000;
    op(food.id, -100, 1'500'000);
    op(groceries.id, -300, 1'600'000);
    op(groceries.id, -600, 500'000);
    op(transport.id, -100, 900'000);
    op(transport.id, -5000, 1'700'000, "planned");
    op(transport.id, -7000, 1'700'000, "completed", true);
    op(salary.id, 1000, 1'999'999);

    auto usage = categoryUsage(t.db, bookId, monthStart, monthEnd);
    // transport counts one operation, because its planned and deleted operations are left out.
    EXPECT_EQ(usage.at(transport.id).allTime.count, 1);
    // Usage per id holds a category's own figures only: groceries shows its own -300 for the
    // month.
    EXPECT_EQ(usage.at(groceries.id).month.sumMinor, -300);

    auto groups = categoryScreenGroups(listCategories(t.db, bookId), usage);
    ASSERT_EQ(groups.size(), 3u);
    const auto& expense = groups[0];
    ASSERT_EQ(expense.rows.size(), 3u);
    EXPECT_EQ(expense.topLevel, 2u);
    EXPECT_EQ(expense.subcategories, 1u);
    // All-time expense total is 100 + 300 + 600 + 100, giving -1100. The planned -5000 and deleted
    // -7000 are excluded.
    EXPECT_EQ(expense.total.allTime.sumMinor, -1100);
    const auto& foodRow = expense.rows[0];
    EXPECT_EQ(foodRow.category.name, "Еда");
    // Food rolls up its own -100 and groceries' -300: two operations, -400 for the month and -1000
    // all time, last used at 1,600,000.
    EXPECT_EQ(foodRow.usage.month.count, 2);
    EXPECT_EQ(foodRow.usage.month.sumMinor, -400);
    EXPECT_EQ(foodRow.usage.allTime.sumMinor, -1000);
    EXPECT_EQ(foodRow.usage.lastUsedAt, 1'600'000);
    // The expense month total is -400, all of it under food, so food's share is 100.
    EXPECT_EQ(foodRow.monthShare, 100);
    EXPECT_EQ(foodRow.allTimeShare, 91);  // 1000 / 1100
    EXPECT_EQ(expense.rows[1].depth, 1);
    EXPECT_EQ(expense.rows[1].allTimeShare, 82);  // 900 / 1100 = 81.8
    EXPECT_EQ(expense.rows[2].category.name, "Транспорт");
    // transport has nothing this month, giving 0. All time it has 100 of 1100, which rounds to 9.
    EXPECT_EQ(expense.rows[2].monthShare, 0);
    EXPECT_EQ(expense.rows[2].allTimeShare, 9);
    EXPECT_EQ(groups[1].rows.at(0).usage.month.sumMinor, 1000);
    EXPECT_TRUE(groups[2].rows.empty());
}

// Noun forms follow Russian counting: 1, 21 and 101 take the singular; 2 to 4 and 22 take the
// second form; 0, 5 to 20 and 111 take the third, since 11 to 14 override the last digit.
TEST(CategoryScreenTexts, PluralsAndSubtitle) {
    const std::vector<std::pair<std::int64_t, std::string>> nouns{
        {0, "категорий"},  {1, "категория"},   {2, "категории"},  {4, "категории"},
        {5, "категорий"},  {11, "категорий"},  {14, "категорий"}, {21, "категория"},
        {22, "категории"}, {111, "категорий"}, {101, "категория"}};
    for (const auto& [n, noun] : nouns) {
        EXPECT_EQ(categoryNoun(n), noun) << n;
    }
    EXPECT_EQ(subcategoryNoun(3), "подкатегории");

    const std::vector<Category> all{
        cat("a", "Еда", CategoryKind::Expense),
        cat("b", "Продукты", CategoryKind::Expense, "a"),
        cat("c", "Сыр", CategoryKind::Expense, "b"),
        cat("d", "Зарплата", CategoryKind::Income),
        cat("e", "Перевод", CategoryKind::Transfer),
        cat("f", "Без категории", CategoryKind::System),
    };
    // The subtitle counts top-level and subcategories of expense and income only; the transfer and
    // system rows add nothing. With no subcategories, that part is left out.
    EXPECT_EQ(categoriesSubtitle(all, "июнь"), "2 категории, 2 подкатегории · июнь");
    EXPECT_EQ(categoriesSubtitle({all[0], all[3]}, "май"), "2 категории · май");

    // The query is trimmed before being quoted. A blank query gives the text for an empty group
    // instead, naming the group in lowercase.
    EXPECT_EQ(emptyCategoryGroupText(CategoryKind::Income, "  кино "),
              "По запросу «кино» в этой группе ничего не найдено.");
    EXPECT_EQ(emptyCategoryGroupText(CategoryKind::Transfer, " "),
              "Пока нет категорий типа «переводы». Нажмите «Категория» в шапке, чтобы добавить.");
}

// Matching ignores case and surrounding spaces. A match keeps its ancestors, but a matching parent
// does not pull in its children. An empty query returns every node.
TEST(CategoryScreenSearch, KeepsMatchesAndTheirParents) {
    const std::vector<Category> all{
        cat("a", "Еда", CategoryKind::Expense),
        cat("b", "Продукты", CategoryKind::Expense, "a"),
        cat("c", "Кафе", CategoryKind::Expense, "a"),
        cat("d", "Транспорт", CategoryKind::Expense),
        cat("e", "Продление подписок", CategoryKind::Expense),
    };
    auto tree = categoryTree(all);
    // «Еда» does not match but stays as the parent of «Продукты». «Кафе» is dropped.
    EXPECT_EQ(flatten(filterCategoryTree(tree, "  ПРОД ")),
              (std::vector<std::string>{"Еда", "  Продукты", "Продление подписок"}));
    EXPECT_EQ(flatten(filterCategoryTree(tree, "еда")), (std::vector<std::string>{"Еда"}));
    EXPECT_TRUE(filterCategoryTree(tree, "xyz").empty());
    EXPECT_EQ(flatten(filterCategoryTree(tree, "")).size(), all.size());
}

TEST(CategoryPicker, OneKindPlusSystemAndLayoutTolerantSearch) {
    const std::vector<Category> all{
        cat("a", "Еда", CategoryKind::Expense),
        cat("b", "Продукты", CategoryKind::Expense, "a"),
        cat("c", "Вода и еда", CategoryKind::Expense, "b"),
        cat("d", "Еда в подарок", CategoryKind::Income),
        cat("e", "Без категории", CategoryKind::System),
        cat("f", "Едальни", CategoryKind::Expense),
    };
    // The picker shows system categories first, ahead of the kind's own tree. With no kind given,
    // it shows every category.
    EXPECT_EQ(flatten(categoryPickerTree(all, CategoryKind::Expense)),
              (std::vector<std::string>{"Без категории", "Еда", "  Продукты", "    Вода и еда",
                                        "Едальни"}));
    EXPECT_EQ(flatten(categoryPickerTree(all, std::nullopt)).size(), all.size());

    // The Latin-letter query finds three expense names under the layout-tolerant search. Each
    // match carries path, the ancestor names from the root down, which is empty for a root.
    auto matches = searchCategoryPicker(all, CategoryKind::Expense, "tlf");
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].category.name, "Еда");
    EXPECT_TRUE(matches[0].path.empty());
    EXPECT_EQ(matches[1].category.name, "Едальни");
    EXPECT_EQ(matches[2].category.name, "Вода и еда");
    EXPECT_EQ(matches[2].path, (std::vector<std::string>{"Еда", "Продукты"}));
    // An income search also includes system categories, as the «без» query shows.
    EXPECT_EQ(searchCategoryPicker(all, CategoryKind::Income, "ЕДА").size(), 1u);
    EXPECT_EQ(searchCategoryPicker(all, CategoryKind::Income, "без").at(0).category.kind,
              CategoryKind::System);
    // A blank query returns no matches rather than everything.
    EXPECT_TRUE(searchCategoryPicker(all, std::nullopt, "   ").empty());

    // Names compare after trimming and ignoring case, but punctuation makes them differ.
    EXPECT_EQ(findCategoryWithSameName(all, "  ЕДА ")->id, "a");
    EXPECT_EQ(findCategoryWithSameName(all, "Еда!"), std::nullopt);
}

}  // namespace
}  // namespace zorvik::ledger
