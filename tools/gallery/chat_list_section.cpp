// The shared message list and its screen helper: every row kind in one
// conversation, a jump's highlight, a selection in progress, the toast and
// the delete question.

#include <QPainter>
#include <QResizeEvent>

#include "gallery.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/screen/chat_texts.h"
#include "ui/chatkit/widgets/message_selection_header.h"
#include "ui/chatkit/widgets/rich_bubble_body.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/geometry.h"

using namespace cv;
using namespace cv::ui;
using namespace cv::gallery;

namespace {

const QColor kAccent = argb(0xFF22D3EE);

// Gives the same picture for any URL and has no file bytes or keys, so image rows are filled while
// a voice row finds nothing to fetch.
class ListMedia : public ChatMedia {
public:
    ListMedia() {
        QImage image(QSize(640, 480), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 480);
        sky.setColorAt(0, argb(0xFF0F2A4A));
        sky.setColorAt(0.7, argb(0xFF22D3EE));
        sky.setColorAt(1, argb(0xFF0B1320));
        painter.fillRect(image.rect(), sky);
        // Painted over the gradient as a dark strip across the lowest quarter, from 360 to 480.
        painter.fillRect(QRect(0, 360, 640, 120), argb(0xFF0B1320));
        _picture = image;
    }
    bool allowsUrl(const QString &) const override { return true; }
    QCoro::Task<std::optional<QByteArray>> fetch(QString, ChatMediaKind) override { co_return std::nullopt; }
    // Returns an explicit copy, since a co_return that names the member could move the picture out
    // and leave nothing for the next bubble.
    QCoro::Task<std::optional<QImage>> loadImage(QString) override { co_return QImage(_picture); }
    // Answers at once, so a bubble that asks the cache first need not wait for loadImage.
    std::optional<QImage> cachedImage(const QString &) const override { return _picture; }
    void cacheFileKey(const QString &, const QString &) override {}
    bool hasFileKey(const QString &) const override { return false; }
    std::optional<QByteArray> decryptFileBytes(const QByteArray &, const QString &) override { return std::nullopt; }

private:
    QImage _picture;
};

// Opens without error but never plays or moves, which keeps the voice row at rest. The unnamed
// namespace keeps this class apart from others with the same name in the gallery.
class IdlePlayer : public ChatAudioPlayer {
public:
    QCoro::Task<bool> open(QString) override { co_return true; }
    void play() override {}
    void pause() override {}
    void seek(qint64) override {}
    bool isPlaying() const override { return false; }
    qint64 positionMs() const override { return 0; }
    std::optional<qint64> durationMs() const override { return std::nullopt; }
};

// The sender is "me" or "kim" and the recipient is the other one. ListPage tells own messages from
// received ones by comparing senderId with "me", so these ids must stay in step with it.
ChatMessage message(const QString &id, const QString &content, bool mine, int minute,
                    const QString &type = QStringLiteral("TEXT")) {
    ChatMessage m;
    m.id = id;
    m.senderId = mine ? QStringLiteral("me") : QStringLiteral("kim");
    m.recipientId = mine ? QStringLiteral("kim") : QStringLiteral("me");
    m.content = content;
    m.messageType = type;
    m.isRead = true;
    m.timestamp = DateTime::fromMs(1'765'990'800'000 + minute * 60'000LL, true);
    return m;
}

// A chat page as the three screens lay it out: a header (or the selection
// header), the conversation and the toast along its bottom.
class ListPage : public QWidget {
public:
    ListPage() : _background(new AtmosphereBackground(kAccent, false, 0.55, this)) {
        // Editing and deleting for everyone are allowed only for own messages. The actions that
        // are set do nothing, and the other entries are left empty. Designated initialisers must
        // follow the order in which ChatRules declares its members, so a new rule has to go in its
        // declared place.
        ChatRules rules{
            .canEdit = [](const ChatMessage &m) { return m.senderId == QStringLiteral("me"); },
            .canDeleteForEveryone = [](const ChatMessage &m) { return m.senderId == QStringLiteral("me"); },
            .canReply = {},
            .canReact = {},
            .canRetry = {},
            .react = [](const ChatMessage &, const QString &) {},
            .reply = [](const ChatMessage &) {},
            .edit = [](const ChatMessage &) {},
            .deleteForMe = {},
            .deleteForEveryone = {},
            .oneTimeViewed = {},
            .retry = {},
            .isLoaded = {},
            .canLoadMore = {},
            .loadMore = {},
            .report = {},
        };
        ChatBubbleServices services{.media = std::make_shared<ListMedia>(),
                                    .newPlayer = [] { return std::make_unique<IdlePlayer>(); },
                                    .richBody = messageContentBody,
                                    .voicePlaybacks = nullptr};
        helper = new ChatScreenHelper({.style = BubbleStyle::privateChat(),
                                       .services = services,
                                       .accent = kAccent,
                                       .rules = std::move(rules),
                                       .toastOnSingleCopy = true,
                                       .onSelectionChanged = {}},
                                      this);
        // Must come after helper is assigned, because rows() builds its message rows through that
        // pointer.
        helper->setRows(rows());
    }

    QList<ChatListRow> rows() const {
        QList<ChatListRow> out;
        // Works out mine from the senderId, so a row's side can't disagree with its message. The
        // quote label is fixed, as the one quote below is from "kim".
        const auto add = [&](const ChatMessage &m, std::optional<ReplyPreview> quote = std::nullopt) {
            ChatBubbleInput input{.message = m,
                                  .mine = m.senderId == QStringLiteral("me"),
                                  .accent = kAccent,
                                  .quote = quote,
                                  .quoteLabel = quote ? QStringLiteral("Kim") : QString(),
                                  .selected = false};
            out.append(helper->messageRow(input));
        };
        add(message("r1", "so what brought you to the roulette tonight?", false, 1));
        add(message("r2", "honestly? couldn't sleep and wanted someone new to talk to 😄", true, 2));
        add(message("r3", "https://media.example/harbour.jpg", false, 3, "IMAGE"));
        ChatMessage gone = message("r4", "", false, 4);
        gone.deletedForAll = true;
        add(gone);
        // Parts the messages of the roulette (ids r1 to r4) from those after the match (s1 to s4).
        // "matched" is the divider's own key and must differ from the message ids.
        out.append(ChatListRow::divider(QStringLiteral("matched"), chat_texts::youMatched()));
        ChatMessage liked =
            message("s1", "we matched!! this is the harbour from earlier, I go there every evening", false, 10);
        liked.reactions = {MessageReaction{QStringLiteral("❤️"), 1, true}};
        add(liked);
        // Takes over the id and text of "s1", so the quote in "s2" points to a row that is really
        // in this list.
        ReplyPreview quote;
        quote.id = QStringLiteral("s1");
        quote.senderId = QStringLiteral("kim");
        quote.content = liked.content;
        add(message("s2", "I know that place! the bridge lights are the best part", true, 11), quote);
        add(message("s3", "https://media.example/voice.m4a", true, 12, "VOICE"));
        add(message("s4", "let's meet there on Saturday?", false, 13));
        out.append(ChatListRow::typing());
        return out;
    }

    // Public because the section below drives scrolling, selection and the toast through it. It
    // has no value until the constructor's body sets it.
    ChatScreenHelper *helper;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        _background->setGeometry(rect());
        const int columnWidth = 640;
        // Centres a fixed column: a page 1000 wide gives (1000 - 640) / 2 = 180 on the left. On a
        // page narrower than 640 the result is negative and the column is cut off at both sides.
        const int left = (width() - columnWidth) / 2;
        helper->selectionHeader()->setGeometry(left, 0, columnWidth, 57);
        // Starts at 64, just below the 57 high selection header, and stays there whether or not a
        // selection is active, so the rows don't jump.
        helper->list()->setGeometry(left, 64, columnWidth, height() - 64);
        // The toast's height depends on its width, so it is asked for at the column's width and
        // then measured up from the bottom edge.
        const int toastHeight = helper->toast()->heightForWidth(columnWidth);
        helper->toast()->setGeometry(left, height() - toastHeight, columnWidth, toastHeight);
        // The toast lies over the end of the list, so it has to be on top to be seen.
        helper->toast()->raise();
    }

private:
    AtmosphereBackground *_background;
};

} // namespace

