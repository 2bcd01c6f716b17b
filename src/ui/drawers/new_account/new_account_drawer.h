// The "new account" drawer: name, kind, currency and opening balance; the account is
// created through the ledger on the background worker.
#pragma once

#include "ui/shell/shell_api.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvik::ui {

class NewAccountDrawer : public Drawer {
    Q_OBJECT
  public:
    NewAccountDrawer(ShellApi& shell, QWidget* parent = nullptr);
    QString title() const override;
    void submit() override;
    QWidget* firstField() const override;
    QLineEdit* nameField() const { return name_; }
    QLineEdit* balanceField() const { return balance_; }
    QLabel* errorLabel() const { return error_; }

  private:
    ShellApi& shell_;
    QLineEdit* name_;
    QComboBox* kind_;
    QComboBox* currency_;
    QLineEdit* balance_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* create_;
    bool busy_ = false;
};

}  // namespace zorvik::ui
