/*
 * Keeps attachment files on disk in one folder per book under the store root, each named by the
 * lowercase hex SHA-256 of its bytes, and supplies the MIME, naming and size-text helpers the
 * records use. Every stored-file path comes from AttachmentStore::filePath, which throws unless
 * the book id passes isSafeBookFolderName and the hash passes isSha256Hex. Writes go through
 * writeWhole, which writes a randomly suffixed temporary and renames it onto the target. Previews
 * copy a stored file into the preview folder under a cleaned name, and picked files are read from
 * user paths with their type checked both before and after opening.
 */
#include "ledger/attachment_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/hash.h"
#include "db/ids.h"
#include "host/app_dirs.h"
#include "ledger/money.h"

namespace zorvik::ledger {
namespace {

namespace fs = std::filesystem;

// The cast through unsigned char keeps bytes of UTF-8 text, which are negative as plain char on
// many platforms, inside the range std::tolower accepts.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// The first 12 hex digits: enough to tell files apart in messages and fallback names.
std::string shortHash(std::string_view sha256) {
    return std::string(sha256.substr(0, 12));
}

// Both failures throw InvalidAttachmentAddressError; the echoed value is cut to 64 or 80
// characters so an overlong input cannot swell the message.
void requireAddress(std::string_view bookId, std::string_view sha256) {
    if (!isSafeBookFolderName(bookId)) {
        throw InvalidAttachmentAddressError("Недопустимый идентификатор книги для вложения: " +
                                            std::string(bookId.substr(0, 64)));
    }
    if (!isSha256Hex(sha256)) {
        throw InvalidAttachmentAddressError("Недопустимый sha256 вложения: " +
                                            std::string(sha256.substr(0, 80)));
    }
}

// The name without its last ".ext", upper-cased: what Windows matches device names on.
bool namesDevice(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kPlain{"CON", "PRN",    "AUX",
                                                            "NUL", "CONIN$", "CONOUT$"};
    // Takes the text before the first dot and drops trailing spaces, e.g. "nul.tar.gz" gives "NUL"
    // and "con .txt" gives "CON".
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    const std::string upper = upperAscii(base);
    if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) {
        return true;
    }
    // A four-character name matches only with an ASCII digit in the last place, e.g. "COM1" or
    // "LPT9", but not "COMX".
    if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0)) {
        return std::isdigit(static_cast<unsigned char>(upper[3])) != 0;
    }
    // COM¹²³ and LPT¹²³ (superscript digits, two bytes each in UTF-8) are devices too.
    if (upper.size() == 5 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0)) {
        const std::string_view tail = std::string_view(upper).substr(3);
        return tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3";
    }
    return false;
}

void trimTrailingDotsAndSpaces(std::string& name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
}

// The first `maxChars` code points of UTF-8 text.
std::string cutCodePoints(const std::string& text, std::size_t maxChars) {
    // Bytes of the form 10xxxxxx continue a code point; every other byte starts one. The cut falls
    // on the start byte of code point maxChars + 1, so no sequence is split, e.g. "ab" with
    // maxChars 1 gives "a".
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            if (chars == maxChars) {
                return text.substr(0, i);
            }
            ++chars;
        }
    }
    return text;
}

// The short hash plus the type's extension, e.g. a PNG gives twelve hex digits and ".png"; an
// unknown type gets no extension.
std::string hashBasedName(std::string_view sha256, std::string_view mimeType) {
    std::string name = shortHash(sha256);
    const std::string ext = extensionForMime(mimeType);
    if (!ext.empty()) {
        name += "." + ext;
    }
    return name;
}

// The random suffix keeps two concurrent writers of the same target off one temporary. On failure
// the temporary is removed and the target left as it was; on success the rename replaces any
// existing target, atomically on POSIX filesystems.
void writeWhole(const fs::path& target, std::string_view bytes) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%016llx",
                  static_cast<unsigned long long>(db::secureRandom64()));
    fs::path temp = target;
    temp += suffix;
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing first makes a write error show in the stream state checked next.
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            throw AttachmentStoreError("Не удалось записать файл вложения: " + target.string());
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw AttachmentStoreError("Не удалось записать файл вложения: " + target.string() + " (" +
                                   ec.message() + ")");
    }
}

}  // namespace

