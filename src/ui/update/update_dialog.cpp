/*
 * Shows one widget that walks through offering, downloading, installing and failing, and runs the
 * update behind it. The state and the received, total and progress fields are the single source
 * for the display: code changes them and then calls _sync(), which derives texts, colours and
 * visible rows. _runUpdate() is the coroutine that downloads, verifies, starts the installer and
 * exits, in that order; an exception in it leads to the error state, from which the user can
 * retry. Since the dialog can be destroyed while that coroutine is paused, a lifetime token guards
 * its access to members after a pause.
 */
#include "ui/update/update_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "ui/kit/dialog_parts.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/modal_host.h"
#include "ui/update/installer_download.h"
#include "ui/update/update_config.h"
#include "util/async.h"

namespace cv::update {

using namespace cv::ui;

namespace {
const QColor kBlue = argb(0xFF448AFF);
const QColor kGreen = argb(0xFF69F0AE);
const QColor kRed = argb(0xFFFF5252);

// The download bar: a value, or a sliding segment while unknown.
class ProgressBar : public QWidget {
public:
    ProgressBar(const UpdateDialog *dialog, const AnimationController *pulse, QWidget *parent)
        : QWidget(parent), _dialog(dialog), _pulse(pulse) {
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(whiteAt(0.07));
        painter.drawRoundedRect(rect(), 3, 3);
        painter.setBrush(withOpacity(kBlue, 0.85));
        if (auto progress = _dialog->progress()) {
            painter.drawRoundedRect(QRectF(0, 0, width() * std::clamp(*progress, 0.0, 1.0), height()), 3, 3);
        } else {
            // The pulse moves the left edge over the free width only: at a width of 300 the
            // segment is 90 wide and its left edge goes from 0 to 210, so it stays inside the
            // track.
            const double segment = width() * 0.3;
            painter.drawRoundedRect(QRectF((width() - segment) * _pulse->value(), 0, segment, height()), 3, 3);
        }
    }

private:
    const UpdateDialog *_dialog;
    const AnimationController *_pulse;
};

// Its colour breathes with the pulse (which runs forth and back); the arc
// turns on a clock of its own that only ever runs forward.
class SmallSpinner : public QWidget {
public:
    static constexpr qint64 kTurnMs = 1000;
    SmallSpinner(const AnimationController *pulse, QWidget *parent) : QWidget(parent), _pulse(pulse) {
        setFixedSize(14, 14);
        connect(&_turn, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        _turn.repeat();
    }
    // Stops the clock while the widget is still whole, so no tick reaches a half-destroyed one.
    ~SmallSpinner() override { _turn.stop(); }
    // Maps the eased pulse from 0..1 to 0.4..1.0, which paintEvent turns into an opacity between
    // 0.28 and 0.7.
    double pulseValue() const { return 0.4 + 0.6 * curves::easeInOut().transform(_pulse->value()); }
    double angle() const { return _turn.value() * 360.0; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(kGreen, 0.7 * pulseValue()), 1.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree and counter-clockwise, hence the minus
        // sign for a clockwise turn: a quarter turn gives -1440. The span is a constant 270
        // degrees.
        painter.drawArc(QRectF(1, 1, 12, 12), static_cast<int>(-angle() * 16), 270 * 16);
    }

private:
    const AnimationController *_pulse;
    AnimationController _turn{kTurnMs, this};
};

// Returns the text without a parent; it gets one when the caller puts it into a widget's layout.
StyledText *label(const QString &text, const QFont &font, const QColor &color, double letterSpacing = 0) {
    return new StyledText(text, {.font = font, .color = color, .letterSpacing = letterSpacing});
}
} // namespace

struct UpdateDialog::Attempt {
    QNetworkAccessManager network;
    // A fresh private folder per attempt; it goes away with the attempt.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/corvantis-update-XXXXXX")};

