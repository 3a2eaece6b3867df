#pragma once
// What a tap on "CREATE IDENTITY" comes to, free of widgets: the created
// identity, an identity the user already had (opened with a notice), or the
// message of the toast that explains the failure. The form stays as it was
// on every failure.

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/identity.h"
#include "ui/identity/identity_form_controller.h"

namespace cv::identity {

inline constexpr const char *kCouldNotCreateMessage = "Could not create identity. Please try again.";
inline constexpr const char *kServerUnavailableMessage =
    "Server unavailable. Please check your connection and try again.";
inline constexpr const char *kSomethingWentWrongMessage = "Something went wrong. Please try again.";
inline constexpr const char *kExistingIdentityNotice = "You already had an active identity, so we opened it for you.";

struct SubmitOutcome {
    // Set when the dashboard opens with it.
    std::optional<Identity> identity;
    // Set when the identity is one the user already had.
    std::optional<QString> notice;
    // Set when the form stays with an error toast.
    std::optional<QString> errorMessage;
};

// Submits the form and, where the server may already hold an identity for
// the user, asks for it. A controller disposed meanwhile (its screen closed)
// asks for nothing more and gives an empty outcome.
QCoro::Task<SubmitOutcome> submitIdentityForm(std::shared_ptr<IdentityController> controller);

} // namespace cv::identity
