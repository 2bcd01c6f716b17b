// The panel a drawer opens below its fields to delete a record that others point at: a caption, the
// choice of the record to move them to, and the danger button that deletes. Hidden until opened.
// Named "{prefix}Reassign" and "{prefix}ConfirmDelete".
#pragma once

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

class QComboBox;
class QPushButton;
class QScrollArea;

namespace zorvik::ui {

class DeleteTargetPanel : public QWidget {
  public:
    DeleteTargetPanel(const QString& prefix, const QString& caption, const QString& confirmText,
                      QScrollArea* scroll, QWidget* parent);

    QComboBox* targets() const { return targets_; }
    QPushButton* confirm() const { return confirm_; }

    // Fills the choice (`first` with no id, then each name and id), shows the panel, puts the focus
    // on the choice and scrolls the button into view.
    void open(const QString& first, const std::vector<std::pair<QString, QString>>& namesAndIds);

  private:
    QComboBox* targets_;
    QPushButton* confirm_;
    QScrollArea* scroll_;
};

}  // namespace zorvik::ui
