#pragma once
// Addresses of the REST endpoints with a path segment appended.

#include <QString>
#include <QUrl>

#include "config/api_endpoint.h"

namespace cv {

// AppConfig.url of the endpoint, then "/" + `segment` (percent-encoded, so an
// id can never change the path) when given, then `suffix` as it stands.
QUrl apiUrl(ApiEndpoint endpoint, const QString &segment = {}, const QString &suffix = {});

} // namespace cv
