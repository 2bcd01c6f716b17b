/*
 * Tests for the counterparty ledger code: a fixture over a fresh test database creates books,
 * accounts, counterparties and raw operation rows, then checks what the create, update,
 * soft-delete, lookup and statistics functions store and which sync events they record. Database
 * tests read rows back and take the newest sync_event payload for a row to check its keys, their
 * order and their values. The later tests build Counterparty values in memory and check tree
 * building, style resolution, search, sections, texts, stats roll-up, legal-field filters and
 * register lookup handling without a database. Each fixture test gets its own TestDb, and ctx()
 * moves the clock forward before each write.
 */
#include "ledger/counterparty.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/currency.h"
#include "ledger/register_lookup.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

// Keeps the keys in the order items() yields them; the tests compare the whole vector, so they
// check that order and not only which keys are present.
std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> out;
    for (const auto& item : j.items()) {
        out.push_back(item.key());
    }
    return out;
}

// Each test gets its own TestDb holding one book and, after SetUp, one RUB card account in it; the
// helpers write straight to the tables to build the rows that the counterparty functions then act
// on.
struct CounterpartyFixture : ::testing::Test {
    TestDb t;
    // Members are initialised in declaration order, so t exists before this book is added, and the
    // book exists before SetUp adds the account to it.
    std::string bookId = t.addBook("Бизнес");
    std::string accountId;

    void SetUp() override {
        // Runs before the account insert, which names currency 'RUB'. It uses a fixed WriteContext
        // instead of ctx(), so the test clock is not advanced here.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        accountId = addAccount(bookId);
    }

    // Inserts an account row by plain SQL with fixed timestamps, hlc and device; the stats test
    // uses it to get an account in a second book.
    std::string addAccount(const std::string& book) {
        std::string id = t.db.newId();
        t.db.run(
            "INSERT INTO account (id, book_id, name, kind, currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, 'Счёт', 'card', 'RUB', 0, 0, 'h', 'd')",
            {id, book});
        return id;
    }

    // Every write context comes 1000 later on the test clock than the one before it. The actor
    // member-1 is what later shows up as actorMemberId and in event payloads.
    db::WriteContext ctx() {
        t.clock.advance(1000);
        return t.nextCtx(std::string("member-1"));
    }

    // An empty book means the fixture's book; the parent id is passed through as given, so a child
    // can be created under an existing counterparty.
    Counterparty create(const std::string& name, const std::string& book = "",
                        std::optional<std::string> parentId = std::nullopt) {
        NewCounterparty input;
        input.bookId = book.empty() ? bookId : book;
        input.name = name;
        input.parentId = std::move(parentId);
        return createCounterparty(t.db, ctx(), input);
    }

    // Writes an operation row directly. The kind comes from the sign of amount: positive gives
    // income, zero or negative gives expense. deleted sets deleted_at to 5 instead of null, and an
    // empty book or account falls back to the fixture's. Example: addOperation(id, 1500,
    // "planned") stores a planned income row. The table name is quoted because transaction is an
    // SQL keyword.
    std::string addOperation(const std::optional<std::string>& counterpartyId,
                             std::int64_t amount = -500, const std::string& status = "completed",
                             bool deleted = false, std::int64_t occurredAt = 1,
                             const std::string& book = "", const std::string& account = "") {
        std::string id = t.db.newId();
        t.db.run(
            "INSERT INTO \"transaction\" (id, book_id, account_id, counterparty_id, kind, "
            "amount_minor, currency, occurred_at, status, created_at, updated_at, deleted_at, hlc, "
            "device_id) VALUES (?, ?, ?, ?, ?, ?, 'RUB', ?, ?, 0, 0, ?, 'h', 'd')",
            {id, book.empty() ? bookId : book, account.empty() ? accountId : account,
             counterpartyId ? host::SqlValue(*counterpartyId) : host::SqlValue(host::SqlNull{}),
             std::string(amount > 0 ? "income" : "expense"), amount, occurredAt, status,
             deleted ? host::SqlValue(std::int64_t{5}) : host::SqlValue(host::SqlNull{})});
        return id;
    }

    // A null column comes back as nullopt. The row is dereferenced without a check, so the
    // operation id must exist.
    std::optional<std::string> operationCounterparty(const std::string& operationId) {
        return host::asOptText(
            t.db.get("SELECT counterparty_id FROM \"transaction\" WHERE id = ?", {operationId})
                ->at(0));
    }

    // Reads the first column of the first row as an integer, for count(*) and max-min queries.
    std::int64_t count(const std::string& sql, const host::SqlValues& params = {}) {
        return t.scalarInt(sql, params);
    }

    std::int64_t eventCount() { return count("SELECT count(*) FROM sync_event"); }

    // Takes the event with the highest seq for the row. With no event it returns an empty Json and
    // leaves op untouched; otherwise op receives the event's op text.
    Json lastPayload(const std::string& rowId, std::string* op = nullptr) {
        auto row = t.db.get(
            "SELECT payload, op FROM sync_event WHERE row_id = ? ORDER BY seq DESC LIMIT 1",
            {rowId});
        if (!row) {
            return Json();
        }
        if (op != nullptr) {
            *op = host::asText(row->at(1));
        }
        return Json::parse(host::asText(row->at(0)));
    }
};

