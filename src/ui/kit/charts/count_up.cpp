/*
 * Drives the count-up label: a 16 ms timer re-renders the eased value until 1200 ms have passed,
 * then shows the final text. A process-wide override, when set, answers the reduced-motion
 * question before the desktop setting does.
 */
#include "ui/kit/charts/count_up.h"

#include <QApplication>

#include "ui/kit/charts/chart_layout.h"

namespace zorvik::ui::charts {
namespace {

std::optional<bool>& forcedReducedMotion() {
    // A function-local static, so the override exists on first use whatever the initialisation
    // order of other files.
    static std::optional<bool> forced;
    return forced;
}

constexpr int kCountUpMs = 1200;

}  // namespace

bool reducedMotion() {
    if (forcedReducedMotion()) {
        return *forcedReducedMotion();
    }
    // The platform theme reports the desktop's "animations" switch as the UI effects.
    return !QApplication::isEffectEnabled(Qt::UI_General);
}

void setReducedMotion(std::optional<bool> forced) {
    forcedReducedMotion() = forced;
}

CountUpLabel::CountUpLabel(QWidget* parent) : QLabel(parent) {
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, &CountUpLabel::tick);
}

void CountUpLabel::setValue(std::int64_t value, const QString& finalText) {
    target_ = value;
    final_ = finalText;
    // A label counts up at most once, only toward a non-zero value, and only when a format is set.
    // A zero leaves counted_ false, so a later first non-zero value still animates.
    if (counted_ || value == 0 || !format_ || reducedMotion()) {
        counted_ = counted_ || value != 0;
        timer_.stop();
        setText(finalText);
        return;
    }
    counted_ = true;
    clock_.start();
    setText(format_(0));
    timer_.start();
}

void CountUpLabel::tick() {
    const std::int64_t elapsed = clock_.elapsed();
    // The last frame shows final_, not the formatted target, so the closing text comes from the
    // caller even if it differs from format_.
    if (elapsed >= kCountUpMs) {
        timer_.stop();
        setText(final_);
        return;
    }
    setText(format_(countUpValue(target_, elapsed, kCountUpMs)));
}

}  // namespace zorvik::ui::charts
