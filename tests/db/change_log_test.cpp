/*
 * Tests of the sync change log. recordSyncEvent appends one event to sync_event with the next
 * number of its book, the payload and the write context, and raises one field_clock entry per
 * payload field. syncEventStatements gives the same writes as statements a caller can batch, and
 * appendSyncEventsBulk appends many events of one book at once. Helpers read the log and the
 * clocks back, and the tests cover numbering per book, clock rules on insert, update and delete,
 * rejected input, and numbering under concurrent writers.
 */
#include "db/change_log.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "db/hlc.h"
#include "db/local_sync_store.h"
#include "db/settings.h"
#include "db/sync_cursors.h"
#include "db_test_support.h"

namespace zorvik::db {
namespace {

using test::TestDb;

// Clocks of one row keyed by field name, so a test can check a single field or the number of
// fields that have a clock.
std::map<std::string, std::string> fieldClocks(TestDb& t, const std::string& table,
                                               const std::string& rowId) {
    std::map<std::string, std::string> out;
    auto rs =
        t.db.all("SELECT field_name, hlc FROM field_clock WHERE table_name = ? AND row_id = ?",
                 {table, rowId});
    for (const auto& row : rs.rows)
        out[host::asText(row[0])] = host::asText(row[1]);
    return out;
}

// Seqs of one book in ascending order; comparing with range() proves they have neither gaps nor
// repeats.
std::vector<std::int64_t> seqsOf(TestDb& t, const std::string& bookId) {
    std::vector<std::int64_t> out;
    for (const auto& row :
         t.db.all("SELECT seq FROM sync_event WHERE book_id = ? ORDER BY seq", {bookId}).rows) {
        out.push_back(host::asInt(row[0]));
    }
    return out;
}

// Both ends are included, so range(1, 4) gives 1, 2, 3, 4; if from is greater than to, the result
// is empty.
std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (auto i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

// Four fields, which is why the inserts below leave exactly four clocks.
Json accountFields() {
    Json f = Json::object();
    f["book_id"] = "b";
    f["name"] = "Наличные";
    f["kind"] = "cash";
    f["initial_balance_minor"] = 9'007'199'254'740'993LL;  // above 2^53: must stay exact
    return f;
}

TEST(ChangeLogTest, EachBookNumbersItsOwnLogFromOne) {
    TestDb t;
    std::string a = t.addBook("A");
    std::string b = t.addBook("B");
    auto ctx = t.ctx(formatHlc(test::kT0, 0, "aaaaaaaa"));
    // Reports the number the next event of the book will take: 1 for an empty log, 4 after three
    // events of that book.
    EXPECT_EQ(nextSyncSeq(t.db, a), 1);
    EXPECT_EQ(recordSyncEvent(t.db, {a, "account", "r1", SyncOp::Insert, accountFields()}, ctx), 1);
    EXPECT_EQ(recordSyncEvent(t.db, {a, "account", "r2", SyncOp::Insert, accountFields()}, ctx), 2);
    // Book b starts again at 1 while a is at 2; deletes take numbers in the same sequence as
    // inserts.
    EXPECT_EQ(recordSyncEvent(t.db, {b, "account", "r3", SyncOp::Insert, accountFields()}, ctx), 1);
    EXPECT_EQ(recordSyncEvent(t.db, {a, "account", "r1", SyncOp::Delete, std::nullopt}, ctx), 3);
    EXPECT_EQ(recordSyncEvent(t.db, {b, "account", "r3", SyncOp::Delete, std::nullopt}, ctx), 2);
    EXPECT_EQ(nextSyncSeq(t.db, a), 4);
}

TEST(ChangeLogTest, InsertEventCarriesPayloadContextAndOneClockPerField) {
    TestDb t;
    std::string book = t.addBook();
    WriteContext ctx{"device-a", std::string("member-1"), test::kT0 + 7,
                     formatHlc(test::kT0, 3, "aaaaaaaa")};
    Json fields = accountFields();
    // The payload stored below holds only the four account fields, and only those four get clocks.
    fields["id"] = "r1";          // never part of a payload
    fields["name_norm"] = "нал";  // kept by triggers on every device
    recordSyncEvent(t.db, {book, "account", "r1", SyncOp::Insert, fields}, ctx);

    auto row = t.db.get(
        "SELECT book_id, table_name, row_id, op, payload, hlc, device_id, actor_member_id, "
        "created_at FROM sync_event");
    ASSERT_TRUE(row);
    EXPECT_EQ(host::asText((*row)[0]), book);
    EXPECT_EQ(host::asText((*row)[1]), "account");
    EXPECT_EQ(host::asText((*row)[2]), "r1");
    EXPECT_EQ(host::asText((*row)[3]), "insert");
    EXPECT_EQ(
        host::asText((*row)[4]),
        R"({"book_id":"b","name":"Наличные","kind":"cash","initial_balance_minor":9007199254740993})");
    EXPECT_EQ(host::asText((*row)[5]), ctx.hlc);
    EXPECT_EQ(host::asText((*row)[6]), "device-a");
    EXPECT_EQ(host::asText((*row)[7]), "member-1");
    // created_at comes from the context's time, kT0 + 7, not from the time inside its hlc.
    EXPECT_EQ(host::asInt((*row)[8]), test::kT0 + 7);

    auto clocks = fieldClocks(t, "account", "r1");
    EXPECT_EQ(clocks.size(), 4u);
    for (const char* f : {"book_id", "name", "kind", "initial_balance_minor"}) {
        EXPECT_EQ(clocks[f], ctx.hlc) << f;
    }
}

TEST(ChangeLogTest, UpdateRaisesExactlyTheClocksOfItsPayload) {
    TestDb t;
    std::string book = t.addBook();
    std::string h1 = formatHlc(test::kT0, 0, "aaaaaaaa");
    recordSyncEvent(t.db, {book, "account", "r1", SyncOp::Insert, accountFields()}, t.ctx(h1));
    // A remote write left a higher clock on `kind`; a local write still overwrites it.
    t.db.run("UPDATE field_clock SET hlc = ?, device_id = 'remote' WHERE field_name = 'kind'",
             {formatHlc(test::kT0 + 999'999, 0, "ffffffff")});
    std::string untouchedKind = formatHlc(test::kT0 + 999'999, 0, "ffffffff");

    std::string h2 = formatHlc(test::kT0 + 10, 0, "aaaaaaaa");
    Json patch = Json::object();
    patch["name"] = "Кошелёк";
    patch["updated_at"] = test::kT0 + 10;
    recordSyncEvent(t.db, {book, "account", "r1", SyncOp::Update, patch}, t.ctx(h2));

    auto clocks = fieldClocks(t, "account", "r1");
    EXPECT_EQ(clocks["name"], h2);
    EXPECT_EQ(clocks["updated_at"], h2);
    EXPECT_EQ(clocks["book_id"], h1);
    EXPECT_EQ(clocks["initial_balance_minor"], h1);
    EXPECT_EQ(clocks["kind"], untouchedKind);
    // Four clocks from the insert plus updated_at, which first appears in the patch.
    EXPECT_EQ(clocks.size(), 5u);

    // The same field written locally again takes the local clock even over a higher one.
    t.db.run("UPDATE field_clock SET hlc = ? WHERE field_name = 'name'", {untouchedKind});
    std::string h3 = formatHlc(test::kT0 + 20, 0, "aaaaaaaa");
    // The second argument names the device; the count below shows the name clock was rewritten
    // with it even though the stored clock was higher.
    recordSyncEvent(t.db, {book, "account", "r1", SyncOp::Update, Json{{"name", "Карман"}}},
                    t.ctx(h3, "device-a"));
    EXPECT_EQ(fieldClocks(t, "account", "r1")["name"], h3);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM field_clock WHERE device_id = 'device-a' AND "
                          "field_name = 'name'"),
              1);
}

TEST(ChangeLogTest, SoftDeleteLogsNullAndTouchesNoClock) {
    TestDb t;
    std::string book = t.addBook();
    std::string h1 = formatHlc(test::kT0, 0, "aaaaaaaa");
    recordSyncEvent(t.db, {book, "account", "r1", SyncOp::Insert, accountFields()}, t.ctx(h1));
    // Fields handed to a delete are ignored.
    recordSyncEvent(t.db, {book, "account", "r1", SyncOp::Delete, Json{{"deleted_at", 1}}},
                    t.ctx(formatHlc(test::kT0 + 1, 0, "aaaaaaaa")));
    auto row = t.db.get("SELECT payload FROM sync_event WHERE op = 'delete'");
    // A delete stores the JSON text null as its payload.
    EXPECT_EQ(host::asText(row->at(0)), "null");
    auto clocks = fieldClocks(t, "account", "r1");
    // The clocks stay at the insert's h1, so the delete and the fields passed to it changed none
    // of them.
    EXPECT_EQ(clocks.size(), 4u);
    for (const auto& [field, hlc] : clocks)
        EXPECT_EQ(hlc, h1) << field;
}

TEST(ChangeLogTest, RejectsNonObjectFieldsAndWritesNothing) {
    TestDb t;
    std::string book = t.addBook();
    auto ctx = t.ctx(formatHlc(test::kT0, 0, "aaaaaaaa"));
    // An array where an object of fields is expected is rejected with SyncEventError, and the
    // count after shows nothing was logged.
    EXPECT_THROW(recordSyncEvent(t.db, {book, "account", "r1", SyncOp::Update, Json::array()}, ctx),
                 SyncEventError);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event"), 0);
}

TEST(ChangeLogTest, InterleavedWritersNeverShareASeq) {
    TestDb t;
    std::string book = t.addBook();
    // Four threads of 50 inserts each make 200 events, which must take exactly the seqs 1 to 200.
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back([&, n] {
            for (int i = 0; i < kEach; ++i) {
                auto ctx = t.ctx(formatHlc(test::kT0, static_cast<std::uint32_t>(i), "aaaaaaaa"));
                recordSyncEvent(t.db,
                                {book, "tag", "t" + std::to_string(n * kEach + i), SyncOp::Insert,
                                 Json{{"name", "x"}}},
                                ctx);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(seqsOf(t, book), range(1, kThreads * kEach));
}

TEST(ChangeLogTest, StatementsInOneBatchNumberConsecutively) {
    TestDb t;
    std::string book = t.addBook();
    auto ctx = t.ctx(formatHlc(test::kT0, 0, "aaaaaaaa"));
    recordSyncEvent(t.db, {book, "tag", "t0", SyncOp::Insert, Json{{"name", "a"}}}, ctx);
    StatementList batch;
    for (const char* id : {"t1", "t2", "t3"}) {
        // All three statement lists are built before any of them runs, yet they take 2, 3 and 4
        // after t0's 1, so building statements does not fix a seq that could repeat.
        auto s =
            syncEventStatements(t.db, {book, "tag", id, SyncOp::Insert, Json{{"name", id}}}, ctx);
        batch.insert(batch.end(), s.begin(), s.end());
    }
    t.db.batch(batch);
    EXPECT_EQ(seqsOf(t, book), range(1, 4));
    EXPECT_EQ(fieldClocks(t, "tag", "t3")["name"], ctx.hlc);
}

TEST(ChangeLogTest, BulkAppendNumbersAfterTheLogAndWritesClocksOfNonDeletes) {
    TestDb t;
    std::string book = t.addBook();
    std::string other = t.addBook("other");
    auto ctx = t.ctx(formatHlc(test::kT0, 0, "aaaaaaaa"));
    recordSyncEvent(t.db, {book, "tag", "first", SyncOp::Insert, Json{{"name", "a"}}}, ctx);
    recordSyncEvent(t.db, {other, "tag", "o", SyncOp::Insert, Json{{"name", "a"}}}, ctx);

    std::vector<BulkSyncEvent> events;
    for (int i = 0; i < 450; ++i) {  // three chunks of at most 200
        std::string id = "tx" + std::to_string(i);
        // Every tenth event (i ending in 9) is a delete: 45 deletes and 405 inserts.
        if (i % 10 == 9) {
            events.push_back({"transaction", id, SyncOp::Delete, std::nullopt});
        } else {
            events.push_back({"transaction", id, SyncOp::Insert,
                              Json{{"amount_minor", -i}, {"description", "кофе"}}});
        }
    }
    appendSyncEventsBulk(t.db, book, events, ctx);

    // Seq 1 is the earlier "first" event, so the 450 bulk events take 2 to 451, while the other
    // book's log stays at its single event.
    EXPECT_EQ(seqsOf(t, book), range(1, 451));
    EXPECT_EQ(seqsOf(t, other), range(1, 1));
    // Events keep the caller's order.
    auto rs = t.db.all(
        "SELECT row_id, op, payload FROM sync_event WHERE book_id = ? AND seq > 1 "
        "ORDER BY seq",
        {book});
    ASSERT_EQ(rs.rows.size(), 450u);
    for (int i = 0; i < 450; ++i) {
        EXPECT_EQ(host::asText(rs.rows[i][0]), "tx" + std::to_string(i));
        if (i % 10 == 9) {
            EXPECT_EQ(host::asText(rs.rows[i][1]), "delete");
            EXPECT_EQ(host::asText(rs.rows[i][2]), "null");
        }
    }
    // Each of the 405 inserts has two fields and gets two clocks; deletes get none, as tx9 shows.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM field_clock WHERE table_name = 'transaction'"),
              405 * 2);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM field_clock WHERE row_id = 'tx9'"), 0);
}

TEST(ChangeLogTest, BulkAppendIsAllOrNothingAndInterleavesSafely) {
    TestDb t;
    std::string book = t.addBook();
    auto ctx = t.ctx(formatHlc(test::kT0, 0, "aaaaaaaa"));

    // A book that does not exist: the foreign key fails the last chunk, nothing stays.
    std::vector<BulkSyncEvent> few = {{"tag", "x", SyncOp::Insert, Json{{"name", "x"}}}};
    // The thrown error leaves both the log and the clock table empty.
    EXPECT_ANY_THROW(appendSyncEventsBulk(t.db, "no-such-book", few, ctx));
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event"), 0);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM field_clock"), 0);

    std::vector<BulkSyncEvent> many;
    for (int i = 0; i < 400; ++i) {
        many.push_back({"tag", "bulk" + std::to_string(i), SyncOp::Insert, Json{{"name", "x"}}});
    }
    // A thread logs 100 single events while the main thread runs three bulk appends of 400, making
    // 1300 events in all.
    std::thread single([&] {
        for (int i = 0; i < 100; ++i) {
            recordSyncEvent(
                t.db, {book, "tag", "s" + std::to_string(i), SyncOp::Insert, Json{{"name", "y"}}},
                ctx);
        }
    });
    for (int round = 0; round < 3; ++round) {
        appendSyncEventsBulk(t.db, book, many, ctx);
    }
    single.join();
    EXPECT_EQ(seqsOf(t, book), range(1, 1300));
    // Each bulk append occupies one unbroken run of seqs.
    auto runs = t.db.all(
        "SELECT seq FROM sync_event WHERE book_id = ? AND row_id = 'bulk0' ORDER BY seq", {book});
    ASSERT_EQ(runs.rows.size(), 3u);
    // Each bulk0 event starts one bulk append; the 400 seqs from there must all be bulk events, so
    // no single event fell inside the run.
    for (const auto& r : runs.rows) {
        std::int64_t start = host::asInt(r[0]);
        EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event WHERE book_id = ? AND seq >= ? AND "
                              "seq < ? AND row_id LIKE 'bulk%'",
                              {book, start, start + 400}),
                  400);
    }
}

TEST(ChangeLogTest, EmptyBulkWritesNothing) {
    TestDb t;
    std::string book = t.addBook();
    // An empty list writes nothing.
    appendSyncEventsBulk(t.db, book, {}, t.ctx(formatHlc(test::kT0, 0, "a")));
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event"), 0);
}

}  // namespace
}  // namespace zorvik::db
