// The list of a book's accounts by kind: a model over the screen data's sections and a
// delegate that draws each row (kind icon, name, kind, balance in tabular figures).
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

#include "appcore/screen_data.h"

namespace zorvik::ui {

class AccountListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { HeaderRole = Qt::UserRole + 1, KindRole, KindLabelRole, BalanceRole, NegativeRole };
    using QAbstractListModel::QAbstractListModel;
    // Sections with their headers, or without them (one flat list).
    void setSections(const std::vector<appcore::AccountSection>& sections, bool headers,
                     const QString& filter = {});
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    struct Row {
        bool header = false;
        QString title;
        appcore::AccountRow account;
    };
    std::vector<Row> rows_;
};

class AccountDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A list view that is as tall as its rows (it sits in a scrolled page).
class AccountListView : public QListView {
    Q_OBJECT
  public:
    explicit AccountListView(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void fitRows();
};

}  // namespace zorvik::ui
