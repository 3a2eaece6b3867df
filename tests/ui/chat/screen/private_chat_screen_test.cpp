// The private chat page over its real controller: two accounts run the
// program's services against the local backend; one of them has the page
// open, the other answers through its own controller.

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "core/backend_server.h"
#include "core/backend_state.h"
#include "data/services/account/report_service.h"
#include "data/services/identity/identity_service.h"
#include "support/e2e/chat_e2e.h"
#include "ui/chat/private_chat_controller.h"
#include "ui/chat/screen/private_chat_header.h"
#include "ui/chat/screen/private_chat_profile.h"
#include "ui/chat/screen/private_chat_screen.h"
#include "ui/chat/screen/private_chat_send_button.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/widgets/block_sheet.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/image_preview_sheet.h"
#include "ui/chatkit/widgets/report_sheet.h"
#include "ui/kit/control_widgets.h"
#include "ui/kit/emoji_picker_panel.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/modal_host.h"

namespace cv::chat {
namespace {

using e2e::ChatInstallation;
using e2e::finish;
using e2e::waitFor;

// Drives the private chat page with real key presses and clicks, and checks the result on the
// page, in Bob's controller and in the server's state. The test clock stands still unless a test
// moves it, so settle runs it in small frames, and waits for sheets call settle inside their
// condition. The page is a child of a plain window, beside a modal host that carries the sheets.
// Blocking and reporting go to real services through the page's ports, while leaving is only
// counted.
const QString kMessages = QStringLiteral("/user/queue/messages");

class PrivateChatScreenTest : public e2e::ChatE2eTest {
protected:
    void SetUp() override {
        ChatE2eTest::SetUp();
        ada = &addClient(QStringLiteral("ada"));
        bob = &addClient(QStringLiteral("bob"));
        std::tie(bobForAda, adaForBob) = pair(*ada, *bob);
        // The window and the modal host get their size before a page is opened, since the page
        // copies the window's rectangle.
        window.resize(1280, 720);
        modals->setGeometry(window.rect());
        window.show();
    }
    void TearDown() override {
        // The page is a child of the window and is deleted early, while the services still exist.
        // A test that has closed it already leaves the pointer null, and deleting null does
        // nothing.
        delete screen.data();
        if (bobsChat) bobsChat->dispose();
        ChatE2eTest::TearDown();
    }

