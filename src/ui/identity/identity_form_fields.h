#pragma once
// The three form controls of the identity forms: the duration selector, the
// age stepper with its typing sheet and the advanced-settings card. Each
// shows the value it is given and reports the user's choice by a signal; the
// owning screen stores it in its controller and sets the value again.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/runtime/animated_value.h"

class QLineEdit;

namespace cv::identity {

class IdentityDurationSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 98;
    IdentityDurationSelector(QString value, QColor accent, QWidget *parent = nullptr);
    void setValue(const QString &value);
    void setAccent(const QColor &accent);
    const QString &value() const { return _value; }
    // The temporary half (0) and the permanent half (1), in widget coordinates.
    QRectF optionRect(int index) const;
    QSize sizeHint() const override { return {320, kHeight}; }

signals:
    // "ONE_NIGHT" or "LIFETIME", also for the half already selected.
    void changed(const QString &duration);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _value;
    QColor _accent;
};

// A 34 × 34 round step button; disabled it ignores taps.
class IdentityStepButton : public QWidget {
    Q_OBJECT
public:
    IdentityStepButton(QString glyph, QColor accent, QWidget *parent = nullptr);
    void setAccent(const QColor &accent);
    QSize sizeHint() const override { return {34, 34}; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _glyph;
    QColor _accent;
};

class IdentityAgeStepper : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTooYoungMessage = "You must be at least 18 years old.";
    IdentityAgeStepper(std::optional<int> age, QColor accent, QString sheetStartText, QWidget *parent = nullptr);
    void setAge(std::optional<int> age);
    void setAccent(const QColor &accent);
    std::optional<int> age() const { return _age; }
    IdentityStepButton *minusButton() const { return _minus; }
    IdentityStepButton *plusButton() const { return _plus; }
    QRect valueRect() const;
    QSize sizeHint() const override { return {320, 66}; }

    // Reads a typed age as the sheet's OK does: none for empty or unreadable
    // text, an error for an age under 18, else the value.
    struct TypedAge {
        std::optional<int> value;
        std::optional<QString> error;
    };
    static TypedAge readTypedAge(const QString &text);
    // Opens the typing sheet over the window (nothing without a modal host).
    void openTypingSheet();

signals:
    void changed(int age);
    void error(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _sync();

    std::optional<int> _age;
    QColor _accent;
    QString _sheetStartText;
    IdentityStepButton *_minus;
    IdentityStepButton *_plus;
};

// The on/off switch of the settings card.
class IdentitySwitch : public QWidget {
    Q_OBJECT
public:
    explicit IdentitySwitch(QColor accent, QWidget *parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return _on; }
    void setAccent(const QColor &accent);
    QSize sizeHint() const override { return {46, 26}; }

signals:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _on = false;
    QColor _accent;
    ui::AnimatedValue _position;
};

class IdentityAdvancedSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedHeight = 58;
    static constexpr int kExpandedHeight = 58 + 22 + 2 * 64;
    static constexpr qint64 kMotionMs = 350;
    explicit IdentityAdvancedSettings(QColor accent, QWidget *parent = nullptr);
    void setState(bool expanded, bool shareLocation, bool ghostMode);
    void setAccent(const QColor &accent);
    bool expanded() const { return _expanded; }
    IdentitySwitch *shareLocationSwitch() const { return _share; }
    IdentitySwitch *ghostModeSwitch() const { return _ghost; }
    QSize sizeHint() const override;

signals:
    void toggleRequested();
    void shareLocationChanged(bool on);
    void ghostModeChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layoutSwitches();

    bool _expanded = false;
    QColor _accent;
    IdentitySwitch *_share;
    IdentitySwitch *_ghost;
    ui::AnimatedValue _openness;
};

} // namespace cv::identity
