// Bytes of a text file to UTF-8, and the whole-file read with its size limit.
#include <iconv.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "io/import_table.h"

namespace zorvik::io {
namespace {

// iconv writes into a buffer that starts at twice the input plus 16 bytes and doubles whenever it
// is full; an unknown encoding name throws CsvParseError.
std::string convert(std::string_view bytes, const char* from) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw CsvParseError(std::string("Кодировка не поддерживается: ") + from);
    }
    std::string out;
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t done = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + done;
        std::size_t outLeft = out.size() - done;
        const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // The written length is taken before any resize, since resizing moves the buffer and the
        // next pass rebuilds outPtr from done.
        done = out.size() - outLeft;
        // Any result other than -1 means all remaining input was converted.
        if (r != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // A broken sequence (an odd byte at the end of UTF-16) becomes U+FFFD rather
            // than losing the rest of the file.
            if (out.size() - done < 3) {
                out.resize(out.size() * 2);
            }
            // replace needs three bytes of room past done, ensured above. A UTF-16 input then
            // skips one two-byte code unit and others skip one byte, never past the end.
            out.replace(done, 3, "\xEF\xBF\xBD");
            done += 3;
            const std::size_t skip = std::string_view(from).starts_with("UTF-16") ? 2 : 1;
            const std::size_t n = std::min(skip, inLeft);
            in += n;
            inLeft -= n;
        }
    }
    iconv_close(cd);
    out.resize(done);
    return out;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // The lead byte gives the sequence length and its payload bits; a stray continuation byte
        // (10xxxxxx) or a lead of 0xF8 and above falls to the else and fails.
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

// A UTF-16 byte order mark is stripped before converting. Other text is kept as is when it is
// valid UTF-8, and read as Windows-1251 otherwise.
std::string decodeText(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return convert(bytes.substr(2), "UTF-16LE");
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        return convert(bytes.substr(2), "UTF-16BE");
    }
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    return convert(bytes, "WINDOWS-1251");
}

std::string decodeHead(std::string_view bytes, std::size_t limit) {
    if (bytes.size() <= limit) {
        return decodeText(bytes);
    }
    std::string_view head = bytes.substr(0, limit);
    const bool utf16 = head.size() >= 2 && ((static_cast<unsigned char>(head[0]) == 0xFF &&
                                             static_cast<unsigned char>(head[1]) == 0xFE) ||
                                            (static_cast<unsigned char>(head[0]) == 0xFE &&
                                             static_cast<unsigned char>(head[1]) == 0xFF));
    if (utf16) {
        // An even length keeps the cut from splitting a two-byte code unit.
        return decodeText(head.substr(0, head.size() & ~std::size_t{1}));
    }
    // The cut at the limit can split a character, so up to three trailing bytes are dropped,
    // enough for a split four-byte sequence. A head ending in the first byte of a two-byte letter
    // validates at cut 1. If no cut validates, the head is decoded as Windows-1251.
    for (std::size_t cut = 0; cut < 4 && cut < head.size(); ++cut) {
        const std::string_view h = head.substr(0, head.size() - cut);
        if (isValidUtf8(h)) {
            return std::string(h);
        }
    }
    return decodeText(head);
}

bool looksLikeZip(std::string_view bytes) {
    return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

std::string fileExtension(std::string_view fileName) {
    // Only the part after the last slash or backslash counts, so "dir.v2/file" has no extension.
    // "Report.CSV" gives "csv", and a name ending in a dot gives an empty one.
    const auto slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        fileName = fileName.substr(slash + 1);
    }
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string ext(fileName.substr(dot + 1));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

std::string readImportFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        throw CsvParseError("Не удалось открыть файл «" + path + "»: " + ec.message());
    }
    // The size is checked before anything is read, so an oversized file is rejected without being
    // loaded.
    if (size > kMaxImportFileBytes) {
        throw CsvParseError("Файл слишком большой для импорта (больше 200 МБ): «" + path + "»");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw CsvParseError("Не удалось открыть файл «" + path + "»");
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // Trimmed to the bytes actually read, in case the file shrank after its size was taken.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace zorvik::io