    PrivateChatScreenPorts ports(ChatInstallation &at) {
        PrivateChatScreenPorts p;
        p.services = at.privateChatServices();
        // The lambda holds its own reference, so the service outlives any call the page makes
        // through the port.
        std::shared_ptr<IdentityService> identities = at.identities;
        p.blockUser = [identities](QString id) { return identities->blockUser(std::move(id)); };
        // The report service belongs to no installation; the reference captured below is what
        // keeps it alive as long as the port.
        auto reports = std::make_shared<ReportService>(at.api);
        p.submitReport = [reports](std::optional<QString> details, ReportReason reason,
                                   std::optional<QString> identityId, QString uuid, std::optional<QString> transcript) {
            return reports->submitReport(std::move(details), reason, std::move(identityId), std::move(uuid),
                                         std::move(transcript));
        };
        // Nothing navigates here: a test learns that the page wants to close from this count.
        p.leave = [this](QWidget *) { ++leaves; };
        return p;
    }
    // Ada's page with Bob, once its history has loaded and its queue is subscribed.
    PrivateChatScreen *openAdasPage(const Identity &partner) {
        // Counted before the page exists, because the page adds a subscription of its own: with 1
        // already there, the wait below is for 2.
        const int subscribed = server->broker().subscriberCount(ada->uuid, kMessages);
        screen = new PrivateChatScreen(partner, ports(*ada));
        // Setting a parent hides a widget in Qt, so the page is shown only after this.
        screen->setParent(&window);
        screen->setGeometry(window.rect());
        screen->show();
        // The page joined the window after the modal host and would lie above it; raising the host
        // puts the sheets on top again.
        modals->raise();
        EXPECT_TRUE(waitFor([&] { return screen->controller()->initialized(); }));
        EXPECT_TRUE(waitSubscribed(*ada, kMessages, subscribed + 1));
        return screen;
    }
    std::shared_ptr<PrivateChatController> openBobsChat() {
        // Taken before the chat is created, for the same reason as on Ada's page: the wait below
        // expects one more than this.
        const int subscribed = server->broker().subscriberCount(bob->uuid, kMessages);
        bobsChat = PrivateChatController::create(bob->privateChatServices(), adaForBob);
        EXPECT_TRUE(waitFor([&] { return bobsChat->initialized(); }));
        EXPECT_TRUE(waitSubscribed(*bob, kMessages, subscribed + 1));
        return bobsChat;
    }
    // Runs the clock in frames so animations (sheets, fades) finish.
    void settle(qint64 ms = 800) {
        // Steps of 16 ms, rounded up: 800 ms make 50 frames, and 200 ms make 13 frames or 208 ms.
        // The events are handled after each step, so a timer that restarts itself gets its turn in
        // every frame.
        for (qint64 t = 0; t < ms; t += 16) {
            clock->advance(16);
            QCoreApplication::processEvents();
        }
    }
    // Reads the page's own list, which runs oldest first, while the controller's messages run
    // newest first.
    QStringList shownTexts() const {
        QStringList out;
        for (const ChatMessage &m : screen->helper()->list()->messages())
            out << m.content;
        return out;
    }
    // Null when no sheet is open or the topmost one is of another type, so it also tells which
    // sheet a click has opened.
    template <typename T> T *top() { return qobject_cast<T *>(modals->topDialog()); }
    static bool contains(const QList<ChatMessage> &messages, const QString &content) {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const ChatMessage &m) { return m.content == content; });
    }
    // Messages the server holds for the pair.
    qsizetype storedOnServer() const {
        // There is no conversation on the server until something was sent, and that counts as
        // zero, so a test can poll this from the start.
        const backend::Conversation *conversation = server->state().conversation(*bobForAda.id, *adaForBob.id);
        return conversation ? conversation->messages.size() : 0;
    }
    ui::ComposerTextField *field() const { return screen->composer()->textField(); }

    ChatInstallation *ada = nullptr;
    ChatInstallation *bob = nullptr;
    Identity bobForAda;
    Identity adaForBob;
    QWidget window;
    // The window owns the host and deletes it. It is declared after the window because its
    // constructor needs it.
    ui::ModalHost *modals = new ui::ModalHost(&window);
    // Becomes null by itself when the page is deleted, inside a test or in TearDown.
    QPointer<PrivateChatScreen> screen;
    std::shared_ptr<PrivateChatController> bobsChat;
    int leaves = 0;
};

TEST_F(PrivateChatScreenTest, ShowsTheStoredHistoryOldestFirstAndNewMessagesAsTheyArrive) {
    // One timestamp per message, so the order is plain.
    bob->sendText(adaForBob, QStringLiteral("first from bob"));
    // The first message must be on the server before the clock moves, or both could get the later
    // time.
    ASSERT_TRUE(waitFor([&] { return storedOnServer() == 1; }));
    clock->advance(1000);
    bob->sendText(adaForBob, QStringLiteral("second from bob"));
    ASSERT_TRUE(waitFor([&] { return storedOnServer() == 2; }));

    openAdasPage(bobForAda);
    ASSERT_TRUE(waitFor([&] { return shownTexts().size() == 2; }));
    EXPECT_EQ(shownTexts(), (QStringList{"first from bob", "second from bob"}));
    // The header shows the nickname in capitals, whatever its own spelling.
    EXPECT_EQ(screen->header()->shownNickname(), bobForAda.nickname.toUpper());

    auto b = openBobsChat();
    clock->advance(1000);
    ASSERT_TRUE(finish(b->sendMessage(QStringLiteral("live from bob"))).handed());
    // The page gets the new message over its live subscription, with no reload.
    ASSERT_TRUE(waitFor([&] { return shownTexts().size() == 3; }));
    EXPECT_EQ(shownTexts().last(), QStringLiteral("live from bob"));
}

