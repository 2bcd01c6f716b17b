/*
 * Hosts the main window's stacked pages (loading, critical, onboarding and the book's shell) and
 * switches between them as the boot progresses. boot() runs appcore::runBoot and the first
 * screen-data read on the background worker, then hands the result to onBooted() on the window's
 * thread. A generation counter drops results from boots that a newer boot has replaced. Book
 * switches, first-book creation, backups and settings writes also run as worker jobs that capture
 * the shared store_, while language and theme changes go to the local mirror at once.
 */
#include "ui/shell/app_root.h"

#include <QApplication>

#include "appcore/navigation.h"
#include "dataformat/backups.h"
#include "db/interface_prefs.h"
#include "db/migrations.h"
#include "host/log.h"
#include "i18n/describe_error.h"
#include "ledger/book.h"
#include "ui/kit/text.h"
#include "ui/screens/boot/boot_screens.h"
#include "ui/screens/onboarding/onboarding_view.h"
#include "ui/shell/shell_view.h"
#include "ui/shell/text_context_menu.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {
// The live root that instance() returns; the constructor sets it and the destructor clears it.
AppRoot* gRoot = nullptr;
}

AppRoot::AppRoot(const host::AppDirs& dirs, QWidget* parent)
    : QStackedWidget(parent),
      dirs_(dirs),
      local_(db::LocalKeyValueStore::inConfigDir(dirs.config)),
      opener_(std::make_unique<db::StoreOpener>(db::defaultStoreOptions(dirs))),
      worker_(std::make_unique<BackgroundWorker>()) {
    gRoot = this;
    setObjectName("appRoot");
    // The first frame already speaks the mirrored (else the system's) language and wears
    // the mirrored theme.
    i18n::setLanguage(db::initialLanguage(local_, db::environmentPreferredLanguages()));
    // Only the first root creates the Theme, parented to qApp so it outlives this widget; a later
    // root only applies the mirrored preference to it.
    if (Theme::instance() == nullptr) {
        new Theme(db::loadMirroredTheme(local_), qApp);
    } else {
        Theme::instance()->setPref(db::loadMirroredTheme(local_));
    }
    // Before the first shell exists there are no icons to refresh, so a theme change then is
    // ignored here.
    connect(Theme::instance(), &Theme::changed, this, [this] {
        if (shell_) {
            shell_->refreshIcons();
        }
    });
    loading_ = new LoadingScreen(this);
    critical_ = new CriticalScreen(this);
    addWidget(loading_);
    addWidget(critical_);
    // A render crash reloads the book that was open; any other failure reruns the whole boot.
    connect(critical_, &CriticalScreen::retryRequested, this, [this] {
        if (critical_->failure().kind == appcore::CriticalKind::RenderCrash) {
            reloadBook();
        } else {
            boot();
        }
    });
    contextMenu_ = new TextContextMenu(this);
    setCurrentWidget(loading_);
}

AppRoot::~AppRoot() {
    // Jobs still queued hold the store; they finish before the opener goes away.
    worker_.reset();
    // Cleared only while it still points here, so destroying an older root cannot unset a newer
    // one.
    if (gRoot == this) {
        gRoot = nullptr;
    }
}

AppRoot* AppRoot::instance() {
    return gRoot;
}

void AppRoot::setStatus(appcore::BootStatus status) {
    status_ = status;
    Q_EMIT statusChanged(status);
}

