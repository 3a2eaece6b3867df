#pragma once
// The report sheet: one reason out of seven, optional details, and the
// screen's submit action. The sheet stays open while the report is sent, so
// a failure can be shown and the report tried again without retyping it.

#include <QPlainTextEdit>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/account/report_reason.h"
#include "ui/chatkit/widgets/chat_sheet.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class StyledText;

// Sends the report; throws when it could not be sent.
using ReportSubmitAction = std::function<QCoro::Task<void>(ReportReason, std::optional<QString>)>;

// A reason to choose: an outlined chip, red while chosen.
class ReportReasonChip : public QAbstractButton {
    Q_OBJECT
public:
    ReportReasonChip(ReportReason reason, QWidget *parent = nullptr);
    ReportReason reason() const { return _reason; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReportReason _reason;
    AnimatedValue _chosen;
};

class ReportSheet : public ChatSheet {
    Q_OBJECT
public:
    static constexpr int kMaxDetails = 1000;

    ReportSheet(const QString &displayName, ReportSubmitAction submitAction, QWidget *parent = nullptr);
    ~ReportSheet() override;

    std::optional<ReportReason> reason() const { return _reason; }
    void chooseReason(ReportReason reason);
    ReportReasonChip *chip(ReportReason reason) const;
    QPlainTextEdit *detailsField() const { return _details; }
    SheetButton *submitButton() const { return _submitButton; }
    SheetButton *cancelButton() const { return _cancelButton; }
    // The failure line (hidden until a submission fails).
    StyledText *errorText() const { return _error; }
    bool isSubmitting() const { return _submitting; }

    // Does nothing without a reason or while a submission runs.
    void submit();

private:
    QCoro::Task<void> _runSubmit(ReportReason reason, std::optional<QString> details);
    void _limitDetails();
    void _refresh();

    ReportSubmitAction _submitAction;
    std::optional<ReportReason> _reason;
    bool _submitting = false;
    QList<ReportReasonChip *> _chips;
    QPlainTextEdit *_details;
    StyledText *_error;
    SheetButton *_cancelButton;
    SheetButton *_submitButton;
    LifetimeGuard _lifetime;
};

// Completes when the sheet is closed: true once a report was sent.
QCoro::Task<bool> showReportSheet(QWidget *context, QString displayName, ReportSubmitAction submit);

// The details as handed on: trimmed, none when nothing but spaces.
std::optional<QString> reportDetails(const QString &text);

} // namespace cv::ui
