/*
 * Tells placeholders from real message texts by exact comparison; an absent text is neither a
 * placeholder nor a usable preview.
 */
#include "util/chat_markers.h"

namespace cv {

bool ChatMarkers::isPlaceholder(const std::optional<QString> &text) {
    return text && (*text == kOwnUndecryptable || *text == kPartnerUndecryptable);
}

bool ChatMarkers::isUsablePreview(const std::optional<QString> &text) {
    return text && !text->isEmpty() && !isPlaceholder(text);
}

} // namespace cv
