/*
 * Drives a DebugConsole through real key clicks and button clicks and checks what it shows: log
 * lines, completions, history, replies and the outcome of a reconnect. The fixture stands in for
 * the program around the console, so a typed command ends up in its counters, its host string or
 * its gate. Log lines come through the static Logger, which is why the fixture resets it around
 * each test. The last two tests need no console and cover the header button's timing and the
 * colours of log lines.
 */
#include <QTest>
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFontMetrics>
#include <QLayout>

#include "data/services/core/logger.h"
#include "support/fake_time.h"
#include "ui/console/screen/console_feedback_view.h"
#include "ui/console/screen/console_header_button.h"
#include "ui/console/screen/console_input_row.h"
#include "ui/console/screen/console_log_view.h"
#include "ui/console/screen/console_look.h"
#include "ui/console/screen/debug_console.h"
#include "ui/runtime/styled_text.h"
#include "util/deferred.h"

namespace cv::console {
namespace {

// Takes the gate by value, so the coroutine frame holds its own handle while it is suspended.
// Resolving the fixture's gate ends this task, and with it the reconnect the console is waiting
// for.
QCoro::Task<void> awaitGate(Deferred<> gate) { co_await gate; }

// A docked console over a fresh log, with counted actions, a host held in
// memory and a reconnect that ends when the test says so.
class DebugConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset must come before the three lines: the tests count on a buffer of exactly
        // three, for example when a fourth line brings the size to 4.
        Logger::resetForTests();
        for (int i = 0; i < 3; ++i)
            Logger::debug(QStringLiteral("before %1").arg(i));
    }
    void TearDown() override { Logger::resetForTests(); }

    std::unique_ptr<DebugConsole> make() {
        DebugCommandPorts commands;
        // The callbacks capture the fixture, not copies of its values, so a test sees a host
        // change at once. The console must therefore not outlive the fixture; as a local of the
        // test body it does not.
        commands.currentHost = [this] { return host; };
        commands.setHost = [this](const QString &value) { host = value; };
        commands.productionHost = [] { return QStringLiteral("api.example.test"); };
        auto console = std::make_unique<DebugConsole>(DebugConsolePorts{
            .close = [this] { ++closed; },
            .openInWindow = [this] { ++openedInWindow; },
            .reconnect =
                [this] {
                    ++reconnects;
                    return awaitGate(reconnectGate);
                },
            .commands = commands,
        });
        // The console gets a size but is not shown. Tests that ask about visibility use
        // isVisibleTo for that reason, and the one that compares geometry shows it first.
        console->resize(900, 300);
        return console;
    }

    QLineEdit *field(DebugConsole &console) { return console.inputRow()->field(); }
    void type(DebugConsole &console, const QString &text) { QTest::keyClicks(field(console), text); }
    void press(DebugConsole &console, Qt::Key key) { QTest::keyClick(field(console), key); }

    QString host = QStringLiteral("api.example.test");
    int closed = 0;
    int openedInWindow = 0;
    int reconnects = 0;
    Deferred<> reconnectGate;
};

