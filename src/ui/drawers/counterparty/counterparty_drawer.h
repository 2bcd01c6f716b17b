// The counterparty drawer: "Новый контрагент" / "Карточка контрагента" — name, parent,
// icon, colour and favourite; in business books also the kind and the legal section
// (INN, OGRN/OGRNIP, KPP, address, notes) checked as they are typed; delete with the
// reassignment of its operations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ledger/counterparty.h"
#include "ui/kit/drawer_footer.h"
#include "ui/kit/drawer_form.h"
#include "ui/shell/shell_api.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zorvik::ui {

class DeleteTargetPanel;
class KeyGrid;

// Drawer that creates or edits one counterparty; it is in edit mode when an id was passed, and the
// public accessors expose its widgets so outside code can drive and inspect the form.
class CounterpartyDrawer : public Drawer {
    Q_OBJECT
  public:
    CounterpartyDrawer(ShellApi& shell, const DrawerArgs& args, QWidget* parent = nullptr);
    QString title() const override;
    void submit() override;
    QWidget* firstField() const override;

    // Becomes true, together with the loaded signal, once the counterparty list has been applied,
    // including when the requested id was not found.
    bool isLoaded() const { return loaded_; }
    // Null in personal books, where no kind picker is created.
    QComboBox* kindField() const { return kind_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* innField() const { return inn_; }
    QLineEdit* ogrnField() const { return ogrn_; }
    QLineEdit* kppField() const { return kpp_; }
    QLabel* innHint() const { return innHint_; }
    QLabel* ogrnHint() const { return ogrnHint_; }
    QLabel* kppHint() const { return kppHint_; }
    QComboBox* parentField() const { return parent_; }
    KeyGrid* colorField() const { return style_.color; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* deleteButton() const { return footer_.remove; }
    QComboBox* reassignField() const { return reassign_; }
    QPushButton* confirmDeleteButton() const { return confirmDelete_; }
    QPushButton* lookupButton() const { return lookup_; }

  Q_SIGNALS:
    void loaded();

  private:
    void apply(std::vector<ledger::Counterparty> list);
    void fillParents();
    void syncColor();
    void checkLegal();
    void startDelete();

    ShellApi& shell_;
    bool business_ = false;
    // Set only from the "id" drawer argument; stored_ stays empty until apply finds that id in
    // list_.
    std::optional<std::string> id_;
    std::vector<ledger::Counterparty> list_;
    std::optional<ledger::Counterparty> stored_;
    QComboBox* kind_ = nullptr;
    QLineEdit* name_;
    QWidget* legal_;
    QLineEdit* inn_;
    QLabel* innHint_;
    QPushButton* lookup_;
    QLineEdit* ogrn_;
    QLabel* ogrnHint_;
    QWidget* kppBox_;
    QLineEdit* kpp_;
    QLabel* kppHint_;
    QLineEdit* address_;
    QLineEdit* notes_;
    QLabel* parentLabel_;
    QComboBox* parent_;
    IconColorFields style_;
    QCheckBox* favorite_;
    QLabel* error_;
    DeleteTargetPanel* deletePanel_;
    QComboBox* reassign_;
    QPushButton* confirmDelete_;
    DrawerFooter footer_;
    // The colour the record stores, kept apart from the grid, which may be showing a parent's
    // inherited colour.
    QString ownColor_;
    bool loaded_ = false;
    // True from the start of a save or delete until it completes, so a second submit or confirm is
    // ignored.
    bool busy_ = false;
};

}  // namespace zorvik::ui
