/*
 * Registers the private chat page and gathers what its screen needs: the chat services, the
 * bubbles, blocking, reporting, voice recording, image picking and the debug orbit hooks. The
 * ports are collected anew for each page, and the identity passed as the route's argument is the
 * one the chat is opened with.
 */
#include "app/routes/chat_routes.h"
#include "app/wiring/chat_screen_wiring.h"
#include "app/wiring/debug_console_wiring.h"
#include "app/wiring/private_chat_wiring.h"
#include "data/services/account/report_service.h"
#include "data/services/identity/identity_service.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "ui/chat/private_chat_services.h"
#include "ui/chat/screen/private_chat_screen.h"

namespace cv {

namespace {

chat::PrivateChatScreenPorts privateChatPorts(Injector &locator) {
    chat::PrivateChatScreenPorts ports;
    ports.services = chat::privateChatServices(locator);
    ports.bubbles = chatBubbleServicesFrom(locator);
    // The identity service comes from the chat services already gathered. Without it blockUser
    // stays empty, so the screen must test it before calling.
    if (std::shared_ptr<IdentityService> identities = ports.services.chat.identity)
        ports.blockUser = [identities](QString partnerId) { return identities->blockUser(std::move(partnerId)); };
    if (locator.isRegistered<ReportService>()) {
        std::shared_ptr<ReportService> reports = locator.get<ReportService>();
        // The lambda holds the report service by shared pointer, so reports can be sent for as
        // long as the screen keeps its ports. submitReport stays empty when the service is not
        // registered.
        ports.submitReport = [reports](std::optional<QString> details, ReportReason reason,
                                       std::optional<QString> identityId, QString userUuid,
                                       std::optional<QString> transcript) {
            return reports->submitReport(std::move(details), reason, std::move(identityId), std::move(userUuid),
                                         std::move(transcript));
        };
    }
    ports.newRecorder = voiceRecorderFactory();
    ports.pickImage = chatImagePicker();
    ports.registerDebugOrbit = registerMatchPreviewOrbit;
    ports.unregisterDebugOrbit = unregisterMatchPreviewOrbit;
    return ports;
}

} // namespace

void registerPrivateChatRoute(Injector &locator) {
    Injector *at = &locator;
    AppRouter::setPageBuilder(routes::kRouletteChat, [at](const QVariant &argument) -> QWidget * {
        return new chat::PrivateChatScreen(argument.value<Identity>(), privateChatPorts(*at));
    });
}

} // namespace cv
