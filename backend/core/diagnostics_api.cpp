// Diagnostics batches from the client's error reporter; the newest are kept
// in memory for inspection.

#include "core/api.h"

namespace cv::backend {

namespace {

constexpr qsizetype kKeptBatches = 100;
// The error text in diagnostics() spells out 200 as well, so change both together.
constexpr size_t kMaxEventsPerBatch = 200;

// Checks the whole batch before storing it, so one malformed event rejects all of them. An empty
// events list is accepted.
HttpResponse diagnostics(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    Json body = parseJsonObject(request.body);
    requireString(body, "platform");
    optionalString(body, "app_version");
    auto events = body.find("events");
    if (events == body.end() || !events->is_array() || events->size() > kMaxEventsPerBatch)
        return HttpResponse::error(400, QStringLiteral("events must be a list of at most 200 events"));
    for (const Json &event : *events) {
        // The object test comes first because value() throws on anything else. A missing field
        // yields null, which fails is_string().
        if (!event.is_object() || !event.value("level", Json()).is_string() ||
            !event.value("event_type", Json()).is_string() || !event.value("message", Json()).is_string())
            return HttpResponse::error(400, QStringLiteral("Each event needs level, event_type and message"));
    }
    // Overwrites any account_uuid the client sent, so the stored batch names the authenticated
    // account.
    body["account_uuid"] = str(account.uuid);
    context.state.diagnosticsBatches.append(body);
    // Batches are appended at the end, so the front is the oldest: storing number 101 drops number
    // 1.
    while (context.state.diagnosticsBatches.size() > kKeptBatches)
        context.state.diagnosticsBatches.removeFirst();
    return HttpResponse::noContent();
}

} // namespace

void registerDiagnosticsApi(Router &router, BackendContext &context) {
    router.add("POST", api("/diagnostics"), [&context](HttpRequest &r) { return diagnostics(context, r); });
}

} // namespace cv::backend
