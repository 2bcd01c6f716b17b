// Figures that count up from 0 to their first non-zero value when a screen first shows
// them (1200 ms, cubic ease-out); later changes jump, and nothing moves when the desktop
// asks for reduced motion.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

namespace zorvik::ui::charts {

// The desktop's wish: animations off in its settings, or forced by setReducedMotion.
bool reducedMotion();
// Tests and screenshots fix the answer; nullopt returns to the desktop's.
void setReducedMotion(std::optional<bool> forced);

class CountUpLabel : public QLabel {
    Q_OBJECT
  public:
    using Format = std::function<QString(std::int64_t)>;
    explicit CountUpLabel(QWidget* parent = nullptr);
    // `format` turns the figure (minor units) into the shown text.
    void setFormat(Format format) { format_ = std::move(format); }
    // `finalText` is what the label reads once the count is over.
    void setValue(std::int64_t value, const QString& finalText);
    bool counting() const { return timer_.isActive(); }

  private:
    void tick();

    Format format_;
    std::int64_t target_ = 0;
    QString final_;
    bool counted_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
};

}  // namespace zorvik::ui::charts
