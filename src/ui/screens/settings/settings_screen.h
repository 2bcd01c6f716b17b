// Settings: the "Общие" tab with the appearance block (language and theme). The other
// tabs join as their Parts land.
#pragma once

#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QComboBox;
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

  private:
    ShellApi& shell_;
    PageFrame page_;
    QTabBar* tabs_;
    QComboBox* language_;
    QComboBox* theme_;
};

}  // namespace zorvik::ui