// Exactly 64 lowercase hex digits; uppercase is refused, so each content has a single name.
bool isSha256Hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// One to 128 characters of ASCII letters, digits, '-' and '_', not starting with '_'. With no dot
// or separator allowed, neither "." nor ".." nor a nested path can pass.
bool isSafeBookFolderName(std::string_view bookId) {
    return !bookId.empty() && bookId.size() <= 128 && bookId.front() != '_' &&
           std::all_of(bookId.begin(), bookId.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '-' || c == '_';
           });
}

// Folders are stripped first, then the text after the last dot is lower-cased, e.g. "photo.JPEG"
// gives image/jpeg and "a.tar.gz" gives "gz", which falls through to octet-stream; a name without
// a dot gets octet-stream too.
std::string mimeTypeForFileName(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        fileName.remove_prefix(slash + 1);
    }
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        return "application/octet-stream";
    }
    const std::string ext = lowerAscii(fileName.substr(dot + 1));
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "png")
        return "image/png";
    if (ext == "webp")
        return "image/webp";
    if (ext == "heic" || ext == "heif")
        return "image/heic";
    if (ext == "gif")
        return "image/gif";
    if (ext == "pdf")
        return "application/pdf";
    return "application/octet-stream";
}

std::string attachmentKindForMime(std::string_view mimeType) {
    if (mimeType.rfind("image/", 0) == 0)
        return "image";
    if (mimeType == "application/pdf")
        return "pdf";
    return "other";
}

// Gives extensions only for the types mimeTypeForFileName produces; "heif" files were already
// mapped to image/heic, so they get "heic".
std::string extensionForMime(std::string_view mimeType) {
    if (mimeType == "application/pdf")
        return "pdf";
    if (mimeType == "image/jpeg")
        return "jpg";
    if (mimeType == "image/png")
        return "png";
    if (mimeType == "image/webp")
        return "webp";
    if (mimeType == "image/heic")
        return "heic";
    if (mimeType == "image/gif")
        return "gif";
    return {};
}

std::string attachmentDisplayName(const std::optional<std::string>& originalFilename,
                                  std::string_view sha256, std::string_view mimeType) {
    // An empty original name counts as none.
    if (originalFilename && !originalFilename->empty()) {
        return *originalFilename;
    }
    return hashBasedName(sha256, mimeType);
}

// Bytes below 1 KiB are shown exactly, below 1 MiB in whole KiB, below 10 MiB in tenths of a MiB
// with a decimal comma, e.g. 1,572,864 bytes gives tenths 15 and "1,5 МБ", and whole MiB above
// that.
std::string attachmentSizeText(std::int64_t bytes) {
    constexpr std::int64_t kKiB = 1024;
    constexpr std::int64_t kMiB = 1024 * 1024;
    if (bytes < kKiB) {
        return std::to_string(bytes) + " Б";
    }
    if (bytes < kMiB) {
        return std::to_string(static_cast<std::int64_t>(divideRoundingHalfUp(bytes, kKiB))) + " КБ";
    }
    if (bytes < 10 * kMiB) {
        const auto tenths = static_cast<std::int64_t>(divideRoundingHalfUp(bytes * 10, kMiB));
        return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " МБ";
    }
    return std::to_string(static_cast<std::int64_t>(divideRoundingHalfUp(bytes, kMiB))) + " МБ";
}

std::string sanitizePreviewFileName(std::string_view name, std::string_view sha256,
                                    std::string_view mimeType) {
    std::string out;
    out.reserve(name.size());
    // Path separators, characters Windows reserves and control bytes become '_', e.g. "a/b:c.pdf"
    // gives "a_b_c.pdf"; UTF-8 bytes pass unchanged.
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool reserved = c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' ||
                              c == '"' || c == '<' || c == '>' || c == '|';
        out.push_back(reserved || byte < 0x20 || byte == 0x7F ? '_' : c);
    }
    // The cut comes before the trim so trailing dots or spaces left by the cut are removed too.
    out = cutCodePoints(out, kPreviewNameMaxChars);
    // Windows drops trailing dots and spaces, so "a.pdf." and "a.pdf" would be one file
    // and "..." would name the folder above.
    trimTrailingDotsAndSpaces(out);
    if (out.empty() || out.find_first_not_of('.') == std::string::npos) {
        return hashBasedName(sha256, mimeType);
    }
    // A device name gets a leading '_', e.g. "con.txt" gives "_con.txt"; it is cut and trimmed
    // again because the prefix adds one code point.
    if (namesDevice(out)) {
        out = cutCodePoints("_" + out, kPreviewNameMaxChars);
        trimTrailingDotsAndSpaces(out);
    }
    return out;
}

