/*
 * Keeps one running process per user and home. instancePaths picks a private folder for a lock
 * file and a Unix socket. InstanceLock takes a non-blocking exclusive flock on the file. When
 * another process holds the lock, InstanceLock connects to that process's socket, sends argv and
 * cwd as one newline-ended JSON line and waits for an "ok" line. InstanceServer runs in the lock
 * holder: it listens on the socket, accepts only peers of the same user, buffers each connection
 * up to its first newline, answers "ok" and hands the decoded message to its callback.
 */
#include "app/instance_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "base/hash.h"
#include "base/json.h"
#include "host/log.h"

namespace zorvik::app {
namespace fs = std::filesystem;

namespace {

// The most a connection may buffer without a newline before it is dropped: 1 << 20 bytes, that is
// 1 MiB.
constexpr std::size_t kMaxMessage = 1 << 20;
// One shared bound. It limits how long a later launch retries the lock or the connection, how long
// it waits for the answer, and how long the server keeps a silent connection.
constexpr auto kHandOverLimit = std::chrono::seconds(10);

// Reads errno when called, so it must run before anything else can change errno.
std::string errnoText() {
    return std::strerror(errno);
}

// A folder only we may enter; refuses one that someone else owns or opened up.
void ensurePrivateDir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
    }
    // lstat rather than stat: a symlink in place of the folder fails the directory check instead
    // of being followed.
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        throw std::runtime_error(dir.string() + " is not a folder of this user");
    }
    // Any group or other bit triggers the chmod. For example 0755 & 077 = 055 becomes 0700, while
    // a folder already at 0700 is left as it is.
    if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot restrict " + dir.string() + ": " + errnoText());
    }
}

// Asks the kernel which user runs the process at the other end of the Unix socket. A failed query
// counts as a different user.
bool peerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// One JSON object per line is the frame the server splits on. Compact output (indent -1) escapes
// any newline inside a string, so the only raw newline is the final one.
std::string encodeHandOver(const HandOver& handOver) {
    Json message = {{"argv", handOver.argv}, {"cwd", handOver.cwd}};
    // Arguments are bytes; anything that is not UTF-8 cannot travel in JSON as is.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// A parse error, a missing key or a wrong type (for example a number inside argv) gives nullopt
// instead of an exception. Extra keys are ignored.
std::optional<HandOver> decodeHandOver(const std::string& line) {
    try {
        Json message = Json::parse(line);
        HandOver handOver;
        for (const auto& arg : message.at("argv")) {
            handOver.argv.push_back(arg.get<std::string>());
        }
        handOver.cwd = message.at("cwd").get<std::string>();
        return handOver;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Connects to the running instance; -1 when nobody listens (yet).
int connectTo(const fs::path& socketPath) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // strncpy leaves the last byte of the zeroed address as the terminator; a longer path would be
    // cut, which is why instancePaths shortens long ones.
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    // Fails when the file is absent or nobody listens on it, both normal while the holder is still
    // starting; the caller retries.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendHandOver(int fd, const HandOver& handOver) {
    // Checked before anything is written, so argv and cwd only go to a listener of this user.
    if (!peerIsSameUser(fd)) {
        throw std::runtime_error("the instance socket belongs to another user");
    }
    std::string message = encodeHandOver(handOver);
    std::size_t sent = 0;
    // send may write only part of the message, so the loop runs until every byte is out.
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that ends the process.
    while (sent < message.size()) {
        ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw std::runtime_error("cannot send to the running instance: " + errnoText());
        }
        sent += static_cast<std::size_t>(n);
    }
    // The running instance answers once it has taken the message.
    std::string reply;
    auto deadline = std::chrono::steady_clock::now() + kHandOverLimit;
    while (reply.find('\n') == std::string::npos) {
        // The remaining time is computed afresh each round, so EINTR retries and partial replies
        // cannot stretch the total wait past the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            throw std::runtime_error("the running instance did not answer");
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A poll timeout returns 0 and loops back to the deadline check, which then throws.
        if (ready <= 0) {
            continue;
        }
        char buf[64];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            throw std::runtime_error("the running instance closed the connection");
        }
        reply.append(buf, static_cast<std::size_t>(n));
    }
    // The reply must begin with "ok\n"; anything else, such as a bare newline, counts as a
    // refusal.
    if (reply.rfind("ok\n", 0) != 0) {
        throw std::runtime_error("the running instance refused the hand-over");
    }
}

}  // namespace