// Create must trim the name, fold it into nameNorm, store blank text as null and keep the letters
// in kpp. The newest event for the new id must be an insert whose payload holds exactly the listed
// columns in this order.
TEST_F(CounterpartyFixture, CreateStoresTheRecordAndOneInsertEventWithEveryColumn) {
    NewCounterparty input;
    input.bookId = bookId;
    input.name = "  ООО «Ромашка» ";
    input.kind = "supplier";
    input.inn = "7707083893";
    input.ogrn = "1027700132195";
    input.kpp = "7707AB001";
    input.address = "Москва, ул. Вавилова, 19";
    input.egrulStatus = "active";
    input.note = "  ";
    input.icon = "cp_storefront";
    input.color = "sky";
    input.isFavorite = true;
    auto created = createCounterparty(t.db, ctx(), input);

    auto stored = getCounterparty(t.db, created.id);
    EXPECT_EQ(stored.name, "ООО «Ромашка»");
    // The folded name lowercases Cyrillic as well: "ООО «Ромашка»" becomes "ооо «ромашка»", while
    // the guillemets stay as they are.
    EXPECT_EQ(stored.nameNorm, "ооо «ромашка»");
    EXPECT_EQ(stored.nameNorm, created.nameNorm);
    EXPECT_EQ(stored.kind, "supplier");
    EXPECT_EQ(stored.kpp, "7707AB001");    // letters kept, never stripped to digits
    EXPECT_EQ(stored.note, std::nullopt);  // blank text is stored as null
    EXPECT_EQ(stored.legalForm, std::nullopt);
    EXPECT_TRUE(stored.isFavorite);
    EXPECT_EQ(stored.actorMemberId, "member-1");
    // The returned value and the re-read row must serialise identically, so create hands back what
    // was actually stored.
    EXPECT_EQ(counterpartyToJson(stored), counterpartyToJson(created));

    std::string op;
    Json payload = lastPayload(created.id, &op);
    EXPECT_EQ(op, "insert");
    // The payload has no id key; the event carries it as row_id, which is how lastPayload finds
    // it. is_favorite is sent as the integer 1, not as a boolean.
    EXPECT_EQ(keysOf(payload), (std::vector<std::string>{"book_id",
                                                         "name",
                                                         "kind",
                                                         "inn",
                                                         "note",
                                                         "created_at",
                                                         "updated_at",
                                                         "deleted_at",
                                                         "hlc",
                                                         "device_id",
                                                         "actor_member_id",
                                                         "icon",
                                                         "color",
                                                         "parent_id",
                                                         "is_favorite",
                                                         "ogrn",
                                                         "kpp",
                                                         "address",
                                                         "egrul_status",
                                                         "legal_form"}));
    EXPECT_EQ(payload["kpp"], "7707AB001");
    EXPECT_EQ(payload["is_favorite"], 1);
    EXPECT_EQ(payload["note"], nullptr);
}

// With nothing but a name, the row gets kind other, is not a favourite, and has no icon or colour;
// the style resolver then falls back to cp_person and neutral.
TEST_F(CounterpartyFixture, DefaultsOfAPlainCounterparty) {
    auto c = create("Пятёрочка");
    EXPECT_EQ(c.kind, "other");
    EXPECT_FALSE(c.isFavorite);
    EXPECT_EQ(c.icon, std::nullopt);
    EXPECT_EQ(c.color, std::nullopt);
    auto style = resolveCounterpartyStyle(c, {c});
    EXPECT_EQ(style.icon, "cp_person");
    EXPECT_EQ(style.color, "neutral");
}

