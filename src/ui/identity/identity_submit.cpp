/*
 * Turns one submit into a single SubmitOutcome. After a failure other than an unreachable server,
 * it asks whether the user already has an identity and prefers that to the error. The controller
 * is passed by shared pointer, which keeps it alive across the waits.
 */
#include "ui/identity/identity_submit.h"

#include <exception>

#include "data/services/api/api_error.h"
#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv::identity {

namespace {

// The identity the server already holds for the user, if one can be read.
QCoro::Task<std::optional<Identity>> recoverExisting(std::shared_ptr<IdentityController> controller) {
    // A failed lookup is logged and counts as no identity, so the user sees the message of the
    // first failure, not of this one.
    try {
        auto existing = co_await controller->fetchExistingIdentity();
        if (controller->isDisposed()) co_return std::nullopt;
        co_return existing;
    } catch (...) {
        Logger::error(QStringLiteral("Identity recovery failed."), currentExceptionText());
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<SubmitOutcome> submitIdentityForm(std::shared_ptr<IdentityController> controller) {
    // The control is disabled then; a stray call sends nothing.
    if (!controller || controller->isDisposed() || !controller->isFormValid() || controller->isSubmitting())
        co_return SubmitOutcome{};
    std::optional<Identity> created;
    // Holds the message while recovery is tried: co_await is not allowed inside a catch handler,
    // so the handlers only store the text.
    QString fallback;
    try {
        created = co_await controller->submit();
        // Matters when submit() returns no identity without throwing.
        fallback = QString::fromLatin1(kCouldNotCreateMessage);
    } catch (const ApiUnavailable &) {
        // An unreachable server will not answer the recovery either.
        co_return SubmitOutcome{.identity = std::nullopt,
                                .notice = std::nullopt,
                                .errorMessage = QString::fromLatin1(kServerUnavailableMessage)};
    } catch (const ApiError &error) {
        fallback = error.message();
    } catch (...) {
        Logger::error(QStringLiteral("Identity creation failed."), currentExceptionText());
        fallback = QString::fromLatin1(kSomethingWentWrongMessage);
    }
    // Checked before isDisposed(), so a created identity is reported even if the controller was
    // disposed meanwhile.
    if (created)
        co_return SubmitOutcome{.identity = std::move(created), .notice = std::nullopt, .errorMessage = std::nullopt};
    if (controller->isDisposed()) co_return SubmitOutcome{};
    std::optional<Identity> existing = co_await recoverExisting(controller);
    if (existing)
        co_return SubmitOutcome{.identity = std::move(existing),
                                .notice = QString::fromLatin1(kExistingIdentityNotice),
                                .errorMessage = std::nullopt};
    co_return SubmitOutcome{.identity = std::nullopt, .notice = std::nullopt, .errorMessage = fallback};
}

} // namespace cv::identity
