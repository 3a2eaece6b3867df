#pragma once
// The body of a voice message: a play button, a decorative waveform derived
// from the URL that fills with the accent as playback advances and seeks on
// a tap, and the elapsed and total time. Plain recordings stream from their
// URL; encrypted ones are downloaded, decrypted and written to the private
// media folder first (and removed with the bubble, or with the conversation's
// player while it still plays them). The player is the conversation's
// (ChatBubbleServices::voicePlaybacks), so playback outlives the bubble.

#include <QWidget>
#include <memory>
#include <optional>

#include "ui/chatkit/widgets/chat_media.h"
#include "ui/chatkit/widgets/text_block.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class VoiceMessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBars = 38;
    static constexpr QSize kSize{230, 46};

    VoiceMessageBubble(QString url, QColor accent, bool encrypted, std::optional<QString> fileKey,
                       ChatBubbleServices services, QWidget *parent = nullptr);
    ~VoiceMessageBubble() override;

    void setAccent(const QColor &accent);
    // 38 heights in [0.12, 1], the same for the same URL.
    static QList<double> generateBars(const QString &url);
    // "m:ss", minutes modulo 60.
    static QString formatPosition(std::optional<qint64> ms);

    bool isFailed() const { return _failed; }
    bool isDecrypting() const { return _decrypting; }
    bool isLoading() const { return _loading; }
    QString decryptedPath() const { return _decryptedPath; }
    QString leftLabel() const;
    // Empty when the total is not shown.
    QString rightLabel() const;
    double progress() const;
    QRectF waveformRect() const;
    QRectF buttonRect() const;

    QCoro::Task<void> togglePlay();
    void seekFromTap(double x);
    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> _decrypt();
    // The label for `text`, laid out again only when the text changed.
    const TextBlock &_label(TextBlock &cache, const QString &text, const TextStyle &style) const;

    QString _url;
    QColor _accent;
    ChatBubbleServices _services;
    // The conversation's, or _ownPlayer without one.
    ChatAudioPlayer *_player = nullptr;
    std::unique_ptr<ChatAudioPlayer> _ownPlayer;
    QList<double> _bars;
    bool _encrypted = false;
    bool _decrypting = false;
    bool _loading = false;
    bool _failed = false;
    QString _decryptedPath;
    qint64 _position = 0;
    mutable TextBlock _leftText;
    mutable TextBlock _rightText;
    AnimationController _spin{1000, this};
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
