// One account's page: its balance, the current month's figures and the journal of its
// operations (the operations table fixed to this account; a row opens the operation).
// Opened with navigate("account", {"id"}).
#pragma once

#include <cstdint>

#include "appcore/accounts_view.h"
#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zorvik::ui {

class MoneyLabel;
class OperationsScreen;

class AccountScreen : public Screen {
    Q_OBJECT
  public:
    AccountScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    void openWith(const QVariantMap& args) override;
    void scrollToTop() override;
    // The journal below the figures carries out the palette's commands on the account.
    bool runCommand(std::string_view id) override;

    const appcore::AccountPageView& view() const { return view_; }
    OperationsScreen* journal() const { return journal_; }
    QLabel* monthLine() const { return monthLine_; }

  Q_SIGNALS:
    void viewApplied();

  private:
    void reload();
    void apply(appcore::AccountPageView view);

    ShellApi& shell_;
    PageFrame page_;
    QPushButton* back_;
    QPushButton* edit_;
    QPushButton* import_;
    QPushButton* all_;
    MoneyLabel* balance_;
    QLabel* monthLine_;
    QWidget* creditBox_;
    QProgressBar* creditBar_;
    QLabel* creditText_;
    QLabel* creditDetail_;
    QLabel* incomeLabel_;
    MoneyLabel* income_;
    QLabel* expenseLabel_;
    MoneyLabel* expense_;
    QLabel* count_;
    OperationsScreen* journal_;
    std::string accountId_;
    std::uint64_t generation_ = 0;
    appcore::AccountPageView view_;
};

}  // namespace zorvik::ui
