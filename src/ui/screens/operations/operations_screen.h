// The operations journal ("diary"): the book's operations filtered, searched, sorted in
// SQL and paged 20 at a time with day headers; every read runs on the background worker
// and only the newest request's answer is shown.
#pragma once

#include <atomic>
#include <memory>

#include <QVariantMap>
#include <optional>
#include <vector>

#include "appcore/tx_editor.h"
#include "insights/operations_view.h"
#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace zorvik::ui {

class ColumnPicker;
class JournalCalendar;
class JournalModel;
class JournalTable;
class PeriodSelector;

class OperationsScreen : public Screen {
    Q_OBJECT
  public:
    // `fixedAccount`: the table of an account page — no account column nor chip, no
    // calendar, no header of its own; the page sets the account with setFixedAccount().
    OperationsScreen(ShellApi& shell, QWidget* parent = nullptr, bool fixedAccount = false);
    void setData(const appcore::ScreenData& data) override;
    void setFixedAccount(const std::string& accountId);
    QSize sizeHint() const override;
    QWidget* searchField() const override;
    void scrollToTop() override;
    void openWith(const QVariantMap& args) override;
    bool runCommand(std::string_view id) override;

    // For tests and the screenshots.
    JournalModel* model() const { return model_; }
    JournalTable* table() const { return table_; }
    QLabel* pagerText() const { return pageText_; }
    QLabel* footer() const { return footer_; }
    JournalCalendar* calendar() const { return calendar_; }
    QLabel* subtitle() const;
    QPushButton* resetButton() const { return reset_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* emptyResetButton() const { return emptyReset_; }
    QToolButton* columnsButton() const { return columnsButton_; }
    ColumnPicker* columnPicker() const { return columnPicker_; }
    QComboBox* accountsChip() const { return accounts_; }
    QComboBox* categoriesChip() const { return categories_; }
    QComboBox* kindsChip() const { return kinds_; }
    bool narrow() const { return narrow_; }
    // Whether the count of the current filter is still on its way.
    bool counting() const { return counting_; }
    const insights::OperationsFilter& filter() const { return filter_; }
    // The instant "today" is taken from; the screen takes it when it opens.
    void setNow(std::int64_t nowMs) { now_ = nowMs; }
    // Whether a read is on its way.
    bool loading() const { return loading_; }

  Q_SIGNALS:
    // A page arrived and is shown.
    void pageShown();
    // The count of the filter arrived and is shown.
    void countShown();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Answer;

    void buildHeader();
    void buildFilterBar(QWidget* card);
    void setFilter(insights::OperationsFilter filter);
    void reload(bool withCount);
    void recount();
    void showCount(quint64 generation, std::int64_t total);
    void layoutTable();
    insights::JournalRequest request() const;
    void showColumns(std::vector<ledger::OperationColumn> columns, bool store);
    void openColumnPicker();
    void applyNarrow(bool narrow);
    void fillChip(QComboBox* box, const QString& all,
                  const std::vector<std::pair<std::string, std::string>>& items,
                  const std::vector<std::string>& chosen);
    void fitChip(QComboBox* box);
    void reloadCalendar();
    void showAnswer(Answer answer);
    void flip(int delta);
    void sortBy(int section);
    void refreshChrome();
    void fillChoices(const Answer& answer);
    void readStoredChoices();
    void askDelete(const QString& id);
    void confirmDelete(const appcore::tx::Mode& mode);
    insights::JournalBookKind bookKind() const;

    ShellApi& shell_;
    PageFrame page_;
    QPushButton* listView_;
    QPushButton* calendarView_;
    QLineEdit* search_;
    QTimer* searchDelay_;
    QPushButton* newOperation_;
    QPushButton* importButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* reset_;
    PeriodSelector* period_;
    QComboBox* accounts_;
    QComboBox* categories_;
    QComboBox* kinds_;
    QCheckBox* hideFuture_;
    QToolButton* columnsButton_;
    ColumnPicker* columnPicker_ = nullptr;
    JournalModel* model_;
    JournalTable* table_;
    JournalCalendar* calendar_;
    QPushButton* emptyReset_ = nullptr;
    QLabel* empty_;
    QPushButton* back_;
    QLabel* pageText_;
    QPushButton* forward_;
    QLabel* footer_;

    std::string bookId_;
    std::string bookName_;
    std::string bookKind_;
    std::int64_t now_ = 0;
    insights::OperationsFilter filter_;
    ledger::OperationSort sort_;
    std::vector<ledger::OperationColumn> columns_;
    insights::JournalView view_ = insights::JournalView::List;
    // pageStarts_[p]: where page p starts (none for the first).
    std::vector<std::optional<ledger::OperationCursor>> pageStarts_;
    int pageIndex_ = 0;
    std::optional<ledger::OperationCursor> next_;
    std::int64_t total_ = 0;
    // The count of the current filter has arrived; before it the pager waits for it.
    bool totalKnown_ = false;
    bool everCounted_ = false;
    bool counting_ = false;
    // The bounded count of the current filter ran past its ceiling; the exact one follows.
    bool pastQuickCount_ = false;
    quint64 countGeneration_ = 0;
    // The newest count asked for, read by the worker: an exact count no longer wanted is
    // skipped before it starts.
    std::shared_ptr<std::atomic<quint64>> latestCount_ = std::make_shared<std::atomic<quint64>>(0);
    bool fixed_ = false;
    std::string fixedAccountId_;
    bool narrow_ = false;
    std::int64_t shownRows_ = 0;
    bool loading_ = false;
    quint64 generation_ = 0;
    quint64 calendarGeneration_ = 0;
    bool filling_ = false;
};

}  // namespace zorvik::ui
