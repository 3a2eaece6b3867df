#pragma once
// The blocked users screen: the identities the user blocked, each with an
// "UNBLOCK" button, and the count under the title.

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "ui/blocked/blocked_users_controller.h"
#include "ui/kit/settings_page_frame.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class FadeSwitcher;

class BlockedUserTile : public QWidget {
    Q_OBJECT
public:
    BlockedUserTile(BlockedUser user, QColor accent, const AnimationController *ring, std::function<void()> onUnblock,
                    QWidget *parent = nullptr);
    const BlockedUser &user() const { return _user; }
    QRect unblockRect() const;
    void setBusy(bool busy);
    // Like a tap on "UNBLOCK".
    void clickUnblock();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    BlockedUser _user;
    QColor _accent;
    const AnimationController *_ring;
    std::function<void()> _onUnblock;
    bool _pressed = false;
    bool _busy = false;
};

class BlockedUsersScreen : public QWidget {
    Q_OBJECT
public:
    BlockedUsersScreen(QColor accentColor, BlockedUsersPorts ports, QWidget *parent = nullptr);
    ~BlockedUsersScreen() override;

    BlockedUsersController &controller() const { return *_controller; }
    // "loading", "failed", "empty" or "content".
    QString bodyKey() const;
    QList<BlockedUserTile *> tiles() const;
    // The count under the title; hidden without entries.
    QString badgeText() const;
    bool showsBadge() const;

private:
    void _sync();

    QColor _accent;
    std::shared_ptr<BlockedUsersController> _controller;
    SettingsPageFrame _frame;
    FadeSwitcher *_body = nullptr;
    QWidget *_badge = nullptr;
    QPointer<QVBoxLayout> _tilesColumn;
    QList<QPointer<BlockedUserTile>> _tiles;
    AnimationController _ring{10'000, this};
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
