// The operation drawer: a new expense, income or transfer ("new-tx") or an existing
// operation ("tx" {"id"}). The core decides values, checks and writes
// (appcore/tx_editor.h, tx_actions.h); this widget draws them and forwards what the
// person does. Reads and writes run on the shell's worker.
#pragma once

#include <QStringList>
#include <optional>
#include <vector>

#include "appcore/tx_actions.h"
#include "appcore/tx_editor.h"
#include "ui/shell/shell_api.h"

// The widget pointers further down have no initialisers, so they hold indeterminate values until
// build() sets them; each widget accessor below means something only after that.
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace zorvik::ui {

class DateTimeField;
class RecurrenceSection;
class TreePicker;

// `existing` picks between the two forms named above: an operation to open ("tx") or a new one
// ("new-tx").
class TransactionDrawer : public Drawer {
    Q_OBJECT
  public:
    TransactionDrawer(ShellApi& shell, const DrawerArgs& args, bool existing,
                      QWidget* parent = nullptr);
    QString title() const override;
    void submit() override;
    QWidget* firstField() const override;

    // Adds picked or dropped files to the ones stored on saving (the 25 MiB cap first).
    void addFiles(const QStringList& paths);

    // These accessors hand out the drawer's own widgets and core state without copying; state()
    // and mode() are const references, so a caller sees later changes.
    bool isLoaded() const { return loaded_; }
    bool isBusy() const { return busy_; }
    const appcore::tx::State& state() const { return state_; }
    const appcore::tx::Mode& mode() const { return mode_; }
    QLineEdit* amountField() const { return amount_; }
    QLineEdit* rateField() const { return rate_; }
    QLineEdit* receivedField() const { return received_; }
    QLineEdit* descriptionField() const { return description_; }
    QComboBox* accountBox() const { return account_; }
    QComboBox* sourceBox() const { return source_; }
    QComboBox* targetBox() const { return target_; }
    // Returns one of the three buttons in tabs_, chosen by kind.
    QPushButton* tab(appcore::tx::Kind kind) const;
    QPushButton* saveButton() const { return save_; }
    QPushButton* deleteButton() const { return delete_; }
    QLabel* footnote() const { return footnote_; }
    // Maps a core field to the one error label that shows its message.
    QLabel* errorLabel(appcore::tx::Field field) const;
    QLabel* attachmentError() const { return attachError_; }
    QLabel* deleteNote() const { return deleteNote_; }
    TreePicker* categoryPicker() const { return category_; }
    TreePicker* counterpartyPicker() const { return counterparty_; }

  protected:
    // Together with dropEvent, this is the way in for dropped files; addFiles handles them.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Only declared here; apply takes it by value.
    struct Loaded;
    // A file the person added that is not stored yet. pending_ keeps these until saving, apart
    // from stored_, which holds the attachment rows already on record.
    struct PendingFile {
        QString path;
        QString name;
        qint64 size = 0;
    };

    void build();
    void load();
    void apply(Loaded loaded);
    void fillChoices();
    void refresh();
    void clearErrors();
    void markError(const appcore::tx::FieldError& error);
    // The plan and action are taken by value. The scope is passed on with them.
    void runSave(appcore::tx::Plan plan, std::string action, ledger::SeriesScope scope);
    void afterSave(const appcore::tx::SaveResult& result);
    void startDelete();
    void runDelete(ledger::SeriesScope scope, bool viaScope);
    // `deleting` defaults to false, so a plain setBusy(true) marks a save rather than a delete.
    void setBusy(bool busy, bool deleting = false);
    void chooseKind(appcore::tx::Kind kind);
    void quickCreateCategory(const QString& query);
    void quickCreateCounterparty(const QString& query);
    void refreshAttachments();
    void removeSelectedAttachment();
    std::int64_t now() const;

    ShellApi& shell_;
    DrawerArgs args_;
    bool existing_;
    // The state flags start false; isLoaded() and isBusy() report the first two.
    bool loaded_ = false;
    bool busy_ = false;
    bool syncing_ = false;
    bool pendingSubmit_ = false;
    bool deleteArmed_ = false;
    std::string basisPair_;  // "SRC_DST" the basis was chosen for
    // The core's catalogue, mode and state for this operation; the drawer keeps its own copies and
    // shows mode_ and state_ through the accessors.
    appcore::tx::Catalog catalog_;
    appcore::tx::Mode mode_;
    appcore::tx::State state_;
    std::vector<ledger::AttachmentListRow> stored_;
    std::vector<PendingFile> pending_;

    QLabel* warning_;
    // One button per transaction kind, in the order tab(kind) indexes them.
    QPushButton* tabs_[3];
    QLineEdit* amount_;
    QLabel* amountHint_;
    QLabel* amountError_;
    QWidget* transferBlock_;
    QCheckBox* crossBook_;
    QLabel* crossBookSub_;
    QLabel* sourceTitle_;
    QLabel* sourceBookLabel_;
    QLabel* sourceLabel_;
    QComboBox* source_;
    QLabel* sourceError_;
    QLabel* targetTitle_;
    QLabel* targetBookTitle_;
    QComboBox* targetBook_;
    QLabel* targetBookError_;
    QLabel* targetLabel_;
    QComboBox* target_;
    QLabel* targetError_;
    QFrame* rateBlock_;
    QLabel* rateSource_;
    QLineEdit* rate_;
    QComboBox* basis_;
    QLineEdit* received_;
    QLabel* footnote_;
    QWidget* accountColumn_;
    QComboBox* account_;
    QLabel* accountError_;
    DateTimeField* date_;
    QLabel* dateError_;
    QLabel* categoryTitle_;
    TreePicker* category_;
    QWidget* counterpartyColumn_;
    TreePicker* counterparty_;
    QLineEdit* description_;
    RecurrenceSection* recurrence_;
    QFrame* seriesBanner_;
    QLabel* seriesHead_;
    QLabel* seriesTail_;
    QPushButton* skip_;
    QPushButton* stop_;
    QWidget* attachBlock_;
    QListWidget* files_;
    QPushButton* pick_;
    QPushButton* removeFile_;
    QLabel* attachError_;
    QLabel* generalError_;
    QLabel* deleteNote_;
    QPushButton* delete_;
    QPushButton* cancel_;
    QPushButton* save_;
};

// "new-tx" and "tx" in the registry.
void registerTransactionDrawers(Registry& registry);

}  // namespace zorvik::ui
