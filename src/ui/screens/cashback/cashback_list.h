// The cashback rules of one card as a list: a model over the core's rule views and a
// delegate that draws each rule (a mark in the category's colours, the title, badges
// and the percentage). Enter or a click opens the rule's card.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

#include "insights/cashback_screen.h"

namespace zorvik::ui {

class CashbackListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { IdRole = Qt::UserRole + 1, PctRole, BadgesRole, ColorRole, CounterpartyRole };
    using QAbstractListModel::QAbstractListModel;
    void setRules(std::vector<ledger::CashbackRuleView> rules);
    const ledger::CashbackRuleView& rule(int row) const {
        return rules_.at(static_cast<std::size_t>(row));
    }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<ledger::CashbackRuleView> rules_;
};

class CashbackDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CashbackListView : public QListView {
    Q_OBJECT
  public:
    explicit CashbackListView(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void fitRows();

  Q_SIGNALS:
    void openRequested(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace zorvik::ui
