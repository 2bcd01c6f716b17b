// The "Столбцы" pop-over of the journal: the shown columns first, in their order, each
// checked and draggable by its handle (or moved with Alt+↑/↓), then a divider and the
// hidden ones. A click, Space or Enter on a row toggles its column. It floats inside the
// window (so it is part of the window's picture) and closes on a click outside or Esc.
#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <vector>

#include "ledger/operations_query.h"

class QPushButton;
class QVBoxLayout;

namespace zorvik::ui {

class ColumnPickerRow;

class ColumnPicker : public QFrame {
    Q_OBJECT
  public:
    explicit ColumnPicker(QWidget* window);

    // What the mode offers and what is shown now; rebuilds the rows and keeps the focus
    // on the column that had it.
    void setColumns(const std::vector<ledger::OperationColumn>& available,
                    const std::vector<ledger::OperationColumn>& visible);
    // Opens under `anchor` (in the window's coordinates) with the first row focused.
    void popUp(QWidget* anchor);
    void dismiss();

    QPushButton* resetButton() const { return reset_; }
    ColumnPickerRow* row(ledger::OperationColumn column) const;

  Q_SIGNALS:
    void toggled(ledger::OperationColumn column);
    void reordered(ledger::OperationColumn moved, ledger::OperationColumn over);
    void resetRequested();
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class ColumnPickerRow;
    void dragTo(ColumnPickerRow* dragged, QPoint globalPos);
    void drop(ColumnPickerRow* dragged, QPoint globalPos);
    ColumnPickerRow* visibleRowAt(QPoint globalPos) const;

    QPushButton* reset_;
    QPointer<QWidget> anchor_;
    QVBoxLayout* rows_;
    std::vector<ColumnPickerRow*> items_;
    std::vector<ledger::OperationColumn> visible_;
};

// One column's row: the handle (shown columns only), the check and the label.
class ColumnPickerRow : public QWidget {
    Q_OBJECT
  public:
    ColumnPickerRow(ColumnPicker* picker, ledger::OperationColumn column, bool shown,
                    QWidget* parent);
    ledger::OperationColumn column() const { return column_; }
    bool shown() const { return shown_; }
    QWidget* handle() const { return handle_; }
    void setDropTarget(bool on);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ColumnPicker* picker_;
    ledger::OperationColumn column_;
    bool shown_;
    QWidget* handle_ = nullptr;
    QPoint pressAt_;
    bool pressed_ = false;
    bool fromHandle_ = false;
    bool dragging_ = false;
    bool dropTarget_ = false;
};

}  // namespace zorvik::ui
