// The book's first screen: the total balance and the accounts with their balances.
// It holds the "summary" slot until the summary screen takes it over in the registry.
#pragma once

#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QLabel;
class QPushButton;

namespace zorvik::ui {

class AccountListModel;
class AccountListView;
class MoneyLabel;

class HomeScreen : public Screen {
    Q_OBJECT
  public:
    HomeScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    void scrollToTop() override;
    MoneyLabel* total() const { return total_; }

  private:
    ShellApi& shell_;
    PageFrame page_;
    MoneyLabel* total_;
    QLabel* totalHint_;
    QLabel* empty_;
    AccountListModel* model_;
    AccountListView* list_;
    QPushButton* newAccount_;
    QPushButton* allAccounts_;
};

}  // namespace zorvik::ui
