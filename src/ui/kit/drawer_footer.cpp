#include "ui/kit/drawer_footer.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <utility>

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

void DrawerFooter::nameButtons() const {
    for (QPushButton* b : {remove, cancel, save}) {
        b->setAccessibleName(b->text());
    }
}

TwoStepDelete::TwoStepDelete(QPushButton* button, QString text, QString confirmText)
    : button_(button), text_(std::move(text)), confirmText_(std::move(confirmText)) {}

bool TwoStepDelete::confirmed() {
    if (asked_) {
        return true;
    }
    asked_ = true;
    button_->setText(confirmText_);
    button_->setAccessibleName(confirmText_);
    return false;
}

void TwoStepDelete::reset() {
    if (asked_) {
        asked_ = false;
        button_->setText(text_);
    }
}

}  // namespace zorvik::ui
