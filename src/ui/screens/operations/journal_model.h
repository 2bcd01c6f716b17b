// The journal table: one page of operations with its day headers as rows of a table
// model (texts computed by insights::journalCells and journalLines), and the delegate
// that draws headers across the row and the description cell in two lines.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

#include "insights/operations_view.h"

namespace zorvik::ui {

class JournalModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Role { HeaderRole = Qt::UserRole + 1, NoteRole, IncomeRole, OperationIdRole, TotalRole };

    using QAbstractTableModel::QAbstractTableModel;

    void setColumns(std::vector<ledger::OperationColumn> columns);
    void setPage(std::vector<ledger::Transaction> rows, insights::JournalLookups lookups,
                 const ledger::OperationSort& sort, std::int64_t nowMs);
    void setSort(const ledger::OperationSort& sort) { sort_ = sort; }

    const std::vector<ledger::OperationColumn>& columns() const { return columns_; }
    ledger::OperationColumn columnAt(int section) const { return columns_.at(section); }
    bool isHeader(int row) const;
    // The operation of a table row; empty for a day header.
    QString operationId(int row) const;
    int operationCount() const { return static_cast<int>(rows_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    void rebuild();

    std::vector<ledger::OperationColumn> columns_;
    std::vector<ledger::Transaction> rows_;
    insights::JournalLookups lookups_;
    ledger::OperationSort sort_;
    std::int64_t now_ = 0;
    std::vector<insights::JournalLine> lines_;
    std::vector<insights::JournalCells> cells_;
};

class JournalDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The table with the journal's keys: Enter or Space opens the row, PageUp/PageDown flip
// pages, Delete asks to delete; arrows skip day headers.
class JournalTable : public QTableView {
    Q_OBJECT
  public:
    explicit JournalTable(QWidget* parent = nullptr);
    // Selects the first operation row (after a page arrives).
    void selectFirstOperation();

  Q_SIGNALS:
    void openRequested(const QString& id);
    void deleteRequested(const QString& id);
    void pageRequested(int delta);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString currentOperation() const;
    void moveTo(int row, int step);
};

}  // namespace zorvik::ui
