// The row at the foot of a form drawer: a side action (delete) on the left, Cancel and
// the primary Save on the right. The buttons are named "{prefix}Delete",
// "{prefix}Cancel" and "{prefix}Save" for tests and accessibility tools.
#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace zorvik::ui {

struct DrawerFooter {
    QHBoxLayout* row = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* save = nullptr;

    // Gives each button its text as its spoken name.
    void nameButtons() const;
};

// `removeRole` is the button role of the theme ("ghost" or "danger").
DrawerFooter makeDrawerFooter(QWidget* parent, const QString& prefix, const QString& removeText,
                              const char* removeRole, const QString& cancelText,
                              const QString& saveText);

// A delete that asks again on its own button: the first press turns its text into the
// question, the second deletes; any edit in between takes the question back.
class TwoStepDelete {
  public:
    TwoStepDelete(QPushButton* button, QString text, QString confirmText);
    // True when this press is the second; otherwise asks and returns false.
    bool confirmed();
    // Takes the question back, if it was asked.
    void reset();

  private:
    QPushButton* button_;
    QString text_;
    QString confirmText_;
    bool asked_ = false;
};

}  // namespace zorvik::ui
