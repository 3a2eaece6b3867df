/*
 * Builds a WebSocketService whose client factory makes FakeStompClient objects and keeps each one,
 * so a test can play the broker's side. open() has to run before client() or deliver(), because
 * the list of clients is filled when the service calls its factory. The token, device id and
 * navigator are fixed answers from the private classes below.
 */
#pragma once
// A WebSocketService over a scripted STOMP client, already connected, for
// tests of services that listen on the live connection. Frames are handed in
// with `deliver`, as the broker would send them.

#include <memory>
#include <vector>

#include "data/services/live/fake_stomp_client.h"
#include "data/services/live/web_socket_service.h"
#include "support/task_runner.h"

namespace cv::test {

class LiveTestConnection {
public:
    LiveTestConnection() {
        // The factory captures `this`, so the object must stay at its address for as long as the
        // service may ask for another client.
        service = std::make_shared<WebSocketService>(std::make_shared<Tokens>(), std::make_shared<DeviceIds>(),
                                                     std::make_shared<Navigator>(), [this](StompClientOptions o) {
                                                         auto client = std::make_shared<FakeStompClient>(std::move(o));
                                                         clients.push_back(client);
                                                         return client;
                                                     });
    }

    // The order matters: connect() has to create a client before client() has one to return.
    void open() {
        runTask(service->connect());
        runTask(client().attempt());
        client().open();
    }

    // The newest client, which is the current one if the service has connected more than once.
    FakeStompClient &client() { return *clients.back(); }
    bool deliver(const QString &destination, const QByteArray &body) { return client().deliver(destination, body); }

    std::shared_ptr<WebSocketService> service;
    std::vector<std::shared_ptr<FakeStompClient>> clients;

private:
    class Tokens : public LiveTokenSource {
    public:
        QCoro::Task<std::optional<QString>> ensureValidToken() override { co_return QStringLiteral("token"); }
        std::optional<qint64> timeUntilExpiryMs(const QString &) override { return 3'600'000; }
    };
    class DeviceIds : public LiveDeviceIdSource {
    public:
        QCoro::Task<QString> ensureDeviceId() override { co_return QStringLiteral("device-1"); }
    };
    class Navigator : public LiveNavigator {
    public:
        void replaceStack(const QString &) override {}
    };
};

} // namespace cv::test
