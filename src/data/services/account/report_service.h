#pragma once
// Sends a report about a chat partner to the server.

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/account/report_reason.h"
#include "data/services/api/api_client.h"

namespace cv {

class ReportService {
public:
    explicit ReportService(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

    // True when the server accepted it (201 or 204); never raises.
    QCoro::Task<bool> submitReport(std::optional<QString> comment, ReportReason reason,
                                   std::optional<QString> reportedIdentityId, QString reportedUserUuid,
                                   std::optional<QString> attachedContext = std::nullopt);

private:
    std::shared_ptr<ApiClient> _api;
};

} // namespace cv
