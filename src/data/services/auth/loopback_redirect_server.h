#pragma once
// The small HTTP server on the IPv4 loopback address that receives the
// browser's redirect at the end of an OAuth authorization. Only a GET of "/"
// that carries the expected state counts; any other request is answered 404
// and ignored, so a stray request cannot end or hijack the sign-in.

#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "util/deferred.h"

namespace cv {

class LoopbackRedirectServer {
public:
    // Binds 127.0.0.1 on a free port; raises TransportError when it cannot.
    explicit LoopbackRedirectServer(QString expectedState);
    ~LoopbackRedirectServer();

    // "http://127.0.0.1:<port>": the address the server is bound to, so the
    // browser reaches exactly this server.
    QString redirectUri() const;

    // The query of the accepted redirect, or nullopt when `timeoutMs` passes
    // first (the server is then closed, open connections dropped).
    QCoro::Task<std::optional<QUrlQuery>> waitForRedirect(qint64 timeoutMs);

    // Answers the accepted request with a 200 HTML page, then closes the server.
    void respondAndClose(const QString &html);
    void close();

private:
    void _accept(QTcpSocket *socket);
    void _handle(QTcpSocket *socket, const QByteArray &head);

    std::unique_ptr<QTcpServer> _server;
    QString _expectedState;
    QPointer<QTcpSocket> _accepted;
    Deferred<std::optional<QUrlQuery>> _redirect;
};

} // namespace cv
