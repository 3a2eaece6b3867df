/*
 * Keeps the two ends of the admin key together: it names and writes the key file for a running
 * backend, and it runs the command line that reads this file and posts one moderation request over
 * HTTP. runAdminCommand checks the arguments, then the address, then loads the key, and sends only
 * after that. The default path depends on the port, so writer and command must use the same port
 * to meet at the same file. Exit code 2 stands for a usage mistake, 1 for an unreadable key file
 * or a reply other than 200, and 0 for success.
 */
#include "admin_command.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace cv::backend {

namespace {

const QStringList kCommands = {QStringLiteral("ban"), QStringLiteral("unban"), QStringLiteral("remove-identity"),
                               QStringLiteral("approve-photo"), QStringLiteral("reject-photo")};

} // namespace

QString defaultAdminKeyFile(quint16 port) {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/corvantis-backend-%1.admin-key").arg(port);
}

bool writeAdminKeyFile(const QString &path, const QString &key, QString *error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    // Owner-only before the key is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile remembers a failed write and then makes commit() return false, so the check below
    // covers this call too. Until commit() succeeds, an older key file at the path stays as it
    // was.
    file.write(key.toUtf8());
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

int runAdminCommand(const QStringList &arguments) {
    QTextStream out(stdout), err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Moderation of the backend running on this machine:\n"
                       "  admin ban|unban|remove-identity <account>\n"
                       "  admin approve-photo|reject-photo <account> [review id]\n"
                       "<account> is an account uuid or its Google e-mail; without a review id the account's "
                       "oldest photo waiting for review is meant."));
    parser.addHelpOption();
    QCommandLineOption backend(QStringLiteral("backend"), QStringLiteral("The running backend's address and port."),
                               QStringLiteral("address:port"), QStringLiteral("127.0.0.1:8080"));
    QCommandLineOption keyFile(QStringLiteral("admin-key-file"),
                               QStringLiteral("The running backend's admin key file (default: by its port)."),
                               QStringLiteral("file"));
    parser.addOptions({backend, keyFile});
    parser.addPositionalArgument(QStringLiteral("command"), kCommands.join(u'|'));
    parser.addPositionalArgument(QStringLiteral("account"), QStringLiteral("Account uuid or e-mail."));
    // The parser skips the first element as the program name, so the application path goes in
    // front; without it the command word would be lost. On --help or an unknown option process()
    // ends the program itself.
    parser.process(QStringList{QCoreApplication::applicationFilePath()} + arguments);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() < 2 || positional.size() > 3 || !kCommands.contains(positional[0])) {
        err << parser.helpText();
        return 2;
    }

    // Only a backend on this machine is ever asked.
    const QUrl base(QStringLiteral("http://") + parser.value(backend));
    // QHostAddress reads literal addresses and resolves no names, so "localhost" is mapped by
    // hand. Another host name gives a null address, which is not loopback and is refused below, as
    // is an address without a port, for which port() is -1.
    const QHostAddress host(base.host() == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : base.host());
    if (!base.isValid() || base.port() <= 0 || !host.isLoopback()) {
        err << "--backend needs a loopback address and a port, e.g. 127.0.0.1:8080\n";
        return 2;
    }
    QFile file(parser.isSet(keyFile) ? parser.value(keyFile) : defaultAdminKeyFile(quint16(base.port())));
    if (!file.open(QIODevice::ReadOnly)) {
        err << "cannot read the admin key file " << file.fileName() << " (is the backend running?)\n";
        return 1;
    }
    const QByteArray key = file.readAll().trimmed();

    nlohmann::ordered_json body = {{"account", positional[1].toStdString()}};
    if (positional.size() == 3) body["review_id"] = positional[2].toStdString();
    QUrl url = base;
    url.setPath(QStringLiteral("/admin/") + positional[0]);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Admin-Key", key);
    QNetworkAccessManager network;
    QNetworkReply *reply = network.post(request, QByteArray::fromStdString(body.dump()));
    // post() only starts the request. The loop holds this function until finished, which is
    // emitted after a failed connection as well; the status attribute is then absent and reads as
    // 0.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    if (status == 0) {
        err << "the backend did not answer: " << reply->errorString() << "\n";
        return 1;
    }
    (status == 200 ? out : err) << answer << "\n";
    return status == 200 ? 0 : 1;
}

} // namespace cv::backend