TEST_F(PrivateChatScreenTest, ComposerKeysAndButtonsSendThroughTheController) {
    openAdasPage(bobForAda);
    auto b = openBobsChat();
    // Key events go to the field directly, but it gets the focus as it would have when someone
    // types.
    field()->setFocus();

    // Shift+Enter breaks the line and sends nothing.
    QTest::keyClicks(field(), QStringLiteral("two"));
    QTest::keyClick(field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field(), QStringLiteral("lines"));
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("two\nlines"));
    // The controller lists a message as soon as it is sent, so an empty list right after the keys
    // means that no send began.
    EXPECT_TRUE(screen->controller()->messages().isEmpty());

    // Enter sends the text; the field clears once the controller took it.
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return contains(b->messages(), QStringLiteral("two\nlines")); }));
    // Waited for separately: Bob's copy can arrive before Ada's send has finished and cleared the
    // field.
    ASSERT_TRUE(waitFor([&] { return field()->toPlainText().isEmpty(); }));

    // The emoji button opens the panel; a picked emoji lands in the field.
    screen->composer()->emojiButton()->click();
    // The state changes with the click itself, while the panel needs the frames below to reach its
    // place.
    ASSERT_TRUE(screen->composerState()->showEmojiPicker());
    settle(400);
    EXPECT_FALSE(screen->emojiPanel()->isHidden());
    EXPECT_FALSE(screen->profile()->isVisible()) << "the profile gives its room to the emoji panel";
    // The panel rests on the composer, as wide as it, with no band of page between them.
    const QRect panel = screen->emojiPanel()->geometry(), composer = screen->composer()->geometry();
    // QRect's bottom is the last row inside the rectangle, so touching means one more: a panel
    // from 100 with height 200 has its bottom at 299, and the composer starts at 300.
    EXPECT_EQ(panel.bottom() + 1, composer.top());
    EXPECT_EQ(panel.left(), composer.left());
    EXPECT_EQ(panel.width(), composer.width());
    // Stands in for a click on an emoji, so the test does not depend on the panel's layout.
    emit screen->emojiPanel()->emojiSelected(QStringLiteral("😀"));
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("😀"));

    // The send button sends what the field holds.
    clock->advance(1000);
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return contains(b->messages(), QStringLiteral("😀")); }));
    ASSERT_TRUE(waitFor([&] { return field()->toPlainText().isEmpty(); }));
}

TEST_F(PrivateChatScreenTest, SubmittingWhileEditingEditsTheMessageInsteadOfSendingANewOne) {
    openAdasPage(bobForAda);
    auto b = openBobsChat();
    // Sent past the composer, so the field is still empty when editing begins.
    ASSERT_TRUE(finish(screen->controller()->sendMessage(QStringLiteral("helo"))).handed());
    ASSERT_TRUE(waitFor([&] {
        const auto &mine = screen->controller()->messages();
        // Editing starts from the message's id, so the temporary one must have been replaced by
        // then.
        return contains(b->messages(), QStringLiteral("helo")) && !mine.isEmpty() && !mine.first().isTemporary();
    }));

    screen->startEditing(screen->controller()->messages().first());
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("helo"));
    // This id is what makes the next Enter an edit.
    ASSERT_TRUE(screen->editingMessageId().has_value());
    field()->setPlainText(QStringLiteral("hello"));
    QTest::keyClick(field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return contains(b->messages(), QStringLiteral("hello")); }));
    // The size tells the two cases apart: a new message would also have brought the text "hello",
    // but as a second entry.
    EXPECT_EQ(b->messages().size(), 1) << "an edit, not a new message";
    EXPECT_FALSE(screen->editingMessageId().has_value());
    ASSERT_TRUE(waitFor([&] { return field()->toPlainText().isEmpty(); }));
}

// The path is taken by value, so it lives in the coroutine's own frame. A picker lambda that was a
// coroutine itself would read its capture through the lambda object, which may be gone by then.
QCoro::Task<std::optional<QString>> pickedFile(QString path) { co_return path; }

