#pragma once
// Every REST endpoint of the backend, with its path below "/api/v1". Several
// members share a path; their callers add the method, segments and query.

#include <QString>

namespace cv {

enum class ApiEndpoint {
    googleLogin,
    refreshToken,
    identityCreate,
    identityUpdate,
    identity,
    identityDelete,
    identityLikes,
    identityLikeStatus,
    rouletteMatch,
    roulettePresence,
    userPresence,
    rouletteChats,
    rouletteChatHistory,
    rouletteDeleteChat,
    profile,
    photoReviews,
    safespaceMatches,
    safespaceMessages,
    safespaceRead,
    safespaceReveal,
    safespaceDeleteMatch,
    usersBlock,
    usersBlocked,
    reports,
    usersExport,
    preferences,
    chatMediaUpload,
    chatMessageViewed,
    safeSpaceMessageViewed,
    keysUpload,
    keysSignedPreKey,
    keysPreKeys,
    keysPreKeyCount,
    devices,
    archive,
    accountDelete,
    diagnostics,
};

// The endpoint's path, e.g. "/auth/google".
QString apiEndpointPath(ApiEndpoint endpoint);
// "ApiEndpoint." followed by the member's name.
QString apiEndpointName(ApiEndpoint endpoint);

} // namespace cv
