/*
 * Looks up the handler for a frame's "type" and calls it, treating a missing or null type as a
 * plain message.
 */
#include "util/chat_frame_dispatch.h"

#include <string_view>

namespace cv {

namespace {

// The result points into `handlers` and must not outlive it. Null means an unknown type; a known
// type without a handler gives a pointer to an empty function.
const ChatFrameHandler *handlerFor(std::string_view type, const ChatFrameHandlers &handlers) {
    if (type == "TYPING") return &handlers.onTyping;
    if (type == "REACTION_UPDATE") return &handlers.onReaction;
    if (type == "READ") return &handlers.onRead;
    if (type == "READ_SELF") return &handlers.onReadSelf;
    if (type == "EDIT") return &handlers.onEdit;
    if (type == "DELETE") return &handlers.onDelete;
    if (type == "MATCH_CREATED") return &handlers.onMatchCreated;
    if (type == "UNMATCH") return &handlers.onUnmatch;
    return nullptr;
}

} // namespace

void dispatchChatFrame(const Json &frame, const ChatFrameHandler &onMessage, const ChatFrameHandlers &handlers) {
    if (!frame.is_object()) return;
    const auto type = frame.find("type");
    if (type == frame.end() || type->is_null()) {
        if (onMessage) onMessage(frame);
        return;
    }
    // get_ref below would throw on a type that is not a string.
    if (!type->is_string()) return;
    const ChatFrameHandler *handler = handlerFor(type->get_ref<const std::string &>(), handlers);
    // Calling an empty std::function would throw, hence the second test.
    if (handler && *handler) (*handler)(frame);
}

} // namespace cv