TEST_F(PrivateChatScreenTest, AnImageWithACaptionArrivesAsTheImageThenTheCaptionAsText) {
    QTemporaryDir folder;
    // The folder is removed when the test ends, so the picture must be read while the test body
    // runs.
    const QString path = folder.filePath(QStringLiteral("dunes.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path));

    auto b = openBobsChat();
    PrivateChatScreenPorts withPicker = ports(*ada);
    // Takes the place of the file dialog and answers at once with the picture written above.
    withPicker.pickImage = [path] { return pickedFile(path); };
    screen = new PrivateChatScreen(bobForAda, withPicker);
    screen->setParent(&window);
    screen->setGeometry(window.rect());
    screen->show();
    modals->raise();
    // No wait for a subscription here: Ada only sends in this test, and Bob's queue is already
    // subscribed.
    ASSERT_TRUE(waitFor([&] { return screen->controller()->initialized(); }));

    screen->composer()->attachButton()->click();
    ui::ImagePreviewSheet *sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The sheet opens and loads its image over several frames, so each poll runs one frame
        // before it looks.
        settle(16);
        sheet = top<ui::ImagePreviewSheet>();
        // Sending waits for the decoded image, not just for the sheet to be open.
        return sheet && sheet->isImageLoaded();
    }));
    sheet->captionField()->setPlainText(QStringLiteral("sunset"));
    sheet->send();
    ASSERT_TRUE(waitFor([&] {
        settle(16);
        // One press of send makes two messages, and both must arrive before their order is
        // checked.
        return b->messages().size() == 2;
    }));
    // Newest first: the caption came after the image.
    EXPECT_EQ(b->messages()[0].messageType, QStringLiteral("TEXT"));
    EXPECT_EQ(b->messages()[0].content, QStringLiteral("sunset"));
    EXPECT_EQ(b->messages()[1].messageType, QStringLiteral("IMAGE"));
}

TEST_F(PrivateChatScreenTest, TheComposerKeepsTheTextWhenTheSendFails) {
    // A partner whose account is unknown cannot be encrypted for: nothing is sent.
    Identity unknown = bobForAda;
    // Only the account is removed; the identity keeps its id, so the page still opens.
    unknown.userUuid.reset();
    openAdasPage(unknown);
    field()->setFocus();
    QTest::keyClicks(field(), QStringLiteral("keep me"));
    QTest::keyClick(field(), Qt::Key_Return);
    // The send has to be over before the field is looked at, since the text would be there during
    // the attempt too.
    ASSERT_TRUE(waitFor([&] { return !screen->composerState()->isSending(); }));
    // Gives a late clearing of the field time to happen, so that it would be noticed.
    settle(200);
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("keep me"));
}

TEST_F(PrivateChatScreenTest, AMutualLikePlaysTheCelebrationAndFreezesTheFlame) {
    openAdasPage(bobForAda);
    auto b = openBobsChat();
    ui::ZemiFlameButton *flame = screen->header()->flame();

    QTest::mouseClick(flame, Qt::LeftButton);
    // Ada's like must have reached Bob first; his own then completes the pair, and her page hears
    // of it from the server.
    ASSERT_TRUE(waitFor([&] { return b->likedByPartner(); }));
    // A like from one side plays nothing.
    EXPECT_EQ(screen->celebration(), nullptr);

    b->toggleLike();
    ASSERT_TRUE(waitFor([&] { return screen->celebration() != nullptr; }));
    EXPECT_TRUE(screen->controller()->likedByMe() && screen->controller()->likedByPartner());

    // A mutual like cannot be withdrawn from the flame.
    QTest::mouseClick(flame, Qt::LeftButton);
    // Leaves time for a withdrawn like to take effect before the flag is read again.
    settle(200);
    EXPECT_TRUE(screen->controller()->likedByMe());
}

