#pragma once
// The content of the key backup file: the UTF-8 bytes of one JSON object
// {"identity_priv", "database_key", "signal_keys", "backed_up_at"}, keys in
// that order, byte strings as standard base64.
//
// The file holds the account's private keys, so no error raised here ever
// quotes any part of it.

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

#include "data/services/crypto/key_backup.h"
#include "util/date_time.h"

namespace cv {

// The file is readable but is no valid backup (not JSON, not an object,
// fields of other types, base64 that does not decode).
class InvalidKeyBackup : public std::runtime_error {
public:
    explicit InvalidKeyBackup(const std::string &what) : std::runtime_error(what) {}
};

namespace key_backup_file {

inline constexpr const char *kName = "corvantis_e2e_key.json";

// The file's bytes for `bundle`, stamped with the local time `backedUpAt`
// (ISO-8601 without a zone designator).
QByteArray encode(const crypto::KeyBundle &bundle, const DateTime &backedUpAt);

// The bundle held by the file's text; nullopt when "identity_priv" or
// "database_key" is missing. A "signal_keys" that is not an object gives an
// empty key material; each entry's value is taken as its text form. Raises
// InvalidKeyBackup for anything else that is wrong.
std::optional<crypto::KeyBundle> decode(const QString &text);

// Strict UTF-8; raises InvalidKeyBackup for bytes that are not.
QString decodeUtf8(const QByteArray &bytes);

} // namespace key_backup_file
} // namespace cv
