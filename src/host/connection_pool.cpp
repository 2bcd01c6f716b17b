/*
 * Lends connections to one SQLite file as leases that hand them back when destroyed. total_ counts
 * idle and leased connections against maxConnections. Expired or dead connections are dropped when
 * they are taken from the idle list. Callers wait until a connection is released or the acquire
 * timeout passes. After close, acquire throws and connections that come back are discarded.
 */
#include "host/connection_pool.h"

namespace zorvik::host {

ConnectionPool::ConnectionPool(std::filesystem::path file, PoolOptions options)
    : file_(std::move(file)), options_(options) {}

ConnectionPool::~ConnectionPool() { close(); }

ConnectionPool::Lease::~Lease() {
    if (conn_ && pool_) {
        pool_->release(std::move(conn_));
    }
}

bool ConnectionPool::expired(const SqliteConnection& conn) const {
    const auto now = SqliteConnection::Clock::now();
    // A connection expires once it is older than maxLifetime or has gone unused for longer than
    // idleTimeout.
    return now - conn.created() > options_.maxLifetime || now - conn.lastUsed() > options_.idleTimeout;
}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + options_.acquireTimeout;
    for (;;) {
        if (closed_) {
            throw SqlBridgeError("attempted to acquire a connection on a closed pool");
        }
        // The most recently returned connection is tried first, and each one dropped gives up its
        // slot in total_.
        while (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            if (expired(*conn) || !conn->alive()) {
                --total_;
                continue;  // closed as it goes out of scope
            }
            conn->touch();
            return Lease(shared_from_this(), std::move(conn));
        }
        if (total_ < options_.maxConnections) {
            // The slot is reserved before the lock is dropped, so callers opening connections at
            // the same time cannot go past the limit. If opening fails, the slot is given back and
            // one waiter is woken.
            ++total_;
            lock.unlock();
            try {
                auto conn = std::make_unique<SqliteConnection>(file_, options_.busyTimeout);
                return Lease(shared_from_this(), std::move(conn));
            } catch (...) {
                lock.lock();
                --total_;
                available_.notify_one();
                throw;
            }
        }
        // After a wakeup, or a timeout that finds capacity free again, the loop goes round once
        // more. It throws only when the deadline has passed and nothing is free.
        if (available_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
            total_ >= options_.maxConnections) {
            throw SqlBridgeError("pool timed out while waiting for an open connection");
        }
    }
}

void ConnectionPool::release(std::unique_ptr<SqliteConnection> conn) {
    // A connection whose rollback fails is dropped and never returns to the idle list.
    if (conn->inTransaction()) {
        // Never hand on a connection in the middle of someone else's transaction.
        try {
            conn->exec("ROLLBACK");
        } catch (...) {
            conn.reset();
        }
    }
    std::lock_guard lock(mutex_);
    if (closed_ || !conn) {
        --total_;
    } else {
        conn->touch();
        idle_.push_back(std::move(conn));
    }
    available_.notify_one();
}

void ConnectionPool::close() {
    // Idle connections are moved out under the lock and destroyed when this vector goes out of
    // scope, after the lock is released. Leased ones are counted out as they come back.
    std::vector<std::unique_ptr<SqliteConnection>> closing;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        total_ -= idle_.size();
        closing.swap(idle_);
    }
    available_.notify_all();
}

bool ConnectionPool::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace zorvik::host
