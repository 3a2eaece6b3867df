#pragma once
// Sorts a decoded chat frame into the handler of its kind. The destinations
// "/user/queue/messages" and "/user/queue/safespace" carry new messages and
// frames that change a message or a conversation in one stream; every
// subscriber reads them through this routine, so all read them alike and each
// handles only the kinds it passes a handler for.

#include <functional>

#include "util/json.h"

namespace cv {

using ChatFrameHandler = std::function<void(const Json &frame)>;

// The optional handlers; a kind whose handler is missing is dropped silently.
struct ChatFrameHandlers {
    ChatFrameHandler onTyping = {};       // "TYPING"
    ChatFrameHandler onReaction = {};     // "REACTION_UPDATE"
    ChatFrameHandler onRead = {};         // "READ"
    ChatFrameHandler onReadSelf = {};     // "READ_SELF"
    ChatFrameHandler onEdit = {};         // "EDIT"
    ChatFrameHandler onDelete = {};       // "DELETE"
    ChatFrameHandler onMatchCreated = {}; // "MATCH_CREATED"
    ChatFrameHandler onUnmatch = {};      // "UNMATCH"
};

// A frame without "type" (or with a null one) is a message in the server's
// message form and goes to `onMessage`; any other "type" goes to its named
// handler, compared as exact text, or nowhere ("LIKE_RECEIVED" and unknown
// kinds). At most one handler runs; an error raised by it reaches the caller.
void dispatchChatFrame(const Json &frame, const ChatFrameHandler &onMessage, const ChatFrameHandlers &handlers = {});

} // namespace cv
