// The Safespace chat screen over a conversation held in memory: what it
// shows of the conversation, the composer, editing and replies, the
// message rules it gives the shared helper, and closing on an unmatch.

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

#include "fake_safespace_chat.h"
#include "support/fake_time.h"
#include "ui/chatkit/screen/chat_message_list.h"
#include "ui/chatkit/screen/chat_row_widget.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/screen/delete_message_dialog.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/chat_send_button.h"
#include "ui/chatkit/widgets/message_bubble_interactions.h"
#include "ui/chatkit/widgets/message_menu.h"
#include "ui/chatkit/widgets/message_selection_header.h"
#include "ui/chatkit/widgets/typing_indicator.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/navigator.h"
#include "ui/safespace/chat_screen/safe_space_chat_screen.h"
#include "ui/safespace/chat_screen/safespace_chat_empty_state.h"
#include "ui/safespace/chat_screen/safespace_chat_header.h"
#include "ui/safespace/chat_screen/safespace_chat_rules.h"
#include "util/async.h"

namespace cv::safespace {
namespace {

using test::FakeSafespaceChat;
using test::message;

// Base time in milliseconds. Messages sit at small offsets from it, such as kT + 10, so their
// order is the same on every run.
constexpr qint64 kT = 1'700'000'000'000;

// The partner starts offline, with no picture and no revealed profile set here; a test adds just
// what it is about.
Match sampleMatch() {
    Match match;
    match.partnerUuid = QStringLiteral("partner-uuid");
    match.partnerNickname = QStringLiteral("Nova");
    match.partnerIdentityUuid = QStringLiteral("partner-identity");
    match.isPartnerOnline = false;
    return match;
}

// Keys in list order, with the divider under its own key, so one comparison covers the order, the
// grouping and the place of the divider.
QStringList rowKeys(const ui::ChatMessageList *list) {
    QStringList keys;
    for (const ui::ChatListRow &row : list->rows())
        keys << row.key;
    return keys;
}

// Runs the real screen in a real window on a faked clock, so transitions end only when a test
// advances the time. The conversation is shared with the screen through ports(), which lets a test
// go on changing it while the screen is open.
class SafeSpaceChatScreenTest : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    QWidget window;
    // Both hosts are children of the window, which deletes them. The modal host is made second and
    // so lies above the navigator, as later siblings do in Qt.
    ui::Navigator *navigator = new ui::Navigator(&window);
    ui::ModalHost *modals = new ui::ModalHost(&window);
    std::shared_ptr<FakeSafespaceChat> chat = std::make_shared<FakeSafespaceChat>(sampleMatch());
    // The callback the screen passes to watchPresence; empty until a screen has asked for it.
    std::function<void(bool)> presence;
    bool presenceStopped = false;

    void SetUp() override {
        window.resize(1280, 720);
        navigator->setGeometry(window.rect());
        modals->setGeometry(window.rect());
        // Named routes become blank pages, since the tests look at nothing but their names.
        navigator->setRouteFactory([](const ui::RouteSettings &s) {
            auto *page = new QWidget;
            page->setObjectName(s.name);
            return page;
        });
        // The chat needs a page below it: closing it has to lead back somewhere, and the tests
        // then expect "/safespace" to be the single route left.
        startDetached(navigator->pushNamed(QStringLiteral("/safespace")), QStringLiteral("test"));
        window.show();
        // Goes 20 ms past the transition, so the first page has settled before a test opens the
        // chat.
        time.advance(ui::Navigator::kTransitionMs + 20);
    }

    // openChat gives the same fake conversation whatever match is asked for. The stop function
    // handed back by watchPresence just sets a flag, which shows later that the screen called it.
    SafespaceChatScreenPorts ports() {
        SafespaceChatScreenPorts p;
        p.openChat = [this](const Match &) -> std::shared_ptr<SafespaceChatSource> { return chat; };
        p.accent = QColor(0x22, 0xC5, 0x5E);
        p.watchPresence = [this](const QString &, std::function<void(bool)> onChange) {
            presence = std::move(onChange);
            return std::function<void()>([this] { presenceStopped = true; });
        };
        return p;
    }

