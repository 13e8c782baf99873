// The yardstick for start-up: the barest Qt window, one label, shown at once.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Kursofon"));
    label.show();
    return app.exec();
}
