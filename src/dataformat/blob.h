// The two encodings of a snapshot blob — gzip of the document alone, or a zip holding the
// document and attachment contents — and their bounded unpacking: a blob from outside
// (a backup file, a download) may be crafted to inflate without end or to name paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace zorvik::dataformat {

// A blob that cannot be decoded, is not a snapshot, or would unpack past the limits.
ZORVIK_DEFINE_ERROR(SnapshotBlobError, Error);

// Blobs and documents are byte strings; std::string keeps them without a copy per call.
using Bytes = std::string;

// How far a blob may unpack. The ratio rule lets a small blob of a very regular document
// inflate freely below the floor; above it the output must stay within `ratio` × the
// blob, and never beyond `maxDocumentBytes`.
struct UnpackLimits {
    std::int64_t maxDocumentBytes = 2LL * 1024 * 1024 * 1024;
    std::int64_t ratioFloorBytes = 1LL * 1024 * 1024 * 1024;
    std::int64_t ratio = 50;
};

inline constexpr std::string_view kZipDocumentEntry = "data.json";
inline constexpr std::string_view kZipLegacyDocumentEntry = "data.zorvik.json";
inline constexpr std::string_view kZipAttachmentPrefix = "attachments/";

struct UnpackedBlob {
    Bytes document;  // the JSON text
    // (lower-case SHA-256 hex, content) of each packed attachment.
    std::vector<std::pair<std::string, Bytes>> attachments;
    bool zip = false;
};

// At least 4 bytes beginning with the zip local-header signature.
bool looksLikeZip(std::string_view blob);

// A gzip writer that takes the document piece by piece, so that a large book never
// exists twice in memory (as text and as blob).
class GzipWriter {
  public:
    explicit GzipWriter(int level = 6);
    ~GzipWriter();
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    void write(std::string_view text);
    // Ends the stream and hands over the blob; the writer is spent afterwards.
    Bytes finish();
    std::int64_t bytesIn() const { return bytesIn_; }

  private:
    void pump(int flush);
    struct State;
    State* state_;
    Bytes out_;
    std::int64_t bytesIn_ = 0;
    bool finished_ = false;
};

Bytes gzipText(std::string_view text, int level = 6);

// The zip form: "data.json" plus one "attachments/{sha256}" entry per content, deflate 6.
Bytes zipBlob(std::string_view document,
              const std::vector<std::pair<std::string, Bytes>>& attachments);

// Unpacks either form within `limits`. Fails with the decoder's reason, with "Snapshot zip
// без data.json" when a zip has no document, and refuses zip entries whose names could
// leave a folder ("..", an absolute path, a backslash) or attachment names that are not a
// SHA-256.
UnpackedBlob unpackBlob(std::string_view blob, const UnpackLimits& limits = {});

}  // namespace zorvik::dataformat
