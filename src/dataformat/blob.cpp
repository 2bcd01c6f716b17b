/*
 * Packs and unpacks snapshot blobs in two forms: a gzip stream holding only the document, and a
 * zip archive holding the document entry plus one entry per attachment named by its SHA-256 hex.
 * unpackBlob picks the form from the zip signature. Both readers check the growing output against
 * UnpackLimits chunk by chunk, so an oversized or over-compressed blob is stopped while it
 * expands. GzipWriter streams text through deflate into a buffer it owns and hands over on finish;
 * zipBlob builds an archive in memory with libzip. Zip entry names are screened for paths that
 * would leave their folder before any entry is read.
 */
#include "dataformat/blob.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "ledger/attachment_store.h"

namespace zorvik::dataformat {
namespace {

// The buffer size for each inflate, deflate and zip_fread step, and so the granularity of the
// growth checks.
constexpr std::size_t kChunk = 64 * 1024;

// Rounds up to whole megabytes for the message: 1 byte gives 1, 1048577 bytes give 2.
std::string megabytes(std::int64_t bytes) {
    return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

// Checked while bytes come out, so a bomb is stopped at the limit, not after it.
void checkGrowth(std::int64_t out, std::int64_t in, const UnpackLimits& limits) {
    // The ratio rule applies only above ratioFloorBytes, so small documents are never rejected for
    // a high ratio; the size cap always applies. The message reports the smaller of the cap and
    // the size the ratio allows.
    const bool overRatio = out > limits.ratioFloorBytes && out > limits.ratio * in;
    if (out > limits.maxDocumentBytes || overRatio) {
        const std::int64_t allowed =
            std::min(limits.maxDocumentBytes, std::max(limits.ratioFloorBytes, limits.ratio * in));
        throw SnapshotBlobError("Snapshot не распакован: после распаковки он больше " +
                                megabytes(allowed) +
                                " МБ — файл повреждён или это не бэкап zorvik");
    }
}

Bytes gunzipBounded(std::string_view blob, const UnpackLimits& limits) {
    z_stream zs{};
    // 15 + 16 asks zlib for a 32 KB window with a gzip header, so raw deflate or zlib-wrapped data
    // is rejected.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) {
        throw SnapshotBlobError("Snapshot не распакован: zlib не запустился");
    }
    // inflateEnd runs on every exit, including the throws below.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
    // zlib's input pointer is non-const; inflate only reads through it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blob.data()));
    zs.avail_in = static_cast<uInt>(blob.size());
    Bytes out;
    char buf[kChunk];
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // zlib's own message is used when it gives one. Z_BUF_ERROR without a message means
            // the input ended mid-stream; otherwise the numeric code is reported.
            const std::string reason = zs.msg ? zs.msg : (rc == Z_BUF_ERROR ? "обрыв данных" : "");
            throw SnapshotBlobError(
                "Snapshot не распакован (gzip): " +
                (reason.empty() ? std::string("код ") + std::to_string(rc) : reason));
        }
        const std::size_t got = sizeof buf - zs.avail_out;
        // The check runs before appending, against the compressed size of the whole blob.
        checkGrowth(static_cast<std::int64_t>(out.size() + got),
                    static_cast<std::int64_t>(blob.size()), limits);
        out.append(buf, got);
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0) {
                break;
            }
            // Another gzip member follows (concatenated files are valid gzip).
            inflateReset(&zs);
            continue;
        }
        // No input is left and no output was produced: the data stopped before the stream's end
        // marker.
        if (zs.avail_in == 0 && got == 0) {
            throw SnapshotBlobError("Snapshot не распакован (gzip): обрыв данных");
        }
    }
    return out;
}

// A name that would be a path outside the folder it is unpacked into.
bool unsafeEntryName(std::string_view name) {
    // Rejects empty names, absolute paths, any backslash, and a second character of ':' as in
    // "C:".
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        (name.size() >= 2 && name[1] == ':')) {
        return true;
    }
    std::size_t start = 0;
    // Splits on '/' and rejects any ".." segment; the <= also visits the last segment. For example
    // "a/../b" fails while "a/..b" passes.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        if (name.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

