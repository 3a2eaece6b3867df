/*
 * Reads the controller into plain values for the page and chooses the photo for a match or a like.
 * The state is a copy taken at one moment, so viewStateOf has to be called again after the
 * controller changes.
 */
#include "ui/safespace/screen/safespace_view_state.h"

#include "ui/safespace/safespace_controller.h"

namespace cv::safespace {

SafespaceViewState viewStateOf(const chat::SafespaceController &controller) {
    SafespaceViewState state;
    state.isLoading = controller.isLoading();
    state.likes = controller.likes();
    for (const Match &match : controller.matches()) {
        SafespaceMatchRow row{match, controller.isPartnerOnline(match), PreviewKind::text, {}};
        // Without a last message the row keeps the text kind and an empty preview.
        if (match.lastMessage) {
            const QString &type = match.lastMessage->messageType;
            if (type == QLatin1String("VOICE")) {
                row.previewKind = PreviewKind::voice;
                row.previewText = QStringLiteral("Voice message");
            } else if (type == QLatin1String("IMAGE")) {
                row.previewKind = PreviewKind::photo;
                row.previewText = QStringLiteral("Photo");
            } else {
                // Every other type, unknown ones included, stays a text preview worded by the
                // controller.
                row.previewText = controller.previewText(*match.lastMessage);
            }
        }
        state.matches.append(row);
    }
    return state;
}

QString matchImageUrl(const Match &match) {
    // The order matters: each test makes the next dereference valid. An empty URL counts as no
    // photo.
    if (match.revealPending || !match.profile || !match.profile->imageUrl || match.profile->imageUrl->isEmpty())
        return match.partnerImageUrl.value_or(QString());
    return *match.profile->imageUrl;
}

QString likeImageUrl(const IdentityLike &like) {
    return like.sender.imageUrls.isEmpty() ? QString() : like.sender.imageUrls.first();
}

} // namespace cv::safespace