    // Pushes the chat page and lets its transition end, so the screen that comes back is ready for
    // input. State set on the fake before this call is there when the screen opens; state set
    // afterwards needs notify().
    SafeSpaceChatScreen *open() {
        auto *screen = new SafeSpaceChatScreen(chat->chatMatch, ports());
        startDetached(navigator->push(screen, {QStringLiteral("/safespace-chat"), {}}), QStringLiteral("test"));
        time.advance(ui::Navigator::kTransitionMs + 20);
        return screen;
    }

    // Types into the composer and presses Enter.
    void typeAndSend(SafeSpaceChatScreen *screen, const QString &text) {
        QPlainTextEdit *field = screen->composer()->textField();
        field->setFocus();
        // Replaces the whole content, so text left by an earlier step cannot mix with the new one.
        field->setPlainText(text);
        QTest::keyClick(field, Qt::Key_Return);
        // Runs the queued events, so that work the send has put off is done before the test looks
        // at the result.
        QCoreApplication::processEvents();
    }
};

TEST_F(SafeSpaceChatScreenTest, ShowsTheConversationOldestFirstWithTheDividerBetweenRouletteAndSafespace) {
    // newestFirst is what the source gives, rows what the list must show. With s2, s1, roulette_2,
    // roulette_1 coming in, the rows read roulette_1, roulette_2, divider, s1, s2. Before loading
    // neither the list nor the empty state is visible, so "nothing yet" is not shown as "no
    // messages".
    struct Case {
        const char *name;
        bool loaded;
        QList<SafeSpaceMessage> newestFirst;
        QStringList rows;
        bool listShown;
        bool emptyShown;
    };
    const QList<Case> cases{
        {"not loaded yet", false, {}, {}, false, false},
        {"loaded and empty", true, {}, {}, false, true},
        {"only the roulette history: the divider at the very bottom",
         true,
         {message("roulette_2", "bye", true, kT + 2, true), message("roulette_1", "hi", false, kT + 1, true)},
         {"roulette_1", "roulette_2", kDividerKey},
         true,
         false},
        {"both: one divider between the groups",
         true,
         {message("s2", "again", false, kT + 20), message("s1", "hello", true, kT + 10),
          message("roulette_2", "bye", true, kT + 2, true), message("roulette_1", "hi", false, kT + 1, true)},
         {"roulette_1", "roulette_2", kDividerKey, "s1", "s2"},
         true,
         false},
        {"paging that does not reach the roulette history shows none",
         true,
         {message("s2", "again", false, kT + 20), message("s1", "hello", true, kT + 10)},
         {"s1", "s2"},
         true,
         false},
    };
    for (const Case &c : cases) {
        // Set before open(), because nothing calls notify() in this test.
        chat->loaded = c.loaded;
        chat->messages = c.newestFirst;
        SafeSpaceChatScreen *screen = open();
        EXPECT_EQ(rowKeys(screen->messageList()), c.rows) << c.name;
        EXPECT_EQ(screen->messageList()->isVisible(), c.listShown) << c.name;
        EXPECT_EQ(screen->emptyState()->isVisible(), c.emptyShown) << c.name;
        // The page leaves before the next round, so each case starts from the same single route.
        navigator->pop();
        time.advance(ui::Navigator::kTransitionMs + 20);
    }
}

TEST_F(SafeSpaceChatScreenTest, AnUpdateOfTheConversationReachesTheListAndTheTypingState) {
    chat->messages = {message("s1", "hello", true, kT)};
    SafeSpaceChatScreen *screen = open();
    // Prepending keeps the newest-first order of the source; the new row must therefore appear
    // after s1 and not before it.
    chat->messages.prepend(message("s2", "hi back", false, kT + 5));
    chat->typing = true;
    // A single call announces both changes, the message and the typing flag.
    chat->notify();
    EXPECT_EQ(rowKeys(screen->messageList()), (QStringList{"s1", "s2"}));
    EXPECT_TRUE(screen->typingIndicator()->shown());
    // The nickname is "Nova"; the header shows it in capitals.
    EXPECT_EQ(screen->header()->title(), QStringLiteral("NOVA"));
}

TEST_F(SafeSpaceChatScreenTest, TheComposerSendsTrimmedTextAndKeepsItWhenTheSendFails) {
    SafeSpaceChatScreen *screen = open();
    QPlainTextEdit *field = screen->composer()->textField();

    typeAndSend(screen, QStringLiteral("  hello nova  "));
    EXPECT_EQ(chat->log, QStringList{"send hello nova"});
    EXPECT_TRUE(field->toPlainText().isEmpty()) << "a handed message leaves the field";
    // The default result of the fake carries the id "1", and the sent message has to appear as the
    // row with that key.
    EXPECT_EQ(rowKeys(screen->messageList()), QStringList{"1"});

    // Encryption fails: nothing is shown, the text stays and the error shows.
    chat->nextSend = {chat::SendOutcome::NotSent, {}, QStringLiteral("Encryption failed, message not sent")};
    typeAndSend(screen, QStringLiteral("secret"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("secret"));
    // An assertion that ends the test, because the lines below dereference the optional.
    ASSERT_TRUE(screen->helper()->toasts()->current().has_value());
    EXPECT_EQ(screen->helper()->toasts()->current()->message, QStringLiteral("Encryption failed, message not sent"));
    EXPECT_EQ(screen->helper()->toasts()->current()->type, ui::ZemiToastType::error);

    // Only blanks: nothing is sent and the field is cleared.
    chat->log.clear();
    typeAndSend(screen, QStringLiteral("   "));
    EXPECT_TRUE(chat->log.isEmpty());
    EXPECT_TRUE(field->toPlainText().isEmpty());
}

TEST_F(SafeSpaceChatScreenTest, TheSendButtonSendsWithTextAndShowsTheMicrophoneWithout) {
    SafeSpaceChatScreen *screen = open();
    // The button follows the field directly, with no notify() in between: no text, then "tap",
    // then no text again once the send has cleared the field.
    EXPECT_FALSE(screen->sendButton()->hasText());
    screen->composer()->textField()->setPlainText(QStringLiteral("tap"));
    EXPECT_TRUE(screen->sendButton()->hasText());
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(chat->log, QStringList{"send tap"});
    EXPECT_FALSE(screen->sendButton()->hasText());
}

// One screen goes through an edit that replaces a reply, an edit that is sent, one that holds only
// blanks and one that is cancelled. After each of the last three, editingId() must be empty again,
// or the next Enter would change an old message instead of sending a new one.
TEST_F(SafeSpaceChatScreenTest, EditingSendsAnEditAndEndsWhileRepliesComeAndGo) {
    const SafeSpaceMessage own = message("s1", "helo", true, kT);
    chat->messages = {own};
    SafeSpaceChatScreen *screen = open();
    QPlainTextEdit *field = screen->composer()->textField();

    // A reply set before the edit is dropped by it.
    chat->setReply(own);
    EXPECT_NE(screen->composer()->replyPreview(), nullptr);
    screen->startEditing(own);
    // A reply and an edit exclude each other. The quote has to go from the source itself, not just
    // from the composer, or it would still be there for the next message.
    EXPECT_FALSE(chat->reply.has_value());
    EXPECT_EQ(field->toPlainText(), QStringLiteral("helo"));
    EXPECT_EQ(screen->editingId(), QStringLiteral("s1"));

    typeAndSend(screen, QStringLiteral("hello"));
    // Dropping the reply is not in the log, so the two entries are the setReply() above and the
    // edit.
    EXPECT_EQ(chat->log, (QStringList{"reply s1", "edit s1 hello"})) << "an edit, not a new message";
    EXPECT_FALSE(screen->editingId().has_value());
    EXPECT_TRUE(field->toPlainText().isEmpty());

    // Only blanks while editing leave the message as it was and end the edit.
    chat->log.clear();
    screen->startEditing(own);
    typeAndSend(screen, QStringLiteral("  "));
    // Enter was pressed, yet neither an edit nor a new message went out.
    EXPECT_TRUE(chat->log.isEmpty());
    EXPECT_FALSE(screen->editingId().has_value());

    // Cancelling clears the field.
    screen->startEditing(own);
    screen->cancelEditing();
    EXPECT_TRUE(field->toPlainText().isEmpty());
    EXPECT_FALSE(screen->editingId().has_value());
}

TEST_F(SafeSpaceChatScreenTest, PresenceStartsFromTheMatchAndFollowsTheStreamUntilTheScreenCloses) {
    SafeSpaceChatScreen *screen = open();
    // The match says offline, and the stream has not reported anything yet.
    EXPECT_EQ(screen->header()->statusText(), QStringLiteral("offline"));
    // Calling an empty std::function throws, so the test stops here if the screen never asked for
    // presence.
    ASSERT_TRUE(presence);
    presence(true);
    EXPECT_EQ(screen->header()->statusText(), QStringLiteral("online"));
    navigator->pop();
    time.advance(ui::Navigator::kTransitionMs + 20);
    // Objects given to deleteLater() go only when their deletion events are delivered. No event
    // loop runs here, so the test delivers them itself; otherwise the checks below could come
    // before the screen is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(presenceStopped);
    EXPECT_TRUE(chat->disposed);
    // The conversation outlives the screen, so a listener left behind would be called for a page
    // that no longer exists.
    EXPECT_EQ(chat->listenerCount(), 0);
}

// The chat is a page of the navigator and the dialog belongs to the modal host. Closing on an
// unmatch has to take away that page and no dialog, even though the dialog is what the user sees
// on top.
TEST_F(SafeSpaceChatScreenTest, AnUnmatchClosesTheChatPageAndNotTheDialogOnTop) {
    SafeSpaceChatScreen *screen = open();
    // A dialog of another owner lies over the chat (the window's own, say).
    auto *dialog = new QWidget;
    startDetached(modals->show(dialog), QStringLiteral("test"));
    ASSERT_EQ(modals->openCount(), 1);
    // The screen must have registered its handler by now; calling an empty one would throw.
    ASSERT_TRUE(chat->close);
    chat->close();
    time.advance(ui::Navigator::kTransitionMs + 20);
    EXPECT_EQ(navigator->routeNames(), QStringList{"/safespace"});
    EXPECT_EQ(modals->openCount(), 1) << "the dialog on top stays";
    EXPECT_EQ(modals->topDialog(), dialog);
    Q_UNUSED(screen);
}

// Here the unmatch arrives while "/profile" covers the chat. Popping at once would remove the
// wrong page, so the wish to close has to be kept until the chat is on top again.
TEST_F(SafeSpaceChatScreenTest, AnUnmatchUnderAnotherPageClosesTheChatOnceThatPageLeaves) {
    open();
    startDetached(navigator->pushNamed(QStringLiteral("/profile")), QStringLiteral("test"));
    time.advance(ui::Navigator::kTransitionMs + 20);
    chat->close();
    time.advance(ui::Navigator::kTransitionMs + 20);
    EXPECT_EQ(navigator->routeNames(), (QStringList{"/safespace", "/safespace-chat", "/profile"}))
        << "the page on top is not the chat";
    // One pop by the test takes two pages away: the profile, and then the chat that was waiting to
    // close. Three routes become one.
    navigator->pop();
    time.advance(ui::Navigator::kTransitionMs + 20);
    EXPECT_EQ(navigator->routeNames(), QStringList{"/safespace"});
}

// Each case opens the menu of one message, closes it with a result as if the user had picked it,
// and compares what reached the conversation. Messages, rights, log and reply are set anew in each
// round, so no case depends on the one before it.
TEST_F(SafeSpaceChatScreenTest, MessageMenuActionsFollowTheSafespaceRules) {
    using ui::MessageAction;
    // A reaction leaves action empty and fills emoji; the other choices do the reverse. answer is
    // set just where removing must ask first, and the run then closes that second dialog with it.
    struct Case {
        const char *id;
        std::optional<MessageAction> action;
        QString emoji;
        std::optional<ui::DeleteChoice> answer; // the delete question, when it must come
        QStringList log;
    };
    const QList<Case> cases{
        {"s2", MessageAction::reply, {}, std::nullopt, {"reply s2"}},
        {"s2", std::nullopt, QStringLiteral("❤️"), std::nullopt, {"react s2 ❤️"}},
        {"s2", MessageAction::remove, {}, std::nullopt, {"deleteLocally s2"}},
        {"s1", MessageAction::remove, {}, ui::DeleteChoice::forEveryone, {"deleteForEveryone s1"}},
        {"s1", MessageAction::remove, {}, ui::DeleteChoice::forMe, {"deleteLocally s1"}},
        {"s1", MessageAction::remove, {}, ui::DeleteChoice::cancel, {}},
        {"tmp", MessageAction::remove, {}, std::nullopt, {"deleteLocally tmp"}},
        {"roulette_1", MessageAction::remove, {}, std::nullopt, {"deleteLocally roulette_1"}},
    };
    for (const Case &c : cases) {
        chat->messages = {message("tmp", "pending", true, kT + 30), message("s2", "hi", false, kT + 20),
                          message("s1", "hello", true, kT + 10), message("roulette_1", "old", false, kT, true)};
        // Only s1 gets these rights. The pending message tmp is an own one too, but it is missing
        // here, so its removal must go ahead on this device without a question.
        chat->editable = {QStringLiteral("s1")};
        chat->deletableForEveryone = {QStringLiteral("s1")};
        chat->log.clear();
        chat->reply.reset();
        SafeSpaceChatScreen *screen = open();
        const QString id = QString::fromLatin1(c.id);
        ui::ChatRowWidget *row = screen->messageList()->rowWidget(id);
        ASSERT_NE(row, nullptr) << c.id;
        // The menu position is given in window coordinates, hence the mapping from the middle of
        // the row.
        row->interactions()->openContextMenu(row->mapTo(&window, row->rect().center()));
        QCoreApplication::processEvents();
        ASSERT_EQ(modals->openCount(), 1) << c.id;
        // Closing the dialog with a result takes the place of a click on a menu entry, so the test
        // does not depend on the menu's layout.
        modals->close(modals->topDialog(), QVariant::fromValue(ui::MessageMenuResult{c.action, c.emoji}));
        // Time and queued events both have to run before the dialogs are counted again, because
        // the delete question follows the closing of the menu.
        time.advance(400);
        QCoreApplication::processEvents();
        if (c.answer) {
            ASSERT_EQ(modals->openCount(), 1) << c.id << ": the delete question";
            modals->close(modals->topDialog(), int(*c.answer));
            QCoreApplication::processEvents();
        }
        // Also catches a delete question that came up where none was expected, since such a dialog
        // would still be open.
        EXPECT_EQ(modals->openCount(), 0) << c.id;
        EXPECT_EQ(chat->log, c.log) << c.id;
        navigator->pop();
        time.advance(ui::Navigator::kTransitionMs + 20);
    }
}

// Checks the options a bubble offers and then takes the edit entry through the menu itself,
// instead of calling startEditing().
TEST_F(SafeSpaceChatScreenTest, RouletteHistoryOffersNoReplyReactionOrEditAndEditingGoesThroughTheMenu) {
    chat->messages = {message("s1", "hello", true, kT + 10), message("roulette_1", "old", true, kT, true)};
    // roulette_1 is an own message and the source calls it editable, so the refusals below can
    // come only from its being roulette history.
    chat->editable = {QStringLiteral("s1"), QStringLiteral("roulette_1")};
    SafeSpaceChatScreen *screen = open();
    const ui::MessageMenuOptions roulette =
        screen->messageList()->rowWidget(QStringLiteral("roulette_1"))->interactions()->menuOptions();
    EXPECT_FALSE(roulette.replyAllowed);
    EXPECT_FALSE(roulette.reactionsAllowed);
    EXPECT_FALSE(roulette.editAllowed);
    EXPECT_TRUE(roulette.copyAllowed);
    ui::MessageBubbleInteractions *own = screen->messageList()->rowWidget(QStringLiteral("s1"))->interactions();
    EXPECT_TRUE(own->menuOptions().editAllowed);
    own->openContextMenu(own->mapTo(&window, own->rect().center()));
    QCoreApplication::processEvents();
    modals->close(modals->topDialog(), QVariant::fromValue(ui::MessageMenuResult{ui::MessageAction::edit, {}}));
    QCoreApplication::processEvents();
    // Picking edit in the menu ends in the same state as startEditing(): the id is held and the
    // old text is in the field.
    EXPECT_EQ(screen->editingId(), QStringLiteral("s1"));
    EXPECT_EQ(screen->composer()->textField()->toPlainText(), QStringLiteral("hello"));
}

// Goes through copying, clearing and deleting a selection on one screen. Each of them has to end
// the selection, because the page header and the meaning of the back key depend on it.
TEST_F(SafeSpaceChatScreenTest, SelectionCopiesOnlyTextDeletesOnThisDeviceAndHoldsTheBackKey) {
    SafeSpaceMessage image = message("img", "https://x/lake.jpg", false, kT + 20, false, QStringLiteral("IMAGE"));
    chat->messages = {image, message("s1", "hello", true, kT + 10), message("roulette_1", "old", false, kT, true)};
    SafeSpaceChatScreen *screen = open();
    ui::ChatScreenHelper *helper = screen->helper();

    helper->startSelection(QStringLiteral("img"));
    EXPECT_FALSE(screen->header()->isVisible()) << "the selection header takes the header's place";
    EXPECT_TRUE(helper->selectionHeader()->isVisible());
    EXPECT_FALSE(helper->selectionHeader()->copyButton()->isVisible()) << "only images: no copy";
    // An image and a text are selected now, so copying is offered again. What is copied is just
    // "hello"; the address of the image is left out.
    helper->toggleSelection(QStringLiteral("s1"));
    EXPECT_TRUE(helper->selectionHeader()->copyButton()->isVisible());
    // The clipboard is shared by the whole program; clearing it rules out a text left there
    // earlier.
    QGuiApplication::clipboard()->clear();
    helper->copySelected();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));
    // Copying has ended the selection, so the page's own header is back.
    EXPECT_TRUE(screen->header()->isVisible());

