/*
 * Streams one book's snapshot document as compact JSON into a DocumentSink and derives its blob
 * and content hash from that stream. writeBookSnapshot writes a head object (format fields, the
 * export stamp through `stamp`, exported_by and scope), then each array of snapshotArrays() read
 * by rowid pages. The sinks decide where text goes: a string, a gzip writer, a SHA-256 digest, or
 * two of them at once through TeeSink. serializeBookSnapshot tees the text into the hash and into
 * either gzip or a string, and picks gzip or zip by whether any attachment file was read.
 * documentContentHash recomputes the stamp-free hash from a finished text.
 */
#include "dataformat/snapshot_document.h"

#include <openssl/evp.h>

#include <memory>

#include "base/build_info.h"
#include "base/hash.h"
#include "dataformat/snapshot_tables.h"
#include "ledger/book.h"
#include "ledger/recurrence.h"

namespace zorvik::dataformat {
namespace {

using host::SqlValue;

// Rows fetched per statement: enough to keep the bridge busy, few enough that a large
// table is never in memory as a whole.
constexpr int kPageRows = 2000;

// Keeps the whole document in memory. `stamp` is not overridden, so the default forwards the
// export stamp into `out` and the text stays complete.
class StringSink : public DocumentSink {
  public:
    void text(std::string_view piece) override { out.append(piece); }
    std::string out;
};

// Feeds the document into an OpenSSL SHA-256 context as it arrives. Its empty `stamp` drops the
// export time, so two exports of an unchanged book give the same digest.
class Sha256Sink : public DocumentSink {
  public:
    Sha256Sink() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr);
    }
    void text(std::string_view piece) override {
        EVP_DigestUpdate(ctx_.get(), piece.data(), piece.size());
    }
    void stamp(std::string_view) override {}
    // Finalises the context. OpenSSL reports the real digest length (32 bytes for SHA-256), which
    // trims the EVP_MAX_MD_SIZE buffer before hex encoding.
    std::string hex() {
        std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
        unsigned int size = 0;
        EVP_DigestFinal_ex(ctx_.get(), digest.data(), &size);
        digest.resize(size);
        return toHex(digest);
    }

  private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// Inherits the default `stamp`, so the gzip blob does hold the export time. The owner must call
// writer.finish() after the document is complete.
class GzipSink : public DocumentSink {
  public:
    void text(std::string_view piece) override { writer.write(piece); }
    GzipWriter writer;
};

// Forwards `text` and `stamp` separately, so each of the two sinks applies its own stamp rule, for
// example gzip keeping it and the hash dropping it.
class TeeSink : public DocumentSink {
  public:
    TeeSink(DocumentSink& a, DocumentSink& b) : a_(a), b_(b) {}
    void text(std::string_view piece) override {
        a_.text(piece);
        b_.text(piece);
    }
    void stamp(std::string_view piece) override {
        a_.stamp(piece);
        b_.stamp(piece);
    }

