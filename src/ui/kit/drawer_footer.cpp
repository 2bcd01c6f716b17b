#include "ui/kit/drawer_footer.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace zorvik::ui {

DrawerFooter makeDrawerFooter(QWidget* parent, const QString& prefix, const QString& removeText,
                              const char* removeRole, const QString& cancelText,
                              const QString& saveText) {
    DrawerFooter footer;
    footer.remove = new QPushButton(removeText, parent);
    footer.remove->setObjectName(prefix + "Delete");
    footer.remove->setProperty("role", removeRole);
    footer.cancel = new QPushButton(cancelText, parent);
    footer.cancel->setObjectName(prefix + "Cancel");
    footer.save = new QPushButton(saveText, parent);
    footer.save->setObjectName(prefix + "Save");
    footer.save->setProperty("role", "primary");
    footer.row = new QHBoxLayout;
    footer.row->addWidget(footer.remove);
    footer.row->addStretch(1);
    footer.row->addWidget(footer.cancel);
    footer.row->addWidget(footer.save);
    return footer;
}

}  // namespace zorvik::ui