// Sets up obstacles first: a counterparty in another book, a soft-deleted one and "Acme Corp".
// Each case then changes one field of a valid base (name "Новый" in the fixture book). Every case
// must throw the named Error with its exact text, and all of them together must add no rows and no
// events.
TEST_F(CounterpartyFixture, BadInputIsRefusedWithItsMessageAndWritesNothing) {
    std::string otherBook = t.addBook("Личная");
    auto foreign = create("Чужой", otherBook);
    auto gone = create("Ушедший");
    softDeleteCounterparty(t.db, ctx(), gone.id, {std::nullopt});
    create("Acme Corp");

    struct Case {
        std::function<void(NewCounterparty&)> set;
        std::string errorName;
        std::string message;
    };
    // The cases cover icon and colour keys, a blank name, the kind, EGRUL status and legal-form
    // lists, a parent that is in another book or deleted, a name that clashes only by Latin case,
    // and an unknown book. An empty message means only the error name is checked.
    const std::vector<Case> cases{
        {[](NewCounterparty& n) { n.icon = "cp_unicorn"; }, "InvalidCounterpartyIconError",
         "Неизвестная иконка контрагента \"cp_unicorn\". Используйте ключи из "
         "COUNTERPARTY_ICON_PATHS."},
        // A category icon is not a counterparty icon.
        {[](NewCounterparty& n) { n.icon = "tag"; }, "InvalidCounterpartyIconError",
         "Неизвестная иконка контрагента \"tag\". Используйте ключи из COUNTERPARTY_ICON_PATHS."},
        {[](NewCounterparty& n) { n.color = "red"; }, "InvalidCounterpartyColorError",
         "Неизвестный цвет \"red\". Используйте id из COLOR_PAIRS."},
        {[](NewCounterparty& n) { n.name = " \t"; }, "CounterpartyNameRequiredError",
         "Укажите название"},
        {[](NewCounterparty& n) { n.kind = "friend"; }, "InvalidCounterpartyFieldError",
         "Неизвестный тип контрагента \"friend\". Допустимы: client, supplier, employee, bank, "
         "tax, other."},
        {[](NewCounterparty& n) { n.egrulStatus = "closed"; }, "InvalidCounterpartyFieldError",
         "Недопустимое значение статуса ЕГРЮЛ \"closed\". Допустимы: active, liquidated, "
         "reorganizing."},
        {[](NewCounterparty& n) { n.legalForm = "llc"; }, "InvalidCounterpartyFieldError",
         "Недопустимое значение правовой формы \"llc\". Допустимы: individual, sole_proprietor, "
         "legal_entity."},
        {[&](NewCounterparty& n) { n.parentId = foreign.id; }, "InvalidCounterpartyParentError",
         "Родительский контрагент " + foreign.id + " не найден или удалён."},
        {[&](NewCounterparty& n) { n.parentId = gone.id; }, "InvalidCounterpartyParentError",
         "Родительский контрагент " + gone.id + " не найден или удалён."},
        // The store's uniqueness folds Latin case only.
        {[](NewCounterparty& n) { n.name = "ACME corp"; }, "InvalidCounterpartyFieldError",
         "Контрагент «Acme Corp» уже есть в этой книге."},
        {[](NewCounterparty& n) { n.bookId = "no-such-book"; }, "BookNotFoundError", ""},
    };
    // The baselines are taken after all setup writes, so anything a refused create wrote would
    // show up as a difference.
    const auto rowsBefore = count("SELECT count(*) FROM counterparty");
    const auto eventsBefore = eventCount();
    for (const auto& c : cases) {
        NewCounterparty input;
        input.bookId = bookId;
        input.name = "Новый";
        c.set(input);
        try {
            createCounterparty(t.db, ctx(), input);
            // ADD_FAILURE records the failure without stopping, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.errorName << " " << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.name(), c.errorName);
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
    }
    EXPECT_EQ(count("SELECT count(*) FROM counterparty"), rowsBefore);
    EXPECT_EQ(eventCount(), eventsBefore);
}

// Uniqueness folds Latin case only, so "Ромашка" and "РОМАШКА" coexist while "Beta" and "beta"
// clash until the first is soft-deleted. The same name in another book is always allowed.
TEST_F(CounterpartyFixture, NamesDifferingInCyrillicCaseOnlyMayCoexistAsTheStoreAllows) {
    create("Ромашка");
    EXPECT_NO_THROW(create("РОМАШКА"));
    // A deleted one frees its name.
    auto old = create("Beta");
    softDeleteCounterparty(t.db, ctx(), old.id, {std::nullopt});
    EXPECT_NO_THROW(create("beta"));
    // Another book is another list.
    EXPECT_NO_THROW(create("Ромашка", t.addBook("Вторая")));
}

// An unset patch field keeps its value (inn, icon, colour), a field set to an empty optional is
// cleared (note), and a field set to a value replaces it (name, kpp, favourite). The update event
// still lists every editable field plus the write metadata, not only the fields that changed.
TEST_F(CounterpartyFixture, UpdateKeepsAbsentFieldsClearsNullsAndSendsAllEditableFields) {
    NewCounterparty input;
    input.bookId = bookId;
    input.name = "ИП Петров";
    input.inn = "500100732259";
    input.note = "Оплата по счёту";
    input.icon = "cp_person";
    input.color = "olive";
    auto c = createCounterparty(t.db, ctx(), input);

    CounterpartyPatch patch;
    patch.name = "ИП Петров П. П.";
    patch.note = std::optional<std::string>{};  // explicit null
    patch.kpp = std::optional<std::string>("7707AB001");
    patch.isFavorite = true;
    auto updated = updateCounterparty(t.db, ctx(), c.id, patch);
    auto stored = getCounterparty(t.db, c.id);
    EXPECT_EQ(stored.name, "ИП Петров П. П.");
    EXPECT_EQ(stored.nameNorm, "ип петров п. п.");
    EXPECT_EQ(stored.inn, "500100732259");
    EXPECT_EQ(stored.note, std::nullopt);
    EXPECT_EQ(stored.kpp, "7707AB001");
    EXPECT_EQ(stored.icon, "cp_person");
    EXPECT_EQ(stored.color, "olive");
    EXPECT_TRUE(stored.isFavorite);
    EXPECT_EQ(counterpartyToJson(stored), counterpartyToJson(updated));

    std::string op;
    Json payload = lastPayload(c.id, &op);
    EXPECT_EQ(op, "update");
    EXPECT_EQ(keysOf(payload),
              (std::vector<std::string>{"name", "kind", "parent_id", "inn", "ogrn", "kpp",
                                        "address", "egrul_status", "legal_form", "note", "icon",
                                        "color", "is_favorite", "updated_at", "hlc", "device_id",
                                        "actor_member_id"}));
    // inn was not in the patch but is still sent, with its stored value.
    EXPECT_EQ(payload["inn"], "500100732259");
    EXPECT_EQ(payload["note"], nullptr);
}

// Builds the chain Банки → Сбер → Сбер Бизнес. Moving the top under its own grandchild, or under
// itself, would close a cycle and must throw. "wallet" is not a counterparty icon key, while
// clearing the colour with null is accepted. Even an empty patch on a soft-deleted row throws
// not-found.
TEST_F(CounterpartyFixture, UpdateRefusesCyclesBadStyleAndDeletedRows) {
    auto parent = create("Банки");
    auto child = create("Сбер", "", parent.id);
    auto grandchild = create("Сбер Бизнес", "", child.id);

    CounterpartyPatch toGrandchild;
    toGrandchild.parentId = std::optional<std::string>(grandchild.id);
    EXPECT_THROW(updateCounterparty(t.db, ctx(), parent.id, toGrandchild),
                 InvalidCounterpartyParentError);
    CounterpartyPatch toSelf;
    toSelf.parentId = std::optional<std::string>(parent.id);
    EXPECT_THROW(updateCounterparty(t.db, ctx(), parent.id, toSelf),
                 InvalidCounterpartyParentError);
    CounterpartyPatch badIcon;
    badIcon.icon = std::optional<std::string>("wallet");
    EXPECT_THROW(updateCounterparty(t.db, ctx(), child.id, badIcon), InvalidCounterpartyIconError);
    CounterpartyPatch clearColor;
    clearColor.color = std::optional<std::string>{};
    EXPECT_NO_THROW(updateCounterparty(t.db, ctx(), child.id, clearColor));

    softDeleteCounterparty(t.db, ctx(), grandchild.id, {std::nullopt});
    try {
        updateCounterparty(t.db, ctx(), grandchild.id, {});
        ADD_FAILURE() << "a deleted counterparty was updated";
    } catch (const CounterpartyNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Контрагент " + grandchild.id + " не найден.");
    }
}

// Soft delete with a target moves every live operation of the old counterparty, completed or
// planned but not soft-deleted, to the target. It marks the old one deleted at the current clock
// time and leaves its children alive.
TEST_F(CounterpartyFixture, DeleteMovesEveryLiveOperationToTheTargetInOneGo) {
    auto old = create("Старый поставщик");
    auto target = create("Новый поставщик");
    auto child = create("Филиал", "", old.id);
    std::string completed = addOperation(old.id);
    std::string planned = addOperation(old.id, -900, "planned");
    std::string deleted = addOperation(old.id, -100, "completed", true);
    std::string unrelated = addOperation(target.id);
    // The baseline is taken after all setup, so the +3 below counts only what the delete wrote.
    const auto eventsBefore = eventCount();

    auto outcome = softDeleteCounterparty(t.db, ctx(), old.id, {target.id});
    EXPECT_TRUE(outcome.deleted);
    // Two: the completed and the planned row; the soft-deleted operation is neither moved nor
    // counted.
    EXPECT_EQ(outcome.movedOperations, 2);
    EXPECT_EQ(operationCounterparty(completed), target.id);
    EXPECT_EQ(operationCounterparty(planned), target.id);
    EXPECT_EQ(operationCounterparty(deleted), old.id);  // deleted rows are history
    EXPECT_EQ(operationCounterparty(unrelated), target.id);
    // No ctx() call follows the delete, so the clock still reads the time of the delete's context.
    EXPECT_EQ(findCounterparty(t.db, old.id)->deletedAt, t.clock.now());
    EXPECT_FALSE(getCounterparty(t.db, child.id).deletedAt);  // sub-counterparties stay

    // Two operation updates and the delete, numbered one after another.
    EXPECT_EQ(eventCount(), eventsBefore + 3);
    std::string op;
    // An event for a moved operation carries only the new counterparty_id and the write metadata,
    // not the whole row.
    Json moved = lastPayload(planned, &op);
    EXPECT_EQ(op, "update");
    EXPECT_EQ(keysOf(moved), (std::vector<std::string>{"counterparty_id", "updated_at", "hlc",
                                                       "device_id", "actor_member_id"}));
    EXPECT_EQ(moved["counterparty_id"], target.id);
    lastPayload(old.id, &op);
    EXPECT_EQ(op, "delete");
    // The query treats the old event count as the last seq, which holds when seqs run 1..n without
    // gaps. Three new events spanning exactly 2 means they are consecutive, for example 8, 9, 10.
    EXPECT_EQ(count("SELECT max(seq) - min(seq) FROM sync_event WHERE seq > ?", {eventsBefore}), 2);
}

// Without a target, every live operation gets a null counterparty. The update event sends
// counterparty_id as null, and the deleted counterparty drops out of the book's list.
TEST_F(CounterpartyFixture, DeleteWithoutTargetLeavesOperationsWithoutCounterparty) {
    auto c = create("Разовый");
    std::string completed = addOperation(c.id);
    std::string planned = addOperation(c.id, 1500, "planned");
    softDeleteCounterparty(t.db, ctx(), c.id, {std::nullopt});
    EXPECT_EQ(operationCounterparty(completed), std::nullopt);
    EXPECT_EQ(operationCounterparty(planned), std::nullopt);
    EXPECT_EQ(lastPayload(planned)["counterparty_id"], nullptr);
    EXPECT_TRUE(listCounterparties(t.db, bookId).empty());
}

// Each target is refused with its id in the message: the counterparty itself, a deleted one, one
// in another book, an unknown id and an empty string. After all attempts the operation still
// points at c, c is not deleted, and no event was written.
TEST_F(CounterpartyFixture, DeleteRefusesBadTargetsAndChangesNothing) {
    auto c = create("Удаляемый");
    std::string operation = addOperation(c.id);
    auto gone = create("Удалённый");
    softDeleteCounterparty(t.db, ctx(), gone.id, {std::nullopt});
    auto foreign = create("Чужой", t.addBook("Другая"));
    const auto eventsBefore = eventCount();

    for (const std::string& target :
         {c.id, gone.id, foreign.id, std::string("no-such-id"), std::string()}) {
        try {
            softDeleteCounterparty(t.db, ctx(), c.id, {target});
            ADD_FAILURE() << "accepted target «" << target << "»";
        } catch (const CounterpartyReassignTargetNotFoundError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Целевой контрагент " + target +
                          " не найден или удалён — выберите другого или «Без контрагента».");
        }
    }
    EXPECT_EQ(operationCounterparty(operation), c.id);
    EXPECT_FALSE(getCounterparty(t.db, c.id).deletedAt);
    EXPECT_EQ(eventCount(), eventsBefore);
}

