// The snapshot document of a book and its restore: key order, times and omitted keys,
// format 1.1 and 1.0, a rich book's round trip, and restores that fail leaving the
// database exactly as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/hash.h"
#include "dataformat/snapshot_document.h"
#include "dataformat/snapshot_fixture.h"
#include "dataformat/snapshot_restore.h"
#include "dataformat/snapshot_tables.h"
#include "db/db_test_support.h"
#include "db/local_layer.h"
#include "ledger/book.h"
#include "ledger/currency.h"

namespace zorvik::dataformat {
namespace {

using test::kBookA;
using test::kBookB;
using test::uid;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

const std::vector<std::string> kBookTables{"book",
                                           "book_membership",
                                           "account_group",
                                           "account",
                                           "category",
                                           "tag",
                                           "counterparty",
                                           "transaction",
                                           "transaction_split",
                                           "transaction_tag",
                                           "planned_transaction_link",
                                           "transfer_link",
                                           "cross_book_transfer_link",
                                           "attachment",
                                           "budget",
                                           "budget_category",
                                           "budget_tag",
                                           "budget_counterparty",
                                           "cashback_rule",
                                           "recurring_transaction",
                                           "import_batch",
                                           "import_record",
                                           "member",
                                           "currency"};

// Fixture whose every test starts from a test database filled by fill(), holding the rich book
// kBookA alongside rows of kBookB, with helpers to read table state and to serialize and restore
// kBookA.
struct RichBook : ::testing::Test {
    db::test::TestDb t;

    void SetUp() override { fill(t); }

    // Static, so a second database can be filled the same way; the seed currencies go in before
    // the rich book's statements run.
    static void fill(db::test::TestDb& target) {
        ledger::ensureSeedCurrencies(target.db, target.nextCtx());
        for (const auto& sql : test::richBookSql()) {
            target.db.run(sql);
        }
    }

    // Every live row of every table, without the stamps a restore sets anew.
    static Json state(const db::Db& db) {
        Json out = Json::object();
        for (const auto& table : kBookTables) {
            // Only rows with no deleted_at are read, and ORDER BY 1 sorts by each table's first
            // column, so two calls on equal data give equal JSON row by row.
            const auto rs = db.all("SELECT * FROM " + db::quoteIdent(table) +
                                   " WHERE deleted_at IS NULL ORDER BY 1");
            Json rows = Json::array();
            for (const auto& row : rs.rows) {
                Json r = Json::object();
                for (std::size_t i = 0; i < rs.columns.size(); ++i) {
                    const auto& c = rs.columns[i];
                    // The three skipped columns are the ones a restore writes from its own
                    // WriteContext, so a round trip can match the state taken before it.
                    if (c != "hlc" && c != "device_id" && c != "actor_member_id") {
                        r[c] = host::sqlValueToJson(row[i]);
                    }
                }
                rows.push_back(r);
            }
            out[table] = rows;
        }
        return out;
    }

    // Everything, stamps and soft-deleted rows included: what "unchanged" means.
    static Json rawState(const db::Db& db) {
        Json out = Json::object();
        for (const auto& table : kBookTables) {
            // There is no filter here, so a failed restore that touched a soft-deleted row or only
            // a stamp still makes the result differ.
            out[table] = host::resultSetToJson(
                db.all("SELECT * FROM " + db::quoteIdent(table) + " ORDER BY 1"));
        }
        return out;
    }

    SerializedSnapshot serialize() {
        return serializeBookSnapshot(t.db, kBookA, desktopSnapshotMeta("dev-a"));
    }

