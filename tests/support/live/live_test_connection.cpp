/*
 * Wires a service to fakes and walks it through a connection, keeping each STOMP client that the
 * factory makes so that tests can drive it.
 */
#include "support/live/live_test_connection.h"

#include "support/task_runner.h"

namespace cv::test {

LiveTestConnection::LiveTestConnection() {
    service = std::make_shared<WebSocketService>(std::make_shared<FakeLiveTokens>(QStringLiteral("token")),
                                                 std::make_shared<FakeLiveDeviceIds>(),
                                                 std::make_shared<RecordingNavigator>(), [this](StompClientOptions o) {
                                                     auto client = std::make_shared<FakeStompClient>(std::move(o));
                                                     clients.push_back(client);
                                                     return client;
                                                 });
}

void LiveTestConnection::open() {
    runTask(service->connect());
    // client() dereferences the last entry of `clients`, so the factory must have made a client
    // before this line.
    runTask(client().attempt());
    client().open();
}

} // namespace cv::test
