#pragma once
// Which redirect the transport follows, and with what. Within one origin the
// request goes on unchanged. Towards another origin it loses every header
// that could identify the user (the bearer token, the device id, cookies),
// and a request whose body would have to go along (307/308) is not followed
// at all: its body may hold a credential, such as a refresh token.

#include <QUrl>
#include <optional>

#include "data/services/api/http_message.h"

namespace cv {

// Same scheme, host (any case) and port, the port defaulting by scheme.
bool isSameOrigin(const QUrl &a, const QUrl &b);

// The request to send for a redirect answer, or nullopt when the answer is
// final: not a redirect, no usable Location, a step from https down to http,
// or a body that cannot or must not go along.
std::optional<HttpRequest> redirectedRequest(const HttpRequest &request, const HttpResponse &response);

} // namespace cv
