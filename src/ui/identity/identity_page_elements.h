#pragma once
// The parts of the identity creation page that are not form fields: the top
// bar, the avatar with the nickname field and the submit bar with its
// consent note.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/identity/identity_painters.h"
#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/painter_view.h"

class QLineEdit;

namespace cv::ui {
class StyledText;
}

namespace cv::identity {

class IdentityController;

class IdentityTopNav : public QWidget {
    Q_OBJECT
public:
    explicit IdentityTopNav(const QString &title, QWidget *parent = nullptr);
    QString title() const { return _title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _title;
};

// The round photo (or the add mark) that opens the picker.
class IdentityAvatarCircle : public QWidget {
    Q_OBJECT
public:
    explicit IdentityAvatarCircle(QWidget *parent = nullptr);
    void setPhoto(const QString &path);
    void setAccent(const QColor &accent);
    bool hasPhoto() const { return !_photo.isNull(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _path;
    QImage _photo;
    QColor _accent;
};

class IdentityAvatarNameField : public QWidget {
    Q_OBJECT
public:
    IdentityAvatarNameField(IdentityController *controller, ui::AnimationController *orbit, QColor accent,
                            QWidget *parent = nullptr);
    void setAccent(const QColor &accent);
    // Reads the controller again.
    void sync();
    QLineEdit *nicknameField() const { return _field; }
    QString counterText() const;
    QColor counterColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<IdentityController> _controller;
    QColor _accent;
    QWidget *_avatarArea;
    ui::PainterView<IdentityAvatarRingPainter> *_ring;
    IdentityAvatarCircle *_circle;
    QWidget *_badge;
    QWidget *_nameBox;
    QLineEdit *_field;
    ui::StyledText *_counter;
};

// The gradient-rimmed "CREATE IDENTITY" control (a loader while submitting).
class IdentitySubmitButton : public QWidget {
    Q_OBJECT
public:
    IdentitySubmitButton(ui::AnimationController *pulse, ui::AnimationController *orbit, QWidget *parent = nullptr);
    void setState(bool enabled, bool submitting, const QColor &accent);
    bool isActive() const { return _enabled; }
    bool showsLoader() const { return _submitting; }
    QSize sizeHint() const override { return {400, 65}; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<ui::AnimationController> _pulse;
    QPointer<ui::AnimationController> _orbit;
    bool _enabled = false;
    bool _submitting = false;
    QColor _accent;
};

// "You must be 18+ ..." with the two links.
class IdentityConsentNote : public QWidget {
    Q_OBJECT
public:
    explicit IdentityConsentNote(QWidget *parent = nullptr);
    void setAccent(const QColor &accent);
    QRectF termsRect() const;
    QRectF privacyRect() const;
    QSize sizeHint() const override { return {400, 20}; }

signals:
    void termsRequested();
    void privacyRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The left edge of each run when the note is centred.
    std::vector<QRectF> _runs() const;
    QColor _accent;
};

class IdentitySubmitBar : public QWidget {
    Q_OBJECT
public:
    IdentitySubmitBar(ui::AnimationController *pulse, ui::AnimationController *orbit, QWidget *parent = nullptr);
    void setState(bool enabled, bool submitting, const QColor &accent);
    IdentitySubmitButton *button() const { return _button; }
    IdentityConsentNote *consent() const { return _consent; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    IdentitySubmitButton *_button;
    IdentityConsentNote *_consent;
};

} // namespace cv::identity
