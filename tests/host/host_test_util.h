// Small helpers shared by the host tests: scoped environment variables, a
// recording stand-in for helper programs, bounded waits.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace zorvik::test {

class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// A shell script that stores its arguments (NUL-separated) in `record`, plus the
// environment variable `envName` on a last line when given, then exits `status`.
inline std::filesystem::path writeRecorder(const std::filesystem::path& dir,
                                           const std::filesystem::path& record, int status = 0,
                                           const std::string& envName = {}) {
    auto script = dir / "recorder.sh";
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "out='" << record.string() << "'\n"
        << ": > \"$out.part\"\n"
        << "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.part\"; done\n";
    if (!envName.empty()) {
        out << "printf '%s' \"$" << envName << "\" >> \"$out.part\"\n";
    }
    out << "mv \"$out.part\" \"$out\"\n"
        << "exit " << status << "\n";
    out.close();
    ::chmod(script.c_str(), 0755);
    return script;
}

inline std::vector<std::string> splitNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto nul = text.find('\0', start);
        if (nul == std::string::npos) {
            if (start < text.size())
                parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
    return parts;
}

// Polls `ready` until it holds or `limit` passes (helpers run as separate processes).
template <typename Ready>
bool waitUntil(Ready ready, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

}  // namespace zorvik::test
