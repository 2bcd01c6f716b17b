// The whole content of the main window: runs the boot on the background worker and
// shows what it ends in — the loading screen, the first run, the shell of the open
// book, or a critical screen. It owns what survives shell rebuilds: the store opener,
// the worker, the language and the theme.
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <memory>
#include <optional>
#include <string>

#include "appcore/boot.h"
#include "appcore/first_book.h"
#include "appcore/screen_data.h"
#include "db/local_kv.h"
#include "db/store.h"
#include "host/app_dirs.h"
#include "ui/screens/onboarding/onboarding_view.h"
#include "ui/shell/shell_api.h"
#include "ui/shell/shell_view.h"
#include "ui/shell/worker.h"

namespace zorvik::ui {

class CriticalScreen;
class LoadingScreen;
class OnboardingView;
class ShellView;
class TextContextMenu;

class AppRoot : public QStackedWidget, public AppearanceControl {
    Q_OBJECT
  public:
    explicit AppRoot(const host::AppDirs& dirs, QWidget* parent = nullptr);
    ~AppRoot() override;
    static AppRoot* instance();

    // Runs the boot (again): the shell's identity changed, or retry was pressed.
    void boot();
    void switchBook(const std::string& bookId);
    void reloadBook();

    appcore::BootStatus status() const { return status_; }
    ShellView* shell() const { return shell_; }
    OnboardingView* onboarding() const { return onboarding_; }
    CriticalScreen* critical() const { return critical_; }
    LoadingScreen* loading() const { return loading_; }
    BackgroundWorker& worker() { return *worker_; }
    std::shared_ptr<db::Store> store() const { return store_; }
    db::LocalKeyValueStore& localStore() { return local_; }
    const host::AppDirs& dirs() const { return dirs_; }

    // AppearanceControl
    void setLanguage(i18n::Language language) override;
    void setThemePref(appcore::ThemePref pref) override;

    // The render-crash guard: the whole window shows the critical screen.
    void showRenderCrash(const QString& name, const QString& message);

  Q_SIGNALS:
    void statusChanged(appcore::BootStatus status);

  private:
    void setStatus(appcore::BootStatus status);
    void onBooted(appcore::BootResult result, appcore::ScreenData data, std::string dataError);
    void showOnboarding();
    void buildShell(const appcore::ScreenData& data, const std::string& screen);
    // One backup of the open book when its newest is a day old, off the window's thread.
    void takeStartupBackup();
    void createFirstBook(const appcore::FirstBook& book);
    void rebuildForLanguage();

    host::AppDirs dirs_;
    db::LocalKeyValueStore local_;
    std::unique_ptr<db::StoreOpener> opener_;
    std::unique_ptr<BackgroundWorker> worker_;
    std::shared_ptr<db::Store> store_;
    appcore::BootStatus status_ = appcore::BootStatus::Loading;
    std::uint64_t bootGeneration_ = 0;
    std::uint64_t reloadCounter_ = 0;
    bool startupBackupDue_ = true;
    std::string bookId_;
    LoadingScreen* loading_;
    CriticalScreen* critical_;
    QPointer<OnboardingView> onboarding_;
    QPointer<ShellView> shell_;
    TextContextMenu* contextMenu_;
};

}  // namespace zorvik::ui
