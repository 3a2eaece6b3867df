// A conversation of 500 mixed bubbles (text, tappable links, images, voice,
// replies, reactions) in the private chat's style at 1280 × 720, offscreen:
//   BM_LayoutOnce      laying out all 500 bubbles at the list's width
//   BM_ScrolledFrame   one frame of the scrolled list (the bubbles' layouts
//                      come from their caches; layouts_per_frame counts any
//                      that were computed again, and should read 0)
//   BM_FirstScroll     a freshly opened conversation scrolled from top to
//                      bottom in wheel steps: every bubble is shown for the
//                      first time (its frame and shadow, its text shaped, its
//                      emoji drawn). The shared text layouts and shadows are
//                      dropped before each pass; the first pass of the process
//                      also meets the font engines cold. Target: worst_ms under 16 and p99_ms
//                      at most 8; first_pass_worst_ms is the process's first;
//                      the *_cpu_ms figures count the UI thread's own time.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <ctime>
#include <vector>

#include "ui/chatkit/widgets/bubble_shadow.h"
#include "ui/chatkit/widgets/chat_bubble.h"
#include "ui/chatkit/widgets/rich_bubble_body.h"
#include "ui/chatkit/widgets/text_layout_cache.h"
#include "util/clock.h"

using namespace cv;
using namespace cv::ui;

namespace {

constexpr int kCount = 500;
constexpr QSize kFrame{1280, 720};

class MemoryMedia : public ChatMedia {
public:
    MemoryMedia() {
        picture = QImage(QSize(640, 480), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0x8B, 0x5C, 0xF6));
        painter.fillRect(QRect(0, 300, 640, 180), QColor(0x1A, 0x10, 0x33));
    }
    bool allowsUrl(const QString &) const override { return true; }
    QCoro::Task<std::optional<QByteArray>> fetch(QString, ChatMediaKind) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QImage>> loadImage(QString) override { co_return QImage(picture); }
    std::optional<QImage> cachedImage(const QString &) const override { return picture; }
    void cacheFileKey(const QString &, const QString &) override {}
    bool hasFileKey(const QString &) const override { return false; }
    std::optional<QByteArray> decryptFileBytes(const QByteArray &, const QString &) override { return std::nullopt; }
    QImage picture;
};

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

ChatBubbleInput sample(int i) {
    ChatBubbleInput in;
    ChatMessage &m = in.message;
    m.id = QString::number(1000 + i);
    in.mine = i % 3 != 0;
    m.senderId = in.mine ? QStringLiteral("me") : QStringLiteral("kim");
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
    case 5: {
        m.content = QStringLiteral("replying to that");
        ReplyPreview quote;
        quote.id = QString::number(999 + i);
        quote.senderId = QStringLiteral("kim");
        quote.content = QStringLiteral("the message being answered, long enough to need two lines in the quote box "
                                       "of the bubble");
        in.quote = quote;
        in.quoteLabel = QStringLiteral("Kim");
        break;
    }
    case 6:
        m.content = QStringLiteral("reacted to");
        m.reactions = {MessageReaction{QStringLiteral("🔥"), 3, true},
                       MessageReaction{QStringLiteral("❤️"), 1, false}};
        break;
    default:
        m.messageType = QStringLiteral("IMAGE");
        m.content = QStringLiteral("https://media.example/once%1.jpg").arg(i);
        m.isOneTime = true;
        break;
    }
    return in;
}

struct Conversation {
    QWidget viewport;
    QWidget *list = new QWidget(&viewport);
    QList<ChatBubble *> bubbles;
    QList<int> tops;
    int height = 0;

    Conversation() {
        viewport.resize(kFrame);
        viewport.setAttribute(Qt::WA_OpaquePaintEvent);
        ChatBubbleServices services{.media = std::make_shared<MemoryMedia>(),
                                    .newPlayer = [] { return std::make_unique<IdlePlayer>(); },
                                    .richBody = messageContentBody};
        for (int i = 0; i < kCount; ++i) {
            auto *bubble = new ChatBubble(BubbleStyle::privateChat(), services, {}, list);
            bubble->setInput(sample(i));
            bubbles << bubble;
        }
    }
    // Places every bubble at the list's width (each computes its layout once).
    void layOut() {
        int y = 0;
        tops.clear();
        for (ChatBubble *bubble : bubbles) {
            const int h = bubble->heightForWidth(kFrame.width());
            bubble->setGeometry(0, y, kFrame.width(), h);
            tops << y;
            y += h;
        }
        height = y;
        list->setGeometry(0, 0, kFrame.width(), height);
    }
    int layouts() const {
        int sum = 0;
        for (const ChatBubble *bubble : bubbles)
            sum += bubble->layoutCount();
        return sum;
    }
};

