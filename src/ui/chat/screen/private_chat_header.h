#pragma once
// The private chat's header: back, the partner's nickname with a status line
// (connection lost, typing, presence) and the like flame. It follows the
// chat controller's notifications.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/runtime/safe_controller.h"
#include "ui/runtime/styled_text.h"
#include "util/date_time.h"
#include "util/lifetime_guard.h"

namespace cv::ui {
class AppBackButton;
class FadeSwitcher;
class ZemiFlameButton;
} // namespace cv::ui

namespace cv::chat {

class PrivateChatController;

// What the status line says; the line cross-fades only when the kind changes.
struct PrivateChatStatus {
    enum class Kind { reconnecting, typing, online, offline };
    Kind kind = Kind::offline;
    QString text;
    bool operator==(const PrivateChatStatus &) const = default;
};
PrivateChatStatus privateChatStatus(bool reconnecting, bool partnerTyping, bool partnerOnline,
                                    const std::optional<DateTime> &lastSeen);

// The flame's look and whether it takes taps: a mutual like cannot be withdrawn here.
struct PrivateChatFlame {
    std::optional<QColor> color;
    double level = 0;
    bool mutual = false;
    bool tappable = true;
};
PrivateChatFlame privateChatFlame(bool likedByMe, bool likedByPartner, const QColor &accent);

class PrivateChatHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;

    PrivateChatHeader(const QString &nickname, QColor accent, std::shared_ptr<PrivateChatController> controller,
                      std::function<void()> onBack = nullptr, QWidget *parent = nullptr);
    ~PrivateChatHeader() override;

    const PrivateChatStatus &status() const { return _status; }
    QString shownNickname() const;
    ui::ZemiFlameButton *flame() const { return _flame; }
    ui::AppBackButton *backButton() const { return _back; }
    // Reads the controller again (it also does on every notification).
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_statusLine(const PrivateChatStatus &status, ui::StyledText **text) const;

    QColor _accent;
    std::shared_ptr<PrivateChatController> _controller;
    SafeController::ListenerId _listener = 0;
    ui::AppBackButton *_back;
    ui::StyledText *_nickname;
    ui::FadeSwitcher *_statusSwitcher;
    QPointer<ui::StyledText> _statusText;
    ui::ZemiFlameButton *_flame;
    PrivateChatStatus _status;
    bool _hasStatus = false;
    LifetimeGuard _lifetime;
};

} // namespace cv::chat
