#pragma once
// The page the browser tab gets at the end of a Google sign-in: a
// self-contained dark page saying how it ended. It holds no user data.

#include <QString>

namespace cv {

enum class AuthCallbackOutcome { success, cancelled, failed };

class AuthCallbackPage {
public:
    // The whole HTML document; pure, never fails.
    static QString render(AuthCallbackOutcome outcome);
};

} // namespace cv
