#pragma once
// The rule for a host typed into the console. The configuration derives the
// scheme from the host (plain http/ws only for local addresses, https/wss for
// every other host) and puts the host straight after "://", where the access
// token follows every request. So only a bare host name or address with an
// optional port is taken: a scheme, a user part ("a@b"), a path, a query or a
// fragment could send the token over plain text or to a host other than the
// one the user meant to type.

#include <QString>

#include <optional>

namespace cv::console {

// The host to switch to for the argument of "host" ("prod" the production
// host, "dev" and "localhost" "localhost"), or none when it is not a bare
// host[:port].
std::optional<QString> hostForArgument(const QString &argument, const QString &productionHost);

// A host name, an IPv4 literal or a bracketed IPv6 literal, with an optional
// port from 1 to 65535.
bool isBareHost(const QString &host);

} // namespace cv::console
