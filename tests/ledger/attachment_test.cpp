/*
 * Tests attachment handling at two levels. Pure helpers map file names to MIME types and kinds,
 * format sizes, build display and preview names, check hash strings and enforce the 25 MiB total
 * cap. With a TestDb fixture, files go into an AttachmentStore folder per book, named by their
 * SHA-256 hex, while createAttachment, attachFiles and removeAttachment manage attachment rows and
 * their sync events alongside those files. Several cases pass path-like strings as hashes, book
 * ids and names to show that they are refused or flattened before touching the file system.
 */
#include "ledger/attachment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/hash.h"
#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/attachment_store.h"
#include "ledger/currency.h"

namespace zorvik::ledger {
namespace {

namespace fs = std::filesystem;
using db::test::TestDb;

// Members are initialized in order: t creates the database and temp dir that bookId and the
// store's root depend on.
struct AttachmentFixture : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook("Личная");
    std::string accountId;
    AttachmentStore store = AttachmentStore::underLocalData(t.dir.path() / "local");

    // Currencies are seeded before the account row, which is inserted by SQL with fixed
    // placeholder metadata so that operations have an account to belong to; the later check that
    // sync_event starts empty shows these steps log no event.
    void SetUp() override {
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        accountId = t.db.newId();
        t.db.run(
            "INSERT INTO account (id, book_id, name, kind, currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, 'Карта', 'card', 'RUB', 0, 0, 'h', 'd')",
            {accountId, bookId});
    }

    // Each write moves the clock 1000 ahead and comes from member-1, so events carry a member and
    // times that differ between calls.
    db::WriteContext ctx() {
        t.clock.advance(1000);
        return t.nextCtx(std::string("member-1"));
    }

    // Inserts a −500 RUB expense by SQL; deleted gives deleted_at = 5, which is enough for the
    // attachment code to treat the operation as gone.
    std::string addOperation(bool deleted = false) {
        std::string id = t.db.newId();
        t.db.run(
            "INSERT INTO \"transaction\" (id, book_id, account_id, kind, amount_minor, currency, "
            "occurred_at, created_at, updated_at, deleted_at, hlc, device_id) "
            "VALUES (?, ?, ?, 'expense', -500, 'RUB', 1, 0, 0, ?, 'h', 'd')",
            {id, bookId, accountId,
             deleted ? host::SqlValue(std::int64_t{5}) : host::SqlValue(host::SqlNull{})});
        return id;
    }

    std::int64_t count(const std::string& sql, const host::SqlValues& params = {}) {
        return t.scalarInt(sql, params);
    }

