/*
 * Opens the application's store: it loads the database through the host SQL bridge, checks its
 * schema version, wraps it in Db, makes sure the local layer and the statistics exist, and pairs
 * it with a device id kept in the config directory. openStore runs that whole sequence up to three
 * times, with a pause between tries. StoreOpener shares one pending or finished open among
 * concurrent callers until the store closes, a waiter sees it fail, or forget is called. Store
 * guards its current member id and its close callback with one mutex.
 */
#include "db/store.h"

#include <thread>
#include <typeinfo>

#include <fmt/format.h>

#include "db/device.h"
#include "db/local_kv.h"
#include "db/local_layer.h"
#include "db/migrations.h"
#include "db/schema_version.h"
#include "db/statistics.h"
#include "host/log.h"

namespace zorvik::db {
namespace {

constexpr int kOpenAttempts = 3;
// Holds kOpenAttempts - 1 pauses: attempt n, when it fails and is not the last, waits
// kRetryDelays[n - 1].
constexpr std::chrono::milliseconds kRetryDelays[] = {std::chrono::milliseconds(200),
                                                      std::chrono::milliseconds(500)};

std::shared_ptr<Store> openOnce(const StoreOptions& options) {
    host::SqlBridge& bridge = *options.bridge;
    std::string handle = bridge.load(options.url);
    // A checkSchema supplied in the options replaces the built-in version check; either one runs
    // before Db is built, so a mismatch throws before any local-layer or statistics work.
    if (options.checkSchema) {
        options.checkSchema(bridge, handle);
    } else {
        checkSchemaVersion(bridge, handle);
    }
    NowFn clock = options.clock ? options.clock : systemClock();
    // When no generator is given, the default one is built on the same clock as Db.
    auto ids = options.ids ? options.ids : std::make_shared<IdGenerator>(clock);
    Db db(options.bridge, handle, clock, ids);
    // Built once per database (and again after a migration that rebuilt "transaction"):
    // a minute at most at a million operations, nothing on later starts.
    ensureLocalLayer(db);
    // A book the program filled has statistics from when its tables were empty.
    refreshStatistics(db);
    auto storage = LocalKeyValueStore::inConfigDir(options.configDir);
    std::string deviceId = loadOrCreateDeviceId(storage, *ids);
    return std::make_shared<Store>(std::move(db), deviceId);
}

}  // namespace

// hlc_ reads the members deviceId_ and db_, not the moved-from parameters, so it relies on those
// members being declared before it.
Store::Store(Db db, std::string deviceId)
    : db_(std::move(db)), deviceId_(std::move(deviceId)), hlc_(deviceId_, db_.clock()) {}

std::optional<std::string> Store::currentMemberId() const {
    std::lock_guard lock(mutex_);
    return currentMemberId_;
}

void Store::setCurrentMemberId(std::optional<std::string> memberId) {
    std::lock_guard lock(mutex_);
    currentMemberId_ = std::move(memberId);
}

WriteContext Store::ctx() {
    return makeWriteContext(deviceId_, currentMemberId(), db_.clock(), hlc_);
}

// The callback is copied under the lock and called only after the lock is released and the bridge
// closed, so a callback that locks again, such as the one StoreOpener installs, cannot deadlock on
// mutex_; optimize runs first because it needs the open connection.
void Store::closeDb() {
    std::function<void()> onClosed;
    {
        std::lock_guard lock(mutex_);
        onClosed = onClosed_;
    }
    optimizeStatistics(db_);
    db_.bridge().close();
    if (onClosed) {
        onClosed();
    }
}

void Store::setOnClosed(std::function<void()> onClosed) {
    std::lock_guard lock(mutex_);
    onClosed_ = std::move(onClosed);
}

// Example: an Error whose code is 5 is described as "<name>: <message> [code=5]"; a plain
// std::exception is described as "Error: <message>".
std::string describeFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        std::string text = fmt::format("{}: {}", e.name(), e.what());
        if (e.code()) {
            text += fmt::format(" [code={}]", *e.code());
        }
        return text;
    } catch (const std::exception& e) {
        return fmt::format("Error: {}", e.what());
    } catch (...) {
        return "unknown failure";
    }
}

std::shared_ptr<Store> openStore(const StoreOptions& options) {
    if (!options.bridge) {
        throw HostUnavailableError("openStore: the SQL bridge of the host is not available");
    }
    auto sleep = options.sleep ? options.sleep : [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
    // Example: failures on attempts 1 and 2 sleep 200 ms and then 500 ms; a third failure logs and
    // rethrows the original exception.
    for (int attempt = 1;; ++attempt) {
        try {
            return openOnce(options);
        } catch (...) {
            std::exception_ptr error = std::current_exception();
            std::string description = describeFailure(error);
            if (attempt >= kOpenAttempts) {
                host::logError(fmt::format("openStore final fail after {} attempts: {}", attempt,
                                           description));
                std::rethrow_exception(error);
            }
            host::logInfo(fmt::format("openStore retry={} reason={}", attempt, description));
            sleep(kRetryDelays[attempt - 1]);
        }
    }
}

StoreOpener::StoreOpener(StoreOptions options) : options_(std::move(options)) {}

// The first caller finds no current attempt, so under the lock it creates the promise and raises
// the generation; every caller then waits on the same shared future, and only the creator runs
// openStore, outside the lock.
std::shared_ptr<Store> StoreOpener::open() {
    std::shared_future<std::shared_ptr<Store>> attempt;
    std::optional<std::promise<std::shared_ptr<Store>>> mine;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->current) {
            mine.emplace();
            state_->current = mine->get_future().share();
            ++state_->generation;
        }
        attempt = *state_->current;
        generation = state_->generation;
    }
    if (mine) {
        try {
            auto store = openStore(options_);
            std::weak_ptr<State> weak = state_;
            // The callback holds only a weak reference, and the generation test keeps the close of
            // an older store from clearing a newer attempt.
            store->setOnClosed([weak, generation] {
                if (auto state = weak.lock()) {
                    std::lock_guard lock(state->mutex);
                    if (state->generation == generation) {
                        state->current.reset();
                    }
                }
            });
            mine->set_value(std::move(store));
        } catch (...) {
            mine->set_exception(std::current_exception());
        }
    }
    try {
        return attempt.get();
    } catch (...) {
        std::lock_guard lock(state_->mutex);
        if (state_->generation == generation) {
            state_->current.reset();
        }
        throw;
    }
}

// Drops the shared result without closing the store; the next open starts a new attempt under a
// new generation.
void StoreOpener::forget() {
    std::lock_guard lock(state_->mutex);
    state_->current.reset();
}

std::shared_ptr<host::SqlBridge> makeHostBridge(const host::AppDirs& dirs) {
    auto bridge = std::make_shared<host::SqlBridge>(dirs.databaseDir());
    // Registers the migrations under the same URL that defaultStoreOptions gives to openStore.
    bridge->registerMigrations(kDatabaseUrl, zorvikMigrations());
    return bridge;
}

StoreOptions defaultStoreOptions(const host::AppDirs& dirs) {
    StoreOptions options;
    options.bridge = makeHostBridge(dirs);
    options.url = kDatabaseUrl;
    options.configDir = dirs.config;
    return options;
}

}  // namespace zorvik::db
