#pragma once
// The in-screen toast: a dark card with a coloured icon disc that slides up
// from the bottom edge. The hosting screen owns a ToastController (the
// current message and its timer); ZemiToast only shows and animates.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/runtime/animated_switcher.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/overflow_layer.h"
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

// The card of one toast; the widget is the card (its shadow is painted by
// the ZemiToast holding it, outside every box). The message wraps, so the
// card grows with its lines.
class ZemiToastCard : public QWidget {
    Q_OBJECT
public:
    ZemiToastCard(const ZemiToastData &data, std::function<void()> dismiss, QWidget *parent = nullptr);
    QColor accent() const { return _accent; }
    // Follows the width of the switcher it lies in.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QRect cardRect() const { return rect(); }
    int cardHeightForWidth(int cardWidth) const { return heightForWidth(cardWidth); }
    BoxShadow shadow() const;
    // Like a click on the card.
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF _textRect(const QRectF &card) const;

    ZemiToastData _data;
    std::function<void()> _tapAction;
    QColor _accent;
};

// Hosts lay it along their bottom edge across the full width, as high as
// heightForWidth() asks; the card then sits exactly inside the padding, at
// the bottom. The cards' shadows are overflow: they spill into the padding
// and beyond the toast's box, and take no room in the host's layout.
class ZemiToast : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSwitchMs = 320;
    explicit ZemiToast(QMargins padding = QMargins(20, 0, 20, 24), QWidget *parent = nullptr);
    ~ZemiToast() override;

    // Shows the card of `data`, or nothing; every change animates.
    void setData(const std::optional<ZemiToastData> &data, std::function<void()> dismiss);
    ZemiToastCard *card() const;
    AnimatedSwitcher *switcher() const { return _switcher; }
    // The layer painting the cards' shadows (nullptr until the toast has a parent).
    QWidget *shadowLayer() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The tallest card on screen (leaving ones included) at `width`.
    int _cardHeight(int width) const;
    void _layoutCards();
    void _paintShadows(QPainter &painter, const QRectF &box) const;

    QMargins _padding;
    AnimatedSwitcher *_switcher;
    // The layer lives in the parent, which may delete it first.
    QPointer<OverflowLayer> _shadows;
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
    void _cancelTimer();
    std::optional<ZemiToastData> _current;
    TimerId _timer = 0;
    const Clock *_timerClock = nullptr;
};

} // namespace cv::ui
