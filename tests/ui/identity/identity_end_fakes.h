#pragma once
// The services of the pages that end an identity as a test controls them:
// the delete's answer is a deferred the test settles, and every call and
// navigation is recorded.

#include <QStringList>
#include <QVariant>

#include "ui/identity/identity_end_ports.h"
#include "util/deferred.h"

namespace cv::identity::test {

struct FakeEnd {
    QStringList calls;
    QList<std::pair<QString, QVariant>> navigations;
    Deferred<std::optional<QString>> token;
    Deferred<bool> deleted;

    FakeEnd() { token.resolve(std::optional<QString>(QStringLiteral("stored-token"))); }

    IdentityEndPorts ports() {
        IdentityEndPorts p;
        p.accessToken = [this] { return _answer(QStringLiteral("accessToken"), token); };
        p.purgeIdentity = [this] { return _answer(QStringLiteral("purgeIdentity"), deleted); };
        p.forgetIdentity = [this] { calls << QStringLiteral("forgetIdentity"); };
        p.replaceAll = [this](const QString &route, const QVariant &argument) {
            navigations.append({route, argument});
        };
        return p;
    }

    template <typename T> static void fail(Deferred<T> &deferred) {
        try {
            throw std::runtime_error("connection refused");
        } catch (...) {
            deferred.reject(std::current_exception());
        }
    }

private:
    template <typename T> QCoro::Task<T> _answer(QString name, Deferred<T> deferred) {
        calls << name;
        co_return co_await deferred;
    }
};

} // namespace cv::identity::test
