/*
 * Tests LocalSyncStore, which is bound to one book, against a test database that holds two books.
 * Events written through recordSyncEvent with one shared write context show up as pending events,
 * numbered per book. Push and pull cursors and the last-sync time round-trip through settings
 * keys, and an unreadable stored value reads back as a default rather than an error. Remote-device
 * watermarks, known and existing row ids, and field clocks are read per table. Each test gets a
 * fresh fixture, so every book's seq numbers start at 1.
 */
#include "db/local_sync_store.h"

#include <gtest/gtest.h>

#include "db/change_log.h"
#include "db/hlc.h"
#include "db/settings.h"
#include "db/sync_cursors.h"
#include "db_test_support.h"

namespace zorvik::db {
namespace {

using test::TestDb;

// Members are initialised in declaration order, so t must come first: book, other, store and ctx
// all use its database. The store is bound to book, and other exists to show that its rows are
// left out.
struct SyncFixture : ::testing::Test {
    TestDb t;
    std::string book = t.addBook("A");
    std::string other = t.addBook("B");
    LocalSyncStore store{t.db, book};
    // One fixed HLC shared by every event of a test, so assertions can compare any event's hlc
    // with ctx.hlc.
    WriteContext ctx = t.ctx(formatHlc(test::kT0, 0, "aaaaaaaa"));

    // Fields default to {"name":"x"}; passing std::nullopt records an event with a null payload,
    // as a delete would.
    void record(const std::string& bookId, const std::string& table, const std::string& row,
                SyncOp op, std::optional<Json> fields = Json{{"name", "x"}}) {
        recordSyncEvent(t.db, {bookId, table, row, op, std::move(fields)}, ctx);
    }
};

// The other book's event takes no seq from book, so book's three events are numbered 1, 2 and 3.
TEST_F(SyncFixture, PendingEventsAfterASeqInOrder) {
    record(book, "book", book, SyncOp::Insert);
    record(other, "tag", "o1", SyncOp::Insert);
    record(book, "tag", "t1", SyncOp::Insert, Json{{"name", "кофе"}, {"color", nullptr}});
    record(book, "tag", "t1", SyncOp::Delete, std::nullopt);

    auto all = store.listPendingEvents(0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].seq, 1);
    EXPECT_EQ(all[2].seq, 3);
    // The argument is an exclusive lower bound: after 1 yields seqs 2 and 3, and after 3 yields
    // nothing.
    auto after = store.listPendingEvents(1);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].tableName, "tag");
    EXPECT_EQ(after[0].op, "insert");
    // The payload keeps non-ASCII text and an explicit null field as they were recorded.
    EXPECT_EQ(after[0].payload, (Json{{"name", "кофе"}, {"color", nullptr}}));
    EXPECT_EQ(after[0].hlc, ctx.hlc);
    // The device id comes from the TestDb write context, not from the HLC's node suffix.
    EXPECT_EQ(after[0].deviceId, "device-a");
    EXPECT_EQ(after[0].actorMemberId, std::nullopt);
    EXPECT_TRUE(after[1].payload.is_null());
    EXPECT_TRUE(store.listPendingEvents(3).empty());
}

// With no cursor stored the push cursor reads 0, and events are pending exactly while some event
// of the book has a seq above it: two events, cursor 2, nothing pending.
TEST_F(SyncFixture, PushCursorAndPendingCheck) {
    EXPECT_EQ(store.getLastPushedSeq(kCloudProviderId), 0);
    EXPECT_FALSE(store.hasPendingPushEvents(kCloudProviderId));
    record(book, "tag", "t1", SyncOp::Insert);
    record(book, "tag", "t2", SyncOp::Insert);
    EXPECT_TRUE(store.hasPendingPushEvents(kCloudProviderId));
    store.setLastPushedSeq(kCloudProviderId, 2);
    EXPECT_EQ(store.getLastPushedSeq(kCloudProviderId), 2);
    EXPECT_FALSE(store.hasPendingPushEvents(kCloudProviderId));
    // The cursor is stored as decimal text under a per-book, per-provider key, and the key written
    // for kCloudProviderId ends in zorvik-cloud.
    EXPECT_EQ(getSetting(t.db, "sync.push_cursor." + book + ".zorvik-cloud"), "2");
    setSetting(t.db, pushCursorKey(book, "zorvik-cloud"), "garbage");
    // Non-numeric text reads as 0, which makes every event pending again.
    EXPECT_EQ(store.getLastPushedSeq(kCloudProviderId), 0);
}

// The stored form is JSON that lists every field, with null for unset ones.
TEST_F(SyncFixture, PullCursorRoundTripsAndUnreadableReadsAsDefault) {
    EXPECT_EQ(store.getPullCursor(kCloudProviderId), PullCursor{});
    PullCursor c;
    c.manifestId = "m-2";
    c.appliedSeq = 17;
    c.lastPullAt = test::kT0;
    c.failStreak = FailStreak{18, 3};
    c.manifestEtag = "\"abc\"";
    store.setPullCursor(kCloudProviderId, c);
    EXPECT_EQ(store.getPullCursor(kCloudProviderId), c);
    EXPECT_EQ(*getSetting(t.db, pullCursorKey(book, kCloudProviderId)),
              R"({"manifestId":"m-2","appliedSeq":17,"lastPullAt":1700000000000,"lastError":null,)"
              R"("failStreak":{"seq":18,"count":3},"manifestEtag":"\"abc\""})");

    // Truncated JSON, an array, a bare number, a string or negative appliedSeq, and a failStreak
    // without count all read back as the default cursor.
    for (const char* bad : {"{", "[]", "42", R"({"appliedSeq":"5"})", R"({"appliedSeq":-1})",
                            R"({"appliedSeq":5,"failStreak":{"seq":1}})"}) {
        setSetting(t.db, pullCursorKey(book, kCloudProviderId), bad);
        EXPECT_EQ(store.getPullCursor(kCloudProviderId), PullCursor{}) << bad;
    }
    EXPECT_EQ(PullCursor{}.toJson().dump(),
              R"({"manifestId":null,"appliedSeq":0,"lastPullAt":null,"lastError":null,)"
              R"("failStreak":null,"manifestEtag":null})");
}

