/*
 * Shows a voice message as a play button, a waveform and two time labels, and plays it through a
 * ChatAudioPlayer. The player comes from the shared playbacks or, without them, belongs to the
 * bubble; its signals update the position and repaint. An encrypted recording is fetched and
 * decrypted into a file as soon as the bubble is built. togglePlay opens that file, or the plain
 * URL, before the first play. Both coroutines can still be waiting when the bubble goes, so they
 * check a lifetime token before touching members again.
 */
#include "ui/chatkit/widgets/voice_message_bubble.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numbers>
#include <random>

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/chatkit/widgets/chat_media_folder.h"
#include "ui/chatkit/widgets/text_block.h"
#include "ui/chatkit/widgets/voice_playbacks.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "util/async.h"
#include "util/private_files.h"

namespace cv::ui {

namespace {
constexpr double kButton = 42;
constexpr double kGap = 8;
constexpr double kWaveHeight = 30;

// FNV-1a over the UTF-16 units: stable across runs and machines.
quint64 stableHash(const QString &text) {
    quint64 hash = 1469598103934665603ULL;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 1099511628211ULL;
    }
    return hash;
}
} // namespace

// The bars are made from the member because the parameter has been moved from by then; this needs
// _url to be declared before _bars.
VoiceMessageBubble::VoiceMessageBubble(QString url, QColor accent, bool encrypted, std::optional<QString> fileKey,
                                       ChatBubbleServices services, QWidget *parent)
    : QWidget(parent), _url(std::move(url)), _accent(accent), _services(std::move(services)),
      _bars(generateBars(_url)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kSize);
    if (_services.voicePlaybacks) {
        _player = _services.voicePlaybacks->attach(_url);
    } else if (_services.newPlayer) {
        _ownPlayer = _services.newPlayer();
        _player = _ownPlayer.get();
    }
    if (_player) {
        connect(_player, &ChatAudioPlayer::stateChanged, this, [this] { update(); });
        connect(_player, &ChatAudioPlayer::positionChanged, this, [this](qint64 ms) {
            _position = ms;
            update();
        });
        // A shared player may already be partway through this recording, so its position is taken
        // over at once rather than at the next signal.
        _position = _player->positionMs();
    }
    connect(&_spin, &AnimationController::valueChanged, this, [this] { update(); });
    // The key is stored before hasFileKey is asked, so a key handed in here can mark the recording
    // as encrypted even when the flag is false.
    if (_services.media && fileKey) _services.media->cacheFileKey(_url, *fileKey);
    _encrypted = encrypted || (_services.media && _services.media->hasFileKey(_url));
    if (_encrypted) startDetached(_decrypt(), QStringLiteral("voice bubble decryption"));
}

VoiceMessageBubble::~VoiceMessageBubble() {
    // Expired first, so a coroutine still waiting stops at its next check instead of using a
    // destroyed bubble.
    _lifetime.expire();
    // A message still playing keeps its player and the copy it reads.
    if (_services.voicePlaybacks) {
        // The path goes along with the detach, and the file is not removed here because the player
        // may still be reading it.
        _services.voicePlaybacks->detach(_url, _decryptedPath);
        return;
    }
    // The player goes before the file it may have open.
    _ownPlayer.reset();
    if (!_decryptedPath.isEmpty()) QFile::remove(_decryptedPath);
}

void VoiceMessageBubble::setAccent(const QColor &accent) {
    if (accent == _accent) return;
    _accent = accent;
    update();
}

QList<double> VoiceMessageBubble::generateBars(const QString &url) {
    // Seeded from the URL, so the same message gets the same waveform each time it is built.
    std::mt19937_64 random(stableHash(url));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QList<double> bars;
    bars.reserve(kBars);
    for (int i = 0; i < kBars; ++i) {
        // A sine arch plus a random part: the first bar has base 0 and ends between 0.12 and 0.45,
        // one in the middle has base 0.55 and ends between 0.55 and 1.
        const double base = std::clamp(std::sin(double(i) / kBars * std::numbers::pi) * 0.55, 0.0, 0.55);
        bars << std::clamp(base + unit(random) * 0.45, 0.12, 1.0);
    }
    return bars;
}