    // The last holder may let go inside one of the reply's signals: the
    // network (and with it the reply) goes on the next turn of the loop.
    static std::shared_ptr<Attempt> make() {
        return std::shared_ptr<Attempt>(new Attempt,
                                        [](Attempt *attempt) { QTimer::singleShot(0, [attempt] { delete attempt; }); });
    }
};

// One instance for the whole program. A running update holds a reference to it, so a replacement
// takes effect at that update's next read.
UpdateDialogDependencies &updateDialogDependencies() {
    static UpdateDialogDependencies dependencies;
    return dependencies;
}

void setUpdateDialogDependencies(UpdateDialogDependencies dependencies) {
    updateDialogDependencies() = std::move(dependencies);
}

// Counts 1024 * 1024 bytes as one MB: 1572864 of 3145728 bytes gives "1.5 / 3.0 MB".
QString amountText(qint64 received, qint64 total) {
    const double mb = received / 1024.0 / 1024.0;
    if (total > 0) return QStringLiteral("%1 / %2 MB").arg(mb, 0, 'f', 1).arg(total / 1024.0 / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(mb, 0, 'f', 1);
}

QString percentText(std::optional<double> progress) {
    if (!progress) return QStringLiteral("...");
    return QString::number(std::lround(*progress * 100)) + QLatin1Char('%');
}

// Builds the rows for every state once; later changes only fill and show or hide them. Texts and
// buttons start empty because the closing _sync() sets them, so it must come after all the widgets
// exist.
UpdateDialog::UpdateDialog(QString url, QWidget *parent) : QWidget(parent), _url(std::move(url)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The dialog's box is the card's: its shadow and the icon's glow are overflow.
    _card = new DialogCard(380, 28, false);
    outer->addWidget(_card);
    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);
    _icon = new IconCircle(icons::systemUpdate, kBlue, 56, 26, 1.0, 0.2, true);
    column->addWidget(_icon, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    _title = label(QString(), Fonts::text(14, QFont::Black), Qt::white, 5);
    _title->setAlignment(Qt::AlignCenter);
    column->addWidget(_title);
    column->addSpacing(10);
    _subtitle = label(QString(), Fonts::text(13), whiteAt(0.35));
    _subtitle->setAlignment(Qt::AlignCenter);
    _subtitle->setWordWrap(true);
    column->addWidget(_subtitle);
    column->addSpacing(24);

    _choiceRow = new QWidget();
    auto *row = new QHBoxLayout(_choiceRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    _left = new DialogButton(QString(), {Qt::transparent, whiteAt(0.1), whiteAt(0.4)});
    _right = new DialogButton(QString(), {withOpacity(kBlue, 0.1), withOpacity(kBlue, 0.3), withOpacity(kBlue, 0.9)});
    row->addWidget(_left, 1);
    row->addWidget(_right, 1);
    column->addWidget(_choiceRow);
    // The dialog does not close itself: showUpdateDialog() connects this signal to the modal host.
    connect(_left, &QAbstractButton::clicked, this, [this] { emit closeRequested(); });
    connect(_right, &QAbstractButton::clicked, this, [this] { startUpdate(); });

    _progressBox = new QWidget();
    auto *progressColumn = new QVBoxLayout(_progressBox);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    _bar = new ProgressBar(this, &_pulseController, _progressBox);
    progressColumn->addWidget(_bar);
    auto *texts = new QHBoxLayout();
    _amount = label(QString(), Fonts::text(11, QFont::DemiBold), whiteAt(0.5));
    _percent = label(QString(), Fonts::text(11, QFont::DemiBold), whiteAt(0.5));
    texts->addWidget(_amount);
    texts->addStretch();
    texts->addWidget(_percent);
    progressColumn->addLayout(texts);
    column->addWidget(_progressBox);

    _installingRow = new QWidget();
    auto *installing = new QHBoxLayout(_installingRow);
    installing->setContentsMargins(0, 0, 0, 0);
    installing->addStretch();
    _spinner = new SmallSpinner(&_pulseController, _installingRow);
    installing->addWidget(_spinner);
    installing->addSpacing(10);
    installing->addWidget(label(QStringLiteral("One moment..."), Fonts::text(12), whiteAt(0.5)));
    installing->addStretch();
    column->addWidget(_installingRow);

    // The clock ticks in every state, but the icon pulses only while work is under way. The bar
    // and the spinner read the pulse when painting and so need a repaint per tick.
    connect(&_pulseController, &AnimationController::valueChanged, this, [this] {
        const bool pulsing = _state == UpdateState::downloading || _state == UpdateState::installing;
        _icon->setPulse(pulsing, 0.4 + 0.6 * curves::easeInOut().transform(_pulseController.value()));
        _bar->update();
        _installingRow->update();
    });
    _pulseController.repeat(true);
    _sync();
}

UpdateDialog::~UpdateDialog() {
    // Expired first: a paused _runUpdate() then sees a dead token and leaves the members alone.
    // The coroutine's own reference still keeps the attempt alive.
    _lifetime.expire();
    _pulseController.stop();
}

QString UpdateDialog::title() const {
    switch (_state) {
    case UpdateState::available:
        return QStringLiteral("UPDATE AVAILABLE");
    case UpdateState::downloading:
        return QStringLiteral("DOWNLOADING");
    case UpdateState::installing:
        return QStringLiteral("INSTALLING");
    case UpdateState::error:
        return QStringLiteral("ERROR");
    }
    return QString();
}

QString UpdateDialog::subtitle() const {
    switch (_state) {
    case UpdateState::available:
        return QStringLiteral(
            "A new version of Corvantis is available. The app will restart automatically after the update.");
    case UpdateState::downloading:
        return QString::fromUtf8("Please wait — the download is running in the background.");
    case UpdateState::installing:
        return QStringLiteral("Installation in progress. The app will restart shortly.");
    case UpdateState::error:
        return QStringLiteral("The download failed. Please try again later.");
    }
    return QString();
}

QString UpdateDialog::shownAmount() const { return _amount->text(); }
QString UpdateDialog::shownPercent() const { return _percent->text(); }
QString UpdateDialog::downloadFolder() const { return _attempt ? _attempt->folder.path() : QString(); }
double UpdateDialog::spinnerAngle() const { return static_cast<SmallSpinner *>(_spinner)->angle(); }

DialogButton *UpdateDialog::button(const QString &label) const {
    // Asks whether the row would show if the dialog did, so buttons are found before the dialog is
    // on screen; while downloading or installing the result is null.
    if (!_choiceRow->isVisibleTo(const_cast<UpdateDialog *>(this))) return nullptr;
    if (_left->text() == label) return _left;
    if (_right->text() == label) return _right;
    return nullptr;
}

void UpdateDialog::_setState(UpdateState state) {
    _state = state;
    // Widgets are updated before the signal, so listeners read texts that match the new state.
    _sync();
    emit stateChanged(state);
}

// Rewrites the whole display from the fields and changes none of them, so it may run after any
// change, as it does for each progress report.
void UpdateDialog::_sync() {
    const bool error = _state == UpdateState::error;
    const QString glyph = _state == UpdateState::available     ? icons::systemUpdate
                          : _state == UpdateState::downloading ? icons::downloading
                          : _state == UpdateState::installing  ? icons::settings
                                                               : icons::errorOutline;
    const QColor accent = _state == UpdateState::installing ? kGreen : error ? kRed : kBlue;
    _icon->set(glyph, accent);
    _icon->setPulse(_state == UpdateState::downloading || _state == UpdateState::installing,
                    0.4 + 0.6 * curves::easeInOut().transform(_pulseController.value()));
    _title->setText(title());
    _subtitle->setText(subtitle());
    // Exactly one of the choice row, the progress box and the installing row is visible in each
    // state.
    _choiceRow->setVisible(_state == UpdateState::available || error);
    _left->setText(error ? QStringLiteral("CLOSE") : QStringLiteral("LATER"));
    _right->setText(error ? QStringLiteral("RETRY") : QStringLiteral("UPDATE"));
    _progressBox->setVisible(_state == UpdateState::downloading);
    _installingRow->setVisible(_state == UpdateState::installing);
    _amount->setText(amountText(_received, _total));
    _percent->setText(percentText(_progress));
    _bar->update();
}

void UpdateDialog::preview(UpdateState state, qint64 received, qint64 total) {
    _received = received;
    _total = total;
    // An unknown total leaves the progress empty, which avoids a division by zero and gives the
    // sliding bar and "..."; 25 of 100 gives 0.25.
    _progress = total >= 1 ? std::optional<double>(double(received) / double(total)) : std::nullopt;
    _setState(state);
}

void UpdateDialog::startUpdate() {
    // Accepts a first start and a retry. The coroutine sets the downloading state before its first
    // pause, so a second click is refused here.
    if (_state != UpdateState::available && _state != UpdateState::error) return;
    startDetached(_runUpdate(), QStringLiteral("update download"));
}

// A failed step throws, and the single handler at the end turns that into the error state. After
// each co_await the token must be tested before a member is touched, since the dialog may be gone.
QCoro::Task<void> UpdateDialog::_runUpdate() {
    const LifetimeToken lifetime = _lifetime.token();
    auto &deps = updateDialogDependencies();
    _progress.reset();
    _received = 0;
    _total = 0;
    _setState(UpdateState::downloading);
    try {
        const QUrl url(_url);
        if (!isAllowedUpdateUrl(url)) throw DownloadError("the installer address is not https");
        const std::shared_ptr<Attempt> attempt = Attempt::make();
        // The local reference carries the attempt through the pauses; the member exposes its
        // folder and, on a retry, lets go of the previous attempt.
        _attempt = attempt;
        if (!attempt->folder.isValid()) throw DownloadError("cannot create the download folder");
        const QString path = attempt->folder.filePath(kInstallerFileName);
        // A named callback: temporaries inside a co_await expression are not safe with every compiler.
        std::function<void(DownloadProgress)> onProgress = _lifetime.guard([this](DownloadProgress p) {
            _received = p.received;
            _total = p.total;
            _progress = p.total >= 1 ? std::optional<double>(double(p.received) / double(p.total)) : std::nullopt;
            _sync();
        });
        auto download = downloadToFile(attempt->network, url, path, deps.stallMs, std::move(onProgress));
        co_await download;
        if (!lifetime.alive()) co_return; // the dialog was closed: nothing is started
        // A missing verifier counts as a rejection. This comes after the download task has ended,
        // when the file is flushed and closed.
        if (!deps.verifier || !deps.verifier()->verify(path, kInstallerPublisher))
            throw DownloadError("the installer's signature was not accepted");
        _setState(UpdateState::installing);
        // Hands control back to the event loop, so the installing state can be painted before the
        // program ends.
        auto pause = delay(deps.installDelayMs);
        co_await pause;
        if (!lifetime.alive()) co_return;
        // Start exactly the file that was verified, from the private folder.
        if (!deps.launcher || !deps.launcher()->start(path, kInstallerArguments))
            throw DownloadError("the installer could not be started");
        attempt->folder.setAutoRemove(false); // the running installer still needs its file
        if (deps.exitProcess)
            deps.exitProcess();
        else
            QCoreApplication::exit(0);
    } catch (...) {
        // The error's text is dropped; the dialog shows one fixed sentence for all failures.
        if (lifetime.alive()) _setState(UpdateState::error);
    }
}

QCoro::Task<void> showUpdateDialog(QWidget *context, QString url) {
    // Without a modal host the call completes at once and no dialog is made.
    QPointer<ModalHost> host = ModalHost::of(context);
    if (!host) co_return;
    auto *dialog = new UpdateDialog(std::move(url));
    // The host as context ends this connection when the host is destroyed. Closing the dialog is
    // also what lets the co_await below complete.
    QObject::connect(dialog, &UpdateDialog::closeRequested, host, [host, dialog] {
        if (host) host->close(dialog);
    });
    // Owned by the widget it was opened from: it closes when that page is removed.
    co_await host->show(dialog, ModalOptions{QColor(0, 0, 0, 184), false, context});
}

} // namespace cv::update
