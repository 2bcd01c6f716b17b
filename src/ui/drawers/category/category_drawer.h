// The category drawer: "Новая категория" (kind, name, parent of the same kind, icon and
// colour guessed from the name until picked) and "Карточка категории" (the same for a
// stored category, with delete and the reassignment of its operations).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ledger/category.h"
#include "ui/kit/drawer_footer.h"
#include "ui/kit/drawer_form.h"
#include "ui/shell/shell_api.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zorvik::ui {

class DeleteTargetPanel;
class KeyGrid;

class CategoryDrawer : public Drawer {
    Q_OBJECT
  public:
    // Without an "id" a new category ("kind", "parentId" optional).
    CategoryDrawer(ShellApi& shell, const DrawerArgs& args, QWidget* parent = nullptr);
    QString title() const override;
    void submit() override;
    QWidget* firstField() const override;

    bool isLoaded() const { return loaded_; }
    QComboBox* kindField() const { return kind_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* parentField() const { return parent_; }
    KeyGrid* iconField() const { return style_.icon; }
    KeyGrid* colorField() const { return style_.color; }
    QLabel* errorLabel() const { return error_; }
    QLabel* inheritHint() const { return style_.inherit; }
    QPushButton* deleteButton() const { return footer_.remove; }
    QComboBox* reassignField() const { return reassign_; }
    QPushButton* confirmDeleteButton() const { return confirmDelete_; }

  Q_SIGNALS:
    void loaded();

  private:
    struct Loaded {
        std::vector<ledger::Category> categories;
        std::optional<ledger::CategoryDeleteCheck> check;
    };
    void apply(Loaded data);
    ledger::CategoryKind currentKind() const;
    void fillParents();
    void syncColor();
    void guessFromName();
    void startDelete();
    void runDelete(std::optional<std::string> target);

    ShellApi& shell_;
    std::optional<std::string> id_;
    std::optional<std::string> requestedParent_;
    std::vector<ledger::Category> categories_;
    std::optional<ledger::Category> stored_;
    std::optional<ledger::CategoryDeleteCheck> check_;
    QComboBox* kind_;
    QLineEdit* name_;
    QLabel* parentLabel_;
    QComboBox* parent_;
    IconColorFields style_;
    QLabel* error_;
    DeleteTargetPanel* deletePanel_;
    QComboBox* reassign_;
    QPushButton* confirmDelete_;
    DrawerFooter footer_;
    QString ownColor_;
    bool iconPicked_ = false;
    bool colorPicked_ = false;
    bool loaded_ = false;
    bool busy_ = false;
};

}  // namespace zorvik::ui
