// One running zorvik per user and home: the first start holds a lock and
// listens on a local socket; a later start hands its arguments and working
// directory to it and ends without a window.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/app_dirs.h"

namespace zorvik::app {

struct HandOver {
    std::vector<std::string> argv;
    std::string cwd;
};

// Where the lock and the socket live. The runtime folder is used when the socket
// path fits the system's limit; otherwise a private folder in /tmp, named after a
// hash of the runtime folder so that each home keeps its own instance.
struct InstancePaths {
    std::filesystem::path lock;
    std::filesystem::path socket;
};
InstancePaths instancePaths(const host::AppDirs& dirs);

enum class GuardOutcome { Primary, HandedOver };

// Takes the lock, or hands `handOver` to the instance holding it. Throws
// std::runtime_error when neither works (the other instance does not answer).
// Needs no QCoreApplication: a second launch never starts the GUI toolkit.
class InstanceLock {
  public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    GuardOutcome acquireOrHandOver(const InstancePaths& paths, const HandOver& handOver);

  private:
    int lockFd_ = -1;
};

// The primary's side: accepts hand-overs from processes of the same user and
// calls `onHandOver` on the GUI thread, one call per later launch.
class InstanceServer : public QObject {
    Q_OBJECT
  public:
    InstanceServer(std::function<void(const HandOver&)> onHandOver, QObject* parent = nullptr);

    // Removes a socket left by an instance that died; safe because we hold the lock.
    bool listen(const std::filesystem::path& socketPath, std::string* error);

  private:
    void accept();

    QLocalServer server_;
    std::function<void(const HandOver&)> onHandOver_;
};

}  // namespace zorvik::app