void AppRoot::boot() {
    // Each call takes a new number; the reply at 232 is dropped unless it still matches. Example:
    // two boots in a row take 1 and 2, and the reply of boot 1 sees 1 != 2 and returns.
    const std::uint64_t generation = ++bootGeneration_;
    if (shell_) {
        // Deferred deletion, so a shell whose own signal led here is not destroyed while its
        // handler still runs.
        shell_->deleteLater();
        shell_ = nullptr;
    }
    loading_->retranslate();
    setCurrentWidget(loading_);
    setStatus(appcore::BootStatus::Loading);
    struct Booted {
        appcore::BootResult result;
        appcore::ScreenData data;
        std::string dataError;
    };
    // The job captures raw pointers, not this; the destructor empties the worker before the opener
    // and the local store are destroyed.
    db::StoreOpener* opener = opener_.get();
    db::LocalKeyValueStore* local = &local_;
    const std::string databasePath = (dirs_.databaseDir() / "zorvik.sqlite").string();
    worker_->run(
        this,
        [opener, local, databasePath] {
            Booted booted;
            appcore::BootInput input;
            input.openStore = [opener] { return opener->open(); };
            input.local = local;
            input.databasePath = databasePath;
            input.preferredLanguages = db::environmentPreferredLanguages();
            booted.result = appcore::runBoot(input);
            if (booted.result.status == appcore::BootStatus::Ready) {
                // Step 13: the screen data of the open book, in the boot's language.
                i18n::setLanguage(booted.result.language);
                // A failed screen-data read does not fail the boot: the message travels to
                // onBooted, which builds the shell anyway and then refreshes it.
                try {
                    booted.data =
                        appcore::loadScreenData(booted.result.store->db(), booted.result.bookId);
                } catch (const std::exception& e) {
                    booted.dataError = e.what();
                }
            }
            return booted;
        },
        [this, generation](Booted booted) {
            if (generation != bootGeneration_) {
                return;  // the shell was rebuilt meanwhile
            }
            onBooted(std::move(booted.result), std::move(booted.data), std::move(booted.dataError));
        });
}

void AppRoot::onBooted(appcore::BootResult result, appcore::ScreenData data,
                       std::string dataError) {
    // A boot that produced no store keeps the previous one, so later jobs still have a store to
    // use.
    if (result.store) {
        store_ = result.store;
    }
    switch (result.status) {
        case appcore::BootStatus::Error:
            host::logError("[zorvik] boot failed: " + result.failureLog);
            critical_->show(*result.failure);
            setCurrentWidget(critical_);
            setStatus(appcore::BootStatus::Error);
            return;
        case appcore::BootStatus::Onboarding:
            i18n::setLanguage(result.language);
            if (Theme* theme = Theme::instance()) {
                theme->setPref(db::settleTheme(*store_, local_));
            }
            startupBackupDue_ = false;  // a first book is not backed up "at start"
            showOnboarding();
            setStatus(appcore::BootStatus::Onboarding);
            return;
        case appcore::BootStatus::Ready:
            break;
        case appcore::BootStatus::Loading:
            // A Loading result changes nothing, so the loading screen stays up.
            return;
    }
    i18n::setLanguage(result.language);
    if (Theme* theme = Theme::instance()) {
        theme->setPref(db::settleTheme(*store_, local_));
    }
    bookId_ = result.bookId;
    // The shell then starts from empty data that carries only the book's id, and refreshAll at the
    // end reloads it.
    if (!dataError.empty()) {
        host::logWarn("[zorvik] startup screen data failed: " + dataError);
        data.book.id = result.bookId;
    }
    if (onboarding_) {
        onboarding_->deleteLater();
        onboarding_ = nullptr;
    }
    // Flows that rebuild the shell and want to land elsewhere leave the screen here.
    std::optional<std::string> hint;
    // The hint is removed as soon as it is read, so it steers one rebuild only; a local-store
    // failure is ignored and the default screen is used.
    try {
        hint = local_.get("zorvik:initialTab");
        if (hint) {
            local_.remove("zorvik:initialTab");
        }
    } catch (const std::exception&) {
    }
    // The tabs for this kind of book, keeping only ids that have a registered screen;
    // initialScreen picks the hint if possible, otherwise its default.
    const auto nav = appcore::navigationFor(
        ledger::bookKindOf(data.book.kind),
        [](std::string_view id) { return Registry::instance().hasScreen(id); });
    buildShell(data, appcore::initialScreen(hint, nav));
    setStatus(appcore::BootStatus::Ready);
    // Only the program's first open book, not a rebuild (book switch, language).
    if (startupBackupDue_) {
        startupBackupDue_ = false;
        takeStartupBackup();
    }
    if (!dataError.empty()) {
        // Asks every screen to read again, since the shell was built on empty data.
        shell_->refreshAll();
    }
}

