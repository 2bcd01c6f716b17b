// The account drawer: "new-account" creates an account, "account" {"id"} is its card.
// Name, kind (the colour follows the kind until one is picked here), currency, opening
// balance, credit limit for credit cards, colour, archive or restore; on a card, a new
// currency asks for the conversion rate and confirms the rewrite of the operations.
#pragma once

#include <optional>

#include "ledger/account.h"
#include "ui/shell/shell_api.h"

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvik::ui {

class AccountDrawer : public Drawer {
    Q_OBJECT
  public:
    // An empty id creates a new account.
    AccountDrawer(ShellApi& shell, const QString& accountId, QWidget* parent = nullptr);
    QString title() const override;
    void submit() override;
    QWidget* firstField() const override;

    QLineEdit* nameField() const { return name_; }
    QComboBox* kindField() const { return kind_; }
    QComboBox* currencyField() const { return currency_; }
    QLineEdit* balanceField() const { return balance_; }
    QLineEdit* limitField() const { return limit_; }
    QLineEdit* rateField() const { return rate_; }
    QWidget* rateRow() const { return rateRow_; }
    QWidget* limitRow() const { return limitRow_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* virtualNote() const { return virtualNote_; }
    QFrame* confirmPanel() const { return confirm_; }
    QLabel* confirmText() const { return confirmText_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* archiveButton() const { return archive_; }
    QString colorId() const;
    void pickColor(const QString& id);  // as a click on the swatch does
    bool loaded() const { return !accountId_.isEmpty() ? stored_.has_value() : true; }

  Q_SIGNALS:
    void accountLoaded();

  private:
    void load();
    void fill(const ledger::Account& account);
    void selectColor(const QString& id);
    void kindChanged();
    void updateRate();
    void showError(const QString& message, QWidget* field);
    void write(bool confirmed);
    void toggleArchive();
    void setBusy(bool busy);

    ShellApi& shell_;
    QString accountId_;
    std::optional<ledger::Account> stored_;
    QLineEdit* name_;
    QComboBox* kind_;
    QComboBox* currency_;
    QWidget* rateRow_;
    QLabel* rateLabel_;
    QLabel* rateHint_;
    QLineEdit* rate_;
    QLineEdit* balance_;
    QWidget* limitRow_;
    QLineEdit* limit_;
    QButtonGroup* colors_;
    QLabel* virtualNote_;
    QLabel* error_;
    QFrame* confirm_;
    QLabel* confirmText_;
    QPushButton* confirmOk_;
    QPushButton* confirmCancel_;
    QPushButton* archive_;
    QPushButton* cancel_;
    QPushButton* save_;
    bool colorPicked_ = false;
    bool confirming_ = false;
    bool busy_ = false;
};

}  // namespace zorvik::ui