void checkAttachmentsTotalSize(std::int64_t presentBytes,
                               const std::vector<std::int64_t>& newSizes) {
    // Negative sizes count as zero, and the running total is checked after each file, so the call
    // throws as soon as it passes kMaxAttachmentsTotalBytes; a total exactly equal to the limit
    // passes.
    std::int64_t total = std::max<std::int64_t>(presentBytes, 0);
    for (std::int64_t size : newSizes) {
        total += std::max<std::int64_t>(size, 0);
        if (total > kMaxAttachmentsTotalBytes) {
            throw AttachmentsTooLargeError(
                "Суммарный размер вложений превышает 25 МБ — выберите меньше файлов.");
        }
    }
}

// Every book folder and the preview folder live under localData / kAttachmentsFolder.
AttachmentStore AttachmentStore::underLocalData(const fs::path& localData) {
    return AttachmentStore{localData / kAttachmentsFolder};
}

AttachmentStore AttachmentStore::forProcess() {
    return underLocalData(host::processAppDirs().localData);
}

fs::path AttachmentStore::filePath(std::string_view bookId, std::string_view sha256) const {
    // The address is checked before any path is built, so an invalid id or hash throws rather than
    // yielding a path.
    requireAddress(bookId, sha256);
    return root / std::string(bookId) / std::string(sha256);
}

StoredAttachmentFile putAttachmentFile(const AttachmentStore& store, std::string_view bookId,
                                       std::string_view bytes) {
    StoredAttachmentFile result;
    // The name comes from the bytes themselves, so a caller cannot choose where content lands.
    result.sha256 = sha256Hex(bytes);
    result.byteSize = static_cast<std::int64_t>(bytes.size());
    result.storageUri = "local:" + result.sha256;
    const fs::path target = store.filePath(bookId, result.sha256);
    std::error_code ec;
    // An existing folder is not an error for create_directories.
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        throw AttachmentStoreError("Не удалось создать папку вложений: " +
                                   target.parent_path().string() + " (" + ec.message() + ")");
    }
    // An existing regular file under this hash is taken to hold the same bytes and is not
    // rewritten; when the check itself errors it reads as false and the file is written.
    if (!fs::is_regular_file(target, ec)) {
        writeWhole(target, bytes);
    }
    return result;
}

bool attachmentFileExists(const AttachmentStore& store, std::string_view bookId,
                          std::string_view sha256) {
    // Validates first so an invalid address yields false instead of the exception filePath would
    // throw.
    if (!isSafeBookFolderName(bookId) || !isSha256Hex(sha256)) {
        return false;
    }
    std::error_code ec;
    return fs::is_regular_file(store.filePath(bookId, sha256), ec);
}

std::string readAttachmentFile(const AttachmentStore& store, std::string_view bookId,
                               std::string_view sha256) {
    const fs::path path = store.filePath(bookId, sha256);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        throw AttachmentFileMissingError(
            "Файл вложения отсутствует локально (sha=" + shortHash(sha256) + ").");
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() counts as failure; reaching the end sets eof and fail, which are expected here.
    if (in.bad()) {
        throw AttachmentStoreError("Не удалось прочитать файл вложения: " + path.string());
    }
    return bytes;
}

bool deleteAttachmentFile(const AttachmentStore& store, std::string_view bookId,
                          std::string_view sha256) {
    // Missing files return false and removal errors are swallowed; an invalid address still throws
    // from filePath.
    const fs::path path = store.filePath(bookId, sha256);
    std::error_code ec;
    return fs::remove(path, ec);
}

std::int64_t deleteBookAttachmentFiles(const AttachmentStore& store, std::string_view bookId) {
    if (!isSafeBookFolderName(bookId)) {
        return 0;
    }
    const fs::path folder = store.root / std::string(bookId);
    std::error_code ec;
    // symlink_status makes a link standing in for the folder count as not a directory, so nothing
    // behind it is counted or removed.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        return 0;
    }
    // The count covers regular files, temporaries included, seen before removal; a remove_all
    // error is ignored, so the count can include files that stayed.
    std::int64_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code typeError;
        files += entry.is_regular_file(typeError) ? 1 : 0;
    }
    // The folder holds this book's files and nothing else (hash names and their
    // temporaries); a link inside is removed, never followed.
    fs::remove_all(folder, ec);
    return files;
}

