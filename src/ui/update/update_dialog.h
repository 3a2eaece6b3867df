#pragma once
// The update dialog: offers a newer version, downloads its installer into a
// private temporary folder while showing progress, verifies the installer's
// code signature, starts exactly the verified file and ends the program.

#include <QNetworkAccessManager>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/runtime/animation_controller.h"
#include "ui/runtime/styled_text.h"
#include "ui/update/installer.h"
#include "util/lifetime_guard.h"

namespace cv::ui {
class IconCircle;
class DialogButton;
class DialogCard;
} // namespace cv::ui

namespace cv::update {

enum class UpdateState { available, downloading, installing, error };

// What the dialog works with; tests replace the verifier, the launcher and
// the exit.
struct UpdateDialogDependencies {
    std::function<std::unique_ptr<InstallerVerifier>()> verifier = makePlatformVerifier;
    std::function<std::unique_ptr<InstallerLauncher>()> launcher = makeProcessLauncher;
    std::function<void()> exitProcess; // default: leave the event loop with code 0
    qint64 stallMs = 30'000;           // a download silent this long fails
    qint64 installDelayMs = 600;
};
void setUpdateDialogDependencies(UpdateDialogDependencies dependencies);
UpdateDialogDependencies &updateDialogDependencies();

// "12.3 / 85.0 MB" or, without an announced length, "4.0 MB".
QString amountText(qint64 received, qint64 total);
// "14%", or "..." while the progress is unknown.
QString percentText(std::optional<double> progress);

class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    explicit UpdateDialog(QString url, QWidget *parent = nullptr);
    ~UpdateDialog() override;

    UpdateState state() const { return _state; }
    std::optional<double> progress() const { return _progress; }
    QString title() const;
    QString subtitle() const;
    QString shownAmount() const;
    QString shownPercent() const;
    // The folder the installer is downloaded into (private to this dialog).
    QString downloadFolder() const;
    // Where the "installing" spinner's arc starts, in degrees (always turning forward).
    double spinnerAngle() const;
    // The dialog's card (its box, without the shadow) and state icon.
    ui::DialogCard *card() const { return _card; }
    ui::IconCircle *icon() const { return _icon; }

    void startUpdate();
    // Shows a state with the given amounts without downloading (the gallery).
    void preview(UpdateState state, qint64 received, qint64 total);
    // The dialog's buttons, by label ("LATER", "UPDATE", "CLOSE", "RETRY").
    ui::DialogButton *button(const QString &label) const;

signals:
    void closeRequested();
    void stateChanged(cv::update::UpdateState state);

private:
    QCoro::Task<void> _runUpdate();
    void _setState(UpdateState state);
    void _sync();

    QString _url;
    UpdateState _state = UpdateState::available;
    std::optional<double> _progress;
    qint64 _received = 0;
    qint64 _total = 0;
    ui::AnimationController _pulseController{1800, this};
    LifetimeGuard _lifetime;
    // One download attempt: shared with the running download, which keeps it
    // (and so its connection and file) until the body has ended, even when
    // the dialog is gone by then.
    struct Attempt;
    std::shared_ptr<Attempt> _attempt;

    ui::DialogCard *_card;
    ui::IconCircle *_icon;
    ui::StyledText *_title;
    ui::StyledText *_subtitle;
    QWidget *_choiceRow;
    ui::DialogButton *_left;
    ui::DialogButton *_right;
    QWidget *_progressBox;
    QWidget *_bar;
    ui::StyledText *_amount;
    ui::StyledText *_percent;
    QWidget *_installingRow;
    QWidget *_spinner;
};

// Opens the dialog modally over the window of `context` (black barrier at
// 72 %, a click beside it changes nothing); completes when it is closed.
QCoro::Task<void> showUpdateDialog(QWidget *context, QString url);

} // namespace cv::update
