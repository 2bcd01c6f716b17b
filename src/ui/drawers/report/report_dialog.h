// The dialog of one report: its parameters (period, format, grouping, counterparty, file
// name), the preview built on the worker, and the download into the downloads folder.
#pragma once

#include <QDialog>
#include <optional>

#include "insights/business_report.h"
#include "insights/period.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zorvik::ui {

class ShellApi;

struct ReportDialogSetup {
    insights::ReportCatalogueEntry entry;
    std::string bookId;
    std::string format = "xlsx";
    insights::PeriodState period;  // the reports screen's period
    std::int64_t nowMs = 0;
};

class ReportDialog : public QDialog {
    Q_OBJECT
  public:
    ReportDialog(ShellApi& shell, ReportDialogSetup setup, QWidget* parent = nullptr);

    QPushButton* previewButton() const { return preview_; }
    QPushButton* downloadButton() const { return download_; }
    QLabel* errorLabel() const { return error_; }
    QLineEdit* fileNameField() const { return fileName_; }
    QComboBox* counterpartyField() const { return counterparty_; }
    // The preview's page (null before one is built).
    QWidget* previewPage() const { return previewPage_; }

  Q_SIGNALS:
    // A file was saved in this format ("xlsx" or "csv").
    void downloaded(const QString& format);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

  private:
    void buildForm();
    std::optional<insights::ReportRequest> requestFromForm();
    void buildPreview();
    void showPreview(const insights::BusinessReport& report);
    void downloadFile();
    std::string chosenFormat() const;

    ShellApi& shell_;
    ReportDialogSetup setup_;
    bool busy_ = false;
    std::optional<insights::ReportRequest> request_;
    std::optional<insights::BusinessReport> report_;
    QStackedWidget* pages_;
    QWidget* form_;
    QButtonGroup* periods_;
    QLineEdit* from_;
    QLineEdit* to_;
    QWidget* customRow_;
    QButtonGroup* formats_;
    QComboBox* grouping_ = nullptr;
    QComboBox* counterparty_ = nullptr;
    QLineEdit* fileName_;
    QLabel* extension_;
    QLabel* error_;
    QPushButton* preview_;
    QWidget* previewPage_ = nullptr;
    QVBoxLayout* previewColumn_ = nullptr;
    QPushButton* download_ = nullptr;
};

}  // namespace zorvik::ui