// A second delete, or a delete of an unknown id, reports deleted=false, keeps the first deletedAt
// and writes no event, even though ctx() has moved the clock.
TEST_F(CounterpartyFixture, DeletingWhatIsNotThereDoesNothing) {
    auto c = create("Однажды");
    softDeleteCounterparty(t.db, ctx(), c.id, {std::nullopt});
    const auto eventsBefore = eventCount();
    const auto deletedAt = findCounterparty(t.db, c.id)->deletedAt;
    EXPECT_FALSE(softDeleteCounterparty(t.db, ctx(), c.id, {std::nullopt}).deleted);
    EXPECT_FALSE(softDeleteCounterparty(t.db, ctx(), "no-such-id", {std::nullopt}).deleted);
    EXPECT_EQ(findCounterparty(t.db, c.id)->deletedAt, deletedAt);
    EXPECT_EQ(eventCount(), eventsBefore);
}

// Name lookup folds Latin and Cyrillic case but does not turn ё into е and does not trim. It skips
// deleted rows and other books. Two live rows fold to "ёлка и co", and the test expects the one
// created first.
TEST_F(CounterpartyFixture, FindByNameIgnoresCaseInBothAlphabetsAndSkipsDeletedRows) {
    auto deleted = create("Ёлка");
    softDeleteCounterparty(t.db, ctx(), deleted.id, {std::nullopt});
    auto first = create("ЁЛКА и Co");
    create("ёлка и CO");  // Cyrillic case differs: the store allows both
    create("Ёлка и Co", t.addBook("Другая"));

    auto found = findCounterpartyByName(t.db, bookId, "ёлка И co");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, first.id);
    // "Ёлка" matches only the soft-deleted row, so nothing is found.
    EXPECT_FALSE(findCounterpartyByName(t.db, bookId, "Ёлка"));
    EXPECT_FALSE(findCounterpartyByName(t.db, bookId, "елка и co"));  // ё is not е
    EXPECT_FALSE(findCounterpartyByName(t.db, bookId, " ёлка и co"));
}