    // The book defaults to kBookA; passing std::nullopt leaves the choice of book to the blob. The
    // context's device "dev-r" is what the round trip test looks for on restored rows.
    RestoreResult restore(const db::Db& db, std::string_view blob,
                          std::optional<std::string> book = kBookA) {
        RestoreOptions options;
        options.bookId = std::move(book);
        options.ctx = db::WriteContext{"dev-r", std::nullopt, t.clock.now(),
                                       "0000018bcfe56800:0009:devicer1"};
        return restoreBookSnapshot(db, blob, options);
    }
};

TEST_F(RichBook, DocumentKeysTimesAndOmittedKeys) {
    t.clock.set(1'767'225'600'000);  // 2026-01-01T00:00:00Z
    const BuiltSnapshot built = buildBookSnapshot(t.db, kBookA, desktopSnapshotMeta("dev-a"));
    const Json& doc = built.snapshot;
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items()) {
        keys.push_back(k);
    }
    // ElementsAreArray is ordered, so this pins the exact sequence of top-level keys as well as
    // their set.
    EXPECT_THAT(keys, ElementsAreArray({"format",
                                        "format_version",
                                        "format_url",
                                        "exported_at",
                                        "exported_by",
                                        "scope",
                                        "currencies",
                                        "books",
                                        "members",
                                        "book_memberships",
                                        "account_groups",
                                        "accounts",
                                        "categories",
                                        "tags",
                                        "counterparties",
                                        "transactions",
                                        "transaction_splits",
                                        "transaction_tags",
                                        "planned_transaction_links",
                                        "transfer_links",
                                        "cross_book_transfer_links",
                                        "attachments",
                                        "budgets",
                                        "budget_categories",
                                        "budget_tags",
                                        "cashback_rules",
                                        "recurring_transactions",
                                        "import_batches",
                                        "budget_counterparties",
                                        "import_records"}));
    EXPECT_EQ(doc["format"], "zorvik");
    EXPECT_EQ(doc["format_version"], "1.1");
    EXPECT_EQ(doc["exported_at"], "2026-01-01T00:00:00.000Z");
    // Compared as dumped text, so the key order inside exported_by counts too; app_version is read
    // back from the document itself, so no particular version is pinned.
    EXPECT_EQ(doc["exported_by"].dump(), R"({"app_name":"zorvik Desktop","app_version":")" +
                                             std::string(doc["exported_by"]["app_version"]) +
                                             R"(","device_id":"dev-a"})");
    EXPECT_EQ(
        doc["scope"].dump(),
        R"({"books":[")" + kBookA + R"("],"include_attachments":false,"include_archived":true})");
    // The reported byte count must equal the serialized text's length, and that text must hold no
    // newline, so it is written compactly.
    EXPECT_EQ(built.stats.jsonBytes, static_cast<std::int64_t>(built.snapshotJson.size()));
    EXPECT_EQ(built.snapshotJson.find('\n'), std::string::npos);

    // The soft-deleted operation and the other book's rows are not there.
    EXPECT_EQ(doc["transactions"].size(), 7u);
    EXPECT_EQ(built.stats.counts.at("transactions"), 7);
    const Json& lunch = doc["transactions"][0];
    // The whole first transaction is compared as text: its key order, the amount as an integer
    // count of minor units, the times as ISO strings with milliseconds and a Z, and tags and
    // attributes nested within the record.
    EXPECT_EQ(
        lunch.dump(),
        R"({"id":")" + uid(20) + R"(","book_id":")" + kBookA + R"(","account_id":")" + uid(6) +
            R"(","category_id":")" + uid(11) + R"(","counterparty_id":")" + uid(15) +
            R"(","kind":"expense","amount_minor":-150000,"currency":"RUB","occurred_at":"2023-11-14T22:30:00.000Z","description":"Обед с клиентом","recurring_source_id":")" +
            uid(17) + R"(","import_batch_id":")" + uid(18) + R"(","is_pending":false,"tags":[")" +
            uid(13) + R"(",")" + uid(14) +
            R"("],"attributes":{"receipt":{"fn":"123"}},"status":"completed","created_at":"2023-11-14T22:13:20.000Z","updated_at":"2023-11-14T22:15:00.000Z"})");
    // A plan carries its status and expected date; booleans are JSON booleans.
    const Json& plan = doc["transactions"][5];
    EXPECT_EQ(plan["status"], "planned");
    EXPECT_EQ(plan["expected_at"], "2023-12-13T20:40:00.000Z");
    EXPECT_EQ(plan["is_pending"], true);
    // This plan record has no tags or attributes key at all.
    EXPECT_FALSE(plan.contains("tags"));
    EXPECT_FALSE(plan.contains("attributes"));

    const Json& romashka = doc["counterparties"][1];
    EXPECT_EQ(romashka["kpp"], "773601001");
    EXPECT_EQ(romashka["ogrn"], "1027700132195");
    EXPECT_EQ(romashka["legal_form"], "legal_entity");
    EXPECT_EQ(romashka["is_favorite"], true);
    // The first counterparty carries no is_favorite key, unlike the second.
    EXPECT_FALSE(doc["counterparties"][0].contains("is_favorite"));
    // An unset archived_at on the book stays in the document as JSON null instead of being
    // dropped.
    EXPECT_EQ(doc["books"][0]["archived_at"], nullptr);
    EXPECT_EQ(doc["books"][0]["main_account_id"], uid(6));
    EXPECT_EQ(doc["accounts"][2]["archived_at"], "2023-11-14T22:14:10.000Z");
    EXPECT_EQ(doc["budgets"][1]["counterparties"], Json::array({uid(15)}));
    EXPECT_EQ(doc["planned_transaction_links"].size(), 1u);
    EXPECT_EQ(doc["cross_book_transfer_links"].size(), 1u);
    EXPECT_EQ(doc["recurring_transactions"][0]["schedule"]["kind"], "monthly");
    EXPECT_EQ(doc["recurring_transactions"][0]["notify"], false);
    // Custom currencies and the ones the book uses.
    std::vector<std::string> codes;
    for (const auto& c : doc["currencies"]) {
        codes.push_back(c["code"]);
    }
    // Unordered, because the test does not depend on the order of the currency array.
    EXPECT_THAT(codes, ::testing::UnorderedElementsAre("RUB", "USD", "XBT"));
    // Walks every array the snapshot defines, so no record in any of them carries a deletion or
    // sync stamp.
    for (const auto& array : snapshotArrays()) {
        for (const auto& record : doc[std::string(array.name)]) {
            for (const char* stamp : {"deleted_at", "hlc", "device_id", "actor_member_id"}) {
                EXPECT_FALSE(record.contains(stamp)) << array.name << " " << stamp;
            }
        }
    }
}

