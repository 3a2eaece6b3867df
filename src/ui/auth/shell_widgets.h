#pragma once
// The building blocks the shell screens share: the primary gradient button,
// the sign-out button of the banned and identity-removed pages, the logo
// blocks and an animated emblem view.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <functional>

#include "ui/auth/shell_painters.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/painter_view.h"
#include "ui/runtime/styled_text.h"

class QVBoxLayout;

namespace cv::ui {

class OverflowLayer;

// A full-width tap target: a gradient frame (corner radius lg) with a shadow
// of its first colour at 28 %, and inside a 1.5 inset a face holding the
// upper-case label (and an optional icon before it).
class GradientButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        int height = 58;
        QColor from;
        QColor to;
        QColor face;
        TextStyle label;
        QPixmap icon; // drawn 20 high before the label when set
    };
    GradientButton(const QString &text, Look look, QWidget *parent = nullptr);
    void setLook(Look look);
    const Look &look() const { return _look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look _look;
    QPointer<OverflowLayer> _shadow;
};

// The quiet full-width "SIGN OUT" control (52 high); shows "SIGNING OUT..."
// and takes no taps while busy.
class SignOutButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SignOutButton(QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _busy = false;
};

// "CORVANTIS" at 28 with letter spacing 10, 8 of space and a 50 × 1 line.
void addStatusLogo(QVBoxLayout *column, double lineOpacity);
// "CORVANTIS" at 24 with letter spacing 4 (login, onboarding).
StyledText *smallLogo();
// A centred text line (wrapped when `wrap`).
StyledText *centredText(const QString &text, TextStyle style, bool wrap = false);
// Centred lines, broken where the text has line feeds; the lines are the
// box's StyledText children, in order.
QWidget *centredLines(const QString &text, const TextStyle &style);

// A painter view driven by animation values; the owner feeds it params.
using StatusEmblemView = PainterView<StatusEmblemPainter>;
using OrbitalLoaderView = PainterView<OrbitalLoaderPainter>;
using GlowDiscView = PainterView<GlowDiscPainter>;

// The red and indigo primary buttons of the status pages.
GradientButton::Look statusButtonLook(const QColor &from, const QColor &to, const QColor &face);

} // namespace cv::ui
