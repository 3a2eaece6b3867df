// Test entry point: one QApplication for the whole run (offscreen unless the
// environment says otherwise), then GoogleTest/GoogleMock.
#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
