/*
 * Drives a ChatScreenHelper through its message menu, selection header, jumps and report sheet,
 * and checks what reaches the host's rules. The fixture's rules write strings into one shared
 * list, `calls`, so a test can compare both which rules ran and in what order. Messages live in
 * `loaded` and reach the list only when rows are rebuilt and handed to setRows, which the jump
 * tests use to separate paging from showing. Modals are closed by the test with a chosen result,
 * and toasts and highlights expire only as the fake time is advanced.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "chat_rows.h"
#include "support/fake_time.h"
#include "ui/chatkit/screen/chat_row_widget.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/screen/chat_texts.h"
#include "ui/chatkit/widgets/chat_icon_button.h"
#include "ui/chatkit/widgets/message_selection_header.h"
#include "ui/chatkit/widgets/report_sheet.h"
#include "ui/kit/dialog_parts.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/modal_host.h"
#include "util/async.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::ui;
using cv::test::bubbleInput;
using cv::test::chatMessage;

namespace {

// Stands in for the host's report handler: it records the details, with "-" when there are none,
// and finishes at once with the given answer. It never suspends, so the pointer to `calls` is used
// only while the caller is still running.
QCoro::Task<bool> answerReport(bool answer, QStringList *calls, ReportReason, std::optional<QString> details) {
    calls->append(QStringLiteral("report %1").arg(details.value_or(QStringLiteral("-"))));
    co_return answer;
}

// A QCoro task starts running when it is called, so the sheet is already open when this returns to
// the test. `sent` is written only once report() finishes; until then it stays empty, and the
// variable behind the pointer has to outlive the wait.
QCoro::Task<void> openReport(ChatScreenHelper *helper, std::optional<bool> *sent) {
    *sent = co_await helper->report(QStringLiteral("Kim"));
}

// A chat with three text messages (one of them the user's own), an image
// and a voice message; the rules record what reaches them.
class ChatScreenWindow : public ::testing::Test {
protected:
    // Declared first, so it exists before any widget is built and is destroyed after the window
    // and its children.
    cv::test::FakeTime time;
    QWidget window;
    ModalHost *modals = new ModalHost(&window);
    QStringList calls;
    // Own messages may be deleted for everyone; "m3" may be edited.
    bool reportAnswer = true;
    ChatScreenHelper *helper = nullptr;
    QList<ChatMessage> loaded;
    // Messages still to be paged in, oldest first. Each loadMore moves the last one to the front
    // of `loaded`, so one page is one message.
    QList<ChatMessage> older;

    // The lambdas read the fixture's members when they are called, so a test can change `loaded`,
    // `older` or `reportAnswer` after SetUp. canReact is left empty, and the menu test expects
    // reactions to be offered all the same.
    ChatRules rules() {
        return {
            .canEdit = [](const ChatMessage &m) { return m.id == QStringLiteral("m3"); },
            .canDeleteForEveryone = [](const ChatMessage &m) { return m.senderId == QStringLiteral("me"); },
            .canReply = [](const ChatMessage &m) { return m.id != QStringLiteral("history"); },
            .canReact = {},
            .canRetry = {},
            .react = [this](const ChatMessage &m, const QString &emoji) { calls << "react " + m.id + " " + emoji; },
            .reply = [this](const ChatMessage &m) { calls << "reply " + m.id; },
            .edit = [this](const ChatMessage &m) { calls << "edit " + m.id; },
            .deleteForMe = [this](const QStringList &ids) { calls << "deleteForMe " + ids.join(','); },
            .deleteForEveryone = [this](const QStringList &ids) { calls << "deleteForEveryone " + ids.join(','); },
            .oneTimeViewed = {},
            .retry = {},
            .isLoaded =
                [this](const QString &id) {
                    // Asks `loaded` and not the list, so a message counts as loaded as soon as its
                    // page arrives, before there is a row for it.
                    return std::any_of(loaded.cbegin(), loaded.cend(),
                                       [&](const ChatMessage &m) { return m.id == id; });
                },
            .canLoadMore = [this] { return !older.isEmpty(); },
            .loadMore =
                [this] {
                    calls << QStringLiteral("loadMore");
                    loaded.prepend(older.takeLast());
                },
            .report =
                [this](ReportReason reason, std::optional<QString> details) {
                    return answerReport(reportAnswer, &calls, reason, std::move(details));
                },
        };
    }

    void SetUp() override {
        window.resize(480, 720);
        modals->setGeometry(window.rect());
        // The selection callback writes to the same list as the rules, which lets a test see
        // whether the selection changed before or after a rule was called.
        helper = new ChatScreenHelper({.style = BubbleStyle::privateChat(),
                                       .services = {},
                                       .accent = Qt::cyan,
                                       .rules = rules(),
                                       .toastOnSingleCopy = true,
                                       .onSelectionChanged = [this] { calls << QStringLiteral("selectionChanged"); }},
                                      &window);
        helper->list()->setGeometry(0, 60, 480, 660);
        helper->selectionHeader()->setGeometry(0, 0, 480, 57);
        // The modal host was created before the helper and its widgets, so it is raised to lie
        // above them.
        modals->raise();
        // isVisible() is true only when the ancestors are shown too, so the checks on the header
        // and its buttons need a shown window.
        window.show();
        loaded = {chatMessage("m1", "hello", false), chatMessage("m2", "https://x/a.jpg", false, "IMAGE"),
                  chatMessage("m3", "mine", true), chatMessage("m4", "https://x/v.m4a", true, "VOICE"),
                  chatMessage("m5", "bye", false)};
        showLoaded();
    }

    // Rebuilds the rows from `loaded`. A change to `loaded` does not reach the list until this
    // runs, and the side of each bubble follows from the sender.
    void showLoaded() {
        QList<ChatListRow> rows;
        for (const ChatMessage &m : loaded)
            rows.append(helper->messageRow(bubbleInput(m, m.senderId == QStringLiteral("me"))));
        helper->setRows(rows);
    }

    MessageBubbleInteractions *wrapper(const QString &id) {
        ChatRowWidget *row = helper->list()->rowWidget(id);
        return row ? row->interactions() : nullptr;
    }

    // Opens the message's menu and chooses `result` in it.
    void choose(const QString &id, MessageMenuResult result) {
        // The fatal assertions below return from this function only; the calling test goes on
        // after a failure here.
        MessageBubbleInteractions *w = wrapper(id);
        ASSERT_NE(w, nullptr);
        w->openContextMenu(QPoint(200, 300));
        ASSERT_EQ(modals->openCount(), 1);
        // Closing the menu with a result takes the place of a click on an entry, so the helper
        // gets the choice without the test knowing the menu's layout.
        modals->close(modals->topDialog(), QVariant::fromValue(result));
    }

    // Gives an empty string when no toast is up, so comparing with an empty string checks that
    // there is none.
    QString toastText() const {
        const auto &current = helper->toasts()->current();
        return current ? current->message : QString();
    }
};

MessageMenuResult action(MessageAction a) { return {.action = a, .emoji = {}}; }

} // namespace

TEST_F(ChatScreenWindow, MenuEntriesFollowTheRules) {
    struct Case {
        const char *id;
        MessageMenuOptions options;
    };
    // Copy only for text; edit only where the rules allow it.
    const Case cases[] = {
        {"m1", {.copyAllowed = true, .editAllowed = false, .replyAllowed = true, .reactionsAllowed = true}},
        {"m2", {.copyAllowed = false, .editAllowed = false, .replyAllowed = true, .reactionsAllowed = true}},
        {"m3", {.copyAllowed = true, .editAllowed = true, .replyAllowed = true, .reactionsAllowed = true}},
        {"m4", {.copyAllowed = false, .editAllowed = false, .replyAllowed = true, .reactionsAllowed = true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(wrapper(c.id), nullptr);
        EXPECT_EQ(wrapper(c.id)->menuOptions(), c.options);
    }
    // A row whose rules change (no reply any more) is offered without it.
    loaded[0].id = QStringLiteral("history");
    // The rule refuses replies to the id "history". The new id also makes a new row key, so the
    // row has to be looked up under that name afterwards.
    showLoaded();
    ASSERT_NE(wrapper("history"), nullptr);
    EXPECT_FALSE(wrapper("history")->menuOptions().replyAllowed);
}

TEST_F(ChatScreenWindow, MenuActionsReachTheRules) {
    struct Case {
        const char *id;
        MessageMenuResult result;
        QStringList expected;
    };
    // The select case has to stay last: it leaves the helper selecting, and the checks after the
    // loop look at exactly that state. The reaction case carries an emoji and no action.
    const Case cases[] = {
        {"m1", action(MessageAction::reply), {"reply m1"}},
        {"m3", action(MessageAction::edit), {"edit m3"}},
        {"m5", {.action = std::nullopt, .emoji = QStringLiteral("🔥")}, {"react m5 🔥"}},
        // The partner's message cannot be deleted for everyone: no question.
        {"m1", action(MessageAction::remove), {"deleteForMe m1"}},
        {"m2", action(MessageAction::select), {"selectionChanged"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        calls.clear();
        choose(c.id, c.result);
        // Lets anything the closing menu has queued run before `calls` and the number of open
        // modals are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(modals->openCount(), 0);
    }
    EXPECT_TRUE(helper->isSelecting());
    EXPECT_TRUE(helper->selection().contains("m2"));
    EXPECT_TRUE(helper->selectionHeader()->isVisible());
    EXPECT_TRUE(helper->list()->isSelecting());
    EXPECT_TRUE(helper->list()->bubble("m2")->input().selected);
}

TEST_F(ChatScreenWindow, CopyFromTheMenuPutsTheTextOnTheClipboardWithTheToast) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    choose("m5", action(MessageAction::copy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "bye");
    EXPECT_EQ(toastText(), "Copied to clipboard");
    // One millisecond past the toast's lifetime, so the timer has certainly fired.
    time.advance(ChatScreenHelper::kCopiedToastMs + 1);
    EXPECT_EQ(toastText(), QString());
}

TEST_F(ChatScreenWindow, DeletingAMessageThatMayGoForEveryoneAsksFirst) {
    struct Case {
        const char *button;
        QStringList expected;
    };
    const Case cases[] = {
        {"forMe", {"deleteForMe m3"}},
        {"forEveryone", {"deleteForEveryone m3"}},
        {"cancel", {}},
        {nullptr, {}}, // dismissed on the backdrop
    };
    // The rules only record, so "m3" is still there for the next case. Each case must also leave
    // no modal open, because choose() expects the menu to be the only one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button ? c.button : "backdrop");
        calls.clear();
        choose("m3", action(MessageAction::remove));
        // The menu is closed by now and the question opens in its place, so the one open modal
        // counted below is the dialog.
        QCoreApplication::processEvents();
        ASSERT_EQ(modals->openCount(), 1);
        QWidget *dialog = modals->topDialog();
        EXPECT_EQ(dialog->findChild<StyledText *>("title")->text(), "DELETE MESSAGE?");
        ASSERT_NE(dialog->findChild<DialogButton *>("forEveryone"), nullptr);
        if (c.button)
            dialog->findChild<DialogButton *>(c.button)->click();
        else
            modals->tapBarrier();
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(modals->openCount(), 0);
    }
}

TEST(DeleteMessageDialog, OffersForEveryoneOnlyWhenAllowed) {
    for (const bool allowed : {true, false}) {
        // The dialog is built without a host or a parent, so the test owns it and deletes it after
        // each round.
        std::unique_ptr<QWidget> dialog(buildDeleteMessageDialog(Qt::cyan, allowed, [](DeleteChoice) {}));
        EXPECT_EQ(dialog->findChild<DialogButton *>("forEveryone") != nullptr, allowed);
        EXPECT_EQ(dialog->findChild<DialogButton *>("forMe")->text(), "For me");
        EXPECT_EQ(dialog->findChild<DialogButton *>("cancel")->text(), "Cancel");
        EXPECT_EQ(dialog->findChild<StyledText *>("text")->text(),
                  "Remove this message just for you, or delete it for everyone?");
    }
}

TEST_F(ChatScreenWindow, TapsWhileSelectingToggleAndTheHeaderCounts) {
    choose("m1", action(MessageAction::select));
    auto *header = helper->selectionHeader();
    EXPECT_EQ(header->title(), "1 selected");
    // A tap on another bubble adds it, a second tap takes it away.
    ChatBubble *bubble = helper->list()->bubble("m3");
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->rect().center());
    EXPECT_EQ(helper->selection().count(), 2);
    EXPECT_TRUE(helper->list()->bubble("m3")->input().selected);
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->rect().center());
    EXPECT_EQ(helper->selection().count(), 1);
    EXPECT_FALSE(helper->list()->bubble("m3")->input().selected);

    // Only images selected: nothing to copy.
    helper->toggleSelection("m1");
    // "m1" was the last message selected, so the toggle above emptied the selection and this
    // starts a new one holding the image alone.
    helper->startSelection("m2");
    EXPECT_FALSE(header->copyButton()->isVisible());
    // One text among the selected messages is enough to bring the copy button back.
    helper->toggleSelection("m5");
    EXPECT_TRUE(header->copyButton()->isVisible());

    EXPECT_TRUE(helper->handleBack());
    EXPECT_FALSE(helper->isSelecting());
    EXPECT_FALSE(header->isVisible());
    EXPECT_FALSE(helper->list()->isSelecting());
    // Back is consumed only while there is a selection to end; the second call reports false and
    // leaves the step to the caller.
    EXPECT_FALSE(helper->handleBack());
}

TEST_F(ChatScreenWindow, CopyingTheSelectionTakesTextsInConversationOrder) {
    struct Case {
        const char *name;
        QStringList select;
        QString clipboard;
        QString toast;
    };
    const Case cases[] = {
        {"texts in the list's order", {"m5", "m2", "m1", "m3"}, "hello\nmine\nbye", "Copied to clipboard"},
        {"images and voice only: nothing", {"m2", "m4"}, "untouched", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        helper->toasts()->dismiss();
        // Toggling with nothing selected starts a selection by itself, so startSelection is not
        // needed here.
        for (const QString &id : c.select)
            helper->toggleSelection(id);
        // In the first case the ids are sorted to m1, m2, m3, m5 and the image m2 is skipped,
        // which leaves three lines. In the second there is no text, so clipboard and toast stay as
        // they were, yet the selection still ends.
        helper->selectionHeader()->copyButton()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_FALSE(helper->isSelecting());
    }
}

TEST_F(ChatScreenWindow, DeletingTheSelectionDeletesOnThisDeviceWithoutAQuestion) {
    helper->startSelection("m5");
    helper->toggleSelection("m3"); // own, could go for everyone
    helper->toggleSelection("gone");
    // Selecting has already recorded its own selectionChanged entries; they are dropped so that
    // only the effect of the button is compared.
    calls.clear();
    helper->selectionHeader()->deleteButton()->click();
    // The selection is cleared before the rule is called. Loaded ids come in the list's order, and
    // "gone", which is not loaded, follows them.
    EXPECT_EQ(calls, (QStringList{"selectionChanged", "deleteForMe m3,m5,gone"}));
    EXPECT_EQ(modals->openCount(), 0);
    EXPECT_FALSE(helper->isSelecting());
}

TEST_F(ChatScreenWindow, AJumpPagesInTheQuotedMessageThenScrollsAndHighlights) {
    for (int i = 0; i < 3; ++i)
        older.prepend(chatMessage(QStringLiteral("old%1").arg(i), "old text"));
    calls.clear();
    // Prepending left `older` as old2, old1, old0, and pages are taken from the end: old0 comes
    // first, then old1, where the jump stops. Both pages load within this call.
    helper->jumpTo("old1");
    // Two pages bring it in; the rows come with the next update.
    EXPECT_EQ(calls, (QStringList{"loadMore", "loadMore"}));
    // There is no row for "old1" yet, so the jump waits until setRows brings one.
    EXPECT_EQ(helper->list()->highlightedKey(), QString());
    showLoaded();
    EXPECT_EQ(helper->list()->highlightedKey(), "old1");
    time.advance(ChatMessageList::kJumpMs + ChatMessageList::kHighlightMs + 10);
    EXPECT_EQ(helper->list()->highlightedKey(), QString());

    // A quoted message that no longer exists pages to the end and does nothing else.
    calls.clear();
    helper->jumpTo("missing");
    // Only old2 was left to load. After that canLoadMore is false and the jump gives up, so the
    // rows shown next start no highlight.
    EXPECT_EQ(calls, (QStringList{"loadMore"}));
    showLoaded();
    EXPECT_EQ(helper->list()->highlightedKey(), QString());
}

TEST_F(ChatScreenWindow, AJumpStopsAfterFiftyPages) {
    for (int i = 0; i < 80; ++i)
        older.prepend(chatMessage(QStringLiteral("p%1").arg(i), "old"));
    calls.clear();
    // "p79" was prepended last and so lies 80 pages back, beyond the limit. The jump stops paging
    // although more could be loaded.
    helper->jumpTo("p79");
    EXPECT_EQ(calls.size(), ChatScreenHelper::kMaxJumpPages);
}

TEST_F(ChatScreenWindow, ATapOnAQuoteJumpsToTheQuotedMessage) {
    loaded[4].replyToId = QStringLiteral("m1");
    ReplyPreview quote;
    quote.id = QStringLiteral("m1");
    quote.content = QStringLiteral("hello");
    loaded[4].replyTo = quote;
    // Rows are built by hand here because showLoaded leaves the quote of each bubble empty.
    QList<ChatListRow> rows;
    for (const ChatMessage &m : loaded) {
        ChatBubbleInput input = bubbleInput(m, m.senderId == QStringLiteral("me"));
        input.quote = m.replyTo;
        rows.append(helper->messageRow(input));
    }
    helper->setRows(rows);
    ChatBubble *bubble = helper->list()->bubble("m5");
    ASSERT_NE(bubble, nullptr);
    // The quote's place depends on the width, so the layout is asked for at the bubble's real
    // width and its centre is clicked. "m1" is already in the list, so the highlight needs no
    // paging.
    const QRectF quoteRect = bubble->layoutFor(bubble->width()).quoteRect;
    ASSERT_FALSE(quoteRect.isEmpty());
    QTest::mouseClick(bubble, Qt::LeftButton, {}, quoteRect.center().toPoint());
    EXPECT_EQ(helper->list()->highlightedKey(), "m1");
}

TEST_F(ChatScreenWindow, TheReportFlowHandsItsResultOnAndShowsTheToast) {
    struct Case {
        bool answer;
        QString toast;
        int openAfter;
        std::optional<bool> sent;
    };
    // A refused report keeps the sheet open and does not finish report(), so one modal remains and
    // `sent` is still empty.
    const Case cases[] = {
        {true, "Report submitted", 0, true},
        {false, "Could not submit report", 1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        reportAnswer = c.answer;
        calls.clear();
        std::optional<bool> sent;
        openReport(helper, &sent);
        auto *sheet = qobject_cast<ReportSheet *>(modals->topDialog());
        ASSERT_NE(sheet, nullptr);
        sheet->chip(ReportReason::spam)->click();
        // The blanks around the text are trimmed before it reaches the rule, which records "report
        // links".
        sheet->detailsField()->setPlainText(QStringLiteral("  links  "));
        sheet->submitButton()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, QStringList{"report links"});
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(modals->openCount(), c.openAfter);
        EXPECT_EQ(sent, c.sent);
        // Clears away the sheet the refused case leaves open. It happens while `sent` is still in
        // scope, since the waiting coroutine holds its address.
        modals->closeAll();
    }
}