  private:
    DocumentSink& a_;
    DocumentSink& b_;
};

// Indent -1 writes no whitespace, and ensure_ascii false keeps UTF-8 as it is. With `replace`,
// invalid UTF-8 is replaced by U+FFFD instead of throwing.
std::string dumpCompact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Column 0 is always r.rowid, the paging cursor. Field i comes at column i+1, either as its own
// SQL expression or as the quoted column of alias r, and recordOf reads it by that offset.
std::string selectList(const SnapshotArray& array) {
    std::string sql = "r.rowid";
    for (const auto& field : array.fields) {
        sql += ", ";
        sql += field.sql.empty() ? "r." + db::quoteIdent(field.key) : std::string(field.sql);
    }
    return sql;
}

// Splits a comma list and drops empty pieces. "a,,b," gives ["a","b"] and "" gives []. The `<=`
// lets the last piece, whose end is the string's size, still be taken.
Json idArray(const std::string& list) {
    Json out = Json::array();
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (end > start) {
            out.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

// A NULL column is omitted unless the field is Presence::Always, which writes null. JsonValue
// fields go on to the parse step even when NULL, so their fallback can apply.
Json recordOf(const SnapshotArray& array, const host::SqlValues& row) {
    Json record = Json::object();
    for (std::size_t i = 0; i < array.fields.size(); ++i) {
        const SnapshotField& field = array.fields[i];
        const SqlValue& v = row[i + 1];
        const std::string key(field.key);
        if (host::isNull(v) && field.kind != FieldKind::JsonValue) {
            if (field.presence == Presence::Always) {
                record[key] = nullptr;
            }
            continue;
        }
        switch (field.kind) {
            case FieldKind::Text:
                record[key] = host::asText(v);
                break;
            case FieldKind::Int:
                record[key] = host::asInt(v);
                break;
            // A REAL column may hold an integer value, so it is converted explicitly. A stored 5
            // is written as the number 5.0.
            case FieldKind::Real:
                record[key] = std::holds_alternative<std::int64_t>(v)
                                  ? static_cast<double>(std::get<std::int64_t>(v))
                                  : host::asReal(v);
                break;
            case FieldKind::Time:
                record[key] = ledger::formatIsoInstant(host::asInt(v));
                break;
            // With Presence::IfTrue a false value is left out of the record. Other presences write
            // both true and false.
            case FieldKind::Bool: {
                const bool on = host::asInt(v) != 0;
                if (on || field.presence != Presence::IfTrue) {
                    record[key] = on;
                }
                break;
            }
            case FieldKind::JsonValue: {
                // NULL becomes an empty string, which fails the non-throwing parse. Unparseable
                // text then takes the parsed fallback, or the key is omitted when there is none.
                // The fallback is parsed with exceptions on.
                Json parsed =
                    Json::parse(host::isNull(v) ? std::string() : host::asText(v), nullptr, false);
                if (parsed.is_discarded()) {
                    if (field.jsonFallback.empty()) {
                        break;
                    }
                    parsed = Json::parse(field.jsonFallback);
                }
                record[key] = std::move(parsed);
                break;
            }
            case FieldKind::IdList:
                record[key] = idArray(host::asText(v));
                break;
        }
    }
    return record;
}

// One array: `"name":[{…},{…}]`, read a page at a time in rowid order.
std::int64_t writeArray(const db::Db& db, const SnapshotArray& array, const std::string& bookId,
                        DocumentSink& sink) {
    // Keyset paging: NOT INDEXED makes SQLite scan by rowid, and each page resumes after the last
    // rowid seen. `array.where` must use exactly `bookParams` placeholders, all bound to the book
    // id, before the cursor placeholder.
    const std::string sql = "SELECT " + selectList(array) + " FROM " + db::quoteIdent(array.table) +
                            " AS r NOT INDEXED WHERE (" + std::string(array.where) +
                            ") AND r.rowid > ? ORDER BY r.rowid LIMIT " + std::to_string(kPageRows);
    // The leading comma works only because the head object was left open before any array is
    // written.
    sink.text(",\"");
    sink.text(array.name);
    sink.text("\":[");
    std::int64_t count = 0;
    // Starting from the smallest int64 makes the first page begin at the table's lowest rowid.
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        host::SqlValues params(static_cast<std::size_t>(array.bookParams), bookId);
        params.emplace_back(after);
        const host::ResultSet rs = db.all(sql, params);
        for (const auto& row : rs.rows) {
            if (count > 0) {
                sink.text(",");
            }
            sink.text(dumpCompact(recordOf(array, row)));
            ++count;
        }
        // A short page ends the loop. A table of exactly 4000 matching rows takes pages of 2000,
        // 2000 and 0 rows.
        if (rs.rows.size() < static_cast<std::size_t>(kPageRows)) {
            break;
        }
        after = host::asInt(rs.rows.back()[0]);
    }
    sink.text("]");
    return count;
}

// Counts what passes through, for the stats.
class CountingSink : public DocumentSink {
  public:
    explicit CountingSink(DocumentSink& inner) : inner_(inner) {}
    void text(std::string_view piece) override {
        bytes += static_cast<std::int64_t>(piece.size());
        inner_.text(piece);
    }
    void stamp(std::string_view piece) override {
        // The stamp is counted too, so jsonBytes is the length of the full document including the
        // export time.
        bytes += static_cast<std::int64_t>(piece.size());
        inner_.stamp(piece);
    }
    std::int64_t bytes = 0;

  private:
    DocumentSink& inner_;
};

}  // namespace

// The desktop meta has no device name hint, so the exported_by object gets no device_name_hint
// key.
SnapshotMeta desktopSnapshotMeta(const std::string& deviceId) {
    return SnapshotMeta{deviceId, "zorvik Desktop", build::kVersion, std::nullopt};
}

SnapshotStats writeBookSnapshot(const db::Db& db, const std::string& bookId,
                                const SnapshotMeta& meta, std::int64_t now, DocumentSink& out) {
    // Only a live book (deleted_at NULL) can be exported. A soft-deleted one is reported as not
    // found.
    if (!db.get("SELECT 1 FROM book WHERE id = ? AND deleted_at IS NULL", {bookId})) {
        throw ledger::BookNotFoundError("Книга " + bookId + " не найдена в локальной БД");
    }
    CountingSink sink(out);
    Json head = Json::object();
    head["format"] = kFormatName;
    head["format_version"] = kFormatVersion;
    head["format_url"] = kFormatUrl;
    std::string headText = dumpCompact(head);
    // The brace removed here is written back by the final sink.text("}") once every array is in.
    headText.pop_back();  // the object goes on
    sink.text(headText);
    sink.text(",\"exported_at\":");
    sink.stamp(dumpCompact(Json(ledger::formatIsoInstant(now))));

    // An empty app name or version falls back to "zorvik" or "0.0.0" in the document.
    Json by = Json::object();
    by["app_name"] = meta.appName.empty() ? "zorvik" : meta.appName;
    by["app_version"] = meta.appVersion.empty() ? "0.0.0" : meta.appVersion;
    by["device_id"] = meta.deviceId;
    if (meta.deviceNameHint) {
        by["device_name_hint"] = *meta.deviceNameHint;
    }
    Json scope = Json::object();
    scope["books"] = Json::array({bookId});
    scope["include_attachments"] = false;
    scope["include_archived"] = true;
    sink.text(",\"exported_by\":" + dumpCompact(by) + ",\"scope\":" + dumpCompact(scope));

    SnapshotStats stats;
    // Arrays are written in snapshotArrays() order, and each record count is stored under the
    // array's name.
    for (const auto& array : snapshotArrays()) {
        stats.counts[std::string(array.name)] = writeArray(db, array, bookId, sink);
    }
    sink.text("}");
    stats.jsonBytes = sink.bytes;
    return stats;
}

// Holds the whole text, parses it into a tree with a throwing parse, and then keeps the text as
// well.
BuiltSnapshot buildBookSnapshot(const db::Db& db, const std::string& bookId,
                                const SnapshotMeta& meta) {
    StringSink sink;
    BuiltSnapshot built;
    built.stats = writeBookSnapshot(db, bookId, meta, db.now(), sink);
    built.snapshot = Json::parse(sink.out);
    built.snapshotJson = std::move(sink.out);
    return built;
}

// The hash sink sees the same stream as the blob sink in both branches, so contentHash does not
// depend on the blob form.
SerializedSnapshot serializeBookSnapshot(const db::Db& db, const std::string& bookId,
                                         const SnapshotMeta& meta,
                                         const ledger::AttachmentStore* attachmentStore) {
    SerializedSnapshot result;
    Sha256Sink hash;
    if (attachmentStore == nullptr) {
        GzipSink gzip;
        TeeSink tee(gzip, hash);
        result.stats = writeBookSnapshot(db, bookId, meta, db.now(), tee);
        // The gzip branch never holds the document text; the blob is complete only after finish().
        result.blob = gzip.writer.finish();
    } else {
        // zipBlob takes the whole document, so the zip branch buffers the text in a StringSink.
        StringSink text;
        TeeSink tee(text, hash);
        result.stats = writeBookSnapshot(db, bookId, meta, db.now(), tee);
        std::vector<std::pair<std::string, Bytes>> files;
        // DISTINCT packs a file shared by several transactions once. Only live attachments of live
        // transactions in this book are taken.
        const auto hashes = db.all(
            "SELECT DISTINCT a.sha256 FROM attachment a JOIN \"transaction\" t ON t.id = "
            "a.transaction_id WHERE t.book_id = ? AND t.deleted_at IS NULL AND a.deleted_at IS "
            "NULL",
            {bookId});
        for (const auto& row : hashes.rows) {
            const std::string& sha = host::asText(row[0]);
            // Names that are not SHA-256 hex and absent files are skipped, so attachmentsPacked
            // counts only files actually read.
            if (!ledger::isSha256Hex(sha) ||
                !ledger::attachmentFileExists(*attachmentStore, bookId, sha)) {
                continue;  // missing files are skipped, not fatal
            }
            files.emplace_back(sha, ledger::readAttachmentFile(*attachmentStore, bookId, sha));
            result.attachmentBytesPacked += static_cast<std::int64_t>(files.back().second.size());
        }
        result.attachmentsPacked = static_cast<std::int64_t>(files.size());
        // When no file was read, the result is the same plain gzip form as without a store.
        result.blob = files.empty() ? gzipText(text.out) : zipBlob(text.out, files);
    }
    result.compressedBytes = static_cast<std::int64_t>(result.blob.size());
    result.contentHash = hash.hex();
    return result;
}

// Drops the first `"exported_at":` value, quotes included, to match what Sha256Sink saw. It
// received `,"exported_at":` as text and the quoted stamp through `stamp`. A text without the key,
// or without a closing quote, is hashed whole.
std::string documentContentHash(std::string_view text) {
    static constexpr std::string_view kKey = "\"exported_at\":\"";
    const std::size_t at = text.find(kKey);
    if (at == std::string_view::npos) {
        return sha256Hex(text);
    }
    // kKey ends with the opening quote, so minus one points at it. The hash covers everything
    // before this quote and everything after the closing one.
    const std::size_t valueStart = at + kKey.size() - 1;  // the opening quote
    const std::size_t valueEnd = text.find('"', valueStart + 1);
    if (valueEnd == std::string_view::npos) {
        return sha256Hex(text);
    }
    Sha256Sink hash;
    hash.text(text.substr(0, valueStart));
    hash.text(text.substr(valueEnd + 1));
    return hash.hex();
}

}  // namespace zorvik::dataformat