CV_GALLERY_SECTION(message_list) {
    {
        auto *page = new ListPage();
        page->resize(kScreenSize);
        // "r2" is the id of the second message in rows(). The ids used in this section have to
        // change together with those there.
        page->helper->list()->scrollToKey(QStringLiteral("r2"), true);
        shootScreen(page, QStringLiteral("message_list_mixed_highlight"), 700);
    }
    {
        auto *page = new ListPage();
        page->resize(kScreenSize);
        // Starts with one message and then adds two more. The three are mixed, "s1" received and
        // the other two own, so the rule for deleting for everyone allows only part of the
        // selection.
        page->helper->startSelection(QStringLiteral("s1"));
        page->helper->toggleSelection(QStringLiteral("s2"));
        page->helper->toggleSelection(QStringLiteral("s3"));
        shootScreen(page, QStringLiteral("message_list_selection"));
    }
    {
        auto *page = new ListPage();
        page->resize(kScreenSize);
        // Asks for the toast directly; no message is selected or copied first.
        page->helper->showCopiedToast();
        shootScreen(page, QStringLiteral("message_list_copied_toast"));
    }
    // The two dialogs differ only in the second argument: true for the full question, false for
    // the one that offers deletion for me only. The callbacks ignore the choice.
    shoot(buildDeleteMessageDialog(kAccent, true, [](DeleteChoice) {}), QSize(480, 320),
          QStringLiteral("message_list_delete_dialog"));
    shoot(buildDeleteMessageDialog(kAccent, false, [](DeleteChoice) {}), QSize(480, 320),
          QStringLiteral("message_list_delete_dialog_for_me_only"));
}
