// Files attached to operations, kept outside the database and addressed by content:
// `attachments/{bookId}/{sha256}` under the local data directory, plus the scratch
// folder of copies opened for viewing; the MIME, kind, name and size rules around them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace zorvik::ledger {

// "Файл вложения отсутствует локально (sha={first 12})."
ZORVIK_DEFINE_ERROR(AttachmentFileMissingError, Error);
// A sha256 or book id that cannot name a file of the store (it may have come by sync).
ZORVIK_DEFINE_ERROR(InvalidAttachmentAddressError, Error);
// "Суммарный размер вложений превышает 25 МБ — выберите меньше файлов."
ZORVIK_DEFINE_ERROR(AttachmentsTooLargeError, Error);
// Reading, writing or copying a file of the store failed.
ZORVIK_DEFINE_ERROR(AttachmentStoreError, Error);

// The most one operation may carry, all its files together.
inline constexpr std::int64_t kMaxAttachmentsTotalBytes = 25LL * 1024 * 1024;
inline constexpr std::string_view kAttachmentsFolder = "attachments";
inline constexpr std::string_view kPreviewFolder = "__preview__";
inline constexpr std::size_t kPreviewNameMaxChars = 200;
inline constexpr std::string_view kAttachmentLocalNote =
    "Файл сохраняется только на этом устройстве.";
inline constexpr std::string_view kAttachmentMissingText = "нет на этом устройстве";

// Exactly 64 lower-case hexadecimal digits: the only form used in a path.
bool isSha256Hex(std::string_view text);
// Letters, digits, "-" and "_", not starting with "_" (so never the preview folder).
bool isSafeBookFolderName(std::string_view bookId);

// "image/jpeg", "image/png", "image/webp", "image/heic", "image/gif", "application/pdf"
// by the file name's extension (any case); "application/octet-stream" otherwise.
std::string mimeTypeForFileName(std::string_view fileName);
// "image" for image/…, "pdf" for application/pdf, else "other".
std::string attachmentKindForMime(std::string_view mimeType);
// "pdf", "jpg", "png", "webp", "heic", "gif"; empty for other types.
std::string extensionForMime(std::string_view mimeType);
// The name as picked, else the first 12 digits of the hash plus "." and the MIME's
// extension (no dot for other types).
std::string attachmentDisplayName(const std::optional<std::string>& originalFilename,
                                  std::string_view sha256, std::string_view mimeType);
// "{n} Б" below 1024, "{n} КБ" below 1 MiB, else "{n,n} МБ" below 10 and "{n} МБ" from 10.
std::string attachmentSizeText(std::int64_t bytes);
// The name a preview copy gets: characters that separate paths, mark drives or are
// wildcards become "_", control characters too, names of devices are prefixed with "_",
// trailing dots and spaces go, at most 200 characters; an empty or dot-only result
// falls back to the hash-based name.
std::string sanitizePreviewFileName(std::string_view name, std::string_view sha256,
                                    std::string_view mimeType);

// Refuses the addition when the operation's present (and pending) files and the new
// ones together exceed 25 MiB.
void checkAttachmentsTotalSize(std::int64_t presentBytes,
                               const std::vector<std::int64_t>& newSizes);

struct StoredAttachmentFile {
    std::string sha256;
    std::int64_t byteSize = 0;
    std::string storageUri;  // "local:{sha256}"
};

// The store's folder (`{localData}/attachments`).
struct AttachmentStore {
    std::filesystem::path root;

    static AttachmentStore underLocalData(const std::filesystem::path& localData);
    // Under the process's local data directory.
    static AttachmentStore forProcess();

    // The file of a hash in a book; InvalidAttachmentAddressError unless both are safe.
    std::filesystem::path filePath(std::string_view bookId, std::string_view sha256) const;
    std::filesystem::path previewDir() const { return root / kPreviewFolder; }
};

// Hashes the bytes and writes them under the hash unless the book already holds them
// (through a temporary file renamed into place, so a reader never sees half a file).
StoredAttachmentFile putAttachmentFile(const AttachmentStore& store, std::string_view bookId,
                                       std::string_view bytes);
bool attachmentFileExists(const AttachmentStore& store, std::string_view bookId,
                          std::string_view sha256);
// AttachmentFileMissingError when absent.
std::string readAttachmentFile(const AttachmentStore& store, std::string_view bookId,
                               std::string_view sha256);
// True when a file was removed.
bool deleteAttachmentFile(const AttachmentStore& store, std::string_view bookId,
                          std::string_view sha256);
// Copies the stored file into the preview folder under its sanitised name and returns
// the copy's path, for the host's open-path command.
std::filesystem::path openAttachmentPreview(const AttachmentStore& store, std::string_view bookId,
                                            std::string_view sha256,
                                            const std::optional<std::string>& originalFilename,
                                            std::string_view mimeType);

// Why a file operation failed (an errno value), in the user's words.
std::string fileErrorReason(int error);
// Empty for a regular file the user picked; else the message that says what the path is
// ("… — это папка, а не файл", a FIFO, a device) or why it cannot be looked at.
std::string pickedFileProblem(const std::filesystem::path& path);
// The whole content of a file the user picked; AttachmentStoreError with the file's name
// and the reason otherwise.
std::string readPickedFile(const std::filesystem::path& path);

// Removes the folder of a deleted book's files; the number of files removed. Quiet
// about a folder that is missing or not the book's.
std::int64_t deleteBookAttachmentFiles(const AttachmentStore& store, std::string_view bookId);

}  // namespace zorvik::ledger