// The console has to keep its own lines and those of the log view the same, both for single lines
// and once old ones are dropped.
TEST_F(DebugConsoleTest, ShowsTheBufferThenEveryNewLineInOrderCappedAtAThousand) {
    auto console = make();
    EXPECT_EQ(console->lines(), (QStringList{Logger::buffer()}));
    Logger::debug(QStringLiteral("after"));
    EXPECT_TRUE(console->lines().last().endsWith(QStringLiteral("DEBUG] after")));
    EXPECT_EQ(console->lines().size(), 4);
    EXPECT_EQ(console->logView()->lines(), console->lines());

    for (int i = 0; i < 1100; ++i)
        Logger::debug(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(console->lines().size(), kConsoleLineLimit);
    EXPECT_TRUE(console->lines().first().endsWith(QStringLiteral("line 100")));
    EXPECT_TRUE(console->lines().last().endsWith(QStringLiteral("line 1099")));
    EXPECT_EQ(console->logView()->lines(), console->lines());
}

TEST_F(DebugConsoleTest, HeaderButtonsAndEscapeRunTheirActions) {
    auto console = make();
    console->openInWindowButton()->click();
    EXPECT_EQ(openedInWindow, 1);
    EXPECT_EQ(console->openInWindowButton()->toolTip(), QStringLiteral("Open in separate window"));
    console->closeButton()->click();
    EXPECT_EQ(closed, 1);
    type(*console, QStringLiteral("half typed"));
    press(*console, Qt::Key_Escape);
    EXPECT_EQ(closed, 2) << "Escape closes even while text is typed";
}

TEST_F(DebugConsoleTest, TabAndRightArrowComplete) {
    struct Case {
        const char *typed;
        Qt::Key key;
        const char *input;
        const char *feedback;
    };
    // Tab on an empty input lists the commands, and on a prefix with several matches lists those
    // and leaves the input alone. A single match is filled in with a trailing space, ready for an
    // argument: "to" fits only "tour". A command already typed in full gets neither a space nor a
    // listing.
    const Case cases[] = {
        {"", Qt::Key_Tab, "",
         "host   reconnect   time   background   like   offline   tuli   tour   diag   clear   help"},
        {"t", Qt::Key_Tab, "t", "time   tuli   tour"},
        {"to", Qt::Key_Tab, "tour ", ""},
        {"he", Qt::Key_Tab, "help ", ""},
        {"help", Qt::Key_Tab, "help", ""},
        {"re", Qt::Key_Right, "reconnect ", ""},
        {"cle", Qt::Key_Right, "clear ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new console for each case, so that no input or feedback is left over from the one
        // before.
        auto console = make();
        type(*console, QString::fromLatin1(c.typed));
        press(*console, c.key);
        EXPECT_EQ(field(*console)->text(), QString::fromLatin1(c.input));
        EXPECT_EQ(console->feedback(), QString::fromLatin1(c.feedback));
    }
}

TEST_F(DebugConsoleTest, RightArrowWithoutAGhostOnlyMovesTheCursor) {
    auto console = make();
    type(*console, QStringLiteral("re"));
    // The same "re" is completed by the right arrow when the cursor is at its end. At position 0
    // the key has to keep its normal meaning and step to position 1, although the ghost text
    // "connect" is still there.
    field(*console)->setCursorPosition(0);
    press(*console, Qt::Key_Right);
    EXPECT_EQ(field(*console)->text(), QStringLiteral("re"));
    EXPECT_EQ(field(*console)->cursorPosition(), 1);
    // The helper returns the base QLineEdit type; the cast relies on the input row creating a
    // ConsoleField.
    EXPECT_EQ(static_cast<ConsoleField *>(field(*console))->ghost(), QStringLiteral("connect"));
}

TEST_F(DebugConsoleTest, HistoryWalksNewestFirstAndDownPastTheNewestEmptiesTheInput) {
    auto console = make();
    press(*console, Qt::Key_Up);
    EXPECT_EQ(field(*console)->text(), QString()) << "no history: the field keeps the key";
    // Submitting empties the field, so each line is typed into a blank one. The padded "  like 2
    // " shows that history stores the trimmed text.
    for (const char *line : {"help", "  like 2  ", "offline"}) {
        type(*console, QString::fromLatin1(line));
        press(*console, Qt::Key_Return);
    }
    EXPECT_EQ(console->inputRow()->history(), (QStringList{"offline", "like 2", "help"}));
    EXPECT_EQ(field(*console)->text(), QString());
    press(*console, Qt::Key_Up);
    EXPECT_EQ(field(*console)->text(), QStringLiteral("offline"));
    // Three more presses from "offline" reach "like 2", then "help", and the third has nowhere
    // older to go.
    press(*console, Qt::Key_Up);
    press(*console, Qt::Key_Up);
    press(*console, Qt::Key_Up);
    EXPECT_EQ(field(*console)->text(), QStringLiteral("help")) << "held at the oldest entry";
    // The recalled text is four letters long, so the cursor stands at its end, ready for editing.
    EXPECT_EQ(field(*console)->cursorPosition(), 4);
    press(*console, Qt::Key_Down);
    EXPECT_EQ(field(*console)->text(), QStringLiteral("like 2"));
    // The first press goes from "like 2" to "offline", the second steps past the newest entry,
    // which empties the field and sets the index back to -1.
    press(*console, Qt::Key_Down);
    press(*console, Qt::Key_Down);
    EXPECT_EQ(field(*console)->text(), QString());
    EXPECT_EQ(console->inputRow()->historyIndex(), -1);
}

TEST_F(DebugConsoleTest, RepliesShowInTheFeedbackLineAndBlankLinesRunNothing) {
    auto console = make();
    type(*console, QStringLiteral("   "));
    press(*console, Qt::Key_Enter);
    EXPECT_TRUE(console->inputRow()->history().isEmpty());
    // isVisible would be false here whatever the line does, because the console itself is not
    // shown. isVisibleTo asks whether the line would appear once its parent did.
    EXPECT_FALSE(console->feedbackLine()->isVisibleTo(console.get()));

    const QStringList linesBefore = console->lines();
    type(*console, QStringLiteral("help"));
    press(*console, Qt::Key_Return);
    EXPECT_TRUE(console->feedback().startsWith(QStringLiteral("COMMANDS\n")));
    EXPECT_TRUE(console->feedbackLine()->isVisibleTo(console.get()));
    EXPECT_EQ(console->lines(), linesBefore) << "the submitted line is not logged";
    // The help is a table, one command a line: every line stays a line of
    // its own, and the view grows to show them (scrolling past its limit).
    const int helpLines = static_cast<int>(console->feedback().count(QLatin1Char('\n'))) + 1;
    // A text document has one block per paragraph, so n newlines must give n + 1 blocks. Fewer
    // would mean that lines of the table were joined.
    EXPECT_EQ(console->feedbackLine()->document()->blockCount(), helpLines);
    EXPECT_EQ(console->feedbackLine()->visibleLines(), std::min(helpLines, ConsoleFeedbackView::kMaxVisibleLines));
    EXPECT_GE(console->feedbackLine()->sizeHint().height(),
              console->feedbackLine()->visibleLines() * QFontMetrics(console->feedbackLine()->font()).lineSpacing());
    console->show();
    // Forces the layout to place its children now; the geometry compared next could otherwise be
    // out of date.
    console->layout()->activate();
    EXPECT_LE(console->feedbackLine()->geometry().bottom(), console->inputRow()->geometry().top())
        << "never over the input row";
}

TEST_F(DebugConsoleTest, ClearEmptiesTheLogAndTheFeedbackAndLaterLinesAppearAgain) {
    auto console = make();
    // Fills the feedback line first, so that clear has a reply to remove as well as log lines.
    type(*console, QStringLiteral("help"));
    press(*console, Qt::Key_Return);
    type(*console, QStringLiteral("clear"));
    press(*console, Qt::Key_Return);
    EXPECT_TRUE(console->lines().isEmpty());
    EXPECT_TRUE(console->logView()->lines().isEmpty());
    EXPECT_EQ(console->feedback(), QString());
    EXPECT_FALSE(console->feedbackLine()->isVisibleTo(console.get()));
    Logger::debug(QStringLiteral("fresh"));
    // Exactly one line: the cleared ones must not come back with the next message. The assert also
    // guards against comparing two empty lists below.
    ASSERT_EQ(console->lines().size(), 1);
    EXPECT_EQ(console->logView()->lines(), console->lines());
}

TEST_F(DebugConsoleTest, HostSwitchRepliesAtOnceAndReportsTheReconnectWhenItEnds) {
    auto console = make();
    // The upper-case argument shows that the alias is matched without regard to case. The first
    // reply has to be there while the reconnect is still waiting at the gate.
    type(*console, QStringLiteral("host DEV"));
    press(*console, Qt::Key_Return);
    EXPECT_EQ(host, QStringLiteral("localhost"));
    EXPECT_EQ(reconnects, 1);
    EXPECT_TRUE(console->feedback().startsWith(QString::fromUtf8("Host → localhost")))
        << console->feedback().toStdString();
    // Resolving resumes the waiting coroutines before it returns, so the final text can be read
    // without running an event loop.
    reconnectGate.resolve();
    EXPECT_EQ(console->feedback(), QStringLiteral("Reconnected to localhost"));
}

TEST_F(DebugConsoleTest, AReconnectEndingAfterTheConsoleWentTouchesNothing) {
    auto console = make();
    type(*console, QStringLiteral("reconnect"));
    press(*console, Qt::Key_Return);
    EXPECT_EQ(reconnects, 1);
    // The reconnect is still suspended when its console is destroyed. The gate belongs to the
    // fixture and can still be resolved; the test passes if the resumed code leaves the console
    // alone.
    console.reset();
    reconnectGate.resolve(); // would write into the freed console
}

TEST(ConsoleHeaderButton, LightsUpOver100MsAndShowsItsTooltipAfter600Ms) {
    cv::test::FakeTime time;
    ConsoleHeaderButton button(console_icons::close, QStringLiteral("Close"));
    button.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    time.advance(50);
    EXPECT_GT(button.hoverValue(), 0.0);
    EXPECT_LT(button.hoverValue(), 1.0);
    time.advance(80); // the next frame after 100 ms
    EXPECT_DOUBLE_EQ(button.hoverValue(), 1.0);
    // 50 + 80 + 450 is 580 ms since the pointer entered, still short of the 600 ms delay. The next
    // 20 ms reach it exactly.
    time.advance(450);
    EXPECT_FALSE(button.isTooltipShown());
    time.advance(20);
    EXPECT_TRUE(button.isTooltipShown());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isTooltipShown());
    time.advance(200);
    EXPECT_DOUBLE_EQ(button.hoverValue(), 0.0);
    // Leaving before the delay shows nothing.
    QApplication::sendEvent(&button, &enter);
    time.advance(300);
    QApplication::sendEvent(&button, &leave);
    // 1300 ms after entering, well past the delay, so the leave at 300 ms must have cancelled the
    // waiting tooltip.
    time.advance(1000);
    EXPECT_FALSE(button.isTooltipShown());
}

TEST(ConsoleLineLook, ErrorsAreRedTheBannerFaintTheRestWhite) {
    struct Case {
        const char *line;
        QRgb color;
        bool semiBold;
    };
    // The word ERROR in capitals decides, wherever it stands in the line, so a debug message that
    // mentions it is red too. Lower-case "error" does not count. The alphas 51 and 204 are 20% and
    // 80% of 255.
    const Case cases[] = {
        {"[10:00:00 ERROR] boom", kConsoleErrorColor, true},
        {"[10:00:00 DEBUG] message mentions ERROR inside", kConsoleErrorColor, true},
        {"=== Session started 2026-01-01T10:00:00 ===", QColor(255, 255, 255, 51).rgba(), false},
        {"[10:00:00 DEBUG] all fine", QColor(255, 255, 255, 204).rgba(), false},
        {"[10:00:00 DEBUG] error in lower case", QColor(255, 255, 255, 204).rgba(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const ConsoleLineLook look = consoleLineLook(QString::fromLatin1(c.line));
        EXPECT_EQ(look.color.rgba(), c.color);
        EXPECT_EQ(look.semiBold, c.semiBold);
    }
}

} // namespace
} // namespace cv::console
