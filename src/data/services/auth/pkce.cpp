/*
 * Derives the PKCE values; the challenge hashes the verifier's 43-character text, not the 32
 * random bytes it was made from.
 */
#include "data/services/auth/pkce.h"

#include "data/services/crypto/random_source.h"
#include "util/encoding.h"

namespace cv::pkce {

QString generateCodeVerifier() { return toBase64Url(crypto::randomBytes(32)); }

QString generateCodeChallenge(const QString &verifier) { return toBase64Url(sha256(verifier.toUtf8())); }

QString generateState() { return toBase64Url(crypto::randomBytes(32)); }

} // namespace cv::pkce