// The statistics are computed from the covering index minus the operations that are not
// completed; a brute-force sum over the same random rows must agree in every case.
TEST_F(CounterpartyFixture, StatsAgreeWithABruteForceSumOverRandomOperations) {
    // A second book with its own account holds operations that must never count toward this book.
    std::string otherBook = t.addBook("Чужая");
    std::string otherAccount = addAccount(otherBook);
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back(create("Контрагент " + std::to_string(i)).id);
    }
    auto foreign = create("Чужой", otherBook);

    struct Row {
        std::optional<std::string> cp;
        std::int64_t amount;
        std::string status;
        bool deleted;
        std::int64_t at;
    };
    // A fixed seed makes the same 600 rows on every run, so a failure can be repeated.
    std::mt19937_64 rng(20240611);
    std::vector<Row> rows;
    // Three of the six entries are completed, so about half the rows count; the rest check
    // exclusion, including a status the code does not know.
    const std::vector<std::string> statuses{"completed", "completed", "completed",
                                            "planned",   "archived",  "zzz"};
    for (int i = 0; i < 600; ++i) {
        Row r;
        // pick runs from 0 to 6; a value of 6 leaves cp empty, so about one row in seven has no
        // counterparty.
        std::size_t pick = rng() % (ids.size() + 1);
        if (pick < ids.size()) {
            r.cp = ids[pick];
        }
        // Amounts fall in [-1000000, 999999]; zero becomes 1, so every row is strictly income or
        // expense.
        r.amount = static_cast<std::int64_t>(rng() % 2'000'000) - 1'000'000;
        if (r.amount == 0) {
            r.amount = 1;
        }
        r.status = statuses[rng() % statuses.size()];
        // About one row in seven is soft-deleted, and times fall in 0..999.
        r.deleted = rng() % 7 == 0;
        r.at = static_cast<std::int64_t>(rng() % 1000);
        rows.push_back(r);
        addOperation(r.cp, r.amount, r.status, r.deleted, r.at);
    }
    // Another book's operations with this book's counterparty ids never count.
    addOperation(ids[0], -777, "completed", false, 10, otherBook, otherAccount);
    addOperation(foreign.id, -777, "completed", false, 10, otherBook, otherAccount);
    // Only ever planned: no entry at all.
    std::string onlyPlanned = create("Только план").id;
    addOperation(onlyPlanned, -5, "planned");

    // The brute-force reference: from is inclusive and to is exclusive, so a row at 300 counts for
    // {300, none} but not for {none, 300}, and {300, 300} selects nothing. Positive amounts add to
    // income, the others to expense, where they stay negative.
    auto expected = [&](std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
        std::map<std::string, CounterpartyStats> out;
        for (const auto& r : rows) {
            if (!r.cp || r.deleted || r.status != "completed" || (from && r.at < *from) ||
                (to && r.at >= *to)) {
                continue;
            }
            // operator[] adds a key only when a qualifying row exists, so a counterparty with no
            // completed live operation in range has no entry at all.
            auto& s = out[*r.cp];
            ++s.txCount;
            (r.amount > 0 ? s.totalIncomeMinor : s.totalExpenseMinor) += r.amount;
        }
        return out;
    };
    struct RangeCase {
        std::optional<std::int64_t> from, to;
    };
    for (const auto& range : std::vector<RangeCase>{{std::nullopt, std::nullopt},
                                                    {100, 500},
                                                    {500, std::nullopt},
                                                    {std::nullopt, 100},
                                                    {0, 1000},
                                                    {300, 300}}) {
        // The whole maps are compared, so any missing or extra key fails the test, not only a
        // wrong sum.
        auto got = getCounterpartyStatsByBook(t.db, bookId, {range.from, range.to});
        EXPECT_EQ(got, expected(range.from, range.to))
            << "range " << range.from.value_or(-1) << ".." << range.to.value_or(-1);
        // Its one operation is planned, so it never gets an entry, whatever the range.
        EXPECT_EQ(got.count(onlyPlanned), 0u);
    }
}