TEST_F(RichBook, RoundTripRestoresEveryRowAndFigure) {
    // State and figures are taken before serializing, so everything the restore brings back is
    // measured against the moment of the snapshot.
    const Json before = state(t.db);
    const auto figures = ledger::bookFigures(t.db, kBookA);
    const SerializedSnapshot snap = serialize();

    // Changes after the snapshot: all of them go.
    t.db.run("UPDATE category SET name = 'Рестораны' WHERE id = ?", {uid(11)});
    t.db.run("UPDATE \"transaction\" SET deleted_at = 5 WHERE id = ?", {uid(21)});
    t.db.run("UPDATE counterparty SET kpp = NULL, parent_id = NULL WHERE book_id = ?", {kBookA});
    // Soft-deleting the book itself checks that the restore still finds and replaces it.
    t.db.run("UPDATE book SET deleted_at = 9 WHERE id = ?", {kBookA});  // even a deleted book

    const RestoreResult result = restore(t.db, snap.blob);
    EXPECT_EQ(state(t.db), before);
    EXPECT_EQ(result.counts.at("transactions"), 7);
    EXPECT_EQ(result.tablesWiped, 21);
    const auto after = ledger::bookFigures(t.db, kBookA);
    EXPECT_EQ(after.totalBalanceMinor, figures.totalBalanceMinor);
    EXPECT_EQ(after.operationCount, figures.operationCount);
    EXPECT_EQ(after.accountCount, figures.accountCount);
    EXPECT_TRUE(db::verifyLocalLayer(t.db).empty());
    // Restored rows carry the restoring context's stamps and log nothing.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM \"transaction\" WHERE book_id = ? AND "
                          "deleted_at IS NULL AND device_id <> 'dev-r'",
                          {kBookA}),
              0);
    // The count covers the whole log, so neither the fill nor the restore wrote a sync event.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event"), 0);
}

// The restore sets the local layer's triggers aside and derives the book's part afresh:
// afterwards the layer equals a rebuild from scratch, another book's part is untouched, and
// the triggers count the next write again.
TEST_F(RichBook, AfterARestoreTheLocalLayerEqualsAFreshRebuild) {
    // Rows whose counters are all zero are left out, so only nonzero totals must agree; ordering
    // by all eight columns makes the comparison independent of row order.
    const std::string totals =
        "SELECT * FROM local_tx_total WHERE cnt != 0 OR pos_sum != 0 OR neg_sum != 0 OR "
        "neg_cnt != 0 ORDER BY 1, 2, 3, 4, 5, 6, 7, 8";
    const std::string otherBook = "SELECT * FROM local_tx_total WHERE book_id = '" + kBookB +
                                  "' ORDER BY 1, 2, 3, 4, 5, 6, 7, 8";
    // Counts each searchable row once, whether it is already indexed or still waiting in the
    // pending table.
    const std::string search =
        "SELECT rowid, description FROM local_tx_fts UNION SELECT rowid, NULL FROM "
        "local_tx_fts_pending WHERE rowid NOT IN (SELECT rowid FROM local_tx_fts) ORDER BY 1";
    const SerializedSnapshot snap = serialize();
    // Changing an amount and description after the snapshot leaves totals and search entries that
    // the restore must take back.
    t.db.run("UPDATE \"transaction\" SET amount_minor = -7, description = 'Другое' WHERE id = ?",
             {uid(27)});
    const auto otherBefore = host::resultSetToJson(t.db.all(otherBook));

    restore(t.db, snap.blob);
    EXPECT_TRUE(db::localLayerReady(t.db));
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
    EXPECT_EQ(host::resultSetToJson(t.db.all(otherBook)), otherBefore);
    const auto restored = host::resultSetToJson(t.db.all(totals));
    const auto restoredSearch = t.db.all(search).rows.size();
    // Rebuilding from scratch and comparing with what the restore left shows that the restore's
    // own derivation agrees with a rebuild.
    db::rebuildLocalLayer(t.db);
    EXPECT_EQ(host::resultSetToJson(t.db.all(totals)), restored);
    EXPECT_EQ(t.db.all(search).rows.size(), restoredSearch);

    // The triggers are back: an edit after the restore is counted as it is written.
    t.db.run("UPDATE \"transaction\" SET amount_minor = -9, description = 'Ужин' WHERE id = ?",
             {uid(20)});
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
}

