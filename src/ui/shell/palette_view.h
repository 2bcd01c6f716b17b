// The command palette: a search field over the list of commands, modal over the
// window. Keys: Up/Down (clamped), Home/End, Enter runs, Escape closes; Tab does
// nothing. Focus goes back to where it was when it closes.
#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <vector>

#include "appcore/command_palette.h"

class QLineEdit;
class QListView;
class QLabel;
class QFrame;

namespace zorvik::ui {

class PaletteModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { HeaderRole = Qt::UserRole + 1, CommandRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<appcore::PaletteRow> rows);
    const std::vector<appcore::PaletteRow>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    std::vector<appcore::PaletteRow> rows_;
};

class PaletteDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CommandPaletteView : public QWidget {
    Q_OBJECT
  public:
    explicit CommandPaletteView(QWidget* parent);
    void open(std::vector<appcore::PaletteCommand> commands);
    void close();
    bool isOpen() const { return isVisible(); }
    QLineEdit* searchField() const { return search_; }
    // The highlighted command, if any.
    const appcore::PaletteCommand* highlighted() const;
    QStringList visibleLabels() const;

  Q_SIGNALS:
    void commandChosen(const appcore::PaletteCommand& command);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void refilter();
    void highlightRow(int row);
    void move(int step);
    void runHighlighted();
    void fitParent();

    QFrame* panel_;
    QLineEdit* search_;
    QListView* list_;
    QLabel* empty_;
    PaletteModel model_;
    std::vector<appcore::PaletteCommand> commands_;
    int highlighted_ = -1;  // model row
    QPointer<QWidget> focusBefore_;
};

}  // namespace zorvik::ui
