// The categories of the book: expense, income and transfer trees with each row's
// operations, sum and share for the chosen period, a search, and "new category".
#pragma once

#include "appcore/category_screen.h"
#include "insights/period.h"
#include "ui/screens/figure_tree_screen.h"

namespace zorvik::ui {

class PeriodSelector;

class CategoriesScreen : public FigureTreeScreen {
    Q_OBJECT
  public:
    CategoriesScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;

    const appcore::CategoriesView& view() const { return view_; }
    // The period the figures are for; a change reads them again.
    void setPeriod(const insights::PeriodState& period);
    const insights::PeriodState& period() const { return period_; }
    PeriodSelector* periodSelector() const { return periodSelector_; }
    // Pinned by tests and screenshots; else the clock's.
    void setNow(std::int64_t nowMs);

  private:
    void reload();
    void rebuild();

    PeriodSelector* periodSelector_;
    insights::PeriodState period_;
    appcore::CategoriesData data_;
    appcore::CategoriesView view_;
};

}  // namespace zorvik::ui