struct ZipCloser {
    // zip_discard closes the archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Copies the text out before the error is freed.
std::string zipErrorText(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

UnpackedBlob unzipBounded(std::string_view blob, const UnpackLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0, libzip does not free the blob; the blob only has to outlive this call.
    zip_source_t* source = zip_source_buffer_create(blob.data(), blob.size(), 0, &error);
    if (source == nullptr) {
        throw SnapshotBlobError("Snapshot zip не открыт: " + zipErrorText(&error));
    }
    zip_t* raw = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (raw == nullptr) {
        // After a failed open the source is still the caller's to free; after a successful one the
        // archive owns it.
        zip_source_free(source);
        throw SnapshotBlobError("Snapshot zip не открыт: " + zipErrorText(&error));
    }
    zip_error_fini(&error);
    std::unique_ptr<zip_t, ZipCloser> archive(raw);

    const zip_int64_t count = zip_get_num_entries(raw, 0);
    std::int64_t declared = 0;
    std::optional<zip_uint64_t> documentIndex;
    bool documentIsPrimary = false;
    std::vector<std::pair<zip_uint64_t, std::string>> attachmentEntries;
    // The first pass reads only metadata. It picks the document entry, collects attachment entries
    // and sums their declared sizes against the limits before anything is inflated.
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(raw, static_cast<zip_uint64_t>(i), 0, &st) != 0 || st.name == nullptr) {
            throw SnapshotBlobError("Snapshot zip повреждён: " + std::string(zip_strerror(raw)));
        }
        const std::string_view name(st.name);
        if (unsafeEntryName(name)) {
            throw SnapshotBlobError("Snapshot zip содержит недопустимое имя файла: " +
                                    std::string(name));
        }
        // The current document name wins over the legacy one whichever comes first; when a name
        // repeats, the last index is kept.
        if (name == kZipDocumentEntry) {
            documentIndex = static_cast<zip_uint64_t>(i);
            documentIsPrimary = true;
        } else if (name == kZipLegacyDocumentEntry && !documentIsPrimary) {
            documentIndex = static_cast<zip_uint64_t>(i);
        } else if (name.substr(0, kZipAttachmentPrefix.size()) == kZipAttachmentPrefix &&
                   name.size() > kZipAttachmentPrefix.size()) {
            const std::string hash(name.substr(kZipAttachmentPrefix.size()));
            if (!ledger::isSha256Hex(hash)) {
                throw SnapshotBlobError("Snapshot zip содержит недопустимое имя файла: " +
                                        std::string(name));
            }
            attachmentEntries.emplace_back(static_cast<zip_uint64_t>(i), hash);
        } else {
            continue;  // not ours: never read
        }
        // A declared size may be absent, so the bytes actually read are counted again in
        // readEntry.
        if ((st.valid & ZIP_STAT_SIZE) != 0) {
            declared += static_cast<std::int64_t>(st.size);
            checkGrowth(declared, static_cast<std::int64_t>(blob.size()), limits);
        }
    }
    if (!documentIndex) {
        throw SnapshotBlobError("Snapshot zip без " + std::string(kZipDocumentEntry));
    }

    // One running total across all entries, so the limits apply to the document and its
    // attachments together.
    std::int64_t total = 0;
    auto readEntry = [&](zip_uint64_t index) {
        zip_file_t* file = zip_fopen_index(raw, index, 0);
        if (file == nullptr) {
            throw SnapshotBlobError("Snapshot zip повреждён: " + std::string(zip_strerror(raw)));
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
        Bytes content;
        char buf[kChunk];
        for (;;) {
            const zip_int64_t got = zip_fread(file, buf, sizeof buf);
            if (got < 0) {
                throw SnapshotBlobError("Snapshot zip повреждён: " +
                                        std::string(zip_file_strerror(file)));
            }
            if (got == 0) {
                break;
            }
            total += got;
            checkGrowth(total, static_cast<std::int64_t>(blob.size()), limits);
            content.append(buf, static_cast<std::size_t>(got));
        }
        return content;
    };

    UnpackedBlob result;
    result.zip = true;
    result.document = readEntry(*documentIndex);
    // Attachments are read in archive order, each paired with its hash.
    for (const auto& [index, hash] : attachmentEntries) {
        result.attachments.emplace_back(hash, readEntry(index));
    }
    return result;
}

}  // namespace

// Checks for the zip local-file-header signature at offset 0; anything else is treated as gzip.
bool looksLikeZip(std::string_view blob) {
    return blob.size() >= 4 && blob[0] == 'P' && blob[1] == 'K' && blob[2] == '\x03' &&
           blob[3] == '\x04';
}

struct GzipWriter::State {
    z_stream zs{};
};

