// What the shell offers the screens and drawers that live in it, and the registry
// through which they join it: a screen is an id with a label key, an icon and a
// factory; a drawer is a kind with a factory. Later screens add themselves in
// registerBuiltins() (ui/shell/builtins.cpp).
#pragma once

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

enum class BannerKind { Warning, Error };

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
    virtual void navigate(const std::string& screen) = 0;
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