fs::path openAttachmentPreview(const AttachmentStore& store, std::string_view bookId,
                               std::string_view sha256,
                               const std::optional<std::string>& originalFilename,
                               std::string_view mimeType) {
    const fs::path source = store.filePath(bookId, sha256);
    std::error_code ec;
    // The source is checked before the preview folder is created, so a missing file leaves no
    // folder behind.
    if (!fs::is_regular_file(source, ec)) {
        throw AttachmentFileMissingError(
            "Файл вложения отсутствует локально (sha=" + shortHash(sha256) + ").");
    }
    // No original name, or an empty one, passes an empty view and falls back to the hash-based
    // name.
    const std::string name = sanitizePreviewFileName(originalFilename && !originalFilename->empty()
                                                         ? std::string_view(*originalFilename)
                                                         : std::string_view(),
                                                     sha256, mimeType);
    const fs::path dir = store.previewDir();
    fs::create_directories(dir, ec);
    if (ec) {
        throw AttachmentStoreError("Не удалось создать папку просмотра: " + dir.string());
    }
    const fs::path target = dir / fs::path(name);
    // The name is one component by construction; a preview never lands elsewhere.
    if (target.parent_path() != dir) {
        throw InvalidAttachmentAddressError("Недопустимое имя файла вложения.");
    }
    // The previous preview with the same name is replaced; readAttachmentFile checks the source
    // again and throws if it vanished in between.
    writeWhole(target, readAttachmentFile(store, bookId, sha256));
    return target;
}

namespace {

// What a path is when it is not a regular file, in the user's words.
std::string notAFileText(const fs::path& path, mode_t mode) {
    const std::string name = path.string();
    if (S_ISDIR(mode)) {
        return name + " — это папка, а не файл";
    }
    if (S_ISFIFO(mode)) {
        return name + " — это именованный канал (FIFO), а не файл";
    }
    if (S_ISSOCK(mode)) {
        return name + " — это сокет, а не файл";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return name + " — это устройство, а не файл";
    }
    return name + " — это не обычный файл";
}

}  // namespace

// Maps the usual errno values to a reason in the user's language; any other value is shown as its
// number.
std::string fileErrorReason(int error) {
    switch (error) {
        case ENOENT:
            return "файл не найден";
        case EACCES:
        case EPERM:
            return "нет прав на чтение";
        case EISDIR:
            return "это папка, а не файл";
        case ENOTDIR:
            return "часть пути — не папка";
        case ELOOP:
            return "слишком много символических ссылок";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case EIO:
            return "ошибка ввода-вывода на диске";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case ENOMEM:
            return "не хватает памяти";
        default:
            return "системная ошибка " + std::to_string(error);
    }
}

// An empty result means the path is usable. stat follows links, so a link to a regular file
// passes.
std::string pickedFileProblem(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        return error == ENOENT
                   ? "Файл не найден: " + path.string()
                   : "Не удалось прочитать файл " + path.string() + ": " + fileErrorReason(error);
    }
    if (!S_ISREG(st.st_mode)) {
        return notAFileText(path, st.st_mode);
    }
    return {};
}

std::string readPickedFile(const fs::path& path) {
    if (std::string problem = pickedFileProblem(path); !problem.empty()) {
        throw AttachmentStoreError(problem);
    }
    // Non-blocking, and the type checked again on the open descriptor: a path swapped for
    // a FIFO in between must not hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        throw AttachmentStoreError("Не удалось прочитать файл " + path.string() + ": " +
                                   fileErrorReason(error));
    }
    // Closes the descriptor on every exit, the throws below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        throw AttachmentStoreError("Не удалось прочитать файл " + path.string() + ": " +
                                   fileErrorReason(error));
    }
    if (!S_ISREG(st.st_mode)) {
        throw AttachmentStoreError(notAFileText(path, st.st_mode));
    }
    std::string bytes;
    // st_size only sizes the reserve; the loop reads until end of file, so a file that changed
    // size since fstat is still read whole.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            const int error = errno;
            // An interrupted read is retried rather than reported.
            if (error == EINTR) {
                continue;
            }
            throw AttachmentStoreError("Не удалось прочитать файл " + path.string() + ": " +
                                       fileErrorReason(error));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace zorvik::ledger
