// The yardstick of the start-up figures: the smallest Qt Widgets window of
// the client's size and place, a label at 10,10 of 1280x720.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Bare Qt window"));
    label.move(10, 10);
    label.resize(1280, 720);
    label.show();
    return QApplication::exec();
}
