// The main window's fixed properties and the lookup the single-instance
// callback relies on (offscreen platform).
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace zorvik::app {
namespace {

TEST(MainWindow, HasTheLabelTitleAndSizes) {
    // No MainWindow exists yet, so the lookup finds nothing; once one is constructed, it returns
    // that window.
    EXPECT_EQ(findMainWindow(), nullptr);
    MainWindow window;
    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.windowTitle(), "zorvik");
    EXPECT_EQ(window.size(), QSize(1200, 760));
    EXPECT_EQ(window.minimumSize(), QSize(960, 600));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(findMainWindow(), &window);
}

TEST(MainWindow, BringToFrontRestoresAMinimisedWindow) {
    MainWindow window;
    // processEvents lets the offscreen platform apply the minimised state before bringToFront, and
    // the restore before the checks.
    window.showMinimized();
    QApplication::processEvents();
    window.bringToFront();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

}  // namespace
}  // namespace zorvik::app

int main(int argc, char** argv) {
    // Set before QApplication is built, because the platform plugin is chosen when the application
    // is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
