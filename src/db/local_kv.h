// Per-user local key/value storage outside the database: a small JSON file in the
// config directory for what must survive without (or before) the database — the
// device id, the theme and language mirrors, view preferences.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zorvik::db {

class LocalKeyValueStore {
  public:
    static constexpr const char* kFileName = "local-storage.json";

    explicit LocalKeyValueStore(std::filesystem::path file);
    // The installation's store: {config}/local-storage.json.
    static LocalKeyValueStore inConfigDir(const std::filesystem::path& configDir);

    // Every call re-reads the file under an exclusive file lock, so the desktop program
    // and zorvik-cli running at the same time never lose each other's writes.
    std::optional<std::string> get(const std::string& key) const;
    std::map<std::string, std::string> all() const;
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    // The stored value when `isValid` accepts it (any value when `isValid` is empty),
    // else `make()` stored in one locked step, so two processes agree on one value.
    std::string getOrCreate(const std::string& key, const std::function<std::string()>& make,
                            const std::function<bool(const std::string&)>& isValid = {});

    const std::filesystem::path& file() const { return file_; }

  private:
    using Entries = std::map<std::string, std::string>;
    template <typename F>
    auto locked(bool forWrite, F&& body) const;
    Entries readEntries() const;
    void writeEntries(const Entries& entries) const;

    std::filesystem::path file_;
};

}  // namespace zorvik::db
