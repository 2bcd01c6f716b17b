// zorvik: the desktop program. Start-up order: single-instance guard, logging,
// link-scheme registration, main window, event loop.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QMainWindow>
#include <QSocketNotifier>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_layer.h"
#include "app/guarded_application.h"
#include "app/instance_guard.h"
#include "app/main_window.h"
#include "base/build_info.h"
#include "dataformat/backups.h"
#include "db/device.h"
#include "db/local_kv.h"
#include "db/statistics.h"
#include "host/app_dirs.h"
#include "host/host_events.h"
#include "host/link_scheme.h"
#include "host/log.h"
#include "host/single_instance.h"
#include "io/import_batch.h"
#include "ui/shell/app_root.h"
#include "ui/theme/icons.h"

namespace {
using namespace zorvik;
namespace fs = std::filesystem;

struct Options {
    std::optional<fs::path> home;
    bool version = false;
};

// Only our own options are read; everything else (links, toolkit options) is left
// for the toolkit and for the hand-over.
Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    // Starts at 1 to skip the program name. A later --home replaces an earlier one, so `--home a
    // --home=b` gives b.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--home") {
            // Without a value the folder is empty, and resolving it refuses to start.
            options.home = i + 1 < args.size() ? fs::path(args[++i]) : fs::path();
        } else if (arg.rfind("--home=", 0) == 0) {
            // 7 is the length of "--home=". So `--home=/x` gives /x, and `--home=` gives an empty
            // path.
            options.home = fs::path(arg.substr(7));
        } else if (arg == "--version") {
            options.version = true;
        }
    }
    return options;
}

// True when the home comes from the command line or from a non-empty ZORVIK_HOME; the result is
// passed on to linkSchemeTarget.
bool rootedHome(const Options& options) {
    const char* env = std::getenv("ZORVIK_HOME");
    return options.home.has_value() || (env != nullptr && *env != '\0');
}

// An unreadable current folder is sent as an empty cwd instead of failing the hand-over.
std::string currentDirectory() {
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    return ec ? std::string() : cwd.string();
}

// SIGTERM/SIGINT/SIGHUP end the event loop normally, so the socket is removed.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte to the socket pair; the notifier then does
// the real work inside the event loop.
void onSignal(int) {
    char byte = 1;
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &byte, 1);
}

void installQuitOnSignals(QApplication& app) {
    // If the pair cannot be made, no handlers are installed and these signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    // Reads one byte per activation so the notifier does not fire again for the same byte, then
    // ends the event loop.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] auto n = ::read(gSignalPipe[0], &byte, 1);
        host::logInfo("[zorvik] signal received, quitting");
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that these signals interrupt resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(sig, &action, nullptr);
    }
}

// The window comes back where and as large as it was left.
constexpr const char* kGeometryKey = "zorvik.window.geometry";

// The geometry is kept as base64 of the toolkit's byte blob. A missing key keeps the default
// geometry, and a store error is only logged.
void restoreGeometry(QMainWindow& window, db::LocalKeyValueStore& local) {
    try {
        if (auto saved = local.get(kGeometryKey)) {
            window.restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
        }
    } catch (const std::exception& e) {
        host::logWarn(std::string("[zorvik] window geometry not restored: ") + e.what());
    }
}

void saveGeometry(const QMainWindow& window, db::LocalKeyValueStore& local) {
    try {
        local.set(kGeometryKey, window.saveGeometry().toBase64().toStdString());
    } catch (const std::exception& e) {
        host::logWarn(std::string("[zorvik] window geometry not saved: ") + e.what());
    }
}

// An import from the wizard backs the book up first and a rollback only after a backup
// (each as its setting says); both bring the planner's statistics up to date afterwards,
// as the command line's do.
void installImportHooks(const host::AppDirs& dirs, db::LocalKeyValueStore& local) {
    // On failure deviceId stays empty, and the hooks are still installed with that empty id.
    std::string deviceId;
    try {
        db::IdGenerator ids;
        deviceId = db::loadOrCreateDeviceId(local, ids);
    } catch (const std::exception& e) {
        host::logWarn(std::string("[zorvik] device id for import backups unavailable: ") +
                      e.what());
    }
    // The backup lambda captures localData and deviceId by value, because it runs after this
    // function has returned.
    io::setImportHooks(
        {.backup =
             [localData = dirs.localData, deviceId](const db::Db& db, const std::string& bookId,
                                                    std::string_view kind) {
                 // Any kind other than "import" is treated as a rollback.
                 dataformat::backupBefore(
                     db, dataformat::BackupStore::underLocalData(localData), deviceId, bookId,
                     kind == "import" ? dataformat::BackupTrigger::BeforeImport
                                      : dataformat::BackupTrigger::BeforeImportRollback);
             },
         .afterWrite = [](const db::Db& db) { db::refreshStatistics(db); }});
}

}  // namespace

