// The settlements table: a tree model of counterparty rows with their open plans as
// children, and the delegate that draws amounts in tabular figures, the overdue badge
// and the close actions. Everything drawn comes from appcore::ReceivablesScreenText.
#pragma once

#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <vector>

#include "appcore/receivables_screen.h"

namespace zorvik::ui {

class ReceivablesModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    enum Column { Name, OwedToMe, IOwe, Net, Due, Action, ColumnCount };
    enum Role { NegativeRole = Qt::UserRole + 1, OverdueRole, IdRole, IsPlanRole, DetailRole };
    using QAbstractItemModel::QAbstractItemModel;

    void setRows(std::vector<appcore::ReceivablesRowText> rows);
    const appcore::ReceivablesRowText* rowAt(const QModelIndex& index) const;
    const appcore::ReceivablePlanLine* planAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<appcore::ReceivablesRowText> rows_;
};

class ReceivablesDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A tree as tall as its visible rows (it sits in a scrolled page).
class ReceivablesView : public QTreeView {
    Q_OBJECT
  public:
    explicit ReceivablesView(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void fitRows();
};

}  // namespace zorvik::ui
