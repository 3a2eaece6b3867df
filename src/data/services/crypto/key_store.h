#pragma once
// The account-scoped secure entries as the services see them: the protocol
// core's keys (identity keys, the signed prekey, the one-time prekey map, one
// ratchet state per peer device), the session tokens and the cloud-drive
// credentials. Reads of an unavailable store fail (they never answer
// "absent"), so that no missing key is ever re-created over one that merely
// could not be read.

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace cv::crypto {

class KeyStore {
public:
    virtual ~KeyStore() = default;
    // nullopt when the key does not exist.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a missing key succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
    // All keys of the current scope.
    virtual QCoro::Task<QStringList> keys() = 0;
    // Deletes every key of the current scope (sign-out).
    virtual QCoro::Task<void> deleteOwnScope() = 0;
    // The account whose entries the store reads and writes now; a store that
    // never changes account answers "".
    virtual QString scopeToken() const { return {}; }

protected:
    friend std::shared_ptr<KeyStore> boundToCurrentScope(const std::shared_ptr<KeyStore> &store);
    // A store fixed to the account active now; nullptr for a store that never
    // changes account.
    virtual std::shared_ptr<KeyStore> fixedToCurrentScope() const { return nullptr; }
};

// The store as the account active now sees it, for a sequence that belongs
// to that account (key set-up, restore, a token refresh, a sign-out): an
// account switch in between cannot send its later operations to the next
// account.
std::shared_ptr<KeyStore> boundToCurrentScope(const std::shared_ptr<KeyStore> &store);

// Raises when the store has moved to another account since `token` was
// taken, so that a read-modify-write begun for one account (an account
// switch or logout came in between) never writes into the next one.
void ensureSameScope(const KeyStore &store, const QString &token);

// A store held in memory, of one account only (tests, the
// cross-implementation harness).
class MemoryKeyStore : public KeyStore {
public:
    MemoryKeyStore() = default;
    explicit MemoryKeyStore(QMap<QString, QString> entries) : _entries(std::move(entries)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<QStringList> keys() override;
    // Its one scope is everything it holds.
    QCoro::Task<void> deleteOwnScope() override;

    const QMap<QString, QString> &entries() const { return _entries; }

private:
    QMap<QString, QString> _entries;
};

// Entry names of the protocol core.
namespace store_keys {
inline const QString kIdentityPrivate = QStringLiteral("e2e_private_key");
inline const QString kIdentityPublic = QStringLiteral("e2e_public_key");
inline const QString kSignedPreKeyPrivate = QStringLiteral("signal_spk_priv");
inline const QString kSignedPreKeyPublic = QStringLiteral("signal_spk_pub");
inline const QString kOneTimePreKeyMap = QStringLiteral("signal_otpk_map");
inline const QString kRatchetPrefix = QStringLiteral("ratchet_");
} // namespace store_keys

} // namespace cv::crypto
