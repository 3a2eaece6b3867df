/*
 * Tests the composer state without the bar: a plain text field, a fake recorder and hooks that
 * write to an event list. Text, emoji, voice and image actions are started on the state, and the
 * tests then compare the field, the state's flags and the logged events. Time is faked, so
 * recording seconds and slow sends move only when a test advances the clock. Several tests destroy
 * the field or the state midway to check that nothing is sent, and no file or timer is left, once
 * its owner is gone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>

#include "chat_fakes.h"
#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "util/async.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::ui;
using cv::test::FakeRecorder;
using cv::test::RecorderLog;

namespace {

// The hooks capture this, so a Composer must not move. The field and the logs are declared before
// the state and so outlive it. The recorder log is shared with the fake recorder, which lets a
// test read it after the state has been destroyed.
struct Composer {
    cv::test::FakeTime time;
    QPlainTextEdit field;
    std::shared_ptr<RecorderLog> recorder = std::make_shared<RecorderLog>();
    QStringList events;
    QStringList sentTexts;
    bool sendSucceeds = true;
    qint64 sendDelayMs = 0;
    std::unique_ptr<ChatComposerState> state;

    // The two flags go to the fake recorder: one refuses the microphone permission, the other
    // makes a stop return no file.
    explicit Composer(bool permission = true, bool returnsPath = true) {
        ChatComposerState::Hooks hooks;
        hooks.onEmojiInserted = [this](const QString &text) { events << QStringLiteral("emoji:") + text; };
        hooks.sendText = [this](QString text) { return send(this, std::move(text)); };
        hooks.onVoiceRecorded = [this](QString path) { return voice(this, std::move(path)); };
        hooks.haptic = [this](Haptic haptic) { events << QStringLiteral("haptic:%1").arg(int(haptic)); };
        hooks.pickImage = [this]() { return pick(this); };
        hooks.previewImage = [this](QString file) { return preview(this, std::move(file)); };
        state = std::make_unique<ChatComposerState>(
            &field, std::make_unique<FakeRecorder>(recorder, permission, returnsPath), hooks);
    }
    // A static coroutine with an explicit fixture pointer, so its frame depends on no lambda. The
    // result is read after the delay, so it's the value at the end of the send that counts.
    static QCoro::Task<bool> send(Composer *self, QString text) {
        self->sentTexts << text;
        if (self->sendDelayMs > 0) co_await delay(self->sendDelayMs);
        co_return self->sendSucceeds;
    }
    static QCoro::Task<void> voice(Composer *self, QString path) {
        // Whether the file exists is noted while the hook runs, which lets a test tell a file
        // removed after the hook from one removed too early.
        self->events << QStringLiteral("voice:") +
                            (QFile::exists(path) ? QStringLiteral("file") : QStringLiteral("gone"));
        co_return;
    }
    // Left empty, it stands for a pick the user cancelled.
    std::optional<QString> picked;
    static QCoro::Task<std::optional<QString>> pick(Composer *self) { co_return std::optional<QString>(self->picked); }
    static QCoro::Task<void> preview(Composer *self, QString file) {
        self->events << QStringLiteral("preview:") + file;
        co_return;
    }
    // The event is delivered straight to the field, so the test needs neither a shown window nor
    // real keyboard focus.
    void focusField() {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(&field, &in);
    }
};

} // namespace

TEST(ChatComposerStateTest, HasTextChangesOnlyWhenEmptinessChanges) {
    Composer c;
    QSignalSpy changes(c.state.get(), &ChatComposerState::changed);
    c.field.insertPlainText(QStringLiteral("h"));
    EXPECT_TRUE(c.state->hasText());
    c.field.insertPlainText(QStringLiteral("ello"));
    EXPECT_EQ(changes.count(), 1); // further characters cause no update
    // Clearing gives the second signal and the spaces below the third; "ello" gave none because
    // the field was already filled.
    c.field.clear();
    EXPECT_FALSE(c.state->hasText());
    c.field.insertPlainText(QStringLiteral("   "));
    EXPECT_TRUE(c.state->hasText()); // spaces count
    EXPECT_EQ(changes.count(), 3);
}

TEST(ChatComposerStateTest, EmojiPanelTakesFocusAndFocusClosesIt) {
    Composer c;
    c.state->toggleEmojiPicker();
    EXPECT_TRUE(c.state->showEmojiPicker());
    c.focusField();
    EXPECT_FALSE(c.state->showEmojiPicker());
    c.state->toggleEmojiPicker();
    c.state->toggleEmojiPicker();
    EXPECT_FALSE(c.state->showEmojiPicker());
}

TEST(ChatComposerStateTest, InsertEmojiAtCaretOrAppended) {
    const QString smile = QStringLiteral("😀"); // two UTF-16 units
    struct Case {
        const char *name;
        bool focused;
        // Equal values mean a bare caret with no selection.
        int selectionStart, selectionEnd;
        QString expected;
        // Positions count UTF-16 units: after "a" and the emoji the caret is at 1 + 2 = 3,
        // appended to "ab" it is at 2 + 2 = 4, and in place of the whole text it is at 0 + 2 = 2.
        int caret;
    };
    const Case cases[] = {
        {"caret between the letters", true, 1, 1, QStringLiteral("a😀b"), 3},
        {"never focused appends", false, 1, 1, QStringLiteral("ab😀"), 4},
        {"selection is replaced", true, 0, 2, QStringLiteral("😀"), 2},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Composer c;
        c.field.setPlainText(QStringLiteral("ab"));
        if (tc.focused) c.focusField();
        QTextCursor cursor = c.field.textCursor();
        cursor.setPosition(tc.selectionStart);
        // The first setPosition moves both ends, this one only the caret, which creates the
        // selection. The cursor is a copy and takes effect only once it is set on the field.
        cursor.setPosition(tc.selectionEnd, QTextCursor::KeepAnchor);
        c.field.setTextCursor(cursor);
        c.state->insertEmoji(smile);
        EXPECT_EQ(c.field.toPlainText(), tc.expected);
        EXPECT_EQ(c.field.textCursor().position(), tc.caret);
        EXPECT_FALSE(c.field.textCursor().hasSelection());
        // The hook gets the whole text after the insertion, not just the emoji.
        EXPECT_EQ(c.events.last(), QStringLiteral("emoji:") + tc.expected);
    }
}

TEST(ChatComposerStateTest, RecordingCountsSecondsAndSendsOnStop) {
    Composer c;
    cv::test::runTask(c.state->startRecording());
    ASSERT_TRUE(c.state->isRecording());
    EXPECT_EQ(c.events, QStringList{QStringLiteral("haptic:%1").arg(int(Haptic::mediumImpact))});
    const QString path = c.recorder->started.value(0);
    EXPECT_TRUE(path.contains(QStringLiteral("/voice_")) && path.endsWith(QStringLiteral(".m4a")));
    // Only full seconds count: 3500 ms show as 3.
    c.time.advance(3500);
    EXPECT_EQ(c.state->recordingDuration(), std::chrono::seconds(3));
    cv::test::runTask(c.state->stopAndSendRecording());
    EXPECT_FALSE(c.state->isRecording());
    EXPECT_EQ(c.state->recordingDuration(), std::chrono::seconds(0));
    // The light impulse comes before the hook, which still finds the file; it is removed after.
    EXPECT_EQ(c.events.mid(1),
              (QStringList{QStringLiteral("haptic:%1").arg(int(Haptic::lightImpact)), QStringLiteral("voice:file")}));
    EXPECT_FALSE(QFile::exists(path));
    c.time.advance(3000);
    EXPECT_EQ(c.state->recordingDuration(), std::chrono::seconds(0)); // the timer is gone
}

TEST(ChatComposerStateTest, CancelSendsNothingAndRemovesTheFile) {
    Composer c;
    cv::test::runTask(c.state->startRecording());
    const QString path = c.recorder->started.value(0);
    // More than one second passes, so the zero expected below comes from a reset and not from a
    // counter that never moved.
    c.time.advance(1200);
    cv::test::runTask(c.state->cancelRecording());
    EXPECT_FALSE(c.state->isRecording());
    EXPECT_EQ(c.state->recordingDuration(), std::chrono::seconds(0));
    EXPECT_EQ(c.events.last(), QStringLiteral("haptic:%1").arg(int(Haptic::selectionClick)));
    EXPECT_FALSE(c.events.join(',').contains(QStringLiteral("voice:")));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ChatComposerStateTest, NoPermissionOrNoFileSendsNothing) {
    {
        // A refused permission ends the start before the recorder runs and before the haptic
        // impulse, so both logs stay empty.
        Composer c(false);
        cv::test::runTask(c.state->startRecording());
        EXPECT_FALSE(c.state->isRecording());
        EXPECT_TRUE(c.recorder->started.isEmpty());
        EXPECT_TRUE(c.events.isEmpty());
    }
    {
        // Here the recording does run, but the stop yields no path, so there is nothing to hand to
        // the voice hook.
        Composer c(true, false);
        cv::test::runTask(c.state->startRecording());
        cv::test::runTask(c.state->stopAndSendRecording());
        EXPECT_FALSE(c.events.join(',').contains(QStringLiteral("voice:")));
    }
}

TEST(ChatComposerStateTest, ClosingWhileRecordingReleasesTheRecorderWithoutSending) {
    Composer c;
    cv::test::runTask(c.state->startRecording());
    // Destroying the state is the only stop this recording gets. The tick timer has to go with it,
    // or it would later fire for an object that no longer exists.
    c.state.reset();
    EXPECT_TRUE(c.recorder->released);
    EXPECT_EQ(c.time.clock().pendingTimers(), 0u);
    EXPECT_FALSE(c.events.join(',').contains(QStringLiteral("voice:")));
}

TEST(ChatComposerStateTest, TextStaysUntilTheSendSucceeded) {
    struct Case {
        const char *name;
        bool succeeds;
        bool editedMeanwhile;
        QString left;
    };
    const Case cases[] = {
        {"sent clears the field", true, false, QString()},
        {"failed keeps the text", false, false, QStringLiteral("hello")},
        {"edited while sending keeps the new text", true, true, QStringLiteral("hello!")},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Composer c;
        c.sendSucceeds = tc.succeeds;
        // The delay keeps the send open, so the checks below can look at the state between the
        // start and the outcome.
        c.sendDelayMs = 100;
        c.field.setPlainText(QStringLiteral("hello"));
        startDetached(c.state->submit(), QStringLiteral("submit"));
        EXPECT_TRUE(c.state->isSending());
        EXPECT_EQ(c.field.toPlainText(), QStringLiteral("hello")); // nothing cleared before the outcome
        startDetached(c.state->submit(), QStringLiteral("second submit"));
        EXPECT_EQ(c.sentTexts.size(), 1); // a second Enter while sending sends nothing
        // The field now differs from the "hello" that was sent, so a successful send must not
        // clear it.
        if (tc.editedMeanwhile) c.field.setPlainText(QStringLiteral("hello!"));
        // Exactly the send delay passes; processing events afterwards lets remaining queued work
        // finish before the result is checked.
        c.time.advance(100);
        QCoreApplication::processEvents();
        EXPECT_FALSE(c.state->isSending());
        EXPECT_EQ(c.field.toPlainText(), tc.left);
    }
}

TEST(ChatComposerStateTest, PickedImageOpensThePreviewAndCancelledPickDoesNothing) {
    Composer c;
    cv::test::runTask(c.state->pickAndPreviewImage());
    EXPECT_TRUE(c.events.isEmpty());
    // The first run had no picked file and logged nothing, so the single event below belongs to
    // this one.
    c.picked = QStringLiteral("/tmp/photo.png");
    cv::test::runTask(c.state->pickAndPreviewImage());
    EXPECT_EQ(c.events, QStringList{QStringLiteral("preview:/tmp/photo.png")});
}

// A page may tear its text field down before the composer state: the field's
// own destruction still sends events through the state's filter, which must
// not treat the half-destroyed field as a text field.
TEST(ChatComposerStateTest, StateOutlivingItsFieldStaysQuiet) {
    cv::test::FakeTime time;
    QWidget page;
    auto *field = new QPlainTextEdit(&page);
    // This test never records, so no recorder is needed.
    auto state = std::make_unique<ChatComposerState>(field, nullptr, ChatComposerState::Hooks{});
    page.show();
    field->setFocus();
    field->insertPlainText(QStringLiteral("draft"));
    // Deleting a child also detaches it from its parent, so the page won't delete the field a
    // second time.
    delete field; // UBSan: no downcast of the dying field
    state->toggleEmojiPicker();
    // With the field gone there is nowhere to insert, so the call must do nothing; the panel
    // opened by the line above stays open.
    state->insertEmoji(QStringLiteral("🙂"));
    EXPECT_TRUE(state->showEmojiPicker());
}

namespace {

// Gives the voice hook a task that is already done, so the hook can be an ordinary lambda that
// logs the file and returns.
QCoro::Task<void> finished() { co_return; }

// A recorder whose stop finishes only when the test says so.
class SlowStopRecorder : public VoiceRecorder {
public:
    // The deferred is held by value, yet resolving the test's own copy ends the wait in stop,
    // since the copies share one outcome.
    explicit SlowStopRecorder(QString path, Deferred<void> stopped) : _path(std::move(path)), _stopped(stopped) {}
    QCoro::Task<bool> hasPermission() override { co_return true; }
    // The path chosen by the state is ignored in favour of the test's own. Real bytes are written,
    // so there is a file whose removal can be checked; a short write counts as a failed start.
    QCoro::Task<bool> start(QString) override {
        QFile file(_path);
        co_return file.open(QIODevice::WriteOnly) && file.write("m4a") == 3;
    }
    QCoro::Task<std::optional<QString>> stop() override {
        // Copies: the recorder may be gone when the stop finishes.
        const QString path = _path;
        const Deferred<void> stopped = _stopped;
        // The task is suspended here while the test destroys the state and with it the recorder,
        // so after this line only the local copies may be used.
        co_await stopped;
        co_return std::optional<QString>(path);
    }

private:
    QString _path;
    Deferred<void> _stopped;
};

} // namespace

// The screen goes away while the recorder is still stopping: nothing will send
// the recording, so it does not stay on disk, whether it was to be sent or not.
TEST(ChatComposerStateTest, ARecordingWhoseScreenWentAwayIsDeleted) {
    for (const bool send : {true, false}) {
        SCOPED_TRACE(send ? "stop and send" : "cancel");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("voice.m4a"));
        Deferred<void> stopped;
        QStringList sent;
        ChatComposerState::Hooks hooks;
        hooks.onVoiceRecorded = [&sent](QString file) {
            sent << file;
            return finished();
        };
        // The state gets no text field, as recording works without one.
        auto state =
            std::make_unique<ChatComposerState>(nullptr, std::make_unique<SlowStopRecorder>(path, stopped), hooks);
        cv::test::runTask(state->startRecording());
        ASSERT_TRUE(state->isRecording());
        ASSERT_TRUE(QFile::exists(path));
        // Runs until the recorder's stop waits, then returns to the test. The order matters:
        // resolving before the reset would end the stop with the state still alive and test the
        // ordinary path instead.
        startDetached(send ? state->stopAndSendRecording() : state->cancelRecording(), QStringLiteral("stop"));
        state.reset();
        stopped.resolve();
        // Checked right after resolving, with no event processing between, so the rest of the
        // stop, including the removal, has to run within that call.
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(sent.isEmpty());
    }
}
