/*
 * Saves produced bytes as a new file under a portable name, never overwriting anything.
 * saveNewFile creates the folder and cleans the base name with safeFileBaseName. It then tries
 * base.ext, base_2.ext and so on, creating each exclusively until one is free. writeAll writes the
 * bytes, and the file is synced and closed, or removed again if any step fails, with the reason in
 * a SaveFileError.
 */
#include "io/saved_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace zorvik::io {
namespace fs = std::filesystem;

// Works byte by byte: only ASCII control bytes and the listed characters change, so bytes of
// multi-byte UTF-8 letters pass unchanged.
std::string safeFileBaseName(std::string_view base) {
    std::string out;
    out.reserve(base.size());
    for (char ch : base) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos) {
            out += '_';
        } else {
            out += ch;
        }
    }
    while (!out.empty() && out.front() == '.') {
        out.erase(0, 1);
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) {
        out.pop_back();
    }
    if (out.empty()) {
        return "file";
    }
    // Windows keeps these names for devices, with any extension.
    std::string stem = out.substr(0, out.find('.'));
    for (auto& c : stem) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    static const std::array<const char*, 22> reserved = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    for (const char* r : reserved) {
        if (stem == r) {
            return "_" + out;
        }
    }
    return out;
}

namespace {

// After this many taken names something is wrong with the folder; say so.
constexpr int kMaxNameTries = 100'000;

// On failure it closes fd and removes the partial file before throwing, so the caller must not
// close it again. Short writes resume where they stopped, and interrupted calls are retried.
void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const std::string reason = std::strerror(errno);
            ::close(fd);
            std::error_code ec;
            fs::remove(path, ec);
            throw SaveFileError("Не удалось записать файл " + path.string() + ": " + reason);
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

SavedFile saveNewFile(const fs::path& folder, std::string_view base, std::string_view extension,
                      std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        throw SaveFileError("Не удалось создать папку " + folder.string() + ": " + ec.message());
    }
    const std::string safeBase = safeFileBaseName(base);
    const std::string ext = extension.empty() ? "" : "." + std::string(extension);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string name = n == 1 ? safeBase + ext : safeBase + "_" + std::to_string(n) + ext;
        const fs::path path = folder / name;
        // O_EXCL makes the create fail with EEXIST when the name exists, so checking and claiming
        // the name are one step and a file created meanwhile is skipped, not replaced.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw SaveFileError("Не удалось создать файл " + path.string() + ": " +
                                std::strerror(errno));
        }
        writeAll(fd, bytes, path);
        const bool synced = ::fsync(fd) == 0;
        // errno is saved before close may change it; the reported reason is the sync's error if
        // syncing failed, else the close's.
        const int syncErrno = errno;
        const bool closed = ::close(fd) == 0;
        if (!synced || !closed) {
            const std::string reason = std::strerror(synced ? errno : syncErrno);
            fs::remove(path, ec);
            throw SaveFileError("Не удалось записать файл " + path.string() + ": " + reason);
        }
        return SavedFile{path.string(), name};
    }
    throw SaveFileError("В папке " + folder.string() + " заняты все имена вида " + safeBase + "_N" +
                        ext);
}

}  // namespace zorvik::io
