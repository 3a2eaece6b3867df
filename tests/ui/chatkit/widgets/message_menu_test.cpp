/*
 * Drives the message menu and the wrapper around a bubble with simulated mouse, keyboard and hover
 * events, on a clock that the tests advance themselves. A gesture on the bubble opens a menu in
 * the modal host, the menu closes with a result, and the wrapper turns that result into one
 * callback. The placement of the menu is also tested as a plain calculation, and the gesture tests
 * use it again as the expected value. Callbacks write words into a list, so the tests can compare
 * what ran and in which order.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "support/fake_time.h"
#include "ui/chatkit/widgets/chat_icon_button.h"
#include "ui/chatkit/widgets/message_bubble_interactions.h"
#include "ui/chatkit/widgets/message_menu.h"
#include "ui/chatkit/widgets/message_selection_header.h"
#include "ui/runtime/modal_host.h"

using namespace cv;
using namespace cv::ui;

namespace {

const MessageMenuOptions kAll{.copyAllowed = true, .editAllowed = true, .replyAllowed = true, .reactionsAllowed = true};

// The host covers the whole window, so positions in the menu widget and in the window are the same
// numbers. The clock is declared first and therefore exists before the widgets and outlives them.
class MenuWindow : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    QWidget window;
    ModalHost *modals = new ModalHost(&window);
    void SetUp() override {
        window.resize(800, 600);
        modals->setGeometry(window.rect());
        window.show();
    }
    // Returns null when no dialog is open or the top one is of another type, so it must be called
    // again after each opening.
    MessageContextMenu *menu() { return qobject_cast<MessageContextMenu *>(modals->topDialog()); }
};

// The outer optional tells whether the menu has closed, the inner one whether something was
// chosen. The target is written only after the await, so the variable behind the pointer must live
// until the menu closes. Callers drop the task; the coroutine has already run up to its await by
// then and goes on without it.
QCoro::Task<void> openMenu(QWidget *context, MessageMenuOptions options, QPoint at,
                           std::optional<std::optional<MessageMenuResult>> *out) {
    *out = co_await showMessageContextMenu(context, Qt::cyan, options, at);
}

// The fixed 200 × 50 size is what the geometry checks further down count on.
class Bubble : public QWidget {
public:
    QSize sizeHint() const override { return {200, 50}; }
};

} // namespace

TEST(MessageMenuPlacement, OpensAboveTheAnchorAndStaysInsideTheWindow) {
    // Height with every entry and the emoji row: 5 × 52 + 1 + 64 = 325.
    const MessageMenuOptions bare{
        .copyAllowed = false, .editAllowed = false, .replyAllowed = false, .reactionsAllowed = false};
    struct Case {
        const char *name;
        QSizeF window;
        QPointF anchor;
        MessageMenuOptions options;
        QRectF expected;
    };
    // The menu is centred on the anchor and ends 24 pixels above it: x = 400 - 134 = 266, y = 500
    // - 24 - 325 = 151. It keeps 8 pixels from the window's edges, so on the right x is 800 - 268
    // - 8 = 524. For an anchor at y = 40 the place above would be negative, and the menu starts at
    // 40 + 24 = 64. If it fits neither above nor below, it starts at 8. For the anchor at y = 900
    // the lower limit is 600 - 325 - 8 = 267.
    const Case cases[] = {
        {"middle", {800, 600}, {400, 500}, kAll, {266, 151, 268, 325}},
        {"near the left edge", {800, 600}, {20, 500}, kAll, {8, 151, 268, 325}},
        {"near the right edge", {800, 600}, {795, 500}, kAll, {524, 151, 268, 325}},
        {"near the top: opens below the press", {800, 600}, {400, 40}, kAll, {266, 64, 268, 325}},
        {"near the top, no room below either", {800, 400}, {400, 100}, kAll, {266, 8, 268, 325}},
        {"near the bottom edge", {800, 600}, {400, 599}, kAll, {266, 250, 268, 325}},
        {"no reactions: 64 lower",
         {800, 600},
         {400, 500},
         {.copyAllowed = true, .editAllowed = true, .replyAllowed = true, .reactionsAllowed = false},
         {266, 215, 268, 261}},
        {"only select and delete", {800, 600}, {400, 500}, bare, {266, 371, 268, 105}},
        // Too small for the menu: the top-left corner stays in view.
        {"narrower than the menu", {200, 600}, {100, 500}, kAll, {8, 151, 268, 325}},
        {"shorter than the menu", {800, 200}, {400, 150}, kAll, {266, 8, 268, 325}},
        {"anchor outside the window", {800, 600}, {-50, 900}, kAll, {8, 267, 268, 325}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message_menu::placement(c.window, c.anchor, c.options), c.expected);
    }
}

TEST_F(MenuWindow, EntriesFollowTheOptionsAndATapReturnsTheChoice) {
    struct Case {
        const char *name;
        MessageMenuOptions options;
        QList<MessageAction> entries;
        MessageAction tap;
    };
    const Case cases[] = {
        {"text message",
         kAll,
         {MessageAction::reply, MessageAction::copy, MessageAction::edit, MessageAction::select, MessageAction::remove},
         MessageAction::edit},
        {"image without reply",
         {.copyAllowed = false, .editAllowed = false, .replyAllowed = false, .reactionsAllowed = true},
         {MessageAction::select, MessageAction::remove},
         MessageAction::remove},
        {"partner text",
         {.copyAllowed = true, .editAllowed = false, .replyAllowed = true, .reactionsAllowed = true},
         {MessageAction::reply, MessageAction::copy, MessageAction::select, MessageAction::remove},
         MessageAction::copy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message_menu::entries(c.options), c.entries);
        // Declared inside the loop so that each menu starts with an unset result and an old choice
        // cannot satisfy the checks.
        std::optional<std::optional<MessageMenuResult>> result;
        openMenu(&window, c.options, QPoint(400, 400), &result);
        ASSERT_NE(menu(), nullptr);
        time.advance(250);
        // Only these three depend on the options; select and remove are in every row. An entry
        // that is not offered has an empty rectangle, so it cannot be hit.
        for (MessageAction action : {MessageAction::reply, MessageAction::copy, MessageAction::edit})
            EXPECT_EQ(menu()->entryRect(action).isEmpty(), !c.entries.contains(action));
        QTest::mouseClick(menu(), Qt::LeftButton, {}, menu()->entryRect(c.tap).center().toPoint());
        // Both layers are asserted before they are dereferenced: first that the menu has closed,
        // then that it closed with a choice. No event loop runs in between, so the result has to
        // arrive within the click itself.
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ((*result)->action, c.tap);
        EXPECT_EQ(modals->openCount(), 0);
    }
}

TEST_F(MenuWindow, EmojiTapReactsBackdropAndEscapeReturnNothing) {
    std::optional<std::optional<MessageMenuResult>> result;
    openMenu(&window, kAll, QPoint(400, 400), &result);
    // Emoji positions count from 0, so this is the second one in the row.
    const QPoint heart = menu()->emojiRect(1).center().toPoint();
    QTest::mousePress(menu(), Qt::LeftButton, {}, heart);
    EXPECT_FALSE(result.has_value()); // chosen on release
    QTest::mouseRelease(menu(), Qt::LeftButton, {}, heart);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->emoji, QStringLiteral("\u2764\uFE0F"));
    // A result carries either an emoji or an action; here the action must stay unset.
    EXPECT_FALSE((*result)->action.has_value());

    // A press moved off the emoji is cancelled.
    result.reset();
    openMenu(&window, kAll, QPoint(400, 400), &result);
    const QPoint laugh = menu()->emojiRect(2).center().toPoint();
    QTest::mousePress(menu(), Qt::LeftButton, {}, laugh);
    // The release lands on another emoji, which must not be chosen in place of the pressed one.
    // The menu also stays open, and the next step uses it.
    QTest::mouseMove(menu(), menu()->emojiRect(4).center().toPoint());
    QTest::mouseRelease(menu(), Qt::LeftButton, {}, menu()->emojiRect(4).center().toPoint());
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(modals->openCount(), 1);

    // For this anchor the menu spans x 266 to 534 and y 51 to 376, so the point lies on the
    // backdrop, which the menu widget covers too. The result is then set but holds no choice.
    QTest::mouseClick(menu(), Qt::LeftButton, {}, QPoint(5, 595));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());

    result.reset();
    openMenu(&window, kAll, QPoint(400, 400), &result);
    QTest::keyClick(menu(), Qt::Key_Escape);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());

    // Keyboard: the second entry is Copy.
    result.reset();
    openMenu(&window, kAll, QPoint(400, 400), &result);
    // The first Down selects Reply, the first entry, and the second moves on to Copy.
    QTest::keyClick(menu(), Qt::Key_Down);
    QTest::keyClick(menu(), Qt::Key_Down);
    QTest::keyClick(menu(), Qt::Key_Return);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->action, MessageAction::copy);
}

TEST_F(MenuWindow, WithoutReactionsThereIsNoEmojiRow) {
    std::optional<std::optional<MessageMenuResult>> result;
    MessageMenuOptions options = kAll;
    options.reactionsAllowed = false;
    openMenu(&window, options, QPoint(400, 400), &result);
    EXPECT_TRUE(menu()->emojiRect(0).isEmpty());
    // Without the 64 pixel emoji row the height is 261, so the top is at 400 - 24 - 261 = 115. The
    // drawn rectangle must agree with the plain calculation.
    EXPECT_EQ(menu()->menuRect(), message_menu::placement(QSizeF(800, 600), QPointF(400, 400), options));
    // The waiting coroutine holds a pointer to the local result, so the menu is closed while that
    // variable still exists.
    modals->closeAll();
}

namespace {

// The callbacks capture this object's address, so it must stay where it was built for as long as
// the wrapper can call them.
struct Wrapped {
    QStringList calls;
    MessageBubbleInteractions *wrapper;
    Bubble *bubble = new Bubble();
    Wrapped(QWidget *window, MessageInteractionFlags flags, bool withReply = true) {
        // Each callback adds one entry, which makes a double call visible as well as a missing
        // one. With withReply off, onReply is an empty function, the case in which a swipe has
        // nothing to run.
        MessageInteractionActions actions{
            .onReact = [this](const QString &emoji) { calls << "react " + emoji; },
            .onReply = withReply ? std::function<void()>([this] { calls << QStringLiteral("reply"); }) : nullptr,
            .onCopy = [this] { calls << QStringLiteral("copy"); },
            .onEdit = [this] { calls << QStringLiteral("edit"); },
            .onDelete = [this] { calls << QStringLiteral("delete"); },
            .onSelect = [this] { calls << QStringLiteral("select"); },
            .onToggleSelection = [this] { calls << QStringLiteral("toggle"); },
        };
        wrapper = new MessageBubbleInteractions(bubble, Qt::cyan, flags, actions, window);
        // The wrapper is 800 pixels wide and the bubble 200, so there is room to see at which end
        // the bubble is placed.
        wrapper->setGeometry(0, 300, 800, 50);
        wrapper->show();
    }
};

} // namespace

TEST_F(MenuWindow, LongPressOpensTheMenuUnlessDeletedAndTogglesInSelectionMode) {
    struct Case {
        const char *name;
        MessageInteractionFlags flags;
        bool menuOpens;
        QStringList calls;
    };
    const Case cases[] = {
        {"ordinary", {.isOwn = true, .copyAllowed = true}, true, {}},
        {"deleted for everyone", {.isOwn = true, .deletedForEveryone = true}, false, {}},
        {"selection mode", {.isOwn = true, .selectionMode = true}, false, {"toggle"}},
        {"deleted, selection mode",
         {.isOwn = false, .deletedForEveryone = true, .selectionMode = true},
         false,
         {"toggle"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Wrapped w(&window, c.flags);
        const QPoint at = w.bubble->rect().center();
        QTest::mousePress(w.bubble, Qt::LeftButton, {}, at);
        // One millisecond short of the limit nothing may be open yet; the next step reaches the
        // limit exactly.
        time.advance(MessageBubbleInteractions::kLongPressMs - 1);
        EXPECT_EQ(modals->openCount(), 0);
        time.advance(1);
        EXPECT_EQ(modals->openCount(), c.menuOpens ? 1 : 0);
        QTest::mouseRelease(w.bubble, Qt::LeftButton, {}, at);
        // Checked after the release, so press, hold and release together give exactly one toggle
        // in selection mode. In the other rows the release adds nothing.
        EXPECT_EQ(w.calls, c.calls);
        if (c.menuOpens) {
            // The menu opened at the press, in window coordinates.
            auto *menu = this->menu();
            // The press was given in the bubble's coordinates while the menu is placed in those of
            // the window.
            const QPoint windowPos = w.bubble->mapTo(&window, at);
            EXPECT_EQ(menu->menuRect(),
                      message_menu::placement(QSizeF(800, 600), QPointF(windowPos), w.wrapper->menuOptions()));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(MessageAction::select).center().toPoint());
            EXPECT_EQ(w.calls, QStringList{"select"});
        }
        // The callbacks point into w, so the wrapper goes before w leaves its scope, and the next
        // row finds no older wrapper in the same place.
        delete w.wrapper;
    }
}

TEST_F(MenuWindow, MenuResultsRunTheMatchingAction) {
    Wrapped w(&window, {.isOwn = false, .copyAllowed = true, .editAllowed = true});
    // Each row sets either the action or the emoji, never both. Remove is the one whose callback
    // goes by another word, delete.
    const std::pair<MessageMenuResult, QString> cases[] = {
        {{.action = MessageAction::reply, .emoji = {}}, "reply"},
        {{.action = MessageAction::copy, .emoji = {}}, "copy"},
        {{.action = MessageAction::edit, .emoji = {}}, "edit"},
        {{.action = MessageAction::select, .emoji = {}}, "select"},
        {{.action = MessageAction::remove, .emoji = {}}, "delete"},
        {{.action = std::nullopt, .emoji = QStringLiteral("x")}, "react x"},
    };
    for (const auto &[result, call] : cases) {
        w.calls.clear();
        w.wrapper->openContextMenu(QPoint(300, 300));
        ASSERT_EQ(modals->openCount(), 1);
        // Closing through the host hands over the result directly, so this tests only the step
        // from result to callback, without clicks or menu geometry. It also reaches edit on a
        // partner's message, since the flags allow it.
        modals->close(modals->topDialog(), QVariant::fromValue(result));
        EXPECT_EQ(w.calls, QStringList{call});
    }
    w.calls.clear();
    w.wrapper->openContextMenu(QPoint(300, 300));
    // A tap on the barrier closes the menu without a result, and then no callback may run.
    modals->tapBarrier();
    EXPECT_TRUE(w.calls.isEmpty());
}

TEST_F(MenuWindow, TapTogglesOnlyInSelectionMode) {
    Wrapped normal(&window, {.isOwn = true});
    QTest::mouseClick(normal.bubble, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(normal.calls.isEmpty());
    // The flags change on the existing wrapper and count from the next click on. Each click then
    // toggles once.
    normal.wrapper->setFlags({.isOwn = true, .selectionMode = true});
    QTest::mouseClick(normal.bubble, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(normal.bubble, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(normal.calls, (QStringList{"toggle", "toggle"}));
    EXPECT_EQ(modals->openCount(), 0);
}

TEST_F(MenuWindow, SwipeRepliesOnlyWhenFastEnoughTowardsTheMiddle) {
    struct Case {
        const char *name;
        bool own;
        bool withReply;
        int dx; // over 100 ms
        bool replies;
    };
    // The distance is covered in 100 ms, so 20 pixels are 200 px/s, which is not enough, and 21
    // pixels are 210 px/s, which is. A partner's message is swiped to the right and an own one to
    // the left; a fast swipe the other way does nothing.
    const Case cases[] = {
        {"partner, rightwards fast", false, true, 30, true},    {"partner, exactly 200 px/s", false, true, 20, false},
        {"partner, just over 200 px/s", false, true, 21, true}, {"partner, wrong direction", false, true, -40, false},
        {"own, leftwards fast", true, true, -30, true},         {"own, wrong direction", true, true, 40, false},
        {"no reply action", false, false, 40, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Wrapped w(&window, {.isOwn = c.own}, c.withReply);
        const QPoint start(100, 25);
        QTest::mousePress(w.bubble, Qt::LeftButton, {}, start);
        // Two moves 50 ms apart give the gesture a speed to measure. The release follows at the
        // last position with no time passing, so it adds no distance.
        time.advance(50);
        QTest::mouseMove(w.bubble, start + QPoint(c.dx / 2, 0));
        time.advance(50);
        QTest::mouseMove(w.bubble, start + QPoint(c.dx, 0));
        QTest::mouseRelease(w.bubble, Qt::LeftButton, {}, start + QPoint(c.dx, 0));
        EXPECT_EQ(w.calls.contains(QStringLiteral("reply")), c.replies);
        time.advance(1000); // no late long press after a swipe
        EXPECT_EQ(modals->openCount(), 0);
        delete w.wrapper;
    }
}

TEST_F(MenuWindow, ChevronShowsOnHoverUnlessDeletedOrSelecting) {
    struct Case {
        MessageInteractionFlags flags;
        bool shown;
    };
    const Case cases[] = {{{.isOwn = true}, true},
                          {{.isOwn = false, .deletedForEveryone = true}, false},
                          {{.isOwn = false, .selectionMode = true}, false}};
    for (const Case &c : cases) {
        Wrapped w(&window, c.flags);
        // The events are sent straight to the bubble, so the test does not depend on where the
        // real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(w.bubble, &enter);
        // Hovering is noted in every row, even where the chevron stays hidden; the flags decide
        // only whether it is shown.
        EXPECT_TRUE(w.wrapper->isHovered());
        EXPECT_EQ(w.wrapper->chevron()->isShown(), c.shown);
        // Over the bubble's top-right corner, 4 pixels in.
        EXPECT_EQ(w.wrapper->chevron()->geometry().topRight(), w.bubble->geometry().topRight() + QPoint(-4, 4));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w.bubble, &leave);
        EXPECT_FALSE(w.wrapper->chevron()->isShown());
        delete w.wrapper;
    }
    // Own bubbles stand at the end of the line, the partner's at the start.
    Wrapped own(&window, {.isOwn = true});
    Wrapped theirs(&window, {.isOwn = false});
    // An own bubble starts at 800 - 200 = 600, so its right edge meets the wrapper's.
    EXPECT_EQ(own.bubble->geometry(), QRect(600, 0, 200, 50));
    EXPECT_EQ(theirs.bubble->geometry(), QRect(0, 0, 200, 50));
}

TEST(MessageSelectionHeader, CountsAndShowsCopyOnlyWithText) {
    QStringList calls;
    MessageSelectionHeader header(3, false, Qt::cyan,
                                  {.onClear = [&calls] { calls << QStringLiteral("clear"); },
                                   .onCopy = [&calls] { calls << QStringLiteral("copy"); },
                                   .onDelete = [&calls] { calls << QStringLiteral("delete"); }});
    EXPECT_EQ(header.title(), QStringLiteral("3 selected"));
    // The header itself is never shown, so isVisible() would be false in any case. isVisibleTo()
    // asks whether the button would appear if the header did.
    EXPECT_FALSE(header.copyButton()->isVisibleTo(&header));
    // The same header takes the new count and copy state, and its title and button must follow
    // without a rebuild.
    header.setSelection(1, true);
    EXPECT_EQ(header.title(), QStringLiteral("1 selected"));
    EXPECT_TRUE(header.copyButton()->isVisibleTo(&header));
    header.clearButton()->click();
    header.copyButton()->click();
    header.deleteButton()->click();
    EXPECT_EQ(calls, (QStringList{"clear", "copy", "delete"}));
}