TEST_F(PrivateChatScreenTest, BlockingFromThePartnerSheetBlocksAndLeaves) {
    openAdasPage(bobForAda);
    screen->showProfileSheet();
    settle();
    // The sheet is fetched only after settling, when its opening has run and its rows can be
    // clicked.
    auto *info = top<ui::PartnerInfoSheet>();
    ASSERT_NE(info, nullptr);
    info->blockRow()->click();
    settle();
    auto *block = top<ui::BlockSheet>();
    ASSERT_NE(block, nullptr);
    block->blockButton()->click();
    // Leaving follows the answer of the block request, so the poll lets both the network and the
    // closing animation go on.
    ASSERT_TRUE(waitFor([&] {
        settle(16);
        return leaves == 1;
    }));
    const backend::Account *account = server->state().account(ada->uuid);
    ASSERT_NE(account, nullptr);
    // The block is recorded under the partner's identity id, not under the account's uuid.
    EXPECT_TRUE(account->blockedIdentityIds.contains(*bobForAda.id));
}

TEST_F(PrivateChatScreenTest, AReportReachesTheServerWithTheTranscript) {
    bob->sendText(adaForBob, QStringLiteral("rude words"));
    ASSERT_TRUE(waitFor([&] { return storedOnServer() == 1; }));
    openAdasPage(bobForAda);
    // The message must be on the page before the sheet opens, because the report's transcript is
    // made from the conversation.
    ASSERT_TRUE(waitFor([&] { return shownTexts().size() == 1; }));

    screen->showReportSheet();
    settle();
    auto *sheet = top<ui::ReportSheet>();
    ASSERT_NE(sheet, nullptr);
    sheet->chooseReason(ReportReason::harassment);
    sheet->detailsField()->setPlainText(QStringLiteral("  keeps insulting  "));
    sheet->submit();
    ASSERT_TRUE(waitFor([&] {
        settle(16);
        return !server->state().reports.isEmpty();
    }));
    const Json report = server->state().reports.first();
    // The report names both the account and the identity: one person can be found by either.
    EXPECT_EQ(report["reported_user_uuid"], bob->uuid.toStdString());
    EXPECT_EQ(report["reported_identity_uuid"], bobForAda.id->toStdString());
    // The spaces typed around the details are trimmed before sending.
    EXPECT_EQ(report["comment"], "keeps insulting");
    // One transcript line is the nickname, a colon and the text. The nickname keeps its spelling
    // here, unlike in the header.
    EXPECT_EQ(report["attached_context"], (bobForAda.nickname + QStringLiteral(": rude words")).toStdString());
}

TEST_F(PrivateChatScreenTest, AReportForAPartnerWithoutAccountSendsNothing) {
    Identity unknown = bobForAda;
    unknown.userUuid.reset();
    openAdasPage(unknown);
    screen->showReportSheet();
    settle();
    auto *sheet = top<ui::ReportSheet>();
    ASSERT_NE(sheet, nullptr);
    sheet->chooseReason(ReportReason::spam);
    sheet->submit();
    // Nothing arrives that could be waited for, so a fixed run of frames gives a wrong report time
    // to show up.
    settle();
    EXPECT_TRUE(server->state().reports.isEmpty());
    // The toast is read after 800 ms on the clock, so it must still be on show by then.
    EXPECT_EQ(screen->helper()->toasts()->current()->message, QStringLiteral("Could not submit report"));
}

TEST_F(PrivateChatScreenTest, BackClearsASelectionFirstAndLeavesOnTheSecondPress) {
    bob->sendText(adaForBob, QStringLiteral("select me"));
    ASSERT_TRUE(waitFor([&] { return storedOnServer() == 1; }));
    openAdasPage(bobForAda);
    ASSERT_TRUE(waitFor([&] { return shownTexts().size() == 1; }));
    // Selection begins through the helper with the message's id, without a long press.
    screen->helper()->startSelection(screen->controller()->messages().first().id);
    ASSERT_TRUE(screen->helper()->isSelecting());

    // The first Escape is used up by the selection and must not also leave the page.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_FALSE(screen->helper()->isSelecting());
    EXPECT_EQ(leaves, 0);
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(leaves, 1);
}

