// Pick tiles that behave as one control for the arrows yet each keep their place in the
// Tab order. A QButtonGroup would take every tile but the focused one out of the Tab
// order (Qt does so for checkable buttons of any group).
#pragma once

#include <QObject>
#include <vector>

class QAbstractButton;

namespace zorvik::ui {

class ArrowFocus : public QObject {
  public:
    // Up/Left and Down/Right move the focus between `buttons`, in this order, and pick the
    // tile they reach, as radio buttons do; owned by the first button.
    static void link(const std::vector<QAbstractButton*>& buttons);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit ArrowFocus(const std::vector<QAbstractButton*>& buttons);
    std::vector<QAbstractButton*> buttons_;
};

}  // namespace zorvik::ui
