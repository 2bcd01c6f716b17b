// A word-wrapped label that asks its layout for every line its current width needs.
// Deep in nested boxes inside a scroll area, a plain wrapped label can be measured at a
// wider width than it is given; its last line then lies over the widget below it.
#pragma once

#include <QLabel>

namespace zorvik::ui {

class WrappingLabel : public QLabel {
  public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace zorvik::ui
