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
// Opened from the settings with its accent colour.
inline constexpr QLatin1String kAccounts{"/accounts"};
inline constexpr QLatin1String kBlockedUsers{"/blocked-users"};
inline constexpr QLatin1String kDevices{"/devices"};
// Also pushed by the roulette, which waits until it is closed.
inline constexpr QLatin1String kFilter{"/filter"};

// The settings hub, pushed directly by its openers with their accent and
// sign-out; the name only tells the navigator's observers which page it is.
inline constexpr QLatin1String kSettings{"/settings"};

// The mascot lab, a developer page opened only from the debug console.
inline constexpr QLatin1String kMascotLab{"/tuli-lab"};

} // namespace cv::routes
