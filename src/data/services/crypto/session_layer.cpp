#include "data/services/crypto/session_layer.h"

#include "data/services/core/logger.h"
#include "data/services/crypto/crypto_error.h"

namespace cv::crypto {

// Everything the operations touch lives here, shared with each running task,
// so that a task never reaches into a destroyed layer.
struct SessionLayer::Shared {
    std::shared_ptr<SignalProtocolService> signal;
    std::shared_ptr<IdentityKeySource> identity;
    KeyedChains locks;
    QHash<QString, QString> plaintexts;
    std::deque<QString> plaintextOrder;

    std::optional<QString> cachedPlaintext(const QString &cacheKey) const {
        const auto it = plaintexts.constFind(cacheKey);
        if (it == plaintexts.constEnd()) return std::nullopt;
        return *it;
    }

    void rememberPlaintext(const QString &cacheKey, const QString &plainText) {
        if (plaintexts.contains(cacheKey)) {
            plaintexts[cacheKey] = plainText;
            return;
        }
        while (int(plaintexts.size()) >= kPlaintextCacheLimit && !plaintextOrder.empty()) {
            plaintexts.remove(plaintextOrder.front());
            plaintextOrder.pop_front();
        }
        plaintexts.insert(cacheKey, plainText);
        plaintextOrder.push_back(cacheKey);
    }