// Uses the same gzip window as the reader (15 + 16) with memory level 8. A failed init frees State
// here because the destructor will not run.
GzipWriter::GzipWriter(int level) : state_(new State) {
    if (deflateInit2(&state_->zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete state_;
        throw SnapshotBlobError("gzip не запустился");
    }
}

GzipWriter::~GzipWriter() {
    deflateEnd(&state_->zs);
    delete state_;
}

// Each deflate call gets a fresh chunk appended to out_, which is then trimmed back to what was
// written. Without Z_FINISH the loop ends once deflate leaves room in the chunk, so all input has
// been taken; with Z_FINISH it runs until the stream end is written.
void GzipWriter::pump(int flush) {
    auto& zs = state_->zs;
    for (;;) {
        const std::size_t before = out_.size();
        out_.resize(before + kChunk);
        zs.next_out = reinterpret_cast<Bytef*>(out_.data() + before);
        zs.avail_out = kChunk;
        const int rc = deflate(&zs, flush);
        out_.resize(before + kChunk - zs.avail_out);
        if (rc == Z_STREAM_ERROR) {
            throw SnapshotBlobError("gzip: ошибка сжатия");
        }
        if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_out != 0) {
            return;
        }
    }
}

void GzipWriter::write(std::string_view text) {
    auto& zs = state_->zs;
    // Counts uncompressed input across all calls.
    bytesIn_ += static_cast<std::int64_t>(text.size());
    while (!text.empty()) {
        // zlib counts in uInt: feed very large pieces in slices.
        const std::size_t slice = std::min<std::size_t>(text.size(), 1u << 30);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        zs.avail_in = static_cast<uInt>(slice);
        pump(Z_NO_FLUSH);
        text.remove_prefix(slice);
    }
}

Bytes GzipWriter::finish() {
    // A second call does not finish the stream again.
    if (!finished_) {
        state_->zs.next_in = nullptr;
        state_->zs.avail_in = 0;
        pump(Z_FINISH);
        finished_ = true;
    }
    out_.shrink_to_fit();
    return std::move(out_);
}

Bytes gzipText(std::string_view text, int level) {
    GzipWriter writer(level);
    writer.write(text);
    return writer.finish();
}

Bytes zipBlob(std::string_view document,
              const std::vector<std::pair<std::string, Bytes>>& attachments) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty in-memory source receives the archive; ZIP_TRUNCATE starts a new archive in it.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) {
        throw SnapshotBlobError("zip: " + zipErrorText(&error));
    }
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(target);
        throw SnapshotBlobError("zip: " + zipErrorText(&error));
    }
    zip_error_fini(&error);
    // The extra reference keeps target alive past zip_close, so its bytes can be read back; the
    // final zip_source_free drops it.
    zip_source_keep(target);
    auto add = [&](const std::string& name, std::string_view content) {
        // With freep 0 the content is not copied, so it must stay valid until zip_close. The
        // caller's document and attachments are held for the whole call.
        zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index =
            s == nullptr ? -1 : zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            if (s != nullptr) {
                zip_source_free(s);
            }
            const std::string reason = zip_strerror(archive);
            zip_discard(archive);
            zip_source_free(target);
            throw SnapshotBlobError("zip: " + reason);
        }
        // Each entry is deflated at level 6.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    };
    // The document goes first, then each attachment under prefix plus hash: the names unzipBounded
    // looks for.
    add(std::string(kZipDocumentEntry), document);
    for (const auto& [hash, content] : attachments) {
        add(std::string(kZipAttachmentPrefix) + hash, content);
    }
    // The archive is written into target only at zip_close. On failure the reason is copied before
    // the archive is discarded and target released.
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(target);
        throw SnapshotBlobError("zip: " + reason);
    }
    Bytes out;
    // Reads the finished archive back: the size comes from seeking to the end, then one read fills
    // the buffer. If the source cannot be opened, the result stays empty.
    if (zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        out.resize(static_cast<std::size_t>(std::max<zip_int64_t>(size, 0)));
        const zip_int64_t got = zip_source_read(target, out.data(), out.size());
        out.resize(static_cast<std::size_t>(std::max<zip_int64_t>(got, 0)));
        zip_source_close(target);
    }
    zip_source_free(target);
    return out;
}

UnpackedBlob unpackBlob(std::string_view blob, const UnpackLimits& limits) {
    // Zip is chosen by signature, otherwise gzip. A gzip blob yields only the document, with no
    // attachments, and zip is not set here.
    if (looksLikeZip(blob)) {
        return unzipBounded(blob, limits);
    }
    UnpackedBlob result;
    result.document = gunzipBounded(blob, limits);
    return result;
}

}  // namespace zorvik::dataformat
