/*
 * Runs a ChatSelection through short lists of steps and checks what it holds, in what order and
 * what would be copied. The selection itself knows only ids; order, text and deletion come from
 * the messages passed to each query. That is why an id can be selected and counted without a
 * message behind it.
 */
#include <gtest/gtest.h>

#include "chat_rows.h"
#include "ui/chatkit/screen/chat_selection.h"

using namespace cv;
using namespace cv::ui;
using cv::test::chatMessage;

namespace {

enum class Step { start, toggle, clear };

QList<ChatMessage> conversation() {
    // A text message by type, so only its deletion keeps it out of the copy. Selecting "d" and "a"
    // copies "first", with no blank line for "d".
    ChatMessage gone = chatMessage("d", "", true);
    gone.deletedForAll = true;
    return {chatMessage("a", "first", false),
            chatMessage("b", "https://x/img.jpg", true, "IMAGE"),
            chatMessage("c", "second line", true),
            chatMessage("v", "https://x/voice.m4a", false, "VOICE"),
            gone,
            chatMessage("e", "last", false)};
}

} // namespace

TEST(ChatSelection, StepsGiveTheSelectionAndItsCopy) {
    struct Case {
        const char *name;
        QList<std::pair<Step, QString>> steps;
        QStringList ordered;
        bool hasText;
        QString copy;
    };
    // Where an id is not among the messages, as with "old", `ordered` leaves it out although it is
    // still selected.
    const Case cases[] = {
        {"nothing selected", {}, {}, false, ""},
        {"a long press selects", {{Step::start, "c"}}, {"c"}, true, "second line"},
        {"starting twice keeps one", {{Step::start, "c"}, {Step::start, "c"}}, {"c"}, true, "second line"},
        {"a tap adds, a second tap removes",
         {{Step::start, "a"}, {Step::toggle, "e"}, {Step::toggle, "a"}},
         {"e"},
         true,
         "last"},
        {"copy follows the conversation's order, not the selection's",
         {{Step::start, "e"}, {Step::toggle, "c"}, {Step::toggle, "a"}},
         {"a", "c", "e"},
         true,
         "first\nsecond line\nlast"},
        {"images and voice are not copied", {{Step::start, "b"}, {Step::toggle, "v"}}, {"b", "v"}, false, ""},
        {"a message deleted for everyone is not copied",
         {{Step::start, "d"}, {Step::toggle, "a"}},
         {"a", "d"},
         true,
         "first"},
        {"a message no longer loaded counts but is not copied",
         {{Step::start, "old"}, {Step::toggle, "e"}},
         {"e"},
         true,
         "last"},
        {"clear empties", {{Step::start, "a"}, {Step::toggle, "c"}, {Step::clear, ""}}, {}, false, ""},
        {"an empty id is ignored", {{Step::start, ""}, {Step::toggle, ""}}, {}, false, ""},
    };
    const QList<ChatMessage> messages = conversation();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChatSelection selection;
        QSet<QString> expected;
        // Clear takes no id, so its step carries an empty one that is not read.
        for (const auto &[step, id] : c.steps) {
            switch (step) {
            case Step::start:
                selection.start(id);
                break;
            case Step::toggle:
                selection.toggle(id);
                break;
            case Step::clear:
                selection.clear();
                break;
            }
        }
        EXPECT_EQ(selection.orderedIds(messages), c.ordered);
        EXPECT_EQ(selection.hasText(messages), c.hasText);
        EXPECT_EQ(selection.copyText(messages), c.copy);
        // Active means that at least one id is held, whether or not its message is loaded.
        EXPECT_EQ(selection.isActive(), selection.count() > 0);
    }
}

TEST(ChatSelection, CountIncludesMessagesNotLoaded) {
    ChatSelection selection;
    selection.start("a");
    selection.toggle("elsewhere");
    EXPECT_EQ(selection.count(), 2);
    EXPECT_EQ(selection.orderedIds(conversation()), QStringList{"a"});
    // Keeps only the ids given, so "elsewhere" is dropped and "a" remains.
    selection.retain({"a"});
    EXPECT_EQ(selection.count(), 1);
}
