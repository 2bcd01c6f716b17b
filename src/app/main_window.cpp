/*
 * Sets up the single main window with a fixed title and sizes, brings it to the front on request,
 * and finds it again among the top-level widgets by its object name.
 */
#include "app/main_window.h"

#include <QApplication>

namespace zorvik::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(kMainWindowLabel);
    setWindowTitle("zorvik");
    resize(1200, 760);
    setMinimumSize(960, 600);
}

void MainWindow::bringToFront() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

MainWindow* findMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == kMainWindowLabel) {
            // The cast confirms the widget really is a MainWindow, so another top-level widget
            // with the same name is skipped.
            if (auto* window = qobject_cast<MainWindow*>(widget)) {
                return window;
            }
        }
    }
    return nullptr;
}

}  // namespace zorvik::app
