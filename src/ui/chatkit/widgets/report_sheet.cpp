/*
 * Asks for a reason and optional details, then sends a report and stays open if that fails. The
 * chosen reason and the submitting flag are the sheet's state; handlers change them and then
 * refresh the controls from them. Submitting runs as a detached coroutine that can outlive the
 * sheet, so it checks a lifetime token after its wait before touching any member. A sent report
 * closes the sheet with true, which the function that opened it returns to its caller.
 */
#include "ui/chatkit/widgets/report_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextCursor>

#include "data/services/core/logger.h"
#include "ui/chatkit/widgets/chat_flow_layout.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"
#include "util/async.h"

namespace cv::ui {

namespace {

// The selection colour in the details field's style sheet repeats this red as 255, 71, 87, so
// change both together.
const QColor kRed = argb(0xFFFF4757);

StyledText *caption(const QString &text) {
    return new StyledText(text, {.font = Fonts::text(11, QFont::Bold), .color = whiteAt(0.4), .letterSpacing = 2});
}

// Shared by sizeHint and paintEvent, so a label is measured in the font it is drawn in.
QFont chipFont() { return Fonts::text(13, QFont::Medium); }

} // namespace

// Text of nothing but white space counts as no details; "  spam " is sent as "spam".
std::optional<QString> reportDetails(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

ReportReasonChip::ReportReasonChip(ReportReason reason, QWidget *parent)
    : QAbstractButton(parent), _reason(reason), _chosen(150, curves::easeOut(), this) {
    setText(report_reason::label(reason));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Listens to toggled, not clicked, so a chip that _refresh unchecks fades back as well.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { _chosen.setTarget(on ? 1 : 0); });
    connect(&_chosen, &AnimatedValue::valueChanged, this, [this] { update(); });
}

QSize ReportReasonChip::sizeHint() const {
    const QFontMetrics metrics(chipFont());
    // Leaves 16 pixels on each side of the label.
    return {metrics.horizontalAdvance(text()) + 32, 36};
}

void ReportReasonChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Runs from 0 (idle) to 1 (chosen) and blends outline, fill and text together; halfway the
    // fill's opacity is 0.06.
    const double t = _chosen.value();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(lerpColor(whiteAt(0.16), withOpacity(kRed, 0.8), t), 1));
    painter.setBrush(withOpacity(kRed, 0.12 * t));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(chipFont());
    painter.setPen(lerpColor(whiteAt(0.6), kRed, t));
    painter.drawText(box, Qt::AlignCenter, text());
}

// The fields are created without a parent and get one when they are added to the layout below,
// which also hands over their ownership.
ReportSheet::ReportSheet(const QString &displayName, ReportSubmitAction submitAction, QWidget *parent)
    : ChatSheet(argb(0xFF0D0D14), 28, parent), _submitAction(std::move(submitAction)), _details(new QPlainTextEdit()),
      _error(new StyledText({}, {.font = Fonts::text(12, QFont::Medium), .color = kRed})),
      _cancelButton(new SheetButton(QStringLiteral("Cancel"), Qt::white)),
      _submitButton(new SheetButton(QStringLiteral("SUBMIT REPORT"), kRed)) {
    QVBoxLayout *column = body();
    auto *title = new StyledText(QStringLiteral("REPORT"),
                                 {.font = Fonts::text(18, QFont::Black), .color = Qt::white, .letterSpacing = 3});
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    column->addSpacing(10);
    auto *intro = new StyledText(QStringLiteral("Tell us why you are reporting %1. Recent messages from this "
                                                "conversation are attached to help our review.")
                                     .arg(displayName),
                                 {.font = Fonts::text(13), .color = whiteAt(0.55), .lineHeight = 1.4});
    intro->setObjectName(QStringLiteral("intro"));
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(22);
    column->addWidget(caption(QStringLiteral("REASON")));
    column->addSpacing(10);
    auto *chips = new QWidget();
    auto *flow = new ChatFlowLayout(8, Qt::AlignLeft, chips);
    for (ReportReason reason : report_reason::values()) {
        auto *chip = new ReportReasonChip(reason);
        // A tap on the chosen chip keeps it chosen.
        connect(chip, &QAbstractButton::clicked, this, [this, reason] { chooseReason(reason); });
        flow->addWidget(chip);
        _chips << chip;
    }
    column->addWidget(chips);
    column->addSpacing(22);
    column->addWidget(caption(QStringLiteral("DETAILS (OPTIONAL)")));
    column->addSpacing(10);
    _details->setPlaceholderText(QStringLiteral("Add anything that helps us understand the problem"));
    _details->setFont(Fonts::text(14));
    // Three visible lines.
    const int lineHeight = QFontMetrics(_details->font()).lineSpacing();
    // The extra 24 hold the 14 pixels of padding and border from the style sheet, with 10 to
    // spare. Lines of 17 pixels give a height of 75.
    _details->setFixedHeight(3 * lineHeight + 24);
    _details->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(255,255,255,10); color: white; "
                                           "border: 1px solid rgba(255,255,255,28); border-radius: 14px; "
                                           "padding: 6px 8px; selection-background-color: rgba(255,71,87,90); }"));
    // Tab moves on to the next control instead of typing a tab into the details.
    _details->setTabChangesFocus(true);
    connect(_details, &QPlainTextEdit::textChanged, this, [this] { _limitDetails(); });
    column->addWidget(_details);
    column->addSpacing(10);
    _error->setObjectName(QStringLiteral("error"));
    _error->setWordWrap(true);
    _error->hide();
    column->addWidget(_error);
    column->addSpacing(14);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    _cancelButton->setObjectName(QStringLiteral("cancel"));
    _submitButton->setObjectName(QStringLiteral("submit"));
    buttons->addWidget(_cancelButton, 1);
    buttons->addWidget(_submitButton, 2);
    column->addLayout(buttons);
    connect(_cancelButton, &QAbstractButton::clicked, this, [this] { dismiss(); });
    connect(_submitButton, &QAbstractButton::clicked, this, [this] { submit(); });
    // Sets the starting state: no reason is chosen yet, so the submit button is disabled.
    _refresh();
}

