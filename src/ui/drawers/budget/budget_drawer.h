// The budget drawer: "new-budget" and the card of a budget ("budget" {"id"}). Target kind
// (locked on a card), the category or counterparty, the monthly limit and an optional
// name; checks and texts come from the core, the save and the delete run on the worker.
#pragma once

#include <optional>
#include <string>

#include "insights/budget_screen.h"
#include "ui/kit/drawer_footer.h"
#include "ui/kit/drawer_form.h"
#include "ui/shell/shell_api.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvik::ui {

class BudgetDrawer : public Drawer {
    Q_OBJECT
  public:
    // `args`: "id" opens the card of that budget; "categoryId" / "counterpartyId"
    // preselect a target of a new one.
    BudgetDrawer(ShellApi& shell, const DrawerArgs& args, QWidget* parent = nullptr);
    QString title() const override;
    void submit() override;
    QWidget* firstField() const override;

    bool loaded() const { return loaded_; }
    QPushButton* categoryKind() const { return kinds_.category; }
    QPushButton* counterpartyKind() const { return kinds_.counterparty; }
    QComboBox* targetField() const { return target_; }
    QLineEdit* amountField() const { return amount_; }
    QLineEdit* nameField() const { return name_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* previewTitle() const { return previewTitle_; }
    QLabel* previewLimit() const { return previewLimit_; }
    QPushButton* saveButton() const { return footer_.save; }
    QPushButton* deleteButton() const { return footer_.remove; }

  Q_SIGNALS:
    void loadedChanged();

  private:
    void load();
    void apply(ledger::BudgetDrawerData data);
    void fillTargets();
    void setKind(ledger::BudgetTargetType kind);
    void refresh();
    void remove();
    std::optional<std::string> chosenTargetId() const;
    QString chosenTargetName() const;

    ShellApi& shell_;
    std::optional<std::string> editingId_;
    std::optional<std::string> preselectCategory_;
    std::optional<std::string> preselectCounterparty_;
    ledger::BudgetDrawerData data_;
    ledger::BudgetTargetType kind_ = ledger::BudgetTargetType::Category;
    TargetKindSwitch kinds_;
    QLabel* targetLabel_;
    QComboBox* target_;
    QLabel* amountLabel_;
    QLineEdit* amount_;
    QLineEdit* name_;
    QLabel* previewTitle_;
    QLabel* previewLimit_;
    QLabel* error_;
    DrawerFooter footer_;
    bool loaded_ = false;
    bool busy_ = false;
    // Set once the footer is built.
    std::optional<TwoStepDelete> confirmDelete_;
};

}  // namespace zorvik::ui
