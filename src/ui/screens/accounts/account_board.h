// The active accounts as one list of kind groups: a model over the accounts view
// (group headers and cards), the delegate that draws a card with its colour, balance
// and credit bar, and a view that lets a card be dragged within or between groups.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

#include "appcore/accounts_view.h"

namespace zorvik::ui {

class AccountBoardModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        HeaderRole = Qt::UserRole + 1,
        IdRole,
        KindRole,
        SubtitleRole,
        BalanceRole,
        NegativeRole,
        ColorRole,
        CreditStateRole,
        CreditFillRole,
        CreditTextRole,
        CreditDetailRole,
    };
    using QAbstractListModel::QAbstractListModel;

    // The groups with their cards; a filter keeps the cards whose name holds it.
    void setSections(const std::vector<appcore::AccountKindSection>& sections,
                     const QString& filter = {});
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    // A drop never changes the rows here: it asks for the move (moveRequested) and the
    // screen shows the stored order once it is written.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;

    // Where a drop before flat row `row` (−1: past the end) puts a card: its group and
    // the card it goes before (empty: the group's end).
    std::pair<QString, QString> dropTarget(int row) const;

  Q_SIGNALS:
    void moveRequested(const QString& accountId, const QString& kind, const QString& beforeId);

  private:
    struct Row {
        bool header = false;
        QString kind;
        QString title;
        appcore::AccountCard card;
    };
    std::vector<Row> rows_;
};

class AccountBoardDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// As tall as its rows (it sits in the scrolled page).
class AccountBoardView : public QListView {
    Q_OBJECT
  public:
    explicit AccountBoardView(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void fitRows();
};

// The kind's badge icon (a file of the vendored set).
QString accountKindIcon(const QString& kind);

}  // namespace zorvik::ui
