#pragma once
// The account scope of stored keys. The empty token means unscoped: keys are
// used unchanged. Otherwise every key is prefixed with the token and "_".
// One shared scope follows the active account (set by AccountManager); other
// scopes with a fixed token are plain copies made where a caller needs them.

#include <QString>

namespace cv {

class StorageScope {
public:
    StorageScope() = default;
    explicit StorageScope(QString token) : _token(std::move(token)) {}

    const QString &token() const { return _token; }
    void setToken(QString token) { _token = std::move(token); }

    // token + "_", or "" when the token is empty.
    QString prefix() const { return _token.isEmpty() ? QString() : _token + QLatin1Char('_'); }
    // The stored key of `key`, with the token held at the moment of the call.
    QString key(const QString &key) const { return prefix() + key; }

private:
    QString _token;
};

} // namespace cv
