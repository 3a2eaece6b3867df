#pragma once
// The admin endpoint: moderation of a running backend from its own command
// line ("corvantis-backend admin ..."), so local runs can show the screens
// that follow a ban, an unban, a removed identity or a rejected photo.

#include "core/router.h"

namespace cv::backend {

class BackendServer;

inline constexpr auto kAdminKeyHeader = "x-admin-key";

// POST /admin/{ban|unban|remove-identity|approve-photo|reject-photo} with
// {"account": uuid or e-mail, "review_id"?}: only with the header
// "X-Admin-Key" equal to BackendOptions::adminKey (403 otherwise; the
// endpoint answers 404 when no key is set). 200 {"account", "review_id"?};
// 404 for an unknown account or nothing to act on.
void registerAdminApi(Router &router, BackendServer &server);

} // namespace cv::backend
