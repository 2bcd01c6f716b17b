// The import wizard: where the data come from (source tiles), the file, the column mapping
// of the universal path with the preset a known file offers, the preview of the first rows,
// the progress of the apply on the background worker, and the result banner.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "appcore/import_wizard.h"

class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace zorvik::ui {

class ShellApi;

struct ImportWizardSetup {
    std::string bookId;
    // True: opens at the source tiles; false: at the file of the universal path.
    bool fromSource = false;
    // The default account chosen when the wizard opens (an account's page).
    std::string accountId;
};

class ImportWizard;
// Opens the wizard over `parent` for the shell's current book (null before the book is read).
ImportWizard* openImportWizard(ShellApi& shell, QWidget* parent, bool fromSource,
                               const std::string& accountId = {});

class ImportWizard : public QDialog {
    Q_OBJECT
  public:
    enum Step { SourceStep, PickStep, MapStep, PreviewStep, ProgressStep };

    ImportWizard(ShellApi& shell, ImportWizardSetup setup, QWidget* parent = nullptr);

    Step step() const;
    bool busy() const { return busy_; }
    // Reads `path` as the step expects it (the universal table, or the chosen parser's
    // preview); the file picker ends here.
    void openFile(const QString& path);
    // Picks a source tile as a click does.
    void chooseSource(const std::string& key);

    QLabel* notice() const { return notice_; }
    QFrame* presetBanner() const { return preset_; }
    QComboBox* defaultAccount() const { return defaultAccount_; }
    QTableWidget* mappingTable() const { return mapping_; }
    QLabel* mappingChecks() const { return checks_; }
    QPushButton* nextButton() const { return next_; }
    QLabel* previewSummary() const { return summary_; }
    QTableWidget* previewTable() const { return preview_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* usePresetButton() const { return usePreset_; }
    QLabel* stageLabel() const { return stage_; }
    QProgressBar* progressBar() const { return bar_; }

    // Escape and "Отмена"; ignored while an import is being written.
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* buildSourcePage();
    QWidget* buildPickPage();
    QWidget* buildMapPage();
    QWidget* buildPreviewPage();
    QWidget* buildProgressPage();
    void loadAccounts();
    void pickFile();
    void showMapping(std::shared_ptr<const appcore::UniversalFile> file);
    appcore::UniversalChoice currentChoice() const;
    void recheck();
    void preparePreview();
    void prepareParser(const std::string& source);
    void showPreview(const appcore::PreviewView& view);
    void startApply();
    void showProgress(const appcore::ProgressView& view);
    void finishApply(const appcore::ResultBanner& banner);
    void showFailure(const QString& message);
    // What a background job hands back when it failed: the error shown, the controls free.
    static std::function<void()> failed(QPointer<ImportWizard> self, QString message);
    void setBusy(bool busy);
    void goTo(Step step);

    ShellApi& shell_;
    ImportWizardSetup setup_;
    bool busy_ = false;
    bool applying_ = false;
    // The parser of the file at hand ("" on the universal path).
    std::string source_;
    bool parserFromMapping_ = false;
    std::shared_ptr<const appcore::UniversalFile> file_;
    std::shared_ptr<const std::string> parserBytes_;
    std::string parserFileName_;
    std::int64_t importCount_ = 0;

    QLabel* notice_;
    QStackedWidget* pages_;
    QLabel* lastSource_ = nullptr;
    QPushButton* pickBack_ = nullptr;
    QPushButton* choose_ = nullptr;
    QFrame* preset_ = nullptr;
    QLabel* presetText_ = nullptr;
    QPushButton* usePreset_ = nullptr;
    QComboBox* defaultAccount_ = nullptr;
    QLabel* fileLine_ = nullptr;
    QTableWidget* mapping_ = nullptr;
    QLabel* checks_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* previewTitle_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* warnings_ = nullptr;
    QToolButton* categoriesToggle_ = nullptr;
    QLabel* categories_ = nullptr;
    QTableWidget* preview_ = nullptr;
    QLabel* more_ = nullptr;
    QPushButton* asUniversal_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* stage_ = nullptr;
    QLabel* stageDetail_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

}  // namespace zorvik::ui
