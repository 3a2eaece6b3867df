#include "data/services/account/report_service.h"

#include "config/app_config.h"
#include "data/services/core/logger.h"

namespace cv {

QCoro::Task<bool> ReportService::submitReport(std::optional<QString> comment, ReportReason reason,
                                              std::optional<QString> reportedIdentityId, QString reportedUserUuid,
                                              std::optional<QString> attachedContext) {
    auto api = _api;
    try {
        Json body = Json::object();
        body["reported_user_uuid"] = reportedUserUuid;
        if (reportedIdentityId) body["reported_identity_uuid"] = *reportedIdentityId;
        body["reason"] = report_reason::code(reason);
        if (comment && !comment->isEmpty()) body["comment"] = *comment;
        if (attachedContext && !attachedContext->isEmpty()) body["attached_context"] = *attachedContext;
        const QUrl url = AppConfig::url(ApiEndpoint::reports);
        const HttpResponse response = co_await api->post(url, body);
        co_return response.status == 201 || response.status == 204;
    } catch (...) {
        Logger::error(QStringLiteral("submitReport failed"), currentExceptionText());
        co_return false;
    }
}

} // namespace cv
