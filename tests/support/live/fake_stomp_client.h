/*
 * Stands in for a STOMP connection with flags, counters and lists instead of a network. The
 * service's calls are recorded, and the test plays the server's part by running the hooks and
 * callbacks the service handed over. Nothing follows by itself: activate() opens no session, so a
 * test runs attempt() for the before-connect hook and then open().
 */
#pragma once
// A scripted STOMP client for the service tests: the test decides when a
// session opens, fails or ends, and reads what the service did with it.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "data/services/live/stomp_client.h"
#include "util/deferred.h"

namespace cv::test {

class FakeStompClient : public StompClient {
public:
    struct Subscription {
        QString id;
        QString destination;
        MessageCallback callback;
        bool active = true;
    };
    struct Sent {
        QString destination;
        QString body;
        bool operator==(const Sent &) const = default;
    };

    explicit FakeStompClient(StompClientOptions options) : options(std::move(options)) {}

    void activate() override {
        active = true;
        ++activations;
    }
    void deactivate() override {
        active = false;
        ++deactivations;
        // Like the real client: DISCONNECT while open (its receipt is the
        // test's to deliver), a plain close otherwise.
        if (connected) sentDisconnect = true;
        // Cleared only after the check above, which has to know whether a session was still open.
        connected = false;
    }
    bool isActive() const override { return active; }
    bool isConnected() const override { return connected; }

    Unsubscribe subscribe(const QString &destination, MessageCallback callback) override {
        if (!connected || refuseSubscribe) throw StompNotConnected();
        // Ended entries are switched off, not erased, so the size yields a fresh id: sub-0, then
        // sub-1.
        const QString id = QStringLiteral("sub-%1").arg(subscriptions.size());
        subscriptions.push_back({id, destination, std::move(callback)});
        const int session = sessions;
        // Acts only within the session that made it: a subscription from session 1 ended after a
        // second open() finds `sessions` at 2 and records nothing. It holds a bare pointer, so the
        // client must outlive it.
        return [this, id, session] {
            if (!connected || session != sessions) return;
            for (auto &subscription : subscriptions)
                if (subscription.id == id && subscription.active) {
                    subscription.active = false;
                    unsubscribed.append(subscription.destination);
                }
        };
    }

    void send(const QString &destination, const QString &body) override {
        if (!connected) throw StompNotConnected();
        // Thrown before the frame is recorded, so `sent` lists only frames that were accepted.
        if (failSendsTo == destination || failAllSends) throw StompTransportError("broken pipe");
        sent.push_back({destination, body});
    }

    // ---- Script ----
    // Runs the before-connect hook of an attempt to completion (it may wait on the token source).
    QCoro::Task<void> attempt() {
        if (options.beforeConnect) co_await options.beforeConnect();
    }
    void open() {
        connected = true;
        ++sessions;
        // A new session starts with no subscriptions. This comes before the connect hook, because
        // entries the service adds inside that hook must stay active.
        for (auto &subscription : subscriptions)
            subscription.active = false;
        if (options.onConnect) options.onConnect(StompFrame{"CONNECTED", {{"version", "1.2"}}, {}});
    }
    // Runs no hook, so the service notices only when it next asks or calls.
    void closeWithoutError() { connected = false; }
    void transportError(const QString &why = "Connection refused") {
        connected = false;
        if (options.onWebSocketError) options.onWebSocketError(why);
    }
    void receiveDisconnectReceipt() {
        if (options.onDisconnect) options.onDisconnect();
    }
    // A MESSAGE to the active subscription of `destination`; false when none.
    bool deliver(const QString &destination, const QByteArray &body) {
        for (auto &subscription : subscriptions) {
            if (subscription.active && subscription.destination == destination) {
                // A copy, because the callback may subscribe, and a growing vector would move the
                // entry it is running from.
                auto callback = subscription.callback;
                callback(StompFrame{"MESSAGE", {{"destination", destination}}, body});
                return true;
            }
        }
        return false;
    }
    int activeSubscriptions(const QString &destination) const {
        int count = 0;
        for (const auto &subscription : subscriptions)
            count += subscription.active && subscription.destination == destination ? 1 : 0;
        return count;
    }
    // Ended subscriptions count too: subscribing again after a reconnect gives 2 here, but 1 in
    // activeSubscriptions().
    int subscribeCount(const QString &destination) const {
        int count = 0;
        for (const auto &subscription : subscriptions)
            count += subscription.destination == destination ? 1 : 0;
        return count;
    }

    StompClientOptions options;
    bool active = false;
    bool connected = false;
    bool sentDisconnect = false;
    bool refuseSubscribe = false;
    bool failAllSends = false;
    QString failSendsTo;
    int activations = 0;
    int deactivations = 0;
    int sessions = 0;
    std::vector<Subscription> subscriptions;
    QStringList unsubscribed;
    std::vector<Sent> sent;
};

} // namespace cv::test
