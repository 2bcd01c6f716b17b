// A ring of shares: one segment per part in its own colour (a muted one for the merged
// rest), the total and a sub-label in the centre. Resting the pointer on a segment
// shows its tooltip; clicking it reports which one.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "ui/kit/charts/chart_layout.h"
#include "ui/kit/charts/tooltip.h"

namespace zorvik::ui::charts {

struct DonutPart {
    std::int64_t value = 0;  // positive
    QColor color;
    bool muted = false;  // drawn in the theme's faint ink
    Tooltip tooltip;
};

class DonutChart : public QWidget {
    Q_OBJECT
  public:
    explicit DonutChart(QWidget* parent = nullptr);
    void setParts(std::vector<DonutPart> parts, const QString& centerText, const QString& subLabel);
    // The segment under a point in widget coordinates, or -1.
    int partAt(const QPointF& point) const;
    // The middle of a segment's arc (for tests and keyboard focus).
    QPointF partCenter(int index) const;
    const std::vector<DonutPart>& parts() const { return parts_; }
    QString centerText() const { return center_; }
    QSize sizeHint() const override { return {200, 200}; }

  Q_SIGNALS:
    void partClicked(int index);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

  private:
    QPointF middle() const;
    double outerRadius() const;
    double innerRadius() const { return outerRadius() * 0.68; }

    std::vector<DonutPart> parts_;
    std::vector<Sweep> sweeps_;
    QString center_;
    QString sub_;
    int hovered_ = -1;
};

}  // namespace zorvik::ui::charts