    void forgetPlaintexts(const QString &prefix) {
        for (auto it = plaintextOrder.begin(); it != plaintextOrder.end();) {
            if (it->startsWith(prefix)) {
                plaintexts.remove(*it);
                it = plaintextOrder.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The read logs as last stored, so a decryption reads and parses its log
    // from the secure store only the first time. Keyed by the account too; a
    // log is cached only when the account did not change across the store's
    // await, and dropped before a write that could fail.
    static constexpr int kReadLogCacheLimit = 64;
    QHash<QString, SessionReadLog> readLogs;

    QString readLogKey(const QString &stateKey) const { return signal->scopeToken() + QLatin1Char('\n') + stateKey; }

    void cacheReadLog(const QString &key, const SessionReadLog &log) {
        if (readLogs.size() >= kReadLogCacheLimit && !readLogs.contains(key)) readLogs.clear();
        readLogs.insert(key, log);
    }
};

namespace {

QString cacheKeyOf(const QString &stateKey, const QString &cipherText) {
    return stateKey + QLatin1Char('|') + cipherText;
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QCoro::Task<SessionReadLog> loadReadLog(std::shared_ptr<SessionLayer::Shared> shared, QString stateKey) {
    const QString key = shared->readLogKey(stateKey);
    if (const auto it = shared->readLogs.constFind(key); it != shared->readLogs.constEnd()) co_return *it;
    SessionReadLog log = co_await shared->signal->loadReadLog(stateKey);
    if (shared->readLogKey(stateKey) == key) shared->cacheReadLog(key, log);
    co_return log;
}

QCoro::Task<void> saveReadLog(std::shared_ptr<SessionLayer::Shared> shared, QString stateKey, SessionReadLog log) {
    const QString key = shared->readLogKey(stateKey);
    shared->readLogs.remove(key);
    co_await shared->signal->saveReadLog(stateKey, log);
    if (shared->readLogKey(stateKey) == key) shared->cacheReadLog(key, log);
}

QCoro::Task<void> deleteReadLog(std::shared_ptr<SessionLayer::Shared> shared, QString stateKey) {
    shared->readLogs.remove(shared->readLogKey(stateKey));
    co_await shared->signal->deleteReadLog(stateKey);
}

} // namespace

SessionLayer::SessionLayer(std::shared_ptr<SignalProtocolService> signal, std::shared_ptr<IdentityKeySource> identity)
    : _shared(std::make_shared<Shared>()) {
    _shared->signal = std::move(signal);
    _shared->identity = std::move(identity);
}

int SessionLayer::compareBytes(const QByteArray &a, const QByteArray &b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int difference = int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]));
        if (difference != 0) return difference;
    }
    return int(a.size() - b.size());
}

void SessionLayer::clearPlaintextCache() {
    _shared->plaintexts.clear();
    _shared->plaintextOrder.clear();
    _shared->readLogs.clear();
}

namespace {

QCoro::Task<EncryptResult> encryptLocked(std::shared_ptr<SessionLayer::Shared> shared, QString plainText,
                                         QString peerUserUuid, QString peerDeviceId) {
    const QString stateKey = SignalProtocolService::stateKey(peerUserUuid, peerDeviceId);
    std::optional<RatchetState> state = co_await shared->signal->loadState(stateKey);
    if (!state) {
        const X25519KeyPair identity = co_await shared->identity->identityKeyPair();
        state = co_await shared->signal->initiateSession(peerUserUuid, peerDeviceId, identity.privateKey,
                                                         identity.publicKey);
    }
    const EncryptResult result = SignalProtocolService::ratchetEncrypt(*state, plainText);
    co_await shared->signal->saveState(stateKey, *state);
    co_return result;
}

// Whether an initial message that the stored session cannot read replaces
// it. When both devices initiated at once, the session started by the
// device with the greater identity key survives on both sides.
QCoro::Task<bool> shouldAdoptInitialMessage(std::shared_ptr<SessionLayer::Shared> shared, bool unansweredInitiator,
                                            RatchetHeader header) {
    if (!unansweredInitiator || !header.ikA) co_return true;
    const X25519KeyPair identity = co_await shared->identity->identityKeyPair();
    co_return SessionLayer::compareBytes(*header.ikA, identity.publicKey) > 0;
}

// Keeps what a successful decryption read and then the state it advanced to,
// in that order: a restart in between finds the plaintext, never a state
// that has used up the message's key without it.
QCoro::Task<void> keepRead(std::shared_ptr<SessionLayer::Shared> shared, QString stateKey, SessionReadLog log,
                           RatchetHeader header, QString cipherText, QString plainText, RatchetState state) {
    log.rememberPlaintext(cipherText, plainText);
    if (header.ek) log.settle(*header.ek);
    co_await saveReadLog(shared, stateKey, log);
    co_await shared->signal->saveState(stateKey, state);
}

// Reads a message with a receiving state beside the session: the one kept
// (`kept`), or a new one of the message's own handshake, which is then kept.
// The session itself stays. Nothing (and nothing stored) when it cannot.
QCoro::Task<std::optional<QString>> readBeside(std::shared_ptr<SessionLayer::Shared> shared, QString stateKey,
                                               SessionReadLog log, RatchetHeader header, QString headerText,
                                               QString cipherText, std::optional<QString> kept) {
    std::optional<QString> plainText;
    RatchetState state;
    try {
        if (kept)
            state = RatchetState::fromJsonString(*kept);
        else
            state = co_await shared->signal->createReceiverState();
        plainText = co_await shared->signal->ratchetDecrypt(state, cipherText, headerText);
    } catch (const std::exception &error) {
        Logger::debug(QStringLiteral("decryptMessage: not read beside the session either: ") +
                      QString::fromUtf8(error.what()));
    }
    if (!plainText) co_return std::nullopt;
    log.keep(state.toJsonString());
    log.rememberPlaintext(cipherText, *plainText);
    if (header.ek) log.settle(*header.ek);
    co_await saveReadLog(shared, stateKey, log);
    co_return plainText;
}

QCoro::Task<QString> decryptLocked(std::shared_ptr<SessionLayer::Shared> shared, QString cipherText, QString headerText,
                                   QString senderUserUuid, QString senderDeviceId,
                                   std::function<void(const QString &, const QString &)> hook) {
    const QString stateKey = SignalProtocolService::stateKey(senderUserUuid, senderDeviceId);
    const QString cacheKey = cacheKeyOf(stateKey, cipherText);
    if (const auto cached = shared->cachedPlaintext(cacheKey)) co_return *cached;

    const RatchetHeader header = RatchetHeader::fromBase64(headerText);
    SessionReadLog log = co_await loadReadLog(shared, stateKey);
    if (const auto read = log.plaintextOf(cipherText)) {
        shared->rememberPlaintext(cacheKey, *read);
        co_return *read;
    }
    std::optional<RatchetState> stored = co_await shared->signal->loadState(stateKey);
    Logger::debug(
        QStringLiteral("decryptMessage: stateKey=%1 isInitial=%2 hasExistingState=%3 msgNumber=%4")
            .arg(stateKey, boolText(header.isInitial()), boolText(stored.has_value()), QString::number(header.n)));

    if (stored) {
        const bool unansweredInitiator = stored->sendChainKey && !stored->recvChainKey;
        std::exception_ptr failure;
        try {
            const QString plainText = co_await shared->signal->ratchetDecrypt(*stored, cipherText, headerText);
            co_await keepRead(shared, stateKey, log, header, cipherText, plainText, *stored);
            shared->rememberPlaintext(cacheKey, plainText);
            co_return plainText;
        } catch (...) {
            failure = std::current_exception();
        }
        // Two devices may have ended up on the two sessions of a simultaneous
        // initiation: what the peer sends on the other one is read with the
        // state kept beside this one.
        if (log.keptState()) {
            const std::optional<QString> plainText =
                co_await readBeside(shared, stateKey, log, header, headerText, cipherText, log.keptState());
            if (plainText) {
                shared->rememberPlaintext(cacheKey, *plainText);
                co_return *plainText;
            }
        }
        // A handshake settled here before (a message of it delivered again)
        // never replaces the session.
        if (!header.isInitial() || log.isSettled(*header.ek)) std::rethrow_exception(failure);
        const bool adopt = co_await shouldAdoptInitialMessage(shared, unansweredInitiator, header);
        if (!adopt) {
            // Declined: the session stays, and what the peer sent under its
            // own handshake (until it switches over) is read beside it.
            const std::optional<QString> plainText =
                co_await readBeside(shared, stateKey, log, header, headerText, cipherText, std::nullopt);
            if (!plainText) {
                log.settle(*header.ek);
                co_await saveReadLog(shared, stateKey, log);
                std::rethrow_exception(failure);
            }
            shared->rememberPlaintext(cacheKey, *plainText);
            co_return *plainText;
        }
        // Adopted: the session it replaces is kept beside it, for what the
        // peer may still send on that one.
        log.keep(stored->toJsonString());
    } else if (!header.isInitial()) {
        if (hook) hook(senderUserUuid, senderDeviceId);
        throw CryptoError("No ratchet state and message is not an X3DH initial message");
    }

    // A new session, or one adopted in place of the stored one.
    RatchetState state = co_await shared->signal->createReceiverState();
    const QString plainText = co_await shared->signal->ratchetDecrypt(state, cipherText, headerText);
    co_await keepRead(shared, stateKey, log, header, cipherText, plainText, state);
    shared->rememberPlaintext(cacheKey, plainText);
    co_return plainText;
}

} // namespace

QCoro::Task<EncryptResult> SessionLayer::encryptMessage(QString plainText, QString peerUserUuid, QString peerDeviceId) {
    auto shared = _shared;
    const QString stateKey = SignalProtocolService::stateKey(peerUserUuid, peerDeviceId);
    std::function<QCoro::Task<EncryptResult>()> operation = [shared, plainText, peerUserUuid, peerDeviceId] {
        return encryptLocked(shared, plainText, peerUserUuid, peerDeviceId);
    };
    EncryptResult result = co_await shared->locks.run<EncryptResult>(stateKey, std::move(operation));
    co_return result;
}

QCoro::Task<QString> SessionLayer::decryptMessage(QString cipherText, QString headerText, QString senderUserUuid,
                                                  QString senderDeviceId) {
    auto shared = _shared;
    const QString stateKey = SignalProtocolService::stateKey(senderUserUuid, senderDeviceId);
    // Fast path: a ciphertext already read needs no turn on the lock.
    if (const auto cached = shared->cachedPlaintext(cacheKeyOf(stateKey, cipherText))) co_return *cached;
    std::function<QCoro::Task<QString>()> operation = [shared, cipherText, headerText, senderUserUuid, senderDeviceId,
                                                       hook = sessionResetHook] {
        return decryptLocked(shared, cipherText, headerText, senderUserUuid, senderDeviceId, hook);
    };
    QString plainText = co_await shared->locks.run<QString>(stateKey, std::move(operation));
    co_return plainText;
}

QCoro::Task<bool> SessionLayer::hasSession(QString userUuid, QString deviceId) {
    auto shared = _shared;
    const std::optional<RatchetState> state =
        co_await shared->signal->loadState(SignalProtocolService::stateKey(userUuid, deviceId));
    co_return state.has_value();
}

namespace {

QCoro::Task<void> deleteLocked(std::shared_ptr<SessionLayer::Shared> shared, QString stateKey) {
    co_await shared->signal->deleteState(stateKey);
    co_await deleteReadLog(shared, stateKey);
    shared->forgetPlaintexts(stateKey + QLatin1Char('|'));
}

QCoro::Task<void> deleteUnderLock(std::shared_ptr<SessionLayer::Shared> shared, QString stateKey) {
    std::function<QCoro::Task<void>()> operation = [shared, stateKey] { return deleteLocked(shared, stateKey); };
    co_await shared->locks.run<void>(stateKey, std::move(operation));
}

} // namespace

QCoro::Task<void> SessionLayer::resetSession(QString userUuid, QString deviceId) {
    auto shared = _shared;
    co_await deleteUnderLock(shared, SignalProtocolService::stateKey(userUuid, deviceId));
}

QCoro::Task<void> SessionLayer::deleteState(QString userUuid, QString deviceId) {
    auto shared = _shared;
    const QString stateKey = SignalProtocolService::stateKey(userUuid, deviceId);
    std::function<QCoro::Task<void>()> operation = [shared, stateKey] { return shared->signal->deleteState(stateKey); };
    co_await shared->locks.run<void>(stateKey, std::move(operation));
}

QCoro::Task<void> SessionLayer::resetSessionsForPartner(QString userUuid) {
    auto shared = _shared;
    const QStringList stateKeys = co_await shared->signal->storedStateKeys();
    const QString prefix = userUuid + QLatin1Char('_');
    for (const QString &stateKey : stateKeys)
        if (stateKey.startsWith(prefix)) co_await deleteUnderLock(shared, stateKey);
    shared->forgetPlaintexts(prefix);
}

} // namespace cv::crypto
