/*
 * Assembles a report as a JSON body and posts it to the reports endpoint, leaving out optional
 * fields that have nothing to say.
 */
#include "data/services/account/report_service.h"

#include "config/app_config.h"
#include "data/services/api/rest_call.h"

namespace cv {

QCoro::Task<bool> ReportService::submitReport(std::optional<QString> comment, ReportReason reason,
                                              std::optional<QString> reportedIdentityId, QString reportedUserUuid,
                                              std::optional<QString> attachedContext) {
    auto api = _api;
    Json body = Json::object();
    body["reported_user_uuid"] = reportedUserUuid;
    // Only absence omits this field; an empty id would still be sent, whereas an empty comment or
    // context is dropped.
    if (reportedIdentityId) body["reported_identity_uuid"] = *reportedIdentityId;
    body["reason"] = report_reason::code(reason);
    if (comment && !comment->isEmpty()) body["comment"] = *comment;
    if (attachedContext && !attachedContext->isEmpty()) body["attached_context"] = *attachedContext;
    // Both 201 and 204 are named as expected statuses for this call.
    co_return co_await sendExpecting(*api, restRequest("POST", AppConfig::url(ApiEndpoint::reports), body),
                                     {QStringLiteral("submitReport"), {201, 204}});
}

} // namespace cv
