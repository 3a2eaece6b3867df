/*
 * Registers the Safespace conversation page and builds its ports from the locator. The chat source
 * is made on demand for the match being opened, from a bundle of services captured by value.
 * Presence and reporting are offered only if their services are found, so the screen must expect
 * those callbacks to be empty. Presence is handed over as a subscription: the screen gives a
 * listener and gets back the function that ends it.
 */
#include "app/routes/chat_routes.h"
#include "app/wiring/chat_screen_wiring.h"
#include "app/wiring/chat_services_wiring.h"
#include "data/services/account/report_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/presence/presence_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "domain/models/identity_ui.h"
#include "domain/models/match.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "ui/chatkit/engine/chat_services.h"
#include "ui/safespace/chat_screen/safe_space_chat_screen.h"
#include "ui/safespace/safe_space_chat_controller.h"
#include "ui/safespace/safespace_inbox_controller.h"

namespace cv {

namespace {

safespace::SafespaceChatScreenPorts safespaceChatPorts(Injector &locator) {
    safespace::SafespaceChatScreenPorts ports;
    chat::SafespaceChatServices services;
    services.chat = chat::chatServicesFrom(locator);
    // These two lookups are not checked here, so the chat controller receives whatever find
    // returned.
    services.safespace = locator.find<SafeSpaceService>();
    services.inbox = locator.find<chat::SafespaceInboxController>();
    ports.openChat = [services](const Match &match) {
        // Each call creates a new controller, wrapped as the source that the screen works with.
        return safespace::controllerChatSource(chat::SafeSpaceChatController::create(services, match));
    };
    // The conversation takes the user's own colour.
    if (services.chat.identity && services.chat.identity->cachedIdentity())
        ports.accent = IdentityUI::uniqueColor(*services.chat.identity->cachedIdentity());
    ports.bubbles = chatBubbleServicesFrom(locator);
    ports.newRecorder = voiceRecorderFactory();
    ports.pickImage = chatImagePicker();
    if (std::shared_ptr<PresenceService> presence = locator.find<PresenceService>()) {
        ports.watchPresence = [presence](const QString &userUuid, std::function<void(bool)> onChange) {
            // The stream is shared with other screens: only this listener leaves.
            std::shared_ptr<PresenceStream> stream = presence->watchUser(userUuid);
            // The connection has no context object, so it is not ended by the screen's
            // destruction. The screen must call the returned function before whatever onChange
            // uses is gone.
            const QMetaObject::Connection connection = QObject::connect(
                stream.get(), &PresenceStream::changed,
                [onChange = std::move(onChange)](const PresenceStatus &status) { onChange(status.online); });
            // Capturing the stream keeps it alive for as long as the screen holds this function.
            // Disconnecting by the connection handle leaves the other listeners in place.
            return std::function<void()>([stream, connection] { QObject::disconnect(connection); });
        };
    }
    if (std::shared_ptr<ReportService> reports = locator.find<ReportService>()) {
        ports.submitReport = [reports](safespace::SafespaceReport report) {
            // The report is taken by value so that its strings can be moved out; the comment goes
            // first and the attached context last, in the place of the transcript.
            return reports->submitReport(std::move(report.comment), report.reason, std::move(report.reportedIdentityId),
                                         std::move(report.reportedUserUuid), std::move(report.attachedContext));
        };
    }
    return ports;
}

} // namespace

void registerSafespaceChatRoute(Injector &locator) {
    Injector *at = &locator;
    AppRouter::setPageBuilder(routes::kSafespaceChat, [at](const QVariant &argument) -> QWidget * {
        // The match comes from the route's argument, and the ports are built for this page alone.
        return new safespace::SafeSpaceChatScreen(argument.value<Match>(), safespaceChatPorts(*at));
    });
}

} // namespace cv
