// The cashback drawer: "new-cashback" (optionally {"accountId"}) and the card of a rule
// ("cashback" {"id"}). Card, target (kind locked on a card; a category is kept by its
// name), percentage with quick chips, period, monthly cap; Save stays disabled with the
// first missing item as its tooltip. Checks and texts come from the core.
#pragma once

#include <optional>
#include <string>

#include "appcore/cashback_drawer.h"
#include "insights/cashback_screen.h"
#include "ui/kit/drawer_footer.h"
#include "ui/kit/drawer_form.h"
#include "ui/shell/shell_api.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zorvik::ui {

class CashbackDrawer : public Drawer {
    Q_OBJECT
  public:
    CashbackDrawer(ShellApi& shell, const DrawerArgs& args, QWidget* parent = nullptr);
    QString title() const override;
    void submit() override;
    QWidget* firstField() const override;

    bool loaded() const { return loaded_; }
    QComboBox* accountField() const { return account_; }
    QPushButton* categoryKind() const { return kinds_.category; }
    QPushButton* counterpartyKind() const { return kinds_.counterparty; }
    QComboBox* targetField() const { return target_; }
    QLineEdit* pctField() const { return pct_; }
    QPushButton* periodButton(ledger::CashbackPeriodKind kind) const;
    QDateEdit* untilField() const { return until_; }
    QCheckBox* limitSwitch() const { return limitOn_; }
    QLineEdit* limitField() const { return limit_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* saveButton() const { return footer_.save; }
    QPushButton* deleteButton() const { return footer_.remove; }

  Q_SIGNALS:
    void loadedChanged();

  private:
    void load();
    void apply(ledger::CashbackDrawerData data);
    void setKind(ledger::CashbackTarget::Kind kind);
    void setPeriod(ledger::CashbackPeriodKind kind);
    void fillTargets();
    void refresh();
    void remove();
    ledger::CashbackDrawerInput input() const;
    std::optional<ledger::CashbackTarget> chosenTarget() const;

    ShellApi& shell_;
    std::optional<std::string> editingId_;
    std::optional<std::string> preselectAccount_;
    ledger::CashbackDrawerData data_;
    ledger::CashbackTarget::Kind kind_ = ledger::CashbackTarget::Kind::Category;
    ledger::CashbackPeriodKind period_ = ledger::CashbackPeriodKind::Month;
    QComboBox* account_;
    TargetKindSwitch kinds_;
    QComboBox* target_;
    QLineEdit* pct_;
    QPushButton* periodMonth_;
    QPushButton* periodUntil_;
    QPushButton* periodPermanent_;
    QLabel* periodHint_;
    QDateEdit* until_;
    QCheckBox* limitOn_;
    QLineEdit* limit_;
    QLabel* error_;
    DrawerFooter footer_;
    bool loaded_ = false;
    bool busy_ = false;
    // Set once the footer is built.
    std::optional<TwoStepDelete> confirmDelete_;
};

}  // namespace zorvik::ui
