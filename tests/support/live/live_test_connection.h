#pragma once
// A WebSocketService over a scripted STOMP client, for tests of services that
// listen on the live connection. `open` connects it; frames are then handed in
// with `deliver`, as the broker would send them.

#include <memory>
#include <vector>

#include "data/services/live/web_socket_service.h"
#include "support/live/fake_live_ports.h"
#include "support/live/fake_stomp_client.h"

namespace cv::test {

class LiveTestConnection {
public:
    LiveTestConnection();

    void open();

    FakeStompClient &client() { return *clients.back(); }
    bool deliver(const QString &destination, const QByteArray &body) { return client().deliver(destination, body); }

    std::shared_ptr<WebSocketService> service;
    std::vector<std::shared_ptr<FakeStompClient>> clients;
};

} // namespace cv::test
