// Settings, "Импорт и экспорт": the entry to the import wizard at its source tiles and the
// history of the book's imports, each applied one with the rollback of its operations.
#pragma once

#include <QWidget>
#include <cstdint>

#include "appcore/import_wizard.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace zorvik::ui {

class ShellApi;

class ImportExportTab : public QWidget {
    Q_OBJECT
  public:
    explicit ImportExportTab(ShellApi& shell, QWidget* parent = nullptr);

    void reload();
    QTableWidget* table() const { return table_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* importButton() const { return import_; }
    bool loading() const { return loading_; }
    // The delete button of the history's row `row`, or null for a rolled-back one.
    QPushButton* deleteButton(int row) const;

  Q_SIGNALS:
    void reloaded();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void apply(appcore::HistoryView view);
    void confirmRollback(const appcore::HistoryRow& row, QPushButton* button);
    void openBackups();

    ShellApi& shell_;
    std::uint64_t generation_ = 0;
    bool loading_ = false;
    QPushButton* import_;
    QLabel* bookNote_;
    QTableWidget* table_;
    QLabel* empty_;
};

}  // namespace zorvik::ui
