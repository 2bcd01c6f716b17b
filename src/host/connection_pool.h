// A pool of connections to one database file: bounded, with a wait limit, idle
// and lifetime expiry, and a liveness test before a connection is handed out.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "host/sql_bridge.h"
#include "host/sqlite_connection.h"

namespace zorvik::host {

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
public:
    ConnectionPool(std::filesystem::path file, PoolOptions options);
    ~ConnectionPool();

    // Borrowed connection; goes back to the pool (rolled back if a transaction is open).
    class Lease {
    public:
        Lease(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<SqliteConnection> conn)
            : pool_(std::move(pool)), conn_(std::move(conn)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = default;
        ~Lease();
        SqliteConnection* operator->() const { return conn_.get(); }
        SqliteConnection& operator*() const { return *conn_; }

    private:
        std::shared_ptr<ConnectionPool> pool_;
        std::unique_ptr<SqliteConnection> conn_;
    };

    Lease acquire();
    void close();
    bool closed() const;
    const std::filesystem::path& file() const { return file_; }

private:
    void release(std::unique_ptr<SqliteConnection> conn);
    bool expired(const SqliteConnection& conn) const;

    std::filesystem::path file_;
    PoolOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;
    std::size_t total_ = 0;  // idle + leased
    bool closed_ = false;
};

}  // namespace zorvik::host
