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
};

// `removeRole` is the button role of the theme ("ghost" or "danger").
DrawerFooter makeDrawerFooter(QWidget* parent, const QString& prefix, const QString& removeText,
                              const char* removeRole, const QString& cancelText,
                              const QString& saveText);

}  // namespace zorvik::ui
