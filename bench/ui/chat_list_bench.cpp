// The shared chat message list at 1280 × 720, offscreen (Release build):
//   BM_ListScrollFrame      one frame while scrolling through 500 loaded
//                           messages of every kind: a scroll step (rows
//                           entering the view are built, rows leaving it
//                           released) and the list painted to an image.
//                           Target: no frame over 16 ms (worst_ms) and
//                           p99_ms at most 8 ms; share_over_8ms is the share
//                           of frames at 8 ms or more, scroll_step_ms the
//                           scroll step's part of a frame. Each run starts
//                           from a new list, so its first pass down pays for
//                           every row built the first time.
//   BM_OpenPrivateChat10k   a private chat whose store holds 10,000 messages
//                           for the partner: from creating the controller to
//                           its first page painted in the list. Target:
//                           < 100 ms. store_load_ms and list_ms split it.
//   BM_StoreLoad10k         the store's part alone: the 10,000 stored
//                           messages read and decoded.
//   BM_OpenStall10k         the UI thread while that chat opens, from creating
//                           the controller until its history is loaded and
//                           saved again: longest_stall_ms is the longest the
//                           event loop went without a turn (the widest gap of
//                           a 1 ms heartbeat), ui_thread_ms the UI thread's CPU
//                           time. Target: no stall over 16 ms. archived:1
//                           is every later open, archived:0 the first one on
//                           a device (every message still to be archived).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <vector>

#include "data/services/api/api_client.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/database_key_source.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "platform/memory_secure_storage.h"
#include "support/crypto_bench_fakes.h"
#include "ui/chat/private_chat_controller.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/widgets/rich_bubble_body.h"

