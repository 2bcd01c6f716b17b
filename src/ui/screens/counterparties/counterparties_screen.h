// The counterparties of the book, by kind in business books, each with its operations,
// income and expense this month and all time, a search, and "new counterparty".
#pragma once

#include "appcore/counterparty_screen.h"
#include "ui/screens/figure_tree_screen.h"

namespace zorvik::ui {

class CounterpartiesScreen : public FigureTreeScreen {
    Q_OBJECT
  public:
    CounterpartiesScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;

    const appcore::CounterpartiesView& view() const { return view_; }
    // Pinned by tests and screenshots; else the clock's.
    void setNow(std::int64_t nowMs) { nowMs_ = nowMs; }

  private:
    void reload();
    void rebuild();

    bool business_ = false;
    appcore::CounterpartiesData data_;
    appcore::CounterpartiesView view_;
};

}  // namespace zorvik::ui
