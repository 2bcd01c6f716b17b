// The categories of the book: expense, income and transfer trees with each row's
// operations, sum and share for the chosen period, a search, and "new category".
#pragma once

#include "appcore/category_screen.h"
#include "insights/period.h"
#include "ui/kit/figure_tree_frame.h"
#include "ui/shell/shell_api.h"

namespace zorvik::ui {

class FigureTree;
class PeriodSelector;

class CategoriesScreen : public Screen {
    Q_OBJECT
  public:
    CategoriesScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    QWidget* searchField() const override;
    void scrollToTop() override;

    FigureTree* tree() const { return frame_.tree; }
    const appcore::CategoriesView& view() const { return view_; }
    // The period the figures are for; a change reads them again.
    void setPeriod(const insights::PeriodState& period);
    const insights::PeriodState& period() const { return period_; }
    PeriodSelector* periodSelector() const { return periodSelector_; }
    // Pinned by tests and screenshots; else the clock's.
    void setNow(std::int64_t nowMs);

  Q_SIGNALS:
    // The figures of a read were drawn.
    void shown();

  private:
    void reload();
    void rebuild();
    std::int64_t now() const;

    ShellApi& shell_;
    FigureTreeFrame frame_;
    PeriodSelector* periodSelector_;
    insights::PeriodState period_;
    appcore::CategoriesData data_;
    appcore::CategoriesView view_;
    std::string bookId_;
    std::int64_t nowMs_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace zorvik::ui