TEST_F(RichBook, RestoreIntoAnEmptyDataFolderCreatesWhatTheBookNeeds) {
    const SerializedSnapshot snap = serialize();
    // A second, empty database stands for another computer; nothing of the first is copied into it
    // except the blob.
    db::test::TestDb fresh;
    restore(fresh.db, snap.blob, std::nullopt);  // the blob's own book

    Json expected = state(t.db);
    Json got = state(fresh.db);
    // The other book and its rows exist only on the first computer.
    auto onlyA = [](Json s) {
        for (auto& [table, rows] : s.items()) {
            Json kept = Json::array();
            for (const auto& r : rows) {
                const bool ofB = (r.contains("book_id") && r["book_id"] == kBookB) ||
                                 (table == "book" && r["id"] == kBookB);
                if (!ofB) {
                    kept.push_back(r);
                }
            }
            rows = kept;
        }
        s.erase("currency");  // the seeds are stamped with each database's own time
        return s;
    };
    EXPECT_EQ(onlyA(got), onlyA(expected));
    // The custom currency must arrive with the book, since the empty database only gets the seeds.
    EXPECT_TRUE(fresh.db.get("SELECT 1 FROM currency WHERE code = 'XBT' AND is_custom = 1"));
    EXPECT_TRUE(db::verifyLocalLayer(fresh.db).empty());
}

TEST_F(RichBook, ARestoreThatFailsAnywhereLeavesTheDatabaseAsItWas) {
    // Built once; each case spoils a fresh copy of this document, so one case's change never leaks
    // into the next.
    const Json doc = buildBookSnapshot(t.db, kBookA, desktopSnapshotMeta("dev-a")).snapshot;
    struct Case {
        const char* what;
        std::function<void(Json&)> spoil;
        std::string message;
    };
    const std::vector<Case> cases{
        {"a bad date late in the document",
         [](Json& d) { d["transactions"].back()["occurred_at"] = "yesterday"; },
         "Невалидная ISO-дата в snapshot: yesterday"},
        {"a record of another book", [](Json& d) { d["tags"][1]["book_id"] = kBookB; },
         "относится к книге " + kBookB},
        {"a child whose parent is missing",
         [](Json& d) { d["transaction_splits"][0]["transaction_id"] = uid(99); },
         "которого нет в transactions"},
        {"a link into another book's account",
         [](Json& d) { d["transactions"][1]["account_id"] = uid(9); }, "которого нет в accounts"},
        {"a row the database refuses at the very end",
         [](Json& d) { d["cashback_rules"].back()["pct"] = 500; }, "CHECK"},
        {"another format", [](Json& d) { d["format"] = "other"; },
         "Snapshot blob — не формат данных zorvik: format=other"},
        {"a book the document lacks", [](Json& d) { d["books"][0]["id"] = uid(98); },
         "Snapshot не содержит книгу " + kBookA + ": books=" + uid(98)},
    };
    // Renaming before taking rawState makes the database differ from the snapshot, so a restore
    // that applied even part of its rows before failing would change the state and be caught.
    t.db.run("UPDATE category SET name = 'Рестораны' WHERE id = ?", {uid(11)});
    const Json before = rawState(t.db);
    for (const auto& c : cases) {
        Json spoiled = doc;
        c.spoil(spoiled);
        try {
            // gzipText packs the spoiled JSON as a blob, the same way the serialized snapshot is
            // handed to restore.
            restore(t.db, gzipText(spoiled.dump()));
            // Reached only if the restore did not throw; the loop then still checks the database
            // and moves on to the next case.
            ADD_FAILURE() << c.what;
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
        }
        EXPECT_EQ(rawState(t.db), before) << c.what;
        EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(RichBook, AFormat10DocumentRestoresWithDefaultsForTheNewColumns) {
    // Turns a format 1.1 document into a 1.0 one by dropping every array and every field
    // snapshotArrays marks as v11.
    Json doc = buildBookSnapshot(t.db, kBookA, desktopSnapshotMeta("dev-a")).snapshot;
    doc["format_version"] = "1.0";
    for (const auto& array : snapshotArrays()) {
        const std::string name(array.name);
        if (array.v11) {
            doc.erase(name);
            continue;
        }
        for (auto& record : doc[name]) {
            for (const auto& field : array.fields) {
                if (field.v11) {
                    record.erase(std::string(field.key));
                }
            }
        }
    }
    // Both link arrays are set to empty arrays, so the document carries these keys but no records
    // in them.
    doc["planned_transaction_links"] = Json::array();
    doc["cross_book_transfer_links"] = Json::array();
    // Changed before the restore so the test can see whether a 1.0 restore overwrites a field the
    // document cannot carry.
    t.db.run("UPDATE book SET legal_name = 'Старое имя' WHERE id = ?", {kBookA});

    restore(t.db, gzipText(doc.dump()));
    // Absent keys take the columns' defaults; a pending operation is a plan, as the
    // databases of that time read it; what a 1.0 document cannot carry of the book stays.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM \"transaction\" WHERE book_id = ? AND status = "
                          "'planned' AND expected_at IS NULL",
                          {kBookA}),
              1);
    // The two counterparties of kBookA lost their kpp, ogrn and legal_form keys above, so the
    // columns take their defaults.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM counterparty WHERE book_id = ? AND kpp IS NULL "
                          "AND ogrn IS NULL AND legal_form IS NULL",
                          {kBookA}),
              2);
    EXPECT_EQ(host::asText(t.db.get("SELECT legal_name FROM book WHERE id = ?", {kBookA})->at(0)),
              "Старое имя");
    EXPECT_EQ(
        host::asText(t.db.get("SELECT main_account_id FROM book WHERE id = ?", {kBookA})->at(0)),
        uid(6));
    // Counted over the whole database: with its array dropped, no budget_counterparty rows remain
    // anywhere.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM budget_counterparty"), 0);
}

