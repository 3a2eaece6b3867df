/*
 * Shows a chat partner's state by pulling it from the controller and rebuilding only what changed.
 * The constructor builds the widgets, subscribes to the controller and calls refresh() once; from
 * then on each notification runs refresh() again. That method passes the controller's flags
 * through two pure functions, privateChatStatus and privateChatFlame, and applies their results to
 * the status line and the flame. The last applied status is kept, so the next refresh can tell a
 * new kind, which fades in a new line, from new wording of the same kind.
 */
#include "ui/chat/screen/private_chat_header.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/chat/private_chat_controller.h"
#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/kit/app_back_button.h"
#include "ui/kit/control_widgets.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/hairline.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"
#include "util/format_utils.h"

namespace cv::chat {

namespace {
const QColor kAmber = QColor::fromRgba(0xFFFBBF24);
const QColor kOnline = QColor::fromRgba(0xFF35D07F);
constexpr qint64 kStatusFadeMs = 200;

// The key depends on the kind alone, so two offline lines with different last-seen texts share one
// key.
QString kindKey(PrivateChatStatus::Kind kind) { return QString::number(static_cast<int>(kind)); }
} // namespace

// The first matching state wins, in the order of the checks: a partner who is online and typing
// gives "typing...", and a lost connection hides both. The last-seen time counts only when none of
// the three flags is set.
PrivateChatStatus privateChatStatus(bool reconnecting, bool partnerTyping, bool partnerOnline,
                                    const std::optional<DateTime> &lastSeen) {
    using Kind = PrivateChatStatus::Kind;
    if (reconnecting) return {Kind::reconnecting, QStringLiteral("connection lost")};
    if (partnerTyping) return {Kind::typing, QStringLiteral("typing...")};
    if (partnerOnline) return {Kind::online, QStringLiteral("online")};
    if (lastSeen) return {Kind::offline, FormatUtils::relativeLastSeen(*lastSeen)};
    return {Kind::offline, QStringLiteral("offline")};
}

PrivateChatFlame privateChatFlame(bool likedByMe, bool likedByPartner, const QColor &accent) {
    PrivateChatFlame flame;
    flame.color = likedByMe ? std::optional<QColor>(accent) : std::nullopt;
    flame.level = likedByMe ? (likedByPartner ? 1.0 : 0.5) : 0.0;
    flame.mutual = likedByMe && likedByPartner;
    flame.tappable = !flame.mutual;
    return flame;
}

PrivateChatHeader::PrivateChatHeader(const QString &nickname, QColor accent,
                                     std::shared_ptr<PrivateChatController> controller, std::function<void()> onBack,
                                     QWidget *parent)
    : QWidget(parent), _accent(accent), _controller(std::move(controller)) {
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 16, 8);
    row->setSpacing(12);
    _back = new ui::AppBackButton(std::move(onBack), this);
    row->addWidget(_back, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    _nickname = new ui::StyledText(
        nickname.toUpper(),
        ui::TextStyle{
            .font = ui::Fonts::text(16, QFont::Bold), .color = Qt::white, .letterSpacing = 1.6, .lineHeight = 0},
        this);
    _nickname->setAlignment(Qt::AlignCenter);
    column->addWidget(_nickname);
    _statusSwitcher = new ui::FadeSwitcher(kStatusFadeMs, Qt::AlignCenter, this);
    _statusSwitcher->setFixedHeight(18);
    column->addWidget(_statusSwitcher);
    row->addLayout(column, 1);

    // Starts unlit and without a tap action; refresh() fills in the real state. Without a
    // controller it stays like this.
    _flame = new ui::ZemiFlameButton(std::nullopt, 0, false, nullptr, this);
    row->addWidget(_flame, 0, Qt::AlignVCenter);

    // The callback holds a bare this, so the destructor has to remove the listener. The refresh
    // that follows shows the current state without waiting for a notification, and needs every
    // widget above to exist already.
    if (_controller) _listener = _controller->addListener([this] { refresh(); });
    refresh();
}

PrivateChatHeader::~PrivateChatHeader() {
    // The controller is shared and may outlive this widget. Expiring the lifetime disarms the
    // guarded tap callback, and removing the listener keeps later notifications from reaching a
    // destroyed header.
    _lifetime.expire();
    if (_controller && _listener) _controller->removeListener(_listener);
}

QString PrivateChatHeader::shownNickname() const { return _nickname->text(); }

// Builds a new line without a parent, which the caller must hand on. The label is returned through
// text, so that refresh() can later change its wording in place.
QWidget *PrivateChatHeader::_statusLine(const PrivateChatStatus &status, ui::StyledText **text) const {
    using Kind = PrivateChatStatus::Kind;
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // These defaults are the offline look; the branches below change them for the other kinds.
    QColor colour = ui::whiteAt(0.45);
    QFont font = ui::Fonts::text(12, QFont::Medium);
    if (status.kind == Kind::reconnecting) {
        colour = kAmber;
        auto *icon = new ui::StyledText(
            ui::chat_icons::wifiOff,
            ui::TextStyle{.font = ui::Fonts::icons(13), .color = kAmber, .letterSpacing = 0, .lineHeight = 0}, line);
        row->addWidget(icon);
    } else if (status.kind == Kind::typing) {
        colour = _accent;
        font.setItalic(true);
    } else if (status.kind == Kind::online) {
        colour = kOnline;
    }
    *text = new ui::StyledText(
        status.text, ui::TextStyle{.font = font, .color = colour, .letterSpacing = 0.4, .lineHeight = 0}, line);
    row->addWidget(*text);
    return line;
}

void PrivateChatHeader::refresh() {
    if (!_controller) return;
    const PrivateChatStatus status = privateChatStatus(_controller->isReconnecting(), _controller->isPartnerTyping(),
                                                       _controller->partnerOnline(), _controller->partnerLastSeen());
    // The stored status starts out as offline, so without _hasStatus a first offline result would
    // count as unchanged and no line would be built.
    if (!_hasStatus || status.kind != _status.kind) {
        ui::StyledText *text = nullptr;
        QWidget *line = _statusLine(status, &text);
        _statusText = text;
        _statusSwitcher->setChild(kindKey(status.kind), line);
    } else if (status.text != _status.text && _statusText) {
        // Same kind with new wording, such as a later last-seen text: the label changes without a
        // fade. The pointer is a QPointer and reads null once its label has been deleted.
        _statusText->setText(status.text);
    }
    _status = status;
    _hasStatus = true;

    const PrivateChatFlame flame = privateChatFlame(_controller->likedByMe(), _controller->likedByPartner(), _accent);
    // Stays empty for a mutual like, which leaves the flame with no tap action.
    std::function<void()> onTap;
    if (flame.tappable) {
        // The header shows the state of the last notification; a like that
        // became mutual since then is not withdrawn by this tap.
        onTap = _lifetime.guard([this] {
            if (!(_controller->likedByMe() && _controller->likedByPartner())) _controller->toggleLike();
        });
    }
    _flame->setState(flame.color, flame.level, flame.mutual, std::move(onTap));
}

void PrivateChatHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Half a pixel high along the bottom edge: at height 64 it starts at y 63.5.
    ui::paintHairline(painter, QRectF(0, height() - 0.5, width(), 0.5), ui::whiteAt(0.08));
}

} // namespace cv::chat
