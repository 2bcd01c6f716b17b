/*
 * Exercises the tag functions against a test database: creating with trimmed names that are unique
 * per book regardless of case, updating through a patch, listing, and soft deleting together with
 * the tag's links to operations. Each write takes a fresh WriteContext from ctx(), which advances
 * the test clock and builds a new clock string. The tests then check the returned tags, the stored
 * rows and the sync_event entries those writes leave. SetUp seeds currencies before any test body
 * runs.
 */
#include "ledger/tag.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/category.h"
#include "ledger/currency.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

struct TagFixture : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook();
    int tick = 0;

    // Each call moves the test clock forward by 1000 and increments tick, so consecutive writes
    // get distinct, rising timestamps and clock strings: the first call ends its string with 1001,
    // the second with 1002.
    db::WriteContext ctx() {
        t.clock.advance(1000);
        return db::WriteContext{"device-a", std::nullopt, t.clock.now(),
                                "0000018bcfe56800:" + std::to_string(1000 + ++tick) + ":devicea1"};
    }

    // Inserts an account and an expense operation directly with SQL rather than through the ledger
    // functions, so a link row can point at a real operation. Returns the operation id.
    std::string addOperation() {
        std::string account = t.db.newId();
        t.db.run(
            "INSERT INTO account (id, book_id, name, kind, currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, 'Карта', 'card', 'RUB', 0, 0, 'h', 'd')",
            {account, bookId});
        std::string id = t.db.newId();
        t.db.run(
            "INSERT INTO \"transaction\" (id, book_id, account_id, kind, amount_minor, currency, "
            "occurred_at, created_at, updated_at, hlc, device_id) "
            "VALUES (?, ?, ?, 'expense', -1, 'RUB', 0, 0, 0, 'h', 'd')",
            {id, bookId, account});
        return id;
    }

    // Runs after the member initializers, so bookId already exists, and it uses up the first ctx()
    // tick.
    void SetUp() override { ensureSeedCurrencies(t.db, ctx()); }
};

TEST_F(TagFixture, NamesAreUniquePerBookIgnoringCaseInBothAlphabets) {
    // Leading and trailing spaces are trimmed, so the stored name is only the inner text.
    auto trip = createTag(t.db, ctx(), {bookId, "  Отпуск ", "sky"});
    EXPECT_EQ(trip.name, "Отпуск");
    createTag(t.db, ctx(), {bookId, "Work", std::nullopt});

    // Each variant differs from an existing name only by case or surrounding spaces, in Cyrillic
    // and in Latin. Each must raise TagNameTakenError with the Russian message; reaching
    // ADD_FAILURE means the duplicate was accepted.
    for (const std::string taken : {"отпуск", "ОТПУСК", "work", " WORK"}) {
        try {
            createTag(t.db, ctx(), {bookId, taken, std::nullopt});
            ADD_FAILURE() << taken;
        } catch (const TagNameTakenError& e) {
            EXPECT_NE(std::string(e.what()).find("уже есть в этой книге"), std::string::npos);
        }
    }
    // A name that trims to nothing is refused. 'sky' was accepted above, while 'green' is refused
    // as a color id.
    EXPECT_THROW(createTag(t.db, ctx(), {bookId, " ", std::nullopt}), TagNameRequiredError);
    EXPECT_THROW(createTag(t.db, ctx(), {bookId, "Дача", "green"}), InvalidColorIdError);

    // Another book, or a deleted tag, does not hold the name.
    createTag(t.db, ctx(), {t.addBook("Другая"), "Отпуск", std::nullopt});
    // Once soft deleted, the name is free again in the original book, even in a different case.
    softDeleteTag(t.db, ctx(), bookId, trip.id);
    EXPECT_NO_THROW(createTag(t.db, ctx(), {bookId, "отпуск", std::nullopt}));

    // Two live tags remain in bookId: the new 'отпуск' and 'Work'. The other book's tag and the
    // deleted one are not listed.
    auto names = listTags(t.db, bookId);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, "отпуск");  // Cyrillic before Latin
    EXPECT_EQ(names[1].name, "Work");
}

TEST_F(TagFixture, WritesCarryTheirEvents) {
    auto tag = createTag(t.db, ctx(), {bookId, "Дача", "moss"});
    // Reads the newest sync event for the tag row (highest seq) as an op name plus the parsed
    // payload JSON.
    auto payload = [&] {
        auto row = t.db.get(
            "SELECT op, payload FROM sync_event WHERE row_id = ? ORDER BY seq DESC LIMIT 1",
            {tag.id});
        return std::make_pair(host::asText(row->at(0)), Json::parse(host::asText(row->at(1))));
    };
    auto [op, fields] = payload();
    EXPECT_EQ(op, "insert");
    // The insert payload carries field values only; the row id is not one of its keys.
    EXPECT_FALSE(fields.contains("id"));
    EXPECT_EQ(fields["name"], "Дача");
    EXPECT_EQ(fields["color"], "moss");

    // An engaged optional holding nothing clears the color. name is left unset in the patch and
    // keeps its value.
    TagPatch patch;
    patch.color = std::optional<std::string>();
    auto updated = updateTag(t.db, ctx(), bookId, tag.id, patch);
    EXPECT_EQ(updated.name, "Дача");
    EXPECT_EQ(updated.color, std::nullopt);
    std::tie(op, fields) = payload();
    EXPECT_EQ(op, "update");
    // The cleared color is recorded as JSON null, and the unchanged name still appears in the
    // update payload.
    EXPECT_TRUE(fields["color"].is_null());
    EXPECT_EQ(fields["name"], "Дача");

    // Even an update reports the tag as not found when the given book does not hold it.
    EXPECT_THROW(updateTag(t.db, ctx(), "other-book", tag.id, {"X"}), TagNotFoundError);
}

TEST_F(TagFixture, DeleteTakesTheLinksWithIt) {
    auto tag = createTag(t.db, ctx(), {bookId, "Дача", std::nullopt});
    std::string op1 = addOperation();
    std::string link = t.db.newId();
    t.db.run(
        "INSERT INTO transaction_tag (id, transaction_id, tag_id, created_at, updated_at, hlc, "
        "device_id) VALUES (?, ?, ?, 0, 0, 'h', 'd')",
        {link, op1, tag.id});
    const auto before = t.scalarInt("SELECT count(*) FROM sync_event");

    // Deleting the tag also soft-deletes its one link, so no live transaction_tag row remains.
    softDeleteTag(t.db, ctx(), bookId, tag.id);
    EXPECT_THROW(getTag(t.db, bookId, tag.id), TagNotFoundError);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM transaction_tag WHERE deleted_at IS NULL"), 0);
    // Exactly two events are added, both deletes: one for the tag and one for its link.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event WHERE op = 'delete'"), 2);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event"), before + 2);

    // Deleting again, or in a book that does not hold it, changes nothing.
    softDeleteTag(t.db, ctx(), bookId, tag.id);
    softDeleteTag(t.db, ctx(), "other-book", tag.id);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event"), before + 2);
}

}  // namespace
}  // namespace zorvik::ledger
