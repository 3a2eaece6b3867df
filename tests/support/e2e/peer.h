#pragma once
// Another user of the local backend, driven outside the client under test as
// if on another machine: the account exists there and has a session; its
// requests go through the application's REST client, its frames through the
// application's live connection.

#include <QString>
#include <memory>
#include <optional>

#include "core/backend_server.h"
#include "data/services/api/api_client.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "domain/models/identity.h"
#include "util/json.h"

namespace cv::e2e {

class Peer {
public:
    Peer(backend::BackendServer &server, const QString &name);
    ~Peer();

    // Creates the peer's identity with one photo.
    void createIdentity(const QString &nickname, const QString &photo);
    // Opens the live connection and waits until the broker has the session.
    void connectLive();
    // Closes it and waits until the broker has ended the session.
    void disconnectLive();
    void send(const QString &destination, const Json &frame);

    QString identityId() const { return identity ? identity->id.value_or(QString()) : QString(); }

    backend::BackendServer &server;
    QString uuid;
    QString deviceId;
    QString accessToken;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<IdentityService> identities;
    std::shared_ptr<WebSocketService> live;
    std::optional<Identity> identity;
};

} // namespace cv::e2e
