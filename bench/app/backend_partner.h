#pragma once
// For the benchmarks of bench/app that need more than one user: the local
// backend as a program of its own (so its memory and CPU are not counted in
// the client's process), and a second account driven over the backend's REST
// interface that signs in, makes an identity with a photo and searches the
// roulette, so the client under measurement can be paired with it.

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QHttpMultiPart>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <unistd.h>

#include "app_session.h"
#include "domain/models/identity.h"
#include "domain/models/match.h"
#include "util/json.h"

namespace cv::bench {

// The local backend on a free loopback port, in a process of its own.
class BackendProcess {
public:
    ~BackendProcess() { stop(); }
    // Empty on success, else what failed.
    QString start(const QString &executable) {
        _process.start(executable, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                    QStringLiteral("--admin-key-file"), _dir.filePath(QStringLiteral("admin.key"))});
        const QByteArray marker = "listening on ";
        QByteArray output;
        spinUntil([&] {
            output += _process.readAllStandardOutput();
            return output.contains('\n') || _process.state() == QProcess::NotRunning;
        });
        const qsizetype at = output.indexOf(marker);
        if (at < 0) return QStringLiteral("the backend did not start");
        baseUrl = QString::fromLatin1(output.mid(at + marker.size()).split('\n').first().trimmed());
        return {};
    }
    void stop() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.terminate();
        if (!_process.waitForFinished(3000)) _process.kill();
        _process.waitForFinished(1000);
    }
    quint16 port() const { return static_cast<quint16>(QUrl(baseUrl).port()); }
    qint64 pid() const { return _process.processId(); }

    // CPU time of the process so far (every thread), in ms; -1 when gone.
    double cpuMs() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!stat.open(QIODevice::ReadOnly)) return -1;
        const QByteArray text = stat.readAll();
        // Fields after the command name, which may hold spaces: utime and
        // stime are the 14th and 15th of the line.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) return -1;
        const double ticks = fields[11].toDouble() + fields[12].toDouble();
        return 1000.0 * ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // Resident memory of the process in MB; -1 when gone.
    double rssMb() const { return residentMb(QStringLiteral("/proc/%1/status").arg(pid())); }

    static double residentMb(const QString &statusFile) {
        QFile status(statusFile);
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        return -1;
    }

    QString baseUrl;

private:
    QTemporaryDir _dir;
    QProcess _process;
};

// A photo as a camera makes one: large, and not one colour.
inline QByteArray cameraPhoto() {
    QImage photo(1080, 1350, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 1080, 1350);
    sky.setColorAt(0, QColor(0x3a, 0x6e, 0xa5));
    sky.setColorAt(1, QColor(0xf2, 0xb8, 0x8c));
    painter.fillRect(photo.rect(), sky);
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i)
        painter.fillRect(random.bounded(1080), random.bounded(1350), 40, 40, QColor::fromRgb(random.generate()));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 85);
    return bytes;
}

// A second account over the backend's REST interface.
class Partner {
public:
    explicit Partner(QString baseUrl) : _base(std::move(baseUrl)) {}

    // Signs in through the Google stand-in and makes an identity with one
    // photo. Empty on success, else what failed.
    QString signInWithIdentity() {
        const QByteArray verifier = QByteArray::number(QRandomGenerator::global()->generate64()).repeated(3);
        const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QString redirect = QStringLiteral("http://localhost:49152");
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("client_id"), QStringLiteral("corvantis-bench"));
        query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
        query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email"));
        query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        query.addQueryItem(QStringLiteral("login_hint"), QStringLiteral("partner@corvantis.test"));
        QUrl authorize(_base + QStringLiteral("/oauth/authorize"));
        authorize.setQuery(query);
        const Reply consent = _finish(_network.get(_request(authorize)));
        const QString code =
            QUrlQuery(QUrl(QString::fromLatin1(consent.location))).queryItemValue(QStringLiteral("code"));
        if (code.isEmpty()) return QStringLiteral("partner: no authorization code");

