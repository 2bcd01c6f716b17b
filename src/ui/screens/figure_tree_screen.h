// What the screens that are one searchable figure tree (categories, counterparties) share:
// the frame, the search as the screen's search field, the clock of the figures, and the
// generation that lets only the latest read draw.
#pragma once

#include <cstdint>
#include <string>

#include "ui/kit/figure_tree_frame.h"
#include "ui/shell/shell_api.h"

namespace zorvik::ui {

class FigureTree;

class FigureTreeScreen : public Screen {
    Q_OBJECT
  public:
    FigureTreeScreen(ShellApi& shell, QWidget* parent);
    QWidget* searchField() const override;
    void scrollToTop() override;
    FigureTree* tree() const { return frame_.tree; }

  Q_SIGNALS:
    // The figures of a read were drawn.
    void shown();

  protected:
    // Pinned by tests and screenshots (`nowMs_`); else the clock's.
    std::int64_t now() const;

    ShellApi& shell_;
    FigureTreeFrame frame_;
    std::string bookId_;
    std::int64_t nowMs_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace zorvik::ui
