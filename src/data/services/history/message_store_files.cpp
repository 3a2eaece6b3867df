/*
 * Turns a message list into encrypted bytes and back, and handles the file that holds them: its
 * name, its folder and its replacement on the disk. Saving goes through encodeAndEncryptMessages
 * and then writeFileAtomically; loading goes through readFile and then one of the two decrypt
 * functions. The functions share no state, and the file system failures they detect are raised as
 * std::runtime_error through fail.
 */
#include "data/services/history/message_store_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include "data/services/crypto/aes_gcm.h"
#include "data/services/history/json_object_array.h"
#include "util/encoding.h"
#include "util/private_files.h"

namespace cv::message_store_files {

namespace {

using private_files::kOwnerOnlyFile;

[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// flush moves Qt's own buffer into the system, and only then can the sync call push those bytes to
// the disk, so the two steps cannot be swapped.
void syncToDisk(QFile &file) {
    if (!file.flush()) fail(QStringLiteral("Cannot flush %1: %2").arg(file.fileName(), file.errorString()));
    const int descriptor = file.handle();
#ifdef Q_OS_WIN
    // Files Qt opened with a native handle have no C descriptor; the flush
    // above has handed the bytes to the system then.
    const int result = descriptor == -1 ? 0 : _commit(descriptor);
#else
    const int result = ::fsync(descriptor);
#endif
    if (result != 0) fail(QStringLiteral("Cannot sync %1 to the disk").arg(file.fileName()));
}

} // namespace

QString fileNameFor(const QString &conversationKey) {
    // The encoding keeps path separators in a key out of the file name. For example, "roulette_7"
    // encodes to "cm91bGV0dGVfNw==" and ends up as "cm91bGV0dGVfNw.bin".
    QString name = toBase64Url(conversationKey.toUtf8());
    name.remove(QLatin1Char('='));
    return name + QStringLiteral(".bin");
}

QByteArray encodeAndEncryptMessages(const QByteArray &key, const std::vector<Json> &messages) {
    return crypto::AesGcm::seal(key, json_object_array::dump(messages));
}

QByteArray decryptMessageText(const QByteArray &combined, const QByteArray &key) {
    return crypto::AesGcm::open(key, combined);
}

std::vector<Json> decryptAndDecodeMessages(const QByteArray &combined, const QByteArray &key) {
    // The JSON reader rejects malformed UTF-8, so this also checks the text.
    return json_object_array::parse(decryptMessageText(combined, key));
}

void ensurePrivateFolder(const QString &folder) {
    if (!private_files::ensureFolder(folder)) fail(QStringLiteral("Cannot create the folder %1").arg(folder));
}

void writeFileAtomically(const QString &path, const QByteArray &bytes) {
    // QTemporaryFile creates the file readable by the owner alone.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX.tmp"));
    file.setAutoRemove(true);
    if (!file.open()) fail(QStringLiteral("Cannot create a temporary file for %1: %2").arg(path, file.errorString()));
    file.setPermissions(kOwnerOnlyFile);
    if (file.write(bytes) != bytes.size())
        fail(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
    // The bytes must reach the disk before the rename below; otherwise a crash could leave the
    // final name on incomplete content.
    syncToDisk(file);
    file.close();
    std::error_code error;
    // Replaces an existing file in one step (MoveFileEx with replace on Windows).
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error) fail(QStringLiteral("Cannot replace %1: %2").arg(path, QString::fromStdString(error.message())));
    // After the rename the temporary name is gone, so nothing is left to remove. Any failure
    // before this line still deletes the temporary file.
    file.setAutoRemove(false);
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so a partial read shows only in error().
    if (file.error() != QFileDevice::NoError) fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return bytes;
}

} // namespace cv::message_store_files
