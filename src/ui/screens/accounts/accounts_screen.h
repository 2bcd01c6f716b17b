// The accounts of the open book: the total of each currency, the active accounts by
// kind (a card opens the account page; drag a card to reorder or move it to another
// group) and the collapsed archived section. Reads its figures off the window's thread.
#pragma once

#include <QAbstractListModel>
#include <cstdint>

#include "appcore/accounts_view.h"
#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace zorvik::ui {

class AccountBoardModel;
class AccountBoardView;

// The archived accounts: name and kind, the closing date and the balance.
class ArchivedAccountsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { IdRole = Qt::UserRole + 1, KindRole, ClosedRole, BalanceRole, NegativeRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<appcore::ArchivedAccountRow> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<appcore::ArchivedAccountRow> rows_;
};

class AccountsScreen : public Screen {
    Q_OBJECT
  public:
    AccountsScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    QWidget* searchField() const override;
    void scrollToTop() override;

    AccountBoardModel* model() const { return model_; }
    AccountBoardView* board() const { return board_; }
    QPushButton* archivedToggle() const { return archivedToggle_; }
    QListView* archivedList() const { return archivedList_; }
    const appcore::AccountsView& view() const { return view_; }
    // Moves a card as a drop does: into group `kind`, before `beforeId` (empty: last).
    void moveAccount(const QString& accountId, const QString& kind, const QString& beforeId);
    // Moves the selected card one place up or down (Alt+↑ / Alt+↓), across groups too.
    void moveSelected(int step);
    // Reads the figures again.
    void reload();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  Q_SIGNALS:
    // The figures of a read are on the screen.
    void viewApplied();

  private:
    void apply(appcore::AccountsView view);
    void refilter();
    void setArchivedOpen(bool open);

    ShellApi& shell_;
    PageFrame page_;
    QLineEdit* search_;
    QPushButton* newAccount_;
    QWidget* totals_;
    QVBoxLayout* totalsColumn_;
    AccountBoardModel* model_;
    AccountBoardView* board_;
    QLabel* empty_;
    QLabel* dragHint_;
    QPushButton* archivedToggle_;
    QListView* archivedList_;
    ArchivedAccountsModel* archivedModel_;
    QLabel* archivedEmpty_;
    bool archivedOpen_ = false;
    QString keepSelected_;  // the card moved by the keyboard, selected again after the read
    std::string bookId_;
    std::uint64_t generation_ = 0;
    appcore::AccountsView view_;
};

}  // namespace zorvik::ui
