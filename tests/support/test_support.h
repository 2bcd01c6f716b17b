// Helpers every test shares: a private ZORVIK_HOME per test and a way to run
// zorvik-cli as a separate process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zorvik::test {

// A fresh temporary folder, removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args` (no shell), feeding `input` to its standard input.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {});

// zorvik-cli with --home `home` placed before `args`.
ProcessResult runCli(const std::filesystem::path& home, const std::vector<std::string>& args,
                     const std::string& input = {});

std::string readFile(const std::filesystem::path& p);

// The tests' fixture folder (tests/fixtures) and the built zorvik-cli. Only the support file
// knows the build's paths, so test sources compile the same in every checkout.
std::filesystem::path fixturesDir();
std::string cliPath();

}  // namespace zorvik::test