// A counterparty with no operations produces no key, with or without a range.
TEST_F(CounterpartyFixture, StatsOfAnEmptyBookAreEmpty) {
    create("Никто");
    EXPECT_TRUE(getCounterpartyStatsByBook(t.db, bookId).empty());
    EXPECT_TRUE(getCounterpartyStatsByBook(t.db, bookId, {0, 100}).empty());
}

// ---------------------------------------------------------------------------------------
// What the screens show (no database needed)

Counterparty cp(const std::string& id, const std::string& name, bool favourite = false,
                std::optional<std::string> parent = std::nullopt, std::string kind = "other") {
    // An in-memory counterparty in book "b" with only the fields these tests vary; everything else
    // keeps its default.
    Counterparty c;
    c.id = id;
    c.bookId = "b";
    c.name = name;
    c.isFavorite = favourite;
    c.parentId = std::move(parent);
    c.kind = std::move(kind);
    return c;
}

// Renders each node as its name followed by its children in brackets, recursively, for example
// "Альфа [Дочка А, Дочка Б]"; grandchildren nest inside their parent's brackets.
std::vector<std::string> namesOf(const std::vector<CounterpartyNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) {
        std::string s = n.counterparty.name;
        if (!n.children.empty()) {
            s += " [";
            for (std::size_t i = 0; i < n.children.size(); ++i) {
                // Recurses on a one-element vector to get the rendering of a single child.
                s += (i ? ", " : "") + namesOf({n.children[i]}).front();
            }
            s += "]";
        }
        out.push_back(s);
    }
    return out;
}

// At the top level favourites come first, then the rest, each group by name with Cyrillic before
// Latin, so Apple ends the list. Children are ordered by name only, so the favourite "Дочка Б"
// follows "Дочка А". "Сирота" names a missing parent and is shown at the top level.
TEST(CounterpartyScreens, TreeSortsFavouritesFirstAtTopLevelAndChildrenByNameOnly) {
    std::vector<Counterparty> list{
        cp("1", "Яндекс"),
        cp("2", "Альфа"),
        cp("3", "Ёлка", true),
        cp("4", "Apple"),
        cp("5", "Дочка Б", true, "2"),
        cp("6", "Дочка А", false, "2"),
        cp("7", "Ананас", true),
        cp("8", "Сирота", false, "gone"),
    };
    EXPECT_EQ(namesOf(counterpartyTree(list)),
              (std::vector<std::string>{"Ананас", "Ёлка", "Альфа [Дочка А, Дочка Б]", "Сирота",
                                        "Яндекс", "Apple"}));
}

// The colour comes from the topmost ancestor: leaf → mid → top gives wine, not mid's sky. The icon
// is the row's own, and an unknown key falls back to cp_person. An unknown colour on a root falls
// back to neutral. In the a ↔ b cycle the result is b's plum.
TEST(CounterpartyScreens, ColourFollowsTheTopParentAndFallsBackToNeutral) {
    auto top = cp("1", "Родитель");
    top.color = "wine";
    auto mid = cp("2", "Средний", false, "1");
    mid.color = "sky";
    mid.icon = "cp_bank_missing";
    auto leaf = cp("3", "Лист", false, "2");
    leaf.icon = "cp_car";
    auto lost = cp("4", "Без цвета");
    lost.color = "not-a-colour";
    std::vector<Counterparty> list{top, mid, leaf, lost};
    EXPECT_EQ(resolveCounterpartyStyle(leaf, list).color, "wine");
    EXPECT_EQ(resolveCounterpartyStyle(leaf, list).icon, "cp_car");
    EXPECT_EQ(resolveCounterpartyStyle(mid, list).color, "wine");
    EXPECT_EQ(resolveCounterpartyStyle(mid, list).icon, "cp_person");
    EXPECT_EQ(resolveCounterpartyStyle(lost, list).color, "neutral");
    // A cycle (only possible through sync) ends instead of looping.
    auto a = cp("a", "A", false, "b");
    auto b = cp("b", "B", false, "a");
    b.color = "plum";
    EXPECT_EQ(resolveCounterpartyStyle(a, {a, b}).color, "plum");
}

// Eleven groups with 144 keys in total and 144 distinct keys, so no key appears twice, not even
// across groups. Keys carry the cp_ prefix, which is why the bare "person" is rejected.
TEST(CounterpartyScreens, IconRegistryHoldsTheHundredAndFortyFourKeysOnce) {
    std::set<std::string_view> keys;
    std::size_t total = 0;
    for (const auto& g : counterpartyIconGroups()) {
        total += g.keys.size();
        keys.insert(g.keys.begin(), g.keys.end());
    }
    EXPECT_EQ(counterpartyIconGroups().size(), 11u);
    EXPECT_EQ(total, 144u);
    EXPECT_EQ(keys.size(), 144u);
    EXPECT_TRUE(isCounterpartyIconKey("cp_person"));
    EXPECT_FALSE(isCounterpartyIconKey("person"));
}

