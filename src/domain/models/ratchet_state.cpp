/*
 * Reads and writes the JSON of ratchet states, message headers and prekey bundles, and keeps the
 * skipped message keys in order of age. Keys are stored as base64, and each one read back must
 * decode to 32 bytes. A missing or malformed field raises RatchetFormatError, while a key field
 * that is not a string raises JsonTypeError. Headers take a short path first: a reader that knows
 * the exact text toBase64 writes, with the JSON parser behind it for other spellings.
 */
#include "domain/models/ratchet_state.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "util/encoding.h"
#include "util/json_large_objects.h"

namespace cv {

namespace {

constexpr int kKeyLength = 32;
constexpr int kSignatureLength = 64;

[[noreturn]] void fail(const std::string &what) { throw RatchetFormatError(what); }

// Checks both form and length, so a caller gets exactly `expectedLength` bytes; `key` only names
// the field in the error text.
QByteArray decodeBytes(QByteArrayView text, const char *key, int expectedLength) {
    auto bytes = fromBase64Bytes(text);
    if (!bytes) fail(std::string("Invalid base64 in \"") + key + "\"");
    if (bytes->size() != expectedLength)
        fail(std::string("\"") + key + "\" must decode to " + std::to_string(expectedLength) + " bytes");
    return std::move(*bytes);
}

QByteArray decodeBytes(const QString &text, const char *key, int expectedLength) {
    // The temporary Latin-1 copy lives until the call has returned, so the view into it stays
    // valid while decoding.
    return decodeBytes(QByteArrayView(text.toLatin1()), key, expectedLength);
}

// The text under `key` without a detour through QString; nullptr when the key
// is missing or null.
const std::string *stringField(const Json &json, const char *key) {
    if (json::isMissing(json, key)) return nullptr;
    const Json &value = json.at(key);
    if (!value.is_string()) throw JsonTypeError(std::string("\"") + key + "\" must be a string");
    // Points into `json`, so the text must be used while that object lives and is unchanged.
    return value.get_ptr<const std::string *>();
}

void requireObject(const Json &json, const char *what) {
    if (!json.is_object()) fail(std::string(what) + " must be a JSON object");
}

QString requiredString(const Json &json, const char *key) {
    // Tested here so that a missing or null field fails with its name instead of passing as a
    // default value.
    if (json::isMissing(json, key)) fail(std::string("Missing \"") + key + "\"");
    return json::string(json, key);
}

qint64 requiredInteger(const Json &json, const char *key) {
    if (json::isMissing(json, key)) fail(std::string("Missing \"") + key + "\"");
    return json::integer(json, key);
}

QByteArray requiredKey(const Json &json, const char *key) {
    const std::string *text = stringField(json, key);
    if (!text) fail(std::string("Missing \"") + key + "\"");
    return decodeBytes(QByteArrayView(*text), key, kKeyLength);
}

std::optional<QByteArray> optionalKey(const Json &json, const char *key) {
    const std::string *text = stringField(json, key);
    if (!text) return std::nullopt;
    return decodeBytes(QByteArrayView(*text), key, kKeyLength);
}

// Reads exactly the text that RatchetHeader::toBase64 writes (every peer of
// this system writes its headers that way) without building a JSON object:
// the general parser was the largest cost of reading a message. Any other
// text, however small the difference (spacing, key order, escapes, null,
// other keys, a long or signed number, a key that does not decode to 32
// bytes), answers nothing and goes through the JSON parser, which then
// decides alone.
class WrittenHeaderReader {
public:
    // Keeps bare pointers into `text`, which must outlive the reader; readWrittenHeader uses it up
    // within one expression.
    explicit WrittenHeaderReader(const QByteArray &text) : _at(text.constData()), _end(_at + text.size()) {}

