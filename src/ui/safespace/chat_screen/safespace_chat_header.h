#pragma once
// The top of the Safespace chat: the back control, the partner's name in
// capitals with "online" or "offline" under it, and the partner's photo
// circled by the small orbit; a tap on the photo reports the partner.

#include <QColor>
#include <QWidget>
#include <functional>

#include "ui/runtime/animation_controller.h"
#include "ui/runtime/painter_view.h"
#include "ui/safespace/chat_screen/safespace_chat_painters.h"

namespace cv::ui {
class AppBackButton;
class StyledText;
class ZemiImage;
} // namespace cv::ui

namespace cv::safespace {

// 48 by 48: a 36 by 36 round photo with a thin accent ring inside the orbit.
class SafespaceHeaderAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    static constexpr int kPhoto = 36;
    SafespaceHeaderAvatar(const QString &photoUrl, QColor accent, std::function<void()> onTap,
                          QWidget *parent = nullptr);
    void setOrbitProgress(double progress);
    void setPhotoUrl(const QString &url);
    QString photoUrl() const;
    double orbitProgress() const { return _orbit->params().progress; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ui::ZemiImage *_photo;
    ui::PainterView<SafespaceMiniOrbitalPainter> *_orbit;
    std::function<void()> _onTap;
};

class SafespaceChatHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 68;
    static inline const QColor kOnline = QColor(0x35, 0xD0, 0x7F, 230);

    // `onBack` empty: the back control closes the current page.
    SafespaceChatHeader(const QString &displayName, const QString &photoUrl, bool online, QColor accent,
                        std::function<void()> onReport, std::function<void()> onBack = nullptr,
                        QWidget *parent = nullptr);

    void setOrbit(ui::AnimationController *orbit);
    void setOnline(bool online);
    bool isOnline() const { return _online; }
    QString title() const;
    QString statusText() const;
    SafespaceHeaderAvatar *avatar() const { return _avatar; }
    ui::AppBackButton *backButton() const { return _back; }
    QSize sizeHint() const override { return {480, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::AppBackButton *_back;
    ui::StyledText *_name;
    ui::StyledText *_status;
    SafespaceHeaderAvatar *_avatar;
    bool _online = false;
};

} // namespace cv::safespace
