/*
 * Checks that dispatchChatFrame picks a handler by the frame's "type" alone and runs one at most.
 * Recorder's handlers append their names to a shared list, so a single comparison shows who ran
 * and that nobody else did. The parameterized suite sets every handler; the two plain tests cover
 * absent handlers, the frame passed on and errors thrown by a handler.
 */
#include <gtest/gtest.h>

#include "util/chat_frame_dispatch.h"

namespace cv {
namespace {

// Every handler given; each records its own name.
struct Recorder {
    QStringList calls;
    // The handler keeps a pointer to this recorder and to the name, so both must outlive it;
    // string literals do.
    ChatFrameHandler named(const char *name) {
        return [this, name](const Json &) { calls << name; };
    }
    ChatFrameHandlers all() {
        // Filled by position, so the order must follow the fields of ChatFrameHandlers. The
        // message handler is not among them: it is passed separately.
        return {named("typing"), named("reaction"), named("read"),         named("readSelf"),
                named("edit"),   named("delete"),   named("matchCreated"), named("unmatch")};
    }
};

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. An empty expected list means the frame is dropped.
struct DispatchCase {
    const char *name;
    const char *frame;
    QStringList expected;
};

class ChatFrameDispatchTest : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(ChatFrameDispatchTest, RunsAtMostTheHandlerOfTheKind) {
    Recorder recorder;
    dispatchChatFrame(parseJson(GetParam().frame), recorder.named("message"), recorder.all());
    EXPECT_EQ(recorder.calls, GetParam().expected);
}

// Only a missing or null type makes a frame a message; an empty, numeric, unknown or lower-case
// one is dropped. Edit fields without a type do not make an edit, and an array is dropped even if
// it holds a valid frame.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChatFrameDispatchTest,
    ::testing::Values(
        DispatchCase{"no_type_is_a_message", R"({"id":"1","content":"x"})", {"message"}},
        DispatchCase{"null_type_is_a_message", R"({"type":null})", {"message"}},
        DispatchCase{"message_with_edit_fields", R"({"id":"1","new_content":"y","edited":true})", {"message"}},
        DispatchCase{"typing", R"({"type":"TYPING"})", {"typing"}},
        DispatchCase{"reaction", R"({"type":"REACTION_UPDATE"})", {"reaction"}},
        DispatchCase{"read", R"({"type":"READ"})", {"read"}},
        DispatchCase{"read_self", R"({"type":"READ_SELF"})", {"readSelf"}},
        DispatchCase{"edit", R"({"type":"EDIT"})", {"edit"}},
        DispatchCase{"delete", R"({"type":"DELETE"})", {"delete"}},
        DispatchCase{"match_created", R"({"type":"MATCH_CREATED"})", {"matchCreated"}},
        DispatchCase{"unmatch", R"({"type":"UNMATCH"})", {"unmatch"}},
        DispatchCase{"like_received_reaches_nobody", R"({"type":"LIKE_RECEIVED"})", {}},
        DispatchCase{"lower_case_reaches_nobody", R"({"type":"read"})", {}},
        DispatchCase{"unknown_type", R"({"type":"SOMETHING"})", {}}, DispatchCase{"empty_type", R"({"type":""})", {}},
        DispatchCase{"numeric_type", R"({"type":3})", {}}, DispatchCase{"not_an_object", R"([{"type":"READ"}])", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ChatFrameDispatch, AKindWithoutHandlerIsDroppedSilently) {
    Recorder recorder;
    // Only onEdit is set. The typing frame must not fall back to the message handler either, which
    // would leave "message" in the list.
    EXPECT_NO_THROW(dispatchChatFrame(parseJson(R"({"type":"TYPING"})"), recorder.named("message"),
                                      {.onEdit = recorder.named("edit")}));
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST(ChatFrameDispatch, HandlersGetTheWholeFrameAndTheirErrorsReachTheCaller) {
    Json seen;
    // The message handler may be empty as long as no message arrives.
    dispatchChatFrame(parseJson(R"({"type":"EDIT","id":"9"})"), {}, {.onEdit = [&](const Json &f) { seen = f; }});
    EXPECT_EQ(seen.value("id", ""), "9");
    EXPECT_THROW(
        dispatchChatFrame(parseJson(R"({"id":"1"})"), [](const Json &) { throw std::runtime_error("handler failed"); }),
        std::runtime_error);
}

} // namespace
} // namespace cv
