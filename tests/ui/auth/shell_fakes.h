/*
 * Backs the service callbacks of the shell screens with one struct that a test owns. The callbacks
 * capture that struct, so it must stay at its address and outlive whatever holds them. A service
 * call notes its name and then waits on the deferred its member holds at that moment, while
 * navigations go to a list of their own and finish at once. Sign-in and identity start open and
 * the other answers start resolved, so a test settles those two and replaces others only to change
 * them.
 */
#pragma once
// Services of the shell screens as a test controls them: each answer is a
// deferred the test settles (or settled at once), and every call and every
// navigation is recorded.

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>

#include "ui/auth/shell_services.h"
#include "util/deferred.h"

namespace cv::test {

struct Navigation {
    QString kind; // "push", "replace", "replaceAll"
    QString route;
    QVariant argument;
};

struct FakeShell {
    // Calls, in order.
    QStringList calls;
    QList<Navigation> navigations;

    // Answers; a test replaces a deferred before the call to hold it open.
    Deferred<std::optional<QString>> token;
    // Not settled by the constructor, and neither is `identity`: a flow that reaches one of them
    // waits until the test answers.
    Deferred<std::optional<AuthResponse>> signIn;
    Deferred<void> logout;
    Deferred<void> localKeys;
    Deferred<void> synchronize;
    Deferred<std::optional<Identity>> identity;
    Deferred<void> live;

    FakeShell() {
        token.resolve(std::optional<QString>(QStringLiteral("stored-token")));
        logout.resolve();
        localKeys.resolve();
        synchronize.resolve();
        live.resolve();
    }

    ui::ShellServices services() {
        ui::ShellServices s;
        // The deferred is read when the service is called, not when services() runs. Replacing the
        // member therefore affects later calls, while a call already waiting keeps the deferred it
        // was given.
        s.accessToken = [this] { return _answer(QStringLiteral("accessToken"), token); };
        s.signInWithGoogle = [this] { return _answer(QStringLiteral("signIn"), signIn); };
        s.logout = [this] { return _answerVoid(QStringLiteral("logout"), logout); };
        s.ensureLocalKeys = [this] { return _answerVoid(QStringLiteral("ensureLocalKeys"), localKeys); };
        s.synchronizeKeysWithServer = [this] { return _answerVoid(QStringLiteral("synchronize"), synchronize); };
        s.getIdentity = [this] { return _answer(QStringLiteral("getIdentity"), identity); };
        s.clearIdentityCaches = [this] { calls << QStringLiteral("clearIdentityCaches"); };
        s.connectLive = [this] { return _answerVoid(QStringLiteral("connectLive"), live); };
        s.bindChatList = [this](const Identity &) { calls << QStringLiteral("bindChatList"); };
        s.bindSafespaceInbox = [this](const Identity &) { calls << QStringLiteral("bindSafespaceInbox"); };
        s.startSessionRecovery = [this] { calls << QStringLiteral("startSessionRecovery"); };
        s.navigateTo = [this](const QString &route, const QVariant &arg) {
            navigations << Navigation{QStringLiteral("push"), route, arg};
        };
        s.replaceWith = [this](const QString &route, const QVariant &arg) {
            navigations << Navigation{QStringLiteral("replace"), route, arg};
        };
        s.replaceAll = [this](const QString &route, const QVariant &arg) {
            navigations << Navigation{QStringLiteral("replaceAll"), route, arg};
        };
        s.markTourSeen = [this] { calls << QStringLiteral("markTourSeen"); };
        return s;
    }

    // Matches whole names in `calls`; navigations are not counted here.
    int count(const QString &call) const { return static_cast<int>(calls.count(call)); }

    // Carries over only the text of `error`: the flow receives a std::runtime_error whatever type
    // was passed in.
    template <typename T> static void fail(Deferred<T> &deferred, const std::exception &error) {
        try {
            throw std::runtime_error(error.what());
        } catch (...) {
            deferred.reject(std::current_exception());
        }
    }

private:
    // Both parameters are taken by value so that they live in the coroutine frame; references
    // could dangle once the call is suspended.
    template <typename T> QCoro::Task<T> _answer(QString name, Deferred<T> deferred) {
        // Recorded before the wait, so a call that hangs or fails is counted too.
        calls << name;
        co_return co_await deferred;
    }
    QCoro::Task<void> _answerVoid(QString name, Deferred<void> deferred) {
        calls << name;
        co_await deferred;
    }
};

// The id follows from the nickname, for example "id-Nova" for "Nova". No expiry is set, which the
// splash tests use as a permanent identity.
inline Identity identityNamed(const QString &nickname) {
    Identity identity;
    identity.id = QStringLiteral("id-") + nickname;
    identity.nickname = nickname;
    identity.gender = QStringLiteral("W");
    identity.zemis = {ZemiType::talk};
    identity.duration = QStringLiteral("LIFETIME");
    return identity;
}

} // namespace cv::test
