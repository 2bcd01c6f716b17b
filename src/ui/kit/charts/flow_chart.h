// Bars of money in and out per bucket: income up, expense down, the own-account transfer
// legs beside them on short charts, and the net of each bucket as a line. Resting the
// pointer on a bucket shows its tooltip.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "insights/chart_axis.h"

#include "ui/kit/charts/tooltip.h"

namespace zorvik::ui::charts {

struct FlowBar {
    QString axisLabel;
    std::int64_t income = 0;  // all amounts positive
    std::int64_t expense = 0;
    std::int64_t transferIn = 0;
    std::int64_t transferOut = 0;
    Tooltip tooltip;
};

// Transfer bars only fit beside the others on charts with fewer buckets than this.
inline constexpr int kTransferBarsBelow = 20;

class FlowChart : public QWidget {
    Q_OBJECT
  public:
    explicit FlowChart(QWidget* parent = nullptr);
    void setBars(std::vector<FlowBar> bars);
    const std::vector<FlowBar>& bars() const { return bars_; }
    // The bucket under x (widget coordinates), or -1.
    int barAt(int x) const;
    // The labels the axis draws at the current width.
    std::vector<int> visibleLabels() const;
    int hovered() const { return hovered_; }
    QSize sizeHint() const override { return {480, 220}; }
    QSize minimumSizeHint() const override { return {200, 160}; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

  private:
    QRectF plotRect() const;
    double slotWidth() const;

    // The range the bars need, from the bars (transfer bars only on short charts).
    bool showsTransfers() const;
    std::vector<FlowBar> bars_;
    insights::ValueAxis axis_;
    double axisWidth_ = 0;  // room for the value labels left of the plot
    int hovered_ = -1;
};

}  // namespace zorvik::ui::charts
