// The accounts of the book by kind, with balances, a search field and "new account".
#pragma once

#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvik::ui {

class AccountListModel;
class AccountListView;

class AccountsScreen : public Screen {
    Q_OBJECT
  public:
    AccountsScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    QWidget* searchField() const override;
    void scrollToTop() override;
    AccountListModel* model() const { return model_; }

  private:
    void refilter();

    ShellApi& shell_;
    PageFrame page_;
    QLineEdit* search_;
    QPushButton* newAccount_;
    AccountListModel* model_;
    AccountListView* list_;
    QLabel* empty_;
    appcore::ScreenData data_;
};

}  // namespace zorvik::ui