    // Back with a selection clears it and stays; a second back leaves.
    helper->startSelection(QStringLiteral("s1"));
    helper->toggleSelection(QStringLiteral("roulette_1"));
    // Escape acts as the back key. While messages are selected it is used up by clearing them, and
    // the page stays.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_FALSE(helper->isSelecting());
    EXPECT_EQ(navigator->routeNames(), (QStringList{"/safespace", "/safespace-chat"}));

    // Deleting a selection removes every selected message on this device, roulette history included.
    helper->startSelection(QStringLiteral("s1"));
    helper->toggleSelection(QStringLiteral("roulette_1"));
    helper->deleteSelected();
    // roulette_1 was selected second but comes first in the log, so the deletions do not follow
    // the order of selection.
    EXPECT_EQ(chat->log, (QStringList{"deleteLocally roulette_1", "deleteLocally s1"}));
    EXPECT_EQ(modals->openCount(), 0) << "no question for a selection";

    // Nothing is selected any more, so the same key now closes the page.
    QTest::keyClick(screen, Qt::Key_Escape);
    time.advance(ui::Navigator::kTransitionMs + 20);
    EXPECT_EQ(navigator->routeNames(), QStringList{"/safespace"});
}

// Compares the places of the toast, the list and the composer once the animation is over. The
// toast must take room from the list instead of lying over it.
TEST_F(SafeSpaceChatScreenTest, TheToastTakesItsOwnSlotAboveTheComposerAndCoversNoMessage) {
    chat->messages = {message("s1", "hello", true, kT + 10), message("roulette_1", "old", false, kT, true)};
    SafeSpaceChatScreen *screen = open();
    screen->helper()->showCopiedToast();
    // The card slides in and the column makes room for it.
    for (int t = 0; t < 600; t += 16) {
        time.advance(16);
        QCoreApplication::processEvents();
    }
    // The widgets have different parents, so their rectangles can be compared only in a shared
    // system, the window's.
    const auto inWindow = [this](const QWidget *widget) {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    };
    ui::ZemiToastCard *card = screen->helper()->toast()->card();
    ASSERT_NE(card, nullptr);
    const QRect shown = inWindow(card);
    EXPECT_FALSE(shown.intersects(inWindow(screen->messageList())))
        << "the newest bubble and the divider stay in view above the toast";
    EXPECT_LE(shown.bottom(), inWindow(screen->composer()).top()) << "above the composer";
    // The list has given up height for the toast and must still be scrolled to its end, or the
    // newest bubble would have moved out of view.
    EXPECT_TRUE(screen->messageList()->isAtBottom());
}

