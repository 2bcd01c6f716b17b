// The period chip: its menu in the fixed order with the active preset checked, and the
// custom popover typed into as a person would.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "insights/local_calendar.h"
#include "ui/kit/period_selector.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

// Each test gets a PeriodSelector parented to a 640×480 top-level window, with Russian labels, a
// pinned clock and the summary donut's default state, which the menu test shows to be
// "this-month"; the expected labels and dates follow from these settings.
struct PeriodSelectorTest : ::testing::Test {
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        // The popover floats inside the selector's window.
        window.resize(640, 480);
        selector = new PeriodSelector(&window);
        window.show();
        // Sunday 16 March 2025, 14:30 on the test's calendar.
        selector->setNow(insights::localMidnight({2025, 3, 16}) + (14 * 60 + 30) * 60'000);
        selector->setState(insights::summaryDonutDefaultState());
    }
    // Closing the popover here also covers a test that stops while the popover is still open.
    void TearDown() override { selector->popover()->close(); }

    // Select-all then Backspace empties the field through key events, so the characters typed next
    // replace the old date instead of joining it. The field is focused first so the keys reach it.
    void retype(QLineEdit* field, const QString& value) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        test::typeText(field, value);
    }

    QWidget window;
    PeriodSelector* selector = nullptr;
};

TEST_F(PeriodSelectorTest, MenuListsThePresetsInOrderWithTheActiveOneChecked) {
    EXPECT_EQ(selector->chip()->text(), QString::fromUtf8("Март"));
    QMenu* menu = selector->menu();
    QStringList labels;
    QStringList checked;
    for (QAction* action : menu->actions()) {
        labels << action->text();
        if (action->isChecked()) {
            checked << action->data().toString();
        }
    }
    EXPECT_EQ(labels,
              QStringList({"Всё время", "11 неделя", "Март", "I квартал", "2025",
                           "Последние 30 дней", "Последние 7 дней", "Сегодня", "Произвольно…"}));
    // Checked entries are collected by their data key, so exactly one preset, the default month,
    // must be marked.
    EXPECT_EQ(checked, QStringList{"this-month"});

    QSignalSpy changed(selector, &PeriodSelector::stateChanged);
    // Entry 1 is the week preset. One trigger must emit stateChanged exactly once and relabel the
    // chip.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(selector->state().period, "week");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(selector->chip()->text(), QString::fromUtf8("11 неделя"));
    // Opening the menu again moves the check mark.
    EXPECT_TRUE(selector->menu()->actions().at(1)->isChecked());
    EXPECT_FALSE(selector->menu()->actions().at(2)->isChecked());
}

TEST_F(PeriodSelectorTest, CustomPopoverAppliesOnlyAValidRange) {
    QSignalSpy changed(selector, &PeriodSelector::stateChanged);
    // The last entry opens the custom popover, and opening it must not emit stateChanged on its
    // own.
    selector->menu()->actions().last()->trigger();
    CustomPeriodPopover* popover = selector->popover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(changed.count(), 0);
    // Seeded with the date form of "this month": the whole of March.
    EXPECT_EQ(popover->fromField()->text(), "01.03.2025");
    EXPECT_EQ(popover->toField()->text(), "31.03.2025");
    // Day counts include both ends: 1 to 31 March is 31 days.
    EXPECT_EQ(popover->summaryText(), QString::fromUtf8("1–31 марта · 31 день"));
    EXPECT_TRUE(popover->applyButton()->isEnabled());

    // Typed backwards: the range is refused until it is mended.
    retype(popover->fromField(), "10.04.2025");
    EXPECT_FALSE(popover->applyButton()->isEnabled());
    EXPECT_EQ(popover->summaryText(), QString::fromUtf8("Выберите корректный диапазон"));
    EXPECT_TRUE(popover->fromField()->property("invalid").toBool());
    // 31.02.2025 is not a date, since February 2025 has 28 days. Apply stays disabled, and Return
    // in the field applies nothing.
    retype(popover->fromField(), "31.02.2025");
    EXPECT_FALSE(popover->applyButton()->isEnabled());
    QTest::keyClick(popover->fromField(), Qt::Key_Return);
    EXPECT_EQ(changed.count(), 0);

    retype(popover->fromField(), "03.03.2025");
    retype(popover->toField(), "05.04.2025");
    EXPECT_FALSE(popover->fromField()->property("invalid").toBool());
    // Both ends count: 3–31 March is 29 days, plus 1–5 April is 5 days, giving 34.
    EXPECT_EQ(popover->summaryText(), QString::fromUtf8("3 марта – 5 апреля · 34 дня"));
    ASSERT_TRUE(popover->applyButton()->isEnabled());
    // Return on a valid range applies it. The popover closes and the state changes once.
    QTest::keyClick(popover->toField(), Qt::Key_Return);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(selector->state().period, "custom");
    // The state keeps days as yyyy-MM-dd, while the fields show dd.MM.yyyy.
    EXPECT_EQ(selector->state().customFrom, "2025-03-03");
    EXPECT_EQ(selector->state().customTo, "2025-04-05");
    EXPECT_EQ(selector->chip()->text(), QString::fromUtf8("3 марта – 5 апреля"));
}

TEST_F(PeriodSelectorTest, QuickButtonsFillBothDaysAndCancelKeepsTheSelection) {
    selector->openCustom();
    CustomPeriodPopover* popover = selector->popover();
    // Against the pinned March 2025, the previous quarter is October to December 2024.
    QPushButton* quarter = popover->quickButton(insights::QuickRange::PreviousQuarter);
    EXPECT_FALSE(quarter->isChecked());
    QTest::mouseClick(quarter, Qt::LeftButton);
    EXPECT_EQ(popover->fromField()->text(), "01.10.2024");
    EXPECT_EQ(popover->toField()->text(), "31.12.2024");
    EXPECT_TRUE(quarter->isChecked());
    // Editing a day away from the quick range releases its button.
    retype(popover->toField(), "30.12.2024");
    EXPECT_FALSE(quarter->isChecked());

    // Cancel closes without applying, so the default period stands.
    QTest::mouseClick(popover->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(selector->state().period, "this-month");
}

TEST_F(PeriodSelectorTest, APressOutsideOrEscapeClosesThePopover) {
    selector->openCustom();
    CustomPeriodPopover* popover = selector->popover();
    ASSERT_TRUE(popover->isVisible());
    // A click inside the popover's own field must leave the popover open.
    QTest::mouseClick(popover->fromField(), Qt::LeftButton);
    EXPECT_TRUE(popover->isVisible());
    // A press near the bottom-right corner of the 640×480 window, outside the popover, closes it.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(600, 460));
    EXPECT_FALSE(popover->isVisible());

    selector->openCustom();
    // The popover pointer taken before reopening is still used here, so openCustom shows the same
    // popover object again. Escape closes it without changing the period.
    QTest::keyClick(popover->fromField(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(selector->state().period, "this-month");
}

}  // namespace
}  // namespace zorvik::ui
