// The row at the foot of a form drawer: a side action (delete) on the left, Cancel and
// the primary Save on the right. The buttons are named "{prefix}Delete",
// "{prefix}Cancel" and "{prefix}Save" for tests and accessibility tools.
#pragma once

#include <QString>
#include <string_view>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace zorvik::ui {

struct DrawerFooter {
    QHBoxLayout* row = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* save = nullptr;
};

// `removeRole` is the button role of the theme ("ghost" or "danger").
DrawerFooter makeDrawerFooter(QWidget* parent, const QString& prefix, const QString& removeText,
                              const char* removeRole, const QString& cancelText,
                              const QString& saveText);

// The footer of a drawer that makes or edits one record: its texts are the catalogue's
// "{keys}delete", "{keys}cancel" and "{keys}save" ("{keys}create" for a new record), the
// delete is shown for a stored record only, and each button's text is its spoken name.
DrawerFooter makeRecordFooter(QWidget* parent, const QString& prefix, std::string_view keys,
                              const char* removeRole, bool stored);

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