        QUrlQuery form;
        form.addQueryItem(QStringLiteral("client_id"), QStringLiteral("corvantis-bench"));
        form.addQueryItem(QStringLiteral("code"), code);
        form.addQueryItem(QStringLiteral("redirect_uri"), redirect);
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
        form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
        QNetworkRequest token = _request(QUrl(_base + QStringLiteral("/oauth/token")));
        token.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        const Json google = _finish(_network.post(token, form.toString(QUrl::FullyEncoded).toLatin1())).json();

        QNetworkRequest login = _request(QUrl(_base + QStringLiteral("/api/v1/auth/google")));
        login.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        const Json idToken = {{"id_token", google.value("id_token", "")}};
        const Json tokens = _finish(_network.post(login, QByteArray::fromStdString(idToken.dump()))).json();
        _accessToken = QByteArray::fromStdString(tokens.value("access_token", ""));
        if (_accessToken.isEmpty()) return QStringLiteral("partner: sign-in failed");
        const QByteArray payload =
            QByteArray::fromBase64(_accessToken.split('.').value(1), QByteArray::Base64UrlEncoding);
        accountUuid = QString::fromStdString(Json::parse(payload, nullptr, false).value("sub", ""));

        const Json identity = {{"id", nullptr},
                               {"nickname", "Kai"},
                               {"gender", "M"},
                               {"age", 29},
                               {"zemis", {"talk"}},
                               {"share_location", false},
                               {"ghost_mode", false},
                               {"duration", "LIFETIME"},
                               {"image_urls", Json::array()},
                               {"expires_at", nullptr}};
        auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart fields;
        fields.setRawHeader("Content-Disposition", "form-data; name=\"identity\"");
        fields.setRawHeader("Content-Type", "application/json");
        fields.setBody(QByteArray::fromStdString(identity.dump()));
        body->append(fields);
        QHttpPart photo;
        photo.setRawHeader("Content-Disposition", "form-data; name=\"files\"; filename=\"photo_0.jpg\"");
        photo.setRawHeader("Content-Type", "image/jpeg");
        photo.setBody(cameraPhoto());
        body->append(photo);
        QNetworkReply *created = _network.post(_request(QUrl(_base + QStringLiteral("/api/v1/identity"))), body);
        body->setParent(created);
        const Json made = _finish(created).json();
        if (!made.is_object() || !made.contains("id")) return QStringLiteral("partner: no identity");
        identityJson = made;
        return {};
    }

    // Polls the roulette every second until paired.
    void startSearching() {
        _polls.setInterval(1000);
        QObject::connect(&_polls, &QTimer::timeout, [this] {
            QNetworkReply *reply = _network.get(_request(QUrl(_base + QStringLiteral("/api/v1/roulette/match"))));
            QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
                reply->deleteLater();
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return;
                paired = true;
                _polls.stop();
            });
        });
        _polls.start();
    }

    Identity identity() const { return Identity::fromJson(identityJson); }
    // The match the client would hold once the two liked each other (the
    // backend makes none without the likes).
    Match match() const {
        const Identity partner = identity();
        Match out;
        out.partnerUuid = accountUuid;
        out.partnerNickname = partner.nickname;
        if (!partner.imageUrls.isEmpty()) out.partnerImageUrl = partner.imageUrls.first();
        out.matchedAt = DateTime::nowUtc();
        out.partnerIdentityUuid = partner.id;
        return out;
    }

    QString accountUuid;
    Json identityJson;
    bool paired = false;

private:
    struct Reply {
        QByteArray body;
        QByteArray location;
        Json json() const { return Json::parse(body.constBegin(), body.constEnd(), nullptr, false); }
    };
    static Reply _finish(QNetworkReply *reply) {
        spinUntil([reply] { return reply->isFinished(); });
        Reply out{.body = reply->readAll(), .location = reply->rawHeader("Location")};
        reply->deleteLater();
        return out;
    }
    QNetworkRequest _request(const QUrl &url) const {
        QNetworkRequest out(url);
        out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!_accessToken.isEmpty()) {
            out.setRawHeader("Authorization", "Bearer " + _accessToken);
            out.setRawHeader("X-Device-Id", "bench-partner-device");
        }
        return out;
    }

    QString _base;
    QByteArray _accessToken;
    QNetworkAccessManager _network;
    QTimer _polls;
};

} // namespace cv::bench
