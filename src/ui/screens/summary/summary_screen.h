// The first screen of a book: the greeting, the balance with this month's income and
// expense, four figures, the cash flow, expenses by category for a chosen period, the
// latest operations and the month's budgets. Everything it shows is computed by
// insights::computeSummary on the background worker; the screen keeps only the donut's
// period, the flow mode and what it last drew.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "insights/summary.h"
#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QButtonGroup;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zorvik::ui {

class PeriodSelector;

namespace charts {
class CountUpLabel;
class DonutChart;
class FlowChart;
}  // namespace charts

class SummaryScreen : public Screen {
    Q_OBJECT
  public:
    SummaryScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    void scrollToTop() override;

    // The day the ranges and labels are taken from; fixed when the screen opens.
    void setNow(std::int64_t nowMs);
    // The last summary drawn (null before the first read ends).
    const insights::SummaryData* summary() const { return summary_ ? &*summary_ : nullptr; }
    // Reads are in flight.
    bool loading() const { return pending_ > 0; }

    charts::FlowChart* flowChart() const { return flowChart_; }
    charts::DonutChart* donut() const { return donut_; }
    PeriodSelector* periodSelector() const { return period_; }
    QPushButton* flowModeButton(insights::FlowMode mode) const;
    QPushButton* newOperationButton() const { return newOperation_; }
    // The rows of the recent list, newest first.
    QList<QWidget*> recentRows() const;

  private:
    void reload(bool keepOnFailure);
    void show(const insights::SummaryData& s);
    void showHero(const insights::SummaryData& s);
    void showKpis(const insights::SummaryData& s);
    void showFlow(const insights::SummaryData& s);
    void showDonut(const insights::SummaryData& s);
    void showRecent(const insights::SummaryData& s);
    void showBudgets(const insights::SummaryData& s);

    ShellApi& shell_;
    PageFrame page_;
    std::string bookId_;
    std::int64_t now_ = 0;
    insights::FlowMode flowMode_ = insights::FlowMode::SixMonths;
    std::optional<insights::SummaryData> summary_;
    int generation_ = 0;
    int pending_ = 0;

    QPushButton* newOperation_;
    // Hero.
    QLabel* heroTitle_;
    charts::CountUpLabel* heroAmount_;
    QLabel* heroOther_;
    QLabel* heroIncome_;
    QLabel* heroExpense_;
    QLabel* heroFree_;
    // KPI cards.
    struct Kpi {
        QLabel* title;
        charts::CountUpLabel* value;
        QLabel* other;
        QLabel* hint;
    };
    Kpi kpis_[4];
    // Cash flow.
    QLabel* flowHeadline_;
    QButtonGroup* flowModes_;
    QWidget* legendTransfers_;
    charts::FlowChart* flowChart_;
    QWidget* transfers_;
    QLabel* transferIn_;
    QLabel* transferOut_;
    QLabel* transferNet_;
    // Donut.
    PeriodSelector* period_;
    charts::DonutChart* donut_;
    QLabel* donutEmpty_;
    QVBoxLayout* donutLegend_;
    QLabel* donutOther_;
    // Recent operations and budgets.
    QVBoxLayout* recentList_;
    QLabel* recentEmpty_;
    QVBoxLayout* budgetList_;
    QWidget* budgetsEmpty_;
};

}  // namespace zorvik::ui
