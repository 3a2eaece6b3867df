#pragma once
// One conversation of the chat list: the partner's avatar in its orbit, the
// nickname and time, and the last message's preview with its read marks.
// A tap opens the conversation; a horizontal swipe past 80 px (or a fast
// flick) asks for its deletion, and the tile always springs back: the
// dialog decides.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "domain/models/chat_partner.h"
#include "ui/chat/list_screen/chat_list_painters.h"
#include "ui/chat/list_screen/chat_list_preview.h"
#include "ui/kit/swipe_tracker.h"
#include "ui/runtime/painter_view.h"

namespace cv::ui {
class AmbientAnimatedBuilder;
class AnimationController;
class OrbitTrashIcon;
class ZemiImage;
} // namespace cv::ui

namespace cv::chat {

// The page's clocks every tile follows.
struct ChatListAnimations {
    ui::AnimationController *entrance = nullptr;
    ui::AnimationController *pulse = nullptr;
    ui::AnimationController *orbit = nullptr;
};

struct ChatListTileData {
    ChatPartner chat;
    int index = 0;
    std::optional<QString> myIdentityId;
    std::optional<QString> previewText;
};

class ChatListTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 84;
    static constexpr int kCardHeight = 74;
    static constexpr int kAvatarBox = 56;
    // A swipe starts 6 px sideways unless it went as far down; past 80 px or
    // faster than 350 px/s it asks for the deletion.
    static constexpr ui::SwipeRules kSwipe{};

    ChatListTile(ChatListTileData data, ChatListAnimations animations, std::function<void()> onTap,
                 std::function<void()> onDelete, QWidget *parent = nullptr);

    void setData(ChatListTileData data);
    const ChatListTileData &data() const { return _data; }
    QString partnerId() const { return _data.chat.partner.id.value_or(QString()); }
    QColor identityColor() const { return _color; }
    bool mine() const { return isOwnMessage(_data.chat.lastMessage, _data.myIdentityId); }
    bool unread() const { return isUnreadForMe(_data.chat.lastMessage, _data.myIdentityId); }
    TilePreview preview() const { return tilePreview(_data.chat.lastMessage, _data.previewText); }
    // The first line's name and time as shown.
    QString shownNickname() const;
    QString shownTime() const;
    double dragOffset() const { return _swipe.offset(); }
    double entranceProgress() const;
    QRect cardRect() const;

    QSize sizeHint() const override { return {520, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Card;
    void _applyEntrance();
    void _applyOffset();
    void _updateOrbit();

    ChatListTileData _data;
    ChatListAnimations _animations;
    std::function<void()> _onTap;
    std::function<void()> _onDelete;
    QColor _color;
    Card *_card;
    ui::OrbitTrashIcon *_trash;
    ui::PainterView<AvatarOrbitalPainter> *_orbit;
    ui::ZemiImage *_photo;
    ui::AmbientAnimatedBuilder *_pulse;
    ui::SwipeTracker _swipe{kSwipe};
};

} // namespace cv::chat