    std::optional<RatchetHeader> read() {
        RatchetHeader header;
        std::optional<QByteArray> key;
        std::optional<qint64> number;
        if (!_take(R"({"dh":")")) return std::nullopt;
        key = _base64Key();
        if (!key) return std::nullopt;
        header.dh = std::move(*key);
        // _base64Key has already consumed the closing quote, so this literal starts at the comma.
        if (!_take(R"(,"n":)")) return std::nullopt;
        number = _integer();
        if (!number) return std::nullopt;
        header.n = *number;
        if (!_take(R"(,"pn":)")) return std::nullopt;
        number = _integer();
        if (!number) return std::nullopt;
        header.pn = *number;
        // The optional fields are tried once each, in the order toBase64 writes them. With "ik_a"
        // before "ek", the later "ek" stays unread and the check for the closing brace fails.
        if (_take(R"(,"ek":")")) {
            key = _base64Key();
            if (!key) return std::nullopt;
            header.ek = std::move(key);
        }
        if (_take(R"(,"ik_a":")")) {
            key = _base64Key();
            if (!key) return std::nullopt;
            header.ikA = std::move(key);
        }
        if (_take(R"(,"opk_id":)")) {
            number = _integer();
            if (!number) return std::nullopt;
            header.opkId = number;
        }
        if (!_take("}") || _at != _end) return std::nullopt;
        return header;
    }

private:
    bool _take(std::string_view literal) {
        // The length is compared first so that memcmp cannot read past the end. A mismatch leaves
        // the position alone, which lets read() try an optional field and go on when it is absent.
        if (_end - _at < qsizetype(literal.size()) || std::memcmp(_at, literal.data(), literal.size()) != 0)
            return false;
        _at += literal.size();
        return true;
    }

    // Base64 text up to the closing quote, decoding to a 32-byte key.
    std::optional<QByteArray> _base64Key() {
        const char *start = _at;
        while (_at != _end && *_at != '"') {
            // A backslash starts a JSON escape, such as "\/" for a slash, which only the general
            // parser resolves.
            if (*_at == '\\') return std::nullopt;
            ++_at;
        }
        if (_at == _end) return std::nullopt;
        auto bytes = fromBase64Bytes(QByteArrayView(start, _at - start));
        ++_at;
        if (!bytes || bytes->size() != kKeyLength) return std::nullopt;
        return bytes;
    }

    // A non-negative decimal integer as a number is written: no sign, no
    // leading zero, short enough that it cannot overflow.
    std::optional<qint64> _integer() {
        const char *start = _at;
        while (_at != _end && *_at >= '0' && *_at <= '9')
            ++_at;
        const qsizetype digits = _at - start;
        // Eighteen digits reach at most 10^18 - 1, below the qint64 limit of about 9.22 * 10^18.
        // "0" passes, "07" does not.
        if (digits == 0 || digits > 18 || (digits > 1 && *start == '0')) return std::nullopt;
        qint64 value = 0;
        for (const char *digit = start; digit != _at; ++digit)
            value = value * 10 + (*digit - '0');
        return value;
    }

    const char *_at;
    const char *_end;
};

std::optional<RatchetHeader> readWrittenHeader(const QByteArray &text) { return WrittenHeaderReader(text).read(); }

void putOptionalKey(Json &json, const char *key, const std::optional<QByteArray> &value) {
    if (value) json[key] = toBase64(*value);
}

} // namespace

// Hands out a key and forgets it in both maps, so a second call with the same id finds nothing.
std::optional<QByteArray> SkippedMessageKeys::take(const QString &id) {
    const auto it = _byId.constFind(id);
    if (it == _byId.cend()) return std::nullopt;
    // The key is copied and the age read before the erase, which invalidates `it`.
    QByteArray key = it->key;
    _byAge.remove(it->age);
    _byId.erase(it);
    return key;
}

// An id already present gets the new key but keeps its age, so inserting it again does not protect
// it from keepNewest.
void SkippedMessageKeys::insert(const QString &id, const QByteArray &key) {
    if (const auto it = _byId.find(id); it != _byId.end()) {
        it->key = key;
        return;
    }
    // Ages only rise and are not reused, so a smaller age means an earlier insertion.
    const quint64 age = _nextAge++;
    _byId.insert(id, {key, age});
    _byAge.insert(age, id);
}

// Drops the entries with the smallest ages until `count` are left: of ages 3, 5 and 8 with a count
// of 2, the 3 goes. A negative count works like 0 and empties the store.
void SkippedMessageKeys::keepNewest(qsizetype count) {
    while (_byId.size() > std::max<qsizetype>(count, 0)) {
        const auto oldest = _byAge.cbegin();
        // The id is still read from the age entry here, so that entry must be erased second. Both
        // maps hold the same ids, which is why _byAge cannot run out first.
        _byId.remove(oldest.value());
        _byAge.erase(oldest);
    }
}

// Lists the entries oldest first, the order in which toJson writes them.
QList<SkippedMessageKeys::Entry> SkippedMessageKeys::entries() const {
    QList<Entry> list;
    list.reserve(_byAge.size());
    for (auto it = _byAge.cbegin(); it != _byAge.cend(); ++it)
        list.append({it.value(), _byId.value(it.value()).key});
    return list;
}

QString skippedKeyId(const QByteArray &ratchetPublicKey, qint64 messageNumber) {
    // Base64 contains no colon, so the two parts cannot run into each other; message 7 gives the
    // key's base64 followed by ":7".
    return toBase64(ratchetPublicKey) + QLatin1Char(':') + QString::number(messageNumber);
}

Json RatchetState::toJson() const {
    Json json = Json::object();
    json["rk"] = toBase64(rootKey);
    // An unset key is left out of the object rather than written as null; optionalKey reads either
    // as none.
    putOptionalKey(json, "cks", sendChainKey);
    putOptionalKey(json, "ckr", recvChainKey);
    json["dhs_priv"] = toBase64(ourRatchetPrivateKey);
    json["dhs_pub"] = toBase64(ourRatchetPublicKey);
    putOptionalKey(json, "dhr", theirRatchetPublicKey);
    json["ns"] = sendMessageNumber;
    json["nr"] = recvMessageNumber;
    json["pn"] = prevSendChainLength;
    // Ids are unique, so they go in without the search of operator[].
    Json skip = Json::object();
    for (const auto &[id, key] : skippedMessageKeys.entries())
        appendNewKey(skip, id.toStdString(), Json(toBase64(key)));
    json["skip"] = std::move(skip);
    putOptionalKey(json, "ek", initEphemeralPublicKey);
    putOptionalKey(json, "ik_a", initSenderIdentityKey);
    if (initOnetimePreKeyId) json["opk_id"] = *initOnetimePreKeyId;
    return json;
}

QString RatchetState::toJsonString() const { return QString::fromUtf8(dumpJson(toJson())); }

RatchetState RatchetState::fromJson(const Json &json) {
    requireObject(json, "Ratchet state");
    QByteArray rootKey = requiredKey(json, "rk");
    QByteArray ourPrivate = requiredKey(json, "dhs_priv");
    // The constructor takes our private key, our public key and the root key, so a state cannot be
    // built before all three have passed their checks.
    RatchetState state(std::move(ourPrivate), requiredKey(json, "dhs_pub"), std::move(rootKey));
    state.sendChainKey = optionalKey(json, "cks");
    state.recvChainKey = optionalKey(json, "ckr");
    state.theirRatchetPublicKey = optionalKey(json, "dhr");
    state.sendMessageNumber = requiredInteger(json, "ns");
    state.recvMessageNumber = requiredInteger(json, "nr");
    state.prevSendChainLength = requiredInteger(json, "pn");
    // A state without "skip" is accepted and simply starts with no skipped keys.
    if (const auto skip = json::object(json, "skip")) {
        if (!skip->is_object()) fail("\"skip\" must be a JSON object");
        for (const auto &[id, value] : skip->items()) {
            if (!value.is_string()) fail("Skipped message keys must be strings");
            // Ages are not stored: each key gets a new one in the order it is read, so the order
            // within "skip" decides which keys keepNewest drops first.
            state.skippedMessageKeys.insert(
                QString::fromStdString(id),
                decodeBytes(QByteArrayView(value.get_ref<const std::string &>()), "skip", kKeyLength));
        }
    }
    state.initEphemeralPublicKey = optionalKey(json, "ek");
    state.initSenderIdentityKey = optionalKey(json, "ik_a");
    state.initOnetimePreKeyId = json::optionalInteger(json, "opk_id");
    return state;
}

RatchetState RatchetState::fromJsonString(const QString &text) {
    // "skip" may hold thousands of keys.
    return fromJson(parseJsonWithLargeObjects(text.toUtf8()));
}

QString RatchetHeader::toBase64() const {
    // Written by hand rather than through a JSON object: this runs for every
    // message to every device, and its values (base64 and integers) never
    // need escaping. The text equals the compact JSON of the keys in order.
    QByteArray text;
    // With all fields set, the fixed text and three 44-character keys take 180 bytes, leaving 20
    // for the digits of the three numbers; longer text just makes the array grow.
    text.reserve(200);
    // WrittenHeaderReader expects this spelling and field order to the byte. If only one side
    // changes, headers still read correctly, but each of them takes the slower JSON path.
    text.append(R"({"dh":")").append(dh.toBase64()).append(R"(","n":)").append(QByteArray::number(n));
    text.append(R"(,"pn":)").append(QByteArray::number(pn));
    if (ek) text.append(R"(,"ek":")").append(ek->toBase64()).append('"');
    if (ikA) text.append(R"(,"ik_a":")").append(ikA->toBase64()).append('"');
    if (opkId) text.append(R"(,"opk_id":)").append(QByteArray::number(*opkId));
    text.append('}');
    return QString::fromLatin1(text.toBase64());
}

RatchetHeader RatchetHeader::fromBase64(const QString &text) {
    const auto raw = cv::fromBase64(text);
    if (!raw) fail("Invalid base64 in ratchet header");
    // No result here is not yet an error: the JSON parser below reads the same bytes from the
    // start and raises the precise error if they are wrong.
    if (auto header = readWrittenHeader(*raw)) return std::move(*header);
    // The JSON parser refuses ill-formed UTF-8, so the bytes go in as they are.
    const Json json = parseJson(*raw);
    requireObject(json, "Ratchet header");
    RatchetHeader header;
    header.dh = requiredKey(json, "dh");
    header.n = requiredInteger(json, "n");
    header.pn = requiredInteger(json, "pn");
    header.ek = optionalKey(json, "ek");
    header.ikA = optionalKey(json, "ik_a");
    header.opkId = json::optionalInteger(json, "opk_id");
    return header;
}

PreKeyBundle PreKeyBundle::fromJson(const Json &json) {
    requireObject(json, "Prekey bundle");
    PreKeyBundle bundle;
    bundle.identityKey = requiredString(json, "identity_key");
    // Decoded only to check the form and the 32 bytes; the bundle keeps the text as it came, and
    // the bytes are dropped.
    decodeBytes(bundle.identityKey, "identity_key", kKeyLength);
    bundle.signedPrekeyPublic = requiredString(json, "signed_prekey_public");
    decodeBytes(bundle.signedPrekeyPublic, "signed_prekey_public", kKeyLength);
    bundle.signingPublicKey = json::optionalString(json, "signing_public_key");
    if (bundle.signingPublicKey) decodeBytes(*bundle.signingPublicKey, "signing_public_key", kKeyLength);
    bundle.signedPrekeySignature = json::optionalString(json, "signed_prekey_signature");
    // An absent signature is accepted, but one that is present must decode to 64 bytes, not the 32
    // of a key.
    if (bundle.signedPrekeySignature)
        decodeBytes(*bundle.signedPrekeySignature, "signed_prekey_signature", kSignatureLength);
    bundle.onetimePrekey = json::optionalString(json, "onetime_prekey");
    if (bundle.onetimePrekey) decodeBytes(*bundle.onetimePrekey, "onetime_prekey", kKeyLength);
    bundle.onetimePrekeyId = json::optionalInteger(json, "onetime_prekey_id");
    return bundle;
}

Json PreKeyBundle::toJson() const {
    Json json = Json::object();
    json["identity_key"] = identityKey;
    // Unset fields are written as null here, so the object has all six keys, unlike a ratchet
    // state, which leaves unset keys out.
    json["signing_public_key"] = json::orNull(signingPublicKey);
    json["signed_prekey_public"] = signedPrekeyPublic;
    json["signed_prekey_signature"] = json::orNull(signedPrekeySignature);
    json["onetime_prekey"] = json::orNull(onetimePrekey);
    json["onetime_prekey_id"] = onetimePrekeyId ? Json(*onetimePrekeyId) : Json(nullptr);
    return json;
}

} // namespace cv
