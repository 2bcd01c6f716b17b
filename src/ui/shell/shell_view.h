// The shell of an open book: sidebar, notice banner, the current screen, the drawer
// host and the command palette, the window's keyboard shortcuts, and the screen data
// read on the background worker. Rebuilt from scratch when its identity (book, reload
// counter) changes; nothing of it outlives a book switch.
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "appcore/navigation.h"
#include "appcore/screen_data.h"
#include "appcore/shortcuts.h"
#include "ui/shell/shell_api.h"

class QElapsedTimer;

namespace zorvik::ui {

class BackgroundWorker;
class CommandPaletteView;
class DrawerHost;
class NoticeBanner;
class RecurrenceTicker;
class Sidebar;

class ShellView : public QWidget, public ShellApi {
    Q_OBJECT
  public:
    ShellView(std::shared_ptr<db::Store> store, const appcore::ScreenData& data,
              const std::string& initialScreen, BackgroundWorker& worker,
              AppearanceControl& appearance, QWidget* parent = nullptr);
    ~ShellView() override;

    // ShellApi
    void navigate(const std::string& screen, const QVariantMap& args = {}) override;
    void openDrawer(const std::string& kind, const DrawerArgs& args = {}) override;
    void closeDrawer() override;
    void showBanner(const QString& text, BannerKind kind = BannerKind::Warning) override;
    void switchBook(const std::string& bookId) override;
    void reloadBook() override;
    void refreshAll() override;
    void reportError(const std::exception& error, std::string_view action) override;
    void write(std::function<void(db::Store&)> job, std::string_view action,
               std::function<void(std::exception_ptr)> done = {}) override;
    std::shared_ptr<db::Store> store() const override { return store_; }
    const appcore::ScreenData* data() const override { return &data_; }
    AppearanceControl& appearance() override { return appearance_; }
    void runInBackground(QObject* receiver,
                         std::function<std::function<void()>(db::Store&)> job) override;

    const std::string& currentScreen() const { return current_; }
    Screen* screenWidget(const std::string& id) const;
    Sidebar* sidebar() const { return sidebar_; }
    NoticeBanner* banner() const { return banner_; }
    DrawerHost* drawerHost() const { return drawers_; }
    CommandPaletteView* palette() const { return palette_; }
    RecurrenceTicker* recurrenceTicker() const { return recurrence_; }
    void openPalette();
    void openBookSwitcher();
    void refreshIcons();
    // Generation of the newest screen-data request; results of older ones are dropped.
    std::uint64_t dataGeneration() const { return generation_; }

  Q_SIGNALS:
    void switchBookRequested(const QString& bookId);
    void reloadRequested();
    void dataApplied();
    void renderCrashed(const QString& name, const QString& message);
    // Ctrl+Q, once the writes in flight have finished.
    void quitRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyData(const appcore::ScreenData& data);
    bool handleKey(QKeyEvent* event);
    // Keys that act on the focus rather than on the window: Escape in a search field,
    // Enter on a button, the page keys on a scrolling screen.
    bool handleFocusKey(QKeyEvent* event);
    void focusSearch();
    void run(appcore::ShortcutAction action);
    void quitAfterWrites();

    std::shared_ptr<db::Store> store_;
    BackgroundWorker& worker_;
    AppearanceControl& appearance_;
    appcore::ScreenData data_;
    appcore::Navigation navigation_;
    std::string current_;
    Sidebar* sidebar_;
    NoticeBanner* banner_;
    QStackedWidget* screens_;
    std::map<std::string, Screen*> screenWidgets_;
    DrawerHost* drawers_;
    CommandPaletteView* palette_;
    RecurrenceTicker* recurrence_;
    appcore::ShortcutMachine shortcuts_;
    std::unique_ptr<QElapsedTimer> clock_;
    std::uint64_t generation_ = 0;
    const QEvent* lastEvent_ = nullptr;
    QPointer<QWidget> lastReceiver_;
};

// True when keys typed now go into text: inputs, text areas, selectors, spin boxes.
bool isTextField(const QWidget* widget);

}  // namespace zorvik::ui