// Only insert events on the book row count, and the first one wins: the tag insert is seq 1, the
// book update seq 2, and the inserts are 3 and 4, so the result is 3.
TEST_F(SyncFixture, BookInsertEventSeq) {
    EXPECT_EQ(store.getBookInsertEventSeq(), std::nullopt);
    record(book, "tag", "t1", SyncOp::Insert);
    record(book, "book", book, SyncOp::Update);
    record(book, "book", book, SyncOp::Insert);
    record(book, "book", book, SyncOp::Insert);
    EXPECT_EQ(store.getBookInsertEventSeq(), 3);
}

// A repeated upsert for a device replaces its seq and its last_seen_at, which is taken from the
// clock at that moment. The same device id under the other book gets its own row, giving three
// rows: book/dev-r, book/dev-s and other/dev-r.
TEST_F(SyncFixture, RemoteDeviceWatermarkIsOneRowPerDevice) {
    t.clock.set(test::kT0 + 1);
    store.upsertRemoteDeviceSeen("dev-r", 4);
    t.clock.set(test::kT0 + 2);
    store.upsertRemoteDeviceSeen("dev-r", 9);
    store.upsertRemoteDeviceSeen("dev-s", 1);
    LocalSyncStore(t.db, other).upsertRemoteDeviceSeen("dev-r", 2);
    auto rs = t.db.all(
        "SELECT last_seen_seq, last_seen_at FROM sync_cursor WHERE book_id = ? AND "
        "remote_device_id = 'dev-r'",
        {book});
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(host::asInt(rs.rows[0][0]), 9);
    EXPECT_EQ(host::asInt(rs.rows[0][1]), test::kT0 + 2);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_cursor"), 3);
}

TEST_F(SyncFixture, KnownAndExistingRowIdsAndFieldClocks) {
    // Two books' rows, one soft-deleted: all count as known.
    t.db.run("UPDATE book SET deleted_at = 1 WHERE id = ?", {other});
    auto known = store.getKnownRowIds({"book", "device", "app_setting"});
    EXPECT_EQ(known["book"], (std::set<std::string>{book, other}));
    EXPECT_TRUE(known["device"].empty());
    EXPECT_TRUE(known["app_setting"].empty());

    // Only tables with at least one hit appear: missing ids, empty id lists and unknown rows
    // produce no entry.
    auto existing = store.getExistingRowIds(
        {{"book", {other, "missing"}}, {"tag", {"nope"}}, {"account", {}}, {"device", {"x"}}});
    EXPECT_EQ(existing, (RowIdsByTable{{"book", {other}}}));

    record(book, "tag", "t1", SyncOp::Insert, Json{{"name", "a"}, {"color", "red"}});
    record(book, "tag", "t2", SyncOp::Insert, Json{{"name", "b"}});
    record(book, "account", "t1", SyncOp::Insert, Json{{"name", "c"}});
    // Keys are table:row:field for the listed ids only: t3 has no clocks, and account's empty list
    // returns nothing even though account t1 has clocks.
    auto clocks = store.getFieldClocksForRows({{"tag", {"t1", "t3"}}, {"account", {}}});
    EXPECT_EQ(clocks, (std::map<std::string, std::string>{{"tag:t1:color", ctx.hlc},
                                                          {"tag:t1:name", ctx.hlc}}));
}

// Clearing removes this book's push cursors for every provider along with its pull cursor. The
// other book's cursor and this book's last-sync time stay.
TEST_F(SyncFixture, ClearSyncCursorsLeavesOtherBooksAndKeys) {
    setLastPushedSeq(t.db, book, "zorvik-cloud", 5);
    setLastPushedSeq(t.db, book, "other-cloud", 5);
    setPullCursor(t.db, book, "zorvik-cloud", PullCursor{});
    setLastPushedSeq(t.db, other, "zorvik-cloud", 7);
    setLastSyncAt(t.db, book, test::kT0);
    store.clearSyncCursors();
    EXPECT_EQ(store.getLastPushedSeq("zorvik-cloud"), 0);
    EXPECT_EQ(store.getLastPushedSeq("other-cloud"), 0);
    EXPECT_EQ(getSetting(t.db, pullCursorKey(book, "zorvik-cloud")), std::nullopt);
    EXPECT_EQ(getLastPushedSeq(t.db, other, "zorvik-cloud"), 7);
    EXPECT_EQ(store.getLastSyncAt(), test::kT0);
}

TEST_F(SyncFixture, LastSyncAtReadsNonNumericAsNothing) {
    EXPECT_EQ(store.getLastSyncAt(), std::nullopt);
    store.setLastSyncAt(test::kT0 + 3);
    EXPECT_EQ(store.getLastSyncAt(), test::kT0 + 3);
    // The time is stored as number text; text that does not parse as a number reads as no time at
    // all.
    setSetting(t.db, lastSyncAtKey(book), "yesterday");
    EXPECT_EQ(store.getLastSyncAt(), std::nullopt);
}

}  // namespace
}  // namespace zorvik::db
