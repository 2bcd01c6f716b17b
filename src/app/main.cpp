// zorvik desktop program (placeholder until the host window lands).
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("zorvik");
    window.resize(1200, 760);
    window.setMinimumSize(960, 600);
    window.show();
    return app.exec();
}
