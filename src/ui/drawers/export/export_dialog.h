// "Экспорт операций": the format, how many rows the current filter exports, and the file
// written on the background worker, then its path with a button that opens it.
#pragma once

#include <QDialog>

#include "io/operations_export.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace zorvik::ui {

class ShellApi;

// Opens the dialog over `parent` for the journal's filter, or for every operation of
// `accountId` when it is given (an account's page).
void openExportDialog(ShellApi& shell, const insights::OperationsFilter& filter,
                      const std::string& accountId, QWidget* parent);

class ExportDialog : public QDialog {
    Q_OBJECT
  public:
    ExportDialog(ShellApi& shell, io::OperationsExportRequest request, QWidget* parent = nullptr);

    QPushButton* submitButton() const { return submit_; }
    QLabel* countLabel() const { return count_; }
    QLabel* pathLabel() const { return path_; }
    bool busy() const { return busy_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

  private:
    void readCount();
    void startExport();
    io::ExportFormat chosenFormat() const;

    ShellApi& shell_;
    io::OperationsExportRequest request_;
    std::int64_t rows_ = -1;
    bool busy_ = false;
    QString savedPath_;
    QStackedWidget* pages_;
    QRadioButton* csv_;
    QRadioButton* xlsx_;
    QRadioButton* json_;
    QLabel* count_;
    QPushButton* submit_;
    QLabel* doneText_;
    QLabel* path_;
    QLabel* failure_;
};

}  // namespace zorvik::ui