// Returns 0 for --version or after handing over to a running instance, 1 when the home cannot be
// resolved or the guard fails once its paths are known, and otherwise the event loop's status.
int main(int argc, char** argv) {
    // The arguments exactly as the system gave them; the toolkit edits argv later.
    std::vector<std::string> args(argv, argv + argc);
    Options options = parseOptions(args);
    if (options.version) {
        std::cout << build::kProductName << ' ' << build::kVersion << '\n';
        return 0;
    }

    host::AppDirs dirs;
    try {
        dirs = host::resolveAppDirs(options.home);
    } catch (const std::exception& e) {
        std::cerr << "zorvik: " << e.what() << '\n';
        return 1;
    }
    host::setProcessAppDirs(dirs);

    // 1. The single-instance guard, before anything else.
    app::InstanceLock lock;
    app::InstancePaths instance;
    std::optional<std::string> guardProblem;
    try {
        instance = app::instancePaths(dirs);
        // The hand-over carries the unedited argument list, including the program name and this
        // program's own options.
        if (lock.acquireOrHandOver(instance, {args, currentDirectory()}) ==
            app::GuardOutcome::HandedOver) {
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "zorvik: " << e.what() << '\n';
        // An empty socket path means instancePaths itself threw; any throw after that (lock or
        // hand-over) ends with status 1.
        if (instance.socket.empty()) {
            // No private place for the socket: run unguarded rather than not at all.
            guardProblem = e.what();
        } else {
            return 1;
        }
    }

    // The toolkit starts only in a primary or unguarded process; a launch that hands over has
    // already returned.
    app::GuardedApplication application(argc, argv);
    QApplication::setApplicationName(build::kProductName);
    QApplication::setDesktopFileName(build::kAppId);
    QApplication::setWindowIcon(ui::applicationIcon());
    host::HostEvents events;
    // The wake queues drain() onto the application's event loop, so host events are delivered on
    // the GUI thread.
    events.setWake([&application, &events] {
        QMetaObject::invokeMethod(
            &application, [&events] { events.drain(); }, Qt::QueuedConnection);
    });

    std::optional<app::InstanceServer> server;
    if (!guardProblem) {
        // Runs once for each later launch; focusing is offered only when a main window exists at
        // that moment.
        server.emplace([&events](const app::HandOver& handOver) {
            host::SingleInstanceHooks hooks;
            if (app::findMainWindow() != nullptr) {
                hooks.focusMainWindow = [] {
                    if (auto* window = app::findMainWindow()) {
                        window->bringToFront();
                    }
                };
            }
            hooks.emit = [&events](const std::string& event, Json payload) {
                events.emit(event, std::move(payload));
            };
            host::runSingleInstanceCallback(handOver.argv, handOver.cwd, hooks);
        });
        std::string error;
        // If listening fails, the lock stays held but nobody answers, so later launches retry
        // until the deadline and then fail.
        if (!server->listen(instance.socket, &error)) {
            guardProblem = "cannot listen on " + instance.socket.string() + ": " + error;
        }
    }

    // 2. Logging.
    try {
        // Logging starts after the guard, so a launch that hands over never opens the log; a
        // failure here only reaches stderr.
        host::initLogging(dirs.log, true);
    } catch (const std::exception& e) {
        std::cerr << "zorvik: cannot write the log in " << dirs.log << ": " << e.what() << '\n';
    }
    host::logInfo(std::string("[zorvik] starting ") + build::kProductName + " " + build::kVersion +
                  ", data in " + dirs.localData.string());
    // A guard problem found before logging existed is logged now.
    if (guardProblem) {
        host::logWarn("[zorvik] single-instance guard unavailable: " + *guardProblem);
    }
    installQuitOnSignals(application);

    // 3. The link scheme, off the GUI thread: xdg-mime is a shell script.
    const fs::path executable = QCoreApplication::applicationFilePath().toStdString();
    // The thread captures by value and is joined after the loop ends, so it finishes before main
    // returns.
    std::thread registration([executable, dirs, rooted = rootedHome(options)] {
        try {
            host::registerLinkScheme(executable, host::linkSchemeTarget(dirs, rooted));
        } catch (const std::exception& e) {
            host::logWarn(std::string("[zorvik] deep_link.register failed: ") + e.what());
        }
    });

    // 4. The window and the application layer behind it.
    app::PlaceholderAppLayer appLayer(events);
    app::MainWindow window;
    // Parented to the window, which takes ownership of it as its central widget.
    auto* root = new ui::AppRoot(dirs, &window);
    window.setCentralWidget(root);
    // Restored before show, so the window first appears at its saved place and size.
    restoreGeometry(window, root->localStore());
    installImportHooks(dirs, root->localStore());
    window.show();
    host::logInfo("[zorvik] main window shown");
    root->boot();

    int status = application.exec();
    // Saved after the loop, while the window and the root still exist.
    saveGeometry(window, root->localStore());

    events.shutdown();
    registration.join();
    host::logInfo("[zorvik] stopped");
    host::flushLog();
    // Locals are destroyed in reverse order: the window goes first and the lock, declared first,
    // goes last, so the lock stays held until the server has stopped listening.
    return status;
}
