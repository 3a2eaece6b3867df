// corvantis-backend: the local stand-in backend. See README.md.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "admin_command.h"
#include "core/backend_server.h"
#include "core/crypto.h"

using cv::backend::BackendOptions;
using cv::backend::BackendServer;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvantis-backend"));
    // "corvantis-backend admin ...": moderation of the backend already running.
    if (argc > 1 && QByteArray(argv[1]) == "admin")
        return cv::backend::runAdminCommand(QCoreApplication::arguments().mid(2));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in backend for Corvantis (loopback only)."));
    parser.addHelpOption();
    QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Loopback address and port (port 0 picks one)."),
                              QStringLiteral("address:port"), QStringLiteral("127.0.0.1:8080"));
    QCommandLineOption state(QStringLiteral("state"), QStringLiteral("Keep the state in this JSON file."),
                             QStringLiteral("file"));
    QCommandLineOption clientId(QStringLiteral("google-client-id"),
                                QStringLiteral("Accept only this OAuth client id at the Google stand-in."),
                                QStringLiteral("id"));
    QCommandLineOption clientSecret(QStringLiteral("google-client-secret-file"),
                                    QStringLiteral("Require the OAuth client secret stored in this file."),
                                    QStringLiteral("file"));
    QCommandLineOption email(QStringLiteral("google-email"),
                             QStringLiteral("The Google account that consents by default."), QStringLiteral("email"));
    QCommandLineOption accessTtl(QStringLiteral("access-token-ttl"),
                                 QStringLiteral("Lifetime of access tokens in seconds (default 900)."),
                                 QStringLiteral("seconds"));
    QCommandLineOption consent(QStringLiteral("google-consent"),
                               QStringLiteral("Queue a Google account for one sign-in; repeat it for several, used in "
                                              "order before the default account."),
                               QStringLiteral("email"));
    QCommandLineOption photoReview(QStringLiteral("photo-review"),
                                   QStringLiteral("Hold new identity and profile photos for review (approve or reject "
                                                  "them with the admin command)."));
    QCommandLineOption adminKeyFile(QStringLiteral("admin-key-file"),
                                    QStringLiteral("Write the admin command's key to this file (default: in the "
                                                   "user's runtime folder, named by the port)."),
                                    QStringLiteral("file"));
    parser.addOptions({listen, state, clientId, clientSecret, email, consent, accessTtl, photoReview, adminKeyFile});
    parser.process(app);

    QTextStream err(stderr);
    BackendOptions options;
    const QString listenText = parser.value(listen);
    const qsizetype colon = listenText.lastIndexOf(u':');
    bool portOk = false;
    const uint port = listenText.mid(colon + 1).toUInt(&portOk);
    QString host = listenText.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    if (host == QLatin1String("localhost")) host = QStringLiteral("127.0.0.1");
    options.address = QHostAddress(host);
    if (colon < 0 || !portOk || port > 65535 || !options.address.isLoopback()) {
        err << "--listen needs a loopback address and a port, e.g. 127.0.0.1:8080\n";
        return 2;
    }
    options.port = quint16(port);
    options.statePath = parser.value(state);
    options.googleClientId = parser.value(clientId);
    if (parser.isSet(clientSecret)) {
        QFile file(parser.value(clientSecret));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read the client secret file\n";
            return 2;
        }
        options.googleClientSecret = QString::fromUtf8(file.readAll()).trimmed();
    }
    if (parser.isSet(email)) options.defaultGoogleEmail = parser.value(email);
    if (parser.isSet(accessTtl)) options.accessTokenTtlSeconds = parser.value(accessTtl).toLongLong();
    if (options.accessTokenTtlSeconds <= 0) {
        err << "--access-token-ttl must be positive\n";
        return 2;
    }

    options.photoReview = parser.isSet(photoReview);
    options.adminKey = cv::backend::randomToken(32);

    BackendServer server(options);
    for (const QString &queued : parser.values(consent))
        server.queueGoogleConsent(queued);
    QString error;
    if (!server.start(&error)) {
        err << "corvantis-backend: " << error << "\n";
        return 1;
    }
    const QString keyFile =
        parser.isSet(adminKeyFile) ? parser.value(adminKeyFile) : cv::backend::defaultAdminKeyFile(server.port());
    if (!cv::backend::writeAdminKeyFile(keyFile, options.adminKey, &error)) {
        err << "corvantis-backend: cannot write the admin key file " << keyFile << ": " << error << "\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "corvantis-backend listening on " << server.baseUrl() << "\n";
    out << "  REST:  " << server.baseUrl() << "/api/v1\n";
    out << "  Google authorization: " << server.baseUrl() << "/oauth/authorize\n";
    out << "  Google token:         " << server.baseUrl() << "/oauth/token\n";
    out << "  Drive:                " << server.baseUrl() << "/drive/v3 and /upload/drive/v3\n";
    out << "  Admin:  corvantis-backend admin <command> <account> --backend " << server.baseUrl().mid(7) << " (key in "
        << keyFile << ")\n";
    out.flush();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &server, [&server, keyFile] {
        server.saveState();
        QFile::remove(keyFile);
    });
    return app.exec();
}
