// Files the program hands to the person: a produced export or report saved under a name
// that is safe on every file system and never replaces a file already there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorvik::io {

ZORVIK_DEFINE_ERROR(SaveFileError, Error);

struct SavedFile {
    std::string path;  // full path
    std::string fileName;
};

// `base` made safe as a file name on Linux, Windows and macOS: the separators, ":" "*" "?"
// "<" ">" "|", quotes and control characters become "_", a leading dot and trailing dots or
// spaces are dropped, a reserved device name ("CON", "NUL", "COM1", …) is prefixed with
// "_", and an empty result becomes "file".
std::string safeFileBaseName(std::string_view base);

// Writes `bytes` as `folder`/`base`.`extension`, or, while that name is taken, as
// `base`_2.`extension`, `base`_3.`extension`, … The name is claimed atomically (an existing
// file is never replaced, even by a program writing at the same moment) and the file is
// written in full before it is returned. Creates `folder` when it is missing.
// SaveFileError with the reason when it cannot be written.
SavedFile saveNewFile(const std::filesystem::path& folder, std::string_view base,
                      std::string_view extension, std::string_view bytes);

}  // namespace zorvik::io
