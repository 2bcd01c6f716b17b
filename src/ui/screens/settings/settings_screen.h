// Settings: a tab bar over a stack of pages. "Общие" holds the appearance block (language and
// theme); every other tab is its own widget in this folder, added with addTab.
#pragma once

#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QComboBox;
class QStackedWidget;
class QTabBar;

namespace zorvik::ui {

class SettingsScreen : public Screen {
    Q_OBJECT
  public:
    SettingsScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    void scrollToTop() override;
    QComboBox* languageBox() const { return language_; }
    QComboBox* themeBox() const { return theme_; }
    QTabBar* tabBar() const { return tabs_; }

  private:
    void addTab(const QString& label, QWidget* page);

    ShellApi& shell_;
    PageFrame page_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
    QComboBox* language_;
    QComboBox* theme_;
};

}  // namespace zorvik::ui
