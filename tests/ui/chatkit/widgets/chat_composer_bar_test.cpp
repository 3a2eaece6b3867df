/*
 * Sends key presses and clicks to a real composer bar and checks which callbacks run and which
 * child widgets are present. Most tests use a fixture whose callbacks append words to one string
 * list, so a test can compare what ran and in what order. The fixture tells the bar itself whether
 * the field holds text. The last test has no fixture: there the bar follows a state object, and
 * Enter travels from the field through the state's submit to a send hook, whose result decides
 * whether the text is cleared.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "chat_fakes.h"
#include "support/fake_time.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/chat_icon_button.h"
#include "ui/chatkit/widgets/chat_recording_bar.h"
#include "ui/chatkit/widgets/composer_banners.h"
#include "ui/chatkit/widgets/composer_text_field.h"
#include "ui/chatkit/widgets/reply_preview_widget.h"
#include "util/async.h"

using namespace cv;
using namespace cv::ui;

namespace {

// The callbacks capture this, so a Bar has to stay where it was built. The list is declared before
// the bar and is therefore destroyed after it, which keeps it valid for a callback that runs
// during teardown.
struct Bar {
    cv::test::FakeTime time;
    QStringList calls;
    ChatComposerBar bar;
    Bar()
        : bar(Qt::cyan, QStringLiteral("Say something…"),
              ChatComposerBar::Actions{
                  .onTextChanged = [this](const QString &) { calls << QStringLiteral("text"); },
                  .onEmoji = [this] { calls << QStringLiteral("emoji"); },
                  .onAttach = [this] { calls << QStringLiteral("attach"); },
                  .onSubmit = [this] { calls << QStringLiteral("submit"); },
                  .onCancelRecording = [this] { calls << QStringLiteral("cancelRecording"); },
                  .onStopAndSendRecording = [this] { calls << QStringLiteral("sendRecording"); },
                  .onCancelReply = [this] { calls << QStringLiteral("cancelReply"); },
                  .onCancelEditing = [this] { calls << QStringLiteral("cancelEditing"); },
              }) {
        bar.resize(480, 120);
        // Nothing else in the fixture reports the field's content to the bar. The test is on
        // length, so a field with two spaces counts as having text.
        QObject::connect(bar.textField(), &QPlainTextEdit::textChanged, &bar,
                         [this] { bar.setHasText(!bar.textField()->toPlainText().isEmpty()); });
    }
    ComposerTextField *field() { return bar.textField(); }
};

// The point is in the widget's own coordinates and is rounded to whole pixels.
void click(QWidget *widget, QPointF at) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.toPoint()); }

ReplyPreview quote(const QString &content) {
    ReplyPreview preview;
    preview.id = QStringLiteral("m1");
    preview.content = content;
    return preview;
}

// The outcome is read through a pointer during each call, so a test can flip it between two sends.
// Both pointers must outlive the task.
QCoro::Task<bool> recordSend(QStringList *sent, const bool *succeeds, QString text) {
    *sent << text;
    co_return *succeeds;
}

} // namespace

TEST(ChatComposerBarTest, EnterSubmitsShiftEnterBreaksTheLine) {
    struct Case {
        const char *name;
        QString text;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool submits;
        QString after;
    };
    const Case cases[] = {
        {"Enter in an empty field does nothing", QString(), Qt::Key_Return, Qt::NoModifier, false, QString()},
        {"Enter with text submits", QStringLiteral("hi"), Qt::Key_Return, Qt::NoModifier, true, QStringLiteral("hi")},
        {"only spaces count as text", QStringLiteral("  "), Qt::Key_Return, Qt::NoModifier, true, QStringLiteral("  ")},
        {"Shift+Enter inserts a line break", QStringLiteral("hi"), Qt::Key_Return, Qt::ShiftModifier, false,
         QStringLiteral("hi\n")},
        {"keypad Enter is left to the field", QStringLiteral("hi"), Qt::Key_Enter, Qt::KeypadModifier, false,
         QStringLiteral("hi\n")},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new bar for each row keeps text and logged calls from leaking into the next one.
        Bar b;
        b.field()->setPlainText(tc.text);
        // Setting the text leaves the caret at the start; without this move Shift+Enter would give
        // "\nhi" instead of "hi\n".
        b.field()->moveCursor(QTextCursor::End);
        // Filling the field can log calls of its own, so the list is emptied to leave only what
        // the key press causes.
        b.calls.clear();
        QTest::keyClick(b.field(), tc.key, tc.modifiers);
        EXPECT_EQ(b.calls.contains(QStringLiteral("submit")), tc.submits);
        EXPECT_EQ(b.field()->toPlainText(), tc.after);
    }
}

TEST(ChatComposerBarTest, FieldGrowsToFourLinesThenScrolls) {
    Bar b;
    b.bar.show();
    EXPECT_EQ(b.field()->visibleLines(), 1);
    const int oneLine = b.field()->height();
    b.field()->setPlainText(QStringLiteral("1\n2\n3"));
    EXPECT_EQ(b.field()->visibleLines(), 3);
    // The height at four lines is the reference: a fifth line must leave both the height and the
    // visible line count at the limit.
    b.field()->setPlainText(QStringLiteral("1\n2\n3\n4"));
    const int fourLines = b.field()->height();
    EXPECT_GT(fourLines, oneLine);
    b.field()->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    EXPECT_EQ(b.field()->visibleLines(), ComposerTextField::kMaxVisibleLines);
    EXPECT_EQ(b.field()->height(), fourLines);
}

TEST(ChatComposerBarTest, ButtonsRunTheirActionsAndTheEmojiIconFollowsThePanel) {
    Bar b;
    b.bar.emojiButton()->click();
    b.bar.attachButton()->click();
    EXPECT_EQ(b.calls, (QStringList{QStringLiteral("emoji"), QStringLiteral("attach")}));
    // Only a difference from the closed colour is checked, so the test doesn't depend on the
    // actual colours.
    const QColor closed = b.bar.emojiButton()->color();
    b.bar.setEmojiOpen(true);
    EXPECT_NE(b.bar.emojiButton()->color(), closed);
}

TEST(ChatComposerBarTest, ReplyPreviewShownClearedAndHiddenWhileEditing) {
    Bar b;
    b.bar.show();
    EXPECT_EQ(b.bar.replyPreview(), nullptr);
    b.bar.setReply(quote(QStringLiteral("hello")));
    // This has to be an ASSERT, because the pointer is dereferenced right after.
    ASSERT_NE(b.bar.replyPreview(), nullptr);
    ReplyPreviewWidget *preview = b.bar.replyPreview();
    // The widget gets a definite size first, and the cancel area is read only afterwards for the
    // click.
    preview->resize(400, preview->heightForWidth(400));
    click(preview, preview->cancelRect().center());
    EXPECT_EQ(b.calls, QStringList{QStringLiteral("cancelReply")});
    // Editing takes the preview away but the bar remembers the reply: leaving the editing mode
    // brings it back without a second setReply, and only nullopt drops it.
    b.bar.setEditing(true);
    EXPECT_EQ(b.bar.replyPreview(), nullptr);
    EXPECT_NE(b.bar.editingBanner(), nullptr);
    b.bar.setEditing(false);
    EXPECT_NE(b.bar.replyPreview(), nullptr);
    b.bar.setReply(std::nullopt);
    EXPECT_EQ(b.bar.replyPreview(), nullptr);
}

TEST(ChatComposerBarTest, RecordingReplacesTheInputRowAndKeepsTheText) {
    Bar b;
    // A child counts as visible only when its parents are shown, so without this the check for a
    // hidden input row would pass for the wrong reason and the later one would fail.
    b.bar.show();
    b.field()->setPlainText(QStringLiteral("draft"));
    // 65 seconds are one minute and five seconds, and the seconds are padded to two digits:
    // "1:05".
    b.bar.setRecording(true, std::chrono::seconds(65));
    ASSERT_NE(b.bar.recordingBar(), nullptr);
    EXPECT_FALSE(b.bar.inputRow()->isVisible());
    EXPECT_EQ(b.bar.recordingBar()->elapsedText(), QStringLiteral("1:05"));
    ChatRecordingBar *recording = b.bar.recordingBar();
    recording->resize(400, ChatRecordingBar::kHeight);
    click(recording, recording->sendRect().center());
    click(recording, recording->cancelRect().center());
    // Only the last two entries are compared, since setting the draft may have logged calls before
    // them.
    EXPECT_EQ(b.calls.mid(b.calls.size() - 2),
              (QStringList{QStringLiteral("sendRecording"), QStringLiteral("cancelRecording")}));
    b.bar.setRecording(false, std::chrono::seconds(0));
    EXPECT_EQ(b.bar.recordingBar(), nullptr);
    EXPECT_TRUE(b.bar.inputRow()->isVisible());
    EXPECT_EQ(b.field()->toPlainText(), QStringLiteral("draft"));
}

TEST(ChatComposerBarTest, EnterThroughTheStateKeepsTheTextWhenSendingFails) {
    cv::test::FakeTime time;
    ChatComposerBar bar(Qt::cyan, QStringLiteral("Write a message..."), {});
    QStringList sent;
    bool succeeds = false;
    ChatComposerState::Hooks hooks;
    // The lambda forwards to a free coroutine, whose frame holds its own copies of the pointers
    // and the text. A coroutine lambda would reach its captures through the lambda object, which
    // may be gone by the time it resumes.
    hooks.sendText = [&sent, &succeeds](QString text) { return recordSend(&sent, &succeeds, std::move(text)); };
    auto recorder = std::make_unique<cv::test::FakeRecorder>(std::make_shared<cv::test::RecorderLog>());
    // Declared after the bar, so the state is destroyed before the field it works on.
    ChatComposerState state(bar.textField(), std::move(recorder), hooks);
    bar.follow(&state);
    // The screen wires Enter to the state's submit.
    bar.textField()->setOnSubmit([&state, &bar] {
        // The check keeps an empty field from being submitted. A key handler can't wait for a
        // task, so the submit runs detached.
        if (bar.hasText()) startDetached(state.submit(), QStringLiteral("submit"));
    });
    bar.textField()->setPlainText(QStringLiteral("hello"));
    EXPECT_TRUE(bar.hasText());
    QTest::keyClick(bar.textField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, QStringList{QStringLiteral("hello")});
    EXPECT_EQ(bar.textField()->toPlainText(), QStringLiteral("hello"));
    // The failed send left "hello" in the field, so the same key can send it again; this time
    // success empties the field and the bar's text flag follows.
    succeeds = true;
    QTest::keyClick(bar.textField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.textField()->toPlainText(), QString());
    EXPECT_FALSE(bar.hasText());
}
