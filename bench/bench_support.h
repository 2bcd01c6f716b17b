// Shared pieces of the benchmarks: a scratch folder that goes away afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zorvik::bench {

// Owns a fresh directory made by mkdtemp under the temp folder and aborts if it can't be made. The
// destructor removes the whole tree and ignores errors, and copying is deleted so only one owner
// removes it.
class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "zorvik-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::abort();
        }
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace zorvik::bench
