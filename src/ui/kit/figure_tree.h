// A tree of named rows with an icon tile and columns of figures, under collapsible group
// headers: the list of the categories and counterparties screens. One model, one
// delegate, one view, so thousands of rows scroll smoothly.
#pragma once

#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <vector>

namespace zorvik::ui {

class FigureTree : public QTreeView {
    Q_OBJECT
  public:
    enum Role {
        RowTypeRole = Qt::UserRole + 1,  // RowType
        IdRole,
        NoteRole,
        IconRole,     // a registry icon key
        ColorRole,    // a palette id
        FiguresRole,  // QStringList, one per column
        SubFiguresRole,
        TonesRole,    // QVariantList of Tone, one per column
        SummaryRole,  // a group's second text
    };
    enum RowType { Group = 0, Item = 1, Empty = 2 };
    enum Tone { Plain = 0, Positive = 1, Negative = 2, Muted = 3 };

    explicit FigureTree(QWidget* parent = nullptr);

    // Column titles (drawn on the group rows) and widths, right to left order is the
    // order given, laid out from the right edge.
    void setColumns(const QStringList& titles, const std::vector<int>& widths);
    const QStringList& columnTitles() const { return titles_; }
    const std::vector<int>& columnWidths() const { return widths_; }
    // The rectangles of the columns inside a row rectangle, in the given order.
    std::vector<QRect> columnRects(const QRect& row) const;
    // Where a parent row draws its fold chevron.
    static QRect chevronRect(const QRect& row);
    QStandardItemModel* rows() const { return model_; }
    // Replaces every row by what `fill` appends to the model, all unfolded but the groups
    // the person had folded (told apart by their IdRole), and keeps the current row where
    // it is still there: a new read or search must not undo what was folded or chosen.
    void refill(const std::function<void(QStandardItemModel*)>& fill);

    // Rows built with these helpers carry the roles the delegate draws.
    static QStandardItem* makeGroup(const QString& title, const QString& summary);
    static QStandardItem* makeEmpty(const QString& text);
    static QStandardItem* makeItem(const QString& id, const QString& name, const QString& note,
                                   const QString& icon, const QString& color,
                                   const QStringList& figures, const QStringList& subFigures = {},
                                   const QVariantList& tones = {});

  Q_SIGNALS:
    // A row was opened (click on its name, Enter).
    void opened(const QString& id);
    // A row's figures were clicked.
    void figuresClicked(const QString& id);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The rows draw their own fold chevron next to the name.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

  private:
    QStandardItemModel* model_;
    QStringList titles_;
    std::vector<int> widths_;
};

class FigureTreeDelegate : public QStyledItemDelegate {
  public:
    explicit FigureTreeDelegate(FigureTree* tree);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    FigureTree* tree_;
};

}  // namespace zorvik::ui
