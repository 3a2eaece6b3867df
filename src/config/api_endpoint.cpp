/*
 * Maps each API endpoint to a path and a printable name through a single switch, so the two cannot
 * drift apart. The public functions differ only in which half of the pair they turn into a
 * QString. Paths are relative: they carry no host, no HTTP method and no ids.
 */
#include "config/api_endpoint.h"

namespace cv {

namespace {
// Both pointers refer to string literals, which live for the whole program, so the struct can be
// returned and copied freely without owning anything.
struct EndpointInfo {
    const char *name;
    const char *path;
};

EndpointInfo info(ApiEndpoint endpoint) {
    // There is no default case, so a compiler with switch warnings enabled can point out an
    // enumerator that was added without an entry here.
    switch (endpoint) {
    case ApiEndpoint::googleLogin:
        return {"googleLogin", "/auth/google"};
    case ApiEndpoint::refreshToken:
        return {"refreshToken", "/auth/refresh"};
    // The four plain identity endpoints share "/identity", so a path does not identify its
    // endpoint. Code that must tell them apart, for instance as a map key or in a log, has to use
    // the enum or the name.
    case ApiEndpoint::identityCreate:
        return {"identityCreate", "/identity"};
    case ApiEndpoint::identityUpdate:
        return {"identityUpdate", "/identity"};
    case ApiEndpoint::identity:
        return {"identity", "/identity"};
    case ApiEndpoint::identityDelete:
        return {"identityDelete", "/identity"};
    case ApiEndpoint::identityLikes:
        return {"identityLikes", "/identity/likes"};
    case ApiEndpoint::identityLikeStatus:
        return {"identityLikeStatus", "/identity/like-status"};
    case ApiEndpoint::rouletteMatch:
        return {"rouletteMatch", "/roulette/match"};
    case ApiEndpoint::roulettePresence:
        return {"roulettePresence", "/presence"};
    case ApiEndpoint::userPresence:
        return {"userPresence", "/presence/user"};
    // Three chat endpoints share this path too. The names begin with "roulette" but the route lies
    // under "/chat", so neither can be derived from the other.
    case ApiEndpoint::rouletteChats:
        return {"rouletteChats", "/chat/conversations"};
    case ApiEndpoint::rouletteChatHistory:
        return {"rouletteChatHistory", "/chat/conversations"};
    case ApiEndpoint::rouletteDeleteChat:
        return {"rouletteDeleteChat", "/chat/conversations"};
    case ApiEndpoint::profile:
        return {"profile", "/profile"};
    case ApiEndpoint::photoReviews:
        return {"photoReviews", "/photo-reviews"};
    case ApiEndpoint::safespaceMatches:
        return {"safespaceMatches", "/safespace/matches"};
    case ApiEndpoint::safespaceMessages:
        return {"safespaceMessages", "/safespace/messages"};
    case ApiEndpoint::safespaceRead:
        return {"safespaceRead", "/safespace/read"};
    case ApiEndpoint::safespaceReveal:
        return {"safespaceReveal", "/safespace/reveal"};
    case ApiEndpoint::safespaceDeleteMatch:
        return {"safespaceDeleteMatch", "/safespace/matches"};
    // This is the bare "/users" prefix, whereas usersBlocked below has a complete segment of its
    // own, "/users/blocked".
    case ApiEndpoint::usersBlock:
        return {"usersBlock", "/users"};
    case ApiEndpoint::usersBlocked:
        return {"usersBlocked", "/users/blocked"};
    case ApiEndpoint::reports:
        return {"reports", "/reports"};
    case ApiEndpoint::usersExport:
        return {"usersExport", "/users/me/export"};
    case ApiEndpoint::preferences:
        return {"preferences", "/preferences"};
    case ApiEndpoint::chatMediaUpload:
        return {"chatMediaUpload", "/chat/media/upload"};
    case ApiEndpoint::chatMessageViewed:
        // The two viewed endpoints differ by the "safespace" segment: "/chat/media/messages" here,
        // "/chat/media/safespace/messages" for the next one.
        return {"chatMessageViewed", "/chat/media/messages"};
    case ApiEndpoint::safeSpaceMessageViewed:
        return {"safeSpaceMessageViewed", "/chat/media/safespace/messages"};
    case ApiEndpoint::keysUpload:
        return {"keysUpload", "/keys"};
    case ApiEndpoint::keysSignedPreKey:
        return {"keysSignedPreKey", "/keys/signed-prekey"};
    case ApiEndpoint::keysPreKeys:
        return {"keysPreKeys", "/keys/prekeys"};
    case ApiEndpoint::keysPreKeyCount:
        return {"keysPreKeyCount", "/keys/prekeys/count"};
    case ApiEndpoint::devices:
        return {"devices", "/devices"};
    case ApiEndpoint::archive:
        return {"archive", "/archive"};
    case ApiEndpoint::accountDelete:
        return {"accountDelete", "/users/me"};
    case ApiEndpoint::diagnostics:
        return {"diagnostics", "/diagnostics"};
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum; its name
    // then reads "ApiEndpoint.unknown".
    return {"unknown", ""};
}
} // namespace

// fromLatin1 copies the characters, so the result is independent of the table; it suffices because
// the paths are pure ASCII. For example, keysPreKeyCount gives "/keys/prekeys/count".
QString apiEndpointPath(ApiEndpoint endpoint) { return QString::fromLatin1(info(endpoint).path); }

// Prefixes the enumerator's name with its type, so googleLogin becomes "ApiEndpoint.googleLogin".
// The names are typed by hand in the switch, so renaming an enumerator does not change this text.
QString apiEndpointName(ApiEndpoint endpoint) {
    return QStringLiteral("ApiEndpoint.") + QString::fromLatin1(info(endpoint).name);
}

} // namespace cv
