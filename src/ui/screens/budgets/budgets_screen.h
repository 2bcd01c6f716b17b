// The budgets of the book for the current month: the total limit with its bar, three
// tiles, and the category and counterparty sections as lists. A row opens the budget's
// card; its amounts open the month's operations behind them.
#pragma once

#include <QStringList>
#include <cstdint>

#include "insights/budget_screen.h"
#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QLabel;
class QPushButton;

namespace zorvik::ui {

class BudgetListModel;
class BudgetListView;
class ProgressBar;

class BudgetsScreen : public Screen {
    Q_OBJECT
  public:
    BudgetsScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    void scrollToTop() override;

    // What is drawn (tests read it).
    const ledger::BudgetsScreenData& shown() const { return shown_; }
    BudgetListModel* model(int section) const { return sections_[section].model; }
    BudgetListView* list(int section) const { return sections_[section].list; }
    bool loaded() const { return loaded_; }

  Q_SIGNALS:
    void shownChanged();

  private:
    struct SectionWidgets {
        QLabel* title = nullptr;
        QLabel* summary = nullptr;
        QLabel* empty = nullptr;
        BudgetListModel* model = nullptr;
        BudgetListView* list = nullptr;
    };
    struct TileWidgets {
        QLabel* title = nullptr;
        QLabel* value = nullptr;
        QLabel* hint = nullptr;
    };

    void reload();
    void present(ledger::BudgetsScreenData data);
    void openSpending(int section, int row);

    ShellApi& shell_;
    PageFrame page_;
    QPushButton* newBudget_;
    QLabel* heroTitle_;
    QLabel* heroUsed_;
    QLabel* heroAmounts_;
    QLabel* heroRemaining_;
    ProgressBar* heroBar_;
    TileWidgets tiles_[3];
    SectionWidgets sections_[2];
    ledger::BudgetsScreenData shown_;
    std::string bookId_;
    std::uint64_t generation_ = 0;
    bool loaded_ = false;
};

}  // namespace zorvik::ui
