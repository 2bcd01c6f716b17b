// Writers started together on connections of their own, with the interleaving two programs
// only get by chance made certain: the file's write lock is held while they start, so
// every writer reads the same state and then waits for the lock; the lock is let go and
// they write one after the other.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/db_test_support.h"

namespace zorvik::db::test {

// What each writer ended with: empty on success, else the text of its error.
inline std::vector<std::string> writeTogether(
    TestDb& t, const std::vector<std::function<void(const Db&)>>& jobs) {
    // A pool of its own for each writer, as another program would have, opened (and its
    // migrations checked) before the lock is taken.
    std::vector<std::shared_ptr<host::SqlBridge>> bridges;
    std::vector<Db> handles;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        bridges.push_back(TestDb::makeBridge(t.dir.path()));
        handles.emplace_back(bridges.back(), bridges.back()->load(kUrl), t.clock.fn());
    }
    const auto file = t.bridge->pathOf(kUrl);
    sqlite3* holder = nullptr;
    if (sqlite3_open(file.c_str(), &holder) != SQLITE_OK ||
        sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(holder);
        throw std::runtime_error("writeTogether: no write lock");
    }
    std::vector<std::string> outcomes(jobs.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        threads.emplace_back([&, i] {
            try {
                jobs[i](handles[i]);
            } catch (const std::exception& e) {
                outcomes[i] = e.what();
                if (outcomes[i].empty()) {
                    outcomes[i] = "error";
                }
            }
        });
    }
    // Reads take milliseconds; the writers then wait on the lock (busy time-out 5 s).
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    for (auto& th : threads) {
        th.join();
    }
    for (auto& bridge : bridges) {
        bridge->close();
    }
    return outcomes;
}

}  // namespace zorvik::db::test
