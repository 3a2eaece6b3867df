#include "data/services/auth/jwt.h"

#include <QStringList>

#include "util/encoding.h"

namespace cv::jwt {

std::optional<Json> payload(const QString &token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) return std::nullopt;
    QString encoded = parts[1];
    // Some issuers pad; the decoder wants the unpadded form.
    while (encoded.endsWith(QLatin1Char('=')))
        encoded.chop(1);
    const auto bytes = fromBase64Url(encoded);
    if (!bytes) return std::nullopt;
    auto parsed = tryParseJson(*bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

std::optional<qint64> expirySeconds(const QString &token) {
    const auto claims = payload(token);
    if (!claims) return std::nullopt;
    const auto it = claims->find("exp");
    if (it == claims->end() || !it->is_number()) return std::nullopt;
    // Compared as a double before converting: a value beyond qint64 has no
    // conversion, and callers count in milliseconds.
    const double seconds = it->get<double>();
    if (!(seconds >= 0 && seconds <= double(kMaxExpirySeconds))) return std::nullopt;
    return static_cast<qint64>(seconds);
}

std::optional<QString> subject(const QString &token) {
    const auto claims = payload(token);
    if (!claims) return std::nullopt;
    const auto it = claims->find("sub");
    if (it == claims->end() || !it->is_string()) return std::nullopt;
    return toQt(it->get<std::string>());
}

} // namespace cv::jwt