TEST_F(RichBook, TheZipFormRestoresItsAttachmentsIntoTheStore) {
    const Json doc = buildBookSnapshot(t.db, kBookA, desktopSnapshotMeta("dev-a")).snapshot;
    const std::string content = "%PDF-1.4 чек";
    // Attachments are written under the test's own directory, and the store is handed to the
    // restore by pointer in the options.
    const ledger::AttachmentStore store{t.dir.path() / "attachments"};
    RestoreOptions options;
    options.ctx = t.nextCtx();
    options.attachmentStore = &store;
    const RestoreResult result =
        restoreBookSnapshot(t.db, zipBlob(doc.dump(), {{sha256Hex(content), content}}), options);
    EXPECT_EQ(result.attachmentsRestored, 1);
    EXPECT_EQ(ledger::readAttachmentFile(store, kBookA, sha256Hex(content)), content);

    // Packed contents that do not match their names are refused before anything is written.
    EXPECT_THROW(
        restoreBookSnapshot(t.db, zipBlob(doc.dump(), {{sha256Hex("x"), content}}), options),
        SnapshotFormatError);
}

TEST_F(RichBook, TheContentHashIgnoresOnlyTheExportStamp) {
    const SerializedSnapshot first = serialize();
    // Moving the clock forward one hour (3'600'000 ms) changes exported_at, so the blobs differ
    // while the hash of the content must not.
    t.clock.advance(3'600'000);
    const SerializedSnapshot second = serialize();
    EXPECT_NE(first.blob, second.blob);
    EXPECT_EQ(first.contentHash, second.contentHash);
    // Recomputing the hash from the unpacked document gives the stored hash, so a reader can check
    // a blob on its own.
    EXPECT_EQ(documentContentHash(unpackBlob(first.blob).document), first.contentHash);
    // A change to any book data, here a tag's name, must change the hash.
    t.db.run("UPDATE tag SET name = 'отпуск' WHERE id = ?", {uid(13)});
    EXPECT_NE(serialize().contentHash, first.contentHash);
}

TEST_F(RichBook, AMissingBookIsNotSerialised) {
    try {
        // uid(77) is not among the rich book's rows, so serializing must fail with
        // BookNotFoundError before producing anything.
        serializeBookSnapshot(t.db, uid(77), desktopSnapshotMeta("dev-a"));
        FAIL();
    } catch (const ledger::BookNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Книга " + uid(77) + " не найдена в локальной БД");
    }
}

}  // namespace
}  // namespace zorvik::dataformat