// The job captures copies of the store, the book id and the folder, so it touches no members while
// running. It returns an empty string on success, and any other message becomes a warning banner
// if a shell still exists.
void AppRoot::takeStartupBackup() {
    // Posted once the shell stands on the boot's screen data, so the first screen never
    // waits for it; on the worker it cannot interleave with an edit and serialise half of
    // one.
    worker_->run(
        this,
        [store = store_, bookId = bookId_, folder = dirs_.localData]() -> std::string {
            try {
                dataformat::backupAtStart(store->db(),
                                          dataformat::BackupStore::underLocalData(folder),
                                          store->deviceId(), bookId);
                return {};
            } catch (const std::exception& e) {
                host::logWarn(std::string("[zorvik] start-up backup failed: ") + e.what());
                return i18n::describeError(e, i18n::t("backups.action.startup"));
            }
        },
        [this](const std::string& message) {
            if (!message.empty() && shell_) {
                shell_->showBanner(qs(message), BannerKind::Warning);
            }
        });
}

void AppRoot::buildShell(const appcore::ScreenData& data, const std::string& screen) {
    if (shell_) {
        // Taken out of the stack at once so that only the new shell is shown; its deletion waits
        // for the event loop.
        removeWidget(shell_);
        shell_->deleteLater();
    }
    shell_ = new ShellView(store_, data, screen, *worker_, *this, this);
    connect(shell_, &ShellView::switchBookRequested, this,
            [this](const QString& id) { switchBook(id.toStdString()); });
    connect(shell_, &ShellView::reloadRequested, this, &AppRoot::reloadBook);
    connect(shell_, &ShellView::renderCrashed, this, &AppRoot::showRenderCrash);
    connect(shell_, &ShellView::quitRequested, qApp, &QCoreApplication::quit);
    addWidget(shell_);
    setCurrentWidget(shell_);
    // A banner left for after the rebuild is shown once.
    try {
        // Read and removed together, so the banner appears after one rebuild only; a local-store
        // failure just means no banner.
        if (auto pending = local_.get("zorvik:pendingBanner")) {
            local_.remove("zorvik:pendingBanner");
            shell_->showBanner(qs(*pending), BannerKind::Warning);
        }
    } catch (const std::exception&) {
    }
}

void AppRoot::showOnboarding() {
    // Any earlier onboarding view is replaced, so its texts follow the current language.
    if (onboarding_) {
        removeWidget(onboarding_);
        onboarding_->deleteLater();
    }
    onboarding_ = new OnboardingView(this);
    connect(onboarding_, &OnboardingView::createRequested, this, &AppRoot::createFirstBook);
    addWidget(onboarding_);
    setCurrentWidget(onboarding_);
    onboarding_->focusFirst();
}

void AppRoot::createFirstBook(const appcore::FirstBook& book) {
    // Without a store from the boot there is nothing to create the book in.
    if (!store_) {
        return;
    }
    onboarding_->setBusy(true);
    worker_->run(
        this,
        [store = store_, book]() -> std::pair<std::string, std::exception_ptr> {
            try {
                return {appcore::createFirstBook(*store, book), nullptr};
            } catch (...) {
                // The exception is carried back as an exception_ptr and described on the window's
                // thread.
                return {std::string(), std::current_exception()};
            }
        },
        [this](std::pair<std::string, std::exception_ptr> outcome) {
            if (outcome.second) {
                host::logError("[zorvik] first book failed: " +
                               db::describeFailure(outcome.second));
                // A QPointer, so it is null if the view was destroyed while the job ran.
                if (onboarding_) {
                    onboarding_->showError(qs(
                        i18n::describeError(outcome.second, i18n::t("onboarding.error.finalize"))));
                }
                return;
            }
            // The created book is already current: the boot opens it.
            switchBook(outcome.first);
        });
}