TEST_F(PrivateChatScreenTest, TappingThePhotoCyclesThroughTwoOrMorePhotos) {
    // Two addresses are enough to see the index go 0, 1 and back to 0. Only the index is checked,
    // not a loaded picture.
    Identity withPhotos = bobForAda;
    withPhotos.imageUrls = {QStringLiteral("https://photos.example/1.jpg"),
                            QStringLiteral("https://photos.example/2.jpg")};
    openAdasPage(withPhotos);
    QTest::mouseClick(screen->profile()->photo(), Qt::LeftButton);
    // The first change of photo gets time to finish before the next click.
    settle(400);
    EXPECT_EQ(screen->profile()->imageIndex(), 1);
    QTest::mouseClick(screen->profile()->photo(), Qt::LeftButton);
    settle(400);
    EXPECT_EQ(screen->profile()->imageIndex(), 0) << "wraps around";
}

TEST_F(PrivateChatScreenTest, WithOnePhotoATapOpensThePartnerSheetInstead) {
    Identity onePhoto = bobForAda;
    onePhoto.imageUrls = {QStringLiteral("https://photos.example/1.jpg")};
    openAdasPage(onePhoto);
    QTest::mouseClick(screen->profile()->photo(), Qt::LeftButton);
    settle();
    // With a single photo there is nothing to step to, so the index stays and the tap opens the
    // sheet.
    EXPECT_EQ(screen->profile()->imageIndex(), 0);
    EXPECT_NE(top<ui::PartnerInfoSheet>(), nullptr);
}

// Counts the paint events of the widgets it watches.
class PaintCount final : public QObject {
public:
    // Keyed by the widget's address. Asking for a widget that was never painted gives 0, so the
    // checks need no lookup first.
    std::map<const QObject *, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        // The base class answers false, so the event goes on to the widget and the counting does
        // not stop the painting.
        return QObject::eventFilter(watched, event);
    }
};

// Nobody touches the page: its orbits repaint at their own slow rates (not
// the display's 60 a second), and the text field under the composer's
// turning rim is not repainted with it.
TEST_F(PrivateChatScreenTest, AnIdlePageRepaintsOnlyItsOrbitsAtTheirRates) {
    openAdasPage(bobForAda);
    // The opening animations run out first, so their repaints are not counted as the idle page's.
    settle(1000);
    PaintCount count;
    QWidget *photo = screen->profile()->photo();
    QWidget *send = screen->sendButton();
    // A scrolling text field paints through its viewport, so the filter has to watch that and not
    // the field itself.
    QWidget *text = field()->viewport();
    for (QWidget *w : {photo, send, text})
        w->installEventFilter(&count);
    // 2000 ms are 125 frames of 16 ms, so a widget repainted in each frame would go over all the
    // upper limits below.
    settle(2000);
    // Two seconds at 30 and 15 frames a second, with room for the odd repaint
    // from beside them.
    EXPECT_GE(count.paints[photo], 10);
    // 30 a second make 60 repaints in two seconds, plus ten spare. The lower limit before it shows
    // that the orbit moves at all.
    EXPECT_LE(count.paints[photo], 70);
    // 15 a second make 30, plus ten spare. For the text field below, 4 a second make 8, which
    // leaves 4 for the caret; the rim's 10 a second would add 20 and break its limit of 12.
    EXPECT_LE(count.paints[send], 40);
    // The field repaints with the page's slowly drifting background (4 a
    // second) and its caret, never with the rim's 10 steps a second.
    EXPECT_LE(count.paints[text], 12);
}

TEST_F(PrivateChatScreenTest, ClosingThePageDisposesTheController) {
    openAdasPage(bobForAda);
    // Holds the controller beyond the page's life, so its state can still be asked after the page
    // is gone.
    std::shared_ptr<PrivateChatController> chat = screen->controller();
    EXPECT_FALSE(chat->isDisposed());
    delete screen.data();
    EXPECT_TRUE(chat->isDisposed());
}

} // namespace
} // namespace cv::chat
