#pragma once
// What the shell screens (start decision, login, banned, onboarding, identity
// removed) use of the services, as plain hooks: the wiring resolves them in
// the service locator when they run, tests give fakes. A hook left empty is
// skipped (a bind of a list controller that is not registered yet).

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/auth/auth_response.h"
#include "domain/models/identity.h"

namespace cv::ui {

struct ShellServices {
    // AuthService.
    std::function<QCoro::Task<std::optional<QString>>()> accessToken;
    std::function<QCoro::Task<std::optional<AuthResponse>>()> signInWithGoogle;
    // The one sign-out: backend device removal, in-memory teardown, stored
    // keys of the account, account list.
    std::function<QCoro::Task<void>()> logout;

    // EncryptionService.
    std::function<QCoro::Task<void>()> ensureLocalKeys;
    std::function<QCoro::Task<void>()> synchronizeKeysWithServer;

    // IdentityService: none on 404, raises on any other failure.
    std::function<QCoro::Task<std::optional<Identity>>()> getIdentity;
    std::function<void()> clearIdentityCaches;

    // WebSocketService.connect.
    std::function<QCoro::Task<void>()> connectLive;
    // The long-lived list controllers and session repair; started, not awaited.
    std::function<void(const Identity &identity)> bindChatList;
    std::function<void(const Identity &identity)> bindSafespaceInbox;
    std::function<void()> startSessionRecovery;

    // NavigationService, none awaited: push, replace the top route, replace
    // the whole stack.
    std::function<void(const QString &route, const QVariant &argument)> navigateTo;
    std::function<void(const QString &route, const QVariant &argument)> replaceWith;
    std::function<void(const QString &route, const QVariant &argument)> replaceAll;

    // ScopedPrefs: the onboarding part of the tour was seen; not awaited.
    std::function<void()> markTourSeen;
};

// Starts the local keys and, once they are ready, the server synchronisation;
// a failure anywhere in the chain is logged as "Background key synchronization
// failed.". Answers a task that completes with the local keys alone (and
// fails with them).
QCoro::Task<void> startBackgroundKeySync(ShellServices services);

// The dashboard's companions, in the order the start decision and the login
// use: chat list, Safespace inbox, session repair.
void bindSignedInIdentity(const ShellServices &services, const Identity &identity);

} // namespace cv::ui