QString VoiceMessageBubble::formatPosition(std::optional<qint64> ms) {
    if (!ms) return QStringLiteral("0:00");
    // Negative positions count as zero and part seconds are dropped: 65400 ms becomes 65 seconds,
    // shown as "1:05".
    const qint64 seconds = std::max<qint64>(0, *ms) / 1000;
    return QStringLiteral("%1:%2").arg((seconds / 60) % 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QCoro::Task<void> VoiceMessageBubble::_decrypt() {
    const LifetimeToken lifetime = _lifetime.token();
    _decrypting = true;
    // A local copy stays valid through the wait even if the bubble is destroyed meanwhile.
    const QString url = _url;
    std::optional<QByteArray> plain;
    if (_services.media) {
        const auto bytes = co_await _services.media->fetch(url, ChatMediaKind::voice);
        if (!lifetime.alive()) co_return;
        if (bytes && _services.media) plain = _services.media->decryptFileBytes(*bytes, url);
    }
    _decrypting = false;
    const QString folder = chatMediaFolder();
    if (!plain || folder.isEmpty()) {
        _failed = true;
        update();
        co_return;
    }
    // A name of its own per bubble: the file is made new, never opened over what is there.
    static quint64 serial = 0;
    // The serial is shared by all bubbles, so two bubbles of the same URL write to separate files
    // and removing one leaves the other.
    const QString path = folder + QStringLiteral("/dec_voice_%1_%2.m4a").arg(stableHash(url)).arg(++serial);
    if (private_files::writeNewFile(path, *plain))
        _decryptedPath = path;
    else
        _failed = true;
    update();
}

QCoro::Task<void> VoiceMessageBubble::togglePlay() {
    const LifetimeToken lifetime = _lifetime.token();
    // While the recording is being opened, further taps are ignored, so it is not opened twice.
    if (!_player || _loading) co_return;
    // Playing from an earlier bubble's copy: it pauses whatever this one's state.
    if (_player->isPlaying()) {
        _player->pause();
        co_return;
    }
    if (_failed) co_return;
    // A tap before the decrypted copy exists does nothing and is not remembered for later.
    if (_encrypted && (_decrypting || _decryptedPath.isEmpty())) co_return;
    // A known duration is taken to mean that the player has the recording open, so pausing and
    // playing again skips the opening.
    if (!_player->durationMs()) {
        if (!_encrypted && !(_services.media && _services.media->allowsUrl(_url))) {
            // A plain recording streams from its address only where partner media may come from.
            _failed = true;
            update();
            co_return;
        }
        _loading = true;
        _spin.repeat();
        update();
        const bool opened = co_await _player->open(_encrypted ? _decryptedPath : _url);
        // Must come before any member is touched, since the bubble may have been destroyed while
        // the player was opening.
        if (!lifetime.alive()) co_return;
        _loading = false;
        _spin.stop();
        if (!opened) {
            _failed = true;
            update();
            co_return;
        }
    }
    _player->play();
    update();
}

double VoiceMessageBubble::progress() const {
    const qint64 duration = _player && _player->durationMs() ? *_player->durationMs() : 0;
    // An unknown or zero duration gives no progress and avoids dividing by zero; otherwise 3000 of
    // 12000 ms gives 0.25.
    if (duration < 1) return 0;
    return std::clamp(double(_position) / double(duration), 0.0, 1.0);
}

QString VoiceMessageBubble::leftLabel() const {
    const bool playing = _player && _player->isPlaying();
    const std::optional<qint64> duration = _player ? _player->durationMs() : std::nullopt;
    // At rest at the start this shows the whole length, for example "0:12"; once playing or moved
    // it shows the position, for example "0:03".
    if (!playing && _position <= 0) return formatPosition(duration.value_or(0));
    return formatPosition(_position);
}

QString VoiceMessageBubble::rightLabel() const {
    const std::optional<qint64> duration = _player ? _player->durationMs() : std::nullopt;
    const bool playing = _player && _player->isPlaying();
    // Empty at rest at the start, where the left label already shows the length.
    if (!duration || *duration < 1 || (!playing && _position < 1)) return {};
    return formatPosition(duration);
}

QRectF VoiceMessageBubble::buttonRect() const { return QRectF(0, (height() - kButton) / 2, kButton, kButton); }

QRectF VoiceMessageBubble::waveformRect() const {
    return QRectF(kButton + kGap, 1, width() - kButton - kGap, kWaveHeight);
}

void VoiceMessageBubble::seekFromTap(double x) {
    // Without a known length a tap cannot be turned into a time. With 12000 ms, a tap in the
    // middle of the waveform seeks to 6000.
    if (!_player || !_player->durationMs() || *_player->durationMs() < 1) return;
    const QRectF wave = waveformRect();
    const double fraction = std::clamp((x - wave.left()) / wave.width(), 0.0, 1.0);
    _player->seek(std::llround(fraction * double(*_player->durationMs())));
}

void VoiceMessageBubble::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    if (buttonRect().contains(at))
        startDetached(togglePlay(), QStringLiteral("voice playback"));
    else if (waveformRect().adjusted(0, 0, 0, 16).contains(at))
        seekFromTap(at.x());
}

const TextBlock &VoiceMessageBubble::_label(TextBlock &cache, const QString &text, const TextStyle &style) const {
    // Called at every paint, so the text is laid out again only when it or its style has changed.
    // Each label needs a cache of its own, or the two would replace each other every time.
    if (cache.lines != QStringList{text} || !(cache.style == style)) cache = layoutText(text, style, 80, false);
    return cache;
}

void VoiceMessageBubble::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterCanvas canvas(painter);
    const QRectF button = buttonRect();
    canvas.drawCircle(button.center(), kButton / 2, Paint::fill(_accent));
    if (_loading) {
        // An arc of 4.2 radians, about two thirds of the circle, which turns once as the spin
        // value goes from 0 to 1.
        canvas.drawCircleArc(button.center(), 9, _spin.value() * 2 * std::numbers::pi, 4.2,
                             Paint::stroke(Qt::white, 2, Qt::RoundCap));
    } else {
        const bool playing = _player && _player->isPlaying();
        const QString glyph = _failed ? chat_icons::error : playing ? chat_icons::pause : chat_icons::play;
        canvas.drawText(button.center(), glyph, Fonts::icons(22), Qt::white);
    }
    // Waveform: bars from the left, the played ones in the accent.
    const QRectF wave = waveformRect();
    const int n = int(_bars.size());
    // The bars share what the 2 pixel gaps leave: 30 bars in 158 pixels would get (158 - 58) / 30,
    // about 3.3 each.
    const double barWidth = std::clamp((wave.width() - (n - 1) * 2.0) / n, 1.5, 4.5);
    const double filledTo = wave.width() * progress();
    for (int i = 0; i < n; ++i) {
        const double x = i * (barWidth + 2);
        const double h = std::clamp(_bars[i] * wave.height(), 3.0, wave.height());
        const QRectF bar(wave.left() + x, wave.top() + (wave.height() - h) / 2, barWidth, h);
        // A bar counts as played once the progress passes its left edge, so at zero progress none
        // is filled.
        canvas.drawRoundedRect(bar, 2, Paint::fill(x < filledTo ? _accent : whiteAt(0.22)));
    }
    const TextBlock &left = _label(_leftText, leftLabel(), TextStyle{Fonts::text(10, QFont::Medium), whiteAt(0.5)});
    const double labelsY = wave.bottom() + 3;
    paintTextBlock(painter, left, QPointF(wave.left(), labelsY));
    const QString right = rightLabel();
    if (!right.isEmpty()) {
        const TextBlock &total = _label(_rightText, right, TextStyle{Fonts::text(10), whiteAt(0.28)});
        paintTextBlock(painter, total, QPointF(wave.right() - total.size.width(), labelsY));
    }
}

} // namespace cv::ui
