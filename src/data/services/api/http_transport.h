#pragma once
// Sends one HTTP request over the platform's HTTP client and collects the
// whole answer. Any status is an answer; only a failure to get one (socket,
// client or a time limit) is raised: TransportError or TimeoutError.

#include <QNetworkAccessManager>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "data/services/api/http_message.h"

namespace cv {

// The server could not be reached or the connection broke before an answer.
class TransportError : public std::runtime_error {
public:
    explicit TransportError(const std::string &what) : std::runtime_error(what) {}
};

struct HttpLimits {
    // Time allowed until the status and headers arrive (the body may take longer).
    std::optional<qint64> headersWithinMs;
    // Time allowed for the whole exchange.
    std::optional<qint64> completeWithinMs;
};

class HttpTransport {
public:
    HttpTransport();
    ~HttpTransport();

    QCoro::Task<HttpResponse> send(HttpRequest request, HttpLimits limits = {});

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
};

// True for the failures that mean "no answer from the server": a
// TransportError or a TimeoutError.
bool isUnreachableError(std::exception_ptr error);

} // namespace cv
