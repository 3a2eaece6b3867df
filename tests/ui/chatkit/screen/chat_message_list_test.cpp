/*
 * Shows a real message list in a 480 by 720 window and checks what the user would see as rows are
 * set, scrolled and replaced. Rows go in through setRows and are matched by key; widgets exist
 * just for rows in or near the view, so the tests ask for a row's widget, its geometry or its
 * bubble and expect null when it is scrolled away. Animations run on a fake clock that the tests
 * advance by hand. Widgets dropped by the list are deleted later, so a test must flush deferred
 * deletes before it checks that one is gone.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include "chat_rows.h"
#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/chatkit/screen/chat_message_list.h"
#include "ui/chatkit/screen/chat_row_widget.h"
#include "ui/chatkit/widgets/chat_fakes.h"
#include "ui/kit/slim_scroll_bar.h"

using namespace cv;
using namespace cv::ui;
using cv::test::textRows;

namespace {

// Gives each test a shown list filling its window. The clock is declared first, so it is in place
// before the widgets are built and is destroyed after them; the window owns the list as its child.
class ListWindow : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    QWidget window;
    ChatMessageList *list = new ChatMessageList({.style = BubbleStyle::privateChat(), .accent = Qt::cyan}, &window);
    void SetUp() override {
        window.resize(480, 720);
        list->setGeometry(window.rect());
        window.show();
    }
    // Where the row's widget sits in the list now.
    int shownTop(const QString &key) const {
        // A row without a widget gives INT_MIN, which falls outside the range checks for rows in
        // view and cannot pass for a real position.
        ChatRowWidget *row = list->rowWidget(key);
        return row ? row->geometry().top() : INT_MIN;
    }
    // Qt holds deleteLater requests until control returns to an event loop, which these tests do
    // not run, so the deletes have to be sent explicitly.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QStringList keysOf(const QList<ChatListRow> &rows) const {
        QStringList keys;
        for (const ChatListRow &row : rows)
            keys << row.key;
        return keys;
    }
};

// The result follows the order of the keys, not of the pool, so one pool serves for reordered
// lists too. A key that the pool lacks is left out.
QList<ChatListRow> withKeys(const QList<ChatListRow> &pool, const QStringList &keys) {
    QList<ChatListRow> rows;
    for (const QString &key : keys)
        for (const ChatListRow &row : pool)
            if (row.key == key) rows.append(row);
    return rows;
}

} // namespace

TEST_F(ListWindow, ReconcilingByKeyKeepsEveryKeptRowsBubble) {
    struct Case {
        const char *name;
        QStringList next;
        // A row whose message changes in the update.
        QString edited;
    };
    const Case cases[] = {
        {"content changed", {"m1", "m2", "m3", "m4", "m5"}, "m3"},
        {"rows added at both ends", {"m0", "m1", "m2", "m3", "m4", "m5", "m6"}, ""},
        {"rows removed", {"m2", "m4"}, ""},
        {"rows reordered", {"m5", "m3", "m1", "m4", "m2"}, "m4"},
        {"everything at once", {"m6", "m4", "m3", "m0"}, "m4"},
    };
    const QList<ChatListRow> pool = textRows(0, 7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list->setRows(withKeys(pool, {"m1", "m2", "m3", "m4", "m5"}));
        // A QPointer turns null when its bubble is destroyed, so one map can prove both that a
        // kept bubble is the same object and that a removed one is really gone.
        QHash<QString, QPointer<ChatBubble>> before;
        for (const QString &key : {"m1", "m2", "m3", "m4", "m5"}) {
            before.insert(key, list->bubble(key));
            ASSERT_NE(before.value(key), nullptr) << key.toStdString();
        }
        QList<ChatListRow> next = withKeys(pool, c.next);
        // An empty edited key matches no row, so those cases change only which rows there are.
        for (ChatListRow &row : next)
            if (row.key == c.edited) row.bubble.message.content = QStringLiteral("edited text");
        list->setRows(next);
        flushDeletes();

        EXPECT_EQ(keysOf(list->rows()), c.next);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (c.next.contains(it.key())) {
                EXPECT_EQ(list->bubble(it.key()), it.value().data()) << it.key().toStdString();
                if (it.key() == c.edited) EXPECT_EQ(it.value()->input().message.content, "edited text");
            } else {
                EXPECT_TRUE(it.value().isNull()) << it.key().toStdString() << " should be gone";
            }
        }
        // Placed in the new order, top to bottom.
        for (int i = 1; i < c.next.size(); ++i)
            EXPECT_LT(shownTop(c.next[i - 1]), shownTop(c.next[i]));
        // Empties the list between cases, so the next one starts from newly built bubbles and not
        // from those left by this order.
        list->setRows({});
        flushDeletes();
    }
}

TEST_F(ListWindow, AnImageBodyAndItsBubbleSurviveUpdatesOfTheMessage) {
    ChatMessage image = cv::test::chatMessage("img", "https://example.org/a.jpg", false, "IMAGE");
    QList<ChatListRow> rows = textRows(0, 3);
    rows.append(ChatListRow::message(cv::test::bubbleInput(image, false)));
    list->setRows(rows);
    QPointer<ChatBubble> bubble = list->bubble("img");
    ASSERT_NE(bubble, nullptr);
    QPointer<ImageMessageBubble> body = bubble->imageBody();
    ASSERT_NE(body, nullptr);

    // A reaction and the read flag arrive; a new message comes below it.
    image.isRead = true;
    image.reactions = {MessageReaction{.emoji = QStringLiteral("🔥"), .count = 1, .isMine = true}};
    // Three text rows come first, so the image is at index 3. The row is built anew from the
    // changed message, and only its key ties it to the bubble already shown.
    rows[3] = ChatListRow::message(cv::test::bubbleInput(image, false));
    rows.append(textRows(3, 1));
    list->setRows(rows);
    flushDeletes();
    EXPECT_EQ(list->bubble("img"), bubble.data());
    // The body must be the same object as well; a bubble that survived but rebuilt its image would
    // pass the check above.
    EXPECT_EQ(bubble->imageBody(), body.data());
    EXPECT_EQ(bubble->input().message.reactions.size(), 1);
}

TEST_F(ListWindow, OnlyTheRowsInViewExistAsWidgets) {
    list->setRows(textRows(0, 500));
    EXPECT_TRUE(list->isAtBottom());
    // The bounds are loose because row heights depend on the font. What matters is that the number
    // follows the height of the view and not the 500 rows.
    const int built = list->builtKeys().size();
    EXPECT_GT(built, 5);
    EXPECT_LT(built, 40);
    EXPECT_TRUE(list->builtKeys().contains("m499"));
    EXPECT_FALSE(list->builtKeys().contains("m0"));
    // Counts the real child widgets, which would also reveal bubbles the list no longer lists as
    // built but never deleted.
    EXPECT_LE(list->findChildren<ChatBubble *>().size(), 40);

    // Scrolling through everything keeps the count small; left rows go away.
    for (int offset = list->maximumOffset(); offset > 0; offset -= 300) {
        // Steps of 300 pixels are shorter than the 720 pixel view, so no row is jumped over. The
        // loop stops before offset 0, which is why that is set separately afterwards.
        list->setScrollOffset(offset);
        flushDeletes();
        EXPECT_LT(list->builtKeys().size(), 40);
        EXPECT_LE(list->findChildren<ChatRowWidget *>().size(), 40);
    }
    list->setScrollOffset(0);
    flushDeletes();
    EXPECT_TRUE(list->builtKeys().contains("m0"));
    EXPECT_FALSE(list->builtKeys().contains("m499"));
    EXPECT_LE(list->findChildren<ChatBubble *>().size(), 40);
}

TEST_F(ListWindow, OlderRowsPutOnTopKeepTheShownRowsStill) {
    struct Case {
        const char *name;
        // Where the view is before older rows come: the share of the way down.
        double position;
    };
    const Case cases[] = {{"at the very top (paging)", 0.0}, {"in the middle", 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list->setRows(textRows(100, 60));
        list->setScrollOffset(int(list->maximumOffset() * c.position));
        ASSERT_FALSE(list->isAtBottom());
        QStringList built = list->builtKeys();
        std::sort(built.begin(), built.end());
        QHash<QString, int> tops;
        // Built rows may lie outside the view, so only those whose top edge is visible are
        // recorded.
        for (const QString &key : built)
            if (shownTop(key) >= 0 && shownTop(key) < list->height()) tops.insert(key, shownTop(key));
        // Without a recorded row the comparison further down would pass without checking anything.
        ASSERT_FALSE(tops.isEmpty());

        QList<ChatListRow> rows = textRows(80, 20);
        rows.append(textRows(100, 60));
        list->setRows(rows);
        for (auto it = tops.cbegin(); it != tops.cend(); ++it)
            EXPECT_EQ(shownTop(it.key()), it.value()) << it.key().toStdString();
        // The offset has to grow by the height of the twenty added rows. In the first case it was
        // 0, with m100 at the top of the content; now m100 begins below those rows and the offset
        // must have moved down with it.
        EXPECT_GE(list->scrollOffset(), list->rowRect("m100").top());
        list->setRows({});
        flushDeletes();
    }
}

TEST_F(ListWindow, NewRowsFollowTheBottomOnlyWhileTheViewIsThere) {
    list->setRows(textRows(0, 40));
    ASSERT_TRUE(list->isAtBottom());
    list->setRows(textRows(0, 41));
    EXPECT_TRUE(list->isAtBottom());
    // The bottom of a QRect is its top plus its height minus one, so a last row flush with the
    // view ends at height - 1.
    EXPECT_EQ(list->rowWidget("m40")->geometry().bottom(), list->height() - 1);

    // Read further up: a new message leaves the view where it is.
    list->setScrollOffset(list->maximumOffset() - 400);
    const int top = shownTop("m30");
    const int offset = list->scrollOffset();
    list->setRows(textRows(0, 42));
    EXPECT_FALSE(list->isAtBottom());
    // The new row lengthens the content below the view, so keeping still means the same offset
    // here, unlike with rows added on top, where the offset has to change.
    EXPECT_EQ(list->scrollOffset(), offset);
    EXPECT_EQ(shownTop("m30"), top);
}

TEST_F(ListWindow, AFewRowsSitAtTheBottomOfTheView) {
    list->setRows(textRows(0, 2));
    // Two rows are shorter than the view: nothing can be scrolled, and the spare space goes above
    // m0, not below m1.
    EXPECT_EQ(list->maximumOffset(), 0);
    EXPECT_EQ(list->rowWidget("m1")->geometry().bottom(), list->height() - 1);
    EXPECT_GT(shownTop("m0"), 0);
}

TEST_F(ListWindow, AGrowingLastRowKeepsTheBottomInView) {
    list->setRows(textRows(0, 30));
    QList<ChatListRow> rows = textRows(0, 30);
    // Each of the 600 letters becomes a word and a space, 3000 characters in all, so the same row
    // wraps over many lines and grows far beyond its old height.
    rows.last().bubble.message.content = QString(600, QLatin1Char('w')).replace(QLatin1Char('w'), "word ");
    list->setRows(rows);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->isAtBottom());
    EXPECT_EQ(list->rowWidget("m29")->geometry().bottom(), list->height() - 1);
}

TEST_F(ListWindow, ScrollToKeyBringsTheRowToFortyPercentAndHighlightsItForAWhile) {
    list->setRows(textRows(0, 200));
    list->scrollToKey("m20");
    // The key is set as soon as the jump starts, before the row has a widget in view.
    EXPECT_EQ(list->highlightedKey(), "m20");
    // Goes a little past the length of the jump, so the position is read after the animation has
    // ended.
    time.advance(ChatMessageList::kJumpMs + 20);
    ASSERT_NE(list->rowWidget("m20"), nullptr);
    EXPECT_NEAR(shownTop("m20"), list->height() * ChatMessageList::kJumpAlignment, 2);
    EXPECT_TRUE(list->rowWidget("m20")->isHighlighted());
    time.advance(ChatMessageList::kHighlightFadeMs);
    EXPECT_DOUBLE_EQ(list->rowWidget("m20")->highlightValue(), 1.0);

    // Counted on top of the time already advanced for the jump and the fade, this takes the clock
    // past the end of the highlight.
    time.advance(ChatMessageList::kHighlightMs);
    EXPECT_EQ(list->highlightedKey(), QString());
    EXPECT_FALSE(list->rowWidget("m20")->isHighlighted());
}

TEST_F(ListWindow, AJumpToARowNotThereYetHappensWhenItArrives) {
    list->setRows(textRows(100, 50));
    list->scrollToKey("m90");
    // The list holds m100 to m149, so the request for m90 can only be kept; nothing is highlighted
    // until setRows brings the row.
    EXPECT_EQ(list->highlightedKey(), QString());
    QList<ChatListRow> rows = textRows(80, 20);
    rows.append(textRows(100, 50));
    list->setRows(rows);
    EXPECT_EQ(list->highlightedKey(), "m90");
    time.advance(ChatMessageList::kJumpMs + 20);
    EXPECT_NEAR(shownTop("m90"), list->height() * ChatMessageList::kJumpAlignment, 2);
}

TEST_F(ListWindow, NearingTheOldestRowAsksForMoreOncePerUpdate) {
    int asked = 0;
    list->setNearTop([&asked] { ++asked; });
    list->setRows(textRows(0, 100));
    // The first rows leave the view at the bottom, far from the oldest row, so filling the list
    // asks for nothing.
    EXPECT_EQ(asked, 0);
    list->setScrollOffset(list->maximumOffset() / 2);
    EXPECT_EQ(asked, 0);
    list->setScrollOffset(100);
    list->setScrollOffset(50);
    // Both offsets are near the top, yet they count once: after asking, the list waits for the
    // next setRows before it asks again.
    EXPECT_EQ(asked, 1);
    // After older rows arrived, coming near the top again asks again.
    QList<ChatListRow> rows = textRows(-20, 20);
    rows.append(textRows(0, 100));
    list->setRows(rows);
    // The older rows pushed the view down to keep the shown ones still, so the test has to scroll
    // up again to come near the top.
    list->setScrollOffset(0);
    EXPECT_EQ(asked, 2);

    // A wheel turn upwards on a list that cannot scroll still asks.
    list->setRows(textRows(0, 1));
    // An angle delta of 120 is one notch upwards. With a single row the offset cannot change, so
    // the request has to come from the wheel event itself.
    QWheelEvent wheel(QPointF(100, 100), list->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list, &wheel);
    EXPECT_EQ(asked, 3);
}

// The kit's bar stays out of sight until the user scrolls the list.
TEST_F(ListWindow, TheScrollBarShowsOnlyWhileTheUserScrolls) {
    list->setRows(textRows(0, 60));
    ASSERT_GT(list->maximumOffset(), 0);
    SlimScrollBar *bar = list->scrollBar();
    // The bar counts as visible the whole time; whether the user sees it is decided by its
    // opacity, which the checks below read.
    ASSERT_TRUE(bar->isVisible());
    time.advance(2000);
    EXPECT_EQ(bar->opacity(), 0.0) << "laying the rows out is no scroll";
    QWheelEvent wheel(QPointF(100, 100), list->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list, &wheel);
    time.advance(SlimScrollBar::kFadeMs + 50);
    EXPECT_EQ(bar->opacity(), 1.0);
    // After the last scroll the bar first rests at full opacity and then fades, so both times must
    // pass before it reaches 0.
    time.advance(SlimScrollBar::kRestMs + SlimScrollBar::kFadeMs + 50);
    EXPECT_EQ(bar->opacity(), 0.0);
}

TEST_F(ListWindow, DividerTypingAndCustomRowsTakeTheirPlaces) {
    int created = 0;
    int updated = 0;
    // The factory's counters tell building a widget from refreshing one, and its height function
    // lets the list place the row by a number instead of measuring the widget.
    list->registerRowFactory("note", {.create =
                                          [&created](const ChatListRow &) {
                                              ++created;
                                              auto *note = new QWidget();
                                              note->setFixedHeight(30);
                                              return note;
                                          },
                                      .update = [&updated](QWidget *, const ChatListRow &) { ++updated; },
                                      .height = [](const ChatListRow &, int) { return 30; }});
    QList<ChatListRow> rows = textRows(0, 3);
    rows.append(ChatListRow::divider("matched", "YOU MATCHED"));
    rows.append(ChatListRow::custom("note-1", "note", 1));
    rows.append(ChatListRow::typing());
    list->setRows(rows);
    EXPECT_EQ(list->rowRect("matched").height(), ChatDividerRow::kHeight);
    EXPECT_EQ(list->rowRect("note-1").height(), 30);
    EXPECT_EQ(created, 1);
    auto *divider = qobject_cast<ChatDividerRow *>(list->rowWidget("matched")->content());
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->text(), "YOU MATCHED");
    EXPECT_LT(shownTop("m2"), shownTop("matched"));
    EXPECT_LT(shownTop("note-1"), shownTop("typing"));

    // Index 4 is the note, after three messages and the divider. Its key stays and only its data
    // changes, so the widget is updated, not created again; a total of one update also shows that
    // the first setRows made none.
    rows[4].data = 2;
    list->setRows(rows);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(updated, 1);
}

TEST_F(ListWindow, RepeatedKeysKeepTheFirstRow) {
    QList<ChatListRow> rows = textRows(0, 3);
    // Adds a second m1 at the end. It is dropped and the first one keeps its place between m0 and
    // m2.
    rows.append(textRows(1, 1));
    list->setRows(rows);
    EXPECT_EQ(keysOf(list->rows()), (QStringList{"m0", "m1", "m2"}));
}

TEST_F(ListWindow, RowsMeasuringOtherwiseThanEstimatedDoNotMoveTheView) {
    // Notes guess 20 pixels out of view but are 80 once built.
    list->registerRowFactory("note", {.create =
                                          [](const ChatListRow &) {
                                              auto *note = new QWidget();
                                              note->setFixedHeight(80);
                                              return note;
                                          },
                                      .update = {},
                                      .height = [](const ChatListRow &, int) { return 20; }});
    QList<ChatListRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(ChatListRow::custom(QStringLiteral("n%1").arg(i), "note", i));
    rows.append(textRows(0, 30));
    // The forty notes lie above the thirty messages and the view starts at the bottom, so the
    // notes are first met while scrolling up, with their heights still guessed.
    list->setRows(rows);
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(step);
        QHash<QString, int> tops;
        for (const QString &key : list->builtKeys())
            if (shownTop(key) >= 0 && shownTop(key) < list->height()) tops.insert(key, shownTop(key));
        // Near the top the scroll would stop short.
        if (list->scrollOffset() < 150) break;
        list->scrollBy(-150);
        // Scrolling up by 150 moves shown rows down by exactly 150. Each note built above them
        // turns out 60 pixels taller than guessed, so two new notes add 120 pixels, which the
        // offset must absorb or the rows would jump.
        for (auto it = tops.cbegin(); it != tops.cend(); ++it)
            EXPECT_EQ(shownTop(it.key()), it.value() + 150) << it.key().toStdString();
        // Built notes take their real height in the same frame.
        for (const QString &key : list->builtKeys())
            if (key.startsWith('n')) EXPECT_EQ(list->rowWidget(key)->height(), 80) << key.toStdString();
        QCoreApplication::processEvents();
    }
}

TEST_F(ListWindow, BubblesSpanTheirRowAndPaintFromTheirCachedLayout) {
    list->setRows(textRows(0, 30));
    // The first paint makes the bubbles do any layout still due, so the counts taken next are a
    // settled baseline.
    list->grab();
    QHash<QString, int> layouts;
    for (const QString &key : list->builtKeys()) {
        ChatBubble *bubble = list->bubble(key);
        ASSERT_NE(bubble, nullptr);
        // The bubble lays out over the list's width; a narrower one would
        // lay out again for every paint and every measure.
        EXPECT_EQ(bubble->width(), list->width()) << key.toStdString();
        layouts.insert(key, bubble->layoutCount());
    }
    list->grab();
    // Scrolls away and back by the same 40 pixels, so the view ends where it began and any higher
    // count comes from a needless layout.
    list->scrollBy(-40);
    list->scrollBy(40);
    list->grab();
    for (auto it = layouts.cbegin(); it != layouts.cend(); ++it)
        EXPECT_EQ(list->bubble(it.key())->layoutCount(), it.value()) << it.key().toStdString();
}

TEST(ChatMessageListSizing, RowsGivenBeforeTheFirstLayoutTakeTheRealWidthOnceShown) {
    cv::test::FakeTime time;
    QWidget page;
    auto *list = new ChatMessageList({.style = BubbleStyle::privateChat(), .accent = Qt::cyan}, &page);
    // Fed while the page still has its first, tiny size.
    list->setRows(textRows(0, 20));
    page.resize(480, 720);
    list->setGeometry(page.rect());
    page.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(list->builtKeys().isEmpty());
    for (const QString &key : list->builtKeys()) {
        ChatBubble *bubble = list->bubble(key);
        EXPECT_EQ(bubble->width(), 480) << key.toStdString();
        // Compares the place reserved for the row with what its bubble needs at the final width; a
        // height kept from the first size would leave gaps or overlaps.
        EXPECT_EQ(list->rowRect(key).height(), bubble->heightForWidth(480)) << key.toStdString();
    }
    EXPECT_TRUE(list->isAtBottom());
    EXPECT_EQ(list->rowWidget("m19")->geometry().bottom(), list->height() - 1);
}

TEST(ChatMessageListVoice, AVoiceMessageScrolledFarOutOfViewKeepsPlayingAndItsNewBubbleShowsIt) {
    cv::test::FakeTime time;
    // Watches the players without owning them: the length of the list tells how many were ever
    // made, and a null entry tells that a player has been destroyed.
    QList<QPointer<cv::test::FakePlayer>> players;
    ChatListConfig config;
    config.style = BubbleStyle::privateChat();
    config.services.media = std::make_shared<cv::test::FakeMedia>();
    config.services.newPlayer = [&players] {
        auto player = std::make_unique<cv::test::FakePlayer>();
        // The pointer has to be recorded before the move below, which hands the player to the list
        // and leaves this variable empty.
        players << player.get();
        return std::unique_ptr<ChatAudioPlayer>(std::move(player));
    };
    QWidget window;
    window.resize(480, 720);
    auto *list = new ChatMessageList(config, &window);
    list->setGeometry(window.rect());
    window.show();
    const ChatMessage voice = cv::test::chatMessage("voice", "https://media.example/voice.m4a", false, "VOICE");
    QList<ChatListRow> rows = textRows(0, 300);
    rows.append(ChatListRow::message(cv::test::bubbleInput(voice, false)));
    list->setRows(rows);
    // Looks the bubble up anew on each call, since scrolling destroys it and later builds another;
    // a stored pointer would dangle.
    const auto voiceBody = [&]() -> VoiceMessageBubble * {
        ChatBubble *bubble = list->bubble("voice");
        return bubble ? bubble->voiceBody() : nullptr;
    };
    ASSERT_NE(voiceBody(), nullptr);
    cv::test::runTask(voiceBody()->togglePlay());
    ASSERT_EQ(players.size(), 1);
    ASSERT_TRUE(players[0]->isPlaying());
    // The position is in milliseconds, so the new bubble has to show 0:03 later on, which a fresh
    // player would not.
    players[0]->seek(3000);

    list->setScrollOffset(0);
    // The old bubble must really be destroyed here, or the checks would not show that the player
    // outlives it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(list->bubble("voice"), nullptr) << "the bubble went with the view";
    ASSERT_FALSE(players[0].isNull()) << "the conversation keeps the player";
    EXPECT_TRUE(players[0]->isPlaying());

    list->scrollToBottom();
    ASSERT_NE(voiceBody(), nullptr);
    EXPECT_EQ(players.size(), 1) << "the new bubble shows the same playback";
    EXPECT_EQ(voiceBody()->leftLabel(), "0:03");
    EXPECT_EQ(voiceBody()->rightLabel(), "0:10");

    // Paused out of view, nothing holds it any more.
    list->setScrollOffset(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Playing was what kept the player while no bubble showed it. The pause ends that, and the
    // release comes through the event loop, so events are processed before the check.
    players[0]->pause();
    QCoreApplication::processEvents();
    EXPECT_TRUE(players[0].isNull());
}