// Example: when the socket path in the runtime folder would be 100 bytes or longer, the files move
// to <temp>/zorvik-<uid>/. They are named after the first 24 hex characters of the SHA-256 of the
// runtime path, so distinct homes still get distinct files.
InstancePaths instancePaths(const host::AppDirs& dirs) {
    InstancePaths paths{dirs.runtime / "instance.lock", dirs.runtime / "instance.sock"};
    // sun_path holds 108 bytes with the terminator; keep a margin.
    if (paths.socket.string().size() < 100) {
        ensurePrivateDir(dirs.runtime);
        return paths;
    }
    fs::path dir = fs::temp_directory_path() / ("zorvik-" + std::to_string(::getuid()));
    ensurePrivateDir(dir);
    std::string name = sha256Hex(dirs.runtime.string()).substr(0, 24);
    return {dir / (name + ".lock"), dir / (name + ".sock")};
}

// Closing the descriptor drops the flock, which lets the next launch become primary.
InstanceLock::~InstanceLock() {
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

GuardOutcome InstanceLock::acquireOrHandOver(const InstancePaths& paths, const HandOver& handOver) {
    // Close-on-exec: a child (browser, file manager) must not keep the lock alive.
    lockFd_ = ::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        throw std::runtime_error("cannot open " + paths.lock.string() + ": " + errnoText());
    }
    // The holder may still be starting (not listening yet) or just ending (lock
    // about to be released), so both sides are retried for a bounded time.
    auto deadline = std::chrono::steady_clock::now() + kHandOverLimit;
    while (true) {
        // On success the descriptor stays open for the object's lifetime, keeping the lock.
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            return GuardOutcome::Primary;
        }
        // EWOULDBLOCK means another process holds the lock; EINTR just goes round again.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            throw std::runtime_error("cannot lock " + paths.lock.string() + ": " + errnoText());
        }
        // Once a connection is made there is no retry: any error from sendHandOver propagates
        // after the socket is closed.
        int fd = connectTo(paths.socket);
        if (fd >= 0) {
            try {
                sendHandOver(fd, handOver);
            } catch (...) {
                ::close(fd);
                throw;
            }
            ::close(fd);
            return GuardOutcome::HandedOver;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("another zorvik is running but does not accept connections");
        }
        // With 50 ms pauses and a 10 s limit, that makes about 200 rounds at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

InstanceServer::InstanceServer(std::function<void(const HandOver&)> onHandOver, QObject* parent)
    : QObject(parent), onHandOver_(std::move(onHandOver)) {
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

bool InstanceServer::listen(const fs::path& socketPath, std::string* error) {
    QString name = QString::fromStdString(socketPath.string());
    QLocalServer::removeServer(name);
    // UserAccessOption restricts the socket file to its owner, in addition to the per-connection
    // peer check.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name)) {
        *error = server_.errorString().toStdString();
        return false;
    }
    return true;
}

// Loops because one newConnection signal may stand for several waiting connections.
void InstanceServer::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // The peer is checked before any byte is read, and refused sockets are dropped at once.
        if (!peerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
            host::logWarn("[zorvik] single-instance: connection from another user refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        struct Incoming {
            std::string data;
            bool done = false;
        };
        // Each connection gets its own buffer and done flag, kept alive by the readyRead lambda
        // that holds the shared_ptr.
        auto incoming = std::make_shared<Incoming>();
        // The QPointer lets the timer see whether the socket still exists before aborting it.
        QPointer<QLocalSocket> guarded(socket);
        // A launch that connects and then says nothing must not hold a socket forever.
        QTimer::singleShot(kHandOverLimit, socket, [guarded] {
            if (guarded) {
                guarded->abort();
            }
        });
        // Any disconnect, including one caused by abort or disconnectFromServer, schedules the
        // socket's deletion.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, incoming] {
            // Reads even after done, so late bytes are drained and dropped instead of piling up.
            QByteArray chunk = socket->readAll();
            if (incoming->done) {
                return;
            }
            incoming->data.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            auto newline = incoming->data.find('\n');
            if (newline == std::string::npos) {
                // The size is only checked while no newline has arrived, so a message is cut off
                // once its buffer passes 1 MiB.
                if (incoming->data.size() > kMaxMessage) {
                    host::logWarn("[zorvik] single-instance: oversized hand-over ignored");
                    socket->abort();
                }
                return;
            }
            // Only the first line counts; bytes after the newline and any later reads are ignored.
            incoming->done = true;
            auto handOver = decodeHandOver(incoming->data.substr(0, newline));
            if (!handOver) {
                host::logWarn("[zorvik] single-instance: malformed hand-over ignored");
                socket->abort();
                return;
            }
            // "ok" goes out before the callback runs, so the waiting launch can exit without
            // waiting for the window work the callback does.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            onHandOver_(*handOver);
        });
    }
}

}  // namespace zorvik::app