// The rules are plain functions, so these tests need neither the window nor the fake conversation.
TEST(SafespaceChatRules, BubblesKeepTheSafespaceIdAndTheDeleteQuestionIsForOwnSafespaceMessagesOnly) {
    SafeSpaceMessage voice = message("v1", "https://x/voice", true, kT, false, QStringLiteral("VOICE"));
    voice.encrypted = true;
    ReplyPreview quoted;
    quoted.id = QStringLiteral("q");
    quoted.content = QStringLiteral("quoted");
    voice.replyTo = quoted;
    // The message is an own one, encrypted and with a quote, so one conversion shows whether all
    // three reach the bubble.
    const ui::ChatBubbleInput input = bubbleInputFor(voice, Qt::red, false);
    EXPECT_EQ(input.message.id, QStringLiteral("v1"));
    EXPECT_TRUE(input.mine);
    EXPECT_TRUE(input.message.encrypted) << "an own voice note not yet echoed plays its local file";
    EXPECT_EQ(input.quote, quoted);
    EXPECT_TRUE(safespaceBubbleStyle().localTime);

    // The first line is the case that asks. Each of the next two changes one thing: without the
    // right to delete for everyone, or for roulette history, no question comes.
    EXPECT_TRUE(deleteAsksFirst(message("s", "x", true, kT), true));
    EXPECT_FALSE(deleteAsksFirst(message("s", "x", true, kT), false));
    EXPECT_FALSE(deleteAsksFirst(message("roulette_1", "x", true, kT, true), true));
}

// Walks one match through the choice of photo: match.jpg without a profile, real.jpg with one,
// match.jpg again while the reveal is pending, and match.jpg when the profile has no picture.
TEST(SafespaceChatRules, TheHeaderShowsTheRevealedPhotoOnlyOnceTheRevealWasShown) {
    Match match = sampleMatch();
    match.partnerImageUrl = QStringLiteral("https://x/match.jpg");
    EXPECT_EQ(headerPhotoUrl(match), QStringLiteral("https://x/match.jpg"));
    match.profile = RevealProfile{QStringLiteral("Nova"), 30, QStringLiteral("https://x/real.jpg")};
    EXPECT_EQ(headerPhotoUrl(match), QStringLiteral("https://x/real.jpg"));
    match.revealPending = true;
    EXPECT_EQ(headerPhotoUrl(match), QStringLiteral("https://x/match.jpg"));
    match.revealPending = false;
    // A revealed profile without a picture falls back to the picture of the match, so the header
    // does not lose its photo.
    match.profile->imageUrl = QString();
    EXPECT_EQ(headerPhotoUrl(match), QStringLiteral("https://x/match.jpg"));
}

} // namespace
} // namespace cv::safespace
