// "Бэкапы": the book's backups with three figures, the automatic triggers and their
// dialog, the list by day with restore and delete, and the create-now button. Every
// read and write runs on the background worker; the texts come from appcore.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "appcore/backups_tab.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace zorvik::ui {

class ShellApi;

// A question with "Отмена" and a confirming button that turns busy while the answer's
// work runs; the one who asked calls finish() when it is over.
class BackupConfirmDialog : public QDialog {
    Q_OBJECT
  public:
    BackupConfirmDialog(const QString& title, const QString& confirm, QString busy,
                        QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    QPushButton* confirmButton() const { return confirm_; }
    bool busy() const { return busy_; }
    // Closes the dialog after success; takes back the busy state after a failure.
    void finish(bool ok);

  Q_SIGNALS:
    void confirmed();

  protected:
    void reject() override;

  private:
    QVBoxLayout* body_;
    QPushButton* confirm_;
    QString confirmText_;
    QString busyText_;
    bool busy_ = false;
};

// "Настройки автобэкапа": the switches, N and the age limit, saved together.
class BackupSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    BackupSettingsDialog(ShellApi& shell, dataformat::BackupSettings current,
                         QWidget* parent = nullptr);
    dataformat::BackupSettings chosen() const;
    QCheckBox* beforeSyncBox() const { return beforeSync_; }
    QCheckBox* everyBox() const { return every_; }
    QComboBox* everyChoice() const { return everyN_; }
    QPushButton* saveButton() const { return save_; }
    void submit();

  Q_SIGNALS:
    void saved();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

  private:
    void showValues(const dataformat::BackupSettings& s);

    ShellApi& shell_;
    dataformat::BackupSettings current_;
    bool busy_ = false;
    QCheckBox* beforeSync_;
    QCheckBox* onSync_;
    QCheckBox* onImport_;
    QCheckBox* onRollback_;
    QCheckBox* every_;
    QComboBox* everyN_;
    QCheckBox* retain_;
    QComboBox* retainDays_;
    QPushButton* save_;
};

class BackupsTab : public QWidget {
    Q_OBJECT
  public:
    explicit BackupsTab(ShellApi& shell, QWidget* parent = nullptr);

    // Reads the list again (the figures, the settings and the rows of the page).
    void reload();
    void createNow();
    // Opens the confirmation of a listed backup's restore or delete.
    BackupConfirmDialog* askRestore(const std::string& id);
    BackupConfirmDialog* askDelete(const std::string& id);
    BackupSettingsDialog* openSettings();

    const appcore::BackupsTabView& view() const { return view_; }
    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    QPushButton* createButton() const { return create_; }
    QCheckBox* allBooksBox() const { return allBooks_; }
    QWidget* progressPanel() const { return progress_; }
    QDialog* errorBox() const { return errorBox_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void draw();
    void showProgress(const QString& title, const QString& hint, int percent);
    void hideProgressSoon(int ms);
    const appcore::BackupRowView* row(const std::string& id) const;
    void restore(const appcore::BackupRowView& row, QPointer<BackupConfirmDialog> dialog);
    void showRestoreFailure(const QString& message);

    ShellApi& shell_;
    appcore::BackupsTabView view_;
    bool loaded_ = false;
    bool busy_ = false;
    int page_ = 1;
    std::uint64_t generation_ = 0;

    QLabel* figureValues_[3];
    QLabel* figureHints_[3];
    QLabel* figureLabels_[3];
    QLabel* autoTitle_;
    QLabel* autoSummary_;
    QPushButton* create_;
    QCheckBox* allBooks_;
    QWidget* progress_;
    QLabel* progressTitle_;
    QLabel* progressHint_;
    QProgressBar* progressBar_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QLabel* empty_;
    QWidget* pager_;
    QPushButton* earlier_;
    QPushButton* later_;
    QLabel* pageLabel_;
    QPointer<QDialog> errorBox_;
};

}  // namespace zorvik::ui
