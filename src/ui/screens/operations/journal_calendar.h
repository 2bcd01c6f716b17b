// The journal's calendar view: draws an insights::CalendarView — the heading with its
// hint and the heat legend, then the layout of the period (today with its operations, a
// strip of days with their largest rows, a Monday-first day grid or month, mini-month
// grids, or a matrix of months by year), shaded by spending and income. While a read
// runs it shows a skeleton of 35 cells. The cells take the keyboard: arrows move, Enter
// shows the cell's figures.
#pragma once

#include <QWidget>
#include <utility>
#include <vector>

#include "insights/operations_calendar.h"

namespace zorvik::ui {

class JournalCalendar : public QWidget {
    Q_OBJECT
  public:
    explicit JournalCalendar(QWidget* parent = nullptr);
    void setView(insights::CalendarView view);
    // The skeleton until the next view arrives.
    void setLoading(bool loading);
    bool loading() const { return loading_; }
    const insights::CalendarView& view() const { return view_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // Arrows move between the cells, Enter or Space shows the focused cell's figures.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int bodyHeight(int width) const;

    insights::CalendarView view_;
    bool loading_ = false;
    bool hasView_ = false;
    // Cells drawn last time with their tooltips, for the pointer.
    mutable std::vector<std::pair<QRect, QString>> tips_;
    // The day and month cells of the last paint, in reading order, and the focused one.
    mutable std::vector<std::pair<QRect, QString>> cells_;
    int focused_ = 0;
};

}  // namespace zorvik::ui
