// The store: the one handle the application layer holds on its database — the query
// handle, this installation's device id, the process clock and the acting member —
// opened once at start-up with retries, and the factory of write contexts.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "db/clock.h"
#include "db/hlc.h"
#include "db/ids.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/app_dirs.h"
#include "host/sql_bridge.h"

namespace zorvik::db {

// The program does not run with a host SQL bridge: nothing to retry.
ZORVIK_DEFINE_ERROR(HostUnavailableError, Error);

class Store {
  public:
    Store(Db db, std::string deviceId);

    const Db& db() const { return db_; }
    const std::string& deviceId() const { return deviceId_; }
    HybridLogicalClock& hlc() { return hlc_; }
    std::int64_t now() const { return db_.now(); }
    std::string newId() const { return db_.newId(); }

    // NULL until start-up has resolved the acting member. Thread-safe.
    std::optional<std::string> currentMemberId() const;
    void setCurrentMemberId(std::optional<std::string> memberId);

    // A fresh context for one operation: the device, the acting member, now and one new
    // clock value.
    WriteContext ctx();

    // Closes every pool of the bridge and tells the opener to forget this store, so the
    // next open starts afresh.
    void closeDb();
    void setOnClosed(std::function<void()> onClosed);

  private:
    Db db_;
    std::string deviceId_;
    HybridLogicalClock hlc_;
    mutable std::mutex mutex_;
    std::optional<std::string> currentMemberId_;
    std::function<void()> onClosed_;
};

struct StoreOptions {
    // Null when the program runs without a host: openStore fails at once.
    std::shared_ptr<host::SqlBridge> bridge;
    std::string url = kDatabaseUrl;
    // Where the local key/value storage (device id) lives.
    std::filesystem::path configDir;
    NowFn clock = systemClock();
    std::shared_ptr<IdGenerator> ids;  // made from `clock` when null
    // Runs right after `load`; by default the schema-version check.
    std::function<void(host::SqlBridge&, const std::string&)> checkSchema;
    // How the retries wait; tests pass a recorder.
    std::function<void(std::chrono::milliseconds)> sleep;
};

// Opens the store: load (create and migrate) the database, check its schema version,
// read or create the device id, create the clock. Up to 3 attempts, 200 ms and 500 ms
// apart, each failure logged; the last failure is raised.
std::shared_ptr<Store> openStore(const StoreOptions& options);

// "{name}: {message} [code={code}]" (no bracket part without a code), or the plain text
// of a non-error value.
std::string describeFailure(const std::exception_ptr& error);

// Shares one open among concurrent callers and keeps the opened store until it is
// closed; a failed attempt is forgotten so that the next call starts a new one.
class StoreOpener {
  public:
    explicit StoreOpener(StoreOptions options);
    std::shared_ptr<Store> open();
    // Drops the kept store (closeDb of the opened store does this by itself).
    void forget();

  private:
    struct State {
        std::mutex mutex;
        std::uint64_t generation = 0;
        std::optional<std::shared_future<std::shared_ptr<Store>>> current;
    };
    StoreOptions options_;
    // Shared with the opened store's close hook, which may outlive the opener.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A bridge over the installation's database folder with the program's migrations
// registered for the database URL, as the host sets it up at start-up.
std::shared_ptr<host::SqlBridge> makeHostBridge(const host::AppDirs& dirs);

// The options of the installation's store under `dirs`.
StoreOptions defaultStoreOptions(const host::AppDirs& dirs);

}  // namespace zorvik::db
