#pragma once
// The names of the application's routes, one place for the route table,
// the page builders and every screen that navigates. Each converts to a
// QString where one is expected and compares with a QString directly.

#include <QLatin1String>

namespace cv::routes {

// The start decision (the splash) at the bottom of the stack.
inline constexpr QLatin1String kRoot{"/"};
inline constexpr QLatin1String kLogin{"/login"};
inline constexpr QLatin1String kBanned{"/banned"};
inline constexpr QLatin1String kIdentityRemoved{"/identity-removed"};
inline constexpr QLatin1String kOnboarding{"/onboarding"};
inline constexpr QLatin1String kDashboard{"/dashboard"};
inline constexpr QLatin1String kIdentity{"/identity"};
inline constexpr QLatin1String kRouletteChats{"/roulette-chats"};
inline constexpr QLatin1String kRouletteChat{"/roulette-chat"};
inline constexpr QLatin1String kPurge{"/purge"};
inline constexpr QLatin1String kIdentityExpired{"/identity-expired"};
inline constexpr QLatin1String kSafespace{"/safespace"};
inline constexpr QLatin1String kSafespaceChat{"/safespace-chat"};
inline constexpr QLatin1String kSafespaceReveal{"/safespace-reveal"};
inline constexpr QLatin1String kProfile{"/profile"};

// Pushed as placeholder pages outside the route table until their screens
// exist.
inline constexpr QLatin1String kSettings{"/settings"};
inline constexpr QLatin1String kFilter{"/filter"};

} // namespace cv::routes