    // Counts every entry in the book's folder, temporary files included, so a result of 1 shows
    // both deduplication and cleanup; a folder not yet created counts as 0.
    std::size_t filesInBookFolder() {
        std::size_t n = 0;
        const fs::path dir = store.root / bookId;
        if (!fs::exists(dir)) {
            return 0;
        }
        for (const auto& e : fs::directory_iterator(dir)) {
            (void)e;
            ++n;
        }
        return n;
    }
};

TEST(AttachmentRules, MimeKindAndExtensionByFileName) {
    struct Case {
        const char* name;
        const char* mime;
        const char* kind;
    };
    // Extensions match regardless of case, HEIF and HEIC both map to image/heic, and only the last
    // path component is read, so a dot in a folder name gives no extension. Anything unknown or
    // without an extension is octet-stream, of kind other.
    const std::vector<Case> cases = {
        {"чек.JPG", "image/jpeg", "image"},
        {"a.jpeg", "image/jpeg", "image"},
        {"scan.png", "image/png", "image"},
        {"x.WebP", "image/webp", "image"},
        {"IMG_1.heif", "image/heic", "image"},
        {"IMG_2.HEIC", "image/heic", "image"},
        {"anim.gif", "image/gif", "image"},
        {"акт.pdf", "application/pdf", "pdf"},
        {"notes.txt", "application/octet-stream", "other"},
        {"README", "application/octet-stream", "other"},
        {"dir.pdf/file", "application/octet-stream", "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mimeTypeForFileName(c.name), c.mime);
        // The kind is derived from the MIME type, not from the name directly.
        EXPECT_EQ(attachmentKindForMime(mimeTypeForFileName(c.name)), c.kind);
    }
}

TEST(AttachmentRules, SizeTexts) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Below 1024 bytes the text counts bytes; below 1 MiB, whole KiB rounded; from 1 MiB, one
    // decimal with a comma below 10 MiB and whole MiB from 10 MiB on. 1'048'575 bytes is 1023.999
    // KiB and shows 1024 КБ, and 10 MiB − 1 byte rounds to 10,0 МБ but keeps its decimal.
    const std::vector<Case> cases = {
        {1, "1 Б"},
        {1023, "1023 Б"},
        {1024, "1 КБ"},
        {1536, "2 КБ"},  // halves round up
        {1024 * 1024 - 1, "1024 КБ"},
        {1024 * 1024, "1,0 МБ"},
        {5 * 1024 * 1024 + 512 * 1024, "5,5 МБ"},
        {10 * 1024 * 1024 - 1, "10,0 МБ"},
        {10 * 1024 * 1024, "10 МБ"},
        {25 * 1024 * 1024, "25 МБ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(attachmentSizeText(c.bytes), c.text) << c.bytes;
    }
}

TEST(AttachmentRules, DisplayNameFallsBackToHashAndMimeExtension) {
    const std::string sha(64, 'a');
    // A given name is used as is. Without one, the name is the first 12 hex characters of the hash
    // plus an extension taken from the MIME type, or no extension for octet-stream.
    EXPECT_EQ(attachmentDisplayName(std::string("Чек.pdf"), sha, "application/pdf"), "Чек.pdf");
    EXPECT_EQ(attachmentDisplayName(std::nullopt, sha, "application/pdf"), "aaaaaaaaaaaa.pdf");
    EXPECT_EQ(attachmentDisplayName(std::nullopt, sha, "image/jpeg"), "aaaaaaaaaaaa.jpg");
    EXPECT_EQ(attachmentDisplayName(std::nullopt, sha, "application/octet-stream"), "aaaaaaaaaaaa");
}

TEST(AttachmentRules, Sha256MustBeSixtyFourLowerCaseHexDigits) {
    // A real digest passes, while lengths 63 and 65, uppercase digits, a 64-character path and a
    // slash in the last place all fail.
    EXPECT_TRUE(isSha256Hex(sha256Hex("x")));
    EXPECT_FALSE(isSha256Hex(std::string(63, 'a')));
    EXPECT_FALSE(isSha256Hex(std::string(65, 'a')));
    EXPECT_FALSE(isSha256Hex(std::string(64, 'A')));
    EXPECT_FALSE(isSha256Hex("../../../../etc/passwd" + std::string(42, 'a')));
    EXPECT_FALSE(isSha256Hex(std::string(63, 'a') + "/"));
}

TEST(AttachmentRules, PreviewNamesStayInsideTheFolderAndNameNoDevice) {
    // The hash begins with twelve 'b' characters, which the fallback names below are built from.
    const std::string sha = std::string(12, 'b') + std::string(52, 'c');
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"чек.pdf", "чек.pdf"},
        {"a\\b/c:d*e?f\"g<h>i|j.pdf", "a_b_c_d_e_f_g_h_i_j.pdf"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", "bbbbbbbbbbbb.pdf"},
        {".", "bbbbbbbbbbbb.pdf"},
        {"", "bbbbbbbbbbbb.pdf"},
        {"  ...  ", "bbbbbbbbbbbb.pdf"},
        {"report.pdf. . ", "report.pdf"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Com1.pdf", "_Com1.pdf"},
        {"LPT9", "_LPT9"},
        {"console.pdf", "console.pdf"},
        {std::string("a\nb\tc") + '\x7f' + ".pdf", "a_b_c_.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(sanitizePreviewFileName(c.in, sha, "application/pdf"), c.out);
    }
    // Cut to 200 characters, not bytes: a Cyrillic name is not split inside a letter.
    std::string longName;
    // 250 letters 'я' take two bytes each in UTF-8, 500 bytes in all; the cut keeps 200 letters,
    // 400 bytes, and its first two bytes still form one whole letter.
    for (int i = 0; i < 250; ++i) {
        longName += "я";
    }
    const std::string cut = sanitizePreviewFileName(longName, sha, "application/pdf");
    EXPECT_EQ(cut.size(), 400u);
    EXPECT_EQ(cut.substr(0, 2), "я");
}

TEST(AttachmentRules, TotalSizeCapIs25MiBInclusive) {
    constexpr std::int64_t MiB = 1024 * 1024;
    // The first argument is the size already attached, then come the new sizes. The limit holds
    // while the sum stays at most 25 MiB, so 20 + 5 passes and one more byte fails.
    EXPECT_NO_THROW(checkAttachmentsTotalSize(0, {25 * MiB}));
    EXPECT_NO_THROW(checkAttachmentsTotalSize(20 * MiB, {5 * MiB}));
    EXPECT_THROW(checkAttachmentsTotalSize(20 * MiB, {5 * MiB + 1}), AttachmentsTooLargeError);
    try {
        // Three 10 MiB files sum to 30 MiB, and the message asks the user to pick fewer files.
        checkAttachmentsTotalSize(0, {10 * MiB, 10 * MiB, 10 * MiB});
        FAIL();
    } catch (const AttachmentsTooLargeError& e) {
        EXPECT_STREQ(e.what(),
                     "Суммарный размер вложений превышает 25 МБ — выберите меньше файлов.");
    }
}

TEST_F(AttachmentFixture, FileStoreWritesOnceUnderTheHashAndRefusesUnsafeAddresses) {
    const std::string bytes = "%PDF-1.4 receipt";
    // The file is named by its SHA-256 hex inside the book's folder, and the returned storage URI
    // is "local:" followed by that hash.
    const StoredAttachmentFile first = putAttachmentFile(store, bookId, bytes);
    EXPECT_EQ(first.sha256, sha256Hex(bytes));
    EXPECT_EQ(first.byteSize, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(first.storageUri, "local:" + first.sha256);
    const fs::path path = store.root / bookId / first.sha256;
    ASSERT_TRUE(fs::is_regular_file(path));
    const auto mtime = fs::last_write_time(path);

    // Putting the same bytes again leaves the stored file untouched, with its write time
    // unchanged.
    putAttachmentFile(store, bookId, bytes);
    EXPECT_EQ(fs::last_write_time(path), mtime);
    EXPECT_EQ(filesInBookFolder(), 1u);  // no temporary file is left behind
    EXPECT_TRUE(attachmentFileExists(store, bookId, first.sha256));
    EXPECT_EQ(readAttachmentFile(store, bookId, first.sha256), bytes);

    // Values that arrive by sync never reach the file system unless they are hashes.
    const std::string evil = "../../../database/zorvik.sqlite";
    // An address that is not a hash simply reads as absent to the existence check, while read and
    // delete throw.
    EXPECT_FALSE(attachmentFileExists(store, bookId, evil));
    EXPECT_THROW(readAttachmentFile(store, bookId, evil), InvalidAttachmentAddressError);
    EXPECT_THROW(deleteAttachmentFile(store, bookId, evil), InvalidAttachmentAddressError);
    // The book id is checked as well: a path-like id and __preview__ are both refused.
    EXPECT_THROW(putAttachmentFile(store, "../x", bytes), InvalidAttachmentAddressError);
    EXPECT_THROW(putAttachmentFile(store, "__preview__", bytes), InvalidAttachmentAddressError);

    // Delete reports true when it removed the file; afterwards reading throws a missing-file error
    // naming the first 12 hash characters.
    EXPECT_TRUE(deleteAttachmentFile(store, bookId, first.sha256));
    EXPECT_FALSE(attachmentFileExists(store, bookId, first.sha256));
    try {
        readAttachmentFile(store, bookId, first.sha256);
        FAIL();
    } catch (const AttachmentFileMissingError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Файл вложения отсутствует локально (sha=" + first.sha256.substr(0, 12) + ").");
    }
}

TEST_F(AttachmentFixture, CreateChecksSizeOperationAndHashAndFilesTheEventUnderTheBook) {
    const std::string op = addOperation();
    const std::string sha = sha256Hex("photo");
    // Fields are operation, kind, MIME type, byte size 5, hash, storage URI and original name;
    // each copy below breaks one of them.
    NewAttachment input{op, "image", "image/jpeg", 5, sha, "local:" + sha, std::string("a.jpg")};

    NewAttachment zero = input;
    zero.byteSize = 0;
    try {
        // A zero size is refused with a message quoting the value.
        createAttachment(t.db, ctx(), zero);
        FAIL();
    } catch (const InvalidAttachmentByteSizeError& e) {
        EXPECT_STREQ(e.what(), "Размер вложения должен быть > 0 (получено 0).");
    }
    NewAttachment orphan = input;
    orphan.transactionId = "nope";
    try {
        createAttachment(t.db, ctx(), orphan);
        FAIL();
    } catch (const TransactionForAttachmentNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Транзакция nope не найдена для прикрепления файла.");
    }
    NewAttachment onDeleted = input;
    // A soft-deleted operation counts as not found, the same as an unknown id.
    onDeleted.transactionId = addOperation(true);
    EXPECT_THROW(createAttachment(t.db, ctx(), onDeleted), TransactionForAttachmentNotFoundError);
    NewAttachment badHash = input;
    badHash.sha256 = "../../x";
    EXPECT_THROW(createAttachment(t.db, ctx(), badHash), AttachmentValidationError);
    // None of the refused inputs left a row or an event.
    EXPECT_EQ(count("SELECT COUNT(*) FROM attachment"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event"), 0);

    const Attachment a = createAttachment(t.db, ctx(), input);
    EXPECT_FALSE(a.cloudUri.has_value());
    // The event is filed under the operation's book, although the input never names a book.
    auto ev = t.db.get("SELECT book_id, table_name, row_id, op, payload FROM sync_event");
    ASSERT_TRUE(ev);
    EXPECT_EQ(host::asText(ev->at(0)), bookId);
    EXPECT_EQ(host::asText(ev->at(1)), "attachment");
    EXPECT_EQ(host::asText(ev->at(2)), a.id);
    EXPECT_EQ(host::asText(ev->at(3)), "insert");
    const Json payload = Json::parse(host::asText(ev->at(4)));
    std::vector<std::string> keys;
    for (const auto& [k, v] : payload.items()) {
        keys.push_back(k);
    }
    // The keys are compared as a vector, so they must also come in this order; neither id nor a
    // book id is among them.
    EXPECT_EQ(keys, (std::vector<std::string>{"transaction_id", "kind", "mime_type", "byte_size",
                                              "sha256", "storage_uri", "cloud_uri",
                                              "original_filename", "created_at", "updated_at"}));
    EXPECT_TRUE(payload["cloud_uri"].is_null());
    EXPECT_EQ(payload["byte_size"], 5);
}

TEST_F(AttachmentFixture, SharedContentIsStoredOnceAndSurvivesUntilTheLastRecordGoes) {
    const std::string op1 = addOperation();
    const std::string op2 = addOperation();
    const std::string photo = "JPEG bytes of one receipt";
    // Both operations attach the same bytes under different names; the JPG extension gives the
    // image kind and JPEG type, and the first record keeps its own name.
    const auto a1 = attachFiles(t.db, ctx(), store, op1, {{"receipt.jpg", photo}});
    const auto a2 = attachFiles(t.db, ctx(), store, op2, {{"copy.JPG", photo}});
    ASSERT_EQ(a1.size(), 1u);
    ASSERT_EQ(a2.size(), 1u);
    EXPECT_EQ(a1[0].sha256, a2[0].sha256);
    EXPECT_EQ(a1[0].kind, "image");
    EXPECT_EQ(a1[0].mimeType, "image/jpeg");
    EXPECT_EQ(a1[0].originalFilename, "receipt.jpg");
    // One file on disk serves both records.
    EXPECT_EQ(filesInBookFolder(), 1u);

    // Removing the first record keeps the file, because the second still refers to its hash; only
    // the second removal deletes it.
    EXPECT_TRUE(removeAttachment(t.db, ctx(), store, a1[0].id));
    EXPECT_TRUE(attachmentFileExists(store, bookId, a1[0].sha256));
    EXPECT_TRUE(listAttachments(t.db, {op1}).empty());
    EXPECT_EQ(listAttachments(t.db, {op1, op2}).size(), 1u);

    EXPECT_TRUE(removeAttachment(t.db, ctx(), store, a2[0].id));
    EXPECT_FALSE(attachmentFileExists(store, bookId, a1[0].sha256));
    // Each removal logged one delete event under the book.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event WHERE table_name = 'attachment' AND "
                    "op = 'delete' AND book_id = ?",
                    {bookId}),
              2);

    // An id without a row does nothing at all.
    const auto before = count("SELECT COUNT(*) FROM sync_event");
    // Both calls return false and write no event.
    EXPECT_FALSE(softDeleteAttachment(t.db, ctx(), "missing"));
    EXPECT_FALSE(removeAttachment(t.db, ctx(), store, "missing"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event"), before);
}

TEST_F(AttachmentFixture, ThreeFilesOfTenMiBAreRefusedAsAWhole) {
    const std::string op = addOperation();
    // Three 10 MiB contents that differ in their first byte, so each has its own hash; together
    // they exceed the 25 MiB cap.
    const std::string tenMiB(10 * 1024 * 1024, 'x');
    std::string other = tenMiB;
    other[0] = 'y';
    std::string third = tenMiB;
    third[0] = 'z';
    EXPECT_THROW(attachFiles(t.db, ctx(), store, op,
                             {{"a.pdf", tenMiB}, {"b.pdf", other}, {"c.pdf", third}}),
                 AttachmentsTooLargeError);
    // The refusal comes before any file or row is written.
    EXPECT_EQ(filesInBookFolder(), 0u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM attachment"), 0);

    // What is already attached counts too.
    attachFiles(t.db, ctx(), store, op, {{"a.pdf", tenMiB}, {"b.pdf", other}});
    // With 20 MiB already attached, one more 10 MiB file would make 30 MiB and is refused, while
    // the two earlier rows remain.
    EXPECT_THROW(attachFiles(t.db, ctx(), store, op, {{"c.pdf", third}}), AttachmentsTooLargeError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM attachment"), 2);
}

TEST_F(AttachmentFixture, ListRowsMarkFilesMissingOnThisDeviceAndPreviewCopiesStayInTheFolder) {
    const std::string op = addOperation();
    // The stored original name keeps only the last path component.
    const auto stored = attachFiles(t.db, ctx(), store, op, {{"../../Чек.pdf", "pdf bytes"}});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].originalFilename, "Чек.pdf");

    // A record that came by sync from another device: its file is not here.
    const std::string remoteSha = sha256Hex("remote");
    createAttachment(t.db, ctx(),
                     {op, "image", "image/png", 10, remoteSha, "local:" + remoteSha, std::nullopt});

    // Rows list the local PDF first, with its 9-byte size and no status, then the record whose
    // file is absent.
    const auto rows = attachmentListRows(t.db, store, op);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].displayName, "Чек.pdf");
    EXPECT_EQ(rows[0].sizeText, "9 Б");
    EXPECT_TRUE(rows[0].availableLocally);
    EXPECT_FALSE(rows[0].statusText.has_value());
    // The synced record has no name, so it shows the hash prefix with .png and a status saying the
    // file is not on this device.
    EXPECT_EQ(rows[1].displayName, remoteSha.substr(0, 12) + ".png");
    EXPECT_FALSE(rows[1].availableLocally);
    EXPECT_EQ(rows[1].statusText, "нет на этом устройстве");

    // Previewing copies the file into the store's preview folder under its display name; a record
    // whose file is absent throws instead.
    const fs::path copy = previewAttachment(t.db, store, rows[0].attachment);
    EXPECT_EQ(copy, store.previewDir() / "Чек.pdf");
    EXPECT_EQ(zorvik::test::readFile(copy), "pdf bytes");
    EXPECT_THROW(previewAttachment(t.db, store, rows[1].attachment), AttachmentFileMissingError);

    // A name that arrived by sync cannot steer the copy out of the preview folder.
    Attachment hostile = rows[0].attachment;
    // Its path separators become '_', so the copy lands directly in the preview folder.
    hostile.originalFilename = "../../../evil.pdf";
    const fs::path hostileCopy = previewAttachment(t.db, store, hostile);
    EXPECT_EQ(hostileCopy.parent_path(), store.previewDir());
    EXPECT_EQ(hostileCopy.filename(), ".._.._.._evil.pdf");
}

}  // namespace
}  // namespace zorvik::ledger
