// The blob encodings: both forms read, the streaming writer, and the bounds that keep a
// crafted blob from inflating without end or naming paths outside the store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "base/hash.h"
#include "dataformat/blob.h"

namespace zorvik::dataformat {
namespace {

using ::testing::HasSubstr;

// A zip whose entries are named freely, as a hostile archive may be.
Bytes rawZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Builds an archive in memory with libzip and takes entry names as given, with no checks, so
    // tests can supply names a normal writer would never produce.
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source receives the archive, and ZIP_TRUNCATE starts it empty.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    // The extra reference stops zip_close from freeing the source, which is read back after the
    // archive is closed.
    zip_source_keep(target);
    for (const auto& [name, content] : entries) {
        // The buffer source refers to the caller's strings, and the trailing 0 tells libzip not to
        // free them, so they must outlive zip_close, as they do here.
        zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    }
    // Closing writes the finished archive into target.
    zip_close(archive);
    zip_source_open(target);
    // Seeking to the end and telling gives the archive's length, which sizes out before the read
    // from the start.
    zip_source_seek(target, 0, SEEK_END);
    Bytes out(static_cast<std::size_t>(zip_source_tell(target)), '\0');
    zip_source_seek(target, 0, SEEK_SET);
    zip_source_read(target, out.data(), out.size());
    zip_source_close(target);
    zip_source_free(target);
    return out;
}

TEST(SnapshotBlob, GzipRoundTripWrittenPieceByPiece) {
    const std::string text = R"({"format":"zorvik","books":[{"name":"Личная"}]})";
    GzipWriter writer;
    // Seven-byte pieces split the text at arbitrary byte positions, including inside multi-byte
    // UTF-8 letters; substr clamps the last piece at the end.
    for (std::size_t i = 0; i < text.size(); i += 7) {
        writer.write(std::string_view(text).substr(i, 7));
    }
    const Bytes blob = writer.finish();
    // A gzip blob lacks the zip signature, so unpackBlob takes the gzip path and reports zip as
    // false.
    EXPECT_FALSE(looksLikeZip(blob));
    const UnpackedBlob out = unpackBlob(blob);
    EXPECT_EQ(out.document, text);
    EXPECT_FALSE(out.zip);
    // The one-shot gzipText output reads back the same as the streamed one.
    EXPECT_EQ(unpackBlob(gzipText(text)).document, text);
}

TEST(SnapshotBlob, ZipFormsAreReadByTheirSignature) {
    const std::string content = "receipt bytes";
    const std::string hash = sha256Hex(content);
    // The attachment is named by its SHA-256 hex; the refused "attachments/not-a-hash" name in a
    // later test shows the name must be such a hash.
    const Bytes blob = zipBlob("{\"format\":\"zorvik\"}", {{hash, content}});
    ASSERT_TRUE(looksLikeZip(blob));
    const UnpackedBlob out = unpackBlob(blob);
    EXPECT_TRUE(out.zip);
    EXPECT_EQ(out.document, "{\"format\":\"zorvik\"}");
    ASSERT_EQ(out.attachments.size(), 1u);
    EXPECT_EQ(out.attachments[0].first, hash);
    EXPECT_EQ(out.attachments[0].second, content);

    // The older document name alone is accepted; the directory entry is no attachment.
    const UnpackedBlob legacy =
        unpackBlob(rawZip({{"data.zorvik.json", "{}"}, {"attachments/", ""}}));
    EXPECT_EQ(legacy.document, "{}");
    EXPECT_TRUE(legacy.attachments.empty());

    try {
        unpackBlob(rawZip({{"other.json", "{}"}}));
        FAIL() << "a zip without a document was read";
    } catch (const SnapshotBlobError& e) {
        EXPECT_STREQ(e.what(), "Snapshot zip без data.json");
    }
}

TEST(SnapshotBlob, UndecodableBlobsFailWithTheDecodersReason) {
    // Plain text, a gzip stream cut after 12 bytes, and an empty string must all throw the blob
    // error.
    for (const std::string& blob :
         {std::string("not a blob at all"), gzipText("{}").substr(0, 12), std::string()}) {
        EXPECT_THROW(unpackBlob(blob), SnapshotBlobError) << blob.size();
    }
    // The four-byte zip signature followed by seven garbage bytes goes down the zip path and must
    // fail there as well.
    EXPECT_THROW(unpackBlob(std::string("PK\x03\x04garbage", 11)), SnapshotBlobError);
}

TEST(SnapshotBlob, InflationPastTheLimitsIsRefused) {
    // The output size is 8 MiB, and every cap and floor below is compared against it.
    const std::string zeros(8 * 1024 * 1024, '0');  // compresses about a thousandfold
    const Bytes gz = gzipText(zeros);
    const Bytes zipped = zipBlob(zeros, {});
    struct Case {
        const char* what;
        // Read against the cases, the three numbers act as the absolute cap, the floor below which
        // no ratio is checked, and the largest allowed ratio.
        UnpackLimits limits;
        bool refused;
    };
    // An 8 MiB output under a 16 MiB floor passes at any ratio. Above a 1 MiB floor, a ratio of
    // about 1000:1 exceeds 50 and is refused, but it fits within 100000. A 4 MiB cap refuses 8 MiB
    // whatever the ratio.
    const std::vector<Case> cases{
        {"below the floor any ratio passes", {64 << 20, 16 << 20, 50}, false},
        {"above the floor the ratio holds", {64 << 20, 1 << 20, 50}, true},
        {"a generous ratio lets it through", {64 << 20, 1 << 20, 100000}, false},
        {"the absolute cap holds whatever the ratio", {4 << 20, 16 << 20, 100000}, true},
    };
    for (const auto& c : cases) {
        // Both encodings must obey the same limits.
        for (const Bytes* blob : {&gz, &zipped}) {
            if (c.refused) {
                try {
                    unpackBlob(*blob, c.limits);
                    ADD_FAILURE() << c.what;
                } catch (const SnapshotBlobError& e) {
                    EXPECT_THAT(e.what(), HasSubstr("после распаковки он больше")) << c.what;
                }
            } else {
                EXPECT_EQ(unpackBlob(*blob, c.limits).document.size(), zeros.size()) << c.what;
            }
        }
    }
}

TEST(SnapshotBlob, ZipEntryNamesThatLeaveTheFolderAreRefused) {
    // Each name either escapes the folder or does not name an attachment hash: parent steps,
    // absolute paths, backslash separators, a drive letter, and a non-hash under attachments.
    for (const std::string name :
         {"../evil", "/etc/passwd", "attachments\\..\\x", "attachments/../../x",
          "attachments/not-a-hash", "C:/x", "a/../../b"}) {
        try {
            unpackBlob(rawZip({{"data.json", "{}"}, {name, "x"}}));
            ADD_FAILURE() << name;
        } catch (const SnapshotBlobError& e) {
            // The message must quote the offending name.
            EXPECT_THAT(e.what(), HasSubstr("недопустимое имя файла: " + name));
        }
    }
}

}  // namespace
}  // namespace zorvik::dataformat
