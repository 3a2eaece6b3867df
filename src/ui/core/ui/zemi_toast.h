#pragma once
// The in-screen toast: a dark card with a coloured icon disc that slides up
// from the bottom edge. The hosting screen owns a ToastController (the
// current message and its timer); ZemiToast only shows and animates.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/runtime/animated_switcher.h"
#include "util/clock.h"

namespace cv::ui {

enum class ZemiToastType { success, error };

struct ZemiToastData {
    ZemiToastData(QString message, ZemiToastType type = ZemiToastType::success,
                  std::optional<QColor> colour = std::nullopt, std::optional<QString> icon = std::nullopt,
                  std::optional<QString> badgeText = std::nullopt, std::function<void()> onTap = nullptr);

    QString message;
    ZemiToastType type;
    std::optional<QColor> colour;
    std::optional<QString> icon;
    std::optional<QString> badgeText;
    std::function<void()> onTap;
    // New for every record, so the same message twice still animates in.
    std::uint64_t key;

    QColor accent() const;
    QString iconGlyph() const;
};

// The card of one toast.
class ZemiToastCard : public QWidget {
    Q_OBJECT
public:
    ZemiToastCard(const ZemiToastData &data, std::function<void()> dismiss, QWidget *parent = nullptr);
    QColor accent() const { return _accent; }
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    // Like a click on the card.
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ZemiToastData _data;
    std::function<void()> _tapAction;
    QColor _accent;
    int _margin;
};

class ZemiToast : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSwitchMs = 320;
    explicit ZemiToast(QMargins padding = QMargins(20, 0, 20, 24), QWidget *parent = nullptr);

    // Shows the card of `data`, or nothing; every change animates.
    void setData(const std::optional<ZemiToastData> &data, std::function<void()> dismiss);
    ZemiToastCard *card() const;
    AnimatedSwitcher *switcher() const { return _switcher; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QMargins _padding;
    AnimatedSwitcher *_switcher;
};

// The current toast of a screen and its timer.
class ToastController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultMs = 3200;
    explicit ToastController(QObject *parent = nullptr) : QObject(parent) {}
    ~ToastController() override;

    void show(ZemiToastData data, qint64 displayMs = kDefaultMs);
    void dismiss();
    const std::optional<ZemiToastData> &current() const { return _current; }
    // Binds a ZemiToast to this controller.
    void attach(ZemiToast *toast);

signals:
    void changed();

private:
    void cancelTimer();
    std::optional<ZemiToastData> _current;
    TimerId _timer = 0;
    const Clock *_timerClock = nullptr;
};

// The cross-fade of screen bodies (list, empty state, spinner): every screen
// uses 280 ms and top centre; ease-out in, ease-in out.
class FadeSwitcher : public AnimatedSwitcher {
    Q_OBJECT
public:
    explicit FadeSwitcher(qint64 durationMs = 280, Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter,
                          QWidget *parent = nullptr);
};

} // namespace cv::ui
