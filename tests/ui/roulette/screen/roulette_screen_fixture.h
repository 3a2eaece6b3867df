#pragma once
// What the roulette page's tests share: services whose live connection never
// opens, and mouse events sent to the page's stage.

#include <QCoreApplication>
#include <QMouseEvent>
#include <memory>

#include "data/services/live/web_socket_service.h"
#include "support/live/fake_live_ports.h"
#include "ui/roulette/screen/roulette_screen.h"

namespace cv::roulette::test {

// The live connection never opens: frames the page causes (typing) are dropped.
inline chat::RouletteServices offlineServices() {
    chat::RouletteServices services;
    services.chat.live = std::make_shared<WebSocketService>(std::make_shared<cv::test::FakeLiveTokens>(),
                                                            std::make_shared<cv::test::FakeLiveDeviceIds>(),
                                                            std::make_shared<cv::test::RecordingNavigator>());
    return services;
}

// A left-button press, move or release at `at` in the stage's coordinates.
inline void stageMouse(RouletteScreen *screen, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, screen->stage()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen->stage(), &event);
}

} // namespace cv::roulette::test