// Writes the new current book on the worker, then boots again so the shell is rebuilt around it;
// on failure the shell stays and shows an error banner.
void AppRoot::switchBook(const std::string& bookId) {
    if (!store_) {
        return;
    }
    worker_->run(
        this,
        [store = store_, bookId]() -> std::exception_ptr {
            try {
                ledger::setCurrentBookId(store->db(), bookId);
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        },
        [this](std::exception_ptr error) {
            if (error) {
                if (shell_) {
                    shell_->showBanner(
                        qs(i18n::describeError(error, i18n::t("shell.action.switchBook"))),
                        BannerKind::Error);
                }
                return;
            }
            boot();
        });
}

void AppRoot::reloadBook() {
    // Counts reloads; the reload itself is a full boot.
    ++reloadCounter_;
    boot();
}

void AppRoot::setLanguage(i18n::Language language) {
    // Choosing the language already in use does not trigger a rebuild.
    if (language == i18n::currentLanguage()) {
        return;
    }
    i18n::setLanguage(language);
    // Mirror first (the next start's first frame), then the settings store.
    db::writeMirroredLanguage(local_, language);
    if (store_) {
        // Fire and forget: a failed write is only logged, and the mirror already holds the choice.
        worker_->post([store = store_, language] {
            try {
                db::writeStoredLanguage(*store, language);
            } catch (const std::exception& e) {
                host::logWarn(std::string("[zorvik] saving app.language failed: ") + e.what());
            }
        });
    }
    // The control that asked may be inside the shell being rebuilt: rebuild afterwards.
    QMetaObject::invokeMethod(
        this, [this] { rebuildForLanguage(); }, Qt::QueuedConnection);
}

void AppRoot::rebuildForLanguage() {
    loading_->retranslate();
    if (status_ == appcore::BootStatus::Error) {
        critical_->retranslate();
    }
    // Rebuilt only while it is the visible page.
    if (onboarding_ && currentWidget() == onboarding_) {
        showOnboarding();
    }
    if (shell_) {
        // The rebuilt shell gives the focus back to the control that had it (the
        // language picker, usually), found again by its name.
        QWidget* focused = QApplication::focusWidget();
        // Only a focused widget inside the shell is remembered, and only by its objectName; a
        // widget without a name gets no focus back.
        const QString focusName =
            focused != nullptr && shell_->isAncestorOf(focused) ? focused->objectName() : QString();
        const std::string screen = shell_->currentScreen();
        // Copied because buildShell replaces the shell that owns these data.
        appcore::ScreenData data = *shell_->data();
        buildShell(data, screen);
        // Texts computed in the core (hints, kind names) follow the new language.
        shell_->refreshAll();
        if (!focusName.isEmpty()) {
            // findChild returns the first child that has the name.
            if (auto* again = shell_->findChild<QWidget*>(focusName)) {
                again->setFocus(Qt::OtherFocusReason);
            }
        }
    }
}

// Applied at once with no rebuild; the icons follow through the Theme::changed connection made in
// the constructor.
void AppRoot::setThemePref(appcore::ThemePref pref) {
    if (Theme* theme = Theme::instance()) {
        theme->setPref(pref);
    }
    db::writeMirroredTheme(local_, pref);
    if (store_) {
        worker_->post([store = store_, pref] {
            try {
                db::writeStoredTheme(*store, pref);
            } catch (const std::exception& e) {
                host::logWarn(std::string("[zorvik] saving app.theme failed: ") + e.what());
            }
        });
    }
}

void AppRoot::showRenderCrash(const QString& name, const QString& message) {
    std::string entry = "[ui] render crash: " + name.toStdString() + ": " + message.toStdString() +
                        "\n" + message.toStdString();
    // Caps the logged entry at 2000 characters: a 1500-character message gives an entry over 3000
    // characters, which is cut to 2000.
    if (entry.size() > 2000) {
        entry.resize(2000);
    }
    host::logError(entry);
    appcore::CriticalFailure failure;
    failure.kind = appcore::CriticalKind::RenderCrash;
    // A crash with no name is shown with the code "Error".
    failure.code = name.isEmpty() ? "Error" : name.toStdString();
    critical_->show(failure);
    if (shell_) {
        // The shell is only hidden; a retry reboots, and the boot deletes it.
        shell_->hide();
    }
    setCurrentWidget(critical_);
}

}  // namespace zorvik::ui
