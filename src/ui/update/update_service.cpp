/*
 * Fetches a small JSON manifest and, when it names a different version and an acceptable installer
 * address, hands that address to a callback that opens the dialog. The check is one coroutine with
 * a chain of early exits; whatever fails or does not fit ends it without a result. Both the
 * manifest's address and the installer's pass the same URL rule.
 */
#include "ui/update/update_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

#include "ui/update/update_config.h"
#include "ui/update/update_dialog.h"
#include "util/async.h"
#include "util/json.h"

namespace cv::update {

namespace {
QCoro::Task<QByteArray> fetchManifest(QUrl url) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    // One second longer than the caller's 10,000 ms limit, so that limit strikes first, while this
    // coroutine still ends and frees its reply and manager.
    co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(UpdateService::kTimeoutMs + 1000));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status reads as 0 and leaves here too.
    if (status != 200) throw std::runtime_error("no manifest");
    co_return reply->readAll();
}
} // namespace

UpdateService::UpdateService(QUrl manifestUrl, OpenDialog openDialog)
    : _manifestUrl(manifestUrl.isEmpty() ? update::manifestUrl() : std::move(manifestUrl)),
      _openDialog(openDialog ? std::move(openDialog) : [](QWidget *context, const QString &url) {
          startDetached(showUpdateDialog(context, url), QStringLiteral("update dialog"));
      }) {}

QCoro::Task<void> UpdateService::checkForUpdates(QWidget *context) {
    QPointer<QWidget> page = context;
    // Copies: a service made just for one check may be gone when the answer comes.
    const QUrl manifest = _manifestUrl;
    const OpenDialog openDialog = _openDialog;
    try {
        if (!isAllowedUpdateUrl(manifest)) co_return;
        auto fetch = withTimeout(fetchManifest(manifest), kTimeoutMs, "update check");
        const QByteArray body = co_await fetch;
        const Json published = parseJson(body);
        if (!published.is_object()) co_return;
        const auto version = json::optionalString(published, "version");
        const auto url = json::optionalString(published, "url");
        if (!version || !url) co_return;
        // Tests for difference, not order: an older published version is offered as well.
        if (*version == kRunningVersion) co_return;
        // Only an installer address we may download from is offered.
        if (!isAllowedUpdateUrl(QUrl(*url))) co_return;
        // The page may have been closed or hidden during the request.
        if (!page || !page->isVisible()) co_return;
        openDialog(page, *url);
    } catch (...) {
        // Any failure ends the check quietly: it never fails its caller and
        // logs nothing.
        co_return;
    }
}

} // namespace cv::update
