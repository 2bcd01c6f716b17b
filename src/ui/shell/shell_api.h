// What the shell offers the screens and drawers that live in it, and the registry
// through which they join it: a screen is an id with a label key, an icon and a
// factory; a drawer is a kind with a factory. Later screens add themselves in
// registerBuiltins() (ui/shell/builtins.cpp).
#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "appcore/screen_data.h"
#include "appcore/theme_tokens.h"
#include "db/store.h"
#include "i18n/translator.h"

namespace zorvik::ui {

// Success: a long action finished and says what it did (an import's result).
enum class BannerKind { Warning, Error, Success };

using DrawerArgs = QVariantMap;

// The interface language and theme, which outlive the shell that changes them.
class AppearanceControl {
  public:
    virtual ~AppearanceControl() = default;
    // Saved to both stores; the open window is redrawn at once.
    virtual void setLanguage(i18n::Language language) = 0;
    virtual void setThemePref(appcore::ThemePref pref) = 0;
};

class ShellApi {
  public:
    virtual ~ShellApi() = default;
    // Shows a screen; the open drawer closes; the screen already shown scrolls to the top.
    // Non-empty `args` are handed to the screen's openWith() (a drill-down filter, an
    // account page's account).
    virtual void navigate(const std::string& screen, const QVariantMap& args = {}) = 0;
    virtual void openDrawer(const std::string& kind, const DrawerArgs& args = {}) = 0;
    virtual void closeDrawer() = 0;
    // An empty text dismisses the banner.
    virtual void showBanner(const QString& text, BannerKind kind = BannerKind::Warning) = 0;
    virtual void switchBook(const std::string& bookId) = 0;
    virtual void reloadBook() = 0;
    // Reads the screen data again (after every write).
    virtual void refreshAll() = 0;
    // Shows a failed action in the banner, in the words of the error presenter.
    virtual void reportError(const std::exception& error, std::string_view action) = 0;
    // Runs a write on the background worker; then refreshes and calls `done` with no
    // error, or reports the error with `action` and calls `done` with it.
    virtual void write(std::function<void(db::Store&)> job, std::string_view action,
                       std::function<void(std::exception_ptr)> done = {}) = 0;
    virtual std::shared_ptr<db::Store> store() const = 0;
    // The last screen data read; null before the first read completes.
    virtual const appcore::ScreenData* data() const = 0;
    virtual AppearanceControl& appearance() = 0;
    // Runs `job` on the background worker, in order with every other read and write;
    // the function it returns runs on the window's thread unless `receiver` is gone.
    virtual void runInBackground(QObject* receiver,
                                 std::function<std::function<void()>(db::Store&)> job) = 0;

    // A screen's own read off the window's thread: `done(result)` runs on the window's
    // thread; a failure is logged and shown in the banner with `action`. A screen that
    // may ask again before the answer comes keeps a generation number and drops old
    // answers itself.
    template <typename Job, typename Done>
    void read(QObject* receiver, Job job, Done done, std::string action = {}) {
        runInBackground(
            receiver,
            [this, job = std::move(job), done = std::move(done),
             action = std::move(action)](db::Store& store) mutable -> std::function<void()> {
                try {
                    auto result = job(store);
                    return [done = std::move(done), result = std::move(result)]() mutable {
                        done(std::move(result));
                    };
                } catch (...) {
                    return [this, error = std::current_exception(), action] {
                        try {
                            std::rethrow_exception(error);
                        } catch (const std::exception& e) {
                            reportError(e, action);
                        } catch (...) {
                        }
                    };
                }
            });
    }
};

// A screen: draws the screen data it is given and forwards what the person does.
class Screen : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    virtual void setData(const appcore::ScreenData& data) = 0;
    // The field "/" focuses, if the screen has one.
    virtual QWidget* searchField() const { return nullptr; }
    virtual void scrollToTop() {}
    // What another screen asked this one to show (navigate() with arguments).
    virtual void openWith(const QVariantMap& args) { (void)args; }
    // A palette command the screen carries out over what it shows ("export-operations");
    // false when it has none of that id.
    virtual bool runCommand(std::string_view id) {
        (void)id;
        return false;
    }
};

// A drawer: a form over the screen. Ctrl+Enter calls submit(); the drawer closes
// itself through the shell when its write succeeds.
class Drawer : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    virtual QString title() const = 0;
    virtual void submit() = 0;
    // The field that gets the focus when the drawer opens.
    virtual QWidget* firstField() const { return nullptr; }

  protected:
    // Runs `job` as a write. When it returns, `settle` runs if this drawer is still
    // open (to take back its busy state), and the drawer closes once the write succeeded.
    void writeAndClose(ShellApi& shell, std::function<void(db::Store&)> job,
                       std::string_view action, std::function<void()> settle) {
        QPointer<Drawer> self(this);
        shell.write(std::move(job), action,
                    [self, &shell, settle = std::move(settle)](std::exception_ptr error) {
                        if (!self) {
                            return;
                        }
                        settle();
                        if (!error) {
                            shell.closeDrawer();
                        }
                    });
    }
};

struct ScreenEntry {
    std::string id;
    std::string labelKey;  // the navigation label
    QString icon;
    std::function<Screen*(ShellApi&, QWidget* parent)> create;
};

struct DrawerEntry {
    std::string kind;
    std::function<Drawer*(ShellApi&, const DrawerArgs&, QWidget* parent)> create;
};

class Registry {
  public:
    // The program's registry with the built-in screens and drawers.
    static Registry& instance();

    void addScreen(ScreenEntry entry);
    void addDrawer(DrawerEntry entry);
    const ScreenEntry* screen(std::string_view id) const;
    const DrawerEntry* drawer(std::string_view kind) const;
    bool hasScreen(std::string_view id) const { return screen(id) != nullptr; }
    bool hasDrawer(std::string_view kind) const { return drawer(kind) != nullptr; }

  private:
    std::map<std::string, ScreenEntry, std::less<>> screens_;
    std::map<std::string, DrawerEntry, std::less<>> drawers_;
};

// Adds the screens and drawers this program has (defined with them, in builtins.cpp).
void registerBuiltins(Registry& registry);

}  // namespace zorvik::ui