namespace cv {
namespace {

using namespace ui;
using bench::await;

constexpr QSize kFrame{1280, 720};
constexpr int kScrollCount = 500;
constexpr int kStored = 10'000;
// Ties the data together: sample() and StoredConversation write it as the other side's sender,
// rowsOf() tells the sides apart by it, and the stored history is saved and loaded under it.
const QString kPartnerId = QStringLiteral("8e1d2c3b-4a59-4687-9a0b-1c2d3e4f5a6b");
// Shared by every Installation, so a store written by one is opened under the same scope by the
// next.
const QString kScope = QStringLiteral("bench");

// Answers image requests from one picture held in memory, with no download or image decoding, so
// the timings cover building and painting rows. File bytes and keys are reported as absent.
class MemoryMedia : public ChatMedia {
public:
    MemoryMedia() {
        picture = QImage(QSize(640, 480), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0x8B, 0x5C, 0xF6));
        // The second colour covers the lower part, rows 300 to 479 of 480.
        painter.fillRect(QRect(0, 300, 640, 180), QColor(0x1A, 0x10, 0x33));
    }
    bool allowsUrl(const QString &) const override { return true; }
    QCoro::Task<std::optional<QByteArray>> fetch(QString, ChatMediaKind) override { co_return std::nullopt; }
    // Completes without suspending. Copying a QImage shares its pixels, so no image data is
    // duplicated per bubble.
    QCoro::Task<std::optional<QImage>> loadImage(QString) override { co_return QImage(picture); }
    std::optional<QImage> cachedImage(const QString &) const override { return picture; }
    void cacheFileKey(const QString &, const QString &) override {}
    bool hasFileKey(const QString &) const override { return false; }
    std::optional<QByteArray> decryptFileBytes(const QByteArray &, const QString &) override { return std::nullopt; }
    QImage picture;
};

// A player that opens successfully but never plays: the position stays at 0 and the duration is
// unknown, so voice rows can be built without audio output.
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

// Each call makes its own media object, and with it a newly painted picture, so two lists share
// nothing. Players come from a factory, one for each request.
ChatBubbleServices bubbleServices() {
    return {.media = std::make_shared<MemoryMedia>(),
            .newPlayer = [] { return std::make_unique<IdlePlayer>(); },
            .richBody = messageContentBody};
}

// Message i of a mixed conversation: texts short and long, links, images,
// voice, replies and reactions.
ChatBubbleInput sample(int i) {
    // Everything follows from i alone, so runs are comparable. The kind repeats every 8 messages
    // and the side every 3, so the mix repeats every 24. Message 8, for example, is a short text
    // (8 % 8 = 0), mine (8 % 3 = 2) and read (8 % 4 = 0).
    ChatBubbleInput in;
    ChatMessage &m = in.message;
    m.id = QStringLiteral("m%1").arg(i);
    in.mine = i % 3 != 0;
    m.senderId = in.mine ? QStringLiteral("me") : kPartnerId;
    // Messages are one minute apart, rising with i. The LL suffix makes the product 64-bit before
    // it is added to the base.
    m.timestamp = DateTime::fromMs(1'765'990'800'000 + i * 60'000LL, true);
    m.isRead = i % 4 == 0;
    in.accent = QColor(0x8B, 0x5C, 0xF6);
    switch (i % 8) {
    case 0:
        m.content = QStringLiteral("short one %1").arg(i);
        break;
    case 1:
        m.content = QStringLiteral("A longer message that wraps over a few lines of the bubble so the text layout "
                                   "has some real work to do, number %1, with an emoji 🌅 inside.")
                        .arg(i);
        break;
    case 2:
        m.content = QStringLiteral("look at this https://www.example.org/articles/%1?ref=chat").arg(i);
        break;
    case 3:
        m.messageType = QStringLiteral("IMAGE");
        m.content = QStringLiteral("https://media.example/p%1.jpg").arg(i);
        break;
    case 4:
        m.messageType = QStringLiteral("VOICE");
        m.content = QStringLiteral("https://media.example/v%1.m4a").arg(i);
        break;
    // The braces limit the scope of `quote`; without them the later case labels would jump over
    // its initialization, which C++ rejects.
    case 5: {
        m.content = QStringLiteral("replying to that");
        ReplyPreview quote;
        // Never negative, since the smallest i that gets here is 5. Message i - 1 is always a
        // voice message; the quoted text below is fixed and not taken from it.
        quote.id = QStringLiteral("m%1").arg(i - 1);
        quote.senderId = kPartnerId;
        quote.content = QStringLiteral("the message being answered, long enough to need two lines in the quote box "
                                       "of the bubble");
        // The quote is set on the bubble input, not on the message, so code that keeps only
        // `.message`, as StoredConversation does, stores this one without a quote.
        in.quote = quote;
        in.quoteLabel = QStringLiteral("Kim");
        break;
    }
    case 6:
        m.content = QStringLiteral("reacted to");
        m.reactions = {MessageReaction{QStringLiteral("🔥"), 3, true},
                       MessageReaction{QStringLiteral("❤️"), 1, false}};
        break;
    // Reached only for i % 8 == 7: an image marked as one-time.
    default:
        m.messageType = QStringLiteral("IMAGE");
        m.content = QStringLiteral("https://media.example/once%1.jpg").arg(i);
        m.isOneTime = true;
        break;
    }
    return in;
}

ChatRules noRules() { return {}; }

// Runs the event loop until the task ends.
void runToEnd(QCoro::Task<void> &&task) {
    QEventLoop loop;
    bool done = false;
    // The lambda captures nothing and takes its state as parameters, which are kept in the
    // coroutine frame across suspensions. The pointers stay valid because runToEnd() does not
    // return before the flag is set.
    auto body = [](QCoro::Task<void> inner, QEventLoop *l, bool *finished) -> QCoro::Task<void> {
        co_await inner;
        *finished = true;
        l->quit();
    };
    // The coroutine starts running inside this call and may finish before it returns.
    body(std::move(task), &loop, &done);
    // If the task finished at once, quit() was called on a loop that was not yet running and had
    // no effect, so entering the loop now would wait forever. The flag prevents that.
    if (!done) loop.exec();
}

// Draws only the child widgets, without the window's own background, so the fill supplies the
// backdrop. It also clears the previous frame, as the callers reuse one image.
void paintList(QWidget &window, QImage &target) {
    target.fill(QColor(0x09, 0x09, 0x0F));
    QPainter painter(&target);
    window.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

// Takes the samples by value because nth_element reorders them. The index is the share of the
// count rounded down and capped at the last element: 250 samples at 0.99 give 247.5, so index 247,
// the 248th smallest. No samples give 0.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    const auto at = std::min(values.size() - 1, size_t(share * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qsizetype(at), values.end());
    return values[at];
}

void BM_ListScrollFrame(benchmark::State &state) {
    QWidget window;
    window.resize(kFrame);
    window.setAttribute(Qt::WA_OpaquePaintEvent);
    auto *helper = new ChatScreenHelper({.style = BubbleStyle::privateChat(),
                                         .services = bubbleServices(),
                                         .accent = QColor(0x8B, 0x5C, 0xF6),
                                         .rules = noRules(),
                                         .toastOnSingleCopy = true,
                                         .onSelectionChanged = {}},
                                        &window);
    // The list gets its full size before the window is shown and the rows are set, so the first
    // layout already works with the final viewport.
    helper->list()->setGeometry(QRect(QPoint(), kFrame));
    window.show();
    QList<ChatListRow> rows;
    // Rows are appended oldest first, the order rowsOf() also produces.
    for (int i = 0; i < kScrollCount; ++i)
        rows.append(helper->messageRow(sample(i)));
    helper->setRows(rows);
    // Delivers the pending show and layout events here, so that they are not charged to the first
    // measured frame.
    QApplication::processEvents();
    ChatMessageList *list = helper->list();
    QImage target(kFrame, QImage::Format_ARGB32_Premultiplied);

    // Up and down the whole conversation in wheel-sized steps.
    int step = -97;
    double worstMs = 0;
    std::vector<double> frameMs;
    qint64 frames = 0;
    int maxBuilt = 0;
    qint64 scrollNs = 0;
    qint64 slowFrames = 0;
    QElapsedTimer frame;
    for (auto _ : state) {
        frame.start();
        // Turns round only when the step points at the end already reached. At offset 0 a step of
        // -97 becomes +97; testing the offset alone would flip it back on the next frame if the
        // list were still there.
        if ((step < 0 && list->scrollOffset() == 0) || (step > 0 && list->isAtBottom())) step = -step;
        list->scrollBy(step);
        // Read before painting, and the timer is not restarted, so the frame time below contains
        // both the scroll step and the painting.
        scrollNs += frame.nsecsElapsed();
        paintList(window, target);
        // Taken before the released rows are deleted: the frame counters leave that deletion out,
        // while the benchmark's own time per iteration includes it.
        const double ms = double(frame.nsecsElapsed()) / 1e6;
        frameMs.push_back(ms);
        worstMs = std::max(worstMs, ms);
        if (ms >= 8.0) ++slowFrames;
        // Keeps the peak number of rows built at one time, which shows whether the list stays
        // limited to rows near the view.
        maxBuilt = std::max(maxBuilt, int(list->builtKeys().size()));
        ++frames;
        // Released rows go away as they would between frames.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["p99_ms"] = percentile(frameMs, 0.99);
    // The divisor is at least 1, so a run without frames gives 0 and not a division by zero. With
    // 600 frames, 3 slow ones give 0.005.
    state.counters["share_over_8ms"] = double(slowFrames) / double(std::max<qint64>(1, frames));
    state.counters["scroll_step_ms"] = double(scrollNs) / 1e6 / double(std::max<qint64>(1, frames));
    state.counters["max_row_widgets"] = maxBuilt;
    state.counters["list_height_px"] = list->contentHeight();
    state.counters["rows_built_total"] = list->createdCount();
}
// The library may call the function several times with growing iteration counts until a run lasts
// three seconds; each call builds a new list and starts its counters from zero.
BENCHMARK(BM_ListScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Returns the same key to every Installation, so data written by StoredConversation can be read by
// the installations opened later on its folder.
class FixedKey : public DatabaseKeySource {
public:
    QCoro::Task<QByteArray> databaseKey() override { co_return QByteArray(32, 'k'); }
};

// Offers the live service neither a token nor an expiry time, in keeping with an installation that
// has no session.
class NoTokens : public LiveTokenSource {
public:
    QCoro::Task<std::optional<QString>> ensureValidToken() override { co_return std::nullopt; }
    std::optional<qint64> timeUntilExpiryMs(const QString &) override { return std::nullopt; }
};

class FixedDevice : public LiveDeviceIdSource {
public:
    QCoro::Task<QString> ensureDeviceId() override { co_return QStringLiteral("bench-device"); }
};

class NoNavigator : public LiveNavigator {
public:
    void replaceStack(const QString &) override {}
};

// One installation over the stored conversations in `folder`: no server (every
// request fails at once without a session), the real store and chat history.
struct Installation {
    // `archivedIds`: the messages this device has already handed to the archive.
    explicit Installation(const QString &folder, const QStringList &archivedIds = {}) {
        // The scope and secure storage are ready here because their default member initializers
        // run before the constructor body.
        auto storage = std::make_shared<ScopedSecureStorage>(scope, secure);
        services.device = std::make_shared<DeviceIdentity>(storage);
        auto api = std::make_shared<ApiClient>(std::make_shared<bench::NoSession>(), ApiClientHooks{});
        services.encryption =
            std::make_shared<EncryptionService>(api, storage, services.device, std::make_shared<bench::NoBackup>());
        // Preferences live in memory and start empty for each Installation, so one iteration's
        // archive progress never reaches the next; only the message folder is shared.
        auto prefs = std::make_shared<ScopedPrefs>(scope, PreferencesStore::inMemory());
        if (!archivedIds.isEmpty()) {
            Json ids = Json::array();
            for (const QString &id : archivedIds)
                ids.push_back(id);
            // A constructor cannot co_await, so the write is run to its end here. It comes before
            // the chat list service is built on the same preferences, so that service finds the
            // ids from the start.
            runToEnd(prefs->setString(QString::fromLatin1(ChatListService::kArchivedIdsKey),
                                      QString::fromUtf8(dumpJson(ids))));
        }
        auto keys = std::make_shared<FixedKey>();
        // The folder is captured by value, since the store keeps the callback after the
        // constructor's argument may be gone.
        store = std::make_shared<MessageStore>(keys, scope, [folder] { return std::optional<QString>(folder); });
        services.chats =
            std::make_shared<ChatListService>(api, prefs, store, std::make_shared<ArchiveService>(api, keys, prefs));
        services.identity = std::make_shared<IdentityService>(api, prefs);
        services.live = std::make_shared<WebSocketService>(
            std::make_shared<NoTokens>(), std::make_shared<FixedDevice>(), std::make_shared<NoNavigator>());
    }

    std::shared_ptr<platform::MemorySecureStorage> secure = std::make_shared<platform::MemorySecureStorage>();
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>(kScope);
    // Kept beside the services so that StoredConversation can write to the store directly, without
    // going through the chat list service.
    std::shared_ptr<MessageStore> store;
    chat::ChatServices services;
};

// Pads i with zeros to 12 decimal digits, so 42 ends in 000000000042. The ids have the shape of a
// UUID and stay distinct for each i used here.
QString storedId(int i) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

// A folder whose store holds 10,000 messages with the partner.
struct StoredConversation {
    // Deletes the directory when destroyed, so this object has to outlive every Installation that
    // reads from it.
    QTemporaryDir folder;
    QStringList ids;
    StoredConversation() {
        // Needed only for writing: it goes away with the constructor, and the messages remain in
        // the folder.
        Installation writer(folder.path());
        std::vector<Json> messages;
        messages.reserve(kStored);
        // Newest first, as the chat keeps them.
        for (int i = kStored - 1; i >= 0; --i) {
            ChatMessage m = sample(i).message;
            // Replaces the short id from sample(). The same id goes into `ids`, so BM_OpenStall10k
            // can mark exactly these messages as archived.
            m.id = storedId(i);
            ids.append(m.id);
            m.senderId = i % 3 != 0 ? QStringLiteral("me") : kPartnerId;
            // sample() sets no recipient, so the opposite side is filled in here, by the same i %
            // 3 rule as the sender.
            m.recipientId = i % 3 != 0 ? kPartnerId : QStringLiteral("me");
            messages.push_back(m.toJson());
        }
        // Waits for the save to finish, because the writer is destroyed right afterwards and the
        // benchmarks expect the full history on disk.
        runToEnd(writer.store->save(ChatListService::conversationKey(kPartnerId), std::move(messages)));
    }
};

const StoredConversation &stored() {
    // Built once, on first use, and shared by the three 10k benchmarks. It cannot be a
    // namespace-level object: saving runs a QEventLoop, which needs the QApplication created in
    // main(). The callers fetch it before their timed loops.
    static const StoredConversation instance;
    return instance;
}

QList<ChatListRow> rowsOf(const ChatScreenHelper &helper, const QList<ChatMessage> &newestFirst) {
    QList<ChatListRow> rows;
    rows.reserve(newestFirst.size());
    // The controller's list is newest first and the widget's rows are oldest first, so the
    // messages are walked backwards.
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
        // The side is derived from the sender: whoever is not the partner counts as me.
        const bool mine = it->senderId != kPartnerId;
        rows.append(helper.messageRow({.message = *it,
                                       .mine = mine,
                                       .accent = QColor(0x22, 0xD3, 0xEE),
                                       .quote = it->replyTo,
                                       .quoteLabel = {},
                                       .selected = false}));
    }
    return rows;
}

void BM_OpenPrivateChat10k(benchmark::State &state) {
    const StoredConversation &conversation = stored();
    Identity partner;
    partner.id = kPartnerId;
    partner.nickname = QStringLiteral("Kim");
    QImage target(kFrame, QImage::Format_ARGB32_Premultiplied);
    double listMs = 0;
    double firstNotifyMs = 0;
    qint64 shownRows = 0;
    for (auto _ : state) {
        // Creating the installation and the window is kept out of the measured time; only the
        // opening of the chat is timed.
        state.PauseTiming();
        auto installation = std::make_unique<Installation>(conversation.folder.path());
        auto window = std::make_unique<QWidget>();
        window->resize(kFrame);
        state.ResumeTiming();

        QElapsedTimer open;
        open.start();
        auto *helper = new ChatScreenHelper({.style = BubbleStyle::privateChat(),
                                             .services = bubbleServices(),
                                             .accent = QColor(0x22, 0xD3, 0xEE),
                                             .rules = noRules(),
                                             .toastOnSingleCopy = true,
                                             .onSelectionChanged = {}},
                                            window.get());
        helper->list()->setGeometry(QRect(QPoint(), kFrame));
        window->show();
        chat::PrivateChatServices services;
        services.chat = installation->services;
        auto chat = chat::PrivateChatController::create(std::move(services), partner);
        QEventLoop loop;
        bool shown = false;
        chat->addListener([&] {
            // Later notifications are ignored, so each iteration adds one first page to the sums.
            if (shown) return;
            const QList<ChatMessage> visible = chat->visibleMessages();
            // The controller may notify before any message is visible; such a call does not count
            // as the first page.
            if (visible.isEmpty()) return;
            shown = true;
            // Taken before the rows are built, so until_first_page_ms and list_ms do not overlap.
            firstNotifyMs += double(open.nsecsElapsed()) / 1e6;
            QElapsedTimer list;
            list.start();
            helper->setRows(rowsOf(*helper, visible));
            paintList(*window, target);
            listMs += double(list.nsecsElapsed()) / 1e6;
            shownRows += helper->list()->rows().size();
            loop.quit();
        });
        // The listener may already have run, and its quit() would then have had no effect; the
        // check avoids waiting for a second page.
        if (!shown) loop.exec();

        state.PauseTiming();
        // Teardown runs from user to used: first the controller, whose listener refers to locals
        // of this iteration, then the window, then deletions still queued, and last the
        // installation. No event loop runs between iterations, so the queued deletions have to be
        // delivered by hand.
        chat->dispose();
        chat.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        installation.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["until_first_page_ms"] = firstNotifyMs / n;
    state.counters["list_ms"] = listMs / n;
    state.counters["rows_shown"] = double(shownRows) / n;
}
// The count is fixed, so the counters are means over 20 openings, each with a new installation.
BENCHMARK(BM_OpenPrivateChat10k)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StoreLoad10k(benchmark::State &state) {
    const StoredConversation &conversation = stored();
    for (auto _ : state) {
        state.PauseTiming();
        // A new installation for each iteration makes every load start from the files and not from
        // messages an earlier store object may hold.
        auto installation = std::make_unique<Installation>(conversation.folder.path());
        state.ResumeTiming();
        const auto loaded = await(installation->services.chats->loadPersistedHistory(kPartnerId));
        // A missing or partial history would look like a fast load, so anything but 10,000
        // messages is reported as an error.
        if (!loaded || loaded->size() != kStored) state.SkipWithError("the stored conversation was not read");
        state.PauseTiming();
        installation.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreLoad10k)->Unit(benchmark::kMillisecond)->Iterations(20);

// Counts only the calling thread, and only while it runs: waiting in the event loop and work on
// other threads add nothing. 2 s and 500,000,000 ns give 2500 ms.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// state.range(0): 1 when the device archived the messages before (every
// open but the first), 0 when it has yet to (the first open on a device).
void BM_OpenStall10k(benchmark::State &state) {
    const StoredConversation &conversation = stored();
    // With the ids the installation starts as if all messages had been archived; with an empty
    // list nothing is written and all are still to do.
    const QStringList archived = state.range(0) != 0 ? conversation.ids : QStringList();
    Identity partner;
    partner.id = kPartnerId;
    partner.nickname = QStringLiteral("Kim");
    constexpr qint64 kSettleMs = 100; // after the load, for the save it queues
    double worstStall = 0;
    double stallSum = 0;
    double cpuSum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto installation = std::make_unique<Installation>(conversation.folder.path(), archived);
        state.ResumeTiming();

        const double cpuBefore = threadCpuMs();
        chat::PrivateChatServices services;
        services.chat = installation->services;
        auto chat = chat::PrivateChatController::create(std::move(services), partner);
        QEventLoop loop;
        QElapsedTimer sinceTick;
        // Stays invalid until the history is loaded, so it serves both as the "loaded" flag and as
        // the clock for the settling time.
        QElapsedTimer sinceLoaded;
        double stall = 0;
        QTimer heartbeat;
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            // The gap since the previous tick is how long the loop was kept from this timer. Ticks
            // at 1, 2 and 20 ms give gaps of 1 and 18, so the stall is 18 ms; an idle loop still
            // shows about 1 ms.
            stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.start();
            // Starts once, at the first tick that finds the controller initialized; restarting it
            // on later ticks would keep the settling time from ever running out.
            if (chat->initialized() && !sinceLoaded.isValid()) sinceLoaded.start();
            if (sinceLoaded.isValid() && sinceLoaded.elapsed() >= kSettleMs) loop.quit();
        });
        // The first gap counts from here, before the loop handles anything that create() has
        // queued.
        sinceTick.start();
        heartbeat.start();
        loop.exec();
        heartbeat.stop();
        // Covers creating the controller, the loading and the settling time, including the small
        // cost of the heartbeat itself.
        cpuSum += threadCpuMs() - cpuBefore;
        stallSum += stall;
        // The worst stall is kept over all iterations, while the sum gives the mean of each
        // iteration's longest: 10, 12 and 20 ms report 20 and 14.
        worstStall = std::max(worstStall, stall);

        state.PauseTiming();
        chat->dispose();
        chat.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        installation.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["longest_stall_ms"] = worstStall;
    state.counters["mean_longest_stall_ms"] = stallSum / n;
    state.counters["ui_thread_ms"] = cpuSum / n;
}
BENCHMARK(BM_OpenStall10k)->Unit(benchmark::kMillisecond)->Iterations(10)->ArgName("archived")->Arg(1)->Arg(0);

} // namespace
} // namespace cv

int main(int argc, char **argv) {
    // Set before QApplication is constructed, which is when Qt picks its platform plugin. A value
    // already in the environment wins, so the benchmarks can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Comes before the benchmark library reads the arguments: Qt removes its own options, the
    // library then takes its flags, and whatever is left makes the program exit with 1.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Runs on the main thread without app.exec(); benchmarks that need events turn the loop
    // themselves.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