// Scrolls to `offset`; like a lazily built list, only the bubbles in view
// take part in the frame.
void paintFrame(Conversation &c, QImage &target, int offset) {
    c.list->move(0, -offset);
    const auto first = std::upper_bound(c.tops.begin(), c.tops.end(), offset) - c.tops.begin() - 1;
    const auto last = std::lower_bound(c.tops.begin(), c.tops.end(), offset + kFrame.height()) - c.tops.begin();
    for (qsizetype i = 0; i < c.bubbles.size(); ++i)
        c.bubbles[i]->setVisible(i >= first && i < last);
    target.fill(QColor(0x09, 0x09, 0x0F));
    QPainter painter(&target);
    c.viewport.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    const auto at = std::min(values.size() - 1, size_t(share * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qsizetype(at), values.end());
    return values[at];
}

// The UI thread's own time: on a busy machine a frame's wall time also
// holds the time the thread waited for a core.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Registered first, so its first pass is the process's first paint.
void BM_FirstScroll(benchmark::State &state) {
    QImage target(kFrame, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frameMs;
    std::vector<double> frameCpuMs;
    double firstPassWorst = -1;
    for (auto _ : state) {
        state.PauseTiming();
        TextLayoutCache::shared().clear();
        BubbleShadowCache::shared().clear();
        auto conversation = std::make_unique<Conversation>();
        conversation->layOut();
        conversation->viewport.show();
        QApplication::processEvents();
        const int range = conversation->height - kFrame.height();
        double passWorst = 0;
        state.ResumeTiming();
        QElapsedTimer frame;
        for (int offset = 0; offset <= range; offset += 97) {
            const double cpuBefore = threadCpuMs();
            frame.start();
            paintFrame(*conversation, target, offset);
            const double ms = double(frame.nsecsElapsed()) / 1e6;
            frameMs.push_back(ms);
            frameCpuMs.push_back(threadCpuMs() - cpuBefore);
            passWorst = std::max(passWorst, ms);
        }
        state.PauseTiming();
        if (firstPassWorst < 0) firstPassWorst = passWorst;
        conversation.reset();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = frameMs.empty() ? 0 : *std::max_element(frameMs.begin(), frameMs.end());
    state.counters["p99_ms"] = percentile(frameMs, 0.99);
    state.counters["first_pass_worst_ms"] = firstPassWorst;
    state.counters["worst_cpu_ms"] = frameCpuMs.empty() ? 0 : *std::max_element(frameCpuMs.begin(), frameCpuMs.end());
    state.counters["p99_cpu_ms"] = percentile(frameCpuMs, 0.99);
    state.counters["frames"] = double(frameMs.size());
}
BENCHMARK(BM_FirstScroll)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LayoutOnce(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto conversation = std::make_unique<Conversation>();
        state.ResumeTiming();
        conversation->layOut();
        benchmark::DoNotOptimize(conversation->height);
        state.PauseTiming();
        conversation.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LayoutOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrolledFrame(benchmark::State &state) {
    Conversation conversation;
    conversation.layOut();
    conversation.viewport.show();
    QApplication::processEvents();
    QImage target(kFrame, QImage::Format_ARGB32_Premultiplied);
    const int range = conversation.height - kFrame.height();
    // One pass down the list first: the bubbles keep their frame pictures.
    for (int offset = 0; offset < range; offset += kFrame.height())
        paintFrame(conversation, target, offset);
    const int layoutsBefore = conversation.layouts();
    int offset = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        offset = (offset + 97) % range;
        paintFrame(conversation, target, offset);
        ++frames;
    }
    state.counters["layouts_per_frame"] = double(conversation.layouts() - layoutsBefore) / double(frames);
    state.counters["list_height_px"] = conversation.height;
}
BENCHMARK(BM_ScrolledFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
