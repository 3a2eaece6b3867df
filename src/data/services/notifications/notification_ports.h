#pragma once
// What the desktop notifications take from their neighbours, as small
// interfaces so the service can be tested with fakes.

#include <QString>
#include <optional>

namespace cv {

// The signed-in user's current identity (the identity service's cached one).
struct CurrentIdentity {
    QString id;
    QString nickname;
};

class CurrentIdentitySource {
public:
    virtual ~CurrentIdentitySource() = default;
    // None while no identity is known.
    virtual std::optional<CurrentIdentity> currentIdentity() const = 0;
};

// Pushes a route on top of whatever is shown (not awaited).
class NotificationNavigator {
public:
    virtual ~NotificationNavigator() = default;
    virtual void push(const QString &route) = 0;
};

} // namespace cv
