/*
 * Helpers that let UI tests drive the desktop program. answerNextQuestion clicks a modal box's
 * button from a polling timer, and typeText sends raw key events carrying characters. DesktopHome
 * owns a home directory, either a temporary one or a given root, and opens core stores on it for
 * seeding and checks. It also runs the main window with the application root: start stops any
 * earlier window, boots and waits for loading to end, while stop drains the background worker
 * before the window is destroyed.
 */
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "host/app_dirs.h"
#include "ledger/book.h"

namespace zorvik::test {

void answerNextQuestion(QObject* owner, const QString& answer, QString* question) {
    // The timer is parented to `owner`, so it goes away with the owner if no box ever appears.
    auto* timer = new QTimer(owner);
    // Fires every 20 ms. Ticks with no modal box, or with no button reading `answer`, do nothing
    // and polling goes on.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, question] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        if (question != nullptr) {
            *question = box->text();
        }
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == answer) {
                // The timer is stopped before the click so it cannot fire again. It is freed with
                // deleteLater because this code runs inside its own timeout slot.
                timer->stop();
                timer->deleteLater();
                b->click();
                return;
            }
        }
    });
    timer->start(20);
}

void typeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        // A key code of 0 with text lets characters that have no Qt key code, Cyrillic among them,
        // still arrive as typed text.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// The temporary directory lives as long as the home.
DesktopHome::DesktopHome() : temp_(std::make_unique<TempDir>()) {
    dirs_ = host::resolveAppDirs(temp_->path());
}

// With a given root there is no temporary directory, and the caller keeps the folder.
DesktopHome::DesktopHome(const std::filesystem::path& root) {
    dirs_ = host::resolveAppDirs(root);
}

DesktopHome::~DesktopHome() {
    stop();
}

std::shared_ptr<db::Store> DesktopHome::openStore() const {
    auto options = db::defaultStoreOptions(dirs_);
    // Waits the store makes through `sleep` return at once, so they do not slow the tests.
    options.sleep = [](std::chrono::milliseconds) {};
    return db::openStore(options);
}

std::shared_ptr<db::Store> DesktopHome::openStoreUnchecked() const {
    auto options = db::defaultStoreOptions(dirs_);
    options.sleep = [](std::chrono::milliseconds) {};
    // Skipping the schema check lets a database with another schema open.
    options.checkSchema = [](host::SqlBridge&, const std::string&) {};
    return db::openStore(options);
}

std::string DesktopHome::seedBook(const appcore::FirstBook& book) const {
    auto store = openStore();
    auto id = appcore::createFirstBook(*store, book);
    // The seeding connection is closed before the app opens the same database.
    store->closeDb();
    return id;
}

ui::AppRoot& DesktopHome::start() {
    stop();
    // As the program does at start: the backups and downloads of this home are its own.
    host::setProcessAppDirs(dirs_);
    window_ = std::make_unique<QMainWindow>();
    window_->resize(1200, 760);
    // The window owns the root through Qt parenting, so stop clears this raw pointer once the
    // window is gone.
    root_ = new ui::AppRoot(dirs_, window_.get());
    window_->setCentralWidget(root_);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    root_->boot();
    // Waits only until loading ends; callers check whether the status is Ready.
    waitFor([this] { return root_->status() != appcore::BootStatus::Loading; });
    return *root_;
}

void DesktopHome::stop() {
    if (window_) {
        // Finishes the worker's jobs and delivers what they posted before the widgets they target
        // are destroyed.
        root_->worker().drain();
        QApplication::processEvents();
        window_.reset();
        root_ = nullptr;
        QApplication::processEvents();
    }
}

// Valid only after start; root_ is null otherwise.
ui::ShellView& DesktopHome::shell() {
    return *root_->shell();
}

}  // namespace zorvik::test