// Marks the tokens held by a running submit as dead, so it ends without using the destroyed sheet.
ReportSheet::~ReportSheet() { _lifetime.expire(); }

ReportReasonChip *ReportSheet::chip(ReportReason reason) const {
    for (ReportReasonChip *chip : _chips)
        if (chip->reason() == reason) return chip;
    return nullptr;
}

// On a tap Qt has already flipped the checkable chip by now, so a second tap has unchecked the
// chosen one. The refresh sets every chip from _reason and turns it back on.
void ReportSheet::chooseReason(ReportReason reason) {
    if (_submitting) return;
    _reason = reason;
    _refresh();
}

// Derives the controls from _reason and _submitting, so call it after changing either. setChecked
// emits toggled but not clicked, so it doesn't lead back into chooseReason. The cancel button is
// left alone and still works while a report is being sent.
void ReportSheet::_refresh() {
    for (ReportReasonChip *chip : _chips) {
        chip->setChecked(_reason == chip->reason());
        chip->setEnabled(!_submitting);
    }
    _submitButton->setEnabled(_reason.has_value() && !_submitting);
    _submitButton->setText(_submitting ? QStringLiteral("SENDING…") : QStringLiteral("SUBMIT REPORT"));
    _details->setReadOnly(_submitting);
}

// The limit counts UTF-16 units. Signals are blocked during the replacement, since setPlainText
// would otherwise call this handler again.
void ReportSheet::_limitDetails() {
    const QString text = _details->toPlainText();
    if (text.size() <= kMaxDetails) return;
    // Input past the limit is refused: keep the first characters.
    QSignalBlocker block(_details);
    // Replacing the text puts the cursor at the start, so it is moved to the end for typing to go
    // on there.
    _details->setPlainText(text.left(kMaxDetails));
    _details->moveCursor(QTextCursor::End);
}

void ReportSheet::submit() {
    // The flag also stops a second submit while the first is waiting, even when this is called
    // without the button.
    if (!_reason || _submitting) return;
    startDetached(_runSubmit(*_reason, reportDetails(_details->toPlainText())), QStringLiteral("report submit"));
}

QCoro::Task<void> ReportSheet::_runSubmit(ReportReason reason, std::optional<QString> details) {
    // Taken before the wait and kept in the coroutine's frame, so it can be asked even when the
    // sheet no longer exists.
    const LifetimeToken lifetime = _lifetime.token();
    _submitting = true;
    _error->hide();
    _refresh();
    // The handlers only record the error; the sheet is updated further down, after the check that
    // it still exists.
    std::optional<QString> failure;
    try {
        co_await _submitAction(reason, details);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // The sheet may have been closed and destroyed during the wait, so no member may be used above
    // this check.
    if (!lifetime.alive()) co_return;
    _submitting = false;
    if (!failure) {
        dismiss(true);
        co_return;
    }
    // The log gets the actual error, the user a general message. The reason and the details stay
    // as they were, and the refresh enables the controls for another try.
    Logger::error(QStringLiteral("Report not sent"), failure);
    _error->setText(QStringLiteral("The report could not be sent. Check your connection and try again."));
    _error->show();
    _refresh();
}

QCoro::Task<bool> showReportSheet(QWidget *context, QString displayName, ReportSubmitAction submit) {
    const QVariant result = co_await showChatSheet(context, new ReportSheet(displayName, std::move(submit)));
    // Closing the sheet without a value leaves the result invalid and gives false, so true means
    // the submit action finished without an exception.
    co_return result.isValid() && result.toBool();
}

} // namespace cv::ui
