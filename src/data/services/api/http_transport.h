#pragma once
// Sends one HTTP request over the platform's HTTP client and collects the
// whole answer. Any status is an answer; only a failure to get one (socket,
// client or a time limit) is raised: TransportError or TimeoutError, and
// ResponseTooLargeError for a body beyond the size bound. Redirects are
// followed by the rules of http_redirect.h, never with the user's credentials
// to another origin.

#include <QNetworkAccessManager>
#include <QUrl>
#include <functional>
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

// The answer's body grew beyond the bound; the exchange was cut off.
class ResponseTooLargeError : public std::runtime_error {
public:
    explicit ResponseTooLargeError(const std::string &what) : std::runtime_error(what) {}
};

// A hop of a redirect chain was refused by the caller's check.
class AddressRefusedError : public std::runtime_error {
public:
    explicit AddressRefusedError(const std::string &what) : std::runtime_error(what) {}
};

// Whether a request may go to an address (the first one and every redirect).
using AddressCheck = std::function<QCoro::Task<bool>(QUrl url)>;

struct HttpLimits {
    // Time allowed until the status and headers arrive (the body may take longer).
    std::optional<qint64> headersWithinMs;
    // Time allowed for the whole exchange.
    std::optional<qint64> completeWithinMs;
    // Largest body accepted; the transport's own bound when unset.
    std::optional<qint64> maxBodyBytes;
};

class HttpTransport {
public:
    // Every answer is held in memory whole: none may grow without end.
    static constexpr qint64 kDefaultMaxBodyBytes = 64 * 1024 * 1024;
    static constexpr int kMaxRedirects = 10;

    HttpTransport();
    ~HttpTransport();

    QCoro::Task<HttpResponse> send(HttpRequest request, HttpLimits limits = {});
    // The same, with every hop (the first address and each redirect target)
    // passing `allows` before it is requested; AddressRefusedError otherwise.
    QCoro::Task<HttpResponse> sendChecked(HttpRequest request, HttpLimits limits, AddressCheck allows);
    // One request and its answer; a redirect answer is returned as it is, for
    // callers that judge every hop themselves.
    QCoro::Task<HttpResponse> sendOnce(HttpRequest request, HttpLimits limits = {}) {
        return _exchange(std::move(request), limits);
    }

private:
    // One request and its answer, redirects not followed.
    QCoro::Task<HttpResponse> _exchange(HttpRequest request, HttpLimits limits);

    std::unique_ptr<QNetworkAccessManager> _manager;
};

// True for the failures that mean "no answer from the server": a
// TransportError or a TimeoutError.
bool isUnreachableError(std::exception_ptr error);

} // namespace cv