// For "1", the choices leave out 1, its child 2 and its grandchild 3, leaving only 4. With no id,
// all four are offered.
TEST(CounterpartyScreens, ParentChoicesLeaveOutItselfAndItsDescendants) {
    std::vector<Counterparty> list{cp("1", "А"), cp("2", "Б", false, "1"), cp("3", "В", false, "2"),
                                   cp("4", "Г")};
    std::vector<std::string> ids;
    for (const auto& c : parentChoices(list, std::string("1"))) {
        ids.push_back(c.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"4"}));
    EXPECT_EQ(parentChoices(list, std::nullopt).size(), 4u);
}

// The query is trimmed and case-folded. A matching child keeps its parent, but only matching
// children stay, so Тинькофф is dropped even when "банк" also matches the parent. A blank query
// returns both roots, and no match returns nothing.
TEST(CounterpartyScreens, ScreenSearchKeepsParentsOfMatches) {
    std::vector<Counterparty> list{cp("1", "Банки"), cp("2", "СБЕРБАНК", false, "1"),
                                   cp("3", "Тинькофф", false, "1"), cp("4", "Магазин")};
    auto tree = counterpartyTree(list);
    EXPECT_EQ(namesOf(filterCounterpartyTree(tree, "  сбер ")),
              (std::vector<std::string>{"Банки [СБЕРБАНК]"}));
    EXPECT_EQ(namesOf(filterCounterpartyTree(tree, "банк")),
              (std::vector<std::string>{"Банки [СБЕРБАНК]"}));
    EXPECT_EQ(filterCounterpartyTree(tree, "   ").size(), 2u);
    EXPECT_TRUE(filterCounterpartyTree(tree, "нет такого").empty());
}

