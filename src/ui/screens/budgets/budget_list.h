// The budgets of one section as a list: a model over the progress rows of the core and a
// delegate that draws each row (colour mark, name, state, spent / cap, p and the bar).
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>
#include <QStyledItemDelegate>
#include <vector>

#include "ledger/budget.h"

namespace zorvik::ui {

struct BudgetListRow {
    QString budgetId;
    QString name;
    QString stateText;
    QString amountsText;
    int pct = 0;
    int barPct = 0;
    ledger::BudgetState state = ledger::BudgetState::OnPlan;
    QString colorId;  // palette id of a category row; empty for counterparties
    QStringList categoryIds;
    QString counterpartyId;
};

class BudgetListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        StateTextRole,
        AmountsRole,
        PctRole,
        BarPctRole,
        StateRole,
        ColorRole,
    };
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<BudgetListRow> rows);
    const BudgetListRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<BudgetListRow> rows_;
};

class BudgetDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The part of a row that opens the month's operations: the amounts at the right.
    static QRect spendingRect(const QRect& row);
};

// A list as tall as its rows (it sits in a scrolled page). Enter or a click opens the
// budget's card; a click on the amounts opens the month's operations behind them.
class BudgetListView : public QListView {
    Q_OBJECT
  public:
    explicit BudgetListView(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void fitRows();

  Q_SIGNALS:
    void openRequested(int row);
    void spendingRequested(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace zorvik::ui
