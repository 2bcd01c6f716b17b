// The counterparties of the book, by kind in business books, each with its operations,
// income and expense this month and all time, a search, and "new counterparty".
#pragma once

#include "appcore/counterparty_screen.h"
#include "ui/kit/figure_tree_frame.h"
#include "ui/shell/shell_api.h"

namespace zorvik::ui {

class FigureTree;

class CounterpartiesScreen : public Screen {
    Q_OBJECT
  public:
    CounterpartiesScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    QWidget* searchField() const override;
    void scrollToTop() override;

    FigureTree* tree() const { return frame_.tree; }
    const appcore::CounterpartiesView& view() const { return view_; }
    // Pinned by tests and screenshots; else the clock's.
    void setNow(std::int64_t nowMs) { nowMs_ = nowMs; }

  Q_SIGNALS:
    // The figures of a read were drawn.
    void shown();

  private:
    void reload();
    void rebuild();
    std::int64_t now() const;

    ShellApi& shell_;
    FigureTreeFrame frame_;
    bool business_ = false;
    appcore::CounterpartiesData data_;
    appcore::CounterpartiesView view_;
    std::string bookId_;
    std::int64_t nowMs_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace zorvik::ui