// A name prefix comes first ("7707 Трейд"), then names containing the text; neither "Кофейня 77"
// nor the favourite "770 Маркет" contains "7707". Then come INN or note matches, here Василёк
// before Ромашка.
TEST(CounterpartyScreens, PickerSearchOrdersPrefixThenContainsThenInnOrNote) {
    auto byInn = cp("1", "Ромашка");
    byInn.inn = "7707083893";
    auto byNote = cp("2", "Василёк");
    byNote.note = "поставки 7707";
    std::vector<Counterparty> list{
        cp("3", "Кофейня 77"), cp("4", "7707 Трейд"), cp("5", "770 Маркет", true), byInn, byNote,
        cp("6", "Другое"),
    };
    std::vector<std::string> names;
    for (const auto& c : searchCounterpartiesForPicker(list, "7707")) {
        names.push_back(c.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"7707 Трейд", "Василёк", "Ромашка"}));
    names.clear();
    // Typed on the wrong layout: "rjat" is "кофе".
    for (const auto& c : searchCounterpartiesForPicker(list, "rjat")) {
        names.push_back(c.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Кофейня 77"}));
    // A blank query returns nothing here, whereas the tree filter returns everything.
    EXPECT_TRUE(searchCounterpartiesForPicker(list, " ").empty());
}

// With true, top-level nodes are grouped by kind in a fixed order with counts in the titles:
// client before tax, and the unknown kind "weird" falls into Прочие. With false, there is a single
// section holding all four.
TEST(CounterpartyScreens, SectionsFollowTheKindOrder) {
    std::vector<Counterparty> list{cp("1", "Налоговая", false, std::nullopt, "tax"),
                                   cp("2", "ООО Клиент", false, std::nullopt, "client"),
                                   cp("3", "ИП Клиент", false, std::nullopt, "client"),
                                   cp("4", "Странный", false, std::nullopt, "weird")};
    auto sections = counterpartySections(counterpartyTree(list), true);
    std::vector<std::string> titles;
    for (const auto& s : sections) {
        titles.push_back(s.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Клиенты · 2", "Налоговые · 1", "Прочие · 1"}));
    auto personal = counterpartySections(counterpartyTree(list), false);
    ASSERT_EQ(personal.size(), 1u);
    EXPECT_EQ(personal[0].title, "Контрагенты · 4");
}

// Russian plural forms: 1 and 21 take the singular, 3 and 22 the form for two to four, and 11, 12
// and 111 the many form. With no moved count, only the sentence about the deletion remains.
TEST(CounterpartyScreens, TextsUseRussianPlurals) {
    EXPECT_EQ(counterpartiesSubtitle(1, 0), "1 контрагент");
    EXPECT_EQ(counterpartiesSubtitle(3, 1), "3 контрагента, 1 подгруппа");
    EXPECT_EQ(counterpartiesSubtitle(11, 22), "11 контрагентов, 22 подгруппы");
    EXPECT_EQ(counterpartiesSubtitle(21, 12), "21 контрагент, 12 подгрупп");
    EXPECT_EQ(counterpartyDeletedMessage("Старый", std::string("Новый"), 3),
              "3 операции перенесено в «Новый». Контрагент «Старый» удалён.");
    EXPECT_EQ(counterpartyDeletedMessage("Старый", std::nullopt, 1),
              "1 операция перенесено на «Без контрагента». Контрагент «Старый» удалён.");
    EXPECT_EQ(counterpartyDeletedMessage("Старый", std::nullopt, 111),
              "111 операций перенесено на «Без контрагента». Контрагент «Старый» удалён.");
    EXPECT_EQ(counterpartyDeletedMessage("Старый", std::string("Новый"), std::nullopt),
              "Контрагент «Старый» удалён.");
}

// Each entry adds the own stats of all its descendants: "1" gets 1+2+1 operations, income 100+0+10
// and expense 0-50-5, giving {4, 110, -55}. A counterparty with no stats and no descendants gets
// zeros.
TEST(CounterpartyScreens, RollUpAddsDescendants) {
    std::vector<Counterparty> list{cp("1", "Р"), cp("2", "Д", false, "1"), cp("3", "В", false, "2"),
                                   cp("4", "Другой")};
    std::map<std::string, CounterpartyStats> own{
        {"1", {1, 100, 0}}, {"2", {2, 0, -50}}, {"3", {1, 10, -5}}};
    auto rolled = rollUpCounterpartyStats(list, own);
    EXPECT_EQ(rolled["1"], (CounterpartyStats{4, 110, -55}));
    EXPECT_EQ(rolled["2"], (CounterpartyStats{3, 10, -55}));
    EXPECT_EQ(rolled["4"], (CounterpartyStats{}));
}

// INN and OGRN keep digits only, capped at 12 and 15: the 13 digits typed give "770708389312". KPP
// is upper-cased and capped at 9, so the trailing x goes. Incomplete values raise no error and
// complete ones must pass their checks. A 10-digit INN shows the KPP field and a 12-digit one
// hides it. Lookup needs a complete, valid INN.
TEST(CounterpartyDrawer, LegalFieldsFilterAndMarkOnlyCompleteValues) {
    EXPECT_EQ(filterInnInput("77-07 083 893 12 9"), "770708389312");
    EXPECT_EQ(filterOgrnInput("1027700132195 0000"), "102770013219500");
    EXPECT_EQ(filterKppInput("7707ab001x"), "7707AB001");
    EXPECT_EQ(innFieldError("77070838"), std::nullopt);  // still typing
    EXPECT_EQ(innFieldError("7707083894"), "Контрольная сумма не сходится");
    EXPECT_EQ(innFieldError("7707083893"), std::nullopt);
    EXPECT_EQ(ogrnFieldError("10277001321"), std::nullopt);
    EXPECT_EQ(ogrnFieldError("1027700132196"), "Невалидный ОГРН/ОГРНИП");
    EXPECT_EQ(kppFieldError("7707ab001"), "Невалидный КПП");
    EXPECT_EQ(kppFieldError("7707AB001"), std::nullopt);
    EXPECT_TRUE(kppFieldShown("7707083893"));
    EXPECT_FALSE(kppFieldShown("500100732259"));
    EXPECT_TRUE(registerLookupAllowed("500100732259"));
    EXPECT_FALSE(registerLookupAllowed("7707083894"));
    EXPECT_FALSE(registerLookupAllowed("77070838"));
}

// An Ok result fills name, OGRN, KPP, address and status. The name is the legal name when the
// short one is empty, and the director goes into an empty note. A liquidated status adds a warning
// hint. The second lookup uses the short name, clears KPP for a null, keeps an existing note and
// gives no hint for active.
TEST(CounterpartyDrawer, LookupFillsTheFormOrLeavesItAsTyped) {
    CounterpartyLegalForm typed{"ромашка", "7707083893", "", "770701001", "", "", std::nullopt};

    RegisterLookupResult ok;
    ok.outcome = RegisterLookupOutcome::Ok;
    RegisterCompany company;
    company.shortName = "";
    company.legalName = "ООО «РОМАШКА»";
    company.ogrn = "1027700132195";
    company.kpp = std::optional<std::string>("7707AB001");
    company.address = "г. Москва";
    company.director = "Иванов И. И.";
    company.status = "liquidated";
    ok.company = company;
    auto applied = applyRegisterLookup(typed, ok);
    EXPECT_EQ(applied.form.name, "ООО «РОМАШКА»");
    EXPECT_EQ(applied.form.ogrn, "1027700132195");
    EXPECT_EQ(applied.form.kpp, "7707AB001");
    EXPECT_EQ(applied.form.address, "г. Москва");
    EXPECT_EQ(applied.form.note, "Руководитель: Иванов И. И.");
    EXPECT_EQ(applied.form.egrulStatus, "liquidated");
    const std::string warning = "⚠️";
    EXPECT_EQ(applied.hint,
              "Найдено в ЕГРЮЛ · " + warning + " ликвидирована. Проверьте перед сохранением.");

    // A sole proprietor: KPP null clears the field; notes already written stay.
    typed.note = "Мои заметки";
    company.kpp = std::optional<std::string>{};
    company.status = "active";
    company.shortName = "ИП Иванов";
    ok.company = company;
    applied = applyRegisterLookup(typed, ok);
    EXPECT_EQ(applied.form.name, "ИП Иванов");
    EXPECT_EQ(applied.form.kpp, "");
    EXPECT_EQ(applied.form.note, "Мои заметки");
    EXPECT_EQ(applied.hint, std::nullopt);

    RegisterLookupResult unavailable;
    unavailable.outcome = RegisterLookupOutcome::Unavailable;
    // Unavailable leaves the form as typed, shows a banner and withdraws the lookup, while a
    // rate-limited failure only sets a hint and keeps the lookup on offer.
    applied = applyRegisterLookup(typed, unavailable);
    EXPECT_TRUE(applied.withdrawLookup);
    EXPECT_EQ(applied.banner, "Сервис ЕГРЮЛ временно недоступен — заполните вручную");
    EXPECT_EQ(applied.form.name, typed.name);
    EXPECT_EQ(applied.form.kpp, typed.kpp);

    RegisterLookupResult rateLimited;
    rateLimited.outcome = RegisterLookupOutcome::Failed;
    rateLimited.error = RegisterLookupError::RateLimited;
    applied = applyRegisterLookup(typed, rateLimited);
    EXPECT_EQ(applied.hint, "Слишком много запросов — попробуйте позже");
    EXPECT_FALSE(applied.withdrawLookup);
    EXPECT_EQ(applied.form.kpp, typed.kpp);
}

}  // namespace
}  // namespace zorvik::ledger
