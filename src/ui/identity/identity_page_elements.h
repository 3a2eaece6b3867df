#pragma once
// The parts of the identity creation page that are not form fields: the top
// bar, the avatar with the nickname field and the submit bar with its
// consent note.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/kit/image_gallery_editor.h"

#include "ui/identity/identity_painters.h"
#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/painter_view.h"
#include "util/lifetime_guard.h"

class QLineEdit;

namespace cv::ui {
class StyledText;
}

namespace cv::identity {

// What the avatar and nickname field show and edit; the creation and the
// edit form both give it (each is a QObject, which the field watches).
class IdentityNameForm {
public:
    virtual ~IdentityNameForm() = default;
    // As typed (not trimmed).
    virtual const QString &nickname() const = 0;
    virtual void setNickname(const QString &text) = 0;
    // UTF-16 code units of the trimmed nickname.
    virtual int trimmedNicknameLength() const = 0;
    // The first photo, which is the avatar.
    virtual std::optional<ui::GalleryPhoto> avatarPhoto() const = 0;
    virtual QCoro::Task<void> pickImages() = 0;
};

// The page of the identity forms: a black scrim (0.6, 0.7, 0.85 down the
// page) over the drifting background.
class IdentityScrimPage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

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

// The round photo (or the add mark) that opens the picker. A picked file is
// read at once; a stored photo comes through `source` (none: not shown).
class IdentityAvatarCircle : public QWidget {
    Q_OBJECT
public:
    explicit IdentityAvatarCircle(std::shared_ptr<ui::PhotoSource> source = nullptr, QWidget *parent = nullptr);
    void setPhoto(const std::optional<ui::GalleryPhoto> &photo);
    void setAccent(const QColor &accent);
    bool hasPhoto() const { return !_photo.isNull(); }

signals:
    void tapped();
    // A stored photo arrived.
    void photoChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> _loadStored(QString url);

    std::shared_ptr<ui::PhotoSource> _source;
    std::optional<ui::GalleryPhoto> _shown;
    QImage _photo;
    QColor _accent;
    LifetimeGuard _lifetime;
};

class IdentityAvatarNameField : public QWidget {
    Q_OBJECT
public:
    IdentityAvatarNameField(IdentityNameForm *form, ui::AnimationController *orbit, QColor accent,
                            QWidget *parent = nullptr, std::shared_ptr<ui::PhotoSource> photos = nullptr);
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
    // The form while it exists (it goes before the page's widgets).
    IdentityNameForm *_form() const { return _owner ? _nameForm : nullptr; }

    IdentityNameForm *_nameForm;
    QPointer<QObject> _owner;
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
    IdentitySubmitButton(ui::AnimationController *pulse, ui::AnimationController *orbit, QWidget *parent = nullptr,
                         QString label = QStringLiteral("CREATE IDENTITY"));
    void setState(bool enabled, bool submitting, const QColor &accent);
    // Taps also while it looks disabled (so the page can say why it cannot go on).
    void setTakesTapsWhenDisabled(bool takes) { _tapsWhenDisabled = takes; }
    bool isActive() const { return _enabled; }
    QString label() const { return _label; }
    bool showsLoader() const { return _submitting; }
    QSize sizeHint() const override { return {400, 65}; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // sin(π · pulse): 0 at rest, 1 half-way through a pulse.
    double _pulseSine() const;

    QPointer<ui::AnimationController> _pulse;
    QPointer<ui::AnimationController> _orbit;
    QString _label;
    bool _tapsWhenDisabled = false;
    bool _enabled = false;
    bool _submitting = false;
    QColor _accent;
    // Paints the enabled button's glow around it, past its edges.
    QPointer<ui::OverflowLayer> _glow;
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

// Spans the page's width so the button's glow has room on every side; its
// content keeps to a centred column no wider than `columnMaxWidth`.
class IdentitySubmitBar : public QWidget {
    Q_OBJECT
public:
    IdentitySubmitBar(ui::AnimationController *pulse, ui::AnimationController *orbit, int columnMaxWidth,
                      QWidget *parent = nullptr);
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
