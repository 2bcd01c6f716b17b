// The planned-payment drawer: a new expected payment (optionally a monthly series) or
// an existing plan to edit or delete; a plan of a series asks which of its plans a
// change reaches. Checks and texts come from appcore/planned_payment_form.h.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>

#include "appcore/planned_payment_form.h"
#include "ledger/recurring_rule.h"
#include "ui/shell/shell_api.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvik::ui {

// "Только эту" / "Эту и все будущие" / "Всю серию" for a save or a delete: a panel
// laid over the drawer (it stays inside the window, so the drawer's keys still work).
class SeriesScopeDialog : public QFrame {
    Q_OBJECT
  public:
    SeriesScopeDialog(bool deleting, QWidget* over);
    QPushButton* button(ledger::SeriesScope scope) const;
    // Covers the drawer and takes the focus.
    void open();

  Q_SIGNALS:
    void chosen(ledger::SeriesScope scope);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPushButton* single_;
    QPushButton* future_;
    QPushButton* series_;
};

class PlannedPaymentDrawer : public Drawer {
    Q_OBJECT
  public:
    PlannedPaymentDrawer(ShellApi& shell, const DrawerArgs& args, QWidget* parent = nullptr);
    QString title() const override;
    void submit() override;
    QWidget* firstField() const override;

    QComboBox* kindField() const { return kind_; }
    QLineEdit* amountField() const { return amount_; }
    QLabel* amountHint() const { return amountHint_; }
    QComboBox* categoryField() const { return category_; }
    QComboBox* counterpartyField() const { return counterparty_; }
    QComboBox* accountField() const { return account_; }
    QDateEdit* dateField() const { return date_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* repeatField() const { return repeat_; }
    QDateEdit* untilField() const { return until_; }
    QLabel* previewLabel() const { return preview_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* noticeLabel() const { return notice_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* saveButton() const { return save_; }
    SeriesScopeDialog* scopeDialog() const { return scope_; }
    bool isReady() const { return ready_; }
    // Asks for a deletion (twice outside a series, through the scope dialog inside one).
    void requestDelete();

  Q_SIGNALS:
    void ready();

  private:
    void fill(appcore::PlannedDrawerData data);
    void refillCategories();
    void updateHints();
    appcore::PlannedPaymentForm form() const;
    std::int64_t expectedAt() const;
    void showError(const appcore::PlannedFormError& error);
    void save(std::optional<ledger::SeriesScope> scope, std::int64_t amountMinor);
    void remove(std::optional<ledger::SeriesScope> scope);
    void askScope(bool deleting, std::function<void(ledger::SeriesScope)> then);
    void runWrite(std::function<void(db::Store&)> job, const char* actionKey);

    ShellApi& shell_;
    std::optional<std::string> planId_;
    QString askedKind_;
    appcore::PlannedDrawerData data_;
    bool ready_ = false;
    bool busy_ = false;
    bool deleteArmed_ = false;
    QWidget* form_;
    QLabel* problem_;
    QComboBox* kind_;
    QLineEdit* amount_;
    QLabel* amountHint_;
    QComboBox* category_;
    QComboBox* counterparty_;
    QComboBox* account_;
    QDateEdit* date_;
    QLineEdit* name_;
    QWidget* repeatBox_;
    QComboBox* repeat_;
    QWidget* untilBox_;
    QDateEdit* until_;
    QLabel* preview_;
    QLabel* notice_;
    QLabel* error_;
    QPushButton* delete_;
    QPushButton* cancel_;
    QPushButton* save_;
    QPointer<SeriesScopeDialog> scope_;
};

}  // namespace zorvik::ui
