/*
 * Drives the report, block, partner info and reaction sheets as a user would, inside a modal host
 * over an 800x600 window. A test usually opens a sheet through its show function, picks it up as
 * the host's top dialog, clicks or types, and then checks how many dialogs are open and what the
 * callbacks recorded. The show coroutines are started without being awaited: they run up to their
 * first wait, so the sheet is on top as soon as the call returns, and their results are written
 * once it closes. Animations follow the fake clock, which the tests advance by hand.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTextCursor>

#include "support/fake_time.h"
#include "ui/chatkit/widgets/block_sheet.h"
#include "ui/chatkit/widgets/reaction_row.h"
#include "ui/chatkit/widgets/report_sheet.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/styled_text.h"
#include "util/async.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::ui;

namespace {

// The clock is declared first, so it is in place before the widgets are built and is destroyed
// after them. The host belongs to the window, which deletes it.
class SheetWindow : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    QWidget window;
    ModalHost *modals = new ModalHost(&window);
    void SetUp() override {
        window.resize(800, 600);
        modals->setGeometry(window.rect());
        window.show();
    }
    // Null when no dialog is open and also when the top one is of another type, so a null check on
    // the result covers both.
    template <typename T> T *top() { return qobject_cast<T *>(modals->topDialog()); }
};

struct ReportCall {
    ReportReason reason;
    std::optional<QString> details;
};

// Records the call and completes when `outcome` is settled (an error fails it).
QCoro::Task<void> recordReport(QList<ReportCall> *calls, Deferred<void> outcome, ReportReason reason,
                               std::optional<QString> details) {
    // Recorded before the wait, so a test can look at the call while the report is still under
    // way. The outcome is a copy that shares its state with the test's own, which is how settling
    // that one resumes this coroutine.
    calls->append({reason, details});
    co_await outcome;
}

// Leaves sent empty while the sheet is open, then sets true for a delivered report and false for a
// sheet closed without one. The pointer has to stay valid until then.
QCoro::Task<void> openReport(QWidget *context, ReportSubmitAction submit, std::optional<bool> *sent) {
    *sent = co_await showReportSheet(context, QStringLiteral("Kim"), std::move(submit));
}

// Counts a block and notes how many dialogs were still open when it ran.
QCoro::Task<void> countBlock(int *count, int *openDialogs, ModalHost *host) {
    // Callers that only want the count pass null for both pointers.
    if (openDialogs && host) *openDialogs = host->openCount();
    ++*count;
    co_return;
}

} // namespace

TEST_F(SheetWindow, ReportSheetSubmitsTheChosenReasonWithTrimmedDetails) {
    struct Case {
        const char *name;
        std::optional<ReportReason> reason;
        QString details;
        bool expectCall;
        std::optional<QString> expectDetails;
    };
    const Case cases[] = {
        {"no reason: submit does nothing", std::nullopt, QStringLiteral("anything"), false, std::nullopt},
        {"only spaces become none", ReportReason::spam, QStringLiteral("   \n  "), true, std::nullopt},
        {"details trimmed", ReportReason::scam, QStringLiteral("  sent a fake shop link \n"), true,
         QStringLiteral("sent a fake shop link")},
        {"last reason of the list", ReportReason::other, QString(), true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<ReportCall> calls;
        Deferred<void> outcome;
        std::optional<bool> sent;
        openReport(
            &window,
            [&calls, outcome](ReportReason r, std::optional<QString> d) {
                return recordReport(&calls, outcome, r, std::move(d));
            },
            &sent);
        auto *sheet = top<ReportSheet>();
        ASSERT_NE(sheet, nullptr);
        // Without a reason the button stays disabled, so in the first case the click has no effect
        // and the direct submit() call has to refuse by itself.
        EXPECT_FALSE(sheet->submitButton()->isEnabled());
        if (c.reason) sheet->chip(*c.reason)->click();
        sheet->detailsField()->setPlainText(c.details);
        sheet->submitButton()->click();
        sheet->submit(); // a second request while the first runs is ignored
        ASSERT_EQ(calls.size(), c.expectCall ? 1 : 0);
        if (!c.expectCall) {
            // The sheet is still open in this case. It has to go before the next round, and its
            // coroutine still points at this round's sent.
            sheet->cancelButton()->click();
            EXPECT_EQ(sent, std::optional<bool>(false));
            continue;
        }
        EXPECT_EQ(calls[0].reason, *c.reason);
        EXPECT_EQ(calls[0].details, c.expectDetails);
        // Open while the report is on its way, closed once it arrived.
        EXPECT_EQ(modals->openCount(), 1);
        EXPECT_TRUE(sheet->isSubmitting());
        // The waiting coroutines resume inside this call, so the dialog is already gone on the
        // next line without a turn of the event loop.
        outcome.resolve();
        EXPECT_EQ(modals->openCount(), 0);
        EXPECT_EQ(sent, std::optional<bool>(true));
    }
}

TEST_F(SheetWindow, ReportSheetReasonChipsChooseOneAndKeepTheChosenOne) {
    std::optional<bool> sent;
    openReport(
        &window, [](ReportReason, std::optional<QString>) -> QCoro::Task<void> { co_return; }, &sent);
    auto *sheet = top<ReportSheet>();
    ASSERT_NE(sheet, nullptr);
    QStringList labels;
    for (ReportReason reason : report_reason::values())
        labels << sheet->chip(reason)->text();
    // The list fixes both the wording and the order in which values() returns the reasons.
    EXPECT_EQ(labels, (QStringList{"Harassment", "Sexual content", "Child sexual abuse", "Hate speech", "Spam", "Scam",
                                   "Other"}));
    sheet->chip(ReportReason::hateSpeech)->click();
    sheet->chip(ReportReason::harassment)->click();
    sheet->chip(ReportReason::harassment)->click(); // tapping the chosen one keeps it
    EXPECT_EQ(sheet->reason(), ReportReason::harassment);
    EXPECT_TRUE(sheet->chip(ReportReason::harassment)->isChecked());
    EXPECT_FALSE(sheet->chip(ReportReason::hateSpeech)->isChecked());
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
    // Closing from the host's side, without any button, must also count as not sent.
    modals->closeAll();
    EXPECT_EQ(sent, std::optional<bool>(false));
}

TEST_F(SheetWindow, ReportSheetKeepsTheFirstThousandCharacters) {
    // Built directly rather than shown through the host, since the length limit belongs to the
    // text field alone.
    ReportSheet sheet(QStringLiteral("Kim"),
                      [](ReportReason, std::optional<QString>) -> QCoro::Task<void> { co_return; });
    // The limit has to hold for text set in one go, 1200 characters cut to 1000, and for the
    // typing further down.
    sheet.detailsField()->setPlainText(QString(1200, QLatin1Char('x')));
    EXPECT_EQ(sheet.detailsField()->toPlainText().size(), ReportSheet::kMaxDetails);
    sheet.detailsField()->moveCursor(QTextCursor::End);
    // Typed at the end, "more" would make 1004 characters. The field must drop the new ones and
    // keep the 1000 already there.
    QTest::keyClicks(sheet.detailsField(), QStringLiteral("more"));
    EXPECT_EQ(sheet.detailsField()->toPlainText(), QString(1000, QLatin1Char('x')));
}

TEST_F(SheetWindow, AFailedReportKeepsTheSheetOpenWithTheErrorAndCanBeRetried) {
    QList<ReportCall> calls;
    Deferred<void> first;
    Deferred<void> second;
    std::optional<bool> sent;
    openReport(
        &window,
        [&calls, first, second](ReportReason r, std::optional<QString> d) {
            // The outcome is chosen before recordReport appends its call, so the list is empty for
            // the first attempt and the retry gets the second outcome.
            return recordReport(&calls, calls.isEmpty() ? first : second, r, std::move(d));
        },
        &sent);
    auto *sheet = top<ReportSheet>();
    sheet->chooseReason(ReportReason::harassment);
    sheet->detailsField()->setPlainText(QStringLiteral("insults"));
    sheet->submit();
    // The error is thrown out of the co_await in recordReport and reaches the sheet through the
    // task that the submit action returned.
    first.reject(std::make_exception_ptr(std::runtime_error("offline")));
    EXPECT_EQ(modals->openCount(), 1);
    // A failure doesn't end the show coroutine: sent gets its value only when the sheet closes.
    EXPECT_FALSE(sent.has_value());
    EXPECT_TRUE(sheet->errorText()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->isSubmitting());
    // Nothing was lost: same reason and details go again.
    EXPECT_EQ(sheet->detailsField()->toPlainText(), QStringLiteral("insults"));
    sheet->submitButton()->click();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].details, QStringLiteral("insults"));
    // The second attempt is still pending here, so the old error has to vanish when the retry
    // starts, not when it succeeds.
    EXPECT_FALSE(sheet->errorText()->isVisibleTo(sheet));
    second.resolve();
    EXPECT_EQ(sent, std::optional<bool>(true));
}

TEST_F(SheetWindow, BlockSheetRunsTheConfirmationOnlyForBlock) {
    // The ways a user can end or try to end the sheet. Only shortDrag leaves it open, which the
    // table marks with -1 instead of a number of blocks.
    enum class Close { block, cancel, backdrop, escape, dragDown, shortDrag };
    struct Case {
        Close how;
        int expectedBlocks;
    };
    const Case cases[] = {{Close::block, 1},  {Close::cancel, 0},   {Close::backdrop, 0},
                          {Close::escape, 0}, {Close::dragDown, 0}, {Close::shortDrag, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how));
        int blocks = 0;
        int openWhenBlocking = -1;
        bool done = false;
        // Takes what it needs as parameters because a coroutine copies those into its own frame.
        // Captures would stay in the lambda object, which the coroutine doesn't keep alive. The
        // inner lambda may capture, since it only hands its values to countBlock and isn't a
        // coroutine itself.
        auto run = [](QWidget *context, int *count, int *open, ModalHost *host, bool *finished) -> QCoro::Task<void> {
            co_await showBlockSheet(context, QStringLiteral("Kim"),
                                    [count, open, host] { return countBlock(count, open, host); });
            *finished = true;
        };
        run(&window, &blocks, &openWhenBlocking, modals, &done);
        auto *sheet = top<BlockSheet>();
        ASSERT_NE(sheet, nullptr);
        // The sheet rises in an animation, so the panel's place is read only after that has ended;
        // a handle computed earlier would miss it.
        time.advance(300); // risen
        // The middle of the panel's top edge, 8 pixels down, where the drags start.
        const QPoint handle = sheet->panelRect().topLeft() + QPoint(sheet->panelRect().width() / 2, 8);
        switch (c.how) {
        case Close::block:
            sheet->blockButton()->click();
            break;
        case Close::cancel:
            sheet->cancelButton()->click();
            break;
        case Close::backdrop:
            // Near the top of the 600 pixel high window, above the panel, so the click lands on
            // the backdrop.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 20));
            break;
        case Close::escape:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        case Close::dragDown:
        case Close::shortDrag: {
            // Ten pixels past the dismiss distance closes the sheet, while 20 pixels stay short of
            // it.
            const int distance = c.how == Close::dragDown ? ChatSheet::kDismissDrag + 10 : 20;
            QTest::mousePress(sheet, Qt::LeftButton, {}, handle);
            QTest::mouseMove(sheet, handle + QPoint(0, distance));
            QTest::mouseRelease(sheet, Qt::LeftButton, {}, handle + QPoint(0, distance));
            break;
        }
        }
        if (c.expectedBlocks < 0) {
            // A short drag springs back: still open.
            EXPECT_EQ(modals->openCount(), 1);
            // Closes the sheet before the round ends, as its coroutine holds pointers to this
            // round's variables.
            sheet->cancelButton()->click();
            EXPECT_EQ(blocks, 0);
            continue;
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(modals->openCount(), 0);
        EXPECT_EQ(blocks, c.expectedBlocks);
        // Checked only when a block ran; otherwise the value is still the -1 it started with.
        if (c.expectedBlocks == 1) EXPECT_EQ(openWhenBlocking, 0); // closed before the block ran
    }
}

TEST_F(SheetWindow, PartnerInfoBlockOpensTheBlockSheetOnlyAfterTheInfoSheetIsGone) {
    int blocks = 0;
    int reports = 0;
    QList<QWidget *> seenOnBlock;
    // Notes the top dialog before opening the next one. Null there proves that the info sheet had
    // closed by the time the callback ran, so the two sheets never stack.
    auto onBlock = [this, &blocks, &seenOnBlock] {
        seenOnBlock << modals->topDialog();
        startDetached(
            showBlockSheet(&window, QStringLiteral("Kim"), [&blocks] { return countBlock(&blocks, nullptr, nullptr); }),
            QStringLiteral("block"));
    };
    startDetached(showPartnerInfoSheet(&window, QStringLiteral("Woman"), QStringLiteral("Kim"), onBlock,
                                       [&reports] { ++reports; }),
                  QStringLiteral("info"));
    auto *info = top<PartnerInfoSheet>();
    ASSERT_NE(info, nullptr);
    // The nickname is passed as "Kim" and shown in capitals.
    EXPECT_EQ(info->findChild<StyledText *>(QStringLiteral("nickname"))->text(), QStringLiteral("KIM"));
    info->blockRow()->click();
    ASSERT_EQ(seenOnBlock.size(), 1);
    EXPECT_EQ(seenOnBlock[0], nullptr); // the info sheet was gone
    auto *block = top<BlockSheet>();
    ASSERT_NE(block, nullptr);
    // One dialog, not two: the block sheet took the place of the info sheet.
    EXPECT_EQ(modals->openCount(), 1);
    block->blockButton()->click();
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(modals->openCount(), 0);

    startDetached(showPartnerInfoSheet(&window, QStringLiteral("Woman"), QStringLiteral("Kim"), onBlock,
                                       [&reports] { ++reports; }),
                  QStringLiteral("info"));
    // A fresh info sheet for the other row. Reporting runs its own callback and leaves the block
    // count at the 1 from the first half.
    top<PartnerInfoSheet>()->reportRow()->click();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(blocks, 1);
}

// The divider under the subtitle is drawn: its row is lighter than the
// panel just above it.
TEST_F(SheetWindow, PartnerInfoDividerShowsUnderTheSubtitle) {
    startDetached(showPartnerInfoSheet(
                      &window, QStringLiteral("Woman"), QStringLiteral("Kim"), [] {}, [] {}),
                  QStringLiteral("info"));
    // Lets the opening animation finish, as colours taken from a sheet still on its way would be
    // compared at the wrong place.
    time.advance(1000);
    auto *info = top<PartnerInfoSheet>();
    ASSERT_NE(info, nullptr);
    QWidget *divider = info->findChild<QWidget *>(QStringLiteral("divider"));
    ASSERT_NE(divider, nullptr);
    ASSERT_TRUE(divider->isVisible());
    // The whole window is grabbed, not the divider alone, because the line is judged against the
    // panel around it.
    const QImage shown = window.grab().toImage();
    // The middle of the divider's bottom row in window coordinates. The panel is sampled 3 pixels
    // higher.
    const QPoint at = divider->mapTo(&window, QPoint(divider->width() / 2, divider->height() - 1));
    const QColor line = shown.pixelColor(at), panel = shown.pixelColor(at - QPoint(0, 3));
    // The margin of 8, on a scale up to 255, keeps a tiny rounding difference from passing as a
    // visible line.
    EXPECT_GT(line.lightness(), panel.lightness() + 8)
        << "line " << line.name().toStdString() << " over panel " << panel.name().toStdString();
    info->dismiss();
}

TEST_F(SheetWindow, ReactionRowShowsThreeChipsThenTheOverflowSheetListsAllAndReactsAfterClosing) {
    const QList<MessageReaction> reactions{{QStringLiteral("a"), 1, false},
                                           {QStringLiteral("b"), 3, true},
                                           {QStringLiteral("c"), 2, false},
                                           {QStringLiteral("d"), 2, false}};
    QStringList reacted;
    int openWhenReacting = -1;
    auto *row = new ReactionRow(
        reactions, Qt::cyan, true,
        [&reacted, &openWhenReacting, this](const QString &emoji) {
            reacted << emoji;
            // Overwritten by each reaction, so the check after the sheet's row is clicked reads
            // the value from that click. It must be 0, meaning the sheet closed before the
            // callback ran.
            openWhenReacting = modals->openCount();
        },
        &window);
    QStringList shown;
    for (ReactionChip *chip : row->chips())
        shown << chip->reaction().emoji + chip->countText();
    // By count, ties in the message's order; a count of 1 shows no number.
    EXPECT_EQ(shown, (QStringList{"b3", "c2", "d2"}));
    ASSERT_NE(row->overflowPill(), nullptr);
    // Sorted by count the four are b3, c2, d2 and a1. Three get chips, and the pill counts the one
    // left over.
    EXPECT_EQ(row->overflowPill()->text(), QStringLiteral("+1"));
    // Index 1 is "c" in sorted order but "b" in the message's order, so this also proves that a
    // chip reacts with its own emoji.
    row->chips()[1]->click();
    EXPECT_EQ(reacted, QStringList{"c"});

    row->overflowPill()->click();
    auto *sheet = top<ReactionSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->rows().size(), 4);
    // The sheet lists the chips' reactions as well as the hidden one, in the same order by count,
    // so "a" with its single reaction comes last.
    EXPECT_EQ(sheet->rows()[3]->text(), QStringLiteral("a"));
    sheet->rows()[3]->click();
    EXPECT_EQ(reacted, (QStringList{"c", "a"}));
    EXPECT_EQ(openWhenReacting, 0);

    // One reaction leaves nothing over, so no pill is made; with none at all the row hides itself.
    const ReactionRow few({{QStringLiteral("x"), 1, false}}, Qt::cyan, false);
    EXPECT_EQ(few.overflowPill(), nullptr);
    const ReactionRow none({}, Qt::cyan, false);
    EXPECT_TRUE(none.isHidden());
}
